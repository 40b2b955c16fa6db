// The grid tool's figure: a rectangle divided into boxes.
#pragma once

#include <cstdint>

#include "host/fourcc.h"
#include "host/geometry.h"
#include "host/procs.h"

namespace latticer {

constexpr uint32_t kSignature = FourCC("grid");
// toolData when nothing is stored yet: 10 boxes across (high word), 10 down (low word).
constexpr uint32_t kDefaultSettings = 0x000A000A;

// The fill pass: the frame, DrawRect(2, bounds).
void DrawGridFill(HostProc* procs, const LongRect& bounds);

// The outline pass: `across` + 1 vertical lines and `down` + 1 horizontal ones (none in a
// direction whose count is below 1). The step is the side divided by the count, truncated; the
// last line lies exactly on the far edge, so the rounding never leaves a gap there.
void DrawGridLines(HostProc* procs, const LongRect& bounds, int16_t across, int16_t down);

}  // namespace latticer
