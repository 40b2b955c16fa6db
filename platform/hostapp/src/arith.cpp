#include "arith.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace hostapp::arith {
namespace {

constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kMin = std::numeric_limits<int32_t>::min();

int32_t Saturate(int64_t v) {
  if (v > kMax) return static_cast<int32_t>(kMax);
  if (v < kMin) return static_cast<int32_t>(kMin);
  return static_cast<int32_t>(v);
}

int32_t SaturateReal(long double v) {
  if (std::isnan(v)) return 0;
  long double r = std::round(v);  // halves away from zero
  if (r >= static_cast<long double>(kMax)) return static_cast<int32_t>(kMax);
  if (r <= static_cast<long double>(kMin)) return static_cast<int32_t>(kMin);
  return static_cast<int32_t>(r);
}

// num / den rounded to nearest (halves away from zero); den != 0. 128-bit so that a shifted
// dividend never overflows.
int32_t DivRound(__int128 num, __int128 den) {
  bool negative = (num < 0) != (den < 0);
  __int128 n = num < 0 ? -num : num;
  __int128 d = den < 0 ? -den : den;
  __int128 q = (n + d / 2) / d;
  if (negative) q = -q;
  if (q > kMax) return static_cast<int32_t>(kMax);
  if (q < kMin) return static_cast<int32_t>(kMin);
  return static_cast<int32_t>(q);
}

int32_t DivideSaturating(__int128 num, __int128 den) {
  if (den == 0) return num < 0 ? static_cast<int32_t>(kMin) : static_cast<int32_t>(kMax);
  return DivRound(num, den);
}

// One Fixed angle unit in radians: the Fixed constant pi is exactly a half turn.
constexpr long double kPiL = 3.141592653589793238462643383279502884L;
constexpr long double kRadiansPerUnit = kPiL / kFixedPi;

// Sine of a Fixed angle, reduced to a quarter turn first so that the quadrant boundaries fall
// on exact multiples of kFixedHalfPi and the result is exact there.
Fract SineOf(int64_t angle) {
  int64_t turn = angle % kFixedTwoPi;
  if (turn < 0) turn += kFixedTwoPi;
  int64_t quadrant = turn / kFixedHalfPi;
  int64_t rest = turn % kFixedHalfPi;
  // sin over the quadrant from its start, by symmetry of the first quadrant.
  long double s;
  switch (quadrant) {
    case 0: s = std::sin(rest * kRadiansPerUnit); break;
    case 1: s = std::sin((kFixedHalfPi - rest) * kRadiansPerUnit); break;
    case 2: s = -std::sin(rest * kRadiansPerUnit); break;
    default: s = -std::sin((kFixedHalfPi - rest) * kRadiansPerUnit); break;
  }
  if (quadrant == 1 && rest == 0) s = 1;
  if (quadrant == 3 && rest == 0) s = -1;
  return SaturateReal(s * kFractOne);
}

}  // namespace

Fract FractSine(Fixed angle) { return SineOf(angle); }

Fract FractCosine(Fixed angle) { return SineOf(static_cast<int64_t>(angle) + kFixedHalfPi); }

Fixed FixedAtan2(Fixed dx, Fixed dy) {
  int64_t x = dx;
  int64_t y = dy;
  if (x == 0 && y == 0) return 0;
  // The half-plane [0, pi): y > 0, or y == 0 with x > 0. The other half is its negation, and
  // its angle is derived by adding or subtracting exactly pi, so antisymmetry holds to the bit.
  bool upper = y > 0 || (y == 0 && x > 0);
  if (!upper) {
    x = -x;
    y = -y;
  }
  Fixed a;
  if (y == 0) {
    a = 0;
  } else if (x == 0) {
    a = kFixedHalfPi;
  } else {
    long double r = std::atan2(static_cast<long double>(y), static_cast<long double>(x));
    a = SaturateReal(r / kRadiansPerUnit);
    if (a >= kFixedPi) a = kFixedPi - 1;  // a vector just above the negative axis stays below pi
    if (a <= 0) a = 1;                    // and one just above the positive axis above 0
  }
  if (upper) return a;
  return a == 0 ? kFixedPi : a - kFixedPi;
}

