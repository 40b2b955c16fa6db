// Inside tests: is a point outside (0), on (1) or inside (2) a closed polygon or Bezier path?
//
// Both tests look at each edge once, exactly in integers: a point on an edge (for a Bezier path,
// on a step of the host's walker or on the closing chord) is on the outline; otherwise the
// parity of the edges crossing the point's row on its right decides (even-odd rule: a point
// wound around twice counts as outside). Exact for any coordinates; no host call per edge.
//
// The outline is a point-list record (8-byte head, count at +4, points from +8). Neither test
// reads a point beyond `count`.
#pragma once

#include "geom/records.h"

namespace dx::geom {

// firstPoint 1, onPath 0, the test point, totalAngle 0.
void InitBezierWrapData(BezierWrapData* data, const LongPt* testPoint);

// Sweeps one cubic (four points at `segment`) through the host's walker and returns its summed
// angle (HostFixedAtan2 per walked point, as BezWrapProc sums them); *onPath receives the
// sweep's on-path flag. The segment's start point only sets the reference angle.
int32_t BezierSegmentSweep(const LongPt* testPoint, const LongPt* segment, uint8_t* onPath);

// Closed path of cubics (4 points each; the path closes from its last end point back to its
// first start point along the chord). A list of fewer than 4 points has no segment: outside.
// Trailing points that do not make a whole cubic are ignored.
int16_t PointInBezierPathTest(const LongPt* testPoint, const PointList* outline);

// Closed polygon of `count` vertices; the edge from the last vertex back to the first is implied.
int16_t PointInPolygonTest(const LongPt* testPoint, const PointList* outline);

// The same tests on an outline held in a host handle: the handle is locked for the test.
int16_t PointInBezierPathTest(const LongPt* testPoint, Handle outline);
int16_t PointInPolygonTest(const LongPt* testPoint, Handle outline);

}  // namespace dx::geom
