// Drawing a new cube in one gesture of two drags: the front face, then the depth.
#pragma once

#include <cstdint>

#include "host/geometry.h"
#include "host/tool.h"

namespace cube {

// Answers 0 when the cube was stored in the request's object, 1 otherwise.
int32_t CreateCube(const ObjectRequest& request, LongPt start, bool centre);

// The depth drag's direction rules, on the offset of p from c.
LongPt EightDirections(const LongPt& c, LongPt p);
LongPt HalfSlopes(const LongPt& c, LongPt p);

}  // namespace cube
