// Straight segments: their crossing in extended precision and the boxes that gate that test.
#pragma once

#include "geom/records.h"

namespace dx::geom {

// Where segment A (a[0] -> a[1]) crosses segment B (b[0] -> b[1]). out[0] = tA, out[1] = tB as
// 2.30 parameters along A and B; both kNoCrossing when they do not cross. A crossing includes
// each segment's start point and excludes its end point, so a crossing at a vertex shared by two
// consecutive segments is found once. Parallel segments never cross; when they also lie on one
// line (and neither is a single point) `error` becomes kErrorEdge.
void IntersectSegments(const LongPt* a, const LongPt* b, Fract* out, int16_t& error);

// The rectangle spanned by two points.
void SegmentBox(const LongPt* pair, LongRect* box);

// 1 when the boxes overlap or touch.
uint8_t BoxesMeet(const LongRect* a, const LongRect* b);

// 1 when `inner` lies within `outer` (edges may coincide).
uint8_t BoxInside(const LongRect* outer, const LongRect* inner);

}  // namespace dx::geom
