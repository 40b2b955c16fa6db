// Hatch records and line generation without the host: flat hatches, fill record bounds, the
// sweep, each cutting rule and the dash phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hatch_geometry.h"
#include "hatch_records.h"
#include "hostapp/testing/kit.h"

namespace {

using dxtest::U;
using dxtest::Units;
using hatch::HatchGeometry;
using hatch::HatchLine;
using hatch::HatchSegment;
using hatch::Shape;
using hatch::ShapeKind;

HatchLine Line(const char* foreName) {
  HatchLine l{};
  l.geometry = {U(0), U(10), 0, 0};
  l.fore.nameLength = static_cast<uint8_t>(std::strlen(foreName));
  std::memcpy(l.fore.name, foreName, l.fore.nameLength);
  return l;
}

TEST(HatchRecords, FlatBlocksReadWholeRecordsOnly) {
  std::vector<uint8_t> bytes(400, 0);
  for (auto [size, lines] : {std::pair{0, 0}, {179, 0}, {180, 1}, {361, 2}}) {
    EXPECT_EQ(hatch::ReadFlat(bytes.data(), static_cast<size_t>(size)).size(), static_cast<size_t>(lines)) << size;
  }
  EXPECT_TRUE(hatch::WriteFlat({}).empty());
}

TEST(HatchRecords, NameTailsAreZeroedAndCountsClampedOnTheWayIn) {
  HatchLine a = Line("Red"), b = Line("Red");
  std::memcpy(b.fore.name + 3, "garbage", 7);  // behind the name's length
  b.next = 1234;
  EXPECT_EQ(hatch::WriteFlat({a}), hatch::WriteFlat({b}));

  HatchLine hostile = Line("x");
  hostile.fore.nameLength = 200;
  hostile.back.nameLength = 31;
  hostile.dash.count = 999;
  std::vector<uint8_t> flat(sizeof hostile);
  std::memcpy(flat.data(), &hostile, sizeof hostile);
  std::vector<HatchLine> read = hatch::ReadFlat(flat.data(), flat.size());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].fore.nameLength, kColorNameMax);
  EXPECT_EQ(read[0].back.nameLength, kColorNameMax);
  EXPECT_EQ(read[0].dash.count, kDashMaxSegments);
  EXPECT_EQ(read[0].next, 0u);
}

TEST(HatchRecords, SegmentsHeldNeverReachPastTheBlock) {
  std::vector<uint8_t> block(hatch::kFillHeadSize + 3 * sizeof(HatchSegment) + 5, 0);
  for (auto [count, held] : {std::pair{3, 3}, {2, 2}, {1000, 3}, {-4, 0}, {0, 0}}) {
    int16_t c = static_cast<int16_t>(count);
    std::memcpy(block.data() + 76, &c, 2);
    EXPECT_EQ(hatch::SegmentsHeld(block.data(), block.size()), held) << count;
  }
  EXPECT_EQ(hatch::SegmentsHeld(block.data(), 77), 0);
}

// ---- generation

Shape Box(ShapeKind kind, double l, double t, double r, double b) {
  Shape s;
  s.kind = kind;
  s.box = dxtest::LTRB(l, t, r, b);
  return s;
}

std::vector<HatchSegment> Gen(double a, double b, double p, double q, const Shape& s) {
  return hatch::GeneratePieces(HatchGeometry{U(a), U(b), U(p), U(q)}, s);
}

TEST(HatchSweep, AxisFamiliesStartInsideTheBoxAndNeverRepeat) {
  Shape rect = Box(ShapeKind::kRect, 0, 0, 100, 50);
  struct Case {
    double a, b, p, q;
    std::vector<double> at;  // v of horizontal pieces, h of vertical ones
  } cases[] = {
      {0, 10, 0, 0, {10, 20, 30, 40}},
      {0, -10, 0, 0, {10, 20, 30, 40}},  // B < 0 is normalised
      {0, 10, 0, 3, {3, 13, 23, 33, 43}},
      {25, 0, 5, 0, {5, 30, 55, 80}},
      {-25, 0, 5, 0, {5, 30, 55, 80}},
  };
  for (const Case& c : cases) {
    std::vector<HatchSegment> pieces = Gen(c.a, c.b, c.p, c.q, rect);
    std::vector<double> at;
    for (const HatchSegment& s : pieces) at.push_back(Units(c.a == 0 ? s.v1 : s.h1));
    EXPECT_EQ(at, c.at) << c.a << " " << c.b << " " << c.p << " " << c.q;
  }
  EXPECT_TRUE(Gen(0, 0, 0, 0, rect).empty());
  EXPECT_FALSE(hatch::Generate(HatchGeometry{}, rect, hatch::Sink{[](const HatchSegment&) { return true; }, {}}));
}

