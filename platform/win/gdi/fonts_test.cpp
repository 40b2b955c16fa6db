// The font mapper and what GDI gives of a font's outlines: TrueType faces have native outlines,
// outline metrics and the TrueType bit; Type 1 faces are shown but give none of those; the
// rasteriser reports itself; the outline follows the matrix it is asked with.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "dxwin/fonts.h"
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

}  // namespace
