// The split engines on the real host: outlines built as the builder's working copies, cut, and
// the cut lists and points checked.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "extrude.h"
#include "hostapp/testing/kit.h"

namespace {

using dxtest::LTRB;
using dxtest::U;
using dxtest::XY;
using extrude::kOne;

// A closed outline of straight cubics through `corners` (handles on their anchors).
std::vector<LongPt> Polyline(const std::vector<LongPt>& corners, bool closed) {
  std::vector<LongPt> out;
  const size_t n = corners.size();
  for (size_t k = 0; k + 1 < n + (closed ? 1 : 0); ++k) {
    const LongPt a = corners[k], b = corners[(k + 1) % n];
    out.insert(out.end(), {a, a, b, b});
  }
  return out;
}

// A circle of four cubics starting at `start` radians (v downward), counter-clockwise on screen.
std::vector<LongPt> Circle(double cx, double cy, double r, double start) {
  const double kappa = 4.0 / 3.0 * std::tan(M_PI / 8);
  std::vector<LongPt> out;
  auto at = [&](double a, double along) {
    const double x = cx + r * std::cos(a) - along * r * kappa * std::sin(a);
    const double y = cy - r * std::sin(a) - along * r * kappa * std::cos(a);
    return XY(x, y);
  };
  for (int k = 0; k < 4; ++k) {
    const double a = start + k * M_PI / 2, b = a + M_PI / 2;
    // The handle of an anchor runs along the tangent, which turns with the angle.
    auto handle = [&](double angle, double sign) {
      const double x = cx + r * std::cos(angle) - sign * r * kappa * std::sin(angle);
      const double y = cy - r * std::sin(angle) - sign * r * kappa * std::cos(angle);
      return XY(x, y);
    };
    out.push_back(at(a, 0));
    out.push_back(handle(a, 1));
    out.push_back(handle(b, -1));
    out.push_back(at(b, 0));
  }
  out.back() = out.front();
  return out;
}

class SplitTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    for (const auto& l : host().Leaks(-1)) before_.insert(l.handle);
    ASSERT_TRUE(extrude::NewSplitList());
    extrude::Run().perspective = 0;
  }
  void TearDown() override {
    extrude::FreeSplitList();
    HostKit::TearDown();
  }
  std::vector<int32_t> Cuts() {
    const int32_t* e = extrude::SplitEntries();
    return e ? std::vector<int32_t>(e, e + extrude::Run().splitCount) : std::vector<int32_t>{};
  }
  // Handles made since the test started that are still live, the cut list aside.
  std::string NewLeaks() {
    std::string out;
    for (const auto& l : host().Leaks(-1))
      if (!before_.count(l.handle) && l.handle != extrude::Run().splitList)
        out += "handle " + std::to_string(l.handle) + " (" + std::to_string(l.size) + " bytes)\n";
    return out;
  }
  std::set<uint32_t> before_;
};

TEST_F(SplitTest, RectangleIsCutAtItsFourCornersAndItsClosedListEndsWithItsFirstCut) {
  const ObjectNumber o = MakeCurve(Polyline({XY(100, 100), XY(400, 100), XY(400, 300), XY(100, 300)}, true));
  ASSERT_EQ(extrude::SplitOutline(o), 1);
  EXPECT_EQ(Cuts(), (std::vector<int32_t>{1, 5, 9, 13, 1}));
  EXPECT_EQ(PathPoints(o).size(), 16u) << "straight sides are never split";
}

TEST_F(SplitTest, CircleInAParallelRunIsCutAtItsTopmostAndBottommostPointsOnly) {
  const ObjectNumber o = MakeCurve(Circle(300, 300, 100, M_PI / 4));
  ASSERT_EQ(extrude::SplitOutline(o), 1);
  const std::vector<LongPt> p = PathPoints(o);
  ASSERT_EQ(p.size(), 24u) << "two segments split once each";
  const std::vector<int32_t> cuts = Cuts();
  ASSERT_EQ(cuts.size(), 3u) << testing::PrintToString(cuts);
  EXPECT_EQ(cuts[2], cuts[0]);
  std::vector<double> ys;
  for (int k = 0; k < 2; ++k) {
    const LongPt at = p[static_cast<size_t>(cuts[k] - 1)];
    EXPECT_NEAR(at.h / 65536.0, 300.0, 0.2) << "cut " << cuts[k];
    ys.push_back(at.v / 65536.0);
  }
  std::sort(ys.begin(), ys.end());
  EXPECT_NEAR(ys[0], 200.0, 0.05);
  EXPECT_NEAR(ys[1], 400.0, 0.05);
}

