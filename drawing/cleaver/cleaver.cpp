// The split-curve tool ("Splt"): a click on a path cuts it there, on a vertex or anywhere on a
// segment. An open path becomes two objects sharing the cut point; a closed path opens at the
// cut point and stays one object.
#include <cstring>

#include "host/services.h"
#include "windows.h"

namespace {

constexpr int kCursorOff = 3000;  // not over a path
constexpr int kCursorOn = 3001;   // over a path that can be cut
constexpr int16_t kWaitCursor = 12;

HINSTANCE g_instance = 0;
uint8_t* g_document = nullptr;

// The path under the mouse, and where the mouse is (window pixels of the drawing).
struct Target {
  int16_t object = -1;
  bool onVertex = false;
  int16_t x = 0;
  int16_t y = 0;
};

HWND DrawingChild() {
  const HWND draw = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  const HWND child = GetDlgItem(draw, 1);
  return child != 0 ? child : draw;
}

Target PathUnderMouse() {
  Target t;
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(DrawingChild(), &p);
  t.x = p.x;
  t.y = p.y;
  const int16_t vertex = HostHitTestPoint(p.x, p.y);
  if (vertex != 0) {
    t.object = vertex;
    t.onVertex = true;
    return t;
  }
  const int32_t packed = static_cast<int32_t>(static_cast<uint16_t>(p.x) | static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16);
  const int16_t o = HostHitTestObject(packed);
  if (o < 1 || HostTestObjectFlag(o) != 0 || HostIsPathObject(o) == 0) return t;
  // Only the outline counts: the fill is set aside for the test.
  ObjectHeader* header = HostGetObjectHeader(o);
  if (header == nullptr) return t;
  const uint8_t fill = header->fillPattern;
  header->fillPattern = 0;
  const bool on = HostObjectOp325(packed, o) != 0;
  header = HostGetObjectHeader(o);
  if (header != nullptr) header->fillPattern = fill;
  if (on) t.object = o;
  return t;
}

HCURSOR* Cursors(ToolParams* pb) {
  if (pb->toolData == 0) return nullptr;
  return static_cast<HCURSOR*>(HostLockHandle(pb->toolData));
}

// Where the path is cut, as the index (1-based) of the cut point in `*list`, inserting the
// point when the click is on a segment. -1 when it cannot be cut there.
int32_t CutIndex(const Target& t, bool curve, HostHandle* list, int16_t object) {
  if (t.onVertex) {
    auto* l = static_cast<PointList*>(HostLockHandle(*list));
    if (curve) return HostHitCurveVertex(t.x, t.y, l, object);
    const int32_t v = HostHitPolyVertex(t.x, t.y, l);
    return v < 0 ? -1 : v + 1;
  }
  int32_t segment = 0;
  auto* l = static_cast<PointList*>(HostLockHandle(*list));
  const Fixed at = curve ? HostHitCurveSegment(l, t.x, t.y, &segment) : HostHitPolySegment(l, t.x, t.y, &segment);
  if (at < 0 || at > kFixedOne || segment < 1) return -1;
  HostReallocHandle(list, HostGetHandleSize(*list) + (curve ? 32 : 8));
  if (HostMemError() != 0) return -1;
  l = static_cast<PointList*>(HostLockHandle(*list));
  if (curve) {
    if (HostSplitCurveSegment(l, segment, at) != 0) return -1;
    return segment + 3;
  }
  if (HostSplitPolySegment(l, segment, at) != 0) return -1;
  return segment + 1;
}

// The new piece of an open path: points cut .. end of the list (a polygon repeats the cut point;
// a curve's next segment starts with its own copy of it). -1 when it could not be made.
int16_t MakeSecondPiece(int16_t o, bool curve, const PointList* l, int32_t m, int16_t* attachedCopy) {
  *attachedCopy = 0;
  const int16_t n = HostNewObject();
  if (n < 0) return -1;
  ObjectHeader* hn = HostGetObjectHeader(n);
  const ObjectHeader* ho = HostGetObjectHeader(o);
  if (hn == nullptr || ho == nullptr) {
    HostDisposeObject(n);
    return -1;
  }
  std::memcpy(hn, ho, sizeof(ObjectHeader));
  hn->kind = curve ? OBJ_CURVE : OBJ_POLYGON;
  hn->kindWord1 = 0;
  hn->kindWord2 = 0;
  hn->kindLong = 0;
  hn->attachedObject = 0;
  hn->attachedObject2 = 0;
  hn->wrapLink = 0;
  hn->host58 = 0;
  hn->host60 = 0;
  if (hn->attachedTo != 0) {
    HostSetValueShort(HV_181, o);
    HostSetValueShort(HV_182, n);
    int16_t a = HostDuplicateObject(hn->attachedTo);
    if (a < 0) {
      a = 0;
    } else {
      HostUnlinkObject(a);
    }
    hn = HostGetObjectHeader(n);
    hn->attachedTo = a;
    *attachedCopy = a;
  }
  if (HostResizeObjectData(n, static_cast<int32_t>(PointListSize(m))) < 0) {
    HostDisposeObject(n);
    if (*attachedCopy > 0) HostDisposeObject(*attachedCopy);
    *attachedCopy = 0;
    return -1;
  }
  const int16_t position = HostGetObjectHeader(o)->stackingPosition;
  HostUnlinkObject(n);
  HostLinkObjectAt(n, position);
  auto* data = static_cast<PointList*>(HostGetObjectData(n));
  data->count = m;
  HostMoveMemory(&l->At(l->count - m + 1), data->Points(), 8 * m);
  if (curve) {
    HostUpdateCurveBounds(n);
  } else {
    HostFinishNewObject(n);
  }
  return n;
}

// Answers 0 when an open path was split, 1 when a closed path was opened, -1 on failure.
int32_t Split() {
  const Target t = PathUnderMouse();
  if (t.object < 1) {
    MessageBeep(1);
    return -1;
  }
  const int16_t o = t.object;
  const int16_t editing = HostSplitOp430(o);
  HostDeselectAll();

  int32_t reply = -1;
  const bool curve = HostIsPolygonalObject(o) == 0;
  HostHandle list = curve ? HostObjectToCurve(o) : HostObjectToPolygon(o);
  int16_t n = -1;
  int16_t attachedCopy = 0;
  int32_t m = 0;
  int32_t i = -1;
  bool ok = false;
  do {
    if (list == 0) break;
    const int32_t least = curve ? kMinCurvePoints : kMinPolygonPoints;
    if (static_cast<const PointList*>(HostLockHandle(list))->count < least) break;
    const bool closed = HostValidatePointList(static_cast<const PointList*>(HostLockHandle(list))) != 0;
    HostSelectObject(o);
    HostSetCursor(kWaitCursor);

    i = CutIndex(t, curve, &list, o);
    auto* l = static_cast<PointList*>(HostLockHandle(list));
    const int32_t cnt = l->count;
    if (i < (curve ? 0 : 1) || i > cnt) break;

    if (closed) {
      reply = 1;
      if (curve) {
        HostAdjustPointList(l, i + 1);
      } else {
        HostRotatePointList(l, i - 1, 0);
      }
      i = cnt;
      l->At(1).v += 1;
    } else {
      // Both pieces must be paths: a polygon keeps at least two points on either side of the
      // cut, a curve at least one whole segment.
      const int32_t least = curve ? kMinCurvePoints : kMinPolygonPoints;
      m = curve ? cnt - i : cnt - i + 1;
      if (i < least || m < least) break;
      n = MakeSecondPiece(o, curve, l, m, &attachedCopy);
      if (n < 0) break;
      reply = 0;
    }

    // The first piece keeps points 1 .. i. Its data is replaced first, so that a failure leaves
    // the object as it was.
    l = static_cast<PointList*>(HostLockHandle(list));
    l->count = i;
    if (HostSetObjectData(o, l, static_cast<int32_t>(PointListSize(i))) < 0) break;
    ObjectHeader* ho = HostGetObjectHeader(o);
    ho->kind = curve ? OBJ_CURVE : OBJ_POLYGON;
    if (ho->attachedObject != 0) {
      HostDisposeObject(ho->attachedObject);
      ho = HostGetObjectHeader(o);
      ho->attachedObject = 0;
      ho->host58 = 0;
      ho->host60 = 0;
    }
    if (curve) {
      HostUpdateCurveBounds(o);
    } else {
      HostFinishNewObject(o);
    }
    ok = true;
  } while (false);

  if (ok) {
    if (i == 2) HostCommitObject(o);
    if (n > 0) {
      if (m == 2) HostCommitObject(n);
      HostSelectObject(n);
      HostGetSetValue(HV_166, &n, kValueSet);
    }
    if (editing != 0) HostSplitOp429();
  } else {
    // Nothing may stay half done: a second piece made for a cut that failed goes again.
    if (n > 0) HostDisposeObject(n);
    if (attachedCopy > 0) HostDisposeObject(attachedCopy);
    reply = -1;
    MessageBeep(1);
  }
  if (list != 0) HostFreeHandle(list);
  HostUpdateObjectBounds(kSelectionObject);
  HostEndObjectChange(kSelectionObject);
  HostUpdateDocument();
  HostAfterEdit28();
  return reply;
}

void Handle(int32_t msg, ToolParams* pb, int32_t* result) {
  switch (msg) {
    case TM_INIT: {
      g_document = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
      const HostHandle block = HostAllocHandle(2 * sizeof(HCURSOR), kHandleRelocatable);
      if (block == 0 || HostMemError() != 0) return;
      pb->toolData = block;
      HCURSOR* cursors = Cursors(pb);
      cursors[0] = LoadCursor(g_instance, MAKEINTRESOURCE(kCursorOff));
      cursors[1] = LoadCursor(g_instance, MAKEINTRESOURCE(kCursorOn));
      return;
    }
    case TM_QUIT: {
      HCURSOR* cursors = Cursors(pb);
      if (cursors == nullptr) return;
      DestroyCursor(cursors[0]);
      DestroyCursor(cursors[1]);
      HostFreeHandle(pb->toolData);
      pb->toolData = 0;
      return;
    }
    case TM_CURSOR: {
      if (HostTestState915() != 0) {
        const int16_t saved = HostGetValueShort(HV_126);
        HostSetValueShort(HV_126, 1);
        HostCall896();
        HostSetValueShort(HV_126, saved);
      }
      const bool over = PathUnderMouse().object >= 1;
      HCURSOR* cursors = Cursors(pb);
      if (cursors != nullptr) HostSetCursorHandle(cursors[over ? 1 : 0]);
      return;
    }
    case TM_EDIT_MOUSE_DOWN:
      *result = Split();
      return;
    default:
      return;
  }
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  Handle(msg, pb, result);
}
