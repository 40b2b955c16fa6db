#include "ring_figure.h"

#include "host/services.h"

namespace ringset {
namespace {

using DrawOvalProc = void (*)(int16_t verb, const LongRect* rect);

// One ring's inset on one axis: the side over the count, over two, each a truncating division
// in that order (so 10.0 / 3 / 2 is not 10.0 / 6 to the last bit). The side is taken wide: a
// box wider than 32767.99 units has a side beyond 32 bits, which would wrap to a negative inset
// and put the rings outside the box; the inset itself always fits.
Fixed EquidistantStep(Fixed from, Fixed to, int16_t count) {
  const int64_t side = static_cast<int64_t>(to) - from;
  return static_cast<Fixed>(side / count / 2);
}

}  // namespace

void DrawRingsFill(HostProc* procs, const LongRect& bounds) {
  LongRect r = bounds;
  ProcSlot<DrawOvalProc>(procs, DP_OVAL)(3, &r);
}

void DrawRingsOutline(HostProc* procs, const LongRect& bounds, int16_t count, int16_t spacing) {
  if (count < 1) return;
  auto drawOval = ProcSlot<DrawOvalProc>(procs, DP_OVAL);
  LongRect r = bounds;
  Fixed stepH = EquidistantStep(r.left, r.right, count);
  Fixed stepV = EquidistantStep(r.top, r.bottom, count);
  if (spacing > 0) stepH = stepV = HostLongToFixed(spacing);

  int16_t ring = 1;
  if (HostGetValueShort(HV_312) != 0 || HostGetValueShort(HV_171) != 0 || HostGetValueShort(HV_51) != 0) {
    ring = 0;
  } else {
    HostInsetLongRect(&r, stepH, stepV);
  }
  for (; ring < count; ++ring) {
    drawOval(1, &r);
    HostInsetLongRect(&r, stepH, stepV);
    if (IsInverted(r)) break;
  }
}

}  // namespace ringset
