// What the gradient fill asks of the host: bands clipped to concave and compound outlines,
// curves and polygons turned into each other, an oval's curve, the rectangle-to-rectangle map,
// the clip path of verb 128 and the comparison of memory.
#include <cstring>
#include <vector>

#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "hostapp/drawing.h"
#include "hostapp/testing/kit.h"
#include "win/gdi.h"

namespace {

using dxtest::LTRB;
using dxtest::U;
using dxtest::XY;

class GradientServicesTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
  HostHandle List(const std::vector<LongPt>& pts) {
    std::vector<uint8_t> bytes = dxtest::PointListBytes(pts);
    HostHandle h = HostAllocHandle(static_cast<int32_t>(bytes.size()), kHandleZeroed);
    std::memcpy(HostLockHandle(h), bytes.data(), bytes.size());
    return h;
  }
  std::vector<LongPt> Points(HostHandle h) {
    auto* b = static_cast<uint8_t*>(HostLockHandle(h));
    return dxtest::PointsOf(std::vector<uint8_t>(b, b + HostGetHandleSize(h)));
  }
  // Even-odd area of a closed point list (the joins between pieces cover nothing).
  static double Area(const std::vector<LongPt>& p) {
    double a = 0;
    for (size_t i = 0; i + 1 < p.size(); ++i) a += double(p[i].h) * p[i + 1].v - double(p[i + 1].h) * p[i].v;
    return std::abs(a) / 2 / 65536.0 / 65536.0;
  }
};

