// A shape tool for the host's tests that follows the mouse itself. Its TM_MOUSE_DOWN runs the
// standard drag loop of the shape-creating tools: the figure is rebuilt and redrawn only when the
// point or the mode modifier changed, the old figure is erased by drawing it again from a copy,
// and the last figure is erased after release before the object is built.
//
// The figure is four spokes from the anchor: to the mouse point, to its mirror through the
// anchor, and to the two points a quarter turn either way. As a point list it returns to the
// anchor between spokes, so it is drawn with the rule that a point equal to the one two before
// is reached with DrawMoveTo: each spoke is drawn once and stays visible under NOT-XOR.
#include <cstring>

#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace {

constexpr int32_t kSpokePoints = 8;
constexpr int32_t kAskRedraws = 1000;  // reply: figures drawn in the last gesture

HostProc* g_procs = nullptr;
int32_t g_redraws = 0;

bool Build(HostHandle* list, const LongPt& c, const LongPt& p) {
  HostSetHandleSize(list, static_cast<int32_t>(PointListSize(kSpokePoints)));
  if (HostMemError()) return false;
  auto* pl = static_cast<PointList*>(HostLockHandle(*list));
  Fixed dv = p.v - c.v, dh = p.h - c.h;
  const LongPt pts[kSpokePoints] = {c, p, c, {c.v - dv, c.h - dh}, c, {c.v + dh, c.h - dv}, c, {c.v - dh, c.h + dv}};
  pl->count = kSpokePoints;
  std::memcpy(pl->Points(), pts, sizeof pts);
  return true;
}

void Draw(HostHandle list) {
  ++g_redraws;
  DrawProc<DP_BEGIN_FEEDBACK>(g_procs)();
  DrawProc<DP_SET_RASTER_OP>(g_procs)(kRasterOpNotXor);
  const auto* pl = static_cast<const PointList*>(HostLockHandle(list));
  DrawProc<DP_MOVE_TO>(g_procs)(&pl->At(1));
  for (int32_t i = 2; i <= pl->count; ++i) {
    if (i >= 3 && pl->At(i) == pl->At(i - 2)) {
      DrawProc<DP_MOVE_TO>(g_procs)(&pl->At(i));
    } else {
      DrawProc<DP_LINE_TO>(g_procs)(&pl->At(i));
    }
  }
}

int32_t Track(ObjectRequest* req) {
  HostGetSetValue(HV_DRAW_PROCS, &g_procs, kValueGet);
  g_redraws = 0;
  // The anchor: the event's screen position in the drawing window, as a document point.
  ToolEvent event{};
  HostGetSetValue(HV_17, &event, kValueGet);
  POINT pt{event.x, event.y};
  ScreenToClient(static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW)), &pt);
  LongPt anchor{};
  HostWindowToDocPoint(pt.x, pt.y, &anchor);

  LongPt previous = anchor;
  int16_t previousMode = 1;
  HostHandle list = HostAllocHandle(static_cast<int32_t>(PointListSize(0)), kHandleZeroed);
  if (!list) return -1;
  bool drawn = false;
  while (HostIsMouseDown()) {
    int16_t mode = HostIsModifierDown();
    LongPt current{};
    HostGetMouseDocPoint(&current, 0);
    if (HostIsShiftDown()) {  // along the nearer axis
      Fixed dv = current.v - anchor.v, dh = current.h - anchor.h;
      if ((dv < 0 ? -dv : dv) < (dh < 0 ? -dh : dh)) {
        current.v = anchor.v;
      } else {
        current.h = anchor.h;
      }
    }
    if (mode) {
      HostSnapPoint(&anchor, &current);
    } else {
      HostConstrainPoint(&anchor, &current);
    }
    if (current == previous && mode == previousMode) continue;
    HostHandle old = 0;
    if (drawn) {
      int32_t size = HostGetHandleSize(list);
      old = HostAllocHandle(size, kHandleRelocatable);
      if (old) HostMoveMemory(HostLockHandle(list), HostLockHandle(old), size);
    }
    if (!Build(&list, anchor, current)) {
      if (old) HostFreeHandle(old);
      break;
    }
    if (old) Draw(old);
    HostAutoScroll();
    Draw(list);
    drawn = true;
    if (old) HostFreeHandle(old);
    previous = current;
    previousMode = mode;
  }
  int32_t reply = -1;
  if (drawn) {
    Draw(list);
    int16_t n = req->object;
    int32_t size = HostGetHandleSize(list);
    if (HostSetObjectKind(OBJ_POLYGON, n) == 0 && HostSetObjectData(n, HostLockHandle(list), size) == 1) {
      HostFinishNewObject(n);
      reply = 0;
    }
  }
  HostFreeHandle(list);
  HostEndTracking();
  return reply;
}

}  // namespace

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg == TM_MOUSE_DOWN) *result = Track(MsgArgAs<ObjectRequest>(pb));
  if (msg == kAskRedraws) *result = g_redraws;
}