Fract FractSqrt(Fract x) {
  if (x <= 0) return 0;
  long double r = std::sqrt(static_cast<long double>(x) * kFractOne);
  return SaturateReal(r);
}

Fixed FixedRatio(int16_t numerator, int16_t denominator) {
  return DivideSaturating(static_cast<__int128>(numerator) << 16, denominator);
}

Fixed FixedMultiply(Fixed a, Fixed b) {
  // The product of two 32-bit values is exact in 64 bits (at most 2^62 either way), so the
  // rounding of DivRound by 65536 (halves away from zero) is a shift of the magnitude.
  const int64_t product = int64_t{a} * b;
  const uint64_t magnitude = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
  const int64_t q = static_cast<int64_t>((magnitude + kFixedOne / 2) >> 16);
  return Saturate(product < 0 ? -q : q);
}

Fixed LongToFixed(int32_t n) { return Saturate(static_cast<int64_t>(n) * kFixedOne); }

Fixed FixedDivide(Fixed a, Fixed b) {
  return DivideSaturating(static_cast<__int128>(a) << 16, b);
}

void FixedToRatio(Fixed value, int16_t* numerator, int16_t* denominator) {
  // The nearest fraction p/q with |p| and q within 16 bits. The value is the exact rational
  // |value| / 65536; its convergents come from the continued fraction in integers, and the best
  // approximation within the bound is either the last convergent that fits or the largest
  // semiconvergent between it and the next one, whichever lies nearer (equal: the convergent).
  constexpr int64_t kLimit = 32767;
  const int64_t x = value < 0 ? -static_cast<int64_t>(value) : value;  // x / 65536
  const int64_t unit = kFixedOne;
  if (x >= kLimit * unit) {
    *numerator = static_cast<int16_t>(value < 0 ? -kLimit : kLimit);
    *denominator = 1;
    return;
  }
  int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;  // convergents k-2 and k-1
  int64_t n = x, d = unit;                  // the remainder n / d still to expand
  while (d != 0) {
    int64_t a = n / d;
    int64_t p2 = a * p1 + p0, q2 = a * q1 + q0;
    if (p2 > kLimit || q2 > kLimit) {
      // The largest k with k p1 + p0 and k q1 + q0 within the bound (k < a).
      int64_t k = q1 ? (kLimit - q0) / q1 : a;
      if (p1) k = std::min(k, (kLimit - p0) / p1);
      if (k > 0) {
        int64_t ps = k * p1 + p0, qs = k * q1 + q0;
        // |x/u - ps/qs| < |x/u - p1/q1|, cross-multiplied over the positive u qs q1.
        __int128 es = static_cast<__int128>(x) * qs - static_cast<__int128>(ps) * unit;
        __int128 e1 = static_cast<__int128>(x) * q1 - static_cast<__int128>(p1) * unit;
        if (es < 0) es = -es;
        if (e1 < 0) e1 = -e1;
        if (es * q1 < e1 * qs) {
          p1 = ps;
          q1 = qs;
        }
      }
      break;
    }
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    int64_t r = n - a * d;
    n = d;
    d = r;
  }
  if (q1 == 0) {
    p1 = 0;
    q1 = 1;
  }
  *numerator = static_cast<int16_t>(value < 0 ? -p1 : p1);
  *denominator = static_cast<int16_t>(q1);
}

int16_t FixedToShort(Fixed value) {
  int32_t r = FixedRound(value);
  if (r > 32767) return 32767;
  if (r < -32768) return -32768;
  return static_cast<int16_t>(r);
}

Fixed LongPtDistance(const LongPt& a, const LongPt& b) {
  long double dv = static_cast<long double>(b.v) - a.v;
  long double dh = static_cast<long double>(b.h) - a.h;
  return SaturateReal(std::sqrt(dv * dv + dh * dh));
}

Fixed RealToFixed(long double value) { return SaturateReal(value * kFixedOne); }

long double FixedToReal(Fixed value) { return static_cast<long double>(value) / kFixedOne; }

Fract FractMultiply(Fract a, Fract b) {
  return DivRound(static_cast<__int128>(a) * b, kFractOne);
}

Fract FractDivide(Fract a, Fract b) {
  return DivideSaturating(static_cast<__int128>(a) << 30, b);
}

}  // namespace hostapp::arith
