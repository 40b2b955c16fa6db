// Flattening of cubics for the curve crossing search.
//
// The number of steps follows how far the control arms reach beyond the chord: a flat cubic
// (arms no longer than the chord, or a chord under 1/64 unit) gets 20 steps, one whose arms are
// five times the chord 100 steps; a large curved cubic gets as many more as keep the polyline
// within 1/16 unit of the curve (at most 1024). Points are computed from the Bernstein weights in
// 2.30 with the host's fixed-point multiplies, so every module that flattens agrees to the bit;
// a point closer than 1/64 unit (1024) to the previous one on both axes is dropped, or for a
// cubic smaller than a unit, closer than a 64th of its control box (a tiny cubic keeps its
// shape instead of becoming its chord). The end
// points are always kept with parameters 0 and 1.0. Cost: about 16 host multiplies per step.
#include "flatten.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geom/crossings.h"
#include "geom/lists.h"
#include "host_calls.h"

namespace dx::geom {
namespace {

using namespace host;

constexpr Fixed kShortChord = 0x3ff;
constexpr int32_t kCloseEnough = 1024;
constexpr long double kStrayLimit = 4096;  // 1/16 unit
constexpr int32_t kMaxSteps = 1024;

int32_t AbsDiff(Fixed a, Fixed b) {
  const int64_t d = static_cast<int64_t>(a) - b;
  return d < 0 ? (d < -INT32_MAX ? INT32_MAX : static_cast<int32_t>(-d))
               : (d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d));
}

// The larger second difference of the control points: the bend of the cubic, in Fixed units.
long double SecondDifference(const LongPt* c) {
  long double second = 0;
  for (int i = 0; i < 2; ++i) {
    const long double dv = static_cast<long double>(c[i].v) - 2.0L * c[i + 1].v + c[i + 2].v;
    const long double dh = static_cast<long double>(c[i].h) - 2.0L * c[i + 1].h + c[i + 2].h;
    second = std::max(second, std::sqrt(dv * dv + dh * dh));
  }
  return second;
}

// How close two kept points may be: 1/64 unit, or a 64th of a smaller cubic's control box.
int32_t CloseEnough(const LongPt* c) {
  int64_t extent = 0;
  for (int i = 1; i < 4; ++i) {
    for (int j = 0; j < i; ++j) {
      extent = std::max({extent, std::abs(static_cast<int64_t>(c[i].v) - c[j].v),
                         std::abs(static_cast<int64_t>(c[i].h) - c[j].h)});
    }
  }
  return static_cast<int32_t>(std::clamp<int64_t>(extent / 64, 1, kCloseEnough));
}

}  // namespace

int32_t FlattenSteps(const LongPt* c) {
  const Fixed arms = static_cast<Fixed>(static_cast<uint32_t>(HostLongPtDistance(&c[0], &c[1])) +
                                        static_cast<uint32_t>(HostLongPtDistance(&c[2], &c[3])));
  const Fixed chord = HostLongPtDistance(&c[0], &c[3]);
  int32_t n = 10;
  if (chord > kShortChord && chord < arms) {
    n = HostFixedMultiply(HostFixedDivide(arms, chord), 10);
  }
  n *= 2;
  if (n < 5) n = 5;
  if (n > 100) n = 100;
  // However few the arms ask for, a large cubic gets the steps that keep its polyline within a
  // sixteenth of a unit of the curve (a step of 1/n strays by at most |second difference| *
  // 6 / (8 n^2)), so that two large curves that overlap by a unit are seen to cross.
  const long double second = SecondDifference(c);
  const long double needed = std::ceil(std::sqrt(second * 6.0L / (8.0L * kStrayLimit)));
  if (needed > n) n = needed >= kMaxSteps ? kMaxSteps : static_cast<int32_t>(needed);
  return n;
}

long double FlattenStray(const LongPt* c) {
  const long double n = FlattenSteps(c);
  return SecondDifference(c) * 6.0L / (8.0L * n * n) + CloseEnough(c);
}

LongPt PointOnCubic(const LongPt* c, Fract t) {
  const Fract mt = kParamOne - t;
  const Fract mt2 = HostFractMultiply(mt, mt);
  const Fract t2 = HostFractMultiply(t, t);
  const Fract w0 = HostFractMultiply(mt2, mt);
  const Fract w1 = 3 * HostFractMultiply(t, mt2);
  const Fract w2 = 3 * HostFractMultiply(t2, mt);
  const Fract w3 = HostFractMultiply(t2, t);
  // Sums wrap in 32 bits like the host's coordinate arithmetic.
  auto sum = [&](Fixed a, Fixed b, Fixed c2, Fixed d) {
    return static_cast<Fixed>(static_cast<uint32_t>(HostFractMultiply(w0, a)) +
                              static_cast<uint32_t>(HostFractMultiply(w1, b)) +
                              static_cast<uint32_t>(HostFractMultiply(w2, c2)) +
                              static_cast<uint32_t>(HostFractMultiply(w3, d)));
  };
  return {sum(c[0].v, c[1].v, c[2].v, c[3].v), sum(c[0].h, c[1].h, c[2].h, c[3].h)};
}


void FlattenInto(const LongPt* c, Polyline& out) {
  out.points.push_back(c[0]);
  out.params.push_back(0);
  const int32_t n = FlattenSteps(c);
  const int32_t closeEnough = CloseEnough(c);
  LongPt last = c[0];
  for (int32_t i = 1; i < n; ++i) {
    const Fract t = static_cast<Fract>((i * 65536 / n) << 14);
    const LongPt p = PointOnCubic(c, t);
    if (AbsDiff(p.v, last.v) < closeEnough && AbsDiff(p.h, last.h) < closeEnough) continue;
    out.points.push_back(p);
    out.params.push_back(t);
    last = p;
  }
  out.points.push_back(c[3]);
  out.params.push_back(kParamOne);
}

bool FlattenCubic(const LongPt* cubic, Handle& points, Handle& params, int16_t& error) {
  Polyline line;
  FlattenInto(cubic, line);
  for (size_t i = 0; i < line.points.size(); ++i) {
    if (!AppendPoint(points, line.points[i], error)) return false;
    if (!AppendParameter(params, line.params[i], error)) return false;
  }
  return true;
}

}  // namespace dx::geom
