// The font mapper and what GDI gives of a font's outlines: TrueType faces have native outlines,
// outline metrics and the TrueType bit; Type 1 faces are shown but give none of those; the
// rasteriser reports itself; the outline follows the matrix it is asked with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "dxwin/fonts.h"
#include "dxwin/gdi_record.h"
#include "windows.h"

namespace {

LOGFONT Face(const char* name, bool bold = false, bool italic = false) {
  LOGFONT lf{};
  lf.lfHeight = -40;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = italic ? 1 : 0;
  std::strncpy(lf.lfFaceName, name, LF_FACESIZE - 1);
  return lf;
}

struct FontDc {
  HDC dc = 0;
  HBITMAP bmp = 0;
  HFONT font = 0;
  HGDIOBJ oldFont = 0, oldBmp = 0;
  explicit FontDc(const LOGFONT& lf) {
    HDC screen = GetDC(0);
    dc = CreateCompatibleDC(screen);
    bmp = CreateCompatibleBitmap(screen, 80, 60);
    ReleaseDC(0, screen);
    oldBmp = SelectObject(dc, bmp);
    RECT r{0, 0, 80, 60};
    FillRect(dc, &r, HBRUSH(GetStockObject(WHITE_BRUSH)));
    font = CreateFontIndirect(&lf);
    oldFont = SelectObject(dc, font);
  }
  ~FontDc() {
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBmp);
    DeleteObject(font);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

TEST(FontMapper, NamesMapToMetricCompatibleAndType1Files) {
  struct Case {
    const char* face;
    bool trueType;
    dxwin::FaceFamily family;
  };
  for (Case k : {Case{"Arial", true, dxwin::FaceFamily::Sans}, Case{"times new roman", true, dxwin::FaceFamily::Serif},
                 Case{"Courier New", true, dxwin::FaceFamily::Mono}, Case{"Nimbus Sans", false, {}},
                 Case{"Nimbus Roman", false, {}}, Case{"URW Gothic", false, {}}}) {
    dxwin::FaceMapping m = dxwin::MapFace(Face(k.face));
    EXPECT_TRUE(m.known) << k.face;
    EXPECT_EQ(m.trueType, k.trueType) << k.face;
    if (k.trueType) {
      EXPECT_EQ(m.family, k.family) << k.face;
    } else {
      EXPECT_TRUE(std::filesystem::exists(m.type1File)) << k.face;
    }
  }
  dxwin::FaceMapping bold = dxwin::MapFace(Face("Nimbus Sans", true, true));
  EXPECT_NE(bold.type1File.find("NimbusSans-BoldItalic.t1"), std::string::npos);
  EXPECT_TRUE(bold.exactStyle);
  EXPECT_FALSE(dxwin::MapFace(Face("Some Face Nobody Has")).known);
  EXPECT_TRUE(dxwin::MapFace(Face("Some Face Nobody Has")).trueType);
}

TEST(FontOutlines, TrueTypeHasThemAndType1IsOnlyShown) {
  RASTERIZER_STATUS rs{};
  ASSERT_TRUE(GetRasterizerCaps(&rs, sizeof rs));
  EXPECT_EQ(rs.nSize, 6);
  EXPECT_EQ(rs.wFlags & (TT_AVAILABLE | TT_ENABLED), TT_AVAILABLE | TT_ENABLED);

  MAT2 m{};
  m.eM11.value = 1;
  m.eM22.value = 1;
  GLYPHMETRICS gm{};
  {
    FontDc tt(Face("Arial"));
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(tt.dc, &tm));
    EXPECT_NE(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
    EXPECT_GT(GetOutlineTextMetrics(tt.dc, 0, nullptr), 0u);
    EXPECT_NE(GetGlyphOutline(tt.dc, 'A', GGO_NATIVE, &gm, 0, nullptr, &m), GDI_ERROR);
  }
  FontDc t1(Face("Nimbus Sans"));
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(t1.dc, &tm));
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
  EXPECT_GT(tm.tmAscent, 25);
  EXPECT_EQ(GetOutlineTextMetrics(t1.dc, 0, nullptr), 0u);
  EXPECT_EQ(GetGlyphOutline(t1.dc, 'A', GGO_NATIVE, &gm, 0, nullptr, &m), GDI_ERROR);
  // It is still drawn.
  SetTextColor(t1.dc, RGB(0, 0, 0));
  TextOut(t1.dc, 5, 5, "A", 1);
  int dark = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) dark += GetPixel(t1.dc, x, y) == RGB(0, 0, 0) ? 1 : 0;
  }
  EXPECT_GT(dark, 50);
}

