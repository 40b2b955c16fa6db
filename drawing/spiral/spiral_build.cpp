#include "spiral_build.h"

#include "host/services.h"

namespace spiral {
namespace {

// Half a turn and a quarter turn, in Fixed radians.
constexpr Fixed kHalfTurn = kFixedPi;
constexpr Fixed kQuarterTurn = kFixedHalfPi;

// The centre of two coordinates: their sum halved as a division (toward zero), taken wide so
// that it cannot overflow.
Fixed Centre(Fixed a, Fixed b) { return static_cast<Fixed>((static_cast<int64_t>(a) + b) / 2); }

// A point coordinate: the centre plus or minus a radius, taken wide and saturated, so a spiral
// whose bounds span the coordinate range stays inside it instead of wrapping round.
Fixed Offset(Fixed centre, int64_t delta) { return SaturateFixed(centre + delta); }

}  // namespace

bool BuildSpiral(int16_t object, int16_t turns) {
  if (turns < 0) return false;
  const int32_t count = 16 * static_cast<int32_t>(turns);
  if (HostResizeObjectData(object, static_cast<int32_t>(PointListSize(count))) < 0) return false;
  auto* list = static_cast<PointList*>(HostGetObjectData(object));
  ObjectHeader* header = HostGetObjectHeader(object);
  if (!list || !header) return false;

  LongRect b;
  HostGetObjectBounds(&b, object);
  header->kind = OBJ_CURVE;

  // Radius per radian on each axis: half the side over N turns of 2 pi. The halvings are
  // arithmetic shifts, and N x 2 pi is a plain 32-bit product (N is at most 40).
  const Fixed perTurns = turns * kFixedTwoPi;
  // Half a side is taken wide: the side itself may exceed what a Fixed holds.
  const Fixed hr = HostFixedDivide(static_cast<Fixed>((static_cast<int64_t>(b.right) - b.left) >> 1), perTurns);
  const Fixed vr = HostFixedDivide(static_cast<Fixed>((static_cast<int64_t>(b.bottom) - b.top) >> 1), perTurns);
  const Fixed hc = Centre(b.right, b.left);
  const Fixed vc = Centre(b.bottom, b.top);

  list->count = count;
  LongPt* out = list->Points();
  Fixed theta = 0;
  Fixed p = 0;  // horizontal radius where the previous half turn ended
  for (int32_t k = 0; k < 2 * turns; ++k) {
    // Which side of each axis this half turn runs on: +1 on even half turns, -1 on odd ones.
    const Fixed d = HostFractCosine(theta) < 0 ? -1 : 1;
    const Fixed s = HostFractSine(theta + kQuarterTurn) < 0 ? -1 : 1;
    const Fixed a = HostFixedMultiply(theta + kQuarterTurn, vr);  // vertical radius at the quarter
    const Fixed r = HostFixedMultiply(theta + kHalfTurn, hr);     // horizontal radius at the end

    LongPt* q = out + 8 * k;
    q[0] = {vc, Offset(hc, int64_t(d) * p)};
    q[1] = q[0];
    q[3] = {Offset(vc, int64_t(s) * a), hc};
    q[2] = q[4] = q[5] = q[3];
    q[7] = {vc, Offset(hc, -int64_t(d) * r)};
    q[6] = q[7];
    q[1].v = Offset(q[1].v, int64_t(s) * HostFixedMultiply(a, kArm));
    q[2].h = Offset(q[2].h, int64_t(d) * HostFixedMultiply(p, kArm));
    q[5].h = Offset(q[5].h, -int64_t(d) * HostFixedMultiply(r, kArm));
    q[6].v = Offset(q[6].v, int64_t(s) * HostFixedMultiply(a, kArm));

    p = r;
    theta += kHalfTurn;
  }
  HostObjectChanged(object);
  return true;
}

bool MakeSpiralAt(const ObjectRequest& request, int16_t turns) {
  const int16_t object = request.object;
  const LongPt at{request.bounds.top, request.bounds.left};
  // The unit square the spiral is built in lies right of and below the point, or left of and
  // above it where the coordinate range ends within a unit.
  auto from = [](Fixed c) { return c > INT32_MAX - kFixedOne ? c - kFixedOne : c; };
  const LongRect unit{from(at.v), from(at.h), from(at.v) + kFixedOne, from(at.h) + kFixedOne};
  HostSetObjectBounds(&unit, object);
  if (!BuildSpiral(object, turns)) return false;
  HostPlaceObjectAt(object, &at, 3);

  // Making the object a curve must not lose what the build left in the kind-specific words.
  ObjectHeader* header = HostGetObjectHeader(object);
  if (!header) return false;
  const int32_t kindLong = header->kindLong;
  const uint16_t kindWord1 = header->kindWord1;
  const uint16_t kindWord2 = header->kindWord2;
  LongRect placed;
  HostGetObjectBounds(&placed, object);
  HostSetObjectKind(OBJ_CURVE, object);
  header = HostGetObjectHeader(object);
  if (!header) return false;
  header->kindLong = kindLong;
  header->kindWord1 = kindWord1;
  header->kindWord2 = kindWord2;
  HostSetObjectBounds(&placed, object);
  HostFinishNewObject(object);
  return true;
}

}  // namespace spiral
