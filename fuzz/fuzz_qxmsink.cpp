// The token stream a filter posts: the input is a sequence of sink calls with their arguments,
// made against a running receiver, as a hostile or broken filter could make them. The host
// services the receiver calls are answered by a small stand-in over global memory.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "receiver.h"
#include "windows.h"

namespace {

intptr_t Dispatch(int service, const intptr_t* args, int count) {
  if (service == HostBusyTick.kNumber) return 0;
  if (service == HostAllocHugeHandle.kNumber && count == 2) {
    return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(args[0]));
  }
  if (service == HostLockHandle.kNumber && count == 1) {
    void* p = GlobalLock(static_cast<HGLOBAL>(args[0]));
    if (p) GlobalUnlock(static_cast<HGLOBAL>(args[0]));
    return reinterpret_cast<intptr_t>(p);
  }
  // The attribute handlers' colour conversions and the gradient stop table.
  if (service == HostRgbWordsToColorEntry.kNumber || service == HostHslToRgb.kNumber ||
      service == HostCmykToRgb.kNumber) {
    return 0;
  }
  if (service == HostAllocHandle.kNumber && count == 2) {
    return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(args[0]));
  }
  if (service == HostGetHandleSize.kNumber && count == 1) return static_cast<intptr_t>(GlobalSize(static_cast<HGLOBAL>(args[0])));
  if (service == HostFreeHandle.kNumber && count == 1) {
    GlobalFree(static_cast<HGLOBAL>(args[0]));
    return 0;
  }
  // The text side: a font name is counted and looked up (no font known), and the text object it
  // would make cannot be had, as in a full drawing; the receiver must then leave it out.
  if (service == HostCToPString.kNumber && count == 2) {
    const char* text = reinterpret_cast<const char*>(args[0]);
    auto* counted = reinterpret_cast<uint8_t*>(args[1]);
    const size_t n = text ? std::min<size_t>(std::strlen(text), 255) : 0;
    counted[0] = static_cast<uint8_t>(n);
    if (n) std::memcpy(counted + 1, text, n);
    return 0;
  }
  if (service == HostGetFontNumber.kNumber || service == HostSetValueShort.kNumber) return 0;
  if (service == HostFixedMultiply.kNumber && count == 2) {
    return static_cast<intptr_t>(static_cast<Fixed>((static_cast<int64_t>(args[0]) * static_cast<int32_t>(args[1])) >> 16));
  }
  if (service == HostNewObject.kNumber) return -1;
  if (service == HostMemError.kNumber) return -108;
  if (service == HostGetValueLong.kNumber || service == HostGetObjectHeader.kNumber) return 0;
  __builtin_trap();  // a service the receiver was not expected to call
}

// The dispatcher's group levels and built objects are not this target's concern (see
// fuzz_qxmtokens): they go nowhere, and with no builder table no shape is built.
const fltrhost::BuildOps& NoBuild() {
  static const fltrhost::BuildOps ops = [] {
    fltrhost::BuildOps o{};
    o.beginGroup = [] {};
    o.endGroup = [](int16_t) -> int16_t { return 0; };
    o.builtObject = []() -> int16_t { return 0; };
    o.setGrouping = [](int16_t) {};
    o.addToBuildGroup = [](int16_t) {};
    o.objectToCurve = [](int16_t) -> HostHandle { return 0; };
    o.disposeObject = [](int16_t) {};
    o.compound = [](const int16_t*, int16_t, bool*) -> int16_t { return 0; };
    return o;
  }();
  return ops;
}

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t Dword() { return Word() | static_cast<uint32_t>(Word()) << 16; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dx::host::SetHostDispatch(&Dispatch);
  fltrhost::TokenReceiver r;
  r.build = &NoBuild();
  fltrhost::BeginReceiving(&r);
  QxmTokenSink s = fltrhost::ReceiverSink(&r);
  Reader in{data, size};
  void* block = nullptr;
  uint16_t asked = 0;
  std::vector<uint8_t> bytes;
  while (in.n) {
    intptr_t cd = in.Byte() == 0xEE ? 12345 : s.clientData;  // now and then a stranger's client data
    switch (in.Byte() % 9) {
      case 0: s.postTokenNoData(cd, in.Word()); break;
      case 1: s.postTokenWordData(cd, in.Word(), in.Word()); break;
      case 2: s.postTokenDwordData(cd, in.Word(), in.Dword()); break;
      case 3: {
        uint16_t token = in.Word();
        uint16_t n = static_cast<uint16_t>(in.Byte() * 4);
        bytes.assign(n, 0);
        for (auto& b : bytes) b = in.Byte();
        s.postTokenStructData(cd, token, n, bytes.data());
        break;
      }
      case 4: {
        uint16_t aim, largest;
        s.getBuffSize(cd, &aim, &largest);
        break;
      }
      case 5: {
        uint16_t token = in.Word();
        asked = in.Word();
        block = nullptr;
        if (s.beginPostTokenVarData(cd, token, asked, &block) == QXM_OK && block) {
          std::memset(block, 0xA5, asked);  // a filter may fill all it asked for
        }
        break;
      }
      case 6: s.endPostTokenVarData(cd, in.Word(), in.Word()); break;
      case 7: s.abortPostTokenVarData(cd); break;
      case 8: s.flushBuffer(cd); break;
    }
  }
  fltrhost::FinishStream(r);  // what is still open (a text, an image) ends as at the stream's end
  fltrhost::EndReceiving(&r);
  fltrhost::FreeStops(r);
  if (r.varBlock) GlobalFree(r.varBlock);
  return 0;
}
