// GDI: exclusive-or feedback on pixels, a drawing against a reference picture, the call record,
// regions and clipping, mapping modes, raster operations, DIBs, text and glyph outlines, the
// live-object counter and the recording metafile DC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "windows.h"

namespace {

// A memory DC with a white bitmap of its own.
struct Canvas {
  HDC dc = 0;
  HBITMAP bmp = 0;
  HGDIOBJ old = 0;
  Canvas(int w, int h) {
    HDC screen = GetDC(0);
    dc = CreateCompatibleDC(screen);
    bmp = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(0, screen);
    old = SelectObject(dc, bmp);
    RECT r{0, 0, int16_t(w), int16_t(h)};
    FillRect(dc, &r, HBRUSH(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  dxwin::Picture Pixels() const { return dxwin::BitmapPicture(bmp); }
};

class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dxwin::ResetUser();
    dxwin::ResetGdi();
    dxwin::RecordGdiCalls(true);
  }
};

TEST_F(GdiTest, NotXorLineTwiceRestoresOnceIsVisible) {
  Canvas c(64, 48);
  RECT r{10, 10, 30, 30};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(c.dc, &r, blue);  // the line crosses white and blue pixels
  DeleteObject(blue);
  dxwin::Picture before = c.Pixels();
  SetROP2(c.dc, R2_NOTXORPEN);
  auto line = [&] {
    MoveTo(c.dc, 2, 5);
    LineTo(c.dc, 60, 40);
  };
  line();
  dxwin::Picture once = c.Pixels();
  int changed = dxwin::CountDifferingPixels(before, once, 0);
  EXPECT_GT(changed, 50);
  EXPECT_EQ(once.At(2, 5), RGB(0, 0, 0));     // black pen over white: NOT(black XOR white)
  EXPECT_EQ(once.At(60, 40), RGB(255, 255, 255));  // the end point is not drawn
  line();
  EXPECT_EQ(dxwin::CountDifferingPixels(before, c.Pixels(), 0), 0);
  // A polyline whose segments meet keeps every vertex drawn once.
  POINT pts[] = {{5, 40}, {20, 40}, {20, 20}, {40, 20}};
  Polyline(c.dc, pts, 4);
  EXPECT_EQ(c.Pixels().At(20, 40), RGB(0, 0, 0));
  Polyline(c.dc, pts, 4);
  EXPECT_EQ(dxwin::CountDifferingPixels(before, c.Pixels(), 0), 0);
  // Wide pens and filled shapes are exact too.
  HPEN wide = CreatePen(PS_SOLID, 5, RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(c.dc, wide);
  for (int i = 0; i < 2; ++i) {
    Ellipse(c.dc, 5, 5, 50, 40);
    Arc(c.dc, 0, 0, 40, 40, 40, 20, 0, 20);
  }
  EXPECT_EQ(dxwin::CountDifferingPixels(before, c.Pixels(), 0), 0);
  SelectObject(c.dc, oldPen);
  DeleteObject(wide);
}

// The scene behind testdata/reference.png: shapes, pens, brushes and raster operations, no
// text (glyph shapes follow the installed fonts). Regenerate it with DXWIN_UPDATE_REFERENCE=1.
void DrawScene(HDC dc) {
  HBRUSH yellow = CreateSolidBrush(RGB(255, 230, 0));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 120, 0));
  HPEN red = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
  HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 160));
  HGDIOBJ oldBrush = SelectObject(dc, yellow);
  HGDIOBJ oldPen = SelectObject(dc, red);
  Rectangle(dc, 8, 8, 70, 50);
  RoundRect(dc, 80, 8, 150, 50, 20, 20);
  SelectObject(dc, hatch);
  SetBkColor(dc, RGB(230, 230, 255));
  Ellipse(dc, 8, 60, 70, 110);
  POINT star[] = {{110, 60}, {125, 110}, {85, 78}, {135, 78}, {95, 110}};
  SetPolyFillMode(dc, ALTERNATE);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  Polygon(dc, star, 5);
  SelectObject(dc, dash);
  MoveTo(dc, 8, 118);
  LineTo(dc, 150, 118);
  SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
  Pie(dc, 8, 122, 60, 174, 60, 148, 34, 122);
  Chord(dc, 70, 122, 120, 174, 70, 148, 120, 148);
  RECT inv{125, 125, 155, 170};
  InvertRect(dc, &inv);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(yellow);
  DeleteObject(hatch);
  DeleteObject(red);
  DeleteObject(dash);
}

TEST_F(GdiTest, DrawingMatchesTheReferencePicture) {
  Canvas c(160, 180);
  DrawScene(c.dc);
  dxwin::Picture got = c.Pixels();
  std::string ref = std::string(DXWIN_GDI_TESTDATA) + "/reference.png";
  std::string error;
  if (std::getenv("DXWIN_UPDATE_REFERENCE")) {
    ASSERT_TRUE(dxwin::WritePng(got, ref, &error)) << error;
  }
  dxwin::Picture want;
  ASSERT_TRUE(dxwin::ReadPng(ref, &want, &error)) << error;
  // Curved outlines come from cairo's scan conversion; allow a few pixels of difference there
  // (at most 1% of the picture), exact colours everywhere else.
  EXPECT_LE(dxwin::CountDifferingPixels(got, want, 0), got.width * got.height / 100);
  EXPECT_EQ(got.At(30, 30), RGB(255, 230, 0));  // inside the yellow rectangle
  EXPECT_EQ(got.At(9, 9), RGB(200, 0, 0));      // its frame
}

