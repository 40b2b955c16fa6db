// The point-rotate tool ("PtRt"): the user presses on the centre of rotation and drags; a
// guide ray and the turned outline follow the mouse, and on release the selection turns by the
// dragged angle in whole degrees. With the mode modifier a copy turns instead; with the
// constraining key the angle is the one the user gives the host.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/services.h"
#include "windows.h"

namespace {

constexpr int kCursorId = 1000;
constexpr int kSelectFirst = 1001;   // "Select the objects or curve\nanchors you wish to rotate"
constexpr int kDragFromCentre = 1002;  // "Click on the center of rotation\nand drag ..."
constexpr int kDragThreshold = 5;    // pixels on either axis before a drag counts
constexpr int16_t kWaitCursor = 12;
constexpr int16_t kCopyCursor = 5;

HINSTANCE g_instance = 0;
ToolParams* g_pb = nullptr;
HostProc* g_drawProcs = nullptr;
HostProc* g_outputProcs = nullptr;

void ShowString(int id) {
  char text[256] = {};
  LoadString(g_instance, id, text, sizeof text);
  HostShowAlert(text);
}

struct Pixel {
  int32_t x;
  int32_t y;
};

Pixel ToWindow(const LongPt& p) {
  const uint32_t packed = static_cast<uint32_t>(HostDocToWindowPoint(&p));
  return Pixel{static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>(packed >> 16)};
}

// One feedback line, in NOT-XOR: drawing it again erases it.
void FeedbackLine(const LongPt& a, const LongPt& b) {
  ProcSlot<BeginFeedbackProc>(g_drawProcs, DP_BEGIN_FEEDBACK)();
  ProcSlot<SetRasterOpProc>(g_drawProcs, DP_SET_RASTER_OP)(kRasterOpNotXor);
  ProcSlot<DrawLineProc>(g_drawProcs, DP_LINE)(&a, &b);
}

void FeedbackOutline(const PointList* list) {
  for (int32_t i = 1; i < list->count; ++i) FeedbackLine(list->At(i), list->At(i + 1));
}

// The far end of the guide ray from the pivot through `through`: the window point moves away
// from the pivot's by doubling its offset until it leaves the drawing window.
LongPt RayEnd(const LongPt& pivot, const LongPt& through) {
  const Pixel p = ToWindow(pivot);
  Pixel q = ToWindow(through);
  if (q.x == p.x && q.y == p.y) ++q.x;
  RECT client{};
  GetClientRect(static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW)), &client);
  // Offsets double each time, so a few passes leave any window; the bound keeps the point in
  // the 16-bit range of window coordinates.
  while (q.x >= client.left && q.x < client.right && q.y >= client.top && q.y < client.bottom &&
         std::abs(q.x) < 8192 && std::abs(q.y) < 8192) {
    q = Pixel{2 * q.x - p.x, 2 * q.y - p.y};
  }
  LongPt end{};
  HostWindowToDocPoint(static_cast<int16_t>(q.x), static_cast<int16_t>(q.y), &end);
  return end;
}

// What turns: the selected anchors of a single selected object (their rectangle also widens the
// host's area of object 0), else the bounds of the selection.
LongRect RotationRect() {
  LongRect rect{};
  const int16_t first = HostGetListItem(kSelectionObject, 0);
  if (HostCountSelected() == 1 && HostIsObjectSelected(first) != 0) {
    HostPointRotateOp387(first, &rect);
    LongRect area;
    HostGetObjectBounds(&area, 0);
    HostUnionLongRect(&area, &rect, &area);
    HostSetObjectBounds(&area, 0);
    return rect;
  }
  HostGetObjectBounds(&rect, kSelectionObject);
  return rect;
}

Fixed AngleAbout(const LongPt& pivot, const LongPt& p) {
  return HostFixedAtan2(p.h - pivot.h, p.v - pivot.v);
}

