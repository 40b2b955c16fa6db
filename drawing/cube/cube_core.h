// The cube's stored data and its geometry: eight corners normalised to the object's bounds, the
// face table, the silhouette walk, the drawing passes, the transforms and the stacking order of
// the faces when the cube becomes polygons.
#pragma once

#include <cstdint>

#include "host/fourcc.h"
#include "host/geometry.h"

namespace cube {

constexpr uint32_t kSignature = FourCC("Cube");
constexpr int32_t kDataSize = 64;

// Corner k = 4 * depth + 2 * row + column (depth 0 front, row 0 top, column 0 left); two corners
// share an edge when their numbers differ in exactly one bit.
struct Corners {
  LongPt p[8];
};
static_assert(sizeof(Corners) == kDataSize);

enum Face { kFront, kBack, kTop, kBottom, kLeft, kRight };
// Each face's four corners in drawing order.
extern const int kFaceCorners[6][4];

// The smallest rectangle holding the eight corners.
LongRect Bounds(const Corners& c);
// Corners as fractions of the bounds (0 to 1.0), and back.
Corners Normalise(const Corners& c, const LongRect& bounds);
Corners Restore(const Corners& stored, const LongRect& bounds);

// The measure of the angle at o between o-a and o-b, larger for wider.
using AngleProc = int16_t (*)(const LongPt* a, const LongPt* o, const LongPt* b);

struct Walk {
  bool ok = false;      // false: a corner without a qualifying edge was reached
  bool closed = false;  // the walk came back to its start
  int count = 0;       // corners in `path`: the start, then each corner arrived at
  int path[16] = {};
  bool outline[8] = {};  // the start corner and every corner arrived at
};
// Traces the silhouette from `start` for at most `maxMoves` moves, ending back at the start.
Walk RunWalk(const Corners& c, int start, int maxMoves, AngleProc angle);
// The corner of smallest v (the first of equals); `initial` is the value to beat.
int StartCorner(const Corners& c, Fixed initial);

// Where the drawing passes go (a DrawProcTable's pen move, line-to and line slots).
struct Pen {
  void (*moveTo)(const LongPt*);
  void (*lineTo)(const LongPt*);
  void (*line)(const LongPt*, const LongPt*);
};
void DrawWireFrame(const Corners& c, const Pen& pen);
// The edges a filled cube shows; false when it could not tell them (the caller then draws the
// wire frame over whatever was drawn).
bool DrawHiddenEdges(const Corners& restored, const LongRect& bounds, AngleProc angle, const Pen& pen);
// The silhouette as points (start, each corner passed, start again); 0 when the walk fails or
// the list would pass `maxPoints`.
int Silhouette(const Corners& restored, const LongRect& bounds, AngleProc angle, LongPt* out, int maxPoints);

// TM_TRANSFORM's record, its real pointers widened to native pointers.
#pragma pack(push, 1)
struct TransformRequest {
  int16_t object;
  int16_t kind;
  int16_t axis;
  LongPt centre;
  int32_t r0;
  int32_t r1;
  const long double* sine;
  const long double* cosine;
  const long double* f1;
  const long double* f2;
};
#pragma pack(pop)

// Kinds 6, 7, 8 on the stored fractions; true when the data changed.
bool MirrorStored(Corners& stored, int16_t kind);
// Kinds 1, 2, 3, 5 on restored corners; false when nothing is to change.
bool TransformRestored(Corners& c, const TransformRequest& t);

// Face styles of the conversion: bit 1 keeps the pen, bit 2 the fill.
struct FaceStep {
  Face face;
  int style;
};
// The faces in stacking order from the outline corners of the walk; answers the count (6 or 12).
int StackingOrder(const bool outline[8], bool walked, FaceStep out[12]);

// Face editing.
// The diamond marker at a face centre: the widths of its seven pixel rows, top to bottom.
constexpr int kMarkerWidths[7] = {3, 5, 7, 7, 7, 5, 3};
// The highlight stripes: phase p is phase 0 rotated up by p rows; step k, the exclusive-or of
// phases k - 1 and k, turns a face drawn with phase p - 1 into phase p.
extern const uint8_t kPhases[8][8];
extern const uint8_t kSteps[4][8];
// State-word bits of an editing cycle: a click ends it (on a marker: a face drag); a key ends
// it unless a modifier is down, and the swap key trades the front and back faces.
constexpr uint16_t kClickBits = 0x0081;
constexpr uint16_t kKeyBits = 0xE000;
constexpr uint16_t kModifierBits = 0x022C;
constexpr uint16_t kSwapBit = 0x2000;
constexpr bool EndsCycle(uint16_t word) {
  return (word & kClickBits) != 0 || ((word & kKeyBits) != 0 && (word & kModifierBits) == 0);
}
// A face drag: the corners that stay and the ones that move, position k of each joined by an edge.
struct DragCorners {
  int fixed[4];
  int moving[4];
};
extern const DragCorners kDragCorners[6];
// The centre of the box of a face's four corners.
LongPt FaceCentre(const Corners& c, Face f);
// Corner k and k + 4 exchanged: the front and back faces trade places.
Corners SwapFrontAndBack(const Corners& c);

}  // namespace cube
