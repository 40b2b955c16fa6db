/*
 * Connects the host's fixed-point, fraction and ratio services to the functions in arith, keeping
 * no state of its own; most bindings pass their arguments straight through, and the rest first
 * deal with null pointers or values out of range.
 */
#include "arith.h"
#include "bind.h"

namespace hostapp {

void BindArithmetic() {
  using S = Host::State;
  Bind<HostFractSine>([](S&, Fixed a) -> Fract { return arith::FractSine(a); });
  Bind<HostFractCosine>([](S&, Fixed a) -> Fract { return arith::FractCosine(a); });
  Bind<HostFixedAtan2>([](S&, Fixed dx, Fixed dy) -> Fixed { return arith::FixedAtan2(dx, dy); });
  Bind<HostFractSqrt>([](S&, int32_t x) -> Fract { return arith::FractSqrt(x); });
  Bind<HostFixedRatio>([](S&, int16_t n, int16_t d) -> Fixed { return arith::FixedRatio(n, d); });
  Bind<HostFixedMultiply>([](S&, Fixed a, Fixed b) -> Fixed { return arith::FixedMultiply(a, b); });
  Bind<HostLongToFixed>([](S&, int32_t n) -> Fixed { return arith::LongToFixed(n); });
  Bind<HostFixedDivide>([](S&, Fixed a, Fixed b) -> Fixed { return arith::FixedDivide(a, b); });
  Bind<HostFixedToRatio>([](S& s, Fixed v, int16_t* n, int16_t* d) {
    // The result goes to locals first, so a caller may pass null for either half and still get the
    // other.
    int16_t num = 0, den = 1;
    arith::FixedToRatio(v, &num, &den);
    if (n) *n = num;
    if (d) *d = den;
  });
  Bind<HostFixedToShort>([](S&, Fixed v) -> int16_t { return arith::FixedToShort(v); });
  Bind<HostLongPtDistance>([](S& s, const LongPt* a, const LongPt* b) -> Fixed {
    // Both points are dereferenced below, so a null one is reported under this service's number
    // and answered with 0.
    if (!a || !b) {
      s.Fail(HostLongPtDistance.kNumber, "null point");
      return 0;
    }
    return arith::LongPtDistance(*a, *b);
  });
  Bind<HostRealToFixed>([](S&, long double v) -> Fixed { return arith::RealToFixed(v); });
  Bind<HostFixedToReal>([](S&, Fixed v) -> long double { return arith::FixedToReal(v); });
  Bind<HostFractMultiply>([](S&, int32_t a, int32_t b) -> int32_t { return arith::FractMultiply(a, b); });
  Bind<HostFractDivide>([](S&, int32_t a, int32_t b) -> int32_t { return arith::FractDivide(a, b); });
  Bind<HostExtendedToFract>([](S&, long double v) -> Fract {
    // Any value of the 2.30 range [-2, 2) (a cosine or sine of a rotation, a parameter in
    // [0, 1)); values outside saturate to its ends, and a NaN gives 0.
    if (v != v) return 0;
    // Checked before scaling because 2 would become 2^31, one more than an int32_t holds; -2
    // becomes exactly INT32_MIN.
    if (v >= 2) return INT32_MAX;
    if (v <= -2) return INT32_MIN;
    // The factor is 2^30 / 2^16 = 16384, so 0.5 becomes 8192, whose 16.16 form 0x20000000 is 0.5
    // in 2.30.
    return arith::RealToFixed(v * (kFractOne / static_cast<long double>(kFixedOne)));
  });
}

}  // namespace hostapp
