// The fixed-point services, called by number as a tool calls them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "arith.h"

#include "hostapp/testing/kit.h"
#include "host/services.h"

namespace hostapp::testing {
namespace {

using HostTest = dxtest::HostKit;
using dxtest::FreshDir;

class ArithTest : public HostTest {
 protected:
  void SetUp() override { StartHost(); }
  int32_t Call2(int service, intptr_t a, intptr_t b) { return static_cast<int32_t>(Call(service, {a, b})); }
  int32_t Call1(int service, intptr_t a) { return static_cast<int32_t>(Call(service, {a})); }
};

constexpr Fixed kOne = 0x10000;

TEST_F(ArithTest, Atan2IsExactOnTheAxesAndDiagonalsInEveryQuadrant) {
  struct Case { Fixed dx, dy, angle; };
  const Case cases[] = {
      {kOne, 0, 0},                       {0, kOne, kFixedHalfPi},
      {-kOne, 0, kFixedPi},               {0, -kOne, -kFixedHalfPi},
      {kOne, kOne, kFixedPi / 4},         {-kOne, kOne, 3 * kFixedPi / 4},
      {-kOne, -kOne, -3 * kFixedPi / 4},  {kOne, -kOne, -kFixedPi / 4},
      {0, 0, 0},                          {INT32_MIN, 0, kFixedPi},
      {5 * kOne, 0, 0},                   {0, INT32_MIN, -kFixedHalfPi},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call2(HostFixedAtan2.kNumber, c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
  }
}

TEST_F(ArithTest, Atan2IsExactlyAntisymmetricAndInRange) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> any(-0x7FFFFFFF, 0x7FFFFFFF);
  std::uniform_int_distribution<int32_t> small(-3, 3);
  for (int i = 0; i < 20000; ++i) {
    // Mix large values with vectors hugging the axes, where rounding could break the symmetry.
    Fixed dx = i % 2 ? any(rng) : small(rng);
    Fixed dy = i % 3 ? any(rng) : small(rng);
    if (dx == 0 && dy == 0) continue;
    int32_t a = Call2(HostFixedAtan2.kNumber, dx, dy);
    int32_t b = Call2(HostFixedAtan2.kNumber, -dx, -dy);
    ASSERT_GT(a, -kFixedPi);
    ASSERT_LE(a, kFixedPi);
    int32_t diff = a - b;
    ASSERT_TRUE(diff == kFixedPi || diff == -kFixedPi) << dx << "," << dy << ": " << a << " vs " << b;
  }
}

TEST_F(ArithTest, SineAndCosineAreExactAtTheQuarterTurns) {
  struct Case { Fixed angle; Fract sine, cosine; };
  const Case cases[] = {
      {0, 0, kFractOne},
      {kFixedHalfPi, kFractOne, 0},
      {kFixedPi, 0, -kFractOne},
      {-kFixedHalfPi, -kFractOne, 0},
      {kFixedTwoPi, 0, kFractOne},
      {3 * kFixedHalfPi, -kFractOne, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call1(HostFractSine.kNumber, c.angle), c.sine) << c.angle;
    EXPECT_EQ(Call1(HostFractCosine.kNumber, c.angle), c.cosine) << c.angle;
  }
  // Off the axes the value is the nearest Fract: sin(pi/6) = 0.5 within one unit of the angle.
  EXPECT_NEAR(Call1(HostFractSine.kNumber, kFixedPi / 6), kFractOne / 2, 20000);
}

TEST_F(ArithTest, DivisionByZeroSaturatesInTheSignOfTheDividend) {
  EXPECT_EQ(Call2(HostFixedDivide.kNumber, 3 * kOne, 0), INT32_MAX);
  EXPECT_EQ(Call2(HostFixedDivide.kNumber, -3 * kOne, 0), INT32_MIN);
  EXPECT_EQ(Call2(HostFixedDivide.kNumber, 0, 0), INT32_MAX);
  EXPECT_EQ(Call2(HostFixedRatio.kNumber, 5, 0), INT32_MAX);
  EXPECT_EQ(Call2(HostFixedRatio.kNumber, -5, 0), INT32_MIN);
  EXPECT_EQ(Call2(HostFractDivide.kNumber, kFractOne, 0), INT32_MAX);
  // A quotient too large for 16.16 saturates as well instead of wrapping.
  EXPECT_EQ(Call2(HostFixedDivide.kNumber, 0x7FFF0000, kOne / 2), INT32_MAX);
}

TEST_F(ArithTest, ProductsAndQuotientsRoundToNearest) {
  struct Case { int service; intptr_t a, b; int32_t want; };
  const Case cases[] = {
      {HostFixedMultiply.kNumber, 3 * kOne / 2, 2 * kOne, 3 * kOne},
      {HostFixedMultiply.kNumber, -3 * kOne / 2, 2 * kOne, -3 * kOne},
      {HostFixedMultiply.kNumber, 1, kOne / 2, 1},  // half a unit rounds away from zero
      {HostFixedDivide.kNumber, kOne, 3 * kOne, 21845},
      {HostFixedDivide.kNumber, 2 * kOne, 3 * kOne, 43691},
      {HostFixedRatio.kNumber, 1, 3, 21845},
      {HostFixedRatio.kNumber, -7, 2, -7 * kOne / 2},
      {HostFractMultiply.kNumber, 10 * kOne, kFractOne / 2, 5 * kOne},
      {HostFractDivide.kNumber, kFractOne / 2, kFractOne, kFractOne / 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int32_t>(Call(c.service, {c.a, c.b})), c.want)
        << Host::ServiceName(c.service) << "(" << c.a << ", " << c.b << ")";
  }
  EXPECT_EQ(Call1(HostLongToFixed.kNumber, 7), 7 * kOne);
  EXPECT_EQ(Call1(HostLongToFixed.kNumber, 40000), INT32_MAX);
  EXPECT_EQ(Call1(HostFractSqrt.kNumber, kFractOne), kFractOne);
  EXPECT_EQ(Call1(HostFractSqrt.kNumber, kFractOne / 4), kFractOne / 2);
  EXPECT_EQ(Call1(HostFractSqrt.kNumber, -5), 0);
}

TEST_F(ArithTest, FixedToShortRoundsHalvesUpwardAlsoBelowZero) {
  struct Case { Fixed value; int16_t want; };
  const Case cases[] = {
      {0x00018000, 2},             // 1.5
      {0x00014000, 1},             // 1.25
      {0x00008000, 1},             // 0.5
      {static_cast<Fixed>(0xFFFF8000), 0},   // -0.5
      {static_cast<Fixed>(0xFFFE8000), -1},  // -1.5
      {static_cast<Fixed>(0xFFFEC000), -1},  // -1.25
      {static_cast<Fixed>(0xFFFE4000), -2},  // -1.75
      {0x7FFFFFFF, 32767},         // past the 16-bit range saturates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int16_t>(Call1(HostFixedToShort.kNumber, c.value)), c.want) << std::hex << c.value;
  }
}

TEST_F(ArithTest, RealsTravelByAddressAndRatiosFitSixteenBits) {
  long double real = 2.75L;
  EXPECT_EQ(Call(HostRealToFixed.kNumber, {reinterpret_cast<intptr_t>(&real)}), 2 * kOne + 3 * kOne / 4);
  long double out = 0;
  Call(HostFixedToReal.kNumber, {-kOne / 4, reinterpret_cast<intptr_t>(&out)});
  EXPECT_EQ(out, -0.25L);

  int16_t num = 0, den = 0;
  Call(HostFixedToRatio.kNumber, {3 * kOne / 4, reinterpret_cast<intptr_t>(&num), reinterpret_cast<intptr_t>(&den)});
  EXPECT_EQ(num, 3);
  EXPECT_EQ(den, 4);

  LongPt a{0, 0}, b{4 * kOne, 3 * kOne};
  EXPECT_EQ(Call2(HostLongPtDistance.kNumber, reinterpret_cast<intptr_t>(&a), reinterpret_cast<intptr_t>(&b)), 5 * kOne);
}


// The product's rounding in 64-bit integers against the exact quotient of the 128-bit product:
// every pair of edge values (the range's ends, the halves either side of a unit) and random pairs.
TEST_F(ArithTest, FixedProductsAreTheExactQuotientRounded) {
  auto exact = [](int32_t a, int32_t b) {
    __int128 n = static_cast<__int128>(a) * b;
    const bool negative = n < 0;
    __int128 q = ((negative ? -n : n) + 0x8000) / 0x10000;
    if (negative) q = -q;
    return static_cast<int32_t>(std::clamp<__int128>(q, INT32_MIN, INT32_MAX));
  };
  std::vector<int32_t> values = {INT32_MIN, INT32_MIN + 1, INT32_MAX, 0, 1, -1, 0x7FFF, 0x8000, 0x8001, -0x8000,
                                 -0x8001, kOne, -kOne, 3 * kOne / 2, 46341 * 256, -46341 * 256};
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 2000; ++i) values.push_back(i % 2 ? any(rng) : any(rng) >> (i % 31));
  for (size_t i = 0; i < values.size(); ++i) {
    for (size_t j = 0; j < values.size(); j += i < 16 ? 1 : 97) {
      const int32_t a = values[i], b = values[j];
      ASSERT_EQ(Call2(HostFixedMultiply.kNumber, a, b), exact(a, b)) << a << " x " << b;
    }
  }
}


// The Fract product and the quotients in 64 bits against the exact 128-bit quotient rounded
// (halves away from zero, saturating; a zero divisor in the sign of the dividend), on the edge
// values and random pairs of FixedProductsAreTheExactQuotientRounded's kind.
TEST_F(ArithTest, FractProductsAndQuotientsAreTheExactQuotientRounded) {
  auto rounded = [](__int128 n, __int128 d) {
    if (d == 0) return n < 0 ? INT32_MIN : INT32_MAX;
    const bool negative = (n < 0) != (d < 0);
    const __int128 an = n < 0 ? -n : n, ad = d < 0 ? -d : d;
    __int128 q = (an + ad / 2) / ad;
    if (negative) q = -q;
    return static_cast<int32_t>(std::clamp<__int128>(q, INT32_MIN, INT32_MAX));
  };
  struct Service {
    int number;
    __int128 (*dividend)(int32_t a, int32_t b);
    __int128 (*divisor)(int32_t a, int32_t b);
  };
  const Service services[] = {
      {HostFractMultiply.kNumber, [](int32_t a, int32_t b) { return static_cast<__int128>(a) * b; },
       [](int32_t, int32_t) { return static_cast<__int128>(kFractOne); }},
      {HostFixedDivide.kNumber, [](int32_t a, int32_t) { return static_cast<__int128>(a) << 16; },
       [](int32_t, int32_t b) { return static_cast<__int128>(b); }},
      {HostFractDivide.kNumber, [](int32_t a, int32_t) { return static_cast<__int128>(a) << 30; },
       [](int32_t, int32_t b) { return static_cast<__int128>(b); }},
  };
  std::vector<int32_t> values = {INT32_MIN, INT32_MIN + 1, INT32_MAX, 0, 1, -1, 2, -2, 3, 0x7FFF, 0x8000, -0x8000,
                                 kOne, -kOne, kFractOne, -kFractOne, kFractOne / 2 + 1, 0x20000000, -0x20000000};
  std::mt19937 rng(13);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 1500; ++i) values.push_back(i % 2 ? any(rng) : any(rng) >> (i % 31));
  for (const Service& svc : services) {
    for (size_t i = 0; i < values.size(); ++i) {
      for (size_t j = 0; j < values.size(); j += i < 19 ? 1 : 89) {
        const int32_t a = values[i], b = values[j];
        ASSERT_EQ(Call2(svc.number, a, b), rounded(svc.dividend(a, b), svc.divisor(a, b)))
            << Host::ServiceName(svc.number) << "(" << a << ", " << b << ")";
      }
    }
  }
  for (int n : {-32768, -7, -1, 0, 1, 5, 32767}) {
    for (int d : {-32768, -3, -1, 0, 1, 2, 3, 32767}) {
      ASSERT_EQ(Call2(HostFixedRatio.kNumber, n, d), rounded(static_cast<__int128>(n) << 16, d)) << n << "/" << d;
    }
  }
}