TEST(HatchSweep, SlantedLinesThroughTheCornersAreMadeOnce) {
  // 45-degree lines 10 apart along h through a 0..100 square: one passes each corner.
  for (double a : {10.0, -10.0}) {
    std::vector<HatchSegment> pieces = Gen(a, 10, 0, 0, Box(ShapeKind::kRect, 0, 0, 100, 100));
    EXPECT_EQ(pieces.size(), 19u) << a;
    for (size_t i = 0; i < pieces.size(); ++i) {
      for (size_t j = i + 1; j < pieces.size(); ++j) {
        EXPECT_FALSE(std::memcmp(&pieces[i], &pieces[j], sizeof(HatchSegment)) == 0) << i << " " << j;
      }
      // Every piece runs from edge to edge at 45 degrees.
      EXPECT_NEAR(std::abs(Units(pieces[i].h2 - pieces[i].h1)), std::abs(Units(pieces[i].v2 - pieces[i].v1)), 1e-3);
    }
  }
}

TEST(HatchSweep, HostileSpacingsAreBoundedAndAFullSinkKeepsItsPieces) {
  // A spacing of 1/65536 over a box 30000 units tall would be two billion lines.
  Shape big = Box(ShapeKind::kRect, -15000, -15000, 15000, 15000);
  for (HatchGeometry g : {HatchGeometry{0, 1, 0, 0}, HatchGeometry{1, 0, 0, 0}, HatchGeometry{1, 1, 0, 0}}) {
    EXPECT_EQ(hatch::GeneratePieces(g, big).size(), static_cast<size_t>(hatch::kMaxPieces));
    // The sweep says it stopped short, once, so that the user can be told.
    int limits = 0;
    size_t made = 0;
    EXPECT_TRUE(hatch::Generate(g, big, hatch::Sink{[&](const HatchSegment&) { return ++made, true; }, {}, [&] { ++limits; }}));
    EXPECT_EQ(limits, 1) << g.hSpacing << " " << g.vSpacing;
  }
  // Lines that reach the line bound without a piece (they pass a thin polygon by) stop there too;
  // a sweep that ends inside its bounds says nothing.
  Shape thin = Box(ShapeKind::kPolygon, -15000, -15000, 15000, 15000);
  thin.points = {LongPt{U(-15000), U(14999)}, LongPt{U(-15000), U(15000)}, LongPt{U(-14999), U(15000)}};
  struct {
    HatchGeometry g;
    Shape shape;
    int limits;
  } ends[] = {{HatchGeometry{0, 16, 0, 0}, thin, 1}, {HatchGeometry{0, U(10), 0, 0}, Box(ShapeKind::kRect, 0, 0, 100, 50), 0}};
  for (const auto& e : ends) {
    int limits = 0;
    hatch::Generate(e.g, e.shape, hatch::Sink{[](const HatchSegment&) { return true; }, {}, [&] { ++limits; }});
    EXPECT_EQ(limits, e.limits) << e.g.vSpacing;
  }
  int calls = 0;
  std::vector<HatchSegment> kept;
  hatch::Sink sink{[&](const HatchSegment& s) {
                     if (++calls > 2) return false;
                     kept.push_back(s);
                     return true;
                   },
                   {}};
  EXPECT_FALSE(hatch::Generate(HatchGeometry{0, U(10), 0, 0}, Box(ShapeKind::kRect, 0, 0, 100, 50), sink));
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(calls, 3);
}

// Ends of every piece on the ellipse inscribed in the box.
TEST(HatchCut, OvalPiecesEndOnTheEllipse) {
  Shape oval = Box(ShapeKind::kOval, 0, 0, 200, 100);
  for (auto [a, b] : {std::pair{0.0, 7.0}, {9.0, 0.0}, {10.0, 6.0}, {-8.0, 13.0}}) {
    std::vector<HatchSegment> pieces = Gen(a, b, 0, 0, oval);
    ASSERT_FALSE(pieces.empty());
    for (const HatchSegment& s : pieces) {
      for (auto [h, v] : {std::pair{s.h1, s.v1}, {s.h2, s.v2}}) {
        double x = (Units(h) - 100) / 100, y = (Units(v) - 50) / 50;
        EXPECT_NEAR(x * x + y * y, 1.0, 1e-4) << a << " " << b;
      }
    }
  }
}

