// Playing a movie object in place: a movie controller laid over the object in the drawing
// window, and a message loop of the tool's own until the user presses Esc, clicks outside the
// object or switches to another window. The object is set aside while it plays and comes back
// with the controller's visibility, the time it stopped at and the volume.
//
// While it plays, the drawing window is subclassed (the controller takes its keys and mouse,
// the rest goes on to the host), the controller's grow box is subclassed (a click on it hides
// the bar), a call-window hook ends playback on every activation change, and the controller's
// action filter asks for the grow box to be painted again after the controller drew.
#include <algorithm>
#include <cstring>

#include "host/object.h"
#include "host/services.h"
#include "movieplr.h"

namespace movieplr {
namespace {

// Activation messages the hook watches for beside those the Windows layer names.
constexpr UINT kActivateApp = 0x001C;
constexpr UINT kChildActivate = 0x0022;
constexpr UINT kNcActivate = 0x0086;
constexpr UINT kNcRButtonDblClk = 0x00A6;
constexpr UINT kNcMButtonDown = 0x00A7;
constexpr UINT kNcMButtonDblClk = 0x00A9;

struct Playback {
  quicktime::MovieController controller = nullptr;
  HWND view = 0;
  WNDPROC savedView = nullptr;
  HWND grow = 0;
  WNDPROC savedGrow = nullptr;
  HHOOK hook = 0;
  bool stop = false;
  bool repaintPending = false;
  bool drew = false;  // the action filter's note of a draw since the last idle
};
Playback g_play;

const QuickTime& Qt() { return State().qt; }

bool IsButtonPress(UINT m) {
  switch (m) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: case WM_NCRBUTTONDOWN: case kNcRButtonDblClk:
    case kNcMButtonDown: case kNcMButtonDblClk:
      return true;
    default:
      return false;
  }
}
bool IsNonClient(UINT m) { return m >= 160 && m <= 169; }

// A press's point in screen pixels: a non-client message carries it so, a client one in its
// window's pixels.
POINT ScreenPoint(const MSG& m) {
  POINT p{static_cast<int16_t>(LOWORD(m.lParam)), static_cast<int16_t>(HIWORD(m.lParam))};
  if (!IsNonClient(m.message)) ClientToScreen(m.hwnd, &p);
  return p;
}

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The grow box of a rectangle: its bottom-right 18 x 18 square, when it has one.
bool GrowBoxOf(const RECT& r, RECT* box) {
  if (!HasBar(r)) return false;
  *box = RECT{static_cast<int16_t>(r.right - kBar), static_cast<int16_t>(r.bottom - kBar), r.right, r.bottom};
  return true;
}

void PaintGrowBox(HWND window) {
  RECT bounds{}, box{};
  Qt().MCGetControllerBoundsRect(g_play.controller, &bounds);
  if (!GrowBoxOf(bounds, &box)) return;
  HDC dc = GetDC(window);
  DrawFramedBitmap(dc, box, kGrow);
  ReleaseDC(window, dc);
}

bool Playing() {
  int32_t info = 0;
  Qt().MCGetControllerInfo(g_play.controller, &info);
  return (info & quicktime::kInfoIsPlaying) != 0;
}

}  // namespace

bool TrackGrowBox(HWND window, const RECT& rect, POINT point) {
  bool inside = Inside(rect, point);
  HDC dc = GetDC(window);
  while (HostIsMouseDown()) {
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(window, &p);
    inside = Inside(rect, p);
    DrawFramedBitmap(dc, rect, inside ? kGrowPressed : kGrow);
  }
  DrawFramedBitmap(dc, rect, kGrow);
  ReleaseDC(window, dc);
  return inside;
}