TEST_F(SplitTest, OpenCurveHasCutsOneAndCountPlusOneAndAStraightSegmentNoSilhouette) {
  const ObjectNumber o = MakeCurve(Polyline({XY(100, 100), XY(400, 100), XY(400, 300)}, false));
  ASSERT_EQ(extrude::SplitOutline(o), 1);
  EXPECT_EQ(Cuts(), (std::vector<int32_t>{1, 5, 9}));
  const ObjectNumber line = MakeCurve(Polyline({XY(100, 100), XY(400, 100)}, false));
  extrude::FreeSplitList();
  ASSERT_TRUE(extrude::NewSplitList());
  ASSERT_EQ(extrude::SplitOutline(line), 1);
  EXPECT_EQ(Cuts(), (std::vector<int32_t>{1, 5}));
}

TEST_F(SplitTest, SmallOutlineIsSearchedEnlargedAndReturnedToExactlyItsBounds) {
  for (int16_t perspective : {0, 1}) {
    SCOPED_TRACE(perspective);
    extrude::Run().perspective = perspective;
    const ObjectNumber o = MakeCurve(Circle(37.3, 21.7, 25, M_PI / 4));
    LongRect before{}, after{};
    HostGetObjectBounds(&before, o);
    ASSERT_EQ(extrude::SplitOutline(o), 1);
    HostGetObjectBounds(&after, o);
    EXPECT_EQ(dxtest::Text(after), dxtest::Text(before));
    extrude::FreeSplitList();
    ASSERT_TRUE(extrude::NewSplitList());
  }
}

TEST_F(SplitTest, TinySegmentIsRemovedAndLaterCutsLowered) {
  std::vector<LongPt> pts = Polyline({XY(100, 100), XY(400, 100), XY(400, 300), XY(100, 300)}, true);
  // A segment of 1/64 unit after the first side.
  const LongPt a = pts[3], b{a.v + 1024, a.h + 1024};
  pts.insert(pts.begin() + 4, {a, a, b, b});
  for (size_t k = 8; k < pts.size(); ++k) {
    if (pts[k].v == a.v && pts[k].h == a.h) pts[k] = b;
  }
  struct Case {
    std::vector<int32_t> before, after;
  };
  // The segment's own cut leaves; later cuts above 4 drop by 4, whether or not the segment
  // started a cut.
  for (const Case& c : {Case{{1, 3, 5, 9, 13, 17}, {1, 3, 5, 9, 13}}, Case{{1, 9, 13, 17}, {1, 5, 9, 13}}}) {
    extrude::FreeSplitList();
    ASSERT_TRUE(extrude::NewSplitList());
    const ObjectNumber o = MakeCurve(pts);
    for (int32_t cut : c.before) ASSERT_EQ(extrude::AddSplitIndex(cut), extrude::kAddInserted);
    EXPECT_EQ(extrude::AddSplitIndex(9), extrude::kAddPresent);
    extrude::RemoveTinySegments(o);
    EXPECT_EQ(PathPoints(o).size(), 16u);
    EXPECT_EQ(Cuts(), c.after);
  }
}

TEST_F(SplitTest, AllocationFailureAtEachAllocationFailsTheSplitAndLeaksNothing) {
  for (int16_t perspective : {0, 1}) {
    for (int k = 1;; ++k) {
      SCOPED_TRACE(testing::Message() << "perspective " << perspective << " allocation " << k);
      extrude::Run().perspective = perspective;
      const ObjectNumber o = MakeCurve(Circle(300, 300, 100, M_PI / 4));
      host().FailAllocation(k);
      const int16_t done = extrude::SplitOutline(o);
      const bool failed = !host().FailAllocationPending();
      host().FailAllocation(0);
      extrude::FreeSplitList();
      EXPECT_EQ(NewLeaks(), "");
      ASSERT_TRUE(extrude::NewSplitList());
      if (!failed) {
        EXPECT_EQ(done, 1);
        EXPECT_GT(k, 2);
        break;
      }
      EXPECT_EQ(done, 0);
    }
  }
}

}  // namespace

