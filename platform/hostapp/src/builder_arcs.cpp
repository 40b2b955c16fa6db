// The object builder's slot 39: an arc given on the part of its ellipse's rectangle that the
// arc passes through (the quarters it crosses), with its start and sweep angles. The builder
// keeps arcs on their whole ellipse, so the whole rectangle is recovered from the cut one and
// the arc is built as slot 38 builds it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bind.h"
#include "state.h"
#include "host/geometry.h"
#include "host/procs.h"

namespace hostapp {
namespace {

DrawArcExplicitProc g_wholeArc = nullptr;

// The sides of the whole rectangle that were moved in by half a width or height: which follow
// from the quarters of the arc's first and last whole degree.
struct Cut {
  bool left = false, right = false, top = false, bottom = false;
};

Cut CutOf(Fixed start, Fixed sweep) {
  auto degrees = [](Fixed a) { return static_cast<int64_t>(a / 65536.0 * 180.0 / M_PI); };
  const int64_t s = degrees(start), w = degrees(sweep);
  Cut c;
  if (w > 180 || w < -180) return c;
  auto mod = [](int64_t v) { return ((v % 360) + 360) % 360; };
  const int64_t a = mod(s), b = mod(s + w);
  const int64_t f = w < 0 ? b : a;
  int64_t g = (w < 0 ? a : b) - 1;
  if (g < 0) g = 359;
  const int qf = static_cast<int>(f / 90) + 1, qg = static_cast<int>(g / 90) + 1;
  c.left = (qf == 1 && (qg == 1 || qg == 4)) || (qf == 4 && (qg == 4 || qg == 1));
  c.bottom = (qf == 1 && (qg == 1 || qg == 2)) || (qf == 2 && (qg == 2 || qg == 1));
  c.right = (qf == 2 && (qg == 2 || qg == 3)) || (qf == 3 && (qg == 3 || qg == 2));
  c.top = (qf == 3 && (qg == 3 || qg == 4)) || (qf == 4 && (qg == 4 || qg == 3));
  return c;
}

void BuildArcOnQuarters(int16_t flags, const LongRect* cut, Fixed start, Fixed sweep) {
  if (!cut || !g_wholeArc) return;
  const Cut c = CutOf(start, sweep);
  const int64_t width = static_cast<int64_t>(cut->right) - cut->left;
  const int64_t height = static_cast<int64_t>(cut->bottom) - cut->top;
  auto sat = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  LongRect whole = *cut;
  if (c.left) whole.left = sat(whole.left - width);
  if (c.right) whole.right = sat(whole.right + width);
  if (c.top) whole.top = sat(whole.top - height);
  if (c.bottom) whole.bottom = sat(whole.bottom + height);
  g_wholeArc(flags, &whole, start, sweep);
}

// A point of the ellipse at `a` radians clockwise from twelve o'clock, and the derivative there.
struct EllipsePoint {
  long double h, v, dh, dv;
};
EllipsePoint At(long double ch, long double cv, long double rx, long double ry, long double a) {
  return {ch + rx * std::sin(a), cv - ry * std::cos(a), rx * std::cos(a), ry * std::sin(a)};
}

LongPt Pt(long double h, long double v) {
  auto sat = [](long double x) {
    return static_cast<Fixed>(std::clamp<long double>(std::round(x), INT32_MIN, INT32_MAX));
  };
  return LongPt{sat(v), sat(h)};
}

void AddLine(std::vector<LongPt>& out, const LongPt& a, const LongPt& b) {
  auto third = [](Fixed x, Fixed y, int k) {
    return static_cast<Fixed>(x + (static_cast<int64_t>(y) - x) * k / 3);
  };
  out.insert(out.end(), {a, LongPt{third(a.v, b.v, 1), third(a.h, b.h, 1)},
                         LongPt{third(a.v, b.v, 2), third(a.h, b.h, 2)}, b});
}

}  // namespace

std::vector<LongPt> ArcCurve(const ObjectHeader& h, const LongRect& bounds) {
  const int start = h.param1, sweep = std::clamp<int>(h.param2, -360, 360);
  if (sweep == 0) return {};
  const LongRect oval = ArcOval(bounds, start, sweep);
  const long double ch = (static_cast<long double>(oval.left) + oval.right) / 2;
  const long double cv = (static_cast<long double>(oval.top) + oval.bottom) / 2;
  const long double rx = (static_cast<long double>(oval.right) - oval.left) / 2;
  const long double ry = (static_cast<long double>(oval.bottom) - oval.top) / 2;
  const long double kDeg = std::acos(-1.0L) / 180;
  // Pieces of at most a quarter turn, each the usual circular-arc cubic (arms 4/3 tan(t / 4)
  // of the tangent) mapped onto the ellipse; the pieces share their end points exactly.
  const int pieces = (std::abs(sweep) + 89) / 90;
  const long double step = static_cast<long double>(sweep) / pieces * kDeg;
  const long double arm = 4.0L / 3.0L * std::tan(step / 4);
  std::vector<LongPt> out;
  LongPt first{}, from{};
  for (int i = 0; i < pieces; ++i) {
    const long double a0 = start * kDeg + i * step, a1 = a0 + step;
    const EllipsePoint p = At(ch, cv, rx, ry, a0), q = At(ch, cv, rx, ry, a1);
    from = i == 0 ? Pt(p.h, p.v) : out.back();
    if (i == 0) first = from;
    LongPt to = (i + 1 == pieces && std::abs(sweep) == 360) ? first : Pt(q.h, q.v);
    out.insert(out.end(), {from, Pt(p.h + arm * p.dh, p.v + arm * p.dv), Pt(q.h - arm * q.dh, q.v - arm * q.dv), to});
  }
  // A filled arc is a pie, as the host draws it: closed through the ellipse's centre.
  if (h.fillPattern && std::abs(sweep) < 360) {
    const LongPt centre = Pt(ch, cv), end = out.back();
    AddLine(out, end, centre);
    AddLine(out, centre, first);
  }
  return out;
}

HostProc ArcOnQuartersProc(HostProc wholeArc) {
  g_wholeArc = reinterpret_cast<DrawArcExplicitProc>(wholeArc);
  return reinterpret_cast<HostProc>(&BuildArcOnQuarters);
}

}  // namespace hostapp
