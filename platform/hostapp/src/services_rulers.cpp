// The drawing window's rulers and grid: the six ruler definitions and the current one's number,
// the unit name the length fields show (one storage with the document's), the divisions text the
// grid manager hands over (HostCall56), the spacing derived from it (HostCall57), snapping on the
// axes the snap flags name, and the grid drawn under the drawing while it is shown.
//
// What this host decides where the tools leave it open:
// - HV_275 starts as rulers 1 to 4 in Inches, Pixels, Centimeters and Picas (the base records of
//   HV_276), rulers 5 and 6 in Inches; HV_107 0 names ruler 1, the Inches ruler HV_76 starts as.
// - HV_105 is the document's unit name (DocumentRecord +1652): a fresh document names none.
// - The divisions text starts as "1" and the spacing (HV_143) as one unit of the current ruler;
//   HV_140 (the snap spacing) starts at 0, HV_141 and HV_148 clear.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bind.h"
#include "host/document.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/rulers.h"
#include "pipeline.h"
#include "user_shim.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr size_t kDivisionsMax = 19;
constexpr size_t kRealBytes = 10;  // the host's 80-bit reals
constexpr int kRulerCount = 6;
constexpr long double kMaxSpacing = 32767;  // points: a spacing wider than any drawing is no grid

long double ReadReal(S& s, int selector) {
  long double v = 0;
  if (const uint8_t* p = ValueStorage(s, selector)) std::memcpy(&v, p, kRealBytes);
  return std::isfinite(v) ? v : 0;
}

void WriteReal(S& s, int selector, long double v) {
  if (uint8_t* p = ValueStorage(s, selector)) std::memcpy(p, &v, kRealBytes);
}

std::vector<uint8_t>& Made(S& s, int selector, size_t width, bool* fresh) {
  *fresh = s.values.find(selector) == s.values.end();
  std::vector<uint8_t>& v = s.values[selector];
  if (v.size() < width) v.resize(width, 0);
  return v;
}

long double CurrentUnitPoints(S& s) {
  RulerRecord r;
  std::memcpy(&r, ValueStorage(s, HV_76), sizeof r);
  return RulerUnitLength(r.units) / 65536.0L;
}

// A run of digits as a whole number; false when empty or too long to be a count of units.
bool Digits(const char* from, const char* to, long double* out) {
  if (from == to || to - from > 9) return false;
  long v = 0;
  for (const char* c = from; c < to; ++c) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + (*c - '0');
  }
  *out = static_cast<long double>(v);
  return true;
}

}  // namespace

bool ReadGridDivisions(const uint8_t* counted, size_t size, long double* units) {
  if (!counted || size == 0) return false;
  const size_t n = std::min<size_t>({counted[0], kDivisionsMax, size - 1});
  const char* text = reinterpret_cast<const char*>(counted + 1);
  const char* slash = static_cast<const char*>(std::memchr(text, '/', n));
  long double whole = 0, over = 1;
  if (!Digits(text, slash ? slash : text + n, &whole)) return false;
  if (slash && !Digits(slash + 1, text + n, &over)) return false;
  if (whole <= 0 || over <= 0) return false;
  *units = whole / over;
  return true;
}

