// Services the vector exporters call while they capture the drawing: the screen resolution,
// arcs as cubic segments and their rotation, the point capture that flattens cubics into a
// polygon, and the arrowhead preparation of arcs. The headless host draws no heads on arcs (its
// SetArrow heads go on lines and open polygons only), so the arrowhead services take nothing off
// an arc and draw nothing. (HostSmoothPolyToCurve, which hpglout calls too, is services_fills.cpp's.)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bind.h"
#include "io_driver.h"

namespace hostapp {
namespace {

using S = Host::State;

// Dots per inch of the headless screen: one pixel per document unit (a point) at zoom 1.
constexpr int16_t kScreenDpi = 72;

using Real = long double;

// Rounded half away from zero, as std::round rounds, without the library call (every flattened
// point makes two): in range the value's whole part is exact and so is what remains of it.
Fixed ToFixed(Real v) {
  const Real f = v * 65536.0L;
  if (!(f == f)) return 0;
  if (f > static_cast<Real>(INT32_MAX)) return INT32_MAX;
  if (f < static_cast<Real>(INT32_MIN)) return INT32_MIN;
  auto whole = static_cast<int64_t>(f);  // toward zero
  const Real rest = f - static_cast<Real>(whole);
  if (rest >= 0.5L) ++whole;
  else if (rest <= -0.5L) --whole;
  return static_cast<Fixed>(std::clamp<int64_t>(whole, INT32_MIN, INT32_MAX));
}
Real ToReal(Fixed f) { return static_cast<Real>(f) / 65536.0L; }

struct RealPt {
  Real h = 0, v = 0;
};
RealPt Of(const LongPt& p) { return {ToReal(p.h), ToReal(p.v)}; }
LongPt Pt(const RealPt& p) { return LongPt{ToFixed(p.v), ToFixed(p.h)}; }

// The cubic of the part of the oval's ellipse from twelve o'clock clockwise through `degrees`:
// a point at angle a (clockwise from twelve) is (h, v) = (ch + rx sin a, cv - ry cos a), and the
// arms are 4/3 tan(a / 4) of the tangent, the usual circular-arc cubic mapped onto the ellipse.
// The angle's arm factor, sine and cosine are the same for every oval: worked out once for each
// whole degree an exporter asks for (every oval of a drawing asks for its quarters).
struct ArcAngle {
  bool made = false;
  Real k = 0, sin = 0, cos = 0;
};

const ArcAngle& AngleOf(int degrees) {
  static ArcAngle* table = new ArcAngle[91];  // outlives a host that ends at exit
  ArcAngle& t = table[degrees];
  if (!t.made) {
    const Real a = degrees * std::acos(-1.0L) / 180;
    t.k = 4.0L / 3.0L * std::tan(a / 4);
    t.sin = std::sin(a);
    t.cos = std::cos(a);
    t.made = true;
  }
  return t;
}

// `degrees` from 0 to 90.
void ArcCubic(const LongRect& oval, int degrees, LongPt* out) {
  Real ch = (ToReal(oval.left) + ToReal(oval.right)) / 2, cv = (ToReal(oval.top) + ToReal(oval.bottom)) / 2;
  Real rx = (ToReal(oval.right) - ToReal(oval.left)) / 2, ry = (ToReal(oval.bottom) - ToReal(oval.top)) / 2;
  const ArcAngle& a = AngleOf(degrees);
  const Real k = a.k;
  RealPt p0{ch, cv - ry};
  RealPt p3{ch + rx * a.sin, cv - ry * a.cos};
  RealPt p1{p0.h + k * rx, p0.v};
  RealPt p2{p3.h - k * rx * a.cos, p3.v - k * ry * a.sin};
  out[0] = Pt(p0);
  out[1] = Pt(p1);
  out[2] = Pt(p2);
  out[3] = Pt(p3);
}

// The point capture of HostBeginPointCapture .. HostEndPointCapture. One capture at a time, as
// one exporter runs at a time; a new begin drops what an unfinished capture held.
struct PointCapture {
  bool active = false;
  int16_t mode = 0;  // 1: the traced form, 16-bit {x, y} points in eighths of a unit
  std::vector<LongPt> points;
};
PointCapture& Capture() {
  static PointCapture& c = *new PointCapture;  // outlives a host that ends at exit
  return c;
}

void AddCaptured(const LongPt& p) {
  std::vector<LongPt>& pts = Capture().points;
  if (!pts.empty() && pts.back() == p) return;
  pts.push_back(p);
}

// Steps that keep a flattened cubic within `tolerance` of the curve: the chord error of n equal
// steps is at most 3/4 of the largest second difference of the control points over n squared.
int FlattenSteps(const RealPt c[4], Real tolerance) {
  Real d1 = std::hypot(c[0].h - 2 * c[1].h + c[2].h, c[0].v - 2 * c[1].v + c[2].v);
  Real d2 = std::hypot(c[1].h - 2 * c[2].h + c[3].h, c[1].v - 2 * c[2].v + c[3].v);
  Real d = std::max(d1, d2);
  if (!(d > 0)) return 1;
  Real n = std::ceil(std::sqrt(0.75L * d / tolerance));
  return static_cast<int>(std::clamp<Real>(n, 1, 256));
}

}  // namespace

bool PointCaptureOpen() { return Capture().active; }
void CapturePoint(const LongPt& p) { AddCaptured(p); }

void CaptureCubic(const LongPt segment[4], long double tolerance) {
  RealPt c[4] = {Of(segment[0]), Of(segment[1]), Of(segment[2]), Of(segment[3])};
  int n = FlattenSteps(c, tolerance);
  AddCaptured(segment[0]);
  for (int k = 1; k < n; ++k) {
    Real t = static_cast<Real>(k) / n, u = 1 - t;
    Real w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    AddCaptured(Pt({w0 * c[0].h + w1 * c[1].h + w2 * c[2].h + w3 * c[3].h,
                    w0 * c[0].v + w1 * c[1].v + w2 * c[2].v + w3 * c[3].v}));
  }
  AddCaptured(segment[3]);
}

void BindExportServices() {
  Bind<HostGetResolution>([](S& s) -> int16_t { return kScreenDpi; });
  // The heads the host draws are sized in document units by the port's scale; nothing to scale here.
  Bind<HostSetArrowEnds>([](S& s, void* arrowType, Fixed scale) {
    if (!arrowType) s.Fail(HostSetArrowEnds.kNumber, "no ArrowType");
  });
  // The centre of the rectangle, as a LongPt.
  Bind<HostLongRectToRect>([](S& s, const LongRect* rect, void* out) {
    if (!rect || !out) {
      s.Fail(HostLongRectToRect.kNumber, "no rectangle or no place for the centre");
      return;
    }
    LongPt c{static_cast<Fixed>((static_cast<int64_t>(rect->top) + rect->bottom) / 2),
             static_cast<Fixed>((static_cast<int64_t>(rect->left) + rect->right) / 2)};
    std::memcpy(out, &c, sizeof c);
  });
  Bind<HostBeginPointCapture>([](S& s, int16_t mode) {
    Capture().active = true;
    Capture().mode = mode;
    Capture().points.clear();
  });
  Bind<HostCall627>([](S& s, const LongPt* segment, const Fixed* halfWidths, int16_t, int16_t, int16_t) {
    if (!segment) {
      s.Fail(HostCall627.kNumber, "no segment");
      return;
    }
    if (!Capture().active) {
      s.Fail(HostCall627.kNumber, "no point capture is open (HostBeginPointCapture)");
      return;
    }
    // Half the pen is as far as a flattened edge may stray unseen; never finer than a quarter
    // point, so a hairline curve does not turn into thousands of points.
    Real tolerance = 0.25L;
    if (halfWidths) tolerance = std::max(tolerance, std::min(ToReal(halfWidths[0]), ToReal(halfWidths[1])));
    CaptureCubic(segment, tolerance);
  });
  Bind<HostEndPointCapture>([](S& s, int32_t* count) -> HostHandle {
    PointCapture& c = Capture();
    std::vector<LongPt> pts;
    pts.swap(c.points);
    c.active = false;
    if (count) *count = 0;
    if (pts.empty()) return 0;
    if (c.mode == 1) {
      // The traced form: {x, y} in eighths of a unit, horizontal first, 16 bits each (points
      // beyond +-4095 units are held at the edge of that range).
      if (pts.size() > 0x7FFF) pts.resize(0x7FFF);
      HostHandle h = MemAlloc(s, static_cast<int64_t>(pts.size()) * 4, 2, HostEndPointCapture.kNumber);
      if (!h) return 0;
      auto* xy = static_cast<int16_t*>(MemLock(h));
      auto eighths = [](Fixed f) {
        return static_cast<int16_t>(std::clamp<long long>(std::llround(f / 8192.0), -32767, 32767));
      };
      for (size_t i = 0; i < pts.size(); ++i) {
        xy[2 * i] = eighths(pts[i].h);
        xy[2 * i + 1] = eighths(pts[i].v);
      }
      if (count) *count = static_cast<int32_t>(pts.size());
      return h;
    }
    HostHandle h = MemAlloc(s, PointListSize(static_cast<int64_t>(pts.size())), 2, HostEndPointCapture.kNumber);
    if (!h) return 0;
    auto* pl = static_cast<PointList*>(MemLock(h));
    pl->count = static_cast<int32_t>(pts.size());
    std::memcpy(pl->Points(), pts.data(), pts.size() * sizeof(LongPt));
    if (count) *count = pl->count;
    return h;
  });

  Bind<HostQuarterArcToBezier>([](S& s, const LongRect* oval, LongPt* out) {
    if (!oval || !out) {
      s.Fail(HostQuarterArcToBezier.kNumber, "no oval or no place for the points");
      return;
    }
    ArcCubic(*oval, 90, out);
  });
  Bind<HostPartialArcToBezier>([](S& s, const LongRect* oval, int16_t degrees, LongPt* out) {
    if (!oval || !out) {
      s.Fail(HostPartialArcToBezier.kNumber, "no oval or no place for the points");
      return;
    }
    ArcCubic(*oval, std::clamp<int>(degrees, 0, 90), out);
  });
  Bind<HostRotatePoints>([](S& s, LongPt* points, int32_t count, const LongPt* centre, int16_t degrees,
                            Fixed aspect) {
    if (count <= 0) return;
    if (!points || !centre) {
      s.Fail(HostRotatePoints.kNumber, "no points or no centre");
      return;
    }
    // Whole quarter turns are exact, so pieces turned by 90, 180 or 270 degrees join exactly
    // (and, as every oval's quarters are, cost no sine or cosine).
    Real cs, sn;
    if (degrees % 90 == 0) {
      int q = ((degrees / 90) % 4 + 4) % 4;
      static const int kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
      cs = kCos[q];
      sn = kSin[q];
    } else {
      const Real a = static_cast<Real>(degrees) * std::acos(-1.0L) / 180;
      cs = std::cos(a);
      sn = std::sin(a);
    }
    Real k = aspect > 0 ? ToReal(aspect) : 1;
    RealPt c = Of(*centre);
    for (int32_t i = 0; i < count; ++i) {
      RealPt p = Of(points[i]);
      Real x = p.h - c.h, y = (p.v - c.v) / k;
      // Counter-clockwise on the screen, whose v axis points down.
      Real x2 = x * cs + y * sn, y2 = -x * sn + y * cs;
      points[i] = Pt({c.h + x2, c.v + y2 * k});
    }
  });

  Bind<HostHpglArcOp352>([](S& s, const LongPt* centre, const LongRect* oval, Fixed* start, Fixed* sweep,
                            Fixed lineWidth) -> int16_t {
    if (!start || !sweep) {
      s.Fail(HostHpglArcOp352.kNumber, "no angles");
      return 0;
    }
    return 1;  // the arc keeps its angles: these arrowheads take no length off it
  });
  Bind<HostCall683>([](S& s, void* arrowType) {});
  Bind<HostCall684>([](S& s) {});
}

}  // namespace hostapp
