// Loads one object made from arbitrary bytes into the object specifications record and builds
// its creation records: byte 0 picks the kind (text, line, polygon, curve, bitmap, group, tool
// object), the next 86 bytes are its header, the rest its data (a text record, a line's two
// points, a point list, a PaintObjectData block of any length). No read may pass the data, and no
// division may meet a zero.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_host.h"
#include "host/object.h"
#include "host/objcreate.h"
#include "hostapp/host.h"
#include "shape_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + sizeof(ObjectHeader) || size > 65536) return 0;
  static const uint8_t kKinds[] = {OBJ_TEXT, OBJ_LINE, OBJ_POLYGON, OBJ_CURVE, OBJ_BITMAP, OBJ_ROUND_RECT, OBJ_ARC, OBJ_TOOL};
  hostapp::Host* host = fuzz::StartHost("fuzz_shapinfo");
  fuzz::InputDocument document(host);
  const uint8_t kind = kKinds[data[0] % sizeof kKinds];
  ObjectNumber n = host->CreateObject(OBJ_RECT, LongRect{0, 0, 10 << 16, 10 << 16});
  ObjectHeader* h = host->Header(n);
  ObjectHeader wanted;
  std::memcpy(&wanted, data + 1, sizeof wanted);
  // The host's own link words stay the host's.
  wanted.link = h->link;
  wanted.parent = h->parent;
  wanted.stackingPosition = h->stackingPosition;
  wanted.kind = kind;
  *h = wanted;
  host->SetObjectData(n, data + 1 + sizeof wanted, size - 1 - sizeof wanted);
  shapinfo::ObjectSpecRecord r{};
  shapinfo::LoadRecord(n, data[0] >> 3, &r);
  ObjectCreateRecord loaded{}, edited{};
  shapinfo::BuildCreateRecord(r, &loaded);
  shapinfo::BuildCreateRecord(r, &edited);
  (void)shapinfo::BitmapMemoryK(r);
  return 0;
}
