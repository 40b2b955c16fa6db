#include "grid_figure.h"

#include <cstdint>

namespace latticer {
namespace {

using DrawLineProc = void (*)(const LongPt* from, const LongPt* to);
using DrawRectProc = void (*)(int16_t verb, const LongRect* rect);

// A side divided by a count, truncated toward zero. The side is taken wide: a box wider than
// 32767.99 units (the document reaches twice as far) has a side beyond 32 bits, and a step
// computed in 32 bits would wrap and put the lines outside the box.
int64_t Step(Fixed from, Fixed to, int16_t count) { return (static_cast<int64_t>(to) - from) / count; }

}  // namespace

void DrawGridFill(HostProc* procs, const LongRect& bounds) {
  LongRect r = bounds;
  ProcSlot<DrawRectProc>(procs, DP_RECT)(2, &r);
}

void DrawGridLines(HostProc* procs, const LongRect& bounds, int16_t across, int16_t down) {
  auto drawLine = ProcSlot<DrawLineProc>(procs, DP_LINE);
  const LongRect r = bounds;
  if (across > 0) {
    const int64_t step = Step(r.left, r.right, across);
    for (int16_t i = 0; i < across; ++i) {
      const auto h = static_cast<Fixed>(r.left + step * i);
      LongPt a{r.top, h}, b{r.bottom, h};
      drawLine(&a, &b);
    }
    LongPt a{r.top, r.right}, b{r.bottom, r.right};
    drawLine(&a, &b);
  }
  if (down > 0) {
    const int64_t step = Step(r.top, r.bottom, down);
    for (int16_t i = 0; i < down; ++i) {
      const auto v = static_cast<Fixed>(r.top + step * i);
      LongPt a{v, r.left}, b{v, r.right};
      drawLine(&a, &b);
    }
    LongPt a{r.bottom, r.left}, b{r.bottom, r.right};
    drawLine(&a, &b);
  }
}

}  // namespace latticer
