// The stroke's arithmetic and outline on the real host's Fixed and Fract services.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "hostapp/testing/kit.h"
#include "inkflow_core.h"

namespace {

using dxtest::U;
using dxtest::XY;
using inkflow::Settings;
using inkflow::StepResult;
using inkflow::StrokeState;

class InkflowCoreTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }

  static double Units(Fixed f) { return f / 65536.0; }
  static double Gap(const StepResult& r) {
    return std::hypot(Units(r.left.v - r.right.v), Units(r.left.h - r.right.h));
  }
};

TEST_F(InkflowCoreTest, RawPressuresReadAsTheStrokeUsesThem) {
  const struct {
    int32_t raw;
    int16_t usable;
  } cases[] = {{-7, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 3}, {4, 4}, {5, 5}, {60, 60}, {61, 60}, {40000, 60}};
  for (const auto& c : cases) EXPECT_EQ(inkflow::UsablePressure(c.raw), c.usable) << c.raw;
}

TEST_F(InkflowCoreTest, ThePressureIndexIsTheFirstPressureDescriptor) {
  auto description = [](std::initializer_list<std::pair<int, uint16_t>> types) {
    std::vector<uint8_t> d(inkflow::kDescriptionSize, 0);
    for (auto [index, type] : types) std::memcpy(&d[20 + 6 * index], &type, 2);
    return d;
  };
  EXPECT_EQ(inkflow::PressureIndex(description({{0, 4}, {1, 5}, {2, 1}}).data()), 2);
  EXPECT_EQ(inkflow::PressureIndex(description({{3, 1}, {5, 1}}).data()), 3);
  EXPECT_EQ(inkflow::PressureIndex(description({{6, 1}}).data()), 6);
  // None among the seven: word 0 (the buffer past index 6 is not searched).
  EXPECT_EQ(inkflow::PressureIndex(description({{0, 4}, {1, 5}}).data()), 0);
  auto beyond = description({});
  const uint16_t one = 1;
  std::memcpy(&beyond[20 + 6 * 7], &one, 2);
  EXPECT_EQ(inkflow::PressureIndex(beyond.data()), 0);
}

TEST_F(InkflowCoreTest, AStepNeedsTwoWholeUnitsOneWayOrTheOther) {
  const Settings settings;
  const struct {
    double dx, dy;
    bool steps;
  } cases[] = {{1.99, 1.99, false}, {-1.99, 1.5, false}, {0, 0, false}, {2, 0, true}, {0, -2, true}, {1.5, 2.5, true}};
  for (const auto& c : cases) {
    StrokeState s;
    s.last = XY(50, 50);
    StepResult r;
    EXPECT_EQ(inkflow::Step(s, settings, XY(50 + c.dx, 50 + c.dy), &r), c.steps) << c.dx << "," << c.dy;
    EXPECT_EQ(s.steps, c.steps ? 1 : 0);
    EXPECT_EQ(s.last, c.steps ? XY(50 + c.dx, 50 + c.dy) : XY(50, 50));
  }
}

// The edges lie across the way, on the traveller's left and right, a full width apart whichever
// way the stroke goes (straight up and down as well).
TEST_F(InkflowCoreTest, EdgePointsLieAcrossTheWayAFullWidthApart) {
  Settings settings;
  settings.maximum = 10;
  settings.minimum = 10;  // every step exactly 10 wide
  const struct {
    double dx, dy;
    double leftX, leftY;  // the left point's offset from the centre
  } cases[] = {{10, 0, 0, -5}, {-10, 0, 0, 5}, {0, 10, 5, 0}, {0, -10, -5, 0}};
  for (const auto& c : cases) {
    StrokeState s;
    s.last = XY(100, 100);
    StepResult r;
    ASSERT_TRUE(inkflow::Step(s, settings, XY(100 + c.dx, 100 + c.dy), &r));
    EXPECT_EQ(r.left, XY(100 + c.leftX, 100 + c.leftY)) << c.dx << "," << c.dy;
    EXPECT_EQ(r.right, XY(100 - c.leftX, 100 - c.leftY)) << c.dx << "," << c.dy;
    // The first stretch starts at itself.
    EXPECT_EQ(r.lastLeft, r.left);
    EXPECT_EQ(r.lastRight, r.right);
  }
}

TEST_F(InkflowCoreTest, SpeedWidthsFromSlowToFast) {
  // Steps of 2 units stay near the maximum with sensitivity 1; steps of 200 units fall to the
  // minimum with the default 7; in between the width falls with the logarithm of the speed.
  const struct {
    int16_t sensitivity;
    double step;
    int32_t width;  // after ten steps
  } cases[] = {{1, 2, 14}, {7, 2, 14}, {7, 8, 7}, {7, 20, 3}, {7, 200, 1}, {1, 200, 11}};
  for (const auto& c : cases) {
    Settings settings{15, 1, c.sensitivity};
    StrokeState s;
    s.last = XY(0, 0);
    for (int i = 1; i <= 10; ++i) ASSERT_TRUE(inkflow::Step(s, settings, XY(c.step * i, 0), nullptr));
    EXPECT_EQ(s.width, c.width) << "sensitivity " << c.sensitivity << ", steps of " << c.step;
  }
}