TEST_F(GradientServicesTest, BandsAreClippedToConcaveOutlines) {
  // A U: two legs joined at the top; a band across the legs' lower half leaves two pieces.
  std::vector<LongPt> u = {XY(0, 0), XY(90, 0), XY(90, 60), XY(60, 60), XY(60, 20),
                           XY(30, 20), XY(30, 60), XY(0, 60), XY(0, 0)};
  HostHandle outline = List(u);
  struct Case {
    const char* what;
    std::vector<LongPt> band;
    double area;
  };
  const Case cases[] = {
      {"across both legs", {XY(-10, 30), XY(100, 30), XY(100, 40), XY(-10, 40), XY(-10, 30)}, 2 * 30 * 10},
      {"across the top bar", {XY(-10, 5), XY(100, 5), XY(100, 15), XY(-10, 15), XY(-10, 5)}, 90 * 10},
      {"in the notch only", {XY(35, 30), XY(55, 30), XY(55, 50), XY(35, 50), XY(35, 30)}, 0},
      {"outside", {XY(200, 0), XY(210, 0), XY(210, 10), XY(200, 0)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostHandle band = List(c.band);
    HostHandle out = HostOutlineToPoints(outline, band, 9);
    if (c.area == 0) {
      EXPECT_EQ(out, 0u) << "nothing left: no list";
    } else {
      ASSERT_NE(out, 0u);
      std::vector<LongPt> pts = Points(out);
      EXPECT_NEAR(Area(pts), c.area, 0.01);
      for (const LongPt& p : pts) EXPECT_FALSE(p.h > U(30) && p.h < U(60) && p.v > U(20)) << dxtest::Text(p);
      HostFreeHandle(out);
    }
    HostFreeHandle(band);
  }
  // Curves: the oval's curve clipped to the U's curve answers cubics, four points each.
  HostHandle curve = HostCall946(outline);
  std::vector<LongPt> cubics = Points(curve);
  EXPECT_EQ(cubics.size(), 4u * (u.size() - 1));
  LongRect r = LTRB(10, 10, 80, 50);
  HostHandle oval = HostObjectDataCopy629(&r, 5);
  ASSERT_EQ(Points(oval).size(), 16u);
  HostHandle clipped = HostOutlineToPoints(curve, oval, 10);
  ASSERT_NE(clipped, 0u);
  std::vector<LongPt> c = Points(clipped);
  EXPECT_EQ(c.size() % 4, 0u);
  for (const LongPt& p : c) EXPECT_FALSE(p.h > U(30.5) && p.h < U(59.5) && p.v > U(20.5)) << dxtest::Text(p);
  // The oval's polygon lies on the ellipse.
  HostHandle poly = HostCall907(oval);
  for (const LongPt& p : Points(poly)) {
    double dx = (p.h / 65536.0 - 45) / 35, dy = (p.v / 65536.0 - 30) / 20;
    EXPECT_NEAR(dx * dx + dy * dy, 1.0, 0.01);
  }
  for (HostHandle h : {outline, curve, oval, clipped, poly}) HostFreeHandle(h);
}

TEST_F(GradientServicesTest, RectangleToRectangleMapScalesAndStaysExactForEqualSizes) {
  struct Case {
    LongRect from, to;
    LongPt in, out;
  };
  const Case cases[] = {
      {LTRB(10, 10, 30, 20), LTRB(110, 210, 130, 220), XY(15.3, 17.7), XY(115.3, 217.7)},  // a move
      {LTRB(0, 0, 100, 50), LTRB(10, 10, 60, 110), XY(50, 25), XY(35, 60)},               // half x, double y
      {LTRB(0, 0, 0, 50), LTRB(5, 0, 5, 100), XY(0, 10), XY(5, 20)},                      // no width: moved
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = dxtest::PointListBytes({c.in});
    HostCall148(reinterpret_cast<PointList*>(bytes.data()), &c.from, &c.to);
    EXPECT_EQ(dxtest::PointsOf(bytes).at(0), c.out) << dxtest::Text(dxtest::PointsOf(bytes).at(0));
  }
  // Equal sizes: every bit of the offset, nothing rounded.
  LongRect a{1, 3, 1 + 0x123457, 3 + 0x98765}, b{-7, 11, -7 + 0x123457, 11 + 0x98765};
  std::vector<uint8_t> bytes = dxtest::PointListBytes({LongPt{12345, 678}});
  HostCall148(reinterpret_cast<PointList*>(bytes.data()), &a, &b);
  EXPECT_EQ(dxtest::PointsOf(bytes).at(0), (LongPt{12345 - 8, 678 + 8}));
}

TEST_F(GradientServicesTest, ClipPathAndMemoryComparison) {
  // Verb 128 shapes become the clip at slot 50; slot 51 restores the clip slot 49 saved.
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bitmap = CreateBitmap(100, 100, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, 100, 100, WHITENESS);
  HostBeginDrawInDC(dc, 1, 1);
  HostProc* t = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &t, kValueGet);
  ProcSlot<void (*)()>(t, DP_SAVE_CLIP)();
  LongRect clip = LTRB(10, 10, 50, 50);
  DrawProc<DP_OVAL>(t)(kDrawClipPath, &clip);
  ProcSlot<void (*)()>(t, DP_CLIP_TO_PATH)();
  LongRect all = LTRB(0, 0, 100, 100);
  ColorRecord black{};
  black.flags = COLOR_RGB;
  ProcSlot<void (*)(int16_t, const ColorRecord*, const ColorRecord*)>(t, 5)(1, &black, &black);
  DrawProc<DP_RECT>(t)(kDrawBandFill, &all);
  ProcSlot<void (*)()>(t, DP_RESTORE_CLIP)();
  EXPECT_EQ(GetPixel(dc, 30, 30), RGB(0, 0, 0)) << "inside the clip";
  EXPECT_EQ(GetPixel(dc, 12, 12), RGB(255, 255, 255)) << "outside the oval";
  EXPECT_EQ(GetPixel(dc, 70, 70), RGB(255, 255, 255));
  DrawProc<DP_RECT>(t)(kDrawBandFill, &all);
  EXPECT_EQ(GetPixel(dc, 70, 70), RGB(0, 0, 0)) << "the clip is gone again";
  HostEndDrawInDC(1);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  // Output kinds: 1 unless set.
  EXPECT_EQ(ProcSlot<int16_t (*)()>(t, DP_OUTPUT_KIND)(), 1);
  EXPECT_EQ(ProcSlot<int16_t (*)()>(t, DP_CLIP_OUTPUT_KIND)(), 1);

  const uint8_t x[4] = {1, 2, 3, 4}, y[4] = {1, 2, 3, 5};
  EXPECT_EQ(HostCompareMemory(x, y, 3), 1) << "equal";
  EXPECT_EQ(HostCompareMemory(x, y, 4), 0) << "different";
}

}  // namespace
