// The stroke services: HostCall827's bounds, HostFitCurves (pieces within the tolerance, joined,
// split at corners, closed runs kept closed; a failed fit leaves the list), the fitting switch, the colour entry and the
// pattern rows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/color.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/stroke.h"
#include "hostapp/testing/kit.h"

namespace {

using dxtest::XY;

class StrokeServicesTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }

  HostHandle List(const std::vector<LongPt>& points) {
    HostHandle h = HostAllocHandle(static_cast<int32_t>(8 + 8 * points.size()), 2);
    auto* l = static_cast<PointList*>(HostLockHandle(h));
    l->count = static_cast<int32_t>(points.size());
    std::memcpy(l->Points(), points.data(), 8 * points.size());
    return h;
  }
  std::vector<LongPt> Points(HostHandle h) {
    const auto* l = static_cast<const PointList*>(HostLockHandle(h));
    return std::vector<LongPt>(l->Points(), l->Points() + l->count);
  }
  std::vector<LongPt> Fit(const std::vector<LongPt>& points, int16_t tolerance, int16_t corner = 140) {
    HostHandle h = List(points);
    HostFitCurves(&h, static_cast<Fixed>(tolerance) * 65536, 0, 1, 0, corner, 2, 5);
    std::vector<LongPt> out = Points(h);
    HostFreeHandle(h);
    return out;
  }

  // The distance from p to the curve's pieces, sampled finely.
  static double DistanceToCurve(const std::vector<LongPt>& c, const LongPt& p) {
    double best = 1e300;
    for (size_t k = 0; k + 4 <= c.size(); k += 4) {
      for (int i = 0; i <= 400; ++i) {
        const double t = i / 400.0, u = 1 - t;
        const double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
        double x = 0, y = 0;
        for (int j = 0; j < 4; ++j) {
          x += w[j] * c[k + j].h / 65536.0;
          y += w[j] * c[k + j].v / 65536.0;
        }
        best = std::min(best, std::hypot(x - p.h / 65536.0, y - p.v / 65536.0));
      }
    }
    return best;
  }
};

TEST_F(StrokeServicesTest, BoundsStartAndWiden) {
  LongRect r{};
  const std::vector<LongPt> a = {XY(10, 20), XY(-5, 30), XY(12, 8)};
  const std::vector<LongPt> b = {XY(40, 0), XY(0, 50)};
  HostCall827(&r, a.data(), 3, 1);
  EXPECT_EQ(r, dxtest::LTRB(-5, 8, 12, 30));
  HostCall827(&r, b.data(), 2, 0);
  EXPECT_EQ(r, dxtest::LTRB(-5, 0, 40, 50));
  HostCall827(&r, b.data(), 1, 1);  // starts again from the run
  EXPECT_EQ(r, dxtest::LTRB(40, 0, 40, 0));
}

TEST_F(StrokeServicesTest, AFitFollowsItsPointsWithinTheTolerance) {
  // A wave of 200 points, and a run with a sharp corner in the middle.
  std::vector<LongPt> wave, corner;
  for (int i = 0; i < 200; ++i) wave.push_back(XY(2.0 * i, 30 * std::sin(i / 20.0)));
  for (int i = 0; i <= 40; ++i) corner.push_back(i <= 20 ? XY(3.0 * i, 0) : XY(60, 3.0 * (i - 20)));
  for (const auto& [points, tolerance] : {std::pair{wave, int16_t{3}}, std::pair{wave, int16_t{1}}, std::pair{corner, int16_t{3}}}) {
    const std::vector<LongPt> c = Fit(points, tolerance);
    ASSERT_GE(c.size(), 4u);
    ASSERT_EQ(c.size() % 4, 0u);
    EXPECT_LT(c.size(), points.size());
    EXPECT_EQ(c.front(), points.front());
    EXPECT_EQ(c.back(), points.back());
    for (size_t k = 4; k < c.size(); k += 4) EXPECT_EQ(c[k], c[k - 1]) << "piece " << k / 4 << " starts where the one before ends";
    for (const LongPt& p : points) EXPECT_LT(DistanceToCurve(c, p), tolerance + 0.05) << dxtest::Text(p);
  }
  // The corner is a piece boundary.
  const std::vector<LongPt> c = Fit(corner, 3);
  bool cornerIsAnEnd = false;
  for (size_t k = 0; k < c.size(); k += 4) cornerIsAnEnd |= c[k] == XY(60, 0);
  EXPECT_TRUE(cornerIsAnEnd);
  // Two points make one straight piece; one point (or repeats of it) makes none.
  EXPECT_EQ(Fit({XY(0, 0), XY(30, 0)}, 3).size(), 4u);
  EXPECT_TRUE(Fit({XY(5, 5), XY(5, 5), XY(5, 5)}, 3).empty());
}