uint8_t* RulerValueStorage(S& s, int selector) {
  bool fresh = false;
  switch (selector) {
    case HV_275: {
      std::vector<uint8_t>& v = Made(s, HV_275, kRulerCount * sizeof(RulerRecord), &fresh);
      for (int i = 0; fresh && i < kRulerCount; ++i) {
        const RulerRecord r = BaseRulerOf(static_cast<int16_t>(i < kRulerUnitCount ? i + 1 : kUnitInches));
        std::memcpy(v.data() + i * sizeof r, &r, sizeof r);
      }
      return v.data();
    }
    case HV_105:
      if (!s.document.empty()) return s.Record() + doc::kUnitName;
      return Made(s, HV_105, 40, &fresh).data();
    case HV_147: {
      std::vector<uint8_t>& v = Made(s, HV_147, kDivisionsMax + 1, &fresh);
      if (fresh) WriteCountedName(v.data(), v.size(), "1");
      return v.data();
    }
    case HV_271:
    case HV_263: {  // the page and the printer's page: Letter at this host's 72 and at 300 dpi
      std::vector<uint8_t>& v = Made(s, selector, 8, &fresh);
      if (fresh) {
        const int16_t r[4] = {0, 0, static_cast<int16_t>(selector == HV_271 ? 459 : 2550),
                              static_cast<int16_t>(selector == HV_271 ? 594 : 3300)};
        std::memcpy(v.data(), r, sizeof r);
      }
      return v.data();
    }
    case HV_264:
    case HV_265: {
      std::vector<uint8_t>& v = Made(s, selector, 2, &fresh);
      if (fresh) {
        const int16_t dpi = 300;
        std::memcpy(v.data(), &dpi, sizeof dpi);
      }
      return v.data();
    }
    case HV_143: {
      std::vector<uint8_t>& v = Made(s, HV_143, kRealBytes, &fresh);
      if (fresh) {
        const long double spacing = CurrentUnitPoints(s);
        std::memcpy(v.data(), &spacing, kRealBytes);
      }
      return v.data();
    }
    default:
      return nullptr;
  }
}

Fixed GridSnapSpacing(S& s, int axis) {
  bool ok = false;
  if (!(ReadValue(s, HV_141, &ok) & (1 << axis))) return 0;
  const long double g = ReadReal(s, HV_140);
  if (!(g > 0) || g > kMaxSpacing) return 0;
  return static_cast<Fixed>(std::lround(g * 65536.0L));
}

void SnapToGrid(S& s, LongPt* point) {
  if (!point) return;
  auto onGrid = [](Fixed v, Fixed g) {
    const double r = std::round(static_cast<double>(v) / g) * g;
    return static_cast<Fixed>(std::clamp(r, -2147483648.0, 2147483647.0));
  };
  if (const Fixed g = GridSnapSpacing(s, 0)) point->h = onGrid(point->h, g);
  if (const Fixed g = GridSnapSpacing(s, 1)) point->v = onGrid(point->v, g);
}

void SetSnapGrid(Host& host, Fixed spacing) {
  S& s = CurrentState();
  WriteReal(s, HV_140, spacing > 0 ? spacing / 65536.0L : 0);
  WriteValue(s, HV_141, spacing > 0 ? 3 : 0);
}

void DrawGrid(S& s, HDC dc, const View& view, int width, int height) {
  bool ok = false;
  if (!dc || !ReadValue(s, HV_148, &ok) || width <= 0 || height <= 0) return;
  const long double spacing = ReadReal(s, HV_143);
  const double zoom = view.zoom / 65536.0;
  const double step = static_cast<double>(spacing) * zoom;  // pixels
  if (!(spacing > 0) || spacing > kMaxSpacing || step < 4) return;  // closer lines would be a grey field
  const LongPt corner = WindowToDoc(view, 0, 0);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(176, 176, 176));
  HGDIOBJ old = SelectObject(dc, pen);
  auto lines = [&](Fixed start, int extent, bool across) {
    const double first = std::ceil(start / 65536.0 / static_cast<double>(spacing));
    for (int k = 0;; ++k) {
      const double at = (first + k) * static_cast<double>(spacing);
      const LongPt d{static_cast<Fixed>(std::clamp(at * 65536.0, -2147483648.0, 2147483647.0)),
                     static_cast<Fixed>(std::clamp(at * 65536.0, -2147483648.0, 2147483647.0))};
      const POINT w = DocToWindow(view, d);
      const int x = across ? w.x : w.y;
      if (x >= extent || k > 8192) break;
      if (across) {
        MoveTo(dc, x, 0);
        LineTo(dc, x, height);
      } else {
        MoveTo(dc, 0, x);
        LineTo(dc, width, x);
      }
    }
  };
  lines(corner.h, width, true);
  lines(corner.v, height, false);
  SelectObject(dc, old);
  DeleteObject(pen);
}

