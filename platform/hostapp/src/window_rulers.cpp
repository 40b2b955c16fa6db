// The drawing window's own rulers: its child 8, a band along the top, and its child 7, a band
// down the left side below it, shown while HV_104 is set. Each measures the drawing under it
// with the document's ruler (HV_76): its units at its drawing scale, a tick every minor
// division, the power-of-two levels a step longer, whole units the band's depth, and each major
// division numbered. The zero is the document's origin where the view puts it, so the ticks
// follow zoom and scroll.
//
// What this host decides where the tools leave it open:
// - HV_104 is 0 when the host starts (no rulers); `rulers show` / `rulers hide` in a script is
//   the user's command that sets it, and a tool that writes it sees the rulers follow at the
//   next painting of the drawing window.
// - The rulers lie over the drawing window's edges (20 pixels deep); the drawing keeps its place
//   in the window, so document and window coordinates are the same with or without them.
// - A shown unit is the ruler's unit length times scale inches over scale units (1 in. = 2 ft
//   numbers every 36 points as a foot); the major division is in those units.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/dash.h"
#include "host/values.h"
#include "pipeline.h"
#include "user_shim.h"
#if DX_HAVE_USER
#include "win/gdi.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

constexpr int kBand = 20;  // the rulers' depth in pixels
constexpr int kAcrossId = 8, kDownId = 7;
constexpr char kRulerClass[] = "DxWindowRuler";

struct Rulers {
  HWND drawing = 0;
  HWND across = 0;
  HWND down = 0;
  S* s = nullptr;
};
Rulers g_rulers;

// The drawing window's pixels the two bands cover.
RECT AcrossBand(int width) { return RECT{0, 0, static_cast<int16_t>(width), kBand}; }
RECT DownBand(int height) { return RECT{0, kBand, kBand, static_cast<int16_t>(std::max(height, kBand))}; }

struct Scale {
  double unit = 72;  // pixels of one shown unit
  int minor = 8;
  double major = 1;  // units between numbers
};

Scale ScaleOf(S& s, const View& view) {
  RulerRecord r;
  std::memcpy(&r, DashValueStorage(s, HV_76), sizeof r);
  Scale out;
  double points = RulerUnitLength(r.units) / 65536.0;
  if (!(points > 0)) points = 1;
  if (r.scaleInches > 0 && r.scaleUnits > 0) points *= static_cast<double>(r.scaleInches) / r.scaleUnits;
  const double zoom = view.zoom > 0 ? view.zoom / 65536.0 : 1.0;
  out.unit = points * zoom;
  out.minor = r.minorDivisions;
  out.major = r.majorDivision > 0 ? r.majorDivision / 65536.0 : 1.0;
  return out;
}

#if DX_HAVE_USER
// One band into `dc`, whose (0, 0) is the drawing window's pixel (ox, oy).
void DrawBand(S& s, HDC dc, const View& view, RECT band, bool vertical, int ox, int oy) {
  if (!dc || band.right <= band.left || band.bottom <= band.top) return;
  OffsetRect(&band, -ox, -oy);
  HBRUSH face = CreateSolidBrush(RGB(236, 236, 236));
  FillRect(dc, &band, face);
  DeleteObject(face);
  const Scale sc = ScaleOf(s, view);
  // The document's origin in the DC.
  const POINT origin = DocToWindow(view, LongPt{0, 0});
  const double zero = vertical ? origin.y - oy : origin.x - ox;
  DrawScaleTicks(dc, band, sc.unit, sc.minor, zero, vertical);
  // A number beside every major division's tick that leaves room for it.
  const double every = sc.major * sc.unit;
  if (every < 16) return;
  const int from = vertical ? band.top : band.left, to = vertical ? band.bottom : band.right;
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const long first = static_cast<long>(std::floor((from - zero) / every));
  for (long k = first; k - first < 4096; ++k) {
    const int at = static_cast<int>(std::lround(zero + k * every));
    if (at >= to) break;
    if (at + 2 < from) continue;
    char label[24];
    std::snprintf(label, sizeof label, "%g", k * sc.major);
    const int n = static_cast<int>(std::strlen(label));
    if (vertical) {
      TextOut(dc, band.left + 1, at + 1, label, n);
    } else {
      TextOut(dc, at + 2, band.top, label, n);
    }
  }
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

void PaintRuler(HWND window, HDC dc) {
  Pipeline* p = ThePipeline();
  if (!p || !g_rulers.s) return;
  const bool vertical = window == g_rulers.down;
  const RECT band = vertical ? DownBand(p->windowHeight) : AcrossBand(p->windowWidth);
  DrawBand(*g_rulers.s, dc, p->view, band, vertical, band.left, band.top);
}

LRESULT RulerProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) return 1;
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintRuler(window, dc);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProc(window, msg, wParam, lParam);
}
#endif

}  // namespace

