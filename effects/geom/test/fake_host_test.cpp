// The fake host's angle service: the inside tests depend on its exact antisymmetry.
#include <random>

#include "fake_host.h"
#include "test_util.h"

namespace dx::geom::fake {
namespace {

TEST(FakeHostAtan2, AxesAreExact) {
  EXPECT_EQ(FixedAtan2(65536, 0), 0);
  EXPECT_EQ(FixedAtan2(0, 65536), kFixedHalfPi);  // v grows downward
  // With dy = 0 and dx < 0 the vector is in the computed half's mirror image, so its angle is 0
  // plus pi, not -pi.
  EXPECT_EQ(FixedAtan2(-65536, 0), kFixedPi);
  EXPECT_EQ(FixedAtan2(0, -65536), -kFixedHalfPi);
}

TEST(FakeHostAtan2, NegationIsExactlyHalfATurnAndRangeIsOpenBelow) {
  std::mt19937 rng(7);
  // INT32_MIN is left out because both coordinates are negated below, and its negation overflows
  // int32_t.
  std::uniform_int_distribution<int32_t> any(INT32_MIN + 1, INT32_MAX);
  std::uniform_int_distribution<int32_t> small(-3, 3);
  for (int i = 0; i < 200000; ++i) {
    // Mix huge vectors with ones hugging the axes, where rounding is closest to the range ends.
    const bool hug = i % 2 == 0;
    const int32_t dx = hug ? (i % 4 == 0 ? any(rng) : small(rng)) : any(rng);
    const int32_t dy = hug ? (i % 4 == 0 ? small(rng) : any(rng)) : any(rng);
    // The zero vector answers 0 both ways, so its difference could not be pi.
    if (dx == 0 && dy == 0) continue;
    const Fixed a = FixedAtan2(dx, dy);
    const Fixed b = FixedAtan2(-dx, -dy);
    ASSERT_GT(a, -kFixedPi) << dx << "," << dy;
    ASSERT_LE(a, kFixedPi) << dx << "," << dy;
    // The sign depends on which of the two vectors lies in the lower half-plane.
    ASSERT_TRUE(a - b == kFixedPi || a - b == -kFixedPi) << dx << "," << dy << ": " << a << " " << b;
  }
}

TEST(FakeHostArithmetic, RoundsAndSaturates) {
  EXPECT_EQ(FixedMultiply(3 * 65536, 65536 / 2), 3 * 65536 / 2);
  // 65536 / 3 is 21845.33, which rounds down.
  EXPECT_EQ(FixedDivide(65536, 3 * 65536), 21845);
  EXPECT_EQ(FixedDivide(5, 0), INT32_MAX);
  EXPECT_EQ(FixedDivide(-5, 0), INT32_MIN);
  // A Fract times a Fixed stays Fixed: 2^29 * 655360 / 2^30 = 327680.
  EXPECT_EQ(FractMultiply(kParamOne / 2, 10 * 65536), 5 * 65536);
  EXPECT_EQ(FractDivide(kParamOne / 4, kParamOne / 2), kParamOne / 2);
  EXPECT_EQ(ExtendedToFract(0.25L), kParamOne / 4);
  EXPECT_EQ(LongPtDistance({0, 0}, {3 * 65536, 4 * 65536}), 5 * 65536);
}

TEST(FakeHostWalker, PassesBothEndPointsExactly) {
  const LongPt cubic[4] = {{1, 2}, {3 * 65536, 40 * 65536}, {-7 * 65536, 9 * 65536}, {11, -13}};
  const std::vector<LongPt> pts = WalkPoints(cubic);
  // The walker takes at least 4 steps, hence 5 points; this polygon, about 84 units long, gets 43
  // steps.
  ASSERT_GE(pts.size(), 5u);
  EXPECT_EQ(pts.front(), cubic[0]);
  EXPECT_EQ(pts.back(), cubic[3]);
}

}  // namespace
}  // namespace dx::geom::fake
