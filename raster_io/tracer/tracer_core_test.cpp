// The engine on the real host with no tool loaded: the shifts, the ring and a thinning pass
// against a per-pixel reading of their definitions, the skeleton's width, the contour follower's
// walk by its direction tables, the half-pixel reduction, the limits, and the mapping back onto
// the picture.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "hostapp/testing/kit.h"
#include "shapehub/element_list.h"
#include "trace_core.h"

namespace {

using dxtest::XY;

// A picture of `width` x `height` pixels in 4-byte rows, drawn from text rows ('#' black).
struct Picture {
  int32_t width = 0, height = 0, stride = 0;
  std::vector<uint8_t> bytes;
  Picture(int32_t w, int32_t h) : width(w), height(h), stride(((w + 31) / 32) * 4), bytes(size_t(stride) * h, 0) {}
  explicit Picture(const std::vector<std::string>& rows) : Picture(int32_t(rows[0].size()), int32_t(rows.size())) {
    for (int32_t r = 0; r < height; ++r)
      for (int32_t x = 0; x < width; ++x)
        if (rows[r][x] == '#') Set(x, r);
  }
  void Set(int32_t x, int32_t row) { bytes[size_t(row) * stride + (x >> 3)] |= uint8_t(0x80 >> (x & 7)); }
  tracer::Bits View() { return tracer::Bits{bytes.data(), width, height, stride}; }
  size_t Bits() const { return bytes.size() * 8; }
  bool Bit(int64_t p) const { return p >= 0 && p < int64_t(Bits()) && (bytes[p >> 3] & (0x80 >> (p & 7))); }
  int Count() const {
    int n = 0;
    for (uint8_t b : bytes) n += __builtin_popcount(b);
    return n;
  }
};

// The definition read pixel by pixel: the buffer is one run of bits, and a shift by (dx, dy)
// moves it by dx + dy rows' bits; a bit from outside the buffer is 0 (and the row shift comes
// first, so the intermediate bit must lie inside too).
bool ShiftedBit(const Picture& p, int64_t at, int dx, int dy) {
  const int64_t rowBits = int64_t(p.stride) * 8;
  const int64_t mid = at - dx;
  if (mid < 0 || mid >= int64_t(p.Bits())) return false;
  return p.Bit(mid - dy * rowBits);
}

std::vector<uint8_t> Reference(const Picture& p, const std::vector<std::pair<int, int>>& shifts, bool orNotAnd) {
  Picture out(p.width, p.height);
  for (int64_t at = 0; at < int64_t(p.Bits()); ++at) {
    bool v = p.Bit(at);
    for (auto [dx, dy] : shifts) v = orNotAnd ? (v || ShiftedBit(p, at, dx, dy)) : (v && ShiftedBit(p, at, dx, dy));
    if (v) out.bytes[at >> 3] |= uint8_t(0x80 >> (at & 7));
  }
  return out.bytes;
}

// The smoothing that ends the thinning, spelled out: grown by the left, lower-left and lower
// neighbours, then shrunk by the left and upper ones.
std::vector<uint8_t> Smoothed(const Picture& skeleton) {
  Picture grown(skeleton.width, skeleton.height);
  grown.bytes = Reference(skeleton, {{-1, 0}, {-1, 1}, {0, 1}}, true);
  return Reference(grown, {{-1, 0}, {0, -1}}, false);
}

Picture Random(int32_t w, int32_t h, unsigned seed, int margin) {
  std::mt19937 rng(seed);
  Picture p(w, h);
  for (int32_t r = margin; r < h - margin; ++r)
    for (int32_t x = margin; x < w - margin; ++x)
      if (rng() % 3 == 0) p.Set(x, r);
  return p;
}

std::string Text(const std::vector<LongPt>& points) {
  std::string out;
  for (const LongPt& p : points) out += "(" + std::to_string(p.h >> 16) + "," + std::to_string(p.v >> 16) + ")";
  return out;
}

class TraceEngineTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }

  // The next contour's points as "(column,row)..." ("" when none is left).
  static std::string Next(Picture& p, int16_t command, size_t* scan, int32_t* count = nullptr) {
    tracer::Bits bits = p.View();
    HostHandle h = 0;
    const int32_t n = tracer::TraceOneContour(bits, &h, command, scan);
    if (count) *count = n;
    if (!h) return "";
    const auto* list = static_cast<const PointList*>(HostLockHandle(h));
    std::vector<LongPt> points(list->Points(), list->Points() + list->count);
    HostFreeHandle(h);
    return Text(points);
  }

  // The objects a trace of `p` made: the group's members.
  std::vector<int16_t> Trace(Picture& p, int16_t command, Fixed width = 0, int16_t* answer = nullptr) {
    const int16_t source = MakeRect(dxtest::LTWH(0, 0, p.width, p.height));
    HostDeselectAll();
    tracer::Bits bits = p.View();
    const int16_t ok = tracer::TraceContours(bits, command, width, source, tracer::TraceSettings{});
    if (answer) *answer = ok;
    const int16_t group = HostGetListItem(1, 0);  // the trace selects its group
    std::vector<int16_t> members;
    for (int16_t i = 0; i < HostGetListItem(group, kListCount); ++i) members.push_back(HostGetListItem(group, i));
    EXPECT_EQ(HostGetObjectHeader(group)->kind, OBJ_GROUP);
    return members;
  }
};