// The rotation drag: the ray and the turned outline follow the mouse while the button is held.
// Answers the start angle minus the last angle (Fixed radians).
Fixed RotationDrag(const LongPt& pivot, const LongPt& start) {
  LongPt through = start;
  LongPt rayEnd = RayEnd(pivot, through);
  FeedbackLine(pivot, rayEnd);

  const LongRect rect = RotationRect();
  HostHandle outline = HostRectToPolygon(&rect);
  LongPt unturned[5] = {};
  auto* list = outline ? static_cast<PointList*>(HostLockHandle(outline)) : nullptr;
  const int32_t count = list ? std::min<int32_t>(list->count, 5) : 0;
  if (list) {
    std::memcpy(unturned, list->Points(), 8 * static_cast<size_t>(count));
    FeedbackOutline(list);
  }

  const Fixed startAngle = AngleAbout(pivot, start);
  Fixed last = startAngle;
  while (HostMouseStillDown() != 0) {
    LongPt p{};
    HostGetMouseDocPoint(&p, 0);
    const Fixed angle = AngleAbout(pivot, p);
    if (angle == last) continue;
    HostSnapPoint(&pivot, &p);
    FeedbackLine(pivot, rayEnd);
    rayEnd = RayEnd(pivot, p);
    FeedbackLine(pivot, rayEnd);
    if (list) {
      FeedbackOutline(list);
      std::memcpy(list->Points(), unturned, 8 * static_cast<size_t>(count));
      HostPointRotateOp388(list->Points(), count, &pivot, startAngle - angle);
      FeedbackOutline(list);
    }
    last = angle;
  }

  FeedbackLine(pivot, rayEnd);
  if (list) FeedbackOutline(list);
  if (outline) HostFreeHandle(outline);
  HostEndTracking();
  return startAngle - last;
}

// The selection as it is, to put back when the copy's turn fails.
std::vector<int16_t> SelectedObjects() {
  std::vector<int16_t> out;
  const int16_t count = HostGetListItem(kSelectionObject, kListCount);
  for (int16_t i = 0; i < count; ++i) out.push_back(HostGetListItem(kSelectionObject, i));
  return out;
}

// Takes a copy back out of the drawing and selects what was selected before it: the drawing is
// as before the gesture, and the user hears that the tool failed.
void DropCopy(int16_t copy, const std::vector<int16_t>& selected) {
  HostDisposeObject(copy);
  HostDeselectAll();
  for (int16_t n : selected) HostSelectObject(n);
  MessageBeep(0);
}

void Rotate(const LongPt& pivot, const LongPt& start) {
  // With the mode modifier the copy turns and the original stays. A copy that cannot be made, or
  // cannot be made the selection, turns nothing: the original must not turn in its place.
  int16_t copy = 0;
  std::vector<int16_t> selected;
  if (HostIsModifierDown() == 0) {
    HostSetCursor(kWaitCursor);
  } else {
    selected = SelectedObjects();
    const int16_t object = selected.size() == 1 ? selected[0] : kSelectionObject;
    copy = HostDuplicateObject(object);
    if (copy <= 0) {
      HostSetCursor(kWaitCursor);
      MessageBeep(0);
      HostUpdateDocument();
      return;
    }
    HostCall45();
    HostSelectObject(copy);
    const std::vector<int16_t> now = SelectedObjects();
    if (now.size() != 1 || now[0] != copy) {
      DropCopy(copy, selected);
      HostUpdateDocument();
      return;
    }
    HostSetCursor(kCopyCursor);
  }

  HostBeginObjectChange(kSelectionObject);
  HostCancelSpecify();
  HostSetValueShort(HV_101, 3);
  HostBeginPreview();
  LongPt previewPivot = pivot;
  HostDrawPreview(&previewPivot);

  Fixed degrees = 0;
  if (HostIsShiftDown() != 0) {
    degrees = -HostGetSpecifiedAngle(-1);
  } else {
    degrees = HostFixedMultiply(RotationDrag(pivot, start), kFixedDegreesPerRadian);
  }
  const int32_t whole = FixedRound(degrees);

  if (whole == 0) {
    HostCancelSpecify();
  } else {
    const LongRect centre{pivot.v, pivot.h, pivot.v, pivot.h};
    const int16_t failed = HostRotateObject(kSelectionObject, static_cast<int16_t>(whole), &centre);
    if (failed != 0 && copy > 0) {
      // The copy did not turn: it goes, so no unturned copy stays over the original.
      HostCancelSpecify();
      HostEndObjectChange(kSelectionObject);
      DropCopy(copy, selected);
      HostUpdateDocument();
      HostEndPreview();
      return;
    }
    RotationRect();
    HostUpdateObjectBounds(kSelectionObject);
    HostCancelSpecify();
    HostEndObjectChange(kSelectionObject);
  }
  HostUpdateDocument();
  HostEndPreview();
}

