// Draws one object made from arbitrary bytes through the host's tables: the first 86 bytes are
// its header (kind, pen, patterns, angles, flags), the rest its data (a point list, a line's
// two points, a group's member list). The walk must clamp every count to what the data holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "host/object.h"
#include "host/services.h"
#include "hostapp/drawing.h"
#include "hostapp/host.h"
#include "fuzz_host.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartDrawingHost("fuzz_drawobject"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(ObjectHeader) || size > 65536) return 0;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  ObjectNumber n = host->CreateObject(OBJ_RECT, LongRect{0, 0, 10 << 16, 10 << 16});
  ObjectHeader* h = host->Header(n);
  ObjectHeader wanted;
  std::memcpy(&wanted, data, sizeof wanted);
  // The host's own link words stay the host's: the walk reads what tools may write.
  wanted.link = h->link;
  wanted.parent = h->parent;
  wanted.stackingPosition = h->stackingPosition;
  *h = wanted;
  host->SetObjectData(n, data + sizeof wanted, size - sizeof wanted);
  host->Call(HostRenderObject.kNumber, {n});
  host->Call(HostDrawDocument.kNumber, {0, 0});
  return 0;
}