TEST(HatchCut, RoundedCornersCutOrDropTheChord) {
  Shape rr = Box(ShapeKind::kRoundRect, 0, 0, 100, 100);
  rr.param1 = 40;
  rr.param2 = 40;
  // Horizontal lines: v = 5 enters both top corner squares, cut to the corner circles.
  std::vector<HatchSegment> pieces = Gen(0, 5, 0, 0, rr);
  ASSERT_FALSE(pieces.empty());
  double y = 5 - 20, half = std::sqrt(20.0 * 20 - y * y);
  EXPECT_NEAR(Units(pieces[0].h1), 20 - half, 1e-3);
  EXPECT_NEAR(Units(pieces[0].h2), 80 + half, 1e-3);
  // A steep line crossing only the top-left corner square outside its circle is dropped:
  // through (2, 0) and (0, 2), the corner circle's nearest point is 20 - 20/sqrt(2) = 5.9 away.
  Shape corner = rr;
  std::vector<HatchSegment> all = Gen(-2, 2, 0, 0, corner);
  for (const HatchSegment& s : all) {
    EXPECT_GT(Units(s.h1) + Units(s.v1), 5.0) << "a piece of a chord that misses the corner";
  }
  // Diameters past the box are limited to it: an oval.
  Shape round = Box(ShapeKind::kRoundRect, 0, 0, 100, 100);
  round.param1 = 500;
  round.param2 = 500;
  std::vector<HatchSegment> ovalish = Gen(0, 10, 0, 0, round);
  Shape circle = Box(ShapeKind::kOval, 0, 0, 100, 100);
  std::vector<HatchSegment> ref = Gen(0, 10, 0, 0, circle);
  ASSERT_EQ(ovalish.size(), ref.size());
  for (size_t i = 0; i < ref.size(); ++i) EXPECT_NEAR(Units(ovalish[i].h1), Units(ref[i].h1), 1e-3);
}

TEST(HatchCut, AnEighthWedgeStaysBetweenTwelveAndHalfPastOne) {
  // An arc of 45 degrees from 12 o'clock; its bounds cover the first quadrant only: centre at
  // (0, 100), radius 100.
  Shape w = Box(ShapeKind::kWedge, 0, 0, 100, 100);
  w.param1 = 0;
  w.param2 = 45;
  std::vector<HatchSegment> pieces = Gen(0, 5, 0, 0, w);
  ASSERT_FALSE(pieces.empty());
  for (const HatchSegment& s : pieces) {
    for (auto [h, v] : {std::pair{s.h1, s.v1}, {s.h2, s.v2}}) {
      double x = Units(h), y = 100 - Units(v);
      EXPECT_GE(x, -1e-3);
      EXPECT_LE(x, y + 1e-3) << "past half past one";
      EXPECT_LE(x * x + y * y, 100.0 * 100 + 0.5);
    }
  }
  // The widest piece is near the arc: at v = 30 from x = 0 to x = y.
  double y30 = 100 - 30;
  bool found = false;
  for (const HatchSegment& s : pieces) {
    if (std::abs(Units(s.v1) - 30) < 1e-6) {
      found = true;
      EXPECT_NEAR(std::min(Units(s.h1), Units(s.h2)), 0, 1e-3);
      EXPECT_NEAR(std::max(Units(s.h1), Units(s.h2)), y30, 1e-3);
    }
  }
  EXPECT_TRUE(found);
}

Shape Poly(std::vector<std::pair<double, double>> xy) {
  Shape s;
  s.kind = ShapeKind::kPolygon;
  double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
  for (auto [x, y] : xy) {
    s.points.push_back(dxtest::XY(x, y));
    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
  }
  s.box = dxtest::LTRB(l, t, r, b);
  return s;
}