TEST(FontOutlines, TheMatrixFlipsAndTheLinesComeFromTheFont) {
  FontDc tt(Face("Arial"));
  auto start = [&](int m22) {
    MAT2 m{};
    m.eM11.value = 1;
    m.eM22.value = static_cast<int16_t>(m22);
    GLYPHMETRICS gm{};
    std::vector<uint8_t> buf(GetGlyphOutline(tt.dc, 'T', GGO_NATIVE, &gm, 0, nullptr, &m));
    GetGlyphOutline(tt.dc, 'T', GGO_NATIVE, &gm, static_cast<DWORD>(buf.size()), buf.data(), &m);
    TTPOLYGONHEADER h;
    std::memcpy(&h, buf.data(), sizeof h);
    int32_t y;
    std::memcpy(&y, &h.pfxStart.y, 4);
    return y;
  };
  int32_t up = start(1), down = start(-1);
  EXPECT_NE(up, 0);
  EXPECT_EQ(down, -up);
  // Liberation Sans has its own underline: about a fourteenth of the em, below the baseline.
  std::vector<uint8_t> otm(GetOutlineTextMetrics(tt.dc, 0, nullptr));
  ASSERT_GE(otm.size(), sizeof(OUTLINETEXTMETRIC));
  GetOutlineTextMetrics(tt.dc, static_cast<UINT>(otm.size()), reinterpret_cast<OUTLINETEXTMETRIC*>(otm.data()));
  OUTLINETEXTMETRIC o;
  std::memcpy(&o, otm.data(), sizeof o);
  EXPECT_LT(o.otmsUnderscorePosition, 0);
  EXPECT_GE(o.otmsUnderscoreSize, 2);
  EXPECT_GT(o.otmsStrikeoutPosition, 5);
}


// A font made at an exact em gives outlines of exactly that em, tall and wide, at any size: the
// height of the H's outline is its design height times the em, with no rounding and no limit.
TEST(FontOutlines, AnExactEmGivesOutlinesOfThatSizeAtAnySize) {
  auto box = [](HDC dc) {
    MAT2 m{};
    m.eM11.value = 1;
    m.eM22.value = 1;
    GLYPHMETRICS gm{};
    std::vector<uint8_t> buf(GetGlyphOutline(dc, 'H', GGO_NATIVE, &gm, 0, nullptr, &m));
    EXPECT_FALSE(buf.empty());
    GetGlyphOutline(dc, 'H', GGO_NATIVE, &gm, static_cast<DWORD>(buf.size()), buf.data(), &m);
    // Every point of every record: its extent in x and y, in pixels.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    auto add = [&](const POINTFX& p) {
      int32_t x, y;
      std::memcpy(&x, &p.x, 4);
      std::memcpy(&y, &p.y, 4);
      x0 = std::min(x0, x / 65536.0);
      x1 = std::max(x1, x / 65536.0);
      y0 = std::min(y0, y / 65536.0);
      y1 = std::max(y1, y / 65536.0);
    };
    size_t at = 0;
    while (at + sizeof(TTPOLYGONHEADER) <= buf.size()) {
      TTPOLYGONHEADER h;
      std::memcpy(&h, buf.data() + at, sizeof h);
      add(h.pfxStart);
      for (size_t r = at + sizeof h; r + 4 <= at + h.cb;) {
        uint16_t count;
        std::memcpy(&count, buf.data() + r + 2, 2);
        for (uint16_t i = 0; i < count; ++i) {
          POINTFX p;
          std::memcpy(&p, buf.data() + r + 4 + 8 * i, sizeof p);
          add(p);
        }
        r += 4 + 8 * size_t(count);
      }
      at += h.cb;
    }
    return std::make_pair(x1 - x0, y1 - y0);
  };
  HDC dc = CreateCompatibleDC(0);
  // Liberation Sans' H: 1144 units wide, 1409 tall, on an em of 2048.
  struct Case {
    double height, width;
  };
  for (Case k : {Case{3.25, 3.25}, Case{12, 6}, Case{129.5, 129.5}, Case{4000, 4000}, Case{16000, 32000}}) {
    HFONT f = dxwin::CreateExactFont(Face("Arial"), k.height, k.width);
    ASSERT_NE(f, 0);
    HGDIOBJ old = SelectObject(dc, f);
    auto [w, h] = box(dc);
    EXPECT_NEAR(h, 1409.0 / 2048 * k.height, 1409.0 / 2048 * k.height * 1e-4) << k.height;
    EXPECT_NEAR(w, 1144.0 / 2048 * k.width, 1144.0 / 2048 * k.width * 1e-4) << k.width;
    SelectObject(dc, old);
    DeleteObject(f);
  }
  DeleteDC(dc);
}

