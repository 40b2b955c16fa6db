// Crossing searches: exact results on small figures, and the same crossings in the same order as
// the plain pairwise search on random outlines.
#include "geom/crossings.h"

#include <random>

#include "fake_host.h"
#include "geom/inside.h"
#include "geom/lists.h"
#include "reference.h"
#include "shapes.h"
#include "test_util.h"

namespace dx::geom {
namespace {

using testing::Entries;
using testing::P;

constexpr Fract kHalf = kParamOne / 2;

std::vector<LongPt> Square(int32_t h, int32_t v, int32_t size) {
  return {P(h, v), P(h + size, v), P(h + size, v + size), P(h, v + size), P(h, v)};
}

TEST(FindPolygonCrossings, OverlappingSquaresCrossTwiceInOrderAlongA) {
  fake::FakeHost host;
  const Handle a = host.NewPointList(Square(0, 0, 10));
  const Handle b = host.NewPointList(Square(5, 5, 10));
  int16_t error = 0;
  const Handle list = FindPolygonCrossings(a, b, error);
  EXPECT_EQ(error, 0);
  // A's right edge (segment 2) meets B's top edge (segment 1) at (10,5); A's bottom edge
  // (segment 3, running left) meets B's left edge (segment 4, running up) at (5,10).
  const std::vector<IntersectionEntry> expected = {{kHalf, 2, kHalf, 1}, {kHalf, 3, kHalf, 4}};
  EXPECT_EQ(Entries(list), expected);
  EXPECT_EQ(UnitCount(list), 4);
}

TEST(FindPolygonCrossings, CrossingAtAVertexOfAIsFoundOnceOnTheSegmentStartingThere) {
  fake::FakeHost host;
  // A's vertex (5,0) lies on B's vertical line.
  const Handle a = host.NewPointList({P(0, -5), P(5, 0), P(10, -5)});
  const Handle b = host.NewPointList({P(5, -10), P(5, 10)});
  int16_t error = 0;
  const std::vector<IntersectionEntry> expected = {{0, 2, kHalf, 1}};
  EXPECT_EQ(Entries(FindPolygonCrossings(a, b, error)), expected);
}

TEST(FindPolygonCrossings, ShapesMeetingOnAnEdgeReportIt) {
  fake::FakeHost host;
  const Handle a = host.NewPointList(Square(0, 0, 10));
  const Handle b = host.NewPointList(Square(10, 3, 10));  // shares part of A's right edge
  int16_t error = 0;
  FindPolygonCrossings(a, b, error);
  EXPECT_EQ(error, kErrorEdge);
}

TEST(FindPolygonCrossings, NoCrossingIsHandleZeroAndSegmentsTouchingAtEndsDoNotCross) {
  fake::FakeHost host;
  int16_t error = 0;
  const Handle a = host.NewPointList(Square(0, 0, 10));
  EXPECT_EQ(FindPolygonCrossings(a, host.NewPointList(Square(50, 50, 5)), error), 0u);
  EXPECT_EQ(FindPolygonCrossings(host.NewPointList({P(0, 0), P(5, 5)}),
                                 host.NewPointList({P(9, 0), P(5, 5)}), error),
            0u);
  EXPECT_EQ(FindPolygonCrossings(host.NewPointList({}), a, error), 0u);
  EXPECT_EQ(error, 0);
}

// Answers the number of crossings, so that callers can make sure their cases find some.
size_t ExpectSameAsPairwise(const std::vector<LongPt>& a, const std::vector<LongPt>& b,
                            bool curve, const char* what) {
  auto& host = fake::FakeHost::Current();
  int16_t refError = 0, error = 0;
  const std::vector<IntersectionEntry> expected = curve
                                                      ? reference::CurveCrossings(a, b, refError)
                                                      : reference::PolygonCrossings(a, b, refError);
  const Handle ha = host.NewPointList(a), hb = host.NewPointList(b);
  const Handle list = curve ? FindCurveCrossings(ha, hb, error) : FindPolygonCrossings(ha, hb, error);
  EXPECT_EQ(Entries(list), expected) << what;
  EXPECT_EQ(error, refError) << what;
  if (list != 0) HostFreeHandle(list);
  HostFreeHandle(ha);
  HostFreeHandle(hb);
  return expected.size();
}

TEST(FindPolygonCrossings, SameCrossingsInTheSameOrderAsThePairwiseSearch) {
  fake::FakeHost host;
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> off(-30, 30);
  size_t stars = 0, lattice = 0;
  for (int round = 0; round < 30; ++round) {
    const int n = 20 + 37 * round;
    const auto a = shapes::StarPolygon(rng, n, 0, 0, 100, 0.6);
    const auto b = shapes::StarPolygon(rng, n / 2 + 3, off(rng), off(rng), 90, 0.6);
    stars += ExpectSameAsPairwise(a, b, false, "stars");
  }
  for (int round = 0; round < 30; ++round) {
    // Lattice polygons cross at vertices, share edges and repeat tA values; their long edges
    // span many cells of the grid.
    const auto a = shapes::LatticePolygon(rng, 30 + round, 12);
    const auto b = shapes::LatticePolygon(rng, 40, 12);
    lattice += ExpectSameAsPairwise(a, b, false, "lattice");
  }
  EXPECT_GT(stars, 1000u);
  EXPECT_GT(lattice, 5000u);
}

TEST(FindCurveCrossings, SameCrossingsInTheSameOrderAsThePairwiseSearch) {
  fake::FakeHost host;
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> off(-30, 30);
  size_t found = 0;
  for (int round = 0; round < 12; ++round) {
    const int n = 6 + 9 * round;
    const auto a = shapes::StarCurve(rng, n, 0, 0, 100, 0.5, 0.5);
    const auto b = shapes::StarCurve(rng, n / 2 + 3, off(rng), off(rng), 90, 0.5, 0.5);
    found += ExpectSameAsPairwise(a, b, true, "star curves");
  }
  EXPECT_GT(found, 100u);
}

// Four cubics of a circle of radius 50 around (ch, 0), starting at the right.
std::vector<LongPt> Circle50(double ch, double kappa = 0.5523) {
  using shapes::Pt;
  const double r = 50, k = kappa * r;
  return {Pt(ch + r, 0), Pt(ch + r, k),  Pt(ch + k, r),  Pt(ch, r),  Pt(ch, r),  Pt(ch - k, r),
          Pt(ch - r, k), Pt(ch - r, 0),  Pt(ch - r, 0),  Pt(ch - r, -k), Pt(ch - k, -r), Pt(ch, -r),
          Pt(ch, -r),    Pt(ch + k, -r), Pt(ch + r, -k), Pt(ch + r, 0)};
}

TEST(FindCurveCrossings, TwoCirclesCrossTwiceWithCubicParameters) {
  fake::FakeHost host;
  const auto circle = [](double ch) { return Circle50(ch); };
  const Handle a = host.NewPointList(circle(0)), b = host.NewPointList(circle(50));
  int16_t error = 0;
  const std::vector<IntersectionEntry> found = Entries(FindCurveCrossings(a, b, error));
  EXPECT_EQ(error, 0);
  ASSERT_EQ(found.size(), 2u);
  // A crosses B in its first quarter (below the centre line) and its last (above).
  EXPECT_EQ(found[0].segA, 1);
  EXPECT_EQ(found[1].segA, 13);
  EXPECT_EQ(found[0].segB, 5);
  EXPECT_EQ(found[1].segB, 9);
  for (const auto& e : found) {
    EXPECT_GT(e.tA, 0);
    EXPECT_LT(e.tA, kParamOne);
  }
}

// Circles of radius 50 side by side: where the polylines find no crossing, CurvesComeClose tells
// the ones within the flattening's reach (a hair apart or overlapping by a hair) from those
// clearly apart.
TEST(CurvesComeClose, TellsCirclesAHairApartFromCirclesApart) {
  fake::FakeHost host;
  const auto circle = [](double ch) { return Circle50(ch, 0.5522847498); };
  const Handle a = host.NewPointList(circle(0));
  const struct {
    double centre;
    uint8_t close;
  } cases[] = {{100.01, 1}, {99.99, 1}, {101, 0}, {130, 0}};
  for (const auto& c : cases) {
    const Handle b = host.NewPointList(circle(c.centre));
    int16_t error = 0;
    const Handle found = FindCurveCrossings(a, b, error);
    if (found == 0) {
      EXPECT_EQ(CurvesComeClose(a, b), c.close) << c.centre;
    } else {
      EXPECT_EQ(c.close, 1) << c.centre << ": crossings found where the circles are apart";
      HostFreeHandle(found);
    }
    HostFreeHandle(b);
  }
  HostFreeHandle(a);
}

TEST(FindPolygonCrossings, AbortReturnsTheCrossingsFoundSoFar) {
  fake::FakeHost host;
  std::mt19937 rng(3);
  const auto a = shapes::StarPolygon(rng, 200, 0, 0, 100, 0.6);
  const auto b = shapes::StarPolygon(rng, 150, 10, 5, 95, 0.6);
  int16_t refError = 0;
  const auto all = reference::PolygonCrossings(a, b, refError);
  host.AbortAfter(121);  // segments 1 .. 120 are searched, then the user stops
  int16_t error = 0;
  const auto found =
      Entries(FindPolygonCrossings(host.NewPointList(a), host.NewPointList(b), error));
  EXPECT_EQ(error, kErrorAbort);
  std::vector<IntersectionEntry> expected;
  for (const auto& e : all)
    if (e.segA <= 120) expected.push_back(e);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(found, expected);
}

TEST(FindCurveCrossings, OutOfMemoryReturnsNothingAndLeaksNothing) {
  fake::FakeHost host;
  std::mt19937 rng(4);
  const Handle a = host.NewPointList(shapes::StarCurve(rng, 20, 0, 0, 100));
  const Handle b = host.NewPointList(shapes::StarCurve(rng, 20, 10, 0, 100));
  const size_t before = host.LiveHandles();
  for (int k = 1; k <= 2; ++k) {
    host.FailAllocationAfter(k);
    int16_t error = 0;
    EXPECT_EQ(FindCurveCrossings(a, b, error), 0u) << k;
    EXPECT_EQ(error, kErrorMemory) << k;
    EXPECT_EQ(host.LiveHandles(), before) << k;
  }
}

TEST(SelfCrossing, PolygonsAndCurves) {
  fake::FakeHost host;
  int16_t error = 0;
  const struct {
    const char* what;
    std::vector<LongPt> pts;
    uint8_t crosses;
  } polygons[] = {
      {"closed square", Square(0, 0, 10), 0},
      {"bow tie", {P(0, 0), P(10, 10), P(10, 0), P(0, 10), P(0, 0)}, 1},
      {"three points", {P(0, 0), P(10, 10), P(10, 0)}, 0},
      // Segments 1 and 3 have meeting boxes but do not cross: no crossing must be reported.
      {"zigzag", {P(0, 0), P(10, 10), P(10, 11), P(0, 1)}, 0},
  };
  for (const auto& c : polygons)
    EXPECT_EQ(PolygonCrossesItself(host.NewPointList(c.pts), error), c.crosses) << c.what;

  using shapes::Pt;
  // Two S-shaped cubics between the same end points that cross near the middle, and a circle.
  const std::vector<LongPt> eight = {Pt(0, 0),   Pt(30, 60), Pt(70, -50), Pt(100, 0),
                                     Pt(100, 0), Pt(70, 60), Pt(30, -60), Pt(0, 0)};
  const std::vector<LongPt> circle = {Pt(50, 0),  Pt(50, 28),  Pt(28, 50),  Pt(0, 50),
                                      Pt(0, 50),  Pt(-28, 50), Pt(-50, 28), Pt(-50, 0),
                                      Pt(-50, 0), Pt(-50, -28), Pt(-28, -50), Pt(0, -50),
                                      Pt(0, -50), Pt(28, -50), Pt(50, -28), Pt(50, 0)};
  EXPECT_EQ(CurveCrossesItself(host.NewPointList(circle), error), 0);
  EXPECT_EQ(CurveCrossesItself(host.NewPointList(eight), error), 1);
}

}  // namespace
}  // namespace dx::geom