namespace {

// The touch points of the two tangents from the origin to a circle, in double precision.
std::vector<LongPt> TangentPointsFromOrigin(double cx, double cy, double r) {
  const double d = std::hypot(cx, cy), phi = std::acos(r / d);
  const double ux = -cx / d, uy = -cy / d;
  std::vector<LongPt> out;
  for (double sign : {1.0, -1.0}) {
    const double c = std::cos(sign * phi), s = std::sin(sign * phi);
    out.push_back(XY(cx + r * (ux * c - uy * s), cy + r * (ux * s + uy * c)));
  }
  return out;
}

TEST_F(SplitTest, CircleInPerspectiveIsCutWhereItsTangentPassesThroughTheVanishingPoint) {
  struct Case {
    double cx, cy, start;
  };
  for (const Case& c : {Case{300, 40, 0.3}, Case{300, 0, 0.0}, Case{-260, -120, 1.1}, Case{150, 220, 2.0}}) {
    SCOPED_TRACE(testing::Message() << c.cx << ", " << c.cy);
    extrude::Run().perspective = 1;
    const ObjectNumber o = MakeCurve(Circle(c.cx, c.cy, 100, c.start));
    ASSERT_EQ(extrude::SplitOutline(o), 1);
    const std::vector<LongPt> p = PathPoints(o);
    const std::vector<int32_t> cuts = Cuts();
    ASSERT_GE(cuts.size(), 3u);
    EXPECT_EQ(cuts.back(), cuts.front());
    const std::vector<LongPt> want = TangentPointsFromOrigin(c.cx, c.cy, 100);
    auto distance = [](const LongPt& a, const LongPt& b) { return std::hypot((a.h - b.h) / 65536.0, (a.v - b.v) / 65536.0); };
    // The snap tolerance of 255/65536 of a quarter circle of radius 100 is about 0.6 units.
    std::vector<int> found(want.size(), 0);
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
      const LongPt at = p[static_cast<size_t>(cuts[k] - 1)];
      bool tangent = false;
      for (size_t w = 0; w < want.size(); ++w) {
        if (distance(at, want[w]) < 0.6) {
          tangent = true;
          ++found[w];
        }
      }
      // A segment with no tangent through the origin falls back to the points where the
      // tangent runs along +h: the circle's topmost and bottommost points.
      const bool level = std::fabs(std::fabs(at.v / 65536.0 - c.cy) - 100) < 0.05 && std::fabs(at.h / 65536.0 - c.cx) < 0.6;
      EXPECT_TRUE(tangent || level) << "cut " << cuts[k] << " at " << dxtest::Text(at);
    }
    EXPECT_EQ(found, (std::vector<int>{1, 1}));
    extrude::FreeSplitList();
    ASSERT_TRUE(extrude::NewSplitList());
  }
}

TEST_F(SplitTest, VerticalLineInPerspectiveIsEnlargedByItsHeightAndStaysInRange) {
  extrude::Run().perspective = 1;
  const ObjectNumber o = MakeCurve(Polyline({XY(30, 10), XY(30, 60)}, false));
  const std::vector<LongPt> before = PathPoints(o);
  ASSERT_EQ(extrude::SplitOutline(o), 1);
  EXPECT_EQ(dxtest::Text(PathPoints(o)), dxtest::Text(before));
  EXPECT_EQ(Cuts(), (std::vector<int32_t>{1, 5}));
  const ObjectNumber dot = MakeCurve(Polyline({XY(30, 10), XY(30, 10)}, false));
  extrude::FreeSplitList();
  ASSERT_TRUE(extrude::NewSplitList());
  ASSERT_EQ(extrude::SplitOutline(dot), 1);
  EXPECT_EQ(PathPoints(dot)[0].h, U(30)) << "a point is not enlarged";
  // A line a raw unit long: the factor saturates instead of wrapping past the largest Fixed.
  const ObjectNumber hair = MakeCurve(Polyline({XY(30, 10), LongPt{U(10) + 1, U(30)}}, false));
  extrude::FreeSplitList();
  ASSERT_TRUE(extrude::NewSplitList());
  EXPECT_EQ(extrude::SplitOutline(hair), 1);
}

TEST(ExtrudeRoots, SnapMergeAndMatch) {
  struct Case {
    std::vector<Fixed> in, out;
  };
  const Case cases[] = {
      {{0x00F0}, {0}},
      {{kOne - 0x00F0}, {kOne}},
      {{0x4000, 0x4000 + 200}, {0x4000 + 100}},
      {{0x4000, 0x4000 + 255}, {0x4000, 0x4000 + 255}},
      {{0x0010, 0x0070, 0x8000}, {0, 0, 0x8000}},  // snapped values are not merged
  };
  for (const Case& c : cases) {
    std::vector<Fixed> t = c.in;
    t.resize(t.size() + 1);
    t.resize(static_cast<size_t>(extrude::SnapAndMerge(t.data(), static_cast<int>(c.in.size()))));
    EXPECT_EQ(t, c.out) << testing::PrintToString(c.in);
  }
  Fixed a[] = {0x1000, 0x8000, 0xC000}, b[] = {0x8000 + 254, 0x1000 - 100, 0x3000};
  Fixed out[extrude::kMostRoots];
  ASSERT_EQ(extrude::MatchRoots(a, 3, b, 3, out), 2);
  EXPECT_EQ(out[0], 0x1000 - 50);
  EXPECT_EQ(out[1], 0x8000 + 127);
  EXPECT_EQ(a[0], 2 * kOne);
  EXPECT_EQ(b[2], 0x3000) << "an unmatched root stays";
}

}  // namespace
