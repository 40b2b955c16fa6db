// Inside tests: is a point outside (0), on (1) or inside (2) a closed polygon or Bezier path?
//
// Both tests sum the signed angle steps the outline makes as seen from the point. A step of
// exactly half a turn means the outline passes through the point; otherwise the number of whole
// turns decides by parity (even-odd rule: a point wound around twice counts as outside). A point
// that coincides with a vertex or with any point the host's walker passes is on the outline.
//
// The outline is a point-list record (8-byte head, count at +4, points from +8). Neither test
// reads a point beyond `count`.
#pragma once

#include "geom/records.h"

namespace dx::geom {

// firstPoint 1, onPath 0, the test point, totalAngle 0.
void InitBezierWrapData(BezierWrapData* data, const LongPt* testPoint);

// Sweeps one cubic (four points at `segment`) through the host's walker and returns its summed
// angle; *onPath receives the sweep's on-path flag. The segment's start point only sets the
// reference angle.
int32_t BezierSegmentSweep(const LongPt* testPoint, const LongPt* segment, uint8_t* onPath);

// Closed path of cubics (4 points each; the path closes from its last end point back to its
// first start point along the chord). A list of fewer than 4 points has no segment: outside.
// Trailing points that do not make a whole cubic are ignored.
int16_t PointInBezierPathTest(const LongPt* testPoint, const PointList* outline);

// Closed polygon of `count` vertices; the edge from the last vertex back to the first is implied.
// Cost: one host angle per vertex.
int16_t PointInPolygonTest(const LongPt* testPoint, const PointList* outline);

// The same tests on an outline held in a host handle: the handle is locked for the test.
int16_t PointInBezierPathTest(const LongPt* testPoint, Handle outline);
int16_t PointInPolygonTest(const LongPt* testPoint, Handle outline);

}  // namespace dx::geom
