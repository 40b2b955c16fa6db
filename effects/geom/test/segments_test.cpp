// Crossing of two straight segments and the box tests.
#include "geom/segments.h"

#include "fake_host.h"
#include "test_util.h"

namespace dx::geom {
namespace {

using testing::P;

struct SegmentCase {
  const char* what;
  LongPt a[2];
  LongPt b[2];
  bool crosses;
  Fract tA, tB;
  int16_t error;
};

TEST(IntersectSegments, TableOfCases) {
  constexpr Fract kHalf = kParamOne / 2, kQuarter = kParamOne / 4;
  const SegmentCase cases[] = {
      {"an X", {P(0, 0), P(10, 10)}, {P(0, 10), P(10, 0)}, true, kHalf, kHalf, 0},
      {"T: B starts on A", {P(0, 0), P(8, 0)}, {P(2, 0), P(2, 5)}, true, kQuarter, 0, 0},
      {"A starts on B", {P(2, 0), P(2, 5)}, {P(0, 0), P(8, 0)}, true, 0, kQuarter, 0},
      {"B ends on A: the end point is excluded", {P(0, 0), P(8, 0)}, {P(2, 5), P(2, 0)}, false,
       0, 0, 0},
      {"end points touch", {P(0, 0), P(5, 5)}, {P(5, 5), P(9, 0)}, false, 0, 0, 0},
      {"start points meet", {P(0, 0), P(5, 5)}, {P(0, 0), P(9, 1)}, true, 0, 0, 0},
      {"apart", {P(0, 0), P(1, 1)}, {P(5, 0), P(6, -3)}, false, 0, 0, 0},
      {"parallel", {P(0, 0), P(10, 0)}, {P(0, 1), P(10, 1)}, false, 0, 0, 0},
      {"collinear overlap: meet on an edge", {P(0, 0), P(10, 0)}, {P(5, 0), P(15, 0)}, false, 0,
       0, kErrorEdge},
      {"collinear, B a single point", {P(0, 0), P(10, 0)}, {P(5, 0), P(5, 0)}, false, 0, 0, 0},
  };
  fake::FakeHost host;
  for (const SegmentCase& c : cases) {
    int16_t error = 0;
    Fract t[2];
    IntersectSegments(c.a, c.b, t, error);
    EXPECT_EQ(error, c.error) << c.what;
    if (c.crosses) {
      EXPECT_EQ(t[0], c.tA) << c.what;
      EXPECT_EQ(t[1], c.tB) << c.what;
    } else {
      EXPECT_EQ(t[0], kNoCrossing) << c.what;
      EXPECT_EQ(t[1], kNoCrossing) << c.what;
    }
  }
}

TEST(IntersectSegments, ExactAtEveryScale) {
  fake::FakeHost host;
  constexpr Fract kHalf = kParamOne / 2;
  // Tiny: segments of 1/65536 unit still cross, and one nearly parallel pair a few units
  // apart in direction is not taken as parallel.
  const SegmentCase cases[] = {
      {"the full coordinate range", {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}},
       {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}}, true, kHalf, kHalf, 0},
      {"wider than 32768 units", {P(-20000, 0), P(20000, 0)}, {P(0, -20000), P(0, 20000)}, true,
       kHalf, kHalf, 0},
      {"a tiny X", {{0, 0}, {2, 2}}, {{2, 0}, {0, 2}}, true, kHalf, kHalf, 0},
      {"nearly parallel, crossing", {{0, 0}, {0, 1000000}}, {{-1, 0}, {1, 1000000}}, true, kHalf,
       kHalf, 0},
      {"tiny collinear overlap", {{0, 0}, {0, 4}}, {{0, 2}, {0, 6}}, false, 0, 0, kErrorEdge},
      {"tiny parallel, one unit apart", {{0, 0}, {0, 4}}, {{1, 0}, {1, 4}}, false, 0, 0, 0},
  };
  for (const SegmentCase& c : cases) {
    int16_t error = 0;
    Fract t[2];
    IntersectSegments(c.a, c.b, t, error);
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(t[0], c.crosses ? c.tA : kNoCrossing) << c.what;
    EXPECT_EQ(t[1], c.crosses ? c.tB : kNoCrossing) << c.what;
  }
}

TEST(Boxes, SegmentBoxMeetAndInside) {
  fake::FakeHost host;
  const LongPt pair[2] = {P(10, 2), P(-3, 7)};
  LongRect box;
  SegmentBox(pair, &box);
  EXPECT_EQ(box, (LongRect{P(0, 2).v, P(-3, 0).h, P(0, 7).v, P(10, 0).h}));

  const LongRect a{0, 0, 10, 10}, touching{10, 10, 20, 20}, apart{11, 0, 20, 10}, in{2, 2, 8, 8};
  EXPECT_EQ(BoxesMeet(&a, &touching), 1);
  EXPECT_EQ(BoxesMeet(&a, &apart), 0);
  EXPECT_EQ(BoxInside(&a, &in), 1);
  EXPECT_EQ(BoxInside(&a, &a), 1);
  EXPECT_EQ(BoxInside(&in, &a), 0);
}

}  // namespace
}  // namespace dx::geom