void Edit(const ToolEvent& event) {
  ProcSlot<BeginPassProc>(g_outputProcs, OP_BEGIN_PASS)();
  LongPt pivot{};
  HostWindowToDocPoint(event.x, event.y, &pivot);

  bool go = true;
  if (HostGetValueShort(HV_SELECTION_LIST) == 1) {
    HostUpdateDocument();
  } else {
    const int16_t hit = HostHitTestObject(HostDocToWindowPoint(&pivot));
    if (hit == -1) {
      ShowString(kSelectFirst);
      go = false;
    } else {
      HostDeselectAll();
      HostSelectObject(hit);
    }
  }

  if (go) {
    const int16_t count = HostGetListItem(kSelectionObject, kListCount);
    for (int16_t i = 0; i < count; ++i) {
      if (HostIsObjectLocked(HostGetListItem(kSelectionObject, i)) != 0) {
        HostUpdateDocument();
        go = false;
        break;
      }
    }
  }

  if (go) {
    // The drag starts once the mouse is more than five pixels from the pivot on either axis;
    // released before that, it never started and the start is the pivot itself.
    const Pixel centre = ToWindow(pivot);
    int16_t mouse[2] = {0, 0};
    HostGetMousePoint(mouse);
    auto far = [&] { return std::abs(mouse[0] - centre.x) > kDragThreshold || std::abs(mouse[1] - centre.y) > kDragThreshold; };
    while (!far() && HostMouseStillDown() != 0) HostGetMousePoint(mouse);
    LongPt start = pivot;
    if (far()) HostWindowToDocPoint(mouse[0], mouse[1], &start);
    if (start == pivot && HostIsShiftDown() == 0) {
      ShowString(kDragFromCentre);
      HostUpdateDocument();
    } else {
      Rotate(pivot, start);
    }
  }

  ProcSlot<EndPassProc>(g_outputProcs, OP_END_PASS)();
}

void Handle(int32_t msg, ToolParams* pb, int32_t* result) {
  switch (msg) {
    case TM_CURSOR:
      if (pb->toolData == 0) {
        pb->toolData = LoadCursor(g_instance, MAKEINTRESOURCE(kCursorId));
        if (pb->toolData == 0) *result = 1;
      }
      HostSetCursorHandle(static_cast<HostWinHandle>(pb->toolData));
      return;
    case TM_INIT:
      return;
    case TM_EDIT_MOUSE_DOWN: {
      const auto* event = reinterpret_cast<const ToolEvent*>(pb->msgData);
      if (event == nullptr) return;
      g_drawProcs = reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS));
      g_outputProcs = reinterpret_cast<HostProc*>(HostGetValueLong(HV_OUTPUT_PROCS));
      if (g_drawProcs == nullptr || g_outputProcs == nullptr) return;
      Edit(*event);
      return;
    }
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
  ToolParams* saved = g_pb;
  g_pb = pb;
  dx::host::SetHostDispatch(pb->hostDispatch);
  Handle(msg, pb, result);
  g_pb = saved;
}