TEST_F(TraceEngineTest, ShiftsRingAndOnePassMatchTheirPixelByPixelDefinitions) {
  const std::vector<std::pair<int, int>> ring = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    // Odd widths leave pad bits; the margin keeps them clear, as the port's does.
    for (auto [w, h, margin] : {std::tuple{37, 23, 1}, std::tuple{64, 9, 1}, std::tuple{5, 40, 0}}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " seed " << seed);
      Picture p = Random(w, h, seed, margin);
      tracer::Bits src = p.View();
      std::vector<uint8_t> dst(p.bytes.size());
      for (int dx : {-1, 0, 1})
        for (int dy : {-1, 0, 1}) {
          tracer::ShiftCombine(src, dst.data(), dx, dy, tracer::Combine::kOr, true);
          EXPECT_EQ(dst, Reference(p, {{dx, 0}, {dx, dy}, {0, dy}}, true)) << dx << "," << dy;
          tracer::ShiftCombine(src, dst.data(), dx, dy, tracer::Combine::kAnd, false);
          EXPECT_EQ(dst, Reference(p, {{dx, 0}, {0, dy}}, false)) << dx << "," << dy;
        }
      // The ring: what the four shifts reach, less the picture itself.
      std::vector<uint8_t> want = Reference(p, ring, true);
      for (size_t i = 0; i < want.size(); ++i) want[i] &= uint8_t(~p.bytes[i]);
      Picture q = p;
      tracer::Bits bits = q.View();
      ASSERT_TRUE(tracer::OutlineRing(bits));
      EXPECT_EQ(q.bytes, want);

      // One thinning pass, then the smoothing, spelled out.
      Picture e(w, h), o(w, h), sk(w, h);
      e.bytes = Reference(p, {{-1, 0}, {0, -1}}, false);
      o.bytes = Reference(e, {{1, 0}, {0, 1}}, true);
      for (size_t i = 0; i < sk.bytes.size(); ++i) sk.bytes[i] = uint8_t(p.bytes[i] & ~o.bytes[i]);
      const std::vector<uint8_t> smoothed = Smoothed(sk);
      Picture t = p;
      tracer::Bits thin = t.View();
      int passes = 0;
      tracer::ThinToSkeleton(thin, [](void* n) { return ++*static_cast<int*>(n) <= 1; }, &passes);
      EXPECT_EQ(t.bytes, smoothed);
    }
  }
}

TEST_F(TraceEngineTest, ThePassesGiveTheStrokeWidth) {
  // Bars 1, 2, 9 and 12 pixels thick take as many passes to erode; a one-pixel line goes whole
  // into the skeleton at the first pass.
  for (auto [thick, width] : {std::pair{1, 0}, std::pair{2, 2 * 46341}, std::pair{9, 9 * 46341}, std::pair{12, 9 * 46341}}) {
    Picture p(60, 40);
    for (int r = 10; r < 10 + thick; ++r)
      for (int x = 10; x < 50; ++x) p.Set(x, r);
    tracer::Bits bits = p.View();
    EXPECT_EQ(tracer::ThinToSkeleton(bits, nullptr, nullptr), width) << thick;
    EXPECT_GT(p.Count(), 0) << thick;
    EXPECT_EQ(tracer::SkeletonWidth(thick), width);
  }
  // The line lands whole in the skeleton: what is left is the smoothing of the line itself.
  Picture line(60, 20);
  for (int x = 5; x < 55; ++x) line.Set(x, 8);
  Picture before = line;
  tracer::Bits bits = line.View();
  tracer::ThinToSkeleton(bits, nullptr, nullptr);
  EXPECT_EQ(line.bytes, Smoothed(before));
  // A width of 0 draws with a pen of 1.0.
  Picture traced = before;
  const std::vector<int16_t> objects = Trace(traced, tracer::kCurveCommand, 0);
  ASSERT_EQ(objects.size(), 1u);
  const ObjectHeader* h = HostGetObjectHeader(objects[0]);
  EXPECT_EQ(h->penWidth, 1);
  EXPECT_EQ(h->penWidthFraction, 0);
}

