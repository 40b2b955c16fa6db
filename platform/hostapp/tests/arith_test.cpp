// The fixed-point services, called by number as a tool calls them.
#include <algorithm>
#include <climits>
#include <random>
#include <vector>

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

}  // namespace
}  // namespace hostapp::testing
