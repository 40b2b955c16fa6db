// Hatch bytes from outside: the input is split at its first two bytes into an object header
// and data (the shape a hatch is cut to), a flat hatch and the rest, which becomes the data of
// one of the object's fill objects. The flat hatch goes through the store and TM_UNFLATTEN's
// road (unflatten and apply), every fill record made is drawn and swapped twice, and the raw
// fill record is drawn and swapped as a document would bring it. Nothing may crash, overrun or
// hang; two swaps must give the bytes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fill_objects.h"
#include "fuzz_host.h"
#include "hatch_geometry.h"
#include "hatch_records.h"
#include "hatch_store.h"
#include "host/values.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_hatch"); }

void DrawAndSwap(hostapp::Host* host, int16_t fill) {
  HostProc* procs = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &procs, kValueGet);
  hatch::DrawHatchFill(procs, fill);
  std::vector<uint8_t> before = host->ObjectData(fill);
  hatch::SwapHatchFill(fill);
  hatch::SwapHatchFill(fill);
  if (host->ObjectData(fill) != before) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 + sizeof(ObjectHeader) || size > 65536) return 0;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  size_t shapeSize = std::min<size_t>(size - 2, sizeof(ObjectHeader) + data[0] * 8u);
  size_t flatSize = std::min<size_t>(size - 2 - shapeSize, data[1] * 8u);
  const uint8_t* shape = data + 2;
  const uint8_t* flat = shape + shapeSize;
  const uint8_t* record = flat + flatSize;
  size_t recordSize = size - 2 - shapeSize - flatSize;

  // The filled object: a fillable kind from the header's kind byte, its own bounds, params,
  // flags and data.
  static const uint8_t kKinds[] = {OBJ_RECT, OBJ_ROUND_RECT, OBJ_OVAL, OBJ_ARC, OBJ_POLYGON, OBJ_CURVE, OBJ_LINE};
  ObjectHeader wanted;
  std::memcpy(&wanted, shape, sizeof wanted);
  LongRect box{static_cast<Fixed>(wanted.bounds[0]) << 16, static_cast<Fixed>(wanted.bounds[1]) << 16,
               static_cast<Fixed>(wanted.bounds[2]) << 16, static_cast<Fixed>(wanted.bounds[3]) << 16};
  ObjectNumber o = host->CreateObject(kKinds[wanted.kind % sizeof kKinds], box);
  ObjectHeader* h = host->Header(o);
  h->param1 = wanted.param1;
  h->param2 = wanted.param2;
  h->flags = static_cast<uint16_t>(wanted.flags & ~OBJ_FLAG_HOST_0800 & ~OBJ_FLAG_HOST_1000);
  host->SetObjectData(o, shape + sizeof wanted, shapeSize - sizeof wanted);

  // The flat hatch, stored and read back, then applied.
  HostHandle item = HostAllocHandle(static_cast<int32_t>(flatSize), 2);
  if (flatSize) std::memcpy(HostLockHandle(item), flat, flatSize);
  static const uint8_t kName[] = "\x04" "Fuzz";
  HostNamedListPut(hatch::kSignature, hatch::kLibraryList, item, 7, kName);
  HostFreeHandle(item);
  HostHandle hatch = hatch::StoreGetByName(hatch::kLibraryList, kName);
  if (hatch) {
    hatch::ApplyHatch(o, hatch);
    hatch::FreeHatch(hatch);
  }
  for (int16_t fill : fills::FillObjectsOf(o, hatch::kSignature)) DrawAndSwap(host, fill);

  // A fill record as a document brings it, on a fill object of its own.
  int16_t fill = fills::NewFillObject(o, hatch::kSignature, fills::FillReference::kFilledObject);
  if (fill > 0) {
    host->SetObjectData(fill, record, recordSize);
    DrawAndSwap(host, fill);
    HostHandle collected = hatch::CollectHatch(o);
    HostHandle again = hatch::Flatten(collected);
    if (again) HostFreeHandle(again);
    hatch::FreeHatch(collected);
  }
  return 0;
}
