// The silhouette function the host's root finder samples, and its 16.16 products.
#include <climits>
#include <cstdlib>

#include "extrude.h"

namespace extrude {
namespace {

// Differences and sums wrap as 32-bit values, as the products' inputs always have.
Fixed Minus(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
Fixed Plus(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

bool StrictFraction(Fixed x) { return x > 0 && x < kOne; }

}  // namespace

RunState& Run() {
  static RunState state;
  return state;
}

Fixed FractionProduct(Fixed a, Fixed b) {
  if (a == kOne) return b;
  if (b == kOne) return a;
  const uint32_t lo = (static_cast<uint32_t>(a) & 0xFFFF) * (static_cast<uint32_t>(b) & 0xFFFF);
  return static_cast<Fixed>(lo >> 16);
}

Fixed SignedFractionProduct(Fixed a, Fixed b) {
  if (b == kOne) return a;
  const uint32_t magnitude = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
  const uint32_t f = static_cast<uint32_t>(b) & 0xFFFF;
  const uint32_t product = (magnitude >> 16) * f + (((magnitude & 0xFFFF) * f) >> 16);
  return a < 0 ? static_cast<Fixed>(0u - product) : static_cast<Fixed>(product);
}

Fixed GeneralProduct(Fixed a, Fixed b) {
  if (a == 0 || b == 0) return 0;
  if (a == kOne) return b;
  if (b == kOne) return a;
  const bool fa = StrictFraction(a), fb = StrictFraction(b);
  if (fa && fb) return FractionProduct(a, b);
  if (fb) return SignedFractionProduct(a, b);
  if (fa) return SignedFractionProduct(b, a);
  return HostFixedMultiply(a, b);
}

namespace {

// The intercept of the tangent line (direction `along`, `across`) through `at` on the axis the
// selector names: at − (along / across) · other; saturated as the search expects when the
// tangent runs parallel to that axis or the product saturates.
int32_t Intercept(Fixed along, Fixed across, Fixed at, Fixed other) {
  Fixed r = 0;
  bool saturated = across == 0;
  if (!saturated) {
    r = GeneralProduct(HostFixedDivide(along, across), other);
    saturated = r == INT32_MIN || r == INT32_MAX;
  }
  if (saturated) {
    if (along >= 0) return INT32_MIN;
    return r == INT32_MAX ? INT32_MIN : INT32_MAX;
  }
  return Minus(at, r);
}

}  // namespace
}  // namespace extrude

DX_EXTRUDE_EXPORT int32_t BezierPerspectiveProc(Fixed t, void* controls) {
  using namespace extrude;
  const LongPt* p = static_cast<const LongPt*>(controls);
  const Fixed u = Minus(kOne, t);
  const Fixed uu = FractionProduct(u, u), ut = FractionProduct(u, t), tt = FractionProduct(t, t);
  const Fixed ut2 = Plus(ut, ut);
  // The tangent divided by 3.
  const Fixed tv = Plus(Plus(SignedFractionProduct(Minus(p[1].v, p[0].v), uu), SignedFractionProduct(Minus(p[2].v, p[1].v), ut2)),
                        SignedFractionProduct(Minus(p[3].v, p[2].v), tt));
  if (!Run().perspective) return tv;
  const Fixed th = Plus(Plus(SignedFractionProduct(Minus(p[1].h, p[0].h), uu), SignedFractionProduct(Minus(p[2].h, p[1].h), ut2)),
                        SignedFractionProduct(Minus(p[3].h, p[2].h), tt));
  LongPt pt{};
  HostBezierPoint(p, t, &pt);
  if (Run().selector == 1) return Intercept(tv, th, pt.v, pt.h);
  return Intercept(th, tv, pt.h, pt.v);
}