TEST_F(TraceEngineTest, ASquareInPolygonFormKeepsOnlyItsCorners) {
  Picture p(40, 40);
  for (int r = 10; r < 30; ++r)
    for (int x = 10; x < 30; ++x) p.Set(x, r);
  tracer::Bits bits = p.View();
  ASSERT_TRUE(tracer::OutlineRing(bits));
  size_t scan = 0;
  // The ring's first pixel is the top row's left end; the follow runs round to the pixel below
  // it, and the contour closes. Each diagonal step at a corner lies half a pixel from the line
  // past it, so it goes too: the sides lean by one pixel over their length.
  EXPECT_EQ(Next(p, tracer::kPolygonCommand, &scan), "(9,10)(10,30)(30,29)(29,9)(10,9)(9,10)");
  EXPECT_EQ(Next(p, tracer::kPolygonCommand, &scan), "");
  EXPECT_EQ(p.Count(), 0);
}

TEST_F(TraceEngineTest, TheFollowTakesItsNeighboursInTheTablesOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::string> contours;
  };
  const Case cases[] = {
      // From the top arm: right-down, then left-down, left-up, and right into the centre; the
      // other way from the start finds nothing, and the ends lie close: closed.
      {"plus", {".....", "..#..", ".###.", "..#..", "....."}, {"(2,2)(1,2)(2,3)(3,2)(2,1)(2,2)"}},
      // Down the stem, right along the foot; the ends are far apart.
      {"L", {"......", ".#....", ".#....", ".####.", "......"}, {"(4,3)(3,3)(2,3)(1,3)(1,2)(1,1)"}},
      // Two blobs touching at a corner are one contour.
      // Two blobs touching at a corner are one contour: right, down, right-down twice, left,
      // right-up; then from the start down to the last pixel. The ends are far apart.
      {"touching", {"......", ".##...", ".##...", "...##.", "...##.", "......"},
       {"(4,3)(3,4)(4,4)(3,3)(2,2)(2,1)(1,1)(1,2)"}},
      // A ring is followed round from its top-left pixel.
      {"ring", {".....", ".###.", ".#.#.", ".###.", "....."}, {"(1,2)(1,3)(2,3)(3,3)(3,2)(3,1)(2,1)(1,1)(1,2)"}},
  };
  for (const Case& c : cases) {
    Picture p(c.rows);
    size_t scan = 0;
    std::vector<std::string> got;
    for (std::string s; !(s = Next(p, tracer::kCurveCommand, &scan)).empty();) got.push_back(s);
    EXPECT_EQ(got, c.contours) << c.name;
  }
}

TEST_F(TraceEngineTest, ContoursStopAtTheirFormsLimit) {
  // A zigzag keeps every point in polygon form: no point lies on the line of its neighbours.
  Picture p(6000, 4);
  for (int x = 0; x < 6000; ++x) p.Set(x, 1 + (x & 1));
  for (auto [command, limit] : {std::pair{tracer::kPolygonCommand, 1400}, std::pair{tracer::kSmoothCommand, 5000},
                                std::pair{tracer::kCurveCommand, 6000}}) {
    Picture q = p;
    size_t scan = 0;
    int32_t n = 0;
    Next(q, command, &scan, &n);
    EXPECT_EQ(n, limit) << command;
  }
}

TEST_F(TraceEngineTest, ShortContoursAndAnEmptyPictureMakeNoObjects) {
  // Lines of 9 and 10 pixels, followed as they are: the first makes nothing, even as the
  // first contour of the trace, and the second an object, in polygon form too where its
  // points come down to its two ends.
  for (int16_t command : {tracer::kCurveCommand, tracer::kPolygonCommand}) {
    Picture p({"..............", ".#########....", "..............", "..##########..", ".............."});
    int16_t ok = 0;
    const std::vector<int16_t> objects = Trace(p, command, 0, &ok);
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(HostGetObjectHeader(objects[0])->kind, command == tracer::kCurveCommand ? OBJ_CURVE : OBJ_POLYGON);
  }

  Picture empty(30, 30);
  int16_t ok = 0;
  EXPECT_TRUE(Trace(empty, tracer::kCurveCommand, 0, &ok).empty());
  EXPECT_EQ(ok, 1);
}

TEST_F(TraceEngineTest, PointsMapOntoThePictureWithTheRowsFlipped) {
  // 8 x 4 pixels over top 10, left 20, bottom 50, right 100: 10 units a column, 10 a row; row
  // 0 is the bottom one, and a point lands on its pixel's centre (a corner would put every
  // outline half a pixel up and left of the picture).
  const LongRect bounds = dxtest::LTRB(20, 10, 100, 50);
  std::vector<LongPt> points = {XY(0, 0), XY(2, 1), XY(8, 3), XY(7.5, 0.5)};
  tracer::MapToSource(points.data(), int32_t(points.size()), bounds, 8, 4);
  EXPECT_EQ(Text(points), Text({XY(25, 45), XY(45, 35), XY(105, 15), XY(100, 40)}));
}

}  // namespace
