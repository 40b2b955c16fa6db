// Services the tools that draw solids (the cube, the extrusion engines) call: the measure of the
// angle between two edges at a corner.
#include <cmath>
#include <numbers>

#include "bind.h"

namespace hostapp {

void BindSolids() {
  using S = Host::State;
  // The angle at O between O-A and O-B in whole degrees, 0 to 180 (larger for wider; the
  // magnitude only). A null pointer or an edge of no length measures 0.
  Bind<HostAngleAtPoint>([](S& s, const LongPt* a, const LongPt* o, const LongPt* b) -> int16_t {
    if (!a || !o || !b) {
      s.Fail(HostAngleAtPoint.kNumber, "null point");
      return 0;
    }
    const long double av = static_cast<long double>(a->v) - o->v, ah = static_cast<long double>(a->h) - o->h;
    const long double bv = static_cast<long double>(b->v) - o->v, bh = static_cast<long double>(b->h) - o->h;
    if ((av == 0 && ah == 0) || (bv == 0 && bh == 0)) return 0;
    const long double angle = std::fabs(std::atan2(av * bh - ah * bv, av * bv + ah * bh));
    return static_cast<int16_t>(std::lround(angle / std::numbers::pi_v<long double> * 180.0L));
  });
}

}  // namespace hostapp