// Shapes mostly outside a small bitmap are made only for the rows it shows: the pixels it gets
// are those of the same shapes drawn into a bitmap that holds them whole.
TEST_F(GdiTest, ShapesReachingFarOutsideDrawTheSamePixelsInside) {
  constexpr int kSmall = 48, kAt = 400;  // the small bitmap is the big one's square at (400, 400)
  Canvas small(kSmall, kSmall), big(2 * kAt + kSmall, 2 * kAt + kSmall);
  SetViewportOrg(big.dc, kAt, kAt);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 180));
  for (HDC dc : {small.dc, big.dc}) {
    HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
    Ellipse(dc, -390, -300, 60, 420);
    Rectangle(dc, 30, -380, 440, 20);
    SetROP2(dc, R2_XORPEN);
    Ellipse(dc, -100, 10, 300, 400);
    RECT r{-350, 40, 20, 440};
    FillRect(dc, &r, HBRUSH(GetStockObject(GRAY_BRUSH)));
    InvertRect(dc, &r);
    // A dashed line that leaves and comes back keeps its pattern's phase.
    SetROP2(dc, R2_COPYPEN);
    HPEN dashed = CreatePen(PS_DASH, 1, RGB(0, 120, 0));
    SelectObject(dc, dashed);
    const POINT path[] = {{5, 5}, {-300, 7}, {-290, 300}, {3, 41}, {47, 2}, {-35, -399}, {40, 30}};
    Polyline(dc, path, 7);
    SelectObject(dc, pen);
    DeleteObject(dashed);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
  }
  DeleteObject(pen);
  DeleteObject(brush);
  dxwin::Picture whole = big.Pixels(), part = small.Pixels(), cut;
  cut.width = cut.height = kSmall;
  for (int y = 0; y < kSmall; ++y)
    for (int x = 0; x < kSmall; ++x) cut.pixels.push_back(whole.pixels[size_t(y + kAt) * size_t(whole.width) + size_t(x + kAt)]);
  EXPECT_EQ(dxwin::CountDifferingPixels(part, cut, 0), 0);
  EXPECT_GT(dxwin::CountDifferingPixels(part, Canvas(kSmall, kSmall).Pixels(), 0), kSmall * kSmall / 4) << "the shapes cover it";
}

// PolyPolyline leaves the pixels of one Polyline a figure, whether its figures are combined one
// by one (exclusive or, thin pens) or scanned into one mask (copy with a wide pen).
TEST_F(GdiTest, PolyPolylineDrawsThePixelsOfOnePolylineAFigure) {
  const POINT pts[] = {{-30, 5}, {40, 20}, {10, 30}, {25, -10}, {33, 60}, {90, 18}, {70, 40}, {71, 40}, {5, 5}, {6, 7}};
  const int counts[] = {3, 2, 3, 2};
  for (int width : {1, 9, 40}) {
    for (int rop : {R2_COPYPEN, R2_XORPEN, R2_BLACK}) {
      Canvas one(80, 50), each(80, 50);
      HPEN pen = CreatePen(PS_SOLID, width, RGB(0, 90, 200));
      for (HDC dc : {one.dc, each.dc}) {
        SelectObject(dc, pen);
        SetROP2(dc, rop);
      }
      PolyPolyline(one.dc, pts, counts, 4);
      const POINT* p = pts;
      for (int n : counts) {
        Polyline(each.dc, p, n);
        p += n;
      }
      EXPECT_EQ(dxwin::CountDifferingPixels(one.Pixels(), each.Pixels(), 0), 0) << width << " " << rop;
      EXPECT_GT(dxwin::CountDifferingPixels(one.Pixels(), Canvas(80, 50).Pixels(), 0), 40) << width << " " << rop;
      for (HDC dc : {one.dc, each.dc}) SelectObject(dc, GetStockObject(BLACK_PEN));
      DeleteObject(pen);
    }
  }
}

TEST_F(GdiTest, CallsAreRecordedWithTheirArguments) {
  Canvas c(20, 20);
  dxwin::ClearGdiCalls();
  SetROP2(c.dc, R2_XORPEN);
  MoveTo(c.dc, 1, 2);
  LineTo(c.dc, 10, 12);
  TextOut(c.dc, 3, 4, "Width:", 6);
  std::vector<dxwin::GdiCall> calls = dxwin::GdiCallsOf(c.dc);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].text, "SetROP2(7)");
  EXPECT_EQ(calls[1].name, "MoveTo");
  EXPECT_EQ(calls[2].args, (std::vector<int64_t>{10, 12}));
  EXPECT_EQ(calls[3].text, "TextOut(3, 4, \"Width:\")");
}