namespace {

// The drawing's pages: HV_33 across and HV_34 down, each the first page's size, each overlapping
// the one before by HV_109 / HV_110 units.
struct Pages {
  int across = 1, down = 1;
  double left = 0, top = 0, width = 0, height = 0, stepH = 0, stepV = 0;
};

Pages PagesOf(S& s) {
  bool ok = false;
  Pages p;
  p.across = std::clamp<int>(static_cast<int16_t>(ReadValue(s, HV_33, &ok)), 1, 256);
  p.down = std::clamp<int>(static_cast<int16_t>(ReadValue(s, HV_34, &ok)), 1, 256);
  const LongRect first = FirstPage(s);
  p.left = first.left / 65536.0;
  p.top = first.top / 65536.0;
  p.width = (first.right - first.left) / 65536.0;
  p.height = (first.bottom - first.top) / 65536.0;
  p.stepH = p.width - static_cast<int16_t>(ReadValue(s, HV_109, &ok));
  p.stepV = p.height - static_cast<int16_t>(ReadValue(s, HV_110, &ok));
  return p;
}

Fixed ToFixed(double v) { return static_cast<Fixed>(std::clamp(std::round(v * 65536.0), -2147483648.0, 2147483647.0)); }

}  // namespace

LongRect DrawingExtent(S& s) {
  const Pages p = PagesOf(s);
  const double right = p.left + (p.across - 1) * p.stepH + p.width;
  const double bottom = p.top + (p.down - 1) * p.stepV + p.height;
  return LongRect{ToFixed(p.top), ToFixed(p.left), ToFixed(std::max(bottom, p.top)), ToFixed(std::max(right, p.left))};
}

void DrawPageFrames(S& s, HDC dc, const View& view) {
  if (!s.pagesShown || !dc) return;
  const Pages p = PagesOf(s);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  for (int i = 0; i < p.down; ++i) {
    for (int j = 0; j < p.across; ++j) {
      const double left = p.left + j * p.stepH, top = p.top + i * p.stepV;
      const POINT a = DocToWindow(view, LongPt{static_cast<Fixed>(top * 65536), static_cast<Fixed>(left * 65536)});
      const POINT b = DocToWindow(view, LongPt{static_cast<Fixed>((top + p.height) * 65536), static_cast<Fixed>((left + p.width) * 65536)});
      Rectangle(dc, a.x, a.y, b.x + 1, b.y + 1);
    }
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void BindRulers() {
  Bind<HostDrawingSizeChanged>([](S& s, HostWinHandle window) {
    s.pagesShown = true;
    // The drawing's two size words, width then height in whole points, which the exports that
    // take the drawing's size read (the IGES writer's largest coordinate).
    if (!s.document.empty()) {
      const LongRect e = DrawingExtent(s);
      const auto word = [](Fixed v) { return static_cast<int16_t>(std::clamp<long>(std::lround(v / 65536.0), 0, 32767)); };
      const int16_t size[2] = {word(e.right), word(e.bottom)};
      std::memcpy(s.Record() + doc::kDrawingSize, size, sizeof size);
    }
#if DX_HAVE_USER
    if (window) InvalidateRect(window, nullptr, TRUE);
#endif
  });
  Bind<HostCall56>([](S& s, const uint8_t* counted) {
    if (!counted) {
      s.Fail(HostCall56.kNumber, "null divisions text");
      return;
    }
    long double units = 0;
    if (ReadGridDivisions(counted, kDivisionsMax + 1, &units)) s.gridDivisions = units;
  });
  Bind<HostCall57>([](S& s) {
    const long double spacing = CurrentUnitPoints(s) * s.gridDivisions;
    if (spacing > 0 && spacing <= kMaxSpacing) WriteReal(s, HV_143, spacing);
  });
}

}  // namespace hostapp