std::vector<std::pair<double, double>> Spans(const std::vector<HatchSegment>& pieces, double v) {
  std::vector<std::pair<double, double>> out;
  for (const HatchSegment& s : pieces) {
    if (std::abs(Units(s.v1) - v) < 1e-6) out.push_back({Units(std::min(s.h1, s.h2)), Units(std::max(s.h1, s.h2))});
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(HatchCut, PolygonVerticesOnTheLineCountOnceOrNotAtAll) {
  using Spans_ = std::vector<std::pair<double, double>>;
  // A diamond: the line v = 10 passes its left and right vertices (between edges on opposite
  // sides), v = 0 would touch its top vertex (outside the box sweep).
  Shape diamond = Poly({{10, 0}, {20, 10}, {10, 20}, {0, 10}});
  EXPECT_EQ(Spans(Gen(0, 10, 0, 0, diamond), 10), (Spans_{{0, 20}}));
  // A notch whose bottom vertex (30, 10) touches v = 10 from above: one span through it.
  Shape notch = Poly({{0, 0}, {20, 0}, {30, 10}, {40, 0}, {60, 0}, {60, 20}, {0, 20}});
  EXPECT_EQ(Spans(Gen(0, 10, 0, 0, notch), 10), (Spans_{{0, 60}}));
  // A convex vertex touched from inside the box by a vertical family: h = 30 touches the tip
  // of a triangle pointing right at (30, 10) and adds nothing.
  Shape tip = Poly({{0, 0}, {30, 10}, {0, 20}});
  EXPECT_TRUE(Gen(10, 0, 0, 0, tip).size() == 2u);  // h = 10 and 20 only
  // Two separate teeth give two spans on one line.
  Shape teeth = Poly({{0, 0}, {10, 20}, {20, 0}, {30, 20}, {40, 0}, {40, 30}, {0, 30}});
  EXPECT_EQ(Spans(Gen(0, 10, 0, 0, teeth), 10), (Spans_{{0, 5}, {15, 25}, {35, 40}}));
}

// Four cubics approximating the circle of radius 50 about (50, 50).
Shape BezierCircle(bool closeWithEdge) {
  const double k = 0.5522847498 * 50;
  Shape s;
  s.kind = ShapeKind::kCurve;
  s.box = dxtest::LTRB(0, 0, 100, 100);
  auto P = [](double x, double y) { return dxtest::XY(x, y); };
  s.points = {P(100, 50), P(100, 50 + k), P(50 + k, 100), P(50, 100), P(50, 100), P(50 - k, 100), P(0, 50 + k), P(0, 50),
              P(0, 50),   P(0, 50 - k),   P(50 - k, 0),   P(50, 0),   P(50, 0),   P(50 + k, 0),   P(100, 50 - k), P(100, 50)};
  if (closeWithEdge) s.points.resize(12);  // three quarters, closed by the straight edge
  return s;
}

TEST(HatchCut, BezierCircleMatchesTheOvalRule) {
  std::vector<HatchSegment> curve = Gen(0, 7, 0, 0, BezierCircle(false));
  std::vector<HatchSegment> oval = Gen(0, 7, 0, 0, Box(ShapeKind::kOval, 0, 0, 100, 100));
  ASSERT_EQ(curve.size(), oval.size());
  for (size_t i = 0; i < oval.size(); ++i) {
    EXPECT_NEAR(Units(std::min(curve[i].h1, curve[i].h2)), Units(std::min(oval[i].h1, oval[i].h2)), 0.15) << i;
    EXPECT_NEAR(Units(std::max(curve[i].h1, curve[i].h2)), Units(std::max(oval[i].h1, oval[i].h2)), 0.15) << i;
  }
  // The line through the joint at v = 50 crosses once on each side.
  EXPECT_EQ(Spans(Gen(0, 50, 0, 0, BezierCircle(false)), 50).size(), 1u);
  // Three quarters and the closing edge from (50, 0) to (100, 50): at v = 20 the right end is
  // on that edge (h = 70).
  std::vector<std::pair<double, double>> spans = Spans(Gen(0, 20, 0, 0, BezierCircle(true)), 20);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_NEAR(spans[0].second, 70, 1e-3);
}

// ---- the dash phase

TEST(HatchDash, ReducedPositionsFollowTheLaying) {
  struct Case {
    hatch::DashLaying laying;
    double h, v;
    double hp, vp;
  } cases[] = {
      {{0, U(20), 0}, 0, 30, 0, 10},   // vertical, period 20
      {{0, U(20), 0}, 0, 70, 0, 10},
      {{0, U(20), 0}, 0, -5, 0, 15},   // negative starts wrap into the period
      {{U(16), 0, 0}, 40, 3, 8, 0},    // horizontal, period 16
      {{U(10), U(10), U(1)}, 15, 0, 7.5, 7.5},  // 45 degrees: the start projected on the line
      // Steep: r = 300 once saturated r * r; the projection of (0, 45) on the direction
      // (1, 300) is at 0.14999 along h, within the period 2.
      {{U(2), U(600), U(300)}, 0, 45, 45.0 * 300 / (1 + 300.0 * 300), 300 * (45.0 * 300 / (1 + 300.0 * 300))},
  };
  for (const Case& c : cases) {
    LongPt p = hatch::ReducedPosition(c.laying, U(c.h), U(c.v));
    EXPECT_NEAR(Units(p.h), c.hp, 2e-3) << c.h << " " << c.v;
    EXPECT_NEAR(Units(p.v), c.vp, 0.3) << c.h << " " << c.v;
  }
}

// A stored record may carry any 32-bit period; the reduction must stay defined at the extremes.
TEST(HatchDash, ReducedPositionsAtExtremePeriods) {
  const Fixed lo = INT32_MIN, hi = INT32_MAX;
  EXPECT_EQ(hatch::ReducedPosition({0, -1, 0}, 0, lo).v, 0);
  EXPECT_EQ(hatch::ReducedPosition({-1, 0, 0}, lo, 0).h, 0);
  EXPECT_EQ(hatch::ReducedPosition({0, lo, 0}, 0, lo + 1).v, 1);
  EXPECT_EQ(hatch::ReducedPosition({0, lo, 0}, 0, -1).v, hi);
  EXPECT_EQ(hatch::ReducedPosition({lo, 0, 0}, -5, 0).h, hi - 4);
}

}  // namespace