TEST_F(GdiTest, RegionsCombineAndClip) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(5, 5, 15, 15);
  HRGN d = CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode;
    int result;
    POINT in, out;
  } cases[] = {{RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}},
               {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},
               {RGN_XOR, COMPLEXREGION, {2, 2}, {7, 7}},
               {RGN_DIFF, COMPLEXREGION, {2, 8}, {7, 7}}};
  for (const Case& c : cases) {
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.result) << c.mode;
    EXPECT_TRUE(PtInRegion(d, c.in.x, c.in.y)) << c.mode;
    EXPECT_FALSE(PtInRegion(d, c.out.x, c.out.y)) << c.mode;
  }
  HRGN e = CreateEllipticRgn(0, 0, 20, 10);
  EXPECT_TRUE(PtInRegion(e, 10, 5));
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  POINT tri[] = {{0, 0}, {20, 0}, {0, 20}};
  HRGN t = CreatePolygonRgn(tri, 3, ALTERNATE);
  EXPECT_TRUE(PtInRegion(t, 2, 2));
  EXPECT_FALSE(PtInRegion(t, 15, 15));
  RECT box;
  EXPECT_EQ(GetRgnBox(t, &box), COMPLEXREGION);
  EXPECT_EQ(box.right, 19);  // pixels whose centres lie inside
  Canvas c(30, 30);
  SelectClipRgn(c.dc, e);
  ExcludeClipRect(c.dc, 8, 0, 12, 30);
  RECT all{0, 0, 30, 30};
  FillRect(c.dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
  dxwin::Picture p = c.Pixels();
  EXPECT_EQ(p.At(4, 5), RGB(0, 0, 0));
  EXPECT_EQ(p.At(10, 5), RGB(255, 255, 255));  // excluded
  EXPECT_EQ(p.At(0, 0), RGB(255, 255, 255));   // outside the ellipse
  EXPECT_EQ(p.At(10, 20), RGB(255, 255, 255));

  // Each change of the clip holds for the next call: moved, saved and restored, removed.
  Canvas k(30, 30);
  RECT one{0, 0, 30, 30};
  auto paint = [&](int grey) {
    HBRUSH brush = CreateSolidBrush(RGB(grey, grey, grey));
    FillRect(k.dc, &one, brush);
    DeleteObject(brush);
  };
  IntersectClipRect(k.dc, 0, 0, 10, 10);
  paint(10);
  OffsetClipRgn(k.dc, 10, 0);
  paint(20);
  const int saved = SaveDC(k.dc);
  ExcludeClipRect(k.dc, 10, 0, 15, 10);
  paint(30);
  RestoreDC(k.dc, saved);
  OffsetClipRgn(k.dc, 0, 10);
  paint(40);
  SelectClipRgn(k.dc, 0);
  IntersectClipRect(k.dc, 20, 20, 30, 30);
  paint(50);
  dxwin::Picture q = k.Pixels();
  const struct { int x, y, grey; } seen[] = {{5, 5, 10}, {12, 5, 20}, {17, 5, 30}, {12, 15, 40}, {25, 25, 50}, {5, 25, 255}};
  for (const auto& at : seen) EXPECT_EQ(q.At(at.x, at.y), RGB(at.grey, at.grey, at.grey)) << at.x << "," << at.y;
  for (HRGN r : {a, b, d, e, t}) EXPECT_TRUE(DeleteObject(r));
}

// Intersection and union walk both span lists at once; the general merge (difference and
// exclusive-or) must agree with them, pixel for pixel and in the kind of region answered:
// A and B = A less (A less B), A or B = (A xor B) xor (A and B).
TEST_F(GdiTest, IntersectionAndUnionAgreeWithTheGeneralMerge) {
  std::srand(7);
  auto any = [](int n) { return std::rand() % n; };
  auto shape = [&]() -> HRGN {
    const int l = any(40), t = any(40), r = l + 1 + any(40), b = t + 1 + any(40);
    switch (any(3)) {
      case 0: return CreateRectRgn(l, t, r, b);
      case 1: return CreateEllipticRgn(l, t, r, b);
      default: {
        POINT star[5];
        for (POINT& q : star) q = POINT{int16_t(l + any(r - l + 1)), int16_t(t + any(b - t + 1))};
        return CreatePolygonRgn(star, 5, any(2) ? WINDING : ALTERNATE);
      }
    }
  };
  auto made = [] { return CreateRectRgn(0, 0, 0, 0); };
  for (int k = 0; k < 200; ++k) {
    HRGN a = shape(), b = made(), both = made(), general = made(), aLessB = made(), either = made(), x = made();
    HRGN p = shape(), q = shape();
    CombineRgn(b, p, q, RGN_XOR);  // two pieces, or holes
    DeleteObject(p);
    DeleteObject(q);
    const int kind = CombineRgn(both, a, b, RGN_AND);
    CombineRgn(aLessB, a, b, RGN_DIFF);
    EXPECT_EQ(CombineRgn(general, a, aLessB, RGN_DIFF), kind) << k;
    EXPECT_TRUE(EqualRgn(both, general)) << k;
    const int unionKind = CombineRgn(either, a, b, RGN_OR);
    CombineRgn(x, a, b, RGN_XOR);
    EXPECT_EQ(CombineRgn(general, x, both, RGN_XOR), unionKind) << k;
    EXPECT_TRUE(EqualRgn(either, general)) << k;
    for (HRGN h : {a, b, both, general, aLessB, either, x}) DeleteObject(h);
  }
}