TEST_F(InkflowCoreTest, PressureWidensAlongTheSCurveAndIsSmoothed) {
  const Settings settings{15, 1, 7};
  // The raw width: k = 270 / 7 - 1, (maximum + 1) / (1 + k e^(-0.15 p)).
  const double k = 270.0 / 7.0 - 1.0;
  double previous = 0;
  for (int16_t p : {5, 10, 20, 30, 40, 50, 60}) {
    StrokeState s;
    s.pressure = p;
    Fixed raw = 0;
    inkflow::PressureWidth(s, settings, &raw);
    const double expected = 16.0 / (1.0 + k * std::exp(-0.15 * p));
    EXPECT_NEAR(Units(raw), expected, 1.0 / 65536) << p;
    EXPECT_GT(Units(raw), previous);
    previous = Units(raw);
  }
  EXPECT_LT(previous, 16.0);
  EXPECT_GT(previous, 15.0);
  // At a steady 60 the history fills: 2R/7 at first, R (clamped to 15) after six steps.
  StrokeState s;
  s.pressure = 60;
  s.last = XY(0, 0);
  const int32_t widths[] = {4, 6, 9, 11, 13, 15, 15};
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(inkflow::Step(s, settings, XY(4.0 * (i + 1), 0), nullptr));
    EXPECT_EQ(s.width, widths[i]) << "step " << i + 1;
  }
}

TEST_F(InkflowCoreTest, PressureThreeOrFourKeepsTheWidthAndTheSpeedHistory) {
  const Settings settings{15, 1, 7};
  StrokeState s;
  s.last = XY(0, 0);
  s.pressure = 3;  // a first step with no width to keep: the clamp gives the minimum
  ASSERT_TRUE(inkflow::Step(s, settings, XY(4, 0), nullptr));
  EXPECT_EQ(s.width, 1);
  s.pressure = 0;
  ASSERT_TRUE(inkflow::Step(s, settings, XY(6, 0), nullptr));
  const int32_t speedWidth = s.width;
  const Fixed v1 = s.horiz[0];
  s.pressure = 4;
  ASSERT_TRUE(inkflow::Step(s, settings, XY(60, 0), nullptr));  // a long step, but no new width
  EXPECT_EQ(s.width, speedWidth);
  EXPECT_EQ(s.horiz[0], v1);  // the last speed step's average, repeated
  EXPECT_EQ(s.horiz[1], v1);
}

TEST_F(InkflowCoreTest, APolygonRunsDownTheLeftEdgeAndBackUpTheRight) {
  const LongPt left[] = {XY(0, 0), XY(1, 0), XY(2, 0)};
  const LongPt right[] = {XY(0, 5), XY(1, 5), XY(2, 5)};
  const std::vector<LongPt> expected = {XY(0, 0), XY(1, 0), XY(2, 0), XY(2, 5), XY(1, 5), XY(0, 5), XY(0, 0)};
  EXPECT_EQ(dxtest::Text(inkflow::PolygonOutline(left, right, 3)), dxtest::Text(expected));
  EXPECT_TRUE(inkflow::PolygonOutline(left, right, 0).empty());
}

TEST_F(InkflowCoreTest, ACapMirrorsTheControlsScaledByTheGapOverTheChord) {
  // a runs right along y = 0 (chord 30), b comes back along y = 10 (chord 30); the gap is 10.
  const LongPt a[] = {XY(0, 0), XY(10, 0), XY(20, 0), XY(30, 0)};
  const LongPt b[] = {XY(30, 10), XY(20, 10), XY(10, 10), XY(0, 10)};
  LongPt q[4];
  inkflow::Cap(a, b, q);
  EXPECT_EQ(q[0], XY(30, 0));
  EXPECT_EQ(q[3], XY(30, 10));
  // g = 10 / 30: the controls stand a third of the control arm beyond the ends, on the edges' lines.
  EXPECT_EQ(q[1].v, 0);
  EXPECT_EQ(q[2].v, U(10));
  EXPECT_NEAR(Units(q[1].h), 30 + 10.0 / 3, 1e-4);  // g is a Fixed
  EXPECT_NEAR(Units(q[2].h), 30 + 10.0 / 3, 1e-4);  // g is a Fixed

  // A piece shorter than 1/256 counts as g = 1: the control is mirrored as it is.
  const LongPt dot[] = {XY(0, 0), XY(0, 0), {U(0) - 100, U(0)}, {U(0) + 100, U(0)}};
  inkflow::Cap(dot, b, q);
  EXPECT_EQ(q[1], (LongPt{300, 0}));  // end (0, 100 units of 1/65536) mirrored over the control
}

TEST_F(InkflowCoreTest, TheCurveOutlineJoinsTheEdgesWithTwoCaps) {
  const LongPt left[] = {XY(0, 0), XY(10, 0), XY(20, 0), XY(30, 0), XY(30, 0), XY(40, 0), XY(50, 0), XY(60, 0)};
  const LongPt right[] = {XY(0, 10), XY(20, 10), XY(40, 10), XY(60, 10)};
  const std::vector<LongPt> out = inkflow::CurveOutline(left, 8, right, 4);
  ASSERT_EQ(out.size(), 8u + 4u + 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], left[i]);
  // End cap from the left end to the right end, then the right curve backwards.
  EXPECT_EQ(out[8], XY(60, 0));
  EXPECT_EQ(out[11], XY(60, 10));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[12 + i], right[3 - i]);
  // Start cap from the right start back to the left start; both caps bulge outward.
  EXPECT_EQ(out[16], XY(0, 10));
  EXPECT_EQ(out[19], XY(0, 0));
  EXPECT_GT(out[9].h, U(60));
  EXPECT_GT(out[10].h, U(60));
  EXPECT_LT(out[17].h, 0);
  EXPECT_LT(out[18].h, 0);
  // Lists that are not whole pieces make no curve outline.
  EXPECT_TRUE(inkflow::CurveOutline(left, 7, right, 4).empty());
  EXPECT_TRUE(inkflow::CurveOutline(left, 8, right, 0).empty());
}

}  // namespace
