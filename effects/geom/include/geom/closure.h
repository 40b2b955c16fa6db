// Closure rules of the outlines the effects build (combine results, blend shapes): an outline
// whose ends lie within a quarter unit of each other is closed exactly, and a curve's cubics
// share their joints.
#pragma once

#include "geom/records.h"

namespace dx::geom {

// Ends closer than this on both axes are one point: just under a quarter unit.
constexpr int32_t kSnapDistance = 0x3fff;

// The last point becomes the first when the two lie within kSnapDistance of each other.
void SnapPathClosure(Handle list);
// Each cubic's start point (from the second on) becomes the previous cubic's end point.
void JoinCubicSegments(Handle list);

}  // namespace dx::geom
