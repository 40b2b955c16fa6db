// Arbitrary bytes as a document of enveloped objects: each object gets a kind (curve, group,
// envelope object, rectangle, polygon), an owner, the attached-to and attached-object words (so
// chains may loop or leave the document), whether it stays in the layer, and a data block of any
// length (point counts that do not fit, envelope objects whose trailer is cut short, groups
// whose member lists name anything, themselves included). The tree operations, the handle object
// and its record, and the mapping run on it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "envelope.h"
#include "fuzz_host.h"
#include "host/object.h"
#include "host/services.h"
#include "hostapp/host.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_envelope"); }

using Reader = fuzz::ByteReader;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  using namespace envelope;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  Reader in{data, size};
  const int objects = 1 + in.Byte() % 20;
  std::vector<ObjectNumber> made;
  auto pick = [&](uint8_t b) -> int16_t { return made.empty() || b % 8 == 0 ? static_cast<int16_t>(b % 4) : made[b % made.size()]; };
  for (int i = 0; i < objects; ++i) {
    const uint8_t form = in.Byte();
    static constexpr uint8_t kKinds[] = {OBJ_CURVE, OBJ_CURVE, OBJ_GROUP, OBJ_TOOL, OBJ_RECT, OBJ_POLYGON};
    const uint8_t kind = kKinds[form % 6];
    const LongRect r{in.Long() >> 8, in.Long() >> 8, in.Long() >> 8, in.Long() >> 8};
    const ObjectNumber n = host->CreateObject(kind, r);
    if (n <= 0) break;
    std::vector<uint8_t> block;
    if (kind == OBJ_GROUP) {
      const int members = in.Byte() % 6;
      block.resize(2 + 2 * static_cast<size_t>(members));
      const int16_t count = static_cast<int16_t>(members);
      std::memcpy(block.data(), &count, 2);
      for (int k = 0; k < members; ++k) {
        const int16_t m = pick(in.Byte());
        std::memcpy(block.data() + 2 + 2 * k, &m, 2);
      }
    } else if (kind != OBJ_RECT) {
      // A point list: the count as the bytes say, the points as many as the length byte allows;
      // envelope objects mostly the 32 points and a trailer of any length.
      const bool outline = (form & 0x40) != 0 || kind == OBJ_TOOL;
      const int32_t count = outline ? 32 : in.Byte() % 40;
      const size_t points = outline ? 32 : in.Byte() % 40;
      const size_t tail = kind == OBJ_TOOL ? in.Byte() % 40 : 0;
      block.resize(8 + 8 * points + tail);
      std::memcpy(block.data() + 4, &count, 4);
      const LongRect box{in.Long() >> 6, in.Long() >> 6, 0, 0};
      for (size_t k = 0; k < points; ++k) {
        LongPt p{box.top + (in.Long() >> 12), box.left + (in.Long() >> 12)};
        if (outline && (form & 0x80)) p = InitialOutline(LongRect{box.top, box.left, box.top + (1 << 22), box.left + (1 << 21)}).points[k];
        std::memcpy(block.data() + 8 + 8 * k, &p, 8);
      }
      for (size_t k = 0; k < tail; ++k) block[8 + 8 * points + k] = in.Byte();
    }
    if (!block.empty()) host->SetObjectData(n, block.data(), block.size());
    ObjectHeader* h = host->Header(n);
    if (form & 0x10) h->owner = kSignature;
    if (form & 0x20) HostUnlinkObject(n);
    made.push_back(n);
  }
  for (ObjectNumber n : made) {
    ObjectHeader* h = host->Header(n);
    if (!h) continue;
    h->attachedTo = pick(in.Byte());
    h->attachedObject = pick(in.Byte());
    h->attachedObject2 = pick(in.Byte());
    h->link = pick(in.Byte());
  }

  const int operations = in.Byte() % 8;
  for (int i = 0; i < operations && !made.empty(); ++i) {
    const int16_t t = pick(in.Byte());
    switch (in.Byte() % 7) {
      case 0: {
        FindEnvelope(t);
        int16_t holder = 0;
        Classify(t, &holder);
        PointBounds(t);
        break;
      }
      case 1: {
        Tree tree;
        EnvelopeTrailer trailer{};
        if (Detach(t, &tree, &trailer)) Attach(tree, &trailer);
        break;
      }
      case 2:
        Refit(t);
        break;
      case 3: {
        Tree tree{t, pick(in.Byte()), pick(in.Byte()), pick(in.Byte()), pick(in.Byte())};
        EnvelopeTrailer trailer{};
        trailer.mode = in.Word();
        Attach(tree, &trailer);
        break;
      }
      case 4:
      case 5:
        ApplyEnvelope(t, pick(in.Byte()), pick(in.Byte()), pick(in.Byte()));
        break;
      case 6: {
        const int16_t d = MakeHandleObject(t, static_cast<int16_t>(in.Byte() % 6), kAppliedNew);
        RecordView view;
        if (d > 2 && ReadRecord(d, &view)) {
          StoreMode(d, static_cast<int16_t>(in.Byte() % 6));
          HostFreeHandle(view.handle);
        }
        if (d > 2) HostDisposeObject(d);
        // A record read from another object's first bytes may name any block: only a block of
        // the record's size is taken.
        RecordView other;
        ReadRecord(pick(in.Byte()), &other);
        break;
      }
    }
  }
  return 0;
}
