// GDI's fast paths (row fills, fixed raster operations, one-pixel lines straight into the
// surface) against the general path (every primitive's pixels as a region, clipped and combined
// pixel by pixel): random drawings over random backgrounds, clips, mappings and raster
// operations must leave the same pixels both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "windows.h"

namespace {

class Draw {
 public:
  explicit Draw(uint32_t seed) : rng_(seed) {}
  int In(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool OneIn(int n) { return In(0, n - 1) == 0; }
  COLORREF Color() {
    // A few colours often, so that equal and complementary pixels meet under the operations.
    static const COLORREF kCommon[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 128, 255)};
    if (!OneIn(3)) return kCommon[In(0, 3)];
    return RGB(In(0, 255), In(0, 255), In(0, 255));
  }

 private:
  std::mt19937 rng_;
};

// A bitmap whose pixels are random runs of colour, set as bits (no drawing call involved).
HBITMAP Background(Draw& r, HDC dc, int w, int h, bool mono) {
  HBITMAP bmp = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateCompatibleBitmap(dc, w, h);
  const int stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> bits(size_t(stride) * size_t(h));
  for (int y = 0; y < h; ++y) {
    COLORREF c = r.Color();
    for (int x = 0; x < w; ++x) {
      if (r.OneIn(7)) c = r.Color();
      uint8_t* p = &bits[size_t(y) * size_t(stride) + size_t(x) * 3];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  SetDIBits(dc, bmp, 0, UINT(h), bits.data(), &info, DIB_RGB_COLORS);
  return bmp;
}

HBRUSH RandomBrush(Draw& r, HBITMAP patternBits) {
  switch (r.In(0, 4)) {
    case 0: return HBRUSH(GetStockObject(NULL_BRUSH));
    case 1: return CreateHatchBrush(r.In(HS_HORIZONTAL, HS_DIAGCROSS), r.Color());
    case 2: return CreatePatternBrush(patternBits);
    default: return CreateSolidBrush(r.Color());
  }
}

// Coordinates mostly on the canvas, sometimes far beside it or across it.
POINT RandomPoint(Draw& r, int w, int h) {
  if (r.OneIn(8)) return POINT{int16_t(r.In(-3000, 3000)), int16_t(r.In(-3000, 3000))};
  return POINT{int16_t(r.In(-20, w + 20)), int16_t(r.In(-20, h + 20))};
}

// Where it may draw: 0 everything, 1 a rectangle, 2 a region with holes (several spans a row),
// 3 all but a rectangle.
void Clip(Draw& r, HDC dc, int kind, int w, int h) {
  switch (kind) {
    case 1: IntersectClipRect(dc, r.In(-10, w), r.In(-10, h), r.In(0, w + 10), r.In(0, h + 10)); break;
    case 2: {
      HRGN a = CreateEllipticRgn(r.In(-10, w), r.In(-10, h), r.In(0, w + 10), r.In(0, h + 10));
      HRGN b = CreateRectRgn(r.In(-10, w), r.In(-10, h), r.In(0, w + 10), r.In(0, h + 10));
      CombineRgn(a, a, b, r.OneIn(2) ? RGN_XOR : RGN_DIFF);
      SelectClipRgn(dc, a);
      DeleteObject(a);
      DeleteObject(b);
      break;
    }
    case 3: ExcludeClipRect(dc, r.In(0, w), r.In(0, h), r.In(0, w), r.In(0, h)); break;
    default: break;
  }
}

// One random drawing on a fresh canvas; the calls depend on the seed only.
dxwin::Picture Play(uint32_t seed) {
  Draw r(seed);
  const int w = r.In(8, 96), h = r.In(8, 96);
  const bool mono = r.OneIn(6);
  HDC screen = GetDC(0);
  HDC dc = CreateCompatibleDC(screen);
  HDC srcDc = CreateCompatibleDC(screen);
  HBITMAP bmp = Background(r, screen, w, h, mono);
  HBITMAP src = Background(r, screen, r.In(4, 80), r.In(4, 80), r.OneIn(4));
  HBITMAP patternBits = Background(r, screen, 8, 8, r.OneIn(2));
  ReleaseDC(0, screen);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HGDIOBJ oldSrc = SelectObject(srcDc, src);

  Clip(r, dc, r.In(0, 3), w, h);
  if (r.OneIn(3)) SetViewportOrg(dc, r.In(-30, 30), r.In(-30, 30));
  if (r.OneIn(4)) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, r.In(1, 4), r.In(1, 4));
    SetViewportExt(dc, r.In(1, 4) * (r.OneIn(4) ? -1 : 1), r.In(1, 4));
  }
  SetBrushOrg(dc, r.In(0, 7), r.In(0, 7));

  static const int kStyles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_INSIDEFRAME};
  static const DWORD kBlits[] = {WHITENESS, BLACKNESS, PATCOPY, PATINVERT, DSTINVERT, SRCCOPY,
                                 SRCINVERT, SRCAND, SRCPAINT, NOTSRCCOPY, MERGECOPY, 0x00B8074A};
  const int steps = r.In(1, 8);
  for (int i = 0; i < steps; ++i) {
    SetROP2(dc, r.In(R2_BLACK, R2_WHITE));
    SetBkMode(dc, r.OneIn(2) ? OPAQUE : TRANSPARENT);
    SetBkColor(dc, r.Color());
    SetTextColor(dc, r.Color());
    HPEN pen = r.OneIn(8) ? HPEN(GetStockObject(NULL_PEN))
                          : CreatePen(kStyles[r.In(0, 5)], r.OneIn(6) ? r.In(2, 4) : r.In(0, 1), r.Color());
    HBRUSH brush = RandomBrush(r, patternBits);
    HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
    POINT pts[6];
    const int n = r.In(2, 6);
    for (int k = 0; k < n; ++k) pts[k] = RandomPoint(r, w, h);
    RECT box{int16_t(pts[0].x), int16_t(pts[0].y), int16_t(pts[1].x), int16_t(pts[1].y)};
    switch (r.In(0, 9)) {
      case 0:
        MoveTo(dc, pts[0].x, pts[0].y);
        LineTo(dc, pts[1].x, pts[1].y);
        break;
      case 1: Polyline(dc, pts, n); break;
      case 2: Polygon(dc, pts, n); break;
      case 3: Rectangle(dc, box.left, box.top, box.right, box.bottom); break;
      case 4: Ellipse(dc, box.left, box.top, box.right, box.bottom); break;
      case 5: FillRect(dc, &box, brush); break;
      case 6: InvertRect(dc, &box); break;
      case 7: PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, kBlits[r.In(0, 4)]); break;
      default: {
        DWORD rop = r.OneIn(4) ? DWORD(r.In(0, 255)) << 16 : kBlits[r.In(0, 11)];
        HDC from = r.OneIn(3) ? dc : srcDc;  // a blit onto itself reads the pixels before it writes
        BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, from, r.In(-5, 20), r.In(-5, 20),
               rop);
        break;
      }
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  dxwin::Picture out = dxwin::BitmapPicture(bmp);
  SelectObject(dc, oldBmp);
  SelectObject(srcDc, oldSrc);
  DeleteDC(dc);
  DeleteDC(srcDc);
  DeleteObject(bmp);
  DeleteObject(src);
  DeleteObject(patternBits);
  return out;
}

