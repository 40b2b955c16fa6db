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

// Rounds to nearest, halves away from zero, saturating, without roundl. The comparisons first
// are those of the rounded value with the range's ends (2147483646.5 rounds to the largest
// value); a NaN gives 0, infinities the ends. Then the conversion in the current rounding mode
// (to nearest, ties to even: one x87 instruction, arith.cpp is built without errno for math)
// gives an integer within one of v; below 2^31 in magnitude v less that integer is exact, so the
// remainder puts the halves away from zero (and would mend any other mode's integer too).
int32_t SaturateReal(long double v) {
  if (!(v < 2147483646.5L)) return v >= 2147483646.5L ? static_cast<int32_t>(kMax) : 0;
  if (v <= -2147483647.5L) return static_cast<int32_t>(kMin);
  int64_t n = std::llrint(v);
  const long double f = v - static_cast<long double>(n);
  if (f > 0.5L || (f == 0.5L && v > 0)) {
    ++n;
  } else if (f < -0.5L || (f == -0.5L && v < 0)) {
    --n;
  }
  return static_cast<int32_t>(n);
}

// The nearest integer to a value of which y (>= 0, below 2^52) is an estimate good to far less
// than the guard: false when y lies within the guard of a half, where the estimate cannot
// decide and the exact computation must. Away from the halves every rounding rule agrees.
constexpr double kHalfGuard = 1.0 / 1024;
bool RoundedClearOfHalves(double y, int32_t* out) {
  const int64_t t = static_cast<int64_t>(y);
  const double f = y - static_cast<double>(t);
  if (std::fabs(f - 0.5) < kHalfGuard) return false;
  *out = static_cast<int32_t>(f > 0.5 ? t + 1 : t);
  return true;
}

// num / den rounded to nearest (halves away from zero); den != 0. Every dividend here is a
// 32-bit value shifted by at most 30 bits or a product of two 32-bit values, at most 2^62 in
// magnitude, so it and half a 32-bit divisor added to it fit in 64 bits: no 128-bit division.
int32_t DivRound(int64_t num, int64_t den) {
  const bool negative = (num < 0) != (den < 0);
  const uint64_t n = num < 0 ? 0 - static_cast<uint64_t>(num) : static_cast<uint64_t>(num);
  const uint64_t d = den < 0 ? 0 - static_cast<uint64_t>(den) : static_cast<uint64_t>(den);
  const int64_t q = static_cast<int64_t>((n + d / 2) / d);
  return Saturate(negative ? -q : q);
}

int32_t DivideSaturating(int64_t num, int64_t den) {
  if (den == 0) return num < 0 ? static_cast<int32_t>(kMin) : static_cast<int32_t>(kMax);
  return DivRound(num, den);
}

// One Fixed angle unit in radians: the Fixed constant pi is exactly a half turn.
constexpr long double kPiL = 3.141592653589793238462643383279502884L;
constexpr long double kRadiansPerUnit = kPiL / kFixedPi;
constexpr double kRadiansPerUnitD = static_cast<double>(kRadiansPerUnit);
constexpr double kUnitsPerRadianD = static_cast<double>(kFixedPi / kPiL);
constexpr double kFractOneD = kFractOne;

// The defining values: sin(m units) as the nearest Fract, m in [0, kFixedHalfPi], computed in
// extended precision; a quarter turn is exactly 1.
Fract ExactSineUnits(int64_t m) {
  if (m == kFixedHalfPi) return kFractOne;
  return SaturateReal(std::sin(m * kRadiansPerUnit) * kFractOne);
}

// Sine and cosine of a Fixed angle, reduced to a quarter turn first so that the quadrant
// boundaries fall on exact multiples of kFixedHalfPi and the results are exact there. Within
// the quarter turn, rest units from its start, the two magnitudes are sin(rest) and
// sin(quarter - rest): the sine takes the first in quadrants 0 and 2, the cosine (the sine a
// quarter turn on) the second. One double sincos gives both, the second as cos(rest), to some
// 1e-15, while a Fract unit is 1e-9: each is taken unless it lies within the guard of a half,
// where ExactSineUnits decides (the host tests show both ways equal at every angle).
SineCosine SineCosineOf(int64_t angle) {
  int64_t turn = angle % kFixedTwoPi;
  if (turn < 0) turn += kFixedTwoPi;
  const int64_t quadrant = turn / kFixedHalfPi;
  const int64_t rest = turn % kFixedHalfPi;
  double sd = 0, cd = 1;
  sincos(static_cast<double>(rest) * kRadiansPerUnitD, &sd, &cd);
  int32_t a = 0, b = 0;  // sin(rest), sin(quarter - rest)
  if (!RoundedClearOfHalves(sd * kFractOneD, &a)) a = ExactSineUnits(rest);
  if (rest == 0) {
    b = kFractOne;
  } else if (!RoundedClearOfHalves(cd * kFractOneD, &b)) {
    b = ExactSineUnits(kFixedHalfPi - rest);
  }
  switch (quadrant) {
    case 0: return {a, b};
    case 1: return {b, -a};
    case 2: return {-a, -b};
    default: return {-b, a};
  }
}

// Tools ask for the cosine and then the sine of one angle (or the other way round): the pair is
// kept for the next call. The values are a pure function of the angle, so the one entry can
// never be stale; the host serves its tools on one thread (docs/windows-subset.md).
struct {
  bool valid = false;
  Fixed angle = 0;
  SineCosine values{};
} g_lastAngle;

SineCosine CachedSineCosine(Fixed angle) {
  if (!g_lastAngle.valid || g_lastAngle.angle != angle) {
    g_lastAngle.values = SineCosineOf(angle);
    g_lastAngle.angle = angle;
    g_lastAngle.valid = true;
  }
  return g_lastAngle.values;
}

}  // namespace

SineCosine FractSineCosine(Fixed angle) { return SineCosineOf(angle); }

Fract FractSine(Fixed angle) { return CachedSineCosine(angle).sine; }

Fract FractCosine(Fixed angle) { return CachedSineCosine(angle).cosine; }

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
    // The angle in doubles is good to some 1e-10 units; near a half the extended-precision
    // quotient decides, as everywhere else it would give the same.
    const double units = std::atan2(static_cast<double>(y), static_cast<double>(x)) * kUnitsPerRadianD;
    if (!RoundedClearOfHalves(units, &a)) {
      const long double r = std::atan2(static_cast<long double>(y), static_cast<long double>(x));
      a = SaturateReal(r / kRadiansPerUnit);
    }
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
  return DivideSaturating(int64_t{numerator} * kFixedOne, denominator);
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
  return DivideSaturating(int64_t{a} * kFixedOne, b);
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
  // As FixedMultiply: the exact 64-bit product, its magnitude rounded by a shift.
  const int64_t product = int64_t{a} * b;
  const uint64_t magnitude = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
  const int64_t q = static_cast<int64_t>((magnitude + kFractOne / 2) >> 30);
  return Saturate(product < 0 ? -q : q);
}

Fract FractDivide(Fract a, Fract b) {
  return DivideSaturating(int64_t{a} * kFractOne, b);
}

}  // namespace hostapp::arith
