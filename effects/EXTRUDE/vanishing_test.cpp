// The silhouette function and its products, on the real host's arithmetic.
#include <gtest/gtest.h>

#include <climits>

#include "extrude.h"
#include "hostapp/testing/kit.h"

namespace {

using dxtest::U;
using extrude::kOne;

class PerspectiveTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
  void TearDown() override {
    extrude::Run() = extrude::RunState{};
    HostKit::TearDown();
  }
};

TEST_F(PerspectiveTest, Products) {
  struct Case {
    Fixed (*product)(Fixed, Fixed);
    Fixed a, b, want;
  };
  const Case cases[] = {
      {extrude::FractionProduct, 0x8000, 0x8000, 0x4000},
      {extrude::FractionProduct, kOne, 0x1234, 0x1234},
      {extrude::FractionProduct, 0x1234, kOne, 0x1234},
      {extrude::FractionProduct, 0, kOne, 0},
      {extrude::FractionProduct, 0xFFFF, 0xFFFF, 0xFFFE},
      {extrude::SignedFractionProduct, -3 * kOne, 0x8000, -0x18000},
      {extrude::SignedFractionProduct, -7, kOne, -7},
      {extrude::SignedFractionProduct, -1, 0x8000, 0},  // toward zero
      {extrude::SignedFractionProduct, 1, 0x8000, 0},
      {extrude::SignedFractionProduct, INT32_MAX, 0xFFFF, 0x7FFF7FFF},
      {extrude::SignedFractionProduct, INT32_MIN, 0x8000, -0x40000000},
      {extrude::SignedFractionProduct, 5 * kOne, 0, 0},
      {extrude::GeneralProduct, 0, 3 * kOne, 0},
      {extrude::GeneralProduct, -2 * kOne, 0, 0},
      {extrude::GeneralProduct, kOne, -5, -5},
      {extrude::GeneralProduct, -5, kOne, -5},
      {extrude::GeneralProduct, 0x4000, 0x8000, 0x2000},
      {extrude::GeneralProduct, 3 * kOne, 0x8000, 0x18000},
      {extrude::GeneralProduct, 0x8000, -3 * kOne, -0x18000},
      {extrude::GeneralProduct, -0x8000, 0x8000, -0x4000},
      {extrude::GeneralProduct, 2 * kOne, 3 * kOne, 6 * kOne},
      {extrude::GeneralProduct, -2 * kOne, -3 * kOne, 6 * kOne},
  };
  for (const Case& c : cases) EXPECT_EQ(c.product(c.a, c.b), c.want) << std::hex << c.a << " x " << c.b;
}

LongPt P(double v, double h) { return LongPt{U(v), U(h)}; }

TEST_F(PerspectiveTest, ParallelRunAnswersTheTangentsV) {
  LongPt seg[4] = {P(0, 0), P(30, 10), P(30, 20), P(0, 30)};
  EXPECT_EQ(BezierPerspectiveProc(0, seg), U(30));
  EXPECT_EQ(BezierPerspectiveProc(kOne, seg), U(-30));
  EXPECT_EQ(BezierPerspectiveProc(kOne / 2, seg), 0);
}

TEST_F(PerspectiveTest, PerspectiveInterceptsAndSaturation) {
  extrude::Run().perspective = 1;
  struct Case {
    uint8_t selector;
    LongPt seg[4];
    int32_t want;
  };
  const Fixed tiny = 1;
  const Case cases[] = {
      // The tangent at t = 0 runs through the origin: both intercepts are 0.
      {1, {P(10, 10), P(20, 20), P(30, 40), P(40, 50)}, 0},
      {0, {P(10, 10), P(20, 20), P(30, 40), P(40, 50)}, 0},
      // v at h = 0 of the tangent line through (10, 10) with slope 2: 10 - 2 * 10.
      {1, {P(10, 10), P(30, 20), P(30, 40), P(40, 50)}, U(-10)},
      // h at v = 0 of the same line: 10 - 10 / 2.
      {0, {P(10, 10), P(30, 20), P(30, 40), P(40, 50)}, U(5)},
      // No h change (selector 1) or no v change (selector 0): saturated by the other's sign.
      {1, {P(10, 10), P(20, 10), P(30, 40), P(40, 50)}, INT32_MIN},
      {1, {P(10, 10), P(0, 10), P(30, 40), P(40, 50)}, INT32_MAX},
      {0, {P(10, 10), P(10, 20), P(30, 40), P(40, 50)}, INT32_MIN},
      {0, {P(10, 10), P(10, 0), P(30, 40), P(40, 50)}, INT32_MAX},
      // The product saturates: positive r with tv < 0 still answers 0x80000000, negative r
      // with tv < 0 answers 0x7FFFFFFF.
      {1, {P(0, 100), LongPt{U(1000), U(100) + tiny}, P(30, 40), P(40, 50)}, INT32_MIN},
      {1, {P(0, 100), LongPt{U(-1000), U(100) - tiny}, P(30, 40), P(40, 50)}, INT32_MIN},
      {1, {P(0, 100), LongPt{U(-1000), U(100) + tiny}, P(30, 40), P(40, 50)}, INT32_MAX},
  };
  for (const Case& c : cases) {
    extrude::Run().selector = c.selector;
    EXPECT_EQ(BezierPerspectiveProc(0, const_cast<LongPt*>(c.seg)), c.want)
        << "selector " << int(c.selector) << " " << dxtest::Text(c.seg[1]);
  }
}

}  // namespace
