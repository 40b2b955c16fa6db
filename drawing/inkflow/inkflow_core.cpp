/*
 * Turns pointer positions and pressures into the two edges of a stroke, then joins the edges into
 * one closed outline. Step drives the first half: it picks a width from pressure or speed, places
 * an edge point on either side of the last position and moves the shared StrokeState on. The width
 * functions only read that state, and Step records their results in its histories. PolygonOutline
 * and CurveOutline work on finished edge lists and need no state. Differences and sums of
 * coordinates are taken in 64 bits and saturated, so extreme positions do not wrap round.
 */
#include "inkflow_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/services.h"

namespace inkflow {
namespace {

Fixed AbsDiff(Fixed a, Fixed b) {
  const int64_t d = static_cast<int64_t>(a) - b;
  return static_cast<Fixed>(std::min<int64_t>(d < 0 ? -d : d, INT32_MAX));
}

// The new length and four history entries weigh a fifth each. With an empty history a step of 20
// units averages 4, so a stroke's speed builds up gradually.
Fixed Average(Fixed now, const Fixed* history) {
  int64_t sum = now;
  for (int i = 0; i < 4; ++i) sum += history[i];
  return static_cast<Fixed>(sum / 5);
}

Fixed SatSub(Fixed a, Fixed b) {
  return static_cast<Fixed>(std::clamp<int64_t>(static_cast<int64_t>(a) - b, INT32_MIN, INT32_MAX));
}
Fixed SatAdd(Fixed a, Fixed b) {
  return static_cast<Fixed>(std::clamp<int64_t>(static_cast<int64_t>(a) + b, INT32_MIN, INT32_MAX));
}

void Shift(Fixed* list, int n, Fixed first) {
  // Runs from the end down so that each entry is copied before it is overwritten; the oldest one
  // drops out.
  for (int i = n - 1; i > 0; --i) list[i] = list[i - 1];
  list[0] = first;
}

// One end of a cap: the control mirrored through the end point, scaled by d over the piece's chord.
LongPt Mirror(const LongPt& end, const LongPt& control, const LongPt& start, Fixed d) {
  const Fixed chord = HostLongPtDistance(&start, &end);
  // A chord under 1/256 unit (256 in Fixed) takes the factor 1.0, which also avoids dividing by
  // zero. Otherwise a gap of 10 over a chord of 30 puts the new control a third of the old arm
  // beyond the end.
  const Fixed g = chord < 256 ? 65536 : HostFixedDivide(d, chord);
  return LongPt{SatAdd(end.v, HostFixedMultiply(g, SatSub(end.v, control.v))),
                SatAdd(end.h, HostFixedMultiply(g, SatSub(end.h, control.h)))};
}

}  // namespace

int16_t UsablePressure(int32_t raw) {
  if (raw > 60) return 60;
  // 3 and 4 pass through unchanged: Step treats them as a band of their own that keeps the last
  // width.
  if (raw < 3) return 0;
  return static_cast<int16_t>(raw);
}

int16_t PressureIndex(const uint8_t* description) {
  for (int16_t i = 0; i <= 6; ++i) {
    uint16_t type;
    std::memcpy(&type, description + 20 + 6 * i, 2);
    if (type == 1) return i;
  }
  return 0;
}

int32_t PressureWidth(const StrokeState& s, const Settings& settings, Fixed* raw) {
  // Both products as 16-bit integers, the quotient in 80-bit reals.
  const auto top = static_cast<int16_t>(18 * settings.maximum);
  // A zero product is replaced by 1 below, so the quotient always exists. With settings 15, 1 and
  // 7 the products are 270 and 7, and k is about 37.6.
  const auto bottom = static_cast<int16_t>(settings.sensitivity * settings.minimum);
  const long double k = static_cast<long double>(top) / (bottom != 0 ? bottom : 1) - 1.0L;
  const long double r = (settings.maximum + 1.0L) / (1.0L + k * std::exp(-0.15L * s.pressure));
  *raw = HostRealToFixed(r);
  // The new raw width counts twice beside the five stored ones, hence the 7. At pressure 60 with
  // maximum 15 the raw width is about 15.9, so the first step gives 2 x 15.9 / 7, cut to 4.
  int64_t sum = 2 * static_cast<int64_t>(*raw);
  for (Fixed f : s.raw) sum += f;
  const auto smoothed = static_cast<int32_t>(std::clamp<int64_t>(sum / 7, INT32_MIN, INT32_MAX));
  return smoothed >> 16;
}

int32_t SpeedWidth(const StrokeState& s, const Settings& settings, LongPt next, Fixed* av, Fixed* ah) {
  *av = Average(AbsDiff(next.v, s.last.v), s.vert);
  *ah = Average(AbsDiff(next.h, s.last.h), s.horiz);
  const long double speed = HostFixedToReal(SatAdd(*av, *ah));
  // With maximum 15 and sensitivity 7, an average speed of 4 gives f = 0.602 x 10.5 = 6.3 and a
  // width of 8. Speeds of 1 or less would give no positive f and could widen the stroke past the
  // maximum, so f becomes 1 there.
  long double f = std::log10(std::fabs(speed)) * settings.sensitivity * 1.5L;
  if (!(f > 0)) f = 1;  // also a speed of 0, whose logarithm is minus infinity
  const long double w = std::trunc(settings.maximum - f);
  return static_cast<int32_t>(std::clamp<long double>(w, INT32_MIN, INT32_MAX));
}

bool Step(StrokeState& s, const Settings& settings, LongPt next, StepResult* out) {
  if (s.steps == 0) s.before = s.last;
  // The last point stays put on a refusal, so slow movement adds up across calls until it reaches
  // two units.
  if ((AbsDiff(next.h, s.last.h) >> 16) < 2 && (AbsDiff(next.v, s.last.v) >> 16) < 2) return false;

  // Starting from the stored averages and width lets pressures 3 and 4 skip both width functions:
  // the width holds, and the old averages are pushed into the speed history again.
  Fixed raw = 0, av = s.lastAv, ah = s.lastAh;
  int32_t w = s.width;
  if (s.pressure >= 5) {
    w = PressureWidth(s, settings, &raw);
  } else if (s.pressure < 3) {
    w = SpeedWidth(s, settings, next, &av, &ah);
  }
  // The minimum is applied last, so it wins if the two limits ever cross.
  w = std::max<int32_t>(std::min<int32_t>(w, settings.maximum), settings.minimum);

  // Across the way from P to N, at L.
  const Fixed dv = SatSub(next.v, s.before.v), dh = SatSub(next.h, s.before.h);
  // The direction is turned a quarter here: the cosine follows dv and the sine follows -dh. Going
  // right with width 10, the left point lies 5 units above the last point. INT32_MIN has no
  // positive counterpart, hence the special case.
  const Fixed theta = HostFixedAtan2(dv, dh == INT32_MIN ? INT32_MAX : -dh);
  const Fixed half = static_cast<Fixed>(std::clamp<int64_t>(static_cast<int64_t>(w) * 32768, INT32_MIN, INT32_MAX));
  LongPt left{SatAdd(s.last.v, HostFractMultiply(HostFractSine(theta), half)),
              SatAdd(s.last.h, HostFractMultiply(HostFractCosine(theta), half))};
  // The right point mirrors the left one through L, also on a vertical run (where the left
  // point's v is L's): the stroke keeps its width whichever way it goes.
  LongPt right{SatSub(SatAdd(s.last.v, s.last.v), left.v), SatSub(SatAdd(s.last.h, s.last.h), left.h)};
  if (s.steps == 0) {
    s.lastLeft = left;
    s.lastRight = right;
  }
  // Must precede the updates below, which overwrite the previous edge points the caller needs for
  // this stretch.
  if (out) *out = StepResult{left, right, s.lastLeft, s.lastRight};

  if (s.pressure >= 5) {
    Shift(s.raw, 5, raw);
  } else {
    Shift(s.vert, 4, av);
    Shift(s.horiz, 4, ah);
    s.lastAv = av;
    s.lastAh = ah;
  }
  s.width = w;
  s.lastLeft = left;
  s.lastRight = right;
  // Has to run before `last` is replaced, or the next step would lose the point its direction
  // starts from.
  s.before = s.last;
  s.last = next;
  ++s.steps;
  return true;
}

std::vector<LongPt> PolygonOutline(const LongPt* left, const LongPt* right, int32_t n) {
  std::vector<LongPt> out;
  if (n <= 0) return out;
  out.reserve(static_cast<size_t>(2 * n + 1));
  for (int32_t i = 0; i < n; ++i) out.push_back(left[i]);
  for (int32_t i = n - 1; i >= 0; --i) out.push_back(right[i]);
  out.push_back(left[0]);
  return out;
}

void Cap(const LongPt* a, const LongPt* b, LongPt* q) {
  q[0] = a[3];
  q[3] = b[0];
  const Fixed d = HostLongPtDistance(&q[0], &q[3]);
  // Mirroring each neighbour's control through the shared end point makes the cap continue the
  // edge's direction, so the joint has no corner.
  q[1] = Mirror(a[3], a[2], a[0], d);
  q[2] = Mirror(b[0], b[1], b[3], d);
}

std::vector<LongPt> CurveOutline(const LongPt* left, int32_t lc, const LongPt* right, int32_t rc) {
  std::vector<LongPt> out;
  // Cap reads a full piece of four points at each end, so short or broken lists give an empty
  // outline.
  if (lc < 4 || rc < 4 || lc % 4 != 0 || rc % 4 != 0) return out;
  out.reserve(static_cast<size_t>(lc + rc + 8));
  std::vector<LongPt> back(right, right + rc);
  // Reversing the points turns round both the order of the pieces and each piece's own controls,
  // so the groups of four stay valid.
  std::reverse(back.begin(), back.end());
  out.insert(out.end(), left, left + lc);
  LongPt cap[4];
  Cap(left + lc - 4, back.data(), cap);
  out.insert(out.end(), cap, cap + 4);
  out.insert(out.end(), back.begin(), back.end());
  Cap(back.data() + rc - 4, left, cap);
  out.insert(out.end(), cap, cap + 4);
  return out;
}

}  // namespace inkflow
