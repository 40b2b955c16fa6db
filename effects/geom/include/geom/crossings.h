// Crossings of two outlines, ordered along the first, and the self-crossing tests.
//
// Both searches answer a crossing-list handle (see geom/lists.h), 0 when there is no crossing.
// The result is ordered by (segA, tA). Errors go to `error`: kErrorEdge when two segments lie on
// one line (the search continues), kErrorAbort when the user stops (the crossings found so far
// are returned), kErrorMemory when an allocation fails (nothing is returned).
#pragma once

#include "geom/records.h"

namespace dx::geom {

// Polygons: segment i runs from point i to point i + 1. Only pairs whose boxes meet are
// intersected; they are found through a grid over B's segments, so the cost grows with the
// number of pairs that meet rather than with the product of the counts.
Handle FindPolygonCrossings(Handle a, Handle b, int16_t& error);
Handle FindPolygonCrossings(const PointList* a, const PointList* b, int16_t& error);

// Bezier paths (cubics at 1, 5, 9, ...): cubic pairs whose control boxes meet are flattened and
// their polylines intersected; each polyline crossing is mapped back to the cubic parameters.
// Each cubic is flattened once per search.
Handle FindCurveCrossings(Handle a, Handle b, int16_t& error);
Handle FindCurveCrossings(const PointList* a, const PointList* b, int16_t& error);

// Appends the polyline of one cubic (four points) to a point list and the 2.30 parameters of its
// points to a parameter list: 10 to 100 steps depending on how far the arms reach beyond the
// chord, points closer than 1/64 unit to the previous one dropped, the end point always kept.
bool FlattenCubic(const LongPt* cubic, Handle& points, Handle& params, int16_t& error);

// The point of the cubic (four points) at the 2.30 parameter t, by the same Bernstein sum in
// host arithmetic that FlattenCubic uses, so that a point classified at t lies on the polyline's
// curve exactly as the crossing search saw it.
LongPt PointOnCubic(const LongPt* cubic, Fract t);

// 1 when two segments that are not neighbours cross (lists of 3 points or fewer never do).
uint8_t PolygonCrossesItself(Handle points, int16_t& error);
// 1 when two cubics (neighbours included) cross anywhere but at their shared end point.
uint8_t CurveCrossesItself(Handle points, int16_t& error);

// 1 when the two Bezier paths come closer to each other than their flattened polylines may
// stray from the curves (FindCurveCrossings works on those polylines): where it finds no
// crossing, the curves may still touch or overlap by a hair there.
uint8_t CurvesComeClose(Handle a, Handle b);

// Ticks the host's busy indicator and asks whether the user wants to stop: nonzero sets
// kErrorAbort and answers it.
int16_t AbortRequested(int16_t& error);

}  // namespace dx::geom