TEST_F(StrokeServicesTest, ClosedRunsStayClosedAndCornersAreFoundAtTheirLevel) {
  // A traced contour's form: whole pixels, a staircase circle of radius 30 and a 40-pixel square,
  // each closed (the last point the first).
  std::vector<LongPt> circle, square;
  for (int i = 0; i < 360; i += 3) {
    const double a = i * 3.14159265358979323846 / 180;
    const LongPt p = XY(std::round(50 + 30 * std::cos(a)), std::round(50 + 30 * std::sin(a)));
    if (circle.empty() || !(circle.back() == p)) circle.push_back(p);
  }
  circle.push_back(circle.front());
  for (int i = 0; i < 40; ++i) square.push_back(XY(10 + i, 10));
  for (int i = 0; i < 40; ++i) square.push_back(XY(50, 10 + i));
  for (int i = 0; i < 40; ++i) square.push_back(XY(50 - i, 50));
  for (int i = 0; i < 40; ++i) square.push_back(XY(10, 50 - i));
  square.push_back(square.front());
  auto fit = [&](const std::vector<LongPt>& points, Fixed tolerance, int16_t corners, int16_t level) {
    HostHandle h = List(points);
    HostFitCurves(&h, tolerance, 1, 1, corners, 140, level, 2 * level);
    std::vector<LongPt> out = Points(h);
    HostFreeHandle(h);
    return out;
  };
  // The circle at half a pixel: within the tolerance of every point, closed, no corner, and the
  // join as smooth as the rest (the last control point, the join and the first in one line).
  const std::vector<LongPt> c = fit(circle, 32768, 1, 3);
  ASSERT_GE(c.size(), 8u);
  EXPECT_EQ(c.front(), c.back());
  for (const LongPt& p : circle) EXPECT_LT(DistanceToCurve(c, p), 0.5 + 0.05) << dxtest::Text(p);
  const double ax = (c[1].h - c[0].h) / 65536.0, ay = (c[1].v - c[0].v) / 65536.0;
  const double bx = (c.back().h - c[c.size() - 2].h) / 65536.0, by = (c.back().v - c[c.size() - 2].v) / 65536.0;
  EXPECT_NEAR(ax * by - ay * bx, 0.0, 1e-3 * std::hypot(ax, ay) * std::hypot(bx, by));
  // The square: with corners its four vertices end pieces, the run starting at the first of them.
  const std::vector<LongPt> q = fit(square, 65536, 1, 2);
  std::vector<LongPt> ends;
  for (size_t k = 0; k < q.size(); k += 4) ends.push_back(q[k]);
  for (const LongPt& v : {XY(50, 10), XY(50, 50), XY(10, 50), XY(10, 10)})
    EXPECT_NE(std::find(ends.begin(), ends.end(), v), ends.end()) << dxtest::Text(v) << " is no piece's start";
  EXPECT_EQ(q.front(), q.back());
}

TEST_F(StrokeServicesTest, AFailedFitLeavesTheListAndSaysSo) {
  std::vector<LongPt> points;
  for (int i = 0; i < 30; ++i) points.push_back(XY(2.0 * i, 0.1 * i * i));
  HostHandle h = List(points);
  const HostHandle before = h;
  hostapp::FailCurveFit(host(), 1);
  HostFitCurves(&h, 3 * 65536, 0, 1, 0, 140, 2, 5);
  EXPECT_EQ(HostMemError(), -108);
  EXPECT_EQ(h, before);
  EXPECT_EQ(dxtest::Text(Points(h)), dxtest::Text(points));
  // A failed resize does the same.
  host().FailAllocation(1);
  HostFitCurves(&h, 3 * 65536, 0, 1, 0, 140, 2, 5);
  EXPECT_EQ(HostMemError(), -108);
  EXPECT_EQ(dxtest::Text(Points(h)), dxtest::Text(points));
  HostFitCurves(&h, 3 * 65536, 0, 1, 0, 140, 2, 5);
  EXPECT_EQ(HostMemError(), 0);
  EXPECT_EQ(Points(h).size() % 4, 0u);
  HostFreeHandle(h);
}

TEST_F(StrokeServicesTest, TheSwitchTheColourEntryAndThePatternRows) {
  EXPECT_EQ(HostTestState825(), 0);
  hostapp::SetCurveFittingRefused(host(), true);
  EXPECT_EQ(HostTestState825(), -1);
  hostapp::SetCurveFittingRefused(host(), false);

  ColorRecord c;
  std::memset(&c, 0x5A, sizeof c);
  HostColorEntryOp418(1, &c);
  EXPECT_EQ(c.flags, COLOR_RGB);
  EXPECT_EQ(c.red | c.green | c.blue, 0);
  EXPECT_EQ(c.nameLength, 0);

  uint8_t rows[8];
  HostGetPaletteColor(rows, 0);
  EXPECT_EQ(std::vector<uint8_t>(rows, rows + 8), std::vector<uint8_t>(8, 0x00));
  HostGetPaletteColor(rows, HostGetValueShort(HV_4));
  EXPECT_EQ(std::vector<uint8_t>(rows, rows + 8), std::vector<uint8_t>(8, 0xFF));
  EXPECT_EQ(HostGetValueShort(HV_4), 1);
  EXPECT_EQ(HostGetValueShort(HV_233), 2);
}

}  // namespace
