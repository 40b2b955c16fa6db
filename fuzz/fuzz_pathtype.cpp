// Feeds arbitrary bytes to the binding tool's drawing as the data of a bound text object: the
// first byte chooses hit mode (the boxes holding a point framed instead of characters drawn),
// the rest is the object's data, whatever its header's count says.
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
  const bool hit = (data[0] & 1) != 0;
  ++data;
  --size;
  ObjectNumber object = host->CreateObject(pathtype::kBoundTextKind, LongRect{0, 0, 100 << 16, 200 << 16});
  if (!object) return 0;
  host->SetObjectData(object, data, size);
  ObjectHeader* h = HostGetObjectHeader(object);
  if (h) h->owner = pathtype::kSignature;
  LongPt point{50 << 16, 60 << 16};
  HostSetValueLong(HV_311, reinterpret_cast<intptr_t>(&point));
  HostSetValueShort(HV_1, hit ? 1 : 0);
  ObjectRequest request{};
  HostGetObjectBounds(&request.bounds, object);
  request.object = object;
  pathtype::drawBoundText(&request, 0);
  pathtype::drawBoundFrame(&request);
  HostSetValueShort(HV_1, 0);
  HostSetValueLong(HV_311, 0);
  host->NewDocument();
  fuzz::ForgetRecords();
  return 0;
}