// The sine, cosine, angle and real-to-Fixed services were first computed in extended precision
// all through (sinl of the reduced angle, atan2l, roundl); their faster forms must give the same
// bits. These are those first forms, kept as the reference.
namespace extended {

int32_t Rounded(long double v) {
  if (std::isnan(v)) return 0;
  const long double r = std::round(v);
  if (r >= static_cast<long double>(INT32_MAX)) return INT32_MAX;
  if (r <= static_cast<long double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

constexpr long double kRadiansPerUnit = 3.141592653589793238462643383279502884L / kFixedPi;

Fract Sine(int64_t angle) {
  int64_t turn = angle % kFixedTwoPi;
  if (turn < 0) turn += kFixedTwoPi;
  const int64_t quadrant = turn / kFixedHalfPi, rest = turn % kFixedHalfPi;
  long double s;
  switch (quadrant) {
    case 0: s = std::sin(rest * kRadiansPerUnit); break;
    case 1: s = std::sin((kFixedHalfPi - rest) * kRadiansPerUnit); break;
    case 2: s = -std::sin(rest * kRadiansPerUnit); break;
    default: s = -std::sin((kFixedHalfPi - rest) * kRadiansPerUnit); break;
  }
  if (quadrant == 1 && rest == 0) s = 1;
  if (quadrant == 3 && rest == 0) s = -1;
  return Rounded(s * kFractOne);
}

Fixed Atan2(Fixed dx, Fixed dy) {
  int64_t x = dx, y = dy;
  if (x == 0 && y == 0) return 0;
  const bool upper = y > 0 || (y == 0 && x > 0);
  if (!upper) x = -x, y = -y;
  Fixed a;
  if (y == 0) {
    a = 0;
  } else if (x == 0) {
    a = kFixedHalfPi;
  } else {
    a = Rounded(std::atan2(static_cast<long double>(y), static_cast<long double>(x)) / kRadiansPerUnit);
    if (a >= kFixedPi) a = kFixedPi - 1;
    if (a <= 0) a = 1;
  }
  if (upper) return a;
  return a == 0 ? kFixedPi : a - kFixedPi;
}

}  // namespace extended

// Every angle of a turn either way (every quadrant and rest the reduction can give), and the
// ends of the range; the services in both orders a tool asks them, so the kept pair is checked
// too.
TEST_F(ArithTest, SineAndCosineAreTheExtendedValuesAtEveryAngle) {
  std::vector<int64_t> angles = {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1};
  for (int64_t a = -kFixedTwoPi; a < kFixedTwoPi; ++a) angles.push_back(a);
  for (int64_t a : angles) {
    const Fixed angle = static_cast<Fixed>(a);
    const Fract sine = extended::Sine(angle), cosine = extended::Sine(int64_t{angle} + kFixedHalfPi);
    const arith::SineCosine both = arith::FractSineCosine(angle);
    ASSERT_EQ(both.sine, sine) << angle;
    ASSERT_EQ(both.cosine, cosine) << angle;
  }
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 4000; ++i) {
    const Fixed angle = i % 2 ? any(rng) : static_cast<Fixed>(i * 97);
    const bool cosineFirst = i % 3 != 0;
    const int first = cosineFirst ? HostFractCosine.kNumber : HostFractSine.kNumber;
    const int second = cosineFirst ? HostFractSine.kNumber : HostFractCosine.kNumber;
    const Fract a = Call1(first, angle), b = Call1(second, angle);
    const Fract sine = extended::Sine(angle), cosine = extended::Sine(int64_t{angle} + kFixedHalfPi);
    ASSERT_EQ(cosineFirst ? b : a, sine) << angle;
    ASSERT_EQ(cosineFirst ? a : b, cosine) << angle;
  }
}

TEST_F(ArithTest, Atan2IsTheExtendedValue) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int32_t> small(-300, 300);
  std::uniform_int_distribution<int> shift(0, 31);
  for (int i = 0; i < 300000; ++i) {
    Fixed dx = any(rng) >> shift(rng), dy = any(rng) >> shift(rng);
    if (i % 5 == 0) dx = small(rng);
    if (i % 7 == 0) dy = small(rng);
    ASSERT_EQ(arith::FixedAtan2(dx, dy), extended::Atan2(dx, dy)) << dx << "," << dy;
  }
}

