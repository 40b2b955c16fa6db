// Inside tests against polygons and Bezier paths.
#include "geom/inside.h"

#include <random>

#include "fake_host.h"
#include "shapes.h"
#include "test_util.h"

namespace dx::geom {
namespace {

using testing::P;
using testing::Record;
using testing::U;

struct PolygonCase {
  const char* what;
  std::vector<LongPt> polygon;
  LongPt point;
  int16_t expected;
};

const std::vector<LongPt> kSquare = {P(0, 0), P(0, 10), P(10, 10), P(10, 0)};
// Five points of a star visited every second one: the centre is wound around twice.
std::vector<LongPt> Pentagram() {
  std::vector<LongPt> pts;
  for (int k = 0; k < 5; ++k) {
    const double a = 2 * M_PI * (2 * k) / 5 - M_PI / 2;
    pts.push_back(shapes::Pt(100 * std::cos(a), 100 * std::sin(a)));
  }
  return pts;
}

TEST(PointInPolygonTest, ClassifiesTheTableOfCases) {
  // A concave comb: the walk has turned by more than half a turn before it reaches the bottom
  // edge that holds the test point.
  const std::vector<LongPt> comb = {P(0, 0),  P(0, 30),  P(10, 30), P(10, 10), P(20, 10),
                                    P(20, 30), P(30, 30), P(30, 0)};
  const std::vector<PolygonCase> cases = {
      {"inside the square", kSquare, P(5, 5), kInside},
      {"outside the square", kSquare, P(20, 5), kOutside},
      {"on an edge", kSquare, P(5, 0), kOnPath},
      {"on the closing edge", kSquare, P(10, 5), kOnPath},
      {"on a vertex", kSquare, P(10, 10), kOnPath},
      {"on the first vertex", kSquare, P(0, 0), kOnPath},
      {"on an edge of a concave polygon late in the walk", comb, P(25, 0), kOnPath},
      {"in a notch of the comb", comb, P(15, 20), kOutside},
      {"in a tooth of the comb", comb, P(25, 20), kInside},
      {"centre of a pentagram: two turns", Pentagram(), P(0, 0), kOutside},
      {"point of a pentagram: one turn", Pentagram(), shapes::Pt(0, -60), kInside},
      {"no vertex", {}, P(0, 0), kOutside},
      {"one vertex", {P(3, 3)}, P(0, 0), kOutside},
      {"one vertex, the point itself", {P(3, 3)}, P(3, 3), kOnPath},
  };
  fake::FakeHost host;
  for (const PolygonCase& c : cases) {
    const Record r(c.polygon);
    EXPECT_EQ(PointInPolygonTest(&c.point, r.get()), c.expected) << c.what;
  }
}

// Exact at any scale: squares across the whole coordinate range, and points a 65536th of a unit
// beside a long slanted edge.
TEST(PointInPolygonTest, ExactForWideOutlinesAndPointsBesideAnEdge) {
  fake::FakeHost host;
  const std::vector<LongPt> wide = {P(-30000, -30000), P(30000, -30000), P(30000, 30000), P(-30000, 30000)};
  // A triangle whose long edge runs from (0, 0) to (30000, 20000): (3, 2) is on it.
  const std::vector<LongPt> slanted = {P(0, 0), P(30000, 20000), P(30000, 0)};
  const LongPt onSlant = P(3, 2), above = {P(3, 2).v - 1, P(3, 2).h}, below = {P(3, 2).v + 1, P(3, 2).h};
  const std::vector<PolygonCase> cases = {
      {"wide: the centre", wide, P(0, 0), kInside},
      {"wide: beyond the right edge", wide, P(31000, 0), kOutside},
      {"wide: on the right edge", wide, P(30000, 5), kOnPath},
      {"wide: a 65536th inside the corner", wide, {P(0, -30000).v + 1, P(-30000, 0).h + 1}, kInside},
      {"on a long slanted edge", slanted, onSlant, kOnPath},
      {"a 65536th above it, towards (30000, 0)", slanted, above, kInside},
      {"a 65536th below it", slanted, below, kOutside},
  };
  for (const PolygonCase& c : cases) {
    const Record r(c.polygon);
    EXPECT_EQ(PointInPolygonTest(&c.point, r.get()), c.expected) << c.what;
  }
}

// Even-odd by a horizontal ray, for points that lie on no edge.
int16_t RayParity(const std::vector<LongPt>& poly, LongPt p) {
  bool inside = false;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    const LongPt& a = poly[i];
    const LongPt& b = poly[(i + 1) % n];
    if ((a.v > p.v) == (b.v > p.v)) continue;
    const long double h = a.h + static_cast<long double>(p.v - a.v) * (b.h - a.h) / (b.v - a.v);
    if (h > p.h) inside = !inside;
  }
  return inside ? kInside : kOutside;
}

TEST(PointInPolygonTest, AgreesWithRayParityOnRandomPolygons) {
  fake::FakeHost host;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coord(-120, 120);
  for (int round = 0; round < 40; ++round) {
    // Star polygons and self-crossing random ones.
    std::vector<LongPt> poly = round % 2 ? shapes::StarPolygon(rng, 50, 0, 0, 100, 0.8)
                                         : shapes::LatticePolygon(rng, 12, 100);
    poly.pop_back();  // the test closes the polygon itself
    for (auto& p : poly) p.h += 3, p.v += 5;  // keep lattice vertices off the test points' grid
    const Record r(poly);
    for (int k = 0; k < 100; ++k) {
      const LongPt p = shapes::Pt(coord(rng) + 0.37, coord(rng) + 0.61);
      ASSERT_EQ(PointInPolygonTest(&p, r.get()), RayParity(poly, p))
          << "round " << round << " point " << p.h << "," << p.v;
    }
  }
}

// Four cubics approximating a circle of radius 100 around the origin, starting at the right.
std::vector<LongPt> Circle(double r = 100) {
  const double k = 0.5523 * r;
  using shapes::Pt;
  return {Pt(r, 0),  Pt(r, k),   Pt(k, r),   Pt(0, r),  Pt(0, r),  Pt(-k, r),
          Pt(-r, k), Pt(-r, 0),  Pt(-r, 0),  Pt(-r, -k), Pt(-k, -r), Pt(0, -r),
          Pt(0, -r), Pt(k, -r),  Pt(r, -k),  Pt(r, 0)};
}

TEST(PointInBezierPathTest, ClassifiesPointsAroundACircle) {
  fake::FakeHost host;
  const Record circle(Circle());
  const struct {
    LongPt point;
    int16_t expected;
  } cases[] = {
      {P(0, 0), kInside},   {P(60, 60), kInside}, {P(80, 80), kOutside},
      {P(300, 0), kOutside}, {P(100, 0), kOnPath}, {P(0, -100), kOnPath},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PointInBezierPathTest(&c.point, circle.get()), c.expected)
        << c.point.h / 65536 << "," << c.point.v / 65536;
  }
}