void StartWindowRulers(S& s, HWND drawing) {
  g_rulers = Rulers{};
  g_rulers.s = &s;
  g_rulers.drawing = drawing;
#if DX_HAVE_USER
  if (!drawing) return;
  WNDCLASS existing{};
  if (!GetClassInfo(0, kRulerClass, &existing)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &RulerProc;
    wc.lpszClassName = kRulerClass;
    RegisterClass(&wc);
  }
  // Hidden until HV_104 asks for them; the down ruler first, as the two are numbered.
  g_rulers.down = CreateWindow(kRulerClass, "", WS_CHILD, 0, kBand, kBand, 1, drawing,
                               static_cast<HMENU>(kDownId), 0, nullptr);
  g_rulers.across = CreateWindow(kRulerClass, "", WS_CHILD, 0, 0, 1, kBand, drawing,
                                 static_cast<HMENU>(kAcrossId), 0, nullptr);
#endif
}

void StopWindowRulers(S&) {
#if DX_HAVE_USER
  if (g_rulers.across) DestroyWindow(g_rulers.across);
  if (g_rulers.down) DestroyWindow(g_rulers.down);
#endif
  g_rulers = Rulers{};
}

void SyncWindowRulers(Pipeline& p) {
#if DX_HAVE_USER
  if (!g_rulers.across || !g_rulers.down || !IsWindow(g_rulers.across) || !IsWindow(g_rulers.down)) return;
  bool known = false;
  const bool shown = static_cast<int16_t>(ReadValue(*p.s, HV_104, &known)) != 0;
  const RECT a = AcrossBand(p.windowWidth), d = DownBand(p.windowHeight);
  if (!shown) {
    if (IsWindowVisible(g_rulers.across)) ShowWindow(g_rulers.across, SW_HIDE);
    if (IsWindowVisible(g_rulers.down)) ShowWindow(g_rulers.down, SW_HIDE);
    return;
  }
  MoveWindow(g_rulers.across, a.left, a.top, a.right - a.left, a.bottom - a.top, FALSE);
  MoveWindow(g_rulers.down, d.left, d.top, d.right - d.left, d.bottom - d.top, FALSE);
  for (HWND w : {g_rulers.across, g_rulers.down}) {
    if (!IsWindowVisible(w)) ShowWindow(w, SW_SHOWNA);
    // The drawing window's painting went over them: they are painted again now.
    HDC dc = GetDC(w);
    PaintRuler(w, dc);
    ReleaseDC(w, dc);
    ValidateRect(w, nullptr);
  }
#else
  (void)p;
#endif
}

void DrawWindowRulers(S& s, HDC dc, const View& view, int width, int height) {
#if DX_HAVE_USER
  bool known = false;
  if (!dc || !static_cast<int16_t>(ReadValue(s, HV_104, &known))) return;
  DrawBand(s, dc, view, AcrossBand(width), false, 0, 0);
  DrawBand(s, dc, view, DownBand(height), true, 0, 0);
#else
  (void)s, (void)dc, (void)view, (void)width, (void)height;
#endif
}

}  // namespace hostapp
