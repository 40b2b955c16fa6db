// The movie library stand-in, QTIMCMGR.DLL: the movie controller. A controller is a child
// window of the window it was made for (its control 0) showing the movie over a bar with a
// play button, a time slider and a grow box (the controller's own control 2). It keeps its
// visibility and bounds; while it plays its time moves on with the Windows layer's virtual clock
// at the rate, and it calls the tool's action filter with 2 after it drew and 1 when idle.
// MCIsPlayerMessage takes clicks on the bar, and keys when they are enabled.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dxwin/script.h"
#include "movie_record.h"
#include "quicktime/movies.h"
#include "windows.h"

namespace quicktime {

struct ControllerRecord {
  Movie movie = nullptr;
  HWND parent = 0;
  HWND window = 0;       // control 0 of the parent
  HWND grow = 0;         // the grow box, control 2 of the controller's window
  RECT movieRect{};      // in the parent's client pixels
  bool visible = true;
  bool keys = false;
  Fixed16 rate = 0;      // 0 stopped
  int32_t time = 0;      // movie time
  int32_t playFrom = 0;  // the time and the clock when the rate was last set
  DWORD clockFrom = 0;
  MovieActionFilter filter = nullptr;
  intptr_t reference = 0;
  bool editing = true;
};

}  // namespace quicktime

using namespace quicktime;

namespace {

constexpr char kControllerClass[] = "DxMovieController";
constexpr char kGrowBoxClass[] = "DxMovieGrowBox";
constexpr UINT kPlayTimer = 1;
constexpr UINT kTimerStep = 100;  // ms between the frames a playing controller shows

struct State {
  HINSTANCE instance = 0;
  bool registered = false;
  std::vector<ControllerRecord*> live;  // the controllers made and not yet disposed of
} g;

// The controller a window shows (window words hold 32 bits here: no pointer goes in one).
ControllerRecord* Of(HWND w) {
  for (ControllerRecord* c : g.live)
    if (c->window == w) return c;
  return nullptr;
}

int32_t Scale(const ControllerRecord& c) { return c.movie && c.movie->info.timeScale > 0 ? c.movie->info.timeScale : 600; }
int32_t Duration(const ControllerRecord& c) { return c.movie ? std::max(c.movie->info.duration, 0) : 0; }
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Sets the time from the clock; a movie that played to its end (or back to its start) stops.
void Advance(ControllerRecord& c) {
  if (c.rate == 0) return;
  const DWORD now = dxwin::VirtualClock();
  // In floating point: the clock's 32 bits times the rate's would not fit 64.
  const long double moved = static_cast<long double>(now - c.clockFrom) * c.rate / 65536.0L * Scale(c) / 1000.0L;
  const int64_t t = static_cast<int64_t>(std::clamp<long double>(c.playFrom + moved, INT32_MIN, INT32_MAX));
  c.time = int32_t(std::clamp<int64_t>(t, 0, Duration(c)));
  if (t >= Duration(c) || t <= 0) {
    c.rate = 0;
    if (c.window) KillTimer(c.window, kPlayTimer);
  }
}

void SetRate(ControllerRecord& c, Fixed16 rate) {
  Advance(c);
  if (rate != 0 && c.time >= Duration(c) && rate > 0) c.time = 0;  // playing again from the start
  c.rate = rate;
  c.playFrom = c.time;
  c.clockFrom = dxwin::VirtualClock();
  if (!c.window) return;
  if (rate != 0) {
    SetTimer(c.window, kPlayTimer, kTimerStep, nullptr);
  } else {
    KillTimer(c.window, kPlayTimer);
  }
  InvalidateRect(c.window, nullptr, FALSE);
}

void Filter(ControllerRecord& c, int16_t action) {
  if (c.filter) c.filter(&c, action, nullptr, c.reference);
}

void Idle(ControllerRecord& c) {
  const int32_t before = c.time;
  Advance(c);
  if (c.time != before && c.window) InvalidateRect(c.window, nullptr, FALSE);
  Filter(c, kActionIdle);
}

RECT BoundsOf(const ControllerRecord& c) {
  RECT r = c.movieRect;
  if (c.visible) r.bottom = int16_t(r.bottom + kBarHeight);
  return r;
}

// The controller's window and its grow box where the bounds are.
void Place(ControllerRecord& c) {
  if (!c.window) return;
  const RECT r = BoundsOf(c);
  MoveWindow(c.window, r.left, r.top, Width(r), Height(r), TRUE);
  if (c.grow) {
    MoveWindow(c.grow, Width(r) - kBarHeight, Height(r) - kBarHeight, kBarHeight, kBarHeight, TRUE);
    ShowWindow(c.grow, c.visible ? SW_SHOWNA : SW_HIDE);
  }
  InvalidateRect(c.parent, nullptr, TRUE);
}

// The bar's parts in the controller window's pixels.
RECT BarRect(const ControllerRecord& c) {
  const int w = Width(c.movieRect), h = Height(c.movieRect);
  return RECT{0, int16_t(h), int16_t(w), int16_t(h + kBarHeight)};
}
RECT SliderRect(const ControllerRecord& c) {
  RECT b = BarRect(c);
  return RECT{int16_t(b.left + kBarHeight), b.top, int16_t(std::max<int>(b.left + kBarHeight, b.right - kBarHeight)), b.bottom};
}

void PaintBar(const ControllerRecord& c, HDC dc) {
  const RECT bar = BarRect(c);
  HBRUSH face = CreateSolidBrush(RGB(192, 192, 192));
  FillRect(dc, &bar, face);
  DeleteObject(face);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  // The play button: a triangle when stopped, two bars while playing.
  const int x = bar.left + 5, y = bar.top + 4;
  if (c.rate == 0) {
    POINT t[3] = {{int16_t(x), int16_t(y)}, {int16_t(x + 8), int16_t(y + 5)}, {int16_t(x), int16_t(y + 10)}};
    Polygon(dc, t, 3);
  } else {
    Rectangle(dc, x, y, x + 3, y + 10);
    Rectangle(dc, x + 5, y, x + 8, y + 10);
  }
  const RECT s = SliderRect(c);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, s.left, s.top + 6, s.right, s.bottom - 6);
  const int span = std::max(0, Width(s) - 8);
  const int at = s.left + (Duration(c) > 0 ? int(int64_t(span) * c.time / Duration(c)) : 0);
  SelectObject(dc, GetStockObject(GRAY_BRUSH));
  Rectangle(dc, at, s.top + 2, at + 8, s.bottom - 2);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

LRESULT CALLBACK ControllerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  ControllerRecord* c = Of(w);
  if (!c) return DefWindowProc(w, msg, wp, lp);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (c->movie) {
        const RECT r{0, 0, int16_t(Width(c->movieRect)), int16_t(Height(c->movieRect))};
        if (PicHandle p = MakePicture(*c->movie, c->time)) {
          DrawPictureInto(dc, *p, r);
          delete p;
        }
      }
      if (c->visible) PaintBar(*c, dc);
      EndPaint(w, &ps);
      Filter(*c, kActionDraw);
      return 0;
    }
    case WM_TIMER:
      if (wp == kPlayTimer) Idle(*c);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT p{int16_t(LOWORD(lp)), int16_t(HIWORD(lp))};
      const RECT s = SliderRect(*c);
      if (c->visible && p.y >= s.top && p.x >= s.left && p.x < s.right) {
        Advance(*c);
        const int span = std::max(1, Width(s) - 8);
        c->time = int32_t(std::clamp<int64_t>(int64_t(Duration(*c)) * (p.x - s.left) / span, 0, Duration(*c)));
        c->playFrom = c->time;
        c->clockFrom = dxwin::VirtualClock();
        InvalidateRect(w, nullptr, FALSE);
      } else {
        // The play button, or the movie itself: play or stop.
        SetRate(*c, c->rate != 0 ? 0 : (c->movie ? c->movie->info.preferredRate : 0x10000));
      }
      return 0;
    }
    case WM_DESTROY:
      KillTimer(w, kPlayTimer);
      return 0;
    default:
      return DefWindowProc(w, msg, wp, lp);
  }
}

