// The cube tool ("Cube"): a box in an oblique view whose data block holds its eight corners as
// fractions of the object's bounds. It draws the box (a wire frame, or the edges a filled box
// shows), paints its faces, gives its silhouette to other tools, follows the transforms, and
// turns itself into six stacked face polygons.
#include <cstring>
#include <initializer_list>

#include "create.h"
#include "cube_core.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "windows.h"

namespace {

constexpr int kHostCursor = 5;

HostProc* g_draw = nullptr;

int16_t Angle(const LongPt* a, const LongPt* o, const LongPt* b) { return HostAngleAtPoint(a, o, b); }

void MoveTo(const LongPt* p) { DrawProc<DP_MOVE_TO>(g_draw)(p); }
void LineTo(const LongPt* p) { DrawProc<DP_LINE_TO>(g_draw)(p); }
void Line(const LongPt* a, const LongPt* b) { DrawProc<DP_LINE>(g_draw)(a, b); }
const cube::Pen kPen{&MoveTo, &LineTo, &Line};

// The object's corners as stored, or false when it has none.
bool StoredCorners(int16_t object, cube::Corners* out) {
  const cube::Corners* data = cube::CubeData(object);
  if (!data) return false;
  std::memcpy(out, data, sizeof *out);
  return true;
}

LongRect ObjectBounds(int16_t object) {
  LongRect r{};
  HostGetObjectBounds(&r, object);
  return r;
}

void Draw(const ObjectRequest& request, bool fill) {
  cube::Corners stored;
  if (!StoredCorners(request.object, &stored) || !g_draw) return;
  const cube::Corners c = cube::Restore(stored, request.bounds);
  if (fill) {
    struct {
      PointList head;
      LongPt p[4];
    } list{};
    list.head.count = 4;
    for (cube::Face f : {cube::kBack, cube::kFront, cube::kLeft, cube::kRight, cube::kTop, cube::kBottom}) {
      for (int i = 0; i < 4; ++i) list.p[i] = c.p[cube::kFaceCorners[f][i]];
      DrawProc<DP_POLYGON>(g_draw)(2, &list.head);
    }
    return;
  }
  if (request.header.fillPattern == 0 || !cube::DrawHiddenEdges(c, request.bounds, &Angle, kPen)) {
    cube::DrawWireFrame(c, kPen);
  }
}

void Outline(OutlineRequest* request) {
  if (request->outlineKind == -1) {
    request->outlineKind = OUTLINE_POLYGON;
    return;
  }
  cube::Corners stored;
  if (!StoredCorners(request->object, &stored)) return;
  constexpr int kMaxPoints = 9;
  // The list is made first, as the walk's answer goes straight into it.
  const HostHandle list = HostAllocHandle(8 + 8 * kMaxPoints, 0);
  if (!list) return;
  const LongRect bounds = ObjectBounds(request->object);
  LongPt points[kMaxPoints];
  const int n = cube::Silhouette(cube::Restore(stored, bounds), bounds, &Angle, points, kMaxPoints);
  if (n == 0) {
    HostFreeHandle(list);
    return;
  }
  auto* head = static_cast<PointList*>(HostLockHandle(list));
  head->count = n;
  std::memcpy(head->Points(), points, sizeof(LongPt) * n);
  request->outlineKind = OUTLINE_POLYGON;
  request->outline = list;
}

void Transform(const cube::TransformRequest& t) {
  cube::Corners* data = cube::CubeData(t.object);
  if (!data) return;
  cube::Corners stored;
  std::memcpy(&stored, data, sizeof stored);
  if (cube::MirrorStored(stored, t.kind)) {
    std::memcpy(data, &stored, sizeof stored);
    return;
  }
  cube::Corners c = cube::Restore(stored, ObjectBounds(t.object));
  if (!cube::TransformRestored(c, t)) return;
  const LongRect bounds = cube::Bounds(c);
  HostSetObjectBounds(&bounds, t.object);
  const cube::Corners normalised = cube::Normalise(c, bounds);
  if (cube::Corners* again = cube::CubeData(t.object)) *again = normalised;
}

struct ConvertRequest {
  int16_t object;
  int16_t group;
};

// False when the face could not be made whole and put into the group (memory ran out).
bool MakeFace(int16_t group, const ObjectHeader& source, const cube::Corners& c, cube::FaceStep step) {
  const int16_t face = HostNewObject();
  if (face < 0) return false;
  HostSetObjectKind(OBJ_POLYGON, face);
  struct {
    PointList head;
    LongPt p[5];
  } list{};
  list.head.count = 5;
  for (int i = 0; i < 5; ++i) list.p[i] = c.p[cube::kFaceCorners[step.face][i % 4]];
  LongRect b{};
  HostPointListBounds(list.p, &b);
  ObjectHeader* h = HostGetObjectHeader(face);
  // Straight into the header, in its own order (top, left, bottom, right).
  const Fixed sides[4] = {b.top, b.left, b.bottom, b.right};
  for (int i = 0; i < 4; ++i) {
    h->bounds[i] = static_cast<int16_t>(sides[i] >> 16);
    h->boundsFraction[i] = static_cast<uint16_t>(sides[i] & 0xFFFF);
  }
  h->penWidth = source.penWidth;
  h->penHeight = source.penHeight;
  h->penWidthFraction = source.penWidthFraction;
  h->penHeightFraction = source.penHeightFraction;
  h->penMode = source.penMode;
  std::memcpy(h->foreColor, source.foreColor, sizeof h->foreColor);
  std::memcpy(h->backColor, source.backColor, sizeof h->backColor);
  h->penPattern = (step.style & 1) ? source.penPattern : 0;
  h->fillPattern = (step.style & 2) ? source.fillPattern : 0;
  // A face without its points would join the group as an empty polygon: leave it out.
  if (HostSetObjectData(face, &list, sizeof list) != 1) {
    HostDisposeObject(face);
    return false;
  }
  HostAddToGroup(group, face);
  if (HostMemError() != 0) {  // the group's list could not grow: the face is still in the layer
    HostDisposeObject(face);
    return false;
  }
  return true;
}

void Convert(ConvertRequest* request) {
  cube::Corners stored;
  if (!StoredCorners(request->object, &stored)) return;
  const LongRect bounds = ObjectBounds(request->object);
  const int16_t group = HostNewObject();
  request->group = group;
  if (group == -1) return;
  HostSetObjectKind(OBJ_GROUP, group);
  const cube::Corners c = cube::Restore(stored, bounds);
  const cube::Walk w = cube::RunWalk(c, cube::StartCorner(c, INT32_MAX), 11, &Angle);
  cube::FaceStep steps[12];
  const int n = cube::StackingOrder(w.outline, w.ok, steps);
  const ObjectHeader source = *HostGetObjectHeader(request->object);
  // With a stacking found, the first three faces are those turned away: a filled cube's three
  // front faces cover them whole, so they are left out, as the tool draws only the edges that can
  // be seen (a plot, which frames faces without filling them, would show the hidden edges).
  const int first = source.fillPattern != 0 && n == 6 ? 3 : 0;
  for (int i = first; i < n; ++i) {
    if (!MakeFace(group, source, c, steps[i])) {
      // A cube with a face missing is no conversion: nothing is made, the cube stays.
      HostDisposeObject(group);
      request->group = -1;
      return;
    }
  }
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE, WORD, WORD, LPSTR) { return 1; }

DX_EXPORT void _ToolMain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  g_draw = static_cast<HostProc*>(reinterpret_cast<void*>(HostGetValueLong(HV_DRAW_PROCS)));
  switch (msg) {
    case TM_DRAW_OUTLINE:
    case TM_DRAW_FILL:
      if (const auto* request = MsgArgAs<ObjectRequest>(pb)) Draw(*request, msg == TM_DRAW_FILL);
      return;
    case TM_CURSOR:
      cube::SetHostCursor(kHostCursor);
      return;
    case TM_OPEN_OBJECT:
      cube::EditCube(static_cast<int16_t>(pb->msgArg));
      return;
    case TM_MOUSE_DOWN:
      if (const auto* request = MsgArgAs<ObjectRequest>(pb)) {
        LongPt start{request->bounds.top, request->bounds.left};
        HostGetSnappedPoint(&start, 1);
        *result = cube::CreateCube(*request, start, HostTestState549() != 0);
      }
      return;
    case TM_TRANSFORM:
      if (const auto* t = MsgArgAs<cube::TransformRequest>(pb)) Transform(*t);
      return;
    case TM_GET_OUTLINE:
      if (auto* request = MsgArgAs<OutlineRequest>(pb)) Outline(request);
      return;
    case TM_CONVERT:
      if (auto* request = MsgArgAs<ConvertRequest>(pb)) Convert(request);
      return;
    case TM_SWAP_BYTES: {
      auto* data = reinterpret_cast<uint32_t*>(cube::CubeData(static_cast<int16_t>(pb->msgArg)));
      if (!data) return;
      for (int i = 0; i < cube::kDataSize / 4; ++i) HostSwapLong(&data[i]);
      return;
    }
    default:
      return;
  }
}