TEST(Charset, Utf8AndTheSystemSetConvertBothWays) {
  std::string ansi;
  EXPECT_TRUE(dxwin::Utf8ToAnsi("caf\u00e9 \u00df \u2013 \u20ac", &ansi));
  EXPECT_EQ(ansi, "caf\xE9 \xDF \x96 \x80");
  EXPECT_EQ(dxwin::AnsiToUtf8(ansi), "caf\u00e9 \u00df \u2013 \u20ac");
  uint32_t missing = 0;
  EXPECT_FALSE(dxwin::Utf8ToAnsi("a\u65e5b", &ansi, &missing));
  EXPECT_EQ(missing, 0x65E5u);
  EXPECT_TRUE(dxwin::Utf8ToAnsi("\xE9t\xE9", &ansi));  // bytes that are no UTF-8 are taken as they are
  EXPECT_EQ(ansi, "\xE9t\xE9");
  // Overlong forms are no characters either: a two-byte slash or CR stays two bytes.
  EXPECT_TRUE(dxwin::Utf8ToAnsi("\xC0\xAF\xC0\x8D", &ansi));
  EXPECT_EQ(ansi, "\xC0\xAF\xC0\x8D");
}

}  // namespace

namespace {
// The dark pixels of a DC's 80 x 60 bitmap: their bounding box and count.
struct Ink {
  int count = 0, left = 80, top = 60, right = -1, bottom = -1;
};
Ink InkOf(HDC dc) {
  Ink k;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) {
      if (GetPixel(dc, x, y) == RGB(255, 255, 255)) continue;
      ++k.count;
      k.left = std::min(k.left, x), k.right = std::max(k.right, x);
      k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
    }
  }
  return k;
}
}  // namespace

TEST(TurnedText, AnEscapementTurnsTheRunAboutItsReferencePoint) {
  LOGFONT lf = Face("Arial");
  lf.lfHeight = -16;
  FontDc flat(lf);
  lf.lfEscapement = 900;  // a quarter turn counter-clockwise: the run goes up from (20, 55)
  FontDc turned(lf);
  SetBkMode(flat.dc, TRANSPARENT);
  SetBkMode(turned.dc, TRANSPARENT);
  SetTextAlign(flat.dc, TA_LEFT | TA_BASELINE);
  SetTextAlign(turned.dc, TA_LEFT | TA_BASELINE);
  TextOut(flat.dc, 5, 30, "HHHH", 4);
  TextOut(turned.dc, 20, 55, "HHHH", 4);
  const Ink f = InkOf(flat.dc), t = InkOf(turned.dc);
  ASSERT_GT(f.count, 50);
  EXPECT_GT(f.right - f.left, 2 * (f.bottom - f.top)) << "the flat run is wide";
  EXPECT_GT(t.bottom - t.top, 2 * (t.right - t.left)) << "the turned run is tall";
  EXPECT_LE(t.right, 21) << "the glyphs stand left of the baseline, which now runs up";
  EXPECT_LE(t.bottom, 56);
  EXPECT_NEAR(t.count, f.count, f.count / 5);
}

TEST(TurnedText, TextInTheRasterOperationIsGoneWhenDrawnTwice) {
  LOGFONT lf = Face("Arial");
  lf.lfHeight = -16;
  FontDc c(lf);
  SetBkMode(c.dc, TRANSPARENT);
  SetROP2(c.dc, R2_NOTXORPEN);
  dxwin::TextOutInRop(c.dc, 5, 5, "Pick", 4);
  EXPECT_GT(InkOf(c.dc).count, 30);
  dxwin::TextOutInRop(c.dc, 5, 5, "Pick", 4);
  EXPECT_EQ(InkOf(c.dc).count, 0);
  TextOut(c.dc, 5, 5, "Pick", 4);  // GDI's own text ignores the raster operation
  TextOut(c.dc, 5, 5, "Pick", 4);
  EXPECT_GT(InkOf(c.dc).count, 30);
}
