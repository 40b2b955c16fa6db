// Drawing a new cube in one gesture of two drags: the front face, then the depth.
#pragma once

#include <cstdint>

#include "cube_core.h"
#include "host/geometry.h"
#include "host/procs.h"
#include "host/tool.h"

namespace cube {

// The object's data when it holds a whole cube, else null: a block shorter than the 64 bytes
// of the corners (a stored document can bring one) is no cube data at all.
Corners* CubeData(int16_t object);

// Answers 0 when the cube was stored in the request's object, 1 otherwise.
int32_t CreateCube(const ObjectRequest& request, LongPt start, bool centre);

// Shared by creation and face editing.
// The input-state record of the loops; the host writes its state word at +8.
struct InputState {
  uint8_t host[8];
  uint16_t word;
  uint8_t rest[22];
};
extern InputState g_input;
constexpr int16_t kXor = 10;
constexpr int16_t kPaintMode = 30;  // the document's drawing mode (HV_29) in paint mode
constexpr int kCursorMove = 2;      // the host's cursors: over a face, and while the depth is dragged
constexpr int kCursorEdit = 13;     //   editing elsewhere

HostProc* Draw();
void RasterOp(int16_t op);
void SetHostCursor(int number);
bool PaintMode();
LongRect BoxOf(const LongPt p[4]);
// Drags the moving face against the fixed one (position k of each joined by an edge), updating
// `moving`. `fixedShown`: the fixed face is on the screen as feedback, to be erased at the end.
void DepthDrag(const LongPt fixed[4], LongPt moving[4], bool fixedShown);

// Face editing (TM_OPEN_OBJECT): cycles of marker clicks and swaps until one changes nothing.
void EditCube(int16_t object);

// The depth drag's direction rules, on the offset of p from c.
LongPt EightDirections(const LongPt& c, LongPt p);
LongPt HalfSlopes(const LongPt& c, LongPt p);

}  // namespace cube