// A path keeps the pixels its fills and lines would paint, and nothing else: the clip made of it
// lets through exactly the pixels the same drawing paints (right and bottom edges as the fills
// leave them), cut by the clip in force while it was drawn.
TEST_F(GdiTest, APathClipsToThePixelsItsDrawingPaints) {
  auto drawing = [](HDC dc) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 3, 4, 23, 16);
    Ellipse(dc, 25, 2, 44, 17);
    const POINT star[] = {{10, 20}, {16, 38}, {2, 26}, {19, 26}, {4, 38}};
    SetPolyFillMode(dc, ALTERNATE);
    Polygon(dc, star, 5);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveTo(dc, 24, 39);
    LineTo(dc, 45, 21);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
  };
  for (bool clipped : {false, true}) {
    Canvas painted(48, 40), clip(48, 40);
    if (clipped) {
      IntersectClipRect(painted.dc, 6, 0, 40, 30);
      IntersectClipRect(clip.dc, 6, 0, 40, 30);
    }
    drawing(painted.dc);
    dxwin::Picture white = clip.Pixels();
    ASSERT_TRUE(BeginPath(clip.dc));
    drawing(clip.dc);
    ASSERT_TRUE(EndPath(clip.dc));
    EXPECT_EQ(clip.Pixels().pixels, white.pixels) << "a path paints nothing";
    ASSERT_TRUE(SelectClipPath(clip.dc, RGN_AND));
    EXPECT_FALSE(SelectClipPath(clip.dc, RGN_AND)) << "the path is used up";
    SelectClipRgn(clip.dc, 0);
    if (clipped) IntersectClipRect(clip.dc, 6, 0, 40, 30);
    ASSERT_TRUE(BeginPath(clip.dc));
    drawing(clip.dc);
    EndPath(clip.dc);
    SelectClipPath(clip.dc, RGN_AND);
    RECT all{0, 0, 48, 40};
    FillRect(clip.dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(clip.Pixels().pixels, painted.Pixels().pixels) << "clipped " << clipped;
  }
  // A window's DC: its pixels lie on the screen at the window's place, the clip in its own
  // coordinates.
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "DxPathWindow";
  RegisterClass(&wc);
  HWND w = CreateWindow("DxPathWindow", "", WS_POPUP | WS_VISIBLE, 130, 70, 48, 40, 0, 0, 0, nullptr);
  ASSERT_NE(w, 0);
  HDC wdc = GetDC(w);
  RECT all{0, 0, 48, 40};
  auto shown = [&] {
    std::vector<COLORREF> px;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 48; ++x) px.push_back(GetPixel(wdc, x, y));
    return px;
  };
  FillRect(wdc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  drawing(wdc);
  const std::vector<COLORREF> painted = shown();
  FillRect(wdc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  const int saved = SaveDC(wdc);
  BeginPath(wdc);
  drawing(wdc);
  EndPath(wdc);
  ASSERT_TRUE(SelectClipPath(wdc, RGN_AND));
  FillRect(wdc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
  RestoreDC(wdc, saved);
  EXPECT_EQ(shown(), painted) << "on the screen";
  ReleaseDC(w, wdc);
  DestroyWindow(w);

  Canvas c(8, 8);
  EXPECT_FALSE(SelectClipPath(c.dc, RGN_AND)) << "no path";
  BeginPath(c.dc);
  EXPECT_FALSE(SelectClipPath(c.dc, RGN_AND)) << "a path still open";
  HDC meta = CreateMetaFile(nullptr);
  EXPECT_FALSE(BeginPath(meta)) << "no pixels, no path";
  DeleteMetaFile(CloseMetaFile(meta));
}

// Polygons that share their edges (the same two end points) cover every pixel of their union
// exactly once: a pixel whose centre lies on a shared edge goes to one side only. Drawn
// exclusive-or in white over black, any pixel taken twice or left out differs from the union
// drawn once. Strips of a rectangle, the triangles of a jittered mesh (sloped edges both ways)
// and a fan about an inner point, at points that fall on pixel centres and between them.
TEST_F(GdiTest, PolygonsSharingEdgesCoverEachPixelOnce) {
  using Poly = std::vector<POINT>;
  struct Tiling {
    const char* name;
    std::vector<Poly> pieces;
    Poly whole;
  };
  std::vector<Tiling> tilings;
  {
    Tiling strips{"strips", {}, {{3, 2}, {57, 2}, {57, 45}, {3, 45}}};
    for (int y = 2; y < 45; y += 3) strips.pieces.push_back({{3, int16_t(y)}, {57, int16_t(y)}, {57, int16_t(std::min(y + 3, 45))}, {3, int16_t(std::min(y + 3, 45))}});
    tilings.push_back(strips);
  }
  {
    // A 6 x 5 grid of points moved by up to 3 pixels; each cell split along a diagonal.
    Tiling mesh{"mesh", {}, {}};
    uint32_t seed = 12345;
    auto jitter = [&] {
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 16) % 7) - 3;
    };
    POINT grid[5][6];
    for (int j = 0; j < 5; ++j) {
      for (int i = 0; i < 6; ++i) {
        const bool edge = i == 0 || i == 5 || j == 0 || j == 4;
        grid[j][i] = POINT{int16_t(4 + 10 * i + (edge ? 0 : jitter())), int16_t(3 + 10 * j + (edge ? 0 : jitter()))};
      }
    }
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 5; ++i) {
        const POINT a = grid[j][i], b = grid[j][i + 1], c = grid[j + 1][i + 1], d = grid[j + 1][i];
        if ((i + j) % 2) {
          mesh.pieces.push_back({a, b, c});
          mesh.pieces.push_back({a, c, d});
        } else {
          mesh.pieces.push_back({a, b, d});
          mesh.pieces.push_back({b, c, d});
        }
      }
    }
    mesh.whole = {grid[0][0], grid[0][5], grid[4][5], grid[4][0]};
    tilings.push_back(mesh);
  }
  {
    // Twelve triangles about (31, 24) on the vertices of an irregular 12-gon.
    Tiling fan{"fan", {}, {}};
    for (int k = 0; k < 12; ++k) {
      const double a = k * M_PI / 6, r = k % 2 ? 14 : 21;
      fan.whole.push_back(POINT{int16_t(std::lround(31 + r * std::cos(a))), int16_t(std::lround(24 + r * std::sin(a)))});
    }
    for (int k = 0; k < 12; ++k) fan.pieces.push_back({{31, 24}, fan.whole[size_t(k)], fan.whole[size_t((k + 1) % 12)]});
    tilings.push_back(fan);
  }
  for (const Tiling& tiling : tilings) {
    SCOPED_TRACE(tiling.name);
    Canvas pieces(64, 48), whole(64, 48);
    for (Canvas* c : {&pieces, &whole}) {
      RECT all{0, 0, 64, 48};
      FillRect(c->dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
      SelectObject(c->dc, GetStockObject(NULL_PEN));
      SelectObject(c->dc, GetStockObject(WHITE_BRUSH));
    }
    SetROP2(pieces.dc, R2_XORPEN);
    for (const Poly& p : tiling.pieces) Polygon(pieces.dc, p.data(), int(p.size()));
    Polygon(whole.dc, tiling.whole.data(), int(tiling.whole.size()));
    const dxwin::Picture once = whole.Pixels();
    EXPECT_EQ(dxwin::CountDifferingPixels(once, pieces.Pixels(), 0), 0);
    int white = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) white += once.At(x, y) == RGB(255, 255, 255);
    }
    EXPECT_GT(white, 600);
  }
}

