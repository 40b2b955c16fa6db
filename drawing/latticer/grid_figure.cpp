#include "grid_figure.h"

namespace latticer {
namespace {

using DrawLineProc = void (*)(const LongPt* from, const LongPt* to);
using DrawRectProc = void (*)(int16_t verb, const LongRect* rect);

// A side divided by a count, truncated toward zero as a 32-bit division (the difference is taken
// wide so that a hostile rectangle cannot overflow it).
Fixed Step(Fixed from, Fixed to, int16_t count) {
  int64_t side = static_cast<int64_t>(to) - from;
  return static_cast<Fixed>(static_cast<int32_t>(side) / count);
}

}  // namespace

void DrawGridFill(HostProc* procs, const LongRect& bounds) {
  LongRect r = bounds;
  ProcSlot<DrawRectProc>(procs, DP_RECT)(2, &r);
}

void DrawGridLines(HostProc* procs, const LongRect& bounds, int16_t across, int16_t down) {
  auto drawLine = ProcSlot<DrawLineProc>(procs, DP_LINE);
  const LongRect r = bounds;
  if (across > 0) {
    Fixed step = Step(r.left, r.right, across);
    Fixed h = r.left;
    for (int16_t i = 0; i < across; ++i) {
      LongPt a{r.top, h}, b{r.bottom, h};
      drawLine(&a, &b);
      h = static_cast<Fixed>(static_cast<uint32_t>(h) + static_cast<uint32_t>(step));
    }
    LongPt a{r.top, r.right}, b{r.bottom, r.right};
    drawLine(&a, &b);
  }
  if (down > 0) {
    Fixed step = Step(r.top, r.bottom, down);
    Fixed v = r.top;
    for (int16_t i = 0; i < down; ++i) {
      LongPt a{v, r.left}, b{v, r.right};
      drawLine(&a, &b);
      v = static_cast<Fixed>(static_cast<uint32_t>(v) + static_cast<uint32_t>(step));
    }
    LongPt a{r.bottom, r.left}, b{r.bottom, r.right};
    drawLine(&a, &b);
  }
}

}  // namespace latticer
