// Feeds arbitrary bytes to the binding tool as the data of a bound text object: the first byte
// chooses hit mode (bit 0: the boxes holding a point framed instead of characters drawn), an
// attached line to lay out along (bit 1), and what is done (bits 2 and 3: the drawing, with its
// resync when the stored bounds are not the object's; recolouring by code 8 or 12; renumbered
// fonts; a resize); the rest is the object's data, whatever its header's count says. The
// manager's reading of the header runs every time.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_host.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/host.h"
#include "pathtype_core.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartDrawingHost("fuzz_pathtype"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 70000) return 0;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  const uint8_t mode = data[0];
  const bool hit = (mode & 1) != 0;
  ++data;
  --size;
  ObjectNumber object = host->CreateObject(pathtype::kBoundTextKind, LongRect{0, 0, 100 << 16, 200 << 16});
  if (!object) return 0;
  host->SetObjectData(object, data, size);
  ObjectHeader* h = HostGetObjectHeader(object);
  if (h) h->owner = pathtype::kSignature;
  if ((mode & 2) != 0) {
    ObjectNumber line = host->CreateObject(OBJ_LINE, LongRect{10 << 16, 10 << 16, 10 << 16, 150 << 16});
    const LongPt ends[2] = {{10 << 16, 10 << 16}, {10 << 16, 150 << 16}};
    if (line) {
      host->SetObjectData(line, ends, sizeof ends);
      HostUnlinkObject(line);
      if ((h = HostGetObjectHeader(object)) != nullptr) h->attachedObject2 = line;
      if (ObjectHeader* lh = HostGetObjectHeader(line)) lh->attachedTo = object;
    }
  }
  pathtype::BoundTextHeader header{};
  pathtype::readBoundHeader(object, &header);
  LongPt point{50 << 16, 60 << 16};
  HostSetValueLong(HV_311, reinterpret_cast<intptr_t>(&point));
  HostSetValueShort(HV_1, hit ? 1 : 0);
  ObjectRequest request{};
  HostGetObjectBounds(&request.bounds, object);
  request.object = object;
  switch ((mode >> 2) & 3) {
    case 0:
      pathtype::drawBoundText(&request, 0);
      pathtype::drawBoundFrame(&request);
      break;
    case 1: {
      const uint16_t rgb[3] = {0xFFFF, 0, 0x8000};
      HostGetSetValue(HV_155, const_cast<uint16_t*>(rgb), 1);
      HostSetValueShort(HV_160, 5);
      pathtype::recolourBound((mode & 16) ? 12 : 8, object);
      break;
    }
    case 2: {
      const int16_t words[3] = {object, 0, 3};
      pathtype::remapFonts(words);
      break;
    }
    default: {
      LongRect to{0, 0, (mode & 16) ? 0 : 80 << 16, 300 << 16};
      struct {
        int16_t object;
        LongRect* rect;
      } arg{object, &to};
      pathtype::objectReshaped(&arg);
      break;
    }
  }
  HostSetValueShort(HV_1, 0);
  HostSetValueLong(HV_311, 0);
  return 0;
}