TEST_F(GdiTest, MappingModes) {
  Canvas c(10, 10);
  SetMapMode(c.dc, MM_LOMETRIC);  // 0.1 mm, y up, at 96 pixels per inch
  POINT p[] = {{254, -254}, {0, 0}};
  LPtoDP(c.dc, p, 2);
  EXPECT_EQ(p[0].x, 96);
  EXPECT_EQ(p[0].y, 96);
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetWindowExt(c.dc, 1000, 1000);
  SetViewportExt(c.dc, 100, -50);
  SetWindowOrg(c.dc, 100, 0);
  SetViewportOrg(c.dc, 5, 5);
  POINT q{300, 200};
  LPtoDP(c.dc, &q, 1);
  EXPECT_EQ(q.x, 25);
  EXPECT_EQ(q.y, -5);
  DPtoLP(c.dc, &q, 1);
  EXPECT_EQ(q.x, 300);
  EXPECT_EQ(q.y, 200);
  SetMapMode(c.dc, MM_ISOTROPIC);
  SetWindowExt(c.dc, 100, 100);
  SetViewportExt(c.dc, 200, -50);  // the smaller scale wins on both axes
  EXPECT_EQ(LOWORD(GetViewportExt(c.dc)), 50);
}

TEST_F(GdiTest, BlitRasterOperations) {
  Canvas src(4, 1), dst(4, 1);
  COLORREF s = RGB(0xF0, 0x0F, 0x33), d = RGB(0xCC, 0xAA, 0x55);
  struct Case {
    DWORD rop;
    COLORREF want;
  } cases[] = {{SRCCOPY, s},
               {SRCAND, RGB(0xC0, 0x0A, 0x11)},
               {SRCPAINT, RGB(0xFC, 0xAF, 0x77)},
               {SRCINVERT, RGB(0x3C, 0xA5, 0x66)},
               {NOTSRCCOPY, RGB(0x0F, 0xF0, 0xCC)},
               {DSTINVERT, RGB(0x33, 0x55, 0xAA)},
               {BLACKNESS, RGB(0, 0, 0)},
               {WHITENESS, RGB(255, 255, 255)},
               {PATCOPY, RGB(0, 0, 0)}};  // the black brush selected below
  SelectObject(dst.dc, GetStockObject(BLACK_BRUSH));
  for (const Case& c : cases) {
    SetPixel(src.dc, 1, 0, s);
    SetPixel(dst.dc, 2, 0, d);
    EXPECT_TRUE(BitBlt(dst.dc, 2, 0, 1, 1, src.dc, 1, 0, c.rop));
    EXPECT_EQ(GetPixel(dst.dc, 2, 0), c.want) << std::hex << c.rop;
  }
  // A monochrome source takes the destination's text and background colours.
  HDC mono = CreateCompatibleDC(src.dc);
  HBITMAP bits = CreateBitmap(2, 1, 1, 1, "\x40\x00");  // pixel 1 white, pixel 0 black
  HGDIOBJ old = SelectObject(mono, bits);
  SetTextColor(dst.dc, RGB(255, 0, 0));
  SetBkColor(dst.dc, RGB(0, 0, 255));
  BitBlt(dst.dc, 0, 0, 2, 1, mono, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dst.dc, 1, 0), RGB(0, 0, 255));
  SelectObject(mono, old);
  DeleteObject(bits);
  DeleteDC(mono);
}