// Copies of a canvas onto itself, moved by (mx, my) times a random distance (overlapping the
// source, touching it, or beside it), into the given kind of clip, sometimes through a moved
// origin and sometimes reaching past the canvas's edges.
dxwin::Picture PlaySelfCopies(uint32_t seed, int mx, int my, int clip) {
  Draw r(seed);
  const int w = r.In(8, 96), h = r.In(8, 96);
  HDC screen = GetDC(0);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = Background(r, screen, w, h, false);
  ReleaseDC(0, screen);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  Clip(r, dc, clip, w, h);
  if (r.OneIn(3)) SetViewportOrg(dc, r.In(-30, 30), r.In(-30, 30));
  for (int i = r.In(1, 3); i > 0; --i) {
    const int x = r.In(-10, w), y = r.In(-10, h);
    const int cw = r.In(1, w + 10), ch = r.In(1, h + 10);
    const int dist = r.OneIn(4) ? r.In(w / 2, w + 4) : r.In(1, 20);
    BitBlt(dc, x, y, cw, ch, dc, x + mx * dist, y + my * r.In(1, dist), SRCCOPY);
  }
  dxwin::Picture out = dxwin::BitmapPicture(bmp);
  SelectObject(dc, oldBmp);
  DeleteDC(dc);
  DeleteObject(bmp);
  return out;
}

class FastPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dxwin::ResetUser();
    dxwin::ResetGdi();
  }
  void TearDown() override { dxwin::SetGdiFastPaths(true); }
};

TEST_F(FastPathsTest, RandomDrawingsLeaveThePixelsOfTheGeneralPath) {
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    dxwin::SetGdiFastPaths(true);
    dxwin::Picture fast = Play(seed);
    dxwin::SetGdiFastPaths(false);
    dxwin::Picture general = Play(seed);
    ASSERT_GT(general.width, 0);
    ASSERT_EQ(dxwin::CountDifferingPixels(fast, general, 0), 0) << "seed " << seed;
  }
}

// A scroll's copy of a window onto itself reads every pixel before it is overwritten, whichever
// way it moves and whatever the clip cuts out of each row.
TEST_F(FastPathsTest, CopiesOntoItselfLeaveThePixelsOfTheGeneralPath) {
  for (int my = -1; my <= 1; ++my) {
    for (int mx = -1; mx <= 1; ++mx) {
      for (int clip = 0; clip <= 3; ++clip) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
          dxwin::SetGdiFastPaths(true);
          dxwin::Picture fast = PlaySelfCopies(seed, mx, my, clip);
          dxwin::SetGdiFastPaths(false);
          dxwin::Picture general = PlaySelfCopies(seed, mx, my, clip);
          ASSERT_GT(general.width, 0);
          ASSERT_EQ(dxwin::CountDifferingPixels(fast, general, 0), 0)
              << "move " << mx << "," << my << " clip " << clip << " seed " << seed;
        }
      }
    }
  }
}

}  // namespace