// Rounding without roundl: ties either way of zero, the values beside them, the range's ends
// and what lies just inside and outside them, infinities and NaN, then random values of every
// magnitude and random fractions at the halves.
TEST_F(ArithTest, RealToFixedRoundsAsTheExtendedRoundingDid) {
  const long double ulp = std::ldexp(1.0L, -40);
  std::vector<long double> values = {0.0L, -0.0L, 0.5L, -0.5L, 1.5L, -1.5L, 2.5L, -2.5L,
                                     std::ldexp(1.0L, -17), -std::ldexp(1.0L, -17),
                                     std::ldexp(3.0L, -17), -std::ldexp(3.0L, -17),
                                     32767.99999L, -32768.0L, -32768.00001L, 32768.0L, 1e30L, -1e30L,
                                     HUGE_VALL, -HUGE_VALL, std::nanl(""), -std::nanl(""),
                                     std::numeric_limits<long double>::denorm_min(),
                                     std::numeric_limits<long double>::max(),
                                     -std::numeric_limits<long double>::max()};
  for (long double edge : {2147483646.5L, 2147483647.0L, 2147483647.5L, -2147483647.5L, -2147483648.0L,
                           -2147483648.5L, 0.5L, -0.5L, 1073741823.5L, -1073741824.5L}) {
    for (long double d : {-ulp, 0.0L, ulp}) values.push_back((edge + d) / 65536);
    values.push_back(std::nextafter(edge, 0.0L) / 65536);
    values.push_back(std::nextafter(edge, edge * 2) / 65536);
  }
  std::mt19937_64 rng(3);
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits = rng();
    long double v;
    if (i % 2) {
      // Any sign, mantissa and exponent from 2^-20 to 2^20 (units up to past the range).
      const int e = static_cast<int>(rng() % 41) - 20;
      v = std::ldexp(static_cast<long double>(bits >> 1) / std::ldexp(1.0L, 63), e);
    } else {
      // A Fixed value's half plus a hair either way, or the half itself.
      const int64_t n = static_cast<int32_t>(bits);
      const int hair = static_cast<int>(bits >> 40) % 3 - 1;
      v = (n + 0.5L + hair * std::ldexp(1.0L, -30)) / 65536;
    }
    values.push_back(bits >> 63 ? -v : v);
  }
  for (long double v : values) {
    ASSERT_EQ(arith::RealToFixed(v), extended::Rounded(v * 65536)) << static_cast<double>(v);
  }
}

}  // namespace
}  // namespace hostapp::testing
