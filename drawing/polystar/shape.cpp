/*
 * Turns a settings record and the two points of a drag into a closed list of fixed-point vertices,
 * and corrects side counts typed by the user. IsDrawable is the gate for the rest: stored records
 * that fail it become defaults, and PointCount gives 0 for them. A caller sizes the list with
 * PointCount before BuildShape, which writes nothing when the counts differ. Shift has to be
 * applied to the point beforehand through ConstrainToAxis. No state is kept between calls.
 */
#include "shape.h"

#include <cstring>

#include "host/services.h"

namespace polystar {
namespace {

// The host's sums wrap in 32 bits; doing them unsigned keeps that defined here.
Fixed Add(Fixed a, Fixed b) {
  return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
Fixed Sub(Fixed a, Fixed b) {
  return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
Fixed Abs(Fixed a) { return a < 0 ? Sub(0, a) : a; }

// Distance from c to p: exact along an axis, else through the host's square root on values
// scaled down by 2^8 so that the squares fit.
Fixed Radius(const LongPt& c, const LongPt& p) {
  if (p.h == c.h) return Abs(Sub(p.v, c.v));
  if (p.v == c.v) return Abs(Sub(p.h, c.h));
  // For offsets 3 and 4 the scaled values are 768 and 1024, their squares 9 and 16. The root of 25
  // taken as a Fract is 163840; shifting right by 7 gives 1280, and left by 8 gives 327680, which
  // is 5.0.
  const Fixed eh = Sub(p.h, c.h) >> 8;
  const Fixed ev = Sub(p.v, c.v) >> 8;
  const Fixed sum = Add(HostFixedMultiply(eh, eh), HostFixedMultiply(ev, ev));
  const Fract root = HostFractSqrt(sum);
  return Abs(static_cast<Fixed>(static_cast<uint32_t>(root >> 7) << 8));
}

struct Aspect {
  Fixed factor = kFixedOne;
  bool horizontal = false;  // applies to horizontal offsets, else to vertical ones
};

LongPt Vertex(const LongPt& ctr, Fixed radius, Fixed angle, const Aspect& aspect) {
  Fixed oh = HostFractMultiply(radius, HostFractCosine(angle));
  Fixed ov = HostFractMultiply(radius, HostFractSine(angle));
  if (aspect.factor != kFixedOne) {
    if (aspect.horizontal) {
      oh = HostFixedMultiply(oh, aspect.factor);
    } else {
      ov = HostFixedMultiply(ov, aspect.factor);
    }
  }
  return LongPt{Add(ctr.v, ov), Add(ctr.h, oh)};
}

// Inner radius of the star outline: the crossing points of the edges of the star that joins
// every (j/2 + 1)-th point, r = R cos(step/2) - tan(t) R sin(step/2).
Fixed InnerRadius(int16_t n, Fixed radius, Fixed step) {
  // With 3 or 4 points j would be 0 and the formula would put the inner points on the straight
  // edges, so a fixed R/8 is used.
  if (n <= 4) return HostFixedMultiply(0x2000, radius);
  int32_t j = n - 3;
  if (n % 2 == 0) --j;
  // For n = 5, j is 2 and t is 36 degrees, giving 0.382 R; for n = 8, j is 4 and t is 45 degrees,
  // giving 0.541 R.
  const int32_t t = j * kFixedPi / n / 2;
  const Fixed half = step / 2;
  const Fixed along = HostFractMultiply(HostFractCosine(half), radius);
  const Fixed across = HostFractMultiply(HostFractSine(half), radius);
  // Shifting by 14 takes a Fract with 30 fraction bits to a Fixed with 16.
  const Fixed tangent = HostFixedDivide(HostFractSine(t) >> 14, HostFractCosine(t) >> 14);
  return Sub(along, HostFixedMultiply(tangent, across));
}

}  // namespace

bool IsDrawable(const Settings& s) {
  if (s.sides < kMinSides || s.sides > kMaxSides) return false;
  if (s.mode < static_cast<int16_t>(Mode::kFrame) || s.mode > static_cast<int16_t>(Mode::kStarOutline))
    return false;
  if (s.mode == static_cast<int16_t>(Mode::kStar) && s.sides % 2 == 0 && s.sides % 4 != 0) return false;
  return true;
}

Settings SettingsFromStore(const uint8_t* bytes, size_t size, const Settings& defaults) {
  if (bytes == nullptr || size < sizeof(Settings)) return defaults;
  Settings s;
  std::memcpy(&s, bytes, sizeof s);
  if (!IsDrawable(s)) return defaults;
  return s;
}

int32_t PointCount(const Settings& s) {
  if (!IsDrawable(s)) return 0;
  const int32_t n = s.sides;
  switch (static_cast<Mode>(s.mode)) {
    case Mode::kFrame:
    case Mode::kStar:
      return n + 1;
    case Mode::kSpokes:
    case Mode::kStarOutline:
      return 2 * n + 1;
    case Mode::kWheel:
      return 3 * n + 1;
  }
  return 0;
}

void ConstrainToAxis(const LongPt& anchor, LongPt* point, bool centreMode) {
  const Fixed dh = Sub(point->h, anchor.h);
  const Fixed dv = Sub(point->v, anchor.v);
  // Widened to 64 bits because the lowest 32-bit value has no positive counterpart.
  const int64_t adh = dh < 0 ? -static_cast<int64_t>(dh) : dh;
  const int64_t adv = dv < 0 ? -static_cast<int64_t>(dv) : dv;
  if (centreMode) {
    if (adh <= adv) {
      point->h = anchor.h;
    } else {
      point->v = anchor.v;
    }
    return;
  }
  const bool sameSign = (dh < 0) == (dv < 0);
  if (adh > adv) {
    // From anchor (10, 10), a point at v 4, h 18 has dh 8 and dv -6; the signs differ, so v
    // becomes 10 - 8 = 2.
    point->v = sameSign ? Add(anchor.v, dh) : Sub(anchor.v, dh);
  } else {
    point->h = sameSign ? Add(anchor.h, dv) : Sub(anchor.h, dv);
  }
}

void BuildShape(const Settings& s, const LongPt& anchor, const LongPt& point, bool centreMode,
                PointList* list) {
  const int32_t count = PointCount(s);
  if (count == 0 || list == nullptr || list->count != count) return;
  const int16_t n = s.sides;
  const Mode mode = static_cast<Mode>(s.mode);

  LongPt ctr;
  LongPt first;
  Aspect aspect;
  if (centreMode) {
    ctr = anchor;
    first = point;
  } else {
    ctr = LongPt{FixedMidpoint(anchor.v, point.v), FixedMidpoint(anchor.h, point.h)};
    // Only the direction from the centre matters here: the first vertex points to the anchor's
    // side of the box.
    first = LongPt{anchor.v, ctr.h};
    const Fixed dh = Abs(Sub(anchor.h, point.h));
    const Fixed dv = Abs(Sub(anchor.v, point.v));
    if (dh < dv) {
      aspect.factor = HostFixedDivide(dh, dv);
      aspect.horizontal = true;
    } else {
      // A click without movement divides zero by zero, but the radius is then 0 too, so every
      // point still falls on the centre.
      aspect.factor = HostFixedDivide(dv, dh);
      aspect.horizontal = false;
    }
  }

  const Fixed radius = Radius(ctr, point);
  const Fixed a0 = HostFixedAtan2(Sub(first.h, ctr.h), Sub(first.v, ctr.v));
  const Fixed step = kFixedTwoPi / n;
  const int32_t k = n % 2 == 0 ? n / 2 - 1 : 2;
  const Fixed inner = mode == Mode::kStarOutline ? InnerRadius(n, radius, step) : 0;

  for (int32_t j = 1; j <= n; ++j) {
    const Fixed theta = Add(a0, static_cast<Fixed>((j - 1) * step));
    const LongPt v = Vertex(ctr, radius, theta, aspect);
    switch (mode) {
      case Mode::kFrame:
        list->At(j) = v;
        break;
      case Mode::kSpokes:
        list->At(2 * j - 1) = ctr;
        list->At(2 * j) = v;
        break;
      case Mode::kWheel:
        // Consecutive triples are joined by the rim edge from one vertex to the next.
        list->At(3 * j - 2) = v;
        list->At(3 * j - 1) = ctr;
        list->At(3 * j) = v;
        break;
      case Mode::kStar:
        // For n = 5 and k = 2, vertices 1 to 5 go to slots 3, 5, 2, 4 and 1, so the path runs 5,
        // 3, 1, 4, 2.
        list->At((j * k) % n + 1) = v;
        break;
      case Mode::kStarOutline:
        list->At(2 * j - 1) = v;
        list->At(2 * j) = Vertex(ctr, inner, Add(theta, step / 2), aspect);
        break;
    }
  }
  // Copied, not computed, because the truncated step does not add up to a full turn: for n = 100
  // it ends 76 units short.
  list->At(count) = list->At(1);
}

Fixed ScaleFactor(int16_t z) {
  if (z > 1) return static_cast<Fixed>(static_cast<uint32_t>(z) << 16);
  // For z = -4 the quotient is -0.25, negated to 0.25.
  if (z < -1) return Sub(0, HostFixedDivide(kFixedOne, static_cast<Fixed>(static_cast<uint32_t>(z) << 16)));
  return kFixedOne;
}

EditValue ReadEditValue(int32_t read, bool translated) {
  if (!translated) return {0, true};
  if (read > kMaxSides) return {kMaxSides, true};
  if (read < INT16_MIN) return {INT16_MIN, false};
  return {static_cast<int16_t>(read), false};
}

OkCheck CheckOnOk(int16_t sides, int16_t mode, bool starDialog) {
  if (sides <= 2) return {false, kMinSides, 50};
  if (starDialog && mode == static_cast<int16_t>(Mode::kStar) && sides % 2 == 0 && sides % 4 != 0) {
    // 6 becomes 8 and 98 becomes 100, so a count within the limit stays within it.
    return {false, static_cast<int16_t>(sides + 2), 51};
  }
  return {true, sides, 0};
}

}  // namespace polystar
