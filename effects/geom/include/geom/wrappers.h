// Point-list wrappers shared by the combine and blend tools: each locks the list handle and
// hands the host the locked points. The split wrappers first make room for the points the host
// inserts.
#pragma once

#include "geom/records.h"

namespace dx::geom {

// Hit tests take the point as the host's x, y pixels (the mouse position in the drawing window).
int32_t HitPolyVertexInList(int16_t x, int16_t y, Handle list);
int32_t HitCurveVertexInList(int16_t x, int16_t y, Handle list, int16_t n);
Fixed HitPolySegmentInList(int16_t x, int16_t y, Handle list, int32_t* segment);
Fixed HitCurveSegmentInList(int16_t x, int16_t y, Handle list, int32_t* segment);

// Makes the cubic that starts at point n the first of the closed path (the curve rotate).
void AdjustPointListInList(Handle list, int32_t n);

// Split segment `segment` of a polygon (room for 1 point) or the cubic starting at `segment` of
// a curve (room for 4 points) at the 16.16 fraction t. Answers 1 when the room cannot be made,
// else the host's answer (0 on success).
int32_t SplitPolySegmentInList(Handle& list, int32_t segment, Fixed t);
int32_t SplitCurveSegmentInList(Handle& list, int32_t segment, Fixed t);

}  // namespace dx::geom