TEST(PointInBezierPathTest, ClosesAnOpenPathAlongItsChord) {
  fake::FakeHost host;
  // Two straight cubics (0,0)->(10,0)->(10,10); the chord (10,10)->(0,0) closes the triangle.
  const Record path({P(0, 0), P(0, 0), P(10, 0), P(10, 0), P(10, 0), P(10, 0), P(10, 10),
                     P(10, 10)});
  const LongPt onChord = P(5, 5), inside = P(7, 3), outside = P(3, 7);
  EXPECT_EQ(PointInBezierPathTest(&onChord, path.get()), kOnPath);
  EXPECT_EQ(PointInBezierPathTest(&inside, path.get()), kInside);
  EXPECT_EQ(PointInBezierPathTest(&outside, path.get()), kOutside);
}

// With the walker's own points as a polygon, the edges are the same ones: both tests must answer
// alike for every point.
TEST(PointInBezierPathTest, MatchesThePolygonOfTheWalkedPoints) {
  fake::FakeHost host;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(-130, 130);
  for (int round = 0; round < 12; ++round) {
    const std::vector<LongPt> path = shapes::StarCurve(rng, 8 + round, 0, 0, 100, 0.5, 0.6);
    std::vector<LongPt> walked;
    for (size_t s = 0; s + 3 < path.size(); s += 4) {
      const std::vector<LongPt> w = fake::WalkPoints(&path[s]);
      walked.insert(walked.end(), w.begin() + (s == 0 ? 0 : 1), w.end());
    }
    const Record curve(path), poly(walked);
    for (int k = 0; k < 150; ++k) {
      const LongPt p = shapes::Pt(coord(rng) + 0.29, coord(rng) + 0.53);
      ASSERT_EQ(PointInBezierPathTest(&p, curve.get()), PointInPolygonTest(&p, poly.get()))
          << "round " << round;
    }
  }
}

TEST(PointInBezierPathTest, ReadsNoPointBeyondTheCount) {
  fake::FakeHost host;
  const LongPt centre = P(0, 0);
  // Six points: one whole cubic of a degenerate path and two stray points; and fewer than four.
  std::vector<LongPt> pts = Circle();
  pts.resize(6);
  const Handle six = host.NewPointList(pts);
  EXPECT_EQ(PointInBezierPathTest(&centre, six), kOutside);
  pts.resize(3);
  const Handle three = host.NewPointList(pts);
  EXPECT_EQ(PointInBezierPathTest(&centre, three), kOutside);
  // A count that claims more points than the block holds is cut to the block.
  const Handle full = host.NewPointList(Circle());
  const int32_t lie = 1000;
  std::memcpy(host.Block(full).data() + 4, &lie, 4);
  EXPECT_EQ(PointInBezierPathTest(&centre, full), kInside);
  EXPECT_EQ(PointInPolygonTest(&centre, full), kInside);
}

TEST(BezWrapProc, FirstPointSetsTheReferenceAndOnPathStopsTheSweep) {
  fake::FakeHost host;
  const LongPt centre = P(0, 0);
  BezierWrapData data;
  InitBezierWrapData(&data, &centre);
  EXPECT_EQ(data.firstPoint, 1);
  BezWrapProc(U(10), 0, &data);  // angle 0
  EXPECT_EQ(data.firstPoint, 0);
  EXPECT_EQ(int32_t{data.totalAngle}, 0);
  BezWrapProc(0, U(10), &data);  // angle pi/2
  EXPECT_EQ(int32_t{data.totalAngle}, kFixedHalfPi);
  EXPECT_EQ(int32_t{data.previousAngle}, kFixedHalfPi);
  BezWrapProc(0, U(-10), &data);  // exactly opposite: on the outline
  EXPECT_EQ(data.onPath, 1);
  const int32_t total = data.totalAngle;
  BezWrapProc(U(-10), 0, &data);
  EXPECT_EQ(int32_t{data.totalAngle}, total);
}

}  // namespace
}  // namespace dx::geom
