// Services the extrusion engines ask of the host: taking one cubic out of a curve's points.
// docs/host.md, "Curve segments for the extrusion engines".
#include <cstring>

#include "bind.h"

namespace hostapp {
namespace {

using S = Host::State;

}  // namespace

void BindExtrudeServices() {
  // The four points of the cubic that starts at `start` (1-based) leave the list and the count
  // drops by 4; the block keeps its size. 0 done, 1 when the list holds no such cubic.
  Bind<HostRemoveCurveSegment>([](S& s, int32_t start, PointList* data, int16_t object) -> int16_t {
    if (!data) {
      s.Fail(HostRemoveCurveSegment.kNumber, "null point list");
      return 1;
    }
    if (start < 1 || data->count < 4 || start > data->count - 3) return 1;
    const int64_t after = static_cast<int64_t>(data->count) - (start + 3);
    std::memmove(&data->At(start), &data->At(start) + 4, 8 * static_cast<size_t>(after));
    data->count -= 4;
    return 0;
  });
}

}  // namespace hostapp
