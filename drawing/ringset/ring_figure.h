// The concentric-circle tool's figure: nested ovals in the object's bounds.
#pragma once

#include <cstdint>

#include "host/fourcc.h"
#include "host/geometry.h"
#include "host/procs.h"

namespace ringset {

constexpr uint32_t kSignature = FourCC("CCir");
// toolData when nothing is stored yet: 5 circles (high word), spacing -1 = equidistant (low).
constexpr uint32_t kDefaultSettings = 0x0005FFFF;

// The fill pass: the outer oval, DrawOval(3, bounds).
void DrawRingsFill(HostProc* procs, const LongRect& bounds);

// The outline pass: `count` ovals, each inset from the one before by the spacing (in whole
// document units) on every side, or, for a spacing of 0 or less, by 1/(2 count) of the side so
// that the innermost is 1/count of the outer size. Unless the host's values 312, 171 or 51 ask
// for the outer oval too, the fill pass has drawn it and the outline starts one ring in.
// Drawing stops after the first rectangle that came out inverted (it is still drawn once).
void DrawRingsOutline(HostProc* procs, const LongRect& bounds, int16_t count, int16_t spacing);

}  // namespace ringset
