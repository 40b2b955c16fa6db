// Fixed-point arithmetic of the host, one function per numbered service.
//
// Rules that hold for every function here (docs/host.md repeats them for tool writers):
// - Results are rounded to nearest, halves away from zero, and saturate at the ends of the
//   32-bit range instead of wrapping. Division by zero saturates in the sign of the dividend
//   (0 / 0 gives the largest positive value).
// - Angles are Fixed radians in which the Fixed constants pi/2, pi and 2 pi are exact quarter,
//   half and whole turns, so sine and cosine are exactly 0 and exactly 1 on the axes.
#pragma once

#include <cstdint>

#include "host/geometry.h"

namespace hostapp::arith {

Fract FractSine(Fixed angle);
Fract FractCosine(Fixed angle);
struct SineCosine {
  Fract sine, cosine;
};
// Both at once: the values FractSine and FractCosine give, bit for bit.
SineCosine FractSineCosine(Fixed angle);
// atan2(dy, dx) in (-pi, pi] with v growing downward; exact on the axes and exactly
// antisymmetric: Atan2(-dx, -dy) differs from Atan2(dx, dy) by exactly kFixedPi.
Fixed FixedAtan2(Fixed dx, Fixed dy);
Fract FractSqrt(Fract x);
Fixed FixedRatio(int16_t numerator, int16_t denominator);
Fixed FixedMultiply(Fixed a, Fixed b);
Fixed LongToFixed(int32_t n);
Fixed FixedDivide(Fixed a, Fixed b);
// Nearest fraction with both terms in 16 bits; the denominator is positive.
void FixedToRatio(Fixed value, int16_t* numerator, int16_t* denominator);
int16_t FixedToShort(Fixed value);
Fixed LongPtDistance(const LongPt& a, const LongPt& b);
Fixed RealToFixed(long double value);
long double FixedToReal(Fixed value);
Fract FractMultiply(Fract a, Fract b);
Fract FractDivide(Fract a, Fract b);

// The point k thirds (k = 1 or 2) of the way from a to b, to the nearest unit. A third never
// falls on a half, so nearest needs no tie rule, and integers give what the exact value rounded
// gives: (3a + k(b - a)) / 3 rounded is floor((3a + k(b - a) + 1) / 3). It lies between a and b,
// so it always fits.
inline Fixed ThirdsOfTheWay(Fixed a, Fixed b, int k) {
  const int64_t n = 3 * int64_t{a} + k * (int64_t{b} - a) + 1;
  const int64_t q = n / 3;
  return static_cast<Fixed>(n % 3 < 0 ? q - 1 : q);
}

}  // namespace hostapp::arith
