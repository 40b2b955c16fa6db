// Arbitrary bytes as the two objects of an envelope rebuild request: an outline (a curve,
// polygon, rectangle or group, 0 to 64 points that the data may not hold, points repeated or at
// the ends of the range) and a target (a shape, a curve or groups nested up to four deep). The
// reply must be 22, the result word the new envelope object, 0, -1 or as the sender set it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "envelope.h"
#include "fuzz_host.h"
#include "host/object.h"
#include "host/services.h"
#include "hostapp/host.h"

namespace {

using Reader = fuzz::ByteReader;

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_envelope_rebuild"); }

LongPt Point(Reader& in) {
  switch (in.Byte() % 4) {
    case 0: return LongPt{INT32_MAX, INT32_MIN};
    case 1: return LongPt{0, 0};
    default: return LongPt{in.Long() >> (in.Byte() % 24), in.Long() >> (in.Byte() % 24)};
  }
}

// A point list of `count` points of which the data holds `held`.
std::vector<uint8_t> Points(Reader& in, int32_t count, size_t held) {
  std::vector<uint8_t> block(8 + 8 * held);
  std::memcpy(block.data() + 4, &count, 4);
  LongPt last{};
  for (size_t k = 0; k < held; ++k) {
    if (k == 0 || in.Byte() % 3) last = Point(in);  // else the point repeated
    std::memcpy(block.data() + 8 + 8 * k, &last, 8);
  }
  return block;
}

ObjectNumber MakeObject(hostapp::Host* host, Reader& in, int depth) {
  const uint8_t form = in.Byte();
  static constexpr uint8_t kKinds[] = {OBJ_CURVE, OBJ_CURVE, OBJ_POLYGON, OBJ_RECT, OBJ_LINE, OBJ_OVAL, OBJ_GROUP};
  const uint8_t kind = depth >= 4 && kKinds[form % 7] == OBJ_GROUP ? OBJ_CURVE : kKinds[form % 7];
  const LongRect r{in.Word() << 16, in.Word() << 16, in.Word() << 16, in.Word() << 16};
  const ObjectNumber n = host->CreateObject(kind, r);
  if (n <= 0) return 0;
  if (kind == OBJ_GROUP) {
    std::vector<ObjectNumber> members;
    const int count = 1 + in.Byte() % 3;
    for (int i = 0; i < count; ++i) {
      const ObjectNumber m = MakeObject(host, in, depth + 1);
      if (m > 0) members.push_back(m);
    }
    std::vector<uint8_t> list(2 + 2 * members.size());
    const int16_t c = static_cast<int16_t>(members.size());
    std::memcpy(list.data(), &c, 2);
    for (size_t i = 0; i < members.size(); ++i) {
      HostUnlinkObject(members[i]);
      host->Header(members[i])->parent = n;
      std::memcpy(list.data() + 2 + 2 * i, &members[i], 2);
    }
    host->SetObjectData(n, list.data(), list.size());
  } else if (kind == OBJ_CURVE || kind == OBJ_POLYGON) {
    const uint8_t c = in.Byte();
    const int32_t count = (c & 0x80) ? (c & 1 ? 12 : 32) : c % 65;
    const size_t held = (in.Byte() & 0x80) ? static_cast<size_t>(count) : in.Byte() % 65;
    const std::vector<uint8_t> block = Points(in, count, held);
    host->SetObjectData(n, block.data(), block.size());
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  if (!envelope::EnsureBlocks()) return 0;
  Reader in{data, size};
  const ObjectNumber outline = MakeObject(host, in, 3);
  const ObjectNumber target = (in.Byte() & 7) == 0 ? static_cast<ObjectNumber>(in.Byte() % 3) : MakeObject(host, in, 0);
  if (outline > 0) HostUnlinkObject(outline);
  envelope::RebuildRequest request{outline, target, 77};
  int32_t reply = -5;
  envelope::RebuildEnvelope(&request, &reply);
  if (reply != 22) std::abort();
  if (request.result != 77 && request.result != 0 && request.result != -1 && envelope::FindEnvelope(target) != request.result) {
    std::abort();
  }
  reply = -5;
  envelope::RebuildEnvelope(nullptr, &reply);
  if (reply != 0) std::abort();
  if (outline > 0) HostDisposeObject(outline);
  return 0;
}