TEST_F(GdiTest, DibsRoundTripAndKeepTheirOrientation) {
  // A 3 x 2 bottom-up DIB, 24 bits: the first stored row is the bottom row.
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = 3;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  uint8_t bits[2][12] = {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 128, 128, 128}};
  Canvas c(3, 2);
  EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 3, 2, 0, 0, 3, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(GetPixel(c.dc, 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(255, 255, 255));
  uint8_t back[2][12] = {};
  BITMAPINFO out{};
  out.bmiHeader.biSize = 40;
  out.bmiHeader.biBitCount = 24;
  EXPECT_EQ(GetDIBits(c.dc, c.bmp, 0, 2, back, &out, DIB_RGB_COLORS), 2);
  EXPECT_EQ(std::memcmp(back, bits, sizeof bits), 0);
  // 8 bits with a palette, through SetDIBits.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
  } pal{};
  pal.h = info.bmiHeader;
  pal.h.biBitCount = 8;
  pal.h.biClrUsed = 2;
  pal.colors[1] = RGBQUAD{0, 200, 0, 0};
  uint8_t idx[2][4] = {{1, 0, 1, 0}, {0, 1, 0, 0}};
  EXPECT_EQ(SetDIBits(c.dc, c.bmp, 0, 2, idx, reinterpret_cast<BITMAPINFO*>(&pal), DIB_RGB_COLORS), 2);
  EXPECT_EQ(GetPixel(c.dc, 0, 1), RGB(0, 200, 0));
  EXPECT_EQ(GetPixel(c.dc, 1, 0), RGB(0, 200, 0));
  // Headers that cannot be right are refused.
  BITMAPINFO bad = info;
  bad.bmiHeader.biBitCount = 7;
  EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 3, 2, 0, 0, 3, 2, bits, &bad, DIB_RGB_COLORS, SRCCOPY), 0);
  bad = info;
  bad.bmiHeader.biWidth = 100000;
  EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 3, 2, 0, 0, 3, 2, bits, &bad, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST_F(GdiTest, TextIsDrawnWithinItsExtent) {
  Canvas c(200, 60);
  HFONT f = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
  HGDIOBJ old = SelectObject(c.dc, f);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
  EXPECT_GE(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  DWORD ext = GetTextExtent(c.dc, "Hello", 5);
  EXPECT_GT(LOWORD(ext), 20);
  EXPECT_EQ(HIWORD(ext), tm.tmHeight);
  EXPECT_GT(LOWORD(GetTextExtent(c.dc, "Hello World", 11)), LOWORD(ext));
  SetBkMode(c.dc, TRANSPARENT);
  TextOut(c.dc, 10, 10, "Hello", 5);
  dxwin::Picture p = c.Pixels();
  int inside = 0, outside = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (p.At(x, y) != RGB(0, 0, 0)) continue;
      bool in = x >= 10 && x < 10 + LOWORD(ext) && y >= 10 && y < 10 + tm.tmHeight;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 30);
  EXPECT_EQ(outside, 0);
  char face[40];
  GetTextFace(c.dc, sizeof face, face);
  EXPECT_STREQ(face, "Helv");
  SelectObject(c.dc, old);
  DeleteObject(f);
}

