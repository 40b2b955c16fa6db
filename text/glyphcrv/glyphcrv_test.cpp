// The conversion's stages on their own, against a running host: the walk over a native outline
// buffer (bounded by the buffer, whatever its records claim), the quadratic-to-cubic contour
// rule, the contour buffer's closing rule, and the outline font engine's callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hostapp/testing/kit.h"
#include "glyphcrv.h"
#include "hostapp/host.h"

namespace {

using namespace glyphcrv;

constexpr Fixed U(double v) { return static_cast<Fixed>(v * 65536.0); }

// ---- native outline buffers, written as GDI writes them

struct Buffer {
  std::vector<uint8_t> bytes;
  size_t header = 0;
  void U32(uint32_t v) { bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); }
  void U16(uint16_t v) { bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 2); }
  void Contour(double x, double y) {
    header = bytes.size();
    U32(0);
    U32(TT_POLYGON_TYPE);
    U32(static_cast<uint32_t>(U(x)));
    U32(static_cast<uint32_t>(U(y)));
  }
  void Record(uint16_t type, std::vector<std::pair<double, double>> pts) {
    U16(type);
    U16(static_cast<uint16_t>(pts.size()));
    for (auto [x, y] : pts) {
      U32(static_cast<uint32_t>(U(x)));
      U32(static_cast<uint32_t>(U(y)));
    }
    uint32_t cb = static_cast<uint32_t>(bytes.size() - header);
    std::memcpy(bytes.data() + header, &cb, 4);
  }
};

std::vector<NativeContour> Walk(const std::vector<uint8_t>& bytes, bool* ok) {
  std::vector<NativeContour> out;
  *ok = WalkNativeOutline(
      bytes.data(), bytes.size(),
      [](const NativeContour& c, void* ctx) {
        static_cast<std::vector<NativeContour>*>(ctx)->push_back(c);
        return true;
      },
      &out);
  return out;
}

TEST(NativeOutlineWalk, MarksPointsOnAndOffTheCurve) {
  Buffer b;
  b.Contour(0, 0);
  b.Record(TT_PRIM_QSPLINE, {{1, 2}, {3, 2}, {4, 0}});
  b.Record(TT_PRIM_LINE, {{4, -1}, {0, -1}});
  b.Contour(10, 10);
  b.Record(TT_PRIM_LINE, {{11, 10}, {11, 11}});
  bool ok = false;
  std::vector<NativeContour> c = Walk(b.bytes, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].on, (std::vector<uint8_t>{1, 0, 0, 1, 1, 1}));
  EXPECT_EQ(c[0].x[2], U(3));
  EXPECT_EQ(c[0].recordBytes, 4u + 24 + 4 + 16);
  EXPECT_EQ(c[1].on, (std::vector<uint8_t>{1, 1, 1}));
}

TEST(NativeOutlineWalk, IsBoundedByTheBuffer) {
  Buffer good;
  good.Contour(0, 0);
  good.Record(TT_PRIM_LINE, {{1, 0}, {1, 1}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t delivered;
  };
  std::vector<Case> cases;
  // A contour of size 0 ends the walk instead of being read again and again.
  {
    Buffer b = good;
    b.U32(0);
    b.bytes.resize(b.bytes.size() + 12, 0);
    cases.push_back({"zero size", b.bytes, 1});
  }
  {
    Buffer b = good;
    uint32_t big = 1000;
    std::memcpy(b.bytes.data(), &big, 4);
    cases.push_back({"size past the end", b.bytes, 0});
  }
  {
    Buffer b = good;
    b.bytes[18] = 200;  // cpfx of the first record: more points than the contour holds
    cases.push_back({"record past its contour", b.bytes, 0});
  }
  {
    Buffer b = good;
    b.bytes[18] = 0;  // a record without points
    cases.push_back({"empty record", b.bytes, 0});
  }
  {
    Buffer b = good;
    b.bytes.resize(b.bytes.size() - 3);
    cases.push_back({"truncated", b.bytes, 0});
  }
  for (const Case& k : cases) {
    bool ok = true;
    EXPECT_EQ(Walk(k.bytes, &ok).size(), k.delivered) << k.what;
    EXPECT_FALSE(ok) << k.what;
  }
  bool ok = false;
  EXPECT_TRUE(Walk({}, &ok).empty());
  EXPECT_TRUE(ok);
}

// ---- the contour rule and the sink, through the host

class ContourTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    ReadHostTables();
    ASSERT_EQ(OpenOutlineBuild(kHollow), 0);
    NewContourList();
    e.kind = kKindTrueType;
    e.pen = LongPt{U(100), U(10)};
    e.m1 = e.m4 = U(1);
    e.m2 = e.m3 = 0;
    e.hs = e.vs = U(1);
  }
  void TearDown() override {
    CloseOutlineBuild(1);
    HostKit::TearDown();
  }
  // The points collected so far, as (x, y) relative to the pen.
  std::vector<std::pair<double, double>> Points() {
    std::vector<std::pair<double, double>> out;
    for (const LongPt& p : e.points) out.push_back({(p.h - e.pen.h) / 65536.0, (p.v - e.pen.v) / 65536.0});
    return out;
  }
};