// The grow box draws a small framed square of two overlapping boxes.
LRESULT CALLBACK GrowBoxProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT small{4, 4, 11, 11}, large{7, 7, 15, 15};
    FrameRect(dc, &small, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FrameRect(dc, &large, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

// The classes are registered afresh by each load of the library: a class an earlier load left
// would name that load's procedures.
bool Register() {
  if (g.registered) return true;
  UnregisterClass(kControllerClass, g.instance);
  UnregisterClass(kGrowBoxClass, g.instance);
  WNDCLASS wc{};
  wc.lpfnWndProc = ControllerProc;
  wc.hInstance = g.instance;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.lpszClassName = kControllerClass;
  if (!RegisterClass(&wc)) return false;
  wc.lpfnWndProc = GrowBoxProc;
  wc.lpszClassName = kGrowBoxClass;
  if (!RegisterClass(&wc)) return false;
  g.registered = true;
  return true;
}

bool IsMouseButtonDown(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK ||
         msg == WM_MBUTTONDOWN || msg == WM_MBUTTONDBLCLK;
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g.instance = instance;
  return 1;
}

DX_EXPORT MovieController NewMovieController(Movie movie, const RECT* rect, int32_t, HWND window) {
  if (!rect || !window || !IsWindow(window) || !Register()) return nullptr;
  auto c = std::make_unique<ControllerRecord>();
  c->movie = movie;
  c->parent = window;
  c->movieRect = *rect;
  const RECT r = BoundsOf(*c);
  c->window = CreateWindow(kControllerClass, "", WS_CHILD | WS_VISIBLE, r.left, r.top, Width(r), Height(r), window,
                           HMENU(kControllerId), g.instance, nullptr);
  if (!c->window) return nullptr;
  c->grow = CreateWindow(kGrowBoxClass, "", WS_CHILD | WS_VISIBLE, Width(r) - kBarHeight, Height(r) - kBarHeight,
                         kBarHeight, kBarHeight, c->window, HMENU(kGrowBoxId), g.instance, nullptr);
  g.live.push_back(c.get());
  // Painted now that it can find its record.
  InvalidateRect(c->window, nullptr, FALSE);
  return c.release();
}

DX_EXPORT void DisposeMovieController(MovieController c) {
  if (!c) return;
  g.live.erase(std::remove(g.live.begin(), g.live.end(), c), g.live.end());
  if (c->window) DestroyWindow(c->window);
  delete c;
}

DX_EXPORT OSErr MCSetMovie(MovieController c, Movie movie, HWND window, POINT where) {
  if (!c) return kBadController;
  c->movie = movie;
  if (window) c->parent = window;
  const int w = Width(c->movieRect), h = Height(c->movieRect);
  c->movieRect = RECT{where.x, where.y, int16_t(where.x + w), int16_t(where.y + h)};
  c->time = 0;
  Place(*c);
  return kNoErr;
}

// Editing (cut and paste of the movie's frames) is not offered; the call only notes the wish.
DX_EXPORT OSErr MCEnableEditing(MovieController c, uint8_t enabled) {
  if (!c) return kBadController;
  c->editing = enabled != 0;
  return kNoErr;
}

DX_EXPORT OSErr MCDoAction(MovieController c, int16_t action, void* params) {
  if (!c) return kBadController;
  switch (action) {
    case kActionPlay:
      SetRate(*c, Fixed16(reinterpret_cast<intptr_t>(params)));
      return kNoErr;
    case kActionGoToTime: {
      if (!params) return kBadController;
      TimeRecord t;
      std::memcpy(&t, params, sizeof t);
      Advance(*c);
      const int64_t v = t.scale > 0 ? int64_t(t.value) * Scale(*c) / t.scale : t.value;
      c->time = int32_t(std::clamp<int64_t>(v, 0, Duration(*c)));
      c->playFrom = c->time;
      c->clockFrom = dxwin::VirtualClock();
      if (c->window) InvalidateRect(c->window, nullptr, FALSE);
      return kNoErr;
    }
    case kActionSetVolume:
      if (c->movie) c->movie->info.volume = int16_t(reinterpret_cast<intptr_t>(params));
      return kNoErr;
    case kActionGetVolume:
      if (!params) return kBadController;
      *static_cast<int16_t*>(params) = c->movie ? c->movie->info.volume : 0;
      return kNoErr;
    case kActionSetKeysEnabled:
      c->keys = reinterpret_cast<intptr_t>(params) != 0;
      return kNoErr;
    default:
      return kBadController;
  }
}

DX_EXPORT OSErr MCSetVisible(MovieController c, uint8_t visible) {
  if (!c) return kBadController;
  if (c->visible != (visible != 0)) {
    c->visible = visible != 0;
    Place(*c);
  }
  return kNoErr;
}

DX_EXPORT int16_t MCGetVisible(MovieController c) { return c && c->visible ? 1 : 0; }

DX_EXPORT OSErr MCGetControllerInfo(MovieController c, int32_t* flags) {
  if (!c || !flags) return kBadController;
  Advance(*c);
  *flags = c->rate != 0 ? kInfoIsPlaying : 0;
  return kNoErr;
}

DX_EXPORT OSErr MCGetControllerBoundsRect(MovieController c, RECT* r) {
  if (!c || !r) return kBadController;
  *r = BoundsOf(*c);
  return kNoErr;
}

DX_EXPORT OSErr MCSetActionFilter(MovieController c, MovieActionFilter filter, intptr_t reference) {
  if (!c) return kBadController;
  c->filter = filter;
  c->reference = reference;
  return kNoErr;
}

// Every message is an idle moment; keys (when enabled) and presses on the controller's own
// windows are the controller's: the space bar plays or stops, the arrows step a tenth of a
// second.
DX_EXPORT int16_t MCIsPlayerMessage(MovieController c, HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (!c) return 0;
  Idle(*c);
  if (msg == WM_KEYDOWN && c->keys) {
    if (wp == VK_SPACE) {
      SetRate(*c, c->rate != 0 ? 0 : c->movie ? c->movie->info.preferredRate : 0x10000);
      return 1;
    }
    if (wp == VK_LEFT || wp == VK_RIGHT) {
      const int32_t step = Scale(*c) / 10;
      c->time = std::clamp(c->time + (wp == VK_RIGHT ? step : -step), 0, Duration(*c));
      c->playFrom = c->time;
      c->clockFrom = dxwin::VirtualClock();
      InvalidateRect(c->window, nullptr, FALSE);
      return 1;
    }
    return 0;
  }
  if (IsMouseButtonDown(msg) && c->window && (window == c->window || IsChild(c->window, window))) {
    if (window == c->window) SendMessage(c->window, msg, wp, lp);
    return 1;
  }
  return 0;
}

DX_EXPORT int32_t MCGetCurrentTime(MovieController c, int32_t* scale) {
  if (!c) return 0;
  Advance(*c);
  if (scale) *scale = Scale(*c);
  return c->time;
}

// Tests: how many controllers are live.
DX_EXPORT int TestLiveControllers() { return static_cast<int>(g.live.size()); }
