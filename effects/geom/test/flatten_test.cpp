// Flattening of cubics: step counts, dropped points and the lists it appends to.
#include "flatten.h"

#include <cstdlib>

#include "fake_host.h"
#include "geom/crossings.h"
#include "geom/lists.h"
#include "test_util.h"

namespace dx::geom {
namespace {

using testing::P;

TEST(FlattenCubic, StepsFollowHowFarTheArmsReach) {
  fake::FakeHost host;
  const struct {
    const char* what;
    LongPt c[4];
    int32_t steps;
  } cases[] = {
      {"control points on the chord", {P(0, 0), P(10, 0), P(20, 0), P(30, 0)}, 20},
      {"arms five times the chord", {P(0, 0), P(0, 25), P(10, 25), P(10, 0)}, 100},
      {"arms twice the chord", {P(0, 0), P(0, 10), P(10, 10), P(10, 0)}, 40},
      {"arms ten times the chord: capped", {P(0, 0), P(0, 50), P(10, 50), P(10, 0)}, 100},
      // A chord under 1/64 unit, but arms that reach 50 units out: steps for a 1/16-unit stray.
      {"chord under 1/64 unit", {P(0, 0), P(50, 0), P(50, 0), {100, 0}}, 25},
      // A quarter circle of radius 8000: 20 steps would stray by 6 units from the curve.
      {"large quarter circle: within 1/16 unit", {P(8000, 0), P(8000, 4418), P(4418, 8000), P(0, 8000)}, 211},
  };
  for (const auto& c : cases) EXPECT_EQ(FlattenSteps(c.c), c.steps) << c.what;
}

TEST(FlattenCubic, KeepsEndPointsAndDropsPointsCloserThanASixtyFourth) {
  fake::FakeHost host;
  const LongPt straight[4] = {P(0, 0), P(10, 0), P(20, 0), P(30, 0)};
  Polyline line;
  FlattenInto(straight, line);
  ASSERT_EQ(line.points.size(), 21u);
  for (size_t i = 0; i < line.params.size(); ++i) {
    EXPECT_EQ(line.params[i], static_cast<Fract>((i * 65536 / 20) << 14)) << i;
  }
  EXPECT_EQ(line.params.back(), kParamOne);
  EXPECT_EQ(line.points.back(), straight[3]);
  EXPECT_EQ(line.points[10], P(15, 0));
  EXPECT_EQ(PointOnCubic(straight, kParamOne / 2), P(15, 0));

  // Points bunched at the start: those within 1/64 unit of the last one kept are dropped; a
  // cubic smaller than a unit drops only those within a 64th of its own size, so it keeps its
  // shape (700 units of 1/65536 across: a 64th is 10).
  const struct {
    LongPt c[4];
    int32_t closeEnough;
  } cases[] = {
      {{P(0, 0), P(0, 0), P(0, 0), P(30, 0)}, 1024},
      {{{0, 0}, {0, 0}, {0, 0}, {500, 700}}, 10},
  };
  for (const auto& c : cases) {
    Polyline dot;
    FlattenInto(c.c, dot);
    EXPECT_GT(dot.points.size(), 2u);
    EXPECT_LT(dot.points.size(), 21u);
    EXPECT_EQ(dot.params.front(), 0);
    EXPECT_EQ(dot.params.back(), kParamOne);
    EXPECT_EQ(dot.points.back(), c.c[3]);
    for (size_t i = 1; i + 1 < dot.points.size(); ++i) {
      const bool apart = std::abs(dot.points[i].v - dot.points[i - 1].v) >= c.closeEnough ||
                         std::abs(dot.points[i].h - dot.points[i - 1].h) >= c.closeEnough;
      EXPECT_TRUE(apart) << c.closeEnough << " point " << i;
    }
  }
}

TEST(FlattenCubic, AppendsToListsThatGrowFortyAtATime) {
  fake::FakeHost host;
  const LongPt loop[4] = {P(0, 0), P(0, 25), P(10, 25), P(10, 0)};
  Polyline line;
  FlattenInto(loop, line);
  ASSERT_GT(line.points.size(), 81u);

  int16_t error = 0;
  Handle points = NewPointList(error);
  Handle params = NewParameterList(error);
  ASSERT_EQ(host.Block(points).size(), 328u);
  ASSERT_EQ(host.Block(params).size(), 164u);
  ASSERT_TRUE(FlattenCubic(loop, points, params, error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(testing::Points(points), line.points);
  const auto* p = reinterpret_cast<const int32_t*>(host.Block(params).data());
  ASSERT_EQ(p[0], static_cast<int32_t>(line.params.size()));
  EXPECT_EQ(std::vector<Fract>(p + 1, p + 1 + p[0]), line.params);
  // Grown at 40 and at 80 entries: room for 120.
  EXPECT_EQ(host.Block(points).size(), 8u + 8 * 120);
  EXPECT_EQ(host.Block(params).size(), 4u + 4 * 120);
}

TEST(FlattenCubic, FailedGrowthReportsOutOfMemory) {
  fake::FakeHost host;
  const LongPt loop[4] = {P(0, 0), P(0, 25), P(10, 25), P(10, 0)};
  int16_t error = 0;
  Handle points = NewPointList(error);
  Handle params = NewParameterList(error);
  host.FailAllocationAfter(1);
  EXPECT_FALSE(FlattenCubic(loop, points, params, error));
  EXPECT_EQ(error, kErrorMemory);
  EXPECT_EQ(testing::Points(points).size(), 40u);  // what was appended before stays intact
}

}  // namespace
}  // namespace dx::geom
