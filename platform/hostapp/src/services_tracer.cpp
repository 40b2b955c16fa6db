// Services of the auto-trace: whether a traced contour closes (598) and the smoothing of a traced
// polygon (599). docs/host.md, "Auto-trace".
#include <cmath>

#include "bind.h"

namespace hostapp {
namespace {

using S = Host::State;

// A contour whose two ends lie this close (in the units of its points, whole pixels for a trace)
// is closed: the follow stops next to its start, at most a diagonal step and a half away.
constexpr double kCloseDistance = 2.0;

}  // namespace

void BindTracer() {
  Bind<HostCall598>([](S& s, const LongPt* first, const LongPt* last) -> int16_t {
    if (!first || !last) {
      s.Fail(HostCall598.kNumber, "null point");
      return 0;
    }
    const double dv = (static_cast<double>(first->v) - last->v) / 65536.0;
    const double dh = (static_cast<double>(first->h) - last->h) / 65536.0;
    return std::hypot(dv, dh) <= kCloseDistance ? 1 : 0;
  });
  Bind<HostCall599>([](S& s, int16_t object) {
    HostObject* o = FindObject(s, object);
    if (!o) {
      s.Fail(HostCall599.kNumber, "no such object");
      return;
    }
    o->header->flags |= OBJ_FLAG_SMOOTHED;
  });
}

}  // namespace hostapp