void PlayMovieInPlace(int16_t object, int32_t clickPoint) {
  const QuickTime& qt = Qt();
  MovieObjectData data{};
  quicktime::Movie movie = nullptr;
  if (!ReadData(object, &data) || OpenMovie(data.path, &movie) != 0) return;

  // 1. The object is set aside while it plays.
  HostBeginInteraction();
  if (HWND control = GetDlgItem(static_cast<HWND>(HostGetCaptureWindow()), 5)) HostInvalidateRect(control, nullptr, 1);
  HostDeselectAll();
  HostSetObjectKind(OBJ_SET_ASIDE, object);

  // 2. The rectangles in the drawing window's pixels.
  LongRect bounds{};
  HostGetObjectBounds(&bounds, object);
  const RECT objectRect = WindowRectOf(bounds);
  RECT movieRect = objectRect;
  const bool visible = HasBar(objectRect) && data.controllerState == 1;
  if (visible) movieRect.bottom = static_cast<int16_t>(movieRect.bottom - kBar);
  RECT growBox{};
  bool growMode = GrowBoxOf(movieRect, &growBox) && data.controllerState == -1;
  g_play = Playback{};
  g_play.repaintPending = growMode;

  // 3. The movie in its place, the drawing window focused.
  qt.SetMovieActive(movie, 1);
  qt.SetMovieBox(movie, &movieRect);
  g_play.view = static_cast<HWND>(HostGetDrawWindow838());
  const HWND previousFocus = SetFocus(g_play.view);

  // 4. The controller over it.
  g_play.controller = qt.NewMovieController(nullptr, &movieRect, quicktime::kControllerFlags, g_play.view);
  if (g_play.controller) {
    const quicktime::MovieController c = g_play.controller;
    g_play.grow = GetDlgItem(GetDlgItem(g_play.view, quicktime::kControllerId), quicktime::kGrowBoxId);
    if (g_play.grow) {
      g_play.savedGrow = reinterpret_cast<WNDPROC>(
          SetWindowLong(g_play.grow, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&GROWBOXSUBCLASSPROC)));
    }
    // The movie's frames are not to be cut or pasted here.
    qt.MCEnableEditing(c, 0);
    qt.MCSetMovie(c, movie, g_play.view, POINT{movieRect.left, movieRect.top});

    // 5. Its time, volume and bar; the windows painted; its keys on.
    quicktime::TimeRecord start{data.movieTime, 0, qt.GetMovieTimeScale(movie)};
    qt.MCDoAction(c, quicktime::kActionGoToTime, &start);
    qt.MCDoAction(c, quicktime::kActionSetVolume, reinterpret_cast<void*>(static_cast<intptr_t>(data.volume)));
    qt.MCSetVisible(c, visible ? 1 : 0);
    // The paints that wait are made now (a peek would also take the user's next action).
    const HWND controllerWindow = GetDlgItem(g_play.view, quicktime::kControllerId);
    UpdateWindow(g_play.view);
    if (controllerWindow) UpdateWindow(controllerWindow);
    if (g_play.grow) UpdateWindow(g_play.grow);
    qt.MCDoAction(c, quicktime::kActionSetKeysEnabled, reinterpret_cast<void*>(intptr_t{1}));

    // 6. Where a click keeps playback going; the filter, the subclass and the hook.
    RECT clickArea{};
    HostGetWindowRect442(object, &clickArea);
    HostSetCursorHandle(LoadCursor(0, IDC_ARROW));
    qt.MCSetActionFilter(c, &MOVIEACTIONFILTER, static_cast<intptr_t>(g_play.view));
    g_play.savedView = reinterpret_cast<WNDPROC>(
        SetWindowLong(g_play.view, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&VIEWWNDSUBCLASSPROC)));
    g_play.hook = SetWindowsHookEx(WH_CALLWNDPROC, &WINDOWHOOKPROC, State().instance, 0);

    // 7. A double click on the movie (not on its grow box) starts it.
    POINT click{static_cast<int16_t>(LOWORD(static_cast<uint32_t>(clickPoint))),
                static_cast<int16_t>(HIWORD(static_cast<uint32_t>(clickPoint)))};
    ScreenToClient(g_play.view, &click);
    if (Inside(movieRect, click) && !(growMode && Inside(growBox, click))) {
      qt.MCDoAction(c, quicktime::kActionPlay, reinterpret_cast<void*>(static_cast<intptr_t>(qt.GetMoviePreferredRate(movie))));
    }

    // 8. The loop.
    RECT shown{};
    while (!g_play.stop) {
      MSG m{};
      const bool wasVisible = qt.MCGetVisible(c) != 0;
      if (!GetMessage(&m, 0, 0, 0)) {
        // The application is quitting: playback ends as on Esc, and the quit goes on to the
        // host's loop.
        g_play.stop = true;
        PostQuitMessage(static_cast<int>(m.wParam));
      } else if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
        g_play.stop = true;
      } else if (IsButtonPress(m.message) && !Inside(clickArea, ScreenPoint(m))) {
        g_play.stop = true;
      } else if (m.message == WM_KEYDOWN && m.wParam == VK_TAB) {
        qt.MCSetVisible(c, qt.MCGetVisible(c) ? 0 : 1);
      } else if (growMode && IsButtonPress(m.message) && (m.hwnd == g_play.view || IsChild(g_play.view, m.hwnd)) &&
                 [&] {
                   POINT p = ScreenPoint(m);
                   ScreenToClient(g_play.view, &p);
                   return Inside(growBox, p);
                 }()) {
        POINT p = ScreenPoint(m);
        ScreenToClient(g_play.view, &p);
        if (TrackGrowBox(g_play.view, growBox, p)) qt.MCSetVisible(c, 1);
      } else if (m.message == WM_MOUSEMOVE) {
        if (HostCall811(m.hwnd) == 0) DispatchMessage(&m);
      } else {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
      const bool nowVisible = qt.MCGetVisible(c) != 0;
      if (wasVisible != nowVisible) {
        // The grow box follows the controller's bounds: up by the bar as it hides, down as it shows.
        growMode = !nowVisible;
        if (growMode) g_play.repaintPending = true;
        qt.MCGetControllerBoundsRect(c, &shown);
        GrowBoxOf(shown, &growBox);
      }
      if (growMode) {
        if (Playing()) {
          g_play.repaintPending = true;
        } else if (g_play.repaintPending) {
          PostMessage(g_play.view, WM_MOVIE_REPAINT, 0, 0);
          g_play.repaintPending = false;
        }
      }
      if (g_play.stop) qt.MCDoAction(c, quicktime::kActionPlay, nullptr);
    }
  }

  // 9. Everything put back, the object with the controller's state.
  const quicktime::MovieController c = g_play.controller;
  if (c) qt.MCSetActionFilter(c, nullptr, 0);
  if (g_play.savedView) SetWindowLong(g_play.view, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_play.savedView));
  if (g_play.hook) UnhookWindowsHookEx(g_play.hook);
  if (g_play.savedGrow && IsWindow(g_play.grow)) {
    SetWindowLong(g_play.grow, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_play.savedGrow));
  }
  if (c) {
    data.controllerState = qt.MCGetVisible(c) ? 1 : -1;
    WriteData(object, data);
  }
  AdjustMovieBounds(object, nullptr);
  if (c && ReadData(object, &data)) {
    const int32_t time = qt.MCGetCurrentTime(c, nullptr);
    data.movieTime = time < qt.GetMovieDuration(movie) ? time : 0;
    int16_t volume = data.volume;
    qt.MCDoAction(c, quicktime::kActionGetVolume, &volume);
    data.volume = volume;
    WriteData(object, data);
  }
  if (c) qt.DisposeMovieController(c);
  SetFocus(previousFocus);
  qt.SetMovieActive(movie, 0);
  qt.DisposeMovie(movie);
  HostSetObjectKind(OBJ_TOOL, object);
  HostSelectObject(object);
  HostUpdateDocument();
  HostUpdateObjectBounds(1);
  HostEndInteraction();
  HostGetObjectBounds(&bounds, object);
  RECT area = WindowRectOf(bounds);
  InflateRect(&area, 8, 8);
  HostInvalidateRect(g_play.view, &area, 0);
  UpdateWindow(g_play.view);
  g_play = Playback{};
}

}  // namespace movieplr