// A metafile in memory: the walk gives each record that fits the bits and stops at the end
// record or at the first record that does not fit; the handle owns its block until it is given
// back or deleted.
TEST(MetafileTest, EnumerationStopsWhereTheBitsStop) {
  struct Case {
    const char* name;
    std::vector<uint16_t> records;  // words after the 18-byte header
    std::vector<uint16_t> functions;
  };
  const Case cases[] = {
      {"two records and the end", {4, 0, 0x0213, 7, 3, 0, 0x0201, 3, 0, 0, 4, 0, 0x0214, 1}, {0x0213, 0x0201}},
      {"a record of 2 words", {4, 0, 0x0213, 7, 2, 0, 0x0201, 4, 0, 0x0214, 1}, {0x0213}},
      {"a record past the bits", {4, 0, 0x0213, 7, 90, 0, 0x0325, 1, 2}, {0x0213}},
  };
  for (const Case& c : cases) {
    METAHEADER h{1, 9, 0x0300, 0, 0, 5, 0};
    const size_t size = sizeof h + 2 * c.records.size();
    HGLOBAL bits = GlobalAlloc(GMEM_MOVEABLE, size);
    auto* p = static_cast<uint8_t*>(GlobalLock(bits));
    std::memcpy(p, &h, sizeof h);
    std::memcpy(p + sizeof h, c.records.data(), 2 * c.records.size());
    GlobalUnlock(bits);
    HMETAFILE mf = SetMetaFileBits(bits);
    ASSERT_NE(mf, 0) << c.name;
    std::vector<uint16_t> seen;
    EXPECT_TRUE(EnumMetaFile(0, mf,
                             [](HDC, HANDLETABLE*, METARECORD* r, int, LPARAM data) {
                               reinterpret_cast<std::vector<uint16_t>*>(data)->push_back(r->rdFunction);
                               return 1;
                             },
                             reinterpret_cast<LPARAM>(&seen)))
        << c.name;
    EXPECT_EQ(seen, c.functions) << c.name;
    EXPECT_EQ(GetMetaFileBits(mf), bits) << c.name;
    EXPECT_FALSE(DeleteMetaFile(mf)) << "the handle ended with GetMetaFileBits: " << c.name;
    EXPECT_TRUE(DeleteMetaFile(SetMetaFileBits(bits))) << c.name;
  }
  EXPECT_EQ(SetMetaFileBits(0), 0);
}

TEST_F(GdiTest, GlyphOutlineInNativeForm) {
  Canvas c(10, 10);
  HFONT f = CreateFont(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(c.dc, f);
  EXPECT_GT(GetOutlineTextMetrics(c.dc, 0, nullptr), sizeof(OUTLINETEXTMETRIC));
  MAT2 m{};
  m.eM11.value = 1;
  m.eM22.value = 1;
  GLYPHMETRICS gm;
  DWORD size = GetGlyphOutline(c.dc, 'O', GGO_NATIVE, &gm, 0, nullptr, &m);
  ASSERT_NE(size, GDI_ERROR);
  ASSERT_GT(size, sizeof(TTPOLYGONHEADER));
  std::vector<uint8_t> buf(size);
  ASSERT_EQ(GetGlyphOutline(c.dc, 'O', GGO_NATIVE, &gm, size, buf.data(), &m), size);
  // Walk the records: every contour's size adds up and 'O' has an outer and an inner contour.
  size_t at = 0;
  int contours = 0, splines = 0;
  while (at < size) {
    TTPOLYGONHEADER h;
    std::memcpy(&h, &buf[at], sizeof h);
    ASSERT_EQ(h.dwType, DWORD(TT_POLYGON_TYPE));
    ASSERT_LE(at + h.cb, size);
    size_t r = at + sizeof h;
    while (r < at + h.cb) {
      WORD type, count;
      std::memcpy(&type, &buf[r], 2);
      std::memcpy(&count, &buf[r + 2], 2);
      ASSERT_TRUE(type == TT_PRIM_LINE || type == TT_PRIM_QSPLINE);
      splines += type == TT_PRIM_QSPLINE;
      r += 4 + 8 * size_t(count);
    }
    ASSERT_EQ(r, at + h.cb);
    at += h.cb;
    ++contours;
  }
  EXPECT_EQ(contours, 2);
  EXPECT_GT(splines, 0);
  EXPECT_GT(gm.gmBlackBoxY, 50);
  EXPECT_EQ(GetGlyphOutline(c.dc, 'O', GGO_NATIVE, &gm, 4, buf.data(), &m), GDI_ERROR);
  SelectObject(c.dc, old);
  DeleteObject(f);
}

TEST_F(GdiTest, LiveObjectsAreCountedByCreatorAndSelectedOnesStay) {
  std::string me = "dxwin_gdi_test";
  int before = dxwin::LiveGdiObjectCount(me);
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  HBRUSH brush = CreateSolidBrush(0);
  EXPECT_EQ(dxwin::LiveGdiObjectCount(me), before + 2);
  Canvas c(4, 4);
  HGDIOBJ old = SelectObject(c.dc, pen);
  EXPECT_FALSE(DeleteObject(pen));  // still selected
  SelectObject(c.dc, old);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));  // stock objects are never deleted
  EXPECT_NE(GetStockObject(BLACK_PEN), 0);
  EXPECT_EQ(dxwin::LiveGdiObjectCount(me), before + 1);  // the canvas bitmap
  LOGPEN lp;
  EXPECT_EQ(GetObject(GetStockObject(WHITE_PEN), sizeof lp, &lp), int(sizeof lp));
  COLORREF color = lp.lopnColor;  // packed: copied before comparing
  EXPECT_EQ(color, RGB(255, 255, 255));
}

// A memory DC made and deleted gives back everything it took, its own 1x1 bitmap included:
// more of them than the handle table holds, one after the other, all succeed.
TEST_F(GdiTest, MemoryDcsMadeAndDeletedLeaveNoHandleBehind) {
  for (int i = 0; i < 0x10000; ++i) {
    HDC dc = CreateCompatibleDC(0);
    ASSERT_NE(dc, 0) << "after " << i << " memory DCs";
    ASSERT_TRUE(DeleteDC(dc));
  }
}

