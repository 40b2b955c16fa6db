// The spiral tool's geometry: an Archimedean spiral of N turns as a Bezier curve, two cubic
// segments per half turn, computed with the host's fixed-point services so that every point is
// the same to the last bit on every host.
#pragma once

#include <cstdint>

#include "host/fourcc.h"
#include "host/tool.h"

namespace spiral {

constexpr uint32_t kSignature = FourCC("Spir");
// Turns when toolData holds nothing yet.
constexpr uint32_t kDefaultTurns = 4;
constexpr int16_t kMaxTurns = 40;

// Control arm of each quarter-ellipse segment, as a fraction of the local radius (0.548538).
constexpr Fixed kArm = 35949;

// Replaces `object`'s data by the spiral of `turns` turns filling its bounds and makes it a
// curve: 16 points per turn, 8 + 128 x turns bytes. The spiral starts at the centre, runs first
// toward larger v, then toward smaller h, and ends on the horizontal axis half the width from
// the centre. False (the object untouched) when the data could not be resized.
bool BuildSpiral(int16_t object, int16_t turns);

// TM_MOUSE_DOWN: builds the spiral in a one-unit square at the request's mouse point, places it
// there and finishes the object as a curve for the host to drag to size. False when the spiral
// could not be built; the object is then not a usable curve and the host should discard it.
bool MakeSpiralAt(const ObjectRequest& request, int16_t turns);

}  // namespace spiral