using movieplr::g_play;

DX_EXPORT LRESULT WINDOWHOOKPROC(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT r = CallNextHookEx(g_play.hook, code, wParam, lParam);
  auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
  if (code < 0 || !cwp) return r;
  // A null message: the record's message and its parameters cleared.
  auto nullify = [&] {
    cwp->lParam = 0;
    cwp->wParam = 0;
    cwp->message = WM_NULL;
  };
  switch (cwp->message) {
    case WM_ACTIVATE:
    case movieplr::kActivateApp:
    case movieplr::kChildActivate:
    case movieplr::kNcActivate:
    case WM_MDIACTIVATE:
      g_play.stop = true;
      nullify();
      break;
    case WM_SETCURSOR:
      nullify();
      break;
    case WM_MOUSEACTIVATE:
      if (GetWindowTask(cwp->hwnd) != GetCurrentTask()) {
        g_play.stop = true;
        nullify();
      }
      break;
    default:
      break;
  }
  return r;
}

DX_EXPORT LRESULT VIEWWNDSUBCLASSPROC(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const movieplr::QuickTime& qt = movieplr::State().qt;
  if (g_play.controller && qt.MCIsPlayerMessage(g_play.controller, window, msg, wParam, lParam)) {
    return DefWindowProc(window, msg, wParam, lParam);
  }
  const bool input = (msg >= 256 && msg <= 264) || (msg >= 512 && msg <= 521) || (msg >= 160 && msg <= 169) ||
                     msg == WM_SETCURSOR;
  LRESULT r = 0;
  if (!input && g_play.savedView) r = CallWindowProc(g_play.savedView, window, msg, wParam, lParam);
  if ((msg == WM_PAINT || msg == movieplr::WM_MOVIE_REPAINT) && g_play.controller && !movieplr::Playing() &&
      !qt.MCGetVisible(g_play.controller)) {
    movieplr::PaintGrowBox(window);
  }
  return r;
}

DX_EXPORT LRESULT GROWBOXSUBCLASSPROC(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r{};
    GetClientRect(window, &r);
    InflateRect(&r, 1, 1);
    movieplr::DrawFramedBitmap(dc, r, movieplr::kGrow);
    EndPaint(window, &ps);
    return 0;
  }
  if (msg == WM_LBUTTONDOWN) {
    RECT r{};
    GetClientRect(window, &r);
    const POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
    if (movieplr::TrackGrowBox(window, r, p) && g_play.controller) movieplr::State().qt.MCSetVisible(g_play.controller, 0);
    return 0;
  }
  return DefWindowProc(window, msg, wParam, lParam);
}

DX_EXPORT uint8_t MOVIEACTIONFILTER(quicktime::MovieController, int16_t action, void*, intptr_t reference) {
  if (action == quicktime::kActionDraw) {
    g_play.drew = true;
  } else if (action == quicktime::kActionIdle && g_play.drew) {
    PostMessage(static_cast<HWND>(reference), movieplr::WM_MOVIE_REPAINT, 0, 0);
    g_play.drew = false;
  }
  return 0;
}