TEST_F(ContourTest, ASquareIsFourStraightSegmentsAndClosed) {
  Fixed x[] = {0, U(10), U(10), 0}, y[] = {0, 0, U(10), U(10)};
  uint8_t on[] = {1, 1, 1, 1};
  ContourToCubics(4, x, y, on);
  CloseContour();
  auto p = Points();
  ASSERT_EQ(p.size(), 16u);
  // Each segment is straight: its controls lie on the line at the thirds.
  EXPECT_NEAR(p[1].first, 10.0 / 3, 1e-4);
  EXPECT_EQ(p[1].second, 0);
  EXPECT_EQ(p[15], p[0]);  // the last segment ends on the start: no closing segment
}

TEST_F(ContourTest, QuadraticsBecomeCubicsFromTheStartPointAndMeetAtMidpoints) {
  // Start (0,0) on, then a spline record: (2,4) off, (6,4) off, (8,0) on; closing line back.
  Fixed x[] = {0, U(2), U(6), U(8)}, y[] = {0, U(4), U(4), 0};
  uint8_t on[] = {1, 0, 0, 1};
  ContourToCubics(4, x, y, on);
  auto p = Points();
  ASSERT_EQ(p.size(), 12u);  // two quadratics and the closing line
  EXPECT_EQ(p[0], (std::pair<double, double>{0, 0}));  // the contour starts on its start point
  // The two off-curve points meet at their midpoint (4,4).
  EXPECT_EQ(p[3], (std::pair<double, double>{4, 4}));
  EXPECT_EQ(p[4], (std::pair<double, double>{4, 4}));
  // Cubic controls two thirds of the way from each end to the quadratic's control.
  EXPECT_NEAR(p[1].first, 4.0 / 3, 1e-4);
  EXPECT_NEAR(p[1].second, 8.0 / 3, 1e-4);
  EXPECT_EQ(p[7], (std::pair<double, double>{8, 0}));
  EXPECT_EQ(p[11], (std::pair<double, double>{0, 0}));
}

TEST_F(ContourTest, AnEndNearTheStartIsMovedOntoItOtherwiseALineCloses) {
  struct Case {
    double endX, endY;
    size_t points;
  };
  for (Case k : {Case{0.5, 0, 12}, Case{0.25, 0, 12}, Case{0.2, 0.1, 8}, Case{-0.24, 0.24, 8}}) {
    AddCubicSegment(0, 0, U(1), 0, U(2), 0, U(3), 0);
    AddCubicSegment(U(3), 0, U(3), U(1), U(1), U(1), U(k.endX), U(k.endY));
    CloseContour();
    auto p = Points();
    ASSERT_EQ(p.size(), k.points) << k.endX << "," << k.endY;
    EXPECT_EQ(p.back(), p.front());
    EndContour();
  }
}

TEST_F(ContourTest, EngineStepsBecomeSegmentsFromTheMoveToPoint) {
  e.kind = kKindAtm;  // the engine's y grows upward: the sink turns it round
  int32_t a[2] = {U(1), U(2)}, b2[2] = {U(3), U(2)}, c2[2] = {U(3), U(4)}, d[2] = {U(1), U(2)};
  GLYPHCRVMOVETO(a, nullptr);
  GLYPHCRVCURVETO(b2, c2, d, nullptr);  // straight after the move-to: starts at the move-to point
  GLYPHCRVLINETO(b2, nullptr);
  auto p = Points();
  ASSERT_EQ(p.size(), 8u);
  EXPECT_EQ(p[0], (std::pair<double, double>{1, -2}));
  EXPECT_EQ(p[4], (std::pair<double, double>{1, -2}));
  EXPECT_EQ(p[7], (std::pair<double, double>{3, -2}));
  GLYPHCRVCLOSEPATH(nullptr);
  EXPECT_EQ(Points().size(), 0u);  // the contour went to the character's list
  ASSERT_NE(e.contours, nullptr);
  EXPECT_EQ(e.contours->count, 1);
}

// A glyph point past the coordinate range cannot be placed: its character is marked as lost
// (it then fails whole) instead of the point wrapping to the other side of the drawing.
TEST_F(ContourTest, APointPastTheRangeLosesTheCharacter) {
  e.pen = LongPt{U(100), INT32_MAX - U(2)};
  AddCubicSegment(0, 0, U(1), 0, U(1), 0, U(1), 0);
  EXPECT_FALSE(e.lost) << "one unit on still fits";
  AddCubicSegment(U(1), 0, U(2), 0, U(3), 0, U(4), 0);
  EXPECT_TRUE(e.lost);
  for (const LongPt& p : e.points) EXPECT_GT(p.h, U(30000)) << "no point wrapped";
}

}  // namespace