namespace dx::geom {
namespace {

// Outlines from a damaged or hostile document: coordinates anywhere in the 32-bit range, counts
// that are not whole cubics or claim more points than the block holds. Every engine must answer
// without reading outside the block or overflowing (the sanitizer build checks both).
TEST(HostileOutlines, EveryEngineAnswersWithinTheBlock) {
  fake::FakeHost host;
  std::mt19937 rng(13);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int32_t> len(0, 13);
  for (int round = 0; round < 300; ++round) {
    std::vector<LongPt> a(static_cast<size_t>(len(rng))), b(static_cast<size_t>(len(rng)));
    for (auto& p : a) p = {any(rng), any(rng)};
    for (auto& p : b) p = {any(rng), any(rng)};
    const Handle ha = host.NewPointList(a), hb = host.NewPointList(b);
    if (round % 3 == 0) {
      const int32_t lie = round % 2 ? INT32_MAX : 1000;
      std::memcpy(host.Block(ha).data() + 4, &lie, 4);
    }
    int16_t error = 0;
    for (Handle list : {FindPolygonCrossings(ha, hb, error), FindCurveCrossings(ha, hb, error)})
      if (list != 0) HostFreeHandle(list);
    PolygonCrossesItself(ha, error);
    CurveCrossesItself(ha, error);
    const LongPt p{any(rng), any(rng)};
    const int16_t poly = PointInPolygonTest(&p, ha);
    const int16_t curve = PointInBezierPathTest(&p, ha);
    EXPECT_TRUE(poly >= 0 && poly <= 2 && curve >= 0 && curve <= 2);
  }
}

}  // namespace
}  // namespace dx::geom