TEST_F(GdiTest, DeviceCapsCanBeSetPerDc) {
  HDC dc = GetDC(0);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), dxwin::kScreenWidth);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  dxwin::SetDeviceCaps(dc, BITSPIXEL, 1);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
  ReleaseDC(0, dc);
  HDC other = GetDC(0);
  EXPECT_EQ(GetDeviceCaps(other, BITSPIXEL), 24);
  ReleaseDC(0, other);
}

// The recording DC: each call becomes its record, a pen, brush or font is created into the
// lowest free entry of the object table when it is first selected and freed by DeleteObject, and
// the header counts the table, the longest record and the words.
TEST_F(GdiTest, AMetafileDcRecordsTheCallsMadeOnIt) {
  HDC dc = CreateMetaFile(nullptr);
  ASSERT_NE(dc, 0);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_METAFILE);
  RECT clip{};
  EXPECT_EQ(GetClipBox(dc, &clip), SIMPLEREGION);
  EXPECT_LE(clip.left, -32000);
  HPEN red = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ oldPen = SelectObject(dc, red);
  HGDIOBJ oldBrush = SelectObject(dc, blue);
  Rectangle(dc, 10, 20, 30, 40);
  SelectObject(dc, oldPen);
  DeleteObject(red);  // frees entry 0
  HPEN green = CreatePen(PS_DASH, 1, RGB(0, 255, 0));
  SelectObject(dc, green);  // takes entry 0 again
  MoveTo(dc, 1, 2);
  LineTo(dc, 3, 4);
  const POINT tri[3] = {{0, 0}, {10, 0}, {5, 8}};
  Polygon(dc, tri, 3);
  TextOut(dc, 5, 6, "abc", 3);
  SetTextColor(dc, RGB(1, 2, 3));
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(green);
  DeleteObject(blue);
  HMETAFILE mf = CloseMetaFile(dc);
  ASSERT_NE(mf, 0);
  HGLOBAL bits = GetMetaFileBits(mf);
  ASSERT_NE(bits, 0);
  const size_t size = GlobalSize(bits);
  std::vector<uint8_t> b(static_cast<const uint8_t*>(GlobalLock(bits)), static_cast<const uint8_t*>(GlobalLock(bits)) + size);
  GlobalUnlock(bits);
  GlobalUnlock(bits);
  GlobalFree(bits);
  auto word = [&](size_t at) { return static_cast<int>(static_cast<int16_t>(b[at] | (b[at + 1] << 8))); };
  METAHEADER h;
  std::memcpy(&h, b.data(), sizeof h);
  EXPECT_EQ(h.mtHeaderSize, 9);
  EXPECT_EQ(h.mtVersion, 0x0300);
  EXPECT_EQ(size_t{h.mtSize} * 2, size);
  std::vector<std::string> records;
  size_t at = 18, largest = 0;
  while (at + 6 <= size) {
    uint32_t n = 0;
    std::memcpy(&n, b.data() + at, 4);
    ASSERT_GE(n, 3u);
    largest = std::max<size_t>(largest, n);
    std::string r = std::to_string(word(at + 4) & 0xFFFF);
    for (uint32_t i = 3; i < n && i < 9; ++i) r += " " + std::to_string(word(at + 2 * i));
    records.push_back(r);
    at += size_t{n} * 2;
  }
  EXPECT_EQ(h.mtMaxRecord, largest);
  // Red pen and blue brush in entries 0 and 1, the stock pen put back in 2, the green pen in
  // the freed entry 0, the stock brush put back in 3: four entries.
  EXPECT_EQ(h.mtNoObjects, 4);
  const std::vector<std::string> want = {
      std::to_string(META_CREATEPENINDIRECT) + " 0 3 0 255 0", std::to_string(META_SELECTOBJECT) + " 0",
      std::to_string(META_CREATEBRUSHINDIRECT) + " 0 0 255 0", std::to_string(META_SELECTOBJECT) + " 1",
      std::to_string(META_RECTANGLE) + " 40 30 20 10",
      std::to_string(META_CREATEPENINDIRECT) + " 0 1 0 0 0", std::to_string(META_SELECTOBJECT) + " 2",
      std::to_string(META_DELETEOBJECT) + " 0",
      std::to_string(META_CREATEPENINDIRECT) + " 1 1 0 -256 0", std::to_string(META_SELECTOBJECT) + " 0",
      std::to_string(META_MOVETO) + " 2 1", std::to_string(META_LINETO) + " 4 3",
      std::to_string(META_POLYGON) + " 3 0 0 10 0 5",
      std::to_string(META_TEXTOUT) + " 3 25185 99 6 5",
      std::to_string(META_SETTEXTCOLOR) + " 513 3",
      std::to_string(META_SELECTOBJECT) + " 2",
      std::to_string(META_CREATEBRUSHINDIRECT) + " 0 -1 255 0", std::to_string(META_SELECTOBJECT) + " 3",
      std::to_string(META_DELETEOBJECT) + " 0", std::to_string(META_DELETEOBJECT) + " 1",
      "0"};
  EXPECT_EQ(records, want);
}

}  // namespace
