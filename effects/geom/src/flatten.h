// Flattening of one cubic into a polyline with the cubic parameter of each point.
#pragma once

#include <vector>

#include "geom/records.h"

namespace dx::geom {

struct Polyline {
  std::vector<LongPt> points;
  std::vector<Fract> params;  // 2.30 cubic parameter of each point
};

// Appends the polyline of the cubic c[0..3] to `out` (see FlattenCubic).
void FlattenInto(const LongPt* c, Polyline& out);

// Number of steps FlattenCubic divides the cubic into: 5 to 1024.
int32_t FlattenSteps(const LongPt* c);

// How far (in Fixed units) the polyline of a cubic may stray from the curve: the bound of one
// step plus the distance within which points are dropped.
long double FlattenStray(const LongPt* c);

}  // namespace dx::geom
