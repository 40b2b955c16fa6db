// Point to Point: the user picks one handle on each outline, and each list is turned so that the
// picked point comes first; the blend then matches the outlines from those points.
//
// The handles are inverted onto the drawing window (a second inversion restores it) and a
// "Choose Point" label follows the pointer. A pick is a press: the mode is entered from a menu
// with the button up, so the pointer is tracked until the button goes down, the pick is taken
// there, and the release is waited for. Escape, or a quit request, ends the mode without a pick.
#include <algorithm>
#include <vector>

#include "host/services.h"
#include "host/values.h"
#include "morpher.h"
#include "windows.h"

namespace morpher {
namespace {

constexpr int16_t kStrChooseLabel = 10;
constexpr int kLabelMax = 30;
constexpr int kLabelOffset = 10;

struct Outline {
  Handle list = 0;
  bool curves = false;
};

// The points a user may pick: an open path's two ends; a closed polygon's points but the copy
// that closes it; a closed Bezier path's cubic ends and its last point.
std::vector<LongPt> HandlePoints(const Outline& o) {
  const int32_t n = PointCount(o.list);
  std::vector<LongPt> out;
  if (n < 1) return out;
  const auto* p = static_cast<const PointList*>(HostLockHandle(o.list));
  if (HostValidatePointList(p) == 0) {
    out.push_back(p->At(1));
    if (n > 1) out.push_back(p->At(n));
  } else if (!o.curves) {
    for (int32_t i = 1; i < n; ++i) out.push_back(p->At(i));
  } else {
    for (int32_t i = 4; i < n; i += 4) out.push_back(p->At(i));
    out.push_back(p->At(n));
  }
  return out;
}

RECT HandleRect(const LongPt& point) {
  RECT r{};
  HostPointListHitRect(HostDocToWindowPoint(&point), 2, 2, &r);
  return r;
}

HWND DrawWindow() { return static_cast<HWND>(HostGetDrawWindow838()); }

void MarkHandles(const Outline& o) {
  const HWND window = DrawWindow();
  HDC dc = GetDC(window);
  if (!dc) return;
  for (const LongPt& p : HandlePoints(o)) {
    const RECT r = HandleRect(p);
    InvertRect(dc, &r);
  }
  ReleaseDC(window, dc);
}

bool HitHandles(POINT mouse, const Outline& o) {
  for (const LongPt& p : HandlePoints(o)) {
    const RECT r = HandleRect(p);
    if (PtInRect(&r, mouse)) return true;
  }
  return false;
}

POINT MousePoint() {
  int16_t m[2] = {};
  HostGetMousePoint(m);
  return POINT{m[0], m[1]};
}

// The pointer loop. False when the user gave up (Escape or a quit request) instead of picking.
bool TrackChoosePoint(POINT* pick, const Outline& first, const Outline& second) {
  const HWND window = DrawWindow();
  HDC dc = GetDC(window);
  char text[kLabelMax + 1] = {};
  const int16_t length = static_cast<int16_t>(LoadString(g_module, kStrChooseLabel, text, sizeof text));
  POINT at = MousePoint();
  auto label = [&](POINT p) {
    HostShowPointChooser(dc, static_cast<int16_t>(p.x + kLabelOffset), static_cast<int16_t>(p.y + kLabelOffset),
                         text, length, 102, 153);
  };
  auto follow = [&](POINT p) {
    if (p.x == at.x && p.y == at.y) return;
    label(at);
    if (HitHandles(p, first) || HitHandles(p, second)) {
      HostSetCursorHandle(LoadCursor(0, IDC_CROSS));
    } else {
      HostSetDefaultCursor();
    }
    label(p);
    at = p;
  };
  label(at);
  // A button already held belongs to no pick: it is let go first.
  while (HostIsMouseDown() != 0) follow(MousePoint());
  bool picked = false;
  for (MSG m;;) {
    if (!GetMessage(&m, 0, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));  // for the host's own loop
      break;
    }
    const bool mouse = m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONDBLCLK;
    const bool key = m.message >= WM_KEYDOWN && m.message <= WM_SYSDEADCHAR;
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) break;
    if (m.message == WM_LBUTTONDOWN) {
      follow(MousePoint());
      picked = true;
      break;
    }
    if (m.message == WM_MOUSEMOVE) {
      follow(MousePoint());
    } else if (!mouse && !key) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  label(at);
  while (picked && HostIsMouseDown() != 0) {
  }
  ReleaseDC(window, dc);
  *pick = at;
  return picked;
}

void RotateToChosenPoint(const Outline& o, POINT mouse) {
  auto* list = static_cast<PointList*>(HostLockHandle(o.list));
  const auto x = static_cast<int16_t>(mouse.x), y = static_cast<int16_t>(mouse.y);
  const bool closed = HostValidatePointList(list) != 0;
  const int32_t index = closed && o.curves ? HostHitCurveVertex(x, y, list, 1) + 1 : HostHitPolyVertex(x, y, list);
  if (index < 0) return;
  if (closed) {
    if (o.curves) {
      HostAdjustPointList(list, index);
    } else {
      HostRotatePointList(list, index, 0);
    }
  } else if (index != 0) {
    HostReversePointList(list);
  }
}

}  // namespace

int16_t ChoosePoints(Handle listA, Handle listB, bool curves) {
  if (!listA || !listB) return kErrMissingList;
  const Outline a{listA, curves}, b{listB, curves};
  const HWND window = DrawWindow();
  UpdateWindow(window);
  SetCapture(window);
  int16_t error = 0;
  MarkHandles(a);
  MarkHandles(b);
  POINT pick{};
  const bool picked = TrackChoosePoint(&pick, a, b);
  const Outline* first = nullptr;
  const Outline* second = nullptr;
  if (picked && HitHandles(pick, b)) {
    first = &b;
    second = &a;
  } else if (picked && HitHandles(pick, a)) {
    first = &a;
    second = &b;
  }
  if (!first) {
    MarkHandles(a);
    MarkHandles(b);
    error = picked ? kErrChoosePoints : kErrAbort;
  } else {
    MarkHandles(*first);
    RotateToChosenPoint(*first, pick);
    const bool again = TrackChoosePoint(&pick, *first, *second);
    MarkHandles(*second);
    if (again && HitHandles(pick, *second)) {
      RotateToChosenPoint(*second, pick);
    } else {
      error = again ? kErrChoosePoints : kErrAbort;
    }
  }
  ReleaseCapture();
  HostSetDefaultCursor();
  return error;
}

}  // namespace morpher
