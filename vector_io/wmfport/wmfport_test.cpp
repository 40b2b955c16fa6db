// wmfport: metafiles written here record by record, imported through the host's driver and a
// script, pasted from the clipboard and converted from bits: the objects each record makes, the
// placeable header's units and box, the picture fallback, the failure boxes, the progress
// dialog's abort, malformed records, and the files libwmf's wmf2gd draws compared with the
// host's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "host/arrow.h"
#include "host/bitmap.h"
#include "host/dash.h"
#include "host/fileio.h"
#include "host/object.h"
#include "host/port.h"
#include "host/services.h"
#include "hostapp/drawing.h"
#include "hostapp/failures.h"
#include "hostapp/fileio.h"
#include "hostapp/outline.h"
#include "hostapp/text.h"
#include "hostapp/testing/kit.h"
#include "linkhost/testing.h"
#include "shapehub/testing.h"
#include "windows.h"
#include "wmf_export.h"
#include "wmf_import.h"

namespace {

using dxtest::LTRB;
using dxtest::U;

constexpr uint32_t kWmft = FourCC("wmft");

// A metafile made here: records of 16-bit words, the header computed from them.
class Metafile {
 public:
  Metafile& Rec(uint16_t function, std::vector<int16_t> words) {
    std::vector<uint8_t> r(6);
    uint32_t size = static_cast<uint32_t>(3 + words.size());
    std::memcpy(r.data(), &size, 4);
    std::memcpy(r.data() + 4, &function, 2);
    for (int16_t w : words) r.insert(r.end(), {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>((w >> 8) & 0xFF)});
    records_.push_back(r);
    return *this;
  }
  // A record of raw bytes after its head, its size word as given (faults) or computed.
  Metafile& Raw(uint16_t function, const std::vector<uint8_t>& params, int64_t sizeWords = -1) {
    std::vector<uint8_t> r(6);
    uint32_t size = sizeWords >= 0 ? static_cast<uint32_t>(sizeWords) : static_cast<uint32_t>(3 + (params.size() + 1) / 2);
    std::memcpy(r.data(), &size, 4);
    std::memcpy(r.data() + 4, &function, 2);
    r.insert(r.end(), params.begin(), params.end());
    if (sizeWords < 0 && params.size() % 2) r.push_back(0);
    records_.push_back(r);
    return *this;
  }
  Metafile& Objects(int n) {
    objects_ = n;
    return *this;
  }
  Metafile& Placeable(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t units) {
    placeable_ = true;
    box_[0] = left, box_[1] = top, box_[2] = right, box_[3] = bottom;
    units_ = units;
    return *this;
  }
  Metafile& MaxRecord(uint32_t words) {
    maxRecord_ = words;
    return *this;
  }
  Metafile& SizeWords(uint32_t words) {
    sizeWords_ = words;
    return *this;
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    if (placeable_) {
      auto put16 = [&](int16_t v) { out.insert(out.end(), {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)}); };
      put16(static_cast<int16_t>(0xCDD7));
      put16(static_cast<int16_t>(0x9AC6));
      put16(0);
      for (int16_t b : box_) put16(b);
      put16(units_);
      put16(0);
      put16(0);
      uint16_t sum = 0;
      for (int i = 0; i < 10; ++i) sum ^= static_cast<uint16_t>(out[2 * i] | (out[2 * i + 1] << 8));
      put16(static_cast<int16_t>(sum));
    }
    uint32_t total = 9, largest = 3;
    for (const auto& r : records_) {
      total += static_cast<uint32_t>(r.size() / 2);
      largest = std::max(largest, static_cast<uint32_t>(r.size() / 2));
    }
    total += 3;
    METAHEADER h{1, 9, 0x0300, sizeWords_ ? sizeWords_ : total, static_cast<WORD>(objects_),
                 maxRecord_ ? maxRecord_ : largest, 0};
    const auto* hb = reinterpret_cast<const uint8_t*>(&h);
    out.insert(out.end(), hb, hb + sizeof h);
    for (const auto& r : records_) out.insert(out.end(), r.begin(), r.end());
    out.insert(out.end(), {3, 0, 0, 0, 0, 0});
    return out;
  }

 private:
  std::vector<std::vector<uint8_t>> records_;
  int objects_ = 8;
  bool placeable_ = false;
  int16_t box_[4] = {};
  int16_t units_ = 72;
  uint32_t maxRecord_ = 0;
  uint32_t sizeWords_ = 0;
};

int16_t Lo(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int16_t Hi(uint32_t v) { return static_cast<int16_t>(v >> 16); }

// Records by name.
Metafile& Pen(Metafile& m, int style, int width, uint32_t color) {
  return m.Rec(wmf::kCreatePenIndirect, {static_cast<int16_t>(style), static_cast<int16_t>(width), 0, Lo(color), Hi(color)});
}
Metafile& Brush(Metafile& m, int style, uint32_t color) {
  return m.Rec(wmf::kCreateBrushIndirect, {static_cast<int16_t>(style), Lo(color), Hi(color), 0});
}
Metafile& Select(Metafile& m, int index) { return m.Rec(wmf::kSelectObject, {static_cast<int16_t>(index)}); }
// left, top, right, bottom as the record stores them: bottom, right, top, left.
Metafile& Box(Metafile& m, uint16_t function, int l, int t, int r, int b) {
  return m.Rec(function, {static_cast<int16_t>(b), static_cast<int16_t>(r), static_cast<int16_t>(t), static_cast<int16_t>(l)});
}
Metafile& Line(Metafile& m, int x0, int y0, int x1, int y1) {
  m.Rec(wmf::kMoveTo, {static_cast<int16_t>(y0), static_cast<int16_t>(x0)});
  return m.Rec(wmf::kLineTo, {static_cast<int16_t>(y1), static_cast<int16_t>(x1)});
}
std::vector<uint8_t> TextWords(const std::string& text) {
  std::vector<uint8_t> b(text.begin(), text.end());
  if (b.size() % 2) b.push_back(0);
  return b;
}
Metafile& TextOut(Metafile& m, int x, int y, const std::string& text) {
  std::vector<uint8_t> p = {static_cast<uint8_t>(text.size()), 0};
  std::vector<uint8_t> t = TextWords(text);
  p.insert(p.end(), t.begin(), t.end());
  p.insert(p.end(), {static_cast<uint8_t>(y & 0xFF), static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(x & 0xFF),
                     static_cast<uint8_t>(x >> 8)});
  return m.Raw(wmf::kTextOut, p);
}
Metafile& Font(Metafile& m, int height, int weight, const std::string& face, int escapement = 0) {
  LOGFONT lf{};
  lf.lfHeight = static_cast<int16_t>(height);
  lf.lfWeight = static_cast<int16_t>(weight);
  lf.lfEscapement = static_cast<int16_t>(escapement);
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face.c_str());
  const auto* b = reinterpret_cast<const uint8_t*>(&lf);
  return m.Raw(wmf::kCreateFontIndirect, std::vector<uint8_t>(b, b + sizeof lf));
}

// A DIB record (STRETCHDIB) of a w x h picture at `bits`, its rows given bottom up.
std::vector<uint8_t> DibBytes(int w, int h, int bits, const std::vector<uint32_t>& palette, const std::vector<uint8_t>& rows,
                              uint32_t compression = 0) {
  DibInfoHeader ih{40, w, h, 1, static_cast<uint16_t>(bits), compression, 0, 0, 0, static_cast<uint32_t>(palette.size()), 0};
  std::vector<uint8_t> out(reinterpret_cast<uint8_t*>(&ih), reinterpret_cast<uint8_t*>(&ih) + sizeof ih);
  for (uint32_t c : palette) out.insert(out.end(), {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), 0});
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}
Metafile& StretchDib(Metafile& m, int x, int y, int w, int h, const std::vector<uint8_t>& dib, int srcW, int srcH) {
  std::vector<int16_t> words = {0x0020, 0x00CC, 0, static_cast<int16_t>(srcH), static_cast<int16_t>(srcW), 0, 0,
                                static_cast<int16_t>(h), static_cast<int16_t>(w), static_cast<int16_t>(y), static_cast<int16_t>(x)};
  std::vector<uint8_t> p;
  for (int16_t v : words) p.insert(p.end(), {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)});
  p.insert(p.end(), dib.begin(), dib.end());
  return m.Raw(wmf::kStretchDib, p);
}

std::string WriteFile(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = dir + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string Rect(const LongRect& r) { return dxtest::Text(r); }

class WmfportTest : public dxtest::ToolKit<kWmft> {
 protected:
  // Imports the metafile through the host's driver.
  hostapp::FileIoOutcome Import(const Metafile& m, const std::string& name = "in.wmf") {
    const std::string path = WriteFile(dxtest::FreshDir("wmf"), name, m.Bytes());
    return hostapp::ImportFile(host(), tool_, path);
  }
  // The one object an import made (its group's members when it made a group).
  std::vector<ObjectNumber> Members(ObjectNumber group) {
    const ObjectHeader* h = host().Header(group);
    if (!h || h->kind != OBJ_GROUP) return {group};
    std::vector<uint8_t> d = host().ObjectData(group);
    int16_t count = 0;
    std::memcpy(&count, d.data(), 2);
    std::vector<ObjectNumber> out;
    for (int i = 0; i < count; ++i) {
      int16_t m;
      std::memcpy(&m, d.data() + 2 + 2 * i, 2);
      out.push_back(m);
    }
    return out;
  }
  std::vector<ObjectNumber> ImportMembers(const Metafile& m) {
    hostapp::FileIoOutcome r = Import(m);
    EXPECT_TRUE(r.ok()) << hostapp::DescribeFailure(r);
    if (r.made.size() != 1) return {};
    return Members(r.made[0]);
  }
  DashRecord DashOf(ObjectNumber n) {
    DashRecord d{};
    Call(HostGetObjectDash.kNumber, {n, reinterpret_cast<intptr_t>(&d)});
    return d;
  }
  // A line object's second point.
  LongPt LineEnd(ObjectNumber line) {
    std::vector<uint8_t> d = host().ObjectData(line);
    LongPt p{};
    if (d.size() >= 16) std::memcpy(&p, d.data() + 8, sizeof p);
    return p;
  }
  size_t Boxes() { return dxwin::Shown().messageBoxes.size(); }
  std::string LastBoxText() { return Boxes() ? dxwin::Shown().messageBoxes.back().text : ""; }
};

TEST_F(WmfportTest, RegistersItsFileType) {
  ASSERT_GE(tool_, 0);
  ExpectDescriptor(tool_, 0x0018, 0x10000000, 0x0000000A);
  const std::vector<hostapp::FileFormat> formats = hostapp::FileFormats(host());
  const hostapp::FileFormat* ours = hostapp::FormatForPath(formats, "picture.wmf", false);
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(ours->signature, kWmft);
  EXPECT_EQ(ours->name, "Windows Metafile");
  EXPECT_EQ(ours->extension, "WMF");
  EXPECT_EQ(ours->formatCode, kWmft);
  EXPECT_TRUE(ours->imports);
}

TEST_F(WmfportTest, UnitsPerInchGiveTheScaleAndTheFontDivisor) {
  struct Case {
    int16_t units;
    double scale;
    int16_t divisor;
  };
  const Case cases[] = {{72, 1.0, 1}, {144, 0.5, 1}, {576, 0.125, 8}, {1440, 0.05, 20},
                        {36, 2.0, 1}, {500, 0.144, 6}, {0, 1.0, 1},   {-5, 1.0, 1}};
  for (const Case& c : cases) {
    const wmf::UnitsScale u = wmf::ScaleForUnits(c.units);
    EXPECT_NEAR(u.scale / 65536.0, c.scale, 1e-4) << c.units;
    EXPECT_EQ(u.divisor, c.divisor) << c.units;
  }
  // At 1440 units per inch a 240-unit font is 12 points and a 1440-unit square one inch.
  Metafile m;
  m.Placeable(0, 0, 1440, 1440, 1440);
  Box(m, wmf::kRectangle, 0, 0, 1440, 1440);
  Font(m, -240, 400, "Liberation Sans");
  m.Rec(wmf::kSetTextAlign, {0});
  std::vector<uint8_t> p = {0, 0, 0, 0, 2, 0, 0, 0, 'H', 'i'};  // EXTTEXTOUT y 0, x 0, 2 characters
  m.Raw(wmf::kExtTextOut, p);
  std::vector<ObjectNumber> made = ImportMembers(m);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_NEAR(host().Bounds(made[0]).right / 65536.0, 72, 0.01);
  EXPECT_NEAR(host().Bounds(made[0]).bottom / 65536.0, 72, 0.01);
  std::vector<hostapp::TextRunInfo> runs = hostapp::TextRuns(host(), made[1]);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs[0].attributes.size, 12);
  EXPECT_EQ(hostapp::TextOf(host(), made[1]), "Hi");
}

TEST_F(WmfportTest, APlaceableBoxOffTheOriginIsMovedThere) {
  struct Case {
    int16_t left, top;
    LongRect group;
  };
  // The rectangle lies 10 units inside the box.
  const Case cases[] = {{-100, 50, LTRB(0, 0, 40, 30)}, {0, 0, LTRB(10, 10, 50, 40)}};
  for (const Case& c : cases) {
    Metafile m;
    m.Placeable(c.left, c.top, static_cast<int16_t>(c.left + 200), static_cast<int16_t>(c.top + 200), 72);
    Box(m, wmf::kRectangle, c.left + 10, c.top + 10, c.left + 50, c.top + 40);
    Box(m, wmf::kRectangle, c.left + 20, c.top + 20, c.left + 30, c.top + 30);
    hostapp::FileIoOutcome r = Import(m);
    ASSERT_TRUE(r.ok()) << hostapp::DescribeFailure(r);
    ASSERT_EQ(r.made.size(), 1u);
    EXPECT_EQ(host().Header(r.made[0])->kind, OBJ_GROUP);
    EXPECT_EQ(Rect(host().Bounds(r.made[0])), Rect(c.group)) << c.left;
    EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{r.made[0]});
    for (ObjectNumber n : r.made) Call(HostDisposeObject.kNumber, {n});
  }
}

TEST_F(WmfportTest, PensGiveTheirDashesWidthsAndColours) {
  struct Case {
    int style, width;
    std::vector<double> dash;
    int penPattern;
    int penWidth;
  };
  const Case cases[] = {
      {0, 3, {}, 1, 3},
      {1, 1, {5, 3}, 1, 1},
      {2, 1, {2, 2}, 1, 1},
      {3, 1, {5, 3, 2, 3}, 1, 1},
      {4, 0, {5, 2, 2, 2, 2, 2}, 1, 1},  // width 0 draws one unit wide
      {5, 0, {}, 0, 0},                  // the null pen: no pen, and its width stays 0
  };
  Metafile m;
  for (const Case& c : cases) {
    Pen(m, c.style, c.width, RGB(200, 10, 20));
    Line(m, 0, 0, 100, 0);
  }
  // A solid pen after a dashed one draws solid again.
  Pen(m, 1, 1, 0);
  Pen(m, 0, 1, 0);
  Line(m, 0, 10, 100, 10);
  std::vector<ObjectNumber> made = ImportMembers(m);
  ASSERT_EQ(made.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const ObjectHeader* h = host().Header(made[i]);
    EXPECT_EQ(h->penPattern, c.penPattern) << c.style;
    EXPECT_EQ(h->penWidth, c.penWidth) << c.style;
    EXPECT_EQ(h->foreColor[0] >> 8, 200) << c.style;
    DashRecord d = DashOf(made[i]);
    ASSERT_EQ(d.count, static_cast<int16_t>(c.dash.size())) << c.style;
    for (size_t k = 0; k < c.dash.size(); ++k) {
      const Fixed length = d.lengths[k];  // (the record is packed)
      EXPECT_EQ(length, U(c.dash[k])) << c.style;
    }
  }
  EXPECT_EQ(DashOf(made.back()).count, 0);
}

TEST_F(WmfportTest, ShapesAndTheirBoxes) {
  Metafile m;
  Pen(m, 0, 4, 0);
  Brush(m, 0, RGB(255, 255, 0));
  Box(m, wmf::kRectangle, 10, 10, 110, 60);  // moved in by half the pen
  Box(m, wmf::kEllipse, 10, 70, 110, 120);   // and one unit more
  Brush(m, 1, 0);                            // hollow
  m.Rec(wmf::kRoundRect, {8, 6, 160, 110, 130, 10});
  m.Rec(wmf::kPolygon, {3, 200, 10, 260, 10, 230, 60});
  m.Rec(wmf::kPolyline, {2, 200, 100, 260, 120});
  m.Rec(wmf::kPolyPolygon, {2, 3, 3, 300, 10, 340, 10, 320, 40, 300, 60, 340, 60, 320, 90});
  std::vector<ObjectNumber> made = ImportMembers(m);
  ASSERT_EQ(made.size(), 7u);
  EXPECT_EQ(host().Header(made[0])->kind, OBJ_RECT);
  EXPECT_EQ(Rect(host().Bounds(made[0])), Rect(LTRB(12, 12, 108, 58)));
  EXPECT_EQ(host().Header(made[1])->kind, OBJ_OVAL);
  EXPECT_EQ(Rect(host().Bounds(made[1])), Rect(LTRB(13, 73, 107, 117)));
  EXPECT_EQ(host().Header(made[2])->kind, OBJ_ROUND_RECT);
  EXPECT_EQ(Rect(host().Bounds(made[2])), Rect(LTRB(10, 130, 110, 160)));
  EXPECT_EQ(host().Header(made[0])->fillPattern, 1);
  EXPECT_EQ(host().Header(made[0])->backColor[1] >> 8, 255);
  EXPECT_EQ(host().Header(made[0])->backColor[2], 0);
  EXPECT_EQ(host().Header(made[2])->fillPattern, 0);
  EXPECT_EQ(host().Header(made[2])->param1, 6);
  EXPECT_EQ(host().Header(made[2])->param2, 8);
  // The polygon is closed by its first point again, the polyline is not, the polypolygon's
  // parts are two polygons as given.
  EXPECT_EQ(PathPoints(made[3]).size(), 4u);
  EXPECT_EQ(PathPoints(made[3]).back(), PathPoints(made[3]).front());
  EXPECT_EQ(PathPoints(made[4]).size(), 2u);
  EXPECT_EQ(PathPoints(made[5]).size(), 3u);
  EXPECT_EQ(Rect(host().Bounds(made[6])), Rect(LTRB(300, 60, 340, 90)));
}

TEST_F(WmfportTest, WindowExtentFlipsOnlyANegativeHeight) {
  for (int16_t y : {100, -100}) {
    Metafile m;
    m.Rec(wmf::kSetWindowExt, {y, 100});
    Box(m, wmf::kRectangle, 10, 20, 50, 60);
    std::vector<ObjectNumber> made = ImportMembers(m);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(Rect(host().Bounds(made[0])), Rect(y > 0 ? LTRB(10, 20, 50, 60) : LTRB(10, -60, 50, -20))) << y;
  }
}

// The window origin is a point of the metafile: at 144 units per inch (scale 0.5) a rectangle
// at the origin (100, 100) starts at the document's origin.
TEST_F(WmfportTest, TheWindowOriginIsAPointOfTheFile) {
  Metafile m;
  m.Placeable(0, 0, 400, 400, 144);
  m.Rec(wmf::kSetWindowOrg, {100, 100});
  Box(m, wmf::kRectangle, 100, 100, 300, 200);
  std::vector<ObjectNumber> made = ImportMembers(m);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(Rect(host().Bounds(made[0])), Rect(LTRB(0, 0, 100, 50)));
}

TEST_F(WmfportTest, ArcsAndPiesInEachQuadrant) {
  // The arc runs counter-clockwise from the start point to the end point.
  struct Case {
    int xs, ys, xe, ye;
    int start, sweep;  // the arc object's degrees clockwise from twelve, and its sweep
  };
  const Case cases[] = {
      {200, 100, 100, 0, 90, -90},    // three o'clock to twelve
      {100, 0, 0, 100, 0, -90},       // twelve to nine
      {0, 100, 100, 200, 270, -90},   // nine to six
      {100, 200, 200, 100, 180, -90}, // six to three
      {200, 100, 0, 100, 90, -180},   // three to nine over the top
  };
  for (bool pie : {false, true}) {
    for (const Case& c : cases) {
      Metafile m;
      m.Rec(pie ? wmf::kPie : wmf::kArc, {static_cast<int16_t>(c.ye), static_cast<int16_t>(c.xe), static_cast<int16_t>(c.ys),
                                          static_cast<int16_t>(c.xs), 200, 200, 0, 0});
      std::vector<ObjectNumber> made = ImportMembers(m);
      ASSERT_EQ(made.size(), pie ? 3u : 1u);
      const ObjectHeader* h = host().Header(made[0]);
      EXPECT_EQ(h->kind, OBJ_ARC);
      EXPECT_EQ(h->param1, c.start) << c.xs << "," << c.ys << " pie " << pie;
      EXPECT_EQ(h->param2, c.sweep) << c.xs << "," << c.ys << " pie " << pie;
      if (pie) {
        // The radii from the centre to the end and to the start.
        EXPECT_EQ(LineEnd(made[1]), (LongPt{U(c.ye), U(c.xe)}));
        EXPECT_EQ(LineEnd(made[2]), (LongPt{U(c.ys), U(c.xs)}));
      }
    }
  }
}

TEST_F(WmfportTest, SelectObjectReappliesOnlyStoredPensBrushesAndFonts) {
  Metafile m;
  m.Objects(4);
  Pen(m, 0, 5, RGB(255, 0, 0));               // 0
  m.Rec(wmf::kCreatePalette, {0x300, 0});     // 1: a placeholder
  Pen(m, 0, 1, RGB(0, 0, 255));               // 2
  m.Rec(wmf::kDeleteObject, {2});             // 2 is free again
  m.Rec(wmf::kDeleteObject, {40});            // out of range: nothing
  Select(m, 0);                               // the red pen again
  Line(m, 0, 0, 100, 0);
  Select(m, 1);
  Select(m, 2);
  Select(m, 9);
  Select(m, -1);
  Line(m, 0, 10, 100, 10);                    // still the red pen
  std::vector<ObjectNumber> made = ImportMembers(m);
  ASSERT_EQ(made.size(), 2u);
  for (ObjectNumber n : made) {
    EXPECT_EQ(host().Header(n)->foreColor[0] >> 8, 255);
    EXPECT_EQ(host().Header(n)->foreColor[2] >> 8, 0);
    EXPECT_EQ(host().Header(n)->penWidth, 5);
  }
}

TEST_F(WmfportTest, APatternBrushTakesAnEntryOfTheObjectTable) {
  // Pattern brush first (entry 0), then a pen (entry 1): selecting 1 must give the pen.
  std::vector<uint8_t> rows(8 * 4, 0x55);
  std::vector<uint8_t> p = {3, 0, 0, 0};  // style, usage
  std::vector<uint8_t> dib = DibBytes(8, 8, 1, {0, 0xFFFFFF}, rows);
  p.insert(p.end(), dib.begin(), dib.end());
  Metafile m;
  m.Objects(3);
  m.Raw(wmf::kDibCreatePatternBrush, p);
  Pen(m, 0, 7, RGB(0, 128, 0));
  Pen(m, 0, 1, 0);
  Select(m, 1);
  Box(m, wmf::kRectangle, 0, 0, 100, 100);
  std::vector<ObjectNumber> made = ImportMembers(m);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(host().Header(made[0])->penWidth, 7);
  EXPECT_EQ(host().Header(made[0])->foreColor[1] >> 8, 128);
  EXPECT_EQ(host().Header(made[0])->fillPattern, 1) << "the pattern brush fills";
}

TEST_F(WmfportTest, TextRecords) {
  Metafile m;
  Font(m, 20, 700, "Liberation Serif");
  m.Rec(wmf::kSetTextColor, {Lo(RGB(0, 0, 200)), Hi(RGB(0, 0, 200))});
  TextOut(m, 30, 40, " ");  // a single blank is dropped
  TextOut(m, 30, 40, "abc");
  std::vector<uint8_t> p = {50, 0, 60, 0, 3, 0, 4, 0, 0, 0, 0, 0, 10, 0, 10, 0, 'x', 'y', 'z', 0};
  m.Raw(wmf::kExtTextOut, p);  // clipped: the string after the rectangle
  std::vector<ObjectNumber> made = ImportMembers(m);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(hostapp::TextOf(host(), made[0]), "abc");
  EXPECT_EQ(hostapp::TextOf(host(), made[1]), "xyz");
  EXPECT_EQ(host().Bounds(made[0]).left, U(30));
  EXPECT_EQ(host().Bounds(made[1]).left, U(60));
  EXPECT_EQ(host().Bounds(made[1]).top, U(50));
  std::vector<hostapp::TextRunInfo> runs = hostapp::TextRuns(host(), made[0]);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs[0].attributes.size, 20);
  EXPECT_EQ(runs[0].attributes.style & 1, 1) << "bold";
  EXPECT_EQ(runs[0].attributes.color[2] >> 8, 200);
}

TEST_F(WmfportTest, StretchDibAtEachDepth) {
  struct Case {
    int bits;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> rows;  // 2 x 2, bottom row first
  };
  const Case cases[] = {
      {1, {0x000000, 0xFFFFFF}, {0x40, 0, 0, 0, 0x80, 0, 0, 0}},
      {4, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, {0x12, 0, 0, 0, 0x30, 0, 0, 0}},
      {8, {0x000000, 0xFF0000, 0x00FF00}, {1, 2, 0, 0, 2, 1, 0, 0}},
      {24, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0}},
  };
  for (const Case& c : cases) {
    Metafile m;
    StretchDib(m, 10, 20, 40, 30, DibBytes(2, 2, c.bits, c.palette, c.rows), 2, 2);
    std::vector<ObjectNumber> made = ImportMembers(m);
    ASSERT_EQ(made.size(), 1u) << c.bits;
    const ObjectHeader* h = host().Header(made[0]);
    EXPECT_EQ(h->kind, OBJ_BITMAP);
    EXPECT_EQ(h->param1, c.bits);
    EXPECT_EQ(Rect(host().Bounds(made[0])), Rect(LTRB(10, 20, 50, 50)));
    std::vector<uint8_t> block = host().ObjectData(made[0]);
    PaintObjectData head;
    std::memcpy(&head, block.data(), sizeof head);
    EXPECT_EQ(head.info.biWidth, 2);
    EXPECT_EQ(head.info.biHeight, 2);
    EXPECT_EQ(head.rowsOffset, BitmapRowsOffset(head.paletteCount));
    if (c.bits == 1) {
      // Palette entry 0 is black: the block's set bits are the black pixels.
      EXPECT_EQ(block[head.rowsOffset], 0xBF);
    }
    Call(HostDisposeObject.kNumber, {made[0]});
  }
  // Compressed rows, and rows the record does not hold, leave the record out.
  Metafile rle, cut;
  StretchDib(rle, 0, 0, 10, 10, DibBytes(2, 2, 8, {0, 0xFFFFFF}, {2, 1, 0, 0, 0, 1}, BI_RLE8), 2, 2);
  StretchDib(cut, 0, 0, 10, 10, DibBytes(2, 200, 8, {0, 0xFFFFFF}, {1, 2, 0, 0}), 2, 200);
  for (const Metafile* f : {&rle, &cut}) {
    hostapp::FileIoOutcome r = Import(*f);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.made.size(), 1u);
    EXPECT_EQ(host().Header(r.made[0])->kind, 19) << "nothing made: the file is kept as a picture";
    Call(HostDisposeObject.kNumber, {r.made[0]});
  }
}

TEST_F(WmfportTest, AFileThatMakesNothingIsKeptAsAPicture) {
  Metafile m;
  m.Rec(wmf::kSetBkColor, {0, 0});
  m.Rec(wmf::kChord, {0, 0, 0, 0, 10, 10, 0, 0});
  const std::vector<uint8_t> bytes = m.Bytes();
  hostapp::FileIoOutcome r = Import(m);
  ASSERT_TRUE(r.ok()) << hostapp::DescribeFailure(r);
  ASSERT_EQ(r.made.size(), 1u);
  EXPECT_EQ(host().Header(r.made[0])->kind, 19);
  EXPECT_EQ(Rect(host().Bounds(r.made[0])), Rect(LTRB(0, 0, 288, 288)));
  EXPECT_EQ(host().ObjectData(r.made[0]), bytes);

  // One that says it is longer than 65535 words is refused with a message.
  Metafile big;
  big.Rec(wmf::kSetBkColor, {0, 0}).SizeWords(70000);
  const size_t before = Boxes();
  QueueUser("answer ok");
  r = Import(big);
  EXPECT_EQ(r.reply, IO_FAILED);
  EXPECT_TRUE(r.made.empty());
  ASSERT_EQ(Boxes(), before + 1);
  EXPECT_EQ(LastBoxText(), "No Objects Were Created");
}

TEST_F(WmfportTest, FailuresAnswerWithTheirBoxes) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    int32_t reply;
    std::string box;  // "" for none
  };
  Metafile placeable;
  placeable.Placeable(0, 0, 100, 100, 72);
  Box(placeable, wmf::kRectangle, 0, 0, 10, 10);
  const std::vector<uint8_t> whole = placeable.Bytes();
  std::vector<uint8_t> badVersion = Metafile().Bytes();
  badVersion[4] = 0x00;
  badVersion[5] = 0x02;
  const Case cases[] = {
      {"placeable header short", std::vector<uint8_t>(whole.begin(), whole.begin() + 12), IO_FAILED, "Line 3067"},
      {"metafile header short", std::vector<uint8_t>(whole.begin(), whole.begin() + 30), IO_FAILED, "Line 3085"},
      {"plain header short", {1, 0, 9, 0, 0, 3}, IO_FAILED, ""},
      {"plain header's version", badVersion, IO_FAILED, ""},
      {"empty file", {}, IO_FAILED, ""},
  };
  for (const Case& c : cases) {
    const size_t before = Boxes();
    QueueUser("answer ok");
    const std::string path = WriteFile(dxtest::FreshDir("fail"), "f.wmf", c.bytes);
    hostapp::FileIoOutcome r = hostapp::ImportFile(host(), tool_, path);
    EXPECT_EQ(r.reply, c.reply) << c.name;
    EXPECT_TRUE(r.made.empty()) << c.name;
    if (c.box.empty()) {
      EXPECT_EQ(Boxes(), before) << c.name;
    } else {
      ASSERT_EQ(Boxes(), before + 1) << c.name;
      EXPECT_NE(LastBoxText().find(c.box), std::string::npos) << c.name << ": " << LastBoxText();
      EXPECT_EQ(dxwin::Shown().messageBoxes.back().caption, "WMF");
    }
    dxwin::ScriptClear();
  }
  // A record buffer that cannot be had (the first host allocation of a file without objects).
  Metafile refused;
  Box(refused.Objects(0), wmf::kRectangle, 0, 0, 10, 10);
  hostapp::ArmFailure(host(), hostapp::FailureKind::kAllocation, 1);
  QueueUser("answer ok");
  hostapp::FileIoOutcome refusedImport = Import(refused);
  hostapp::DisarmFailures(host());
  EXPECT_EQ(refusedImport.reply, IO_FAILED);
  EXPECT_TRUE(refusedImport.made.empty());
  EXPECT_NE(LastBoxText().find("Line 3226"), std::string::npos) << LastBoxText();
  // A header that asks for a buffer of gigabytes gets one the size of the file.
  Metafile greedy;
  Box(greedy, wmf::kRectangle, 0, 0, 10, 10).MaxRecord(0x7FFFFFF0);
  EXPECT_TRUE(Import(greedy).ok());
  // No builder: its own box and -1.
  hostapp::FailObjectBuilder(host(), true);
  QueueUser("answer ok");
  hostapp::FileIoOutcome r = Import(placeable);
  hostapp::FailObjectBuilder(host(), false);
  EXPECT_EQ(r.reply, IO_NOT_STARTED);
  EXPECT_EQ(LastBoxText(), "Error In Windows MetaFile Tool");
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().caption, "Draxel I/O");
}

// Records whose sizes or counts do not hold: a record that does not fit ends the reading as a
// damaged file and takes what was built with it; counts past a record's end leave it out.
TEST_F(WmfportTest, MalformedRecords) {
  auto good = [](Metafile& m) { return &Box(m, wmf::kRectangle, 0, 0, 10, 10); };
  struct Case {
    std::string name;
    Metafile file;
    bool damaged;
    size_t objects;  // made when not damaged (the good rectangle and whatever else)
  };
  std::vector<Case> cases;
  auto add = [&](std::string name, bool damaged, size_t objects, auto fill) {
    Metafile m;
    good(m);
    fill(m);
    cases.push_back({std::move(name), m, damaged, objects});
  };
  add("rdSize 0", true, 0, [](Metafile& m) { m.Raw(wmf::kLineTo, {0, 0, 0, 0}, 0); });
  add("rdSize 2", true, 0, [](Metafile& m) { m.Raw(wmf::kLineTo, {0, 0, 0, 0}, 2); });
  add("record past the file", true, 0, [](Metafile& m) { m.Raw(wmf::kLineTo, {0, 0, 0, 0}, 5000); });
  add("record past the buffer", true, 0, [](Metafile& m) { m.Raw(wmf::kLineTo, {0, 0, 0, 0}, 0x40000000).MaxRecord(8); });
  add("polygon count past its end", false, 1, [](Metafile& m) { m.Rec(wmf::kPolygon, {400, 1, 2, 3, 4}); });
  add("polyline negative count", false, 1, [](Metafile& m) { m.Rec(wmf::kPolyline, {-3, 1, 2}); });
  add("polypolygon counts past its end", false, 1, [](Metafile& m) { m.Rec(wmf::kPolyPolygon, {2, 30000, 30000, 1, 2}); });
  add("polypolygon of many parts", false, 1, [](Metafile& m) { m.Rec(wmf::kPolyPolygon, {32000, 1}); });
  add("text count past its end", false, 1, [](Metafile& m) { m.Rec(wmf::kTextOut, {200, 0x6161}); });
  add("exttext count past its end", false, 1, [](Metafile& m) { m.Rec(wmf::kExtTextOut, {0, 0, 90, 0, 0x6161}); });
  add("short records", false, 1, [](Metafile& m) {
    for (uint16_t f : {wmf::kLineTo, wmf::kMoveTo, wmf::kEllipse, wmf::kRectangle, wmf::kRoundRect, wmf::kArc, wmf::kPie,
                       wmf::kCreatePenIndirect, wmf::kCreateBrushIndirect, wmf::kSelectObject, wmf::kDeleteObject,
                       wmf::kSetWindowOrg, wmf::kSetWindowExt, wmf::kSetTextColor, wmf::kSetRop2, wmf::kStretchDib,
                       wmf::kCreateFontIndirect, wmf::kDibCreatePatternBrush, wmf::kCreatePatternBrush})
      m.Rec(f, {});
  });
  add("face name without its NUL", false, 2, [](Metafile& m) {
    std::vector<uint8_t> lf(50, 'A');
    lf[0] = 12, lf[1] = 0, lf[2] = 0, lf[3] = 0;
    m.Raw(wmf::kCreateFontIndirect, lf);
    TextOut(m, 5, 5, "ok");
  });
  add("DIB larger than its record", false, 1, [](Metafile& m) {
    StretchDib(m, 0, 0, 9, 9, DibBytes(30000, 30000, 24, {}, {1, 2, 3}), 30000, 30000);
  });
  for (Case& c : cases) {
    const size_t before = Boxes();
    QueueUser("answer ok");
    hostapp::FileIoOutcome r = Import(c.file);
    if (c.damaged) {
      EXPECT_EQ(r.reply, IO_FAILED) << c.name;
      EXPECT_TRUE(r.made.empty()) << c.name;
      ASSERT_EQ(Boxes(), before + 1) << c.name;
      EXPECT_NE(LastBoxText().find("Line 3240"), std::string::npos) << c.name;
    } else {
      EXPECT_TRUE(r.ok()) << c.name << ": " << hostapp::DescribeFailure(r);
      ASSERT_EQ(r.made.size(), 1u) << c.name;
      EXPECT_EQ(Members(r.made[0]).size(), c.objects) << c.name;
      EXPECT_EQ(Boxes(), before) << c.name;
      Call(HostDisposeObject.kNumber, {r.made[0]});
    }
    dxwin::ScriptClear();
    ExpectSoundDocument(c.name);
  }
}

TEST_F(WmfportTest, TheProgressDialogAsksBeforeItAborts) {
  Metafile m;
  for (int i = 0; i < 20; ++i) Box(m, wmf::kRectangle, i, i, i + 10, i + 10);
  // Cancel, then Cancel in the confirmation: the import goes on.
  QueueUser("click 2\nanswer cancel");
  hostapp::FileIoOutcome r = Import(m);
  EXPECT_EQ(r.reply, IO_DONE);
  for (auto& e : dxwin::Shown().scriptErrors) ADD_FAILURE() << e;
  ASSERT_EQ(r.made.size(), 1u);
  EXPECT_EQ(Members(r.made[0]).size(), 20u);
  ASSERT_FALSE(dxwin::Shown().messageBoxes.empty());
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text, "Abort MetaFile Import");
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().caption, "MetaFile I/O Tool");
  EXPECT_TRUE(dxwin::Shown().messageBoxes.back().type & MB_SYSTEMMODAL);
  // Cancel, then OK: stopped after the first record, what was built kept and selected.
  QueueUser("click 2\nanswer ok");
  r = Import(m);
  for (auto& e : dxwin::Shown().scriptErrors) ADD_FAILURE() << e;
  EXPECT_EQ(r.reply, IO_STOPPED);
  ASSERT_EQ(r.made.size(), 1u);
  EXPECT_EQ(host().Header(r.made[0])->kind, OBJ_RECT);
  EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{r.made[0]});
}

// The clipboard's metafile picture of the bits.
HGLOBAL MetafilePict(const std::vector<uint8_t>& bits) {
  HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, bits.size());
  std::memcpy(GlobalLock(b), bits.data(), bits.size());
  GlobalUnlock(b);
  HGLOBAL p = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
  auto* pict = static_cast<METAFILEPICT*>(GlobalLock(p));
  *pict = METAFILEPICT{MM_ANISOTROPIC, 1000, 1000, SetMetaFileBits(b)};
  GlobalUnlock(p);
  return p;
}

void FreeMetafilePict(HGLOBAL p) {
  auto* pict = static_cast<METAFILEPICT*>(GlobalLock(p));
  DeleteMetaFile(pict->hMF);
  GlobalUnlock(p);
  GlobalFree(p);
}

Metafile Drawing() {
  Metafile m;
  Pen(m, 0, 2, RGB(0, 0, 255));
  Box(m, wmf::kRectangle, 20, 20, 120, 80);
  Box(m, wmf::kEllipse, 140, 20, 220, 80);
  Line(m, 20, 100, 220, 140);
  return m;
}

TEST_F(WmfportTest, PasteAndConvert) {
  const std::vector<uint8_t> bits = Drawing().Bytes();
  // The user's Paste of a picture another program put on the clipboard.
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  SetClipboardData(CF_METAFILEPICT, MetafilePict(bits));
  CloseClipboard();
  Run("view 2 30 20\npaste\n");
  std::vector<ObjectNumber> top = host().LayerObjects();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(host().Header(top[0])->kind, OBJ_GROUP);
  EXPECT_EQ(host().Selection(), top);
  EXPECT_EQ(Rect(host().Bounds(top[0])), Rect(LTRB(20, 21, 220, 140))) << "document units at any view";
  dxtest::Image shown = Render(480, 360);
  EXPECT_GT(shown.InkIn(2 * (20 - 30), 2 * (20 - 20), 2 * (120 - 30), 2 * (22 - 20)), 0);
  UndoLast();
  EXPECT_TRUE(host().LayerObjects().empty()) << "the paste is an undo step";
  // After the host's own Copy, Paste gives what was copied.
  ObjectNumber r = MakeRect(LTRB(0, 0, 5, 5));
  Pick({r});
  CopySelection();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_METAFILEPICT));
  EXPECT_NE(PasteClipboard().find("pasted"), std::string::npos);
  EXPECT_EQ(host().LayerObjects().size(), 2u);

  // -28 by message leaves the group unselected.
  host().Select({});
  HGLOBAL pict = MetafilePict(bits);
  const int32_t group = host().SendMessage(tool_, TM_PASTE_METAFILE, static_cast<intptr_t>(pict));
  EXPECT_GT(group, 0);
  EXPECT_EQ(host().Header(static_cast<ObjectNumber>(group))->kind, OBJ_GROUP);
  EXPECT_TRUE(host().Selection().empty());
  FreeMetafilePict(pict);

  // TM_CONVERT of the same bits: the objects without a group.
  const size_t had = host().LayerObjects().size();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bits.size());
  std::memcpy(GlobalLock(block), bits.data(), bits.size());
  EXPECT_EQ(host().SendMessage(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(GlobalLock(block))), 1);
  GlobalUnlock(block);
  GlobalUnlock(block);
  GlobalFree(block);
  EXPECT_EQ(host().LayerObjects().size(), had + 3);
  ExpectSoundDocument();
}

TEST_F(WmfportTest, DamagedBitsAndPicturesBuildNothing) {
  Metafile m = Drawing();
  m.Raw(wmf::kLineTo, {0, 0, 0, 0}, 9000);
  const std::vector<uint8_t> bits = m.Bytes();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bits.size());
  std::memcpy(GlobalLock(block), bits.data(), bits.size());
  QueueUser("answer ok");
  EXPECT_EQ(host().SendMessage(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(GlobalLock(block))), 1);
  GlobalUnlock(block);
  GlobalUnlock(block);
  GlobalFree(block);
  EXPECT_TRUE(host().LayerObjects().empty());
  EXPECT_NE(LastBoxText().find("Line 1060"), std::string::npos);
  // A record larger than the header's largest, in a picture.
  Metafile big = Drawing();
  big.Rec(wmf::kPolyline, std::vector<int16_t>(41, 1)).MaxRecord(8);
  HGLOBAL pict = MetafilePict(big.Bytes());
  QueueUser("answer ok");
  EXPECT_EQ(host().SendMessage(tool_, TM_PASTE_METAFILE_SELECT, static_cast<intptr_t>(pict)), 0);
  FreeMetafilePict(pict);
  EXPECT_TRUE(host().LayerObjects().empty());
  EXPECT_NE(LastBoxText().find("Line 1070"), std::string::npos);
  // A conversion whose record buffer cannot be had shows its own place and builds nothing.
  Metafile plain = Drawing();
  const std::vector<uint8_t> small = plain.Objects(0).Bytes();
  HGLOBAL smallBlock = GlobalAlloc(GMEM_MOVEABLE, small.size());
  std::memcpy(GlobalLock(smallBlock), small.data(), small.size());
  hostapp::ArmFailure(host(), hostapp::FailureKind::kAllocation, 1);
  QueueUser("answer ok");
  EXPECT_EQ(host().SendMessage(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(GlobalLock(smallBlock))), 1);
  hostapp::DisarmFailures(host());
  GlobalUnlock(smallBlock);
  GlobalUnlock(smallBlock);
  GlobalFree(smallBlock);
  EXPECT_TRUE(host().LayerObjects().empty());
  EXPECT_NE(LastBoxText().find("Line 1050"), std::string::npos) << LastBoxText();
  // Bits that lie in no global block are not read.
  EXPECT_EQ(host().SendMessage(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(bits.data())), 1);
  EXPECT_TRUE(host().LayerObjects().empty());
}

TEST_F(WmfportTest, AScriptImportsAtAZoomedScrolledView) {
  const std::string dir = dxtest::FreshDir("view");
  const std::string path = WriteFile(dir, "drawing.wmf", Drawing().Bytes());
  Run("view 2 30 20\nimport " + path + "\n");
  std::vector<ObjectNumber> top = host().LayerObjects();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(Rect(host().Bounds(top[0])), Rect(LTRB(20, 21, 220, 140)));
  dxtest::Image shown = Render(480, 360);
  // The rectangle's top edge at window y (20 - 20) x 2 = 0..4, its left edge from x (20 - 30) x 2.
  EXPECT_GT(shown.InkIn(0, 0, 180, 4), 0);
  EXPECT_EQ(shown.InkIn(0, 20, 160, 100), 0) << "the rectangle's inside stays white";
  EXPECT_GT(shown.InkIn(2 * (140 - 30), 10, 2 * (220 - 30), 110), 0) << "the oval";
}

// The picture libwmf's wmf2gd draws of a metafile (as a 24-bit PNG), and the host's picture of the
// same file imported, agree at probe points: what is filled, framed and left white.
TEST_F(WmfportTest, TheImportDrawsAsLibwmfDrawsTheFile) {
  if (std::system("command -v wmf2gd >/dev/null && command -v convert >/dev/null") != 0)
    GTEST_SKIP() << "wmf2gd (libwmf-bin) or ImageMagick is not installed";
  Metafile m;
  m.Placeable(0, 0, 240, 180, 72);
  m.Objects(8);
  // A frame over the whole box: libwmf fits what is drawn, not the box, into its picture.
  Pen(m, 0, 1, RGB(0, 0, 0));
  Select(m, 0);
  Brush(m, 1, 0);
  Select(m, 1);
  Box(m, wmf::kRectangle, 0, 0, 240, 180);
  m.Rec(wmf::kDeleteObject, {0});
  m.Rec(wmf::kDeleteObject, {1});
  Pen(m, 0, 2, RGB(0, 0, 0));
  Select(m, 0);
  Brush(m, 0, RGB(255, 255, 0));
  Select(m, 1);
  Box(m, wmf::kRectangle, 20, 20, 100, 80);
  Brush(m, 1, 0);
  Select(m, 2);
  Box(m, wmf::kEllipse, 130, 20, 220, 80);
  Brush(m, 0, RGB(0, 0, 255));
  Select(m, 3);
  m.Rec(wmf::kPolygon, {3, 30, 120, 90, 120, 60, 170});
  Pen(m, 0, 3, RGB(255, 0, 0));
  Select(m, 4);
  Line(m, 130, 120, 220, 170);
  const std::string dir = dxtest::FreshDir("libwmf");
  const std::string wmfPath = WriteFile(dir, "probe.wmf", m.Bytes());
  ASSERT_EQ(std::system(("cd '" + dir + "' && wmf2gd -t png -o gd.png probe.wmf >/dev/null 2>&1 && convert gd.png PNG24:peer.png").c_str()), 0);
  dxtest::Image peer = dxtest::LoadPng(dir + "/peer.png");
  ASSERT_EQ(peer.width(), 240);
  ASSERT_EQ(peer.height(), 180);
  Run("import " + wmfPath + "\npick none\n");
  dxtest::Image ours = Render(240, 180);
  struct Probe {
    const char* what;
    int x, y;
    uint32_t rgb;  // 0xFFFFFFFF: any ink
  };
  const Probe probes[] = {
      {"rectangle's fill", 60, 50, 0xFFFF00},    {"rectangle's top edge", 60, 20, 0xFFFFFFFF},
      {"oval's inside", 175, 50, 0xFFFFFF},       {"oval's left edge", 131, 50, 0xFFFFFFFF},
      {"triangle's fill", 60, 150, 0x0000FF},     {"the line's middle", 175, 145, 0xFF0000},
      {"the background", 230, 170, 0xFFFFFF},     {"between the shapes", 115, 100, 0xFFFFFF},
  };
  auto near = [](const dxtest::Image& im, int x, int y, uint32_t want) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const uint32_t c = im.Rgb(x + dx, y + dy);
        if (want == 0xFFFFFFFF ? c != 0xFFFFFF : c == want) return true;
      }
    }
    return false;
  };
  for (const Probe& p : probes) {
    EXPECT_TRUE(near(peer, p.x, p.y, p.rgb)) << "wmf2gd: " << p.what;
    EXPECT_TRUE(near(ours, p.x, p.y, p.rgb)) << "host: " << p.what;
  }
}

// Metafiles LibreOffice Draw and Inkscape made of testdata/shapes.svg (make_fixtures.sh): a filled
// rectangle, an ellipse, a filled triangle, a thick line and a word. Each imports as one group, and
// the host's picture agrees with wmf2gd's at probe points. (wmf2gd fits what is drawn
// into its picture: a document point is found there by the group's bounds.)
TEST_F(WmfportTest, MetafilesOfOtherProgramsImportAsLibwmfDrawsThem) {
  struct Probe {
    const char* what;
    double x, y;  // document units
    uint32_t rgb;
  };
  struct Case {
    const char* file;
    double left, right;  // the group's bounds across
    int texts;           // Inkscape writes the word as the outlines of its letters
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"shapes_lo.wmf", 6, 218, 1,
       {{"rectangle's fill", 50, 35, 0xFFCC00}, {"ellipse's inside", 163, 40, 0xFFFFFF},
        {"triangle's fill", 67, 130, 0x2080FF}, {"left of the triangle", 10, 120, 0xFFFFFF}}},
      {"shapes_ink.wmf", 15, 225, 0,
       {{"rectangle's fill", 60, 45, 0xFFCC00}, {"ellipse's inside", 172, 45, 0xFFFFFF},
        {"triangle's fill", 75, 140, 0x2080FF}, {"left of the triangle", 22, 130, 0xFFFFFF}}},
  };
  const bool peerThere = std::system("command -v wmf2gd >/dev/null && command -v convert >/dev/null") == 0;
  for (const Case& c : cases) {
    const std::string fixture = std::string(DX_TEST_DATA_DIR) + "/" + c.file;
    hostapp::FileIoOutcome r = hostapp::ImportFile(host(), tool_, fixture);
    ASSERT_TRUE(r.ok()) << c.file << ": " << hostapp::DescribeFailure(r);
    ASSERT_EQ(r.made.size(), 1u) << c.file;
    const LongRect b = host().Bounds(r.made[0]);
    EXPECT_NEAR(b.left / 65536.0, c.left, 1.5) << c.file;
    EXPECT_NEAR(b.right / 65536.0, c.right, 1.5) << c.file;
    int texts = 0;
    for (ObjectNumber m : Members(r.made[0])) texts += host().Header(m)->kind == OBJ_TEXT;
    EXPECT_EQ(texts, c.texts) << c.file;
    Run("pick none\n");
    dxtest::Image ours = Render(320, 240, c.file);
    if (!peerThere) continue;
    const std::string dir = dxtest::FreshDir("peer");
    ASSERT_EQ(std::system(("cd '" + dir + "' && wmf2gd -t png -o gd.png '" + fixture +
                           "' >/dev/null 2>&1 && convert gd.png PNG24:peer.png").c_str()),
              0);
    dxtest::Image peer = dxtest::LoadPng(dir + "/peer.png");
    const double l = b.left / 65536.0, t = b.top / 65536.0, w = (b.right - b.left) / 65536.0, h = (b.bottom - b.top) / 65536.0;
    auto near = [](const dxtest::Image& im, int x, int y, uint32_t want) {
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (im.Rgb(x + dx, y + dy) == want) return true;
      return false;
    };
    for (const Probe& p : c.probes) {
      EXPECT_TRUE(near(ours, static_cast<int>(p.x), static_cast<int>(p.y), p.rgb)) << c.file << ", host: " << p.what;
      const int px = static_cast<int>((p.x - l) * peer.width() / w), py = static_cast<int>((p.y - t) * peer.height() / h);
      EXPECT_TRUE(near(peer, px, py, p.rgb)) << c.file << ", wmf2gd: " << p.what;
    }
    Call(HostDisposeObject.kNumber, {r.made[0]});
  }
  if (!peerThere) GTEST_SKIP() << "wmf2gd (libwmf-bin) or ImageMagick is not installed: the host's side only";
}

TEST_F(WmfportTest, NoFailureHalfImportsOrPastes) {
  const std::string dir = dxtest::FreshDir("sweep");
  const std::string path = WriteFile(dir, "drawing.wmf", Drawing().Bytes());
  const std::vector<uint8_t> bits = Drawing().Bytes();
  auto clipboard = [bits] {
    OpenClipboard(0);
    EmptyClipboard();
    SetClipboardData(CF_METAFILEPICT, MetafilePict(bits));
    CloseClipboard();
  };
  SweepFailures({
      {.name = "import", .setup = "view 2 30 20\n", .command = "import " + path + "\n", .undoable = false},
      {.name = "paste", .setup = "view 2 30 20\n", .command = "paste\n", .prepare = clipboard},
      {.name = "undo paste", .setup = "view 2 30 20\n", .command = "paste\nundo\n", .prepare = clipboard},
  });
}

// ---- Export ----------------------------------------------------------------------------------

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
uint16_t WordAt(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
int16_t ShortAt(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>(WordAt(b, at)); }
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

class WmfExportTest : public WmfportTest {
 protected:
  void TearDown() override {
    linkhost::SetRenderOutcome(linkhost::RenderOutcome::kNormal);
    WmfportTest::TearDown();
  }
  // Every kind of object the export draws: rectangle, oval, rounded rectangle, line, polygon,
  // text and a bitmap, with pens and colours of their own, and an arc from a metafile.
  void MakeFixture() {
    Pick({MakeRect(LTRB(20, 20, 100, 80))});
    Run("set pen 3 3\nset fore 65535 0 0\npick none\n");
    MakeOval(LTRB(120, 20, 200, 80));
    MakeRoundRect(LTRB(220, 20, 300, 80));
    MakeLine(LongPt{U(100), U(20)}, LongPt{U(160), U(100)});
    MakePolygon({LongPt{U(100), U(120)}, LongPt{U(100), U(200)}, LongPt{U(160), U(160)}, LongPt{U(100), U(120)}});
    MakeText(LTRB(220, 100, 330, 130), "Metafile");
    MakeBitmap(LTRB(20, 180, 100, 240), 8, 6, 24);
    Metafile arc;
    arc.Placeable(0, 0, 400, 300, 72);
    Pen(arc, 0, 2, RGB(0, 0, 255));
    Select(arc, 0);
    arc.Rec(wmf::kArc, {180, 200, 200, 160, 240, 200, 180, 120});
    ASSERT_TRUE(Import(arc, "arc.wmf").ok());
    Run("pick none\n");
  }
  // The export through the host's driver; the file's bytes ({} when there is none).
  hostapp::FileIoOutcome Export(const std::string& path) { return hostapp::ExportFile(host(), tool_, path); }
  std::vector<uint8_t> ExportBytes(const std::string& name = "out.wmf") {
    const std::string path = dxtest::FreshDir("wmfout") + "/" + name;
    hostapp::FileIoOutcome r = Export(path);
    EXPECT_TRUE(r.ok()) << hostapp::DescribeFailure(r);
    return ReadBytes(path);
  }
  uint8_t Hv293() {
    uint8_t v = 0;
    Call(HostGetSetValue.kNumber, {HV_293, reinterpret_cast<intptr_t>(&v), kValueGet});
    return v;
  }
  int32_t Hv39() {
    int32_t v = 0;
    Call(HostGetSetValue.kNumber, {HV_39, reinterpret_cast<intptr_t>(&v), kValueGet});
    return v;
  }
  void SetValues(uint8_t hv293, int32_t hv39) {
    Call(HostGetSetValue.kNumber, {HV_293, reinterpret_cast<intptr_t>(&hv293), kValueSet});
    Call(HostGetSetValue.kNumber, {HV_39, reinterpret_cast<intptr_t>(&hv39), kValueSet});
  }
};

TEST_F(WmfExportTest, ThePlaceableHeaderStandsBeforeTheRenderersMetafile) {
  MakeFixture();
  const std::vector<uint8_t> b = ExportBytes();
  ASSERT_GT(b.size(), 40u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{0xD7, 0xCD, 0xC6, 0x9A}));
  EXPECT_EQ(WordAt(b, 4), 0);
  // The objects' bounds in document units: the rectangle's 3-unit pen reaches past (20, 20).
  const int16_t box[4] = {ShortAt(b, 6), ShortAt(b, 8), ShortAt(b, 10), ShortAt(b, 12)};
  EXPECT_LE(box[0], 20);
  EXPECT_LE(box[1], 20);
  EXPECT_GE(box[2], 330);
  EXPECT_GE(box[3], 240);
  EXPECT_GT(box[0], 10);
  EXPECT_LT(box[3], 250);
  EXPECT_EQ(WordAt(b, 14), 72);
  EXPECT_EQ(WordAt(b, 16), 0);
  EXPECT_EQ(WordAt(b, 18), 0);
  uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= WordAt(b, 2 * i);
  EXPECT_EQ(WordAt(b, 20), sum);
  // The metafile header the renderer wrote at 0, now at 22: 9 words, version 0x0300, its size
  // the file's after the placeable header, the records from 40.
  EXPECT_EQ(WordAt(b, 22 + 2), 9);
  EXPECT_EQ(WordAt(b, 22 + 4), 0x0300);
  uint32_t words = 0;
  std::memcpy(&words, b.data() + 22 + 6, 4);
  EXPECT_EQ(size_t{words} * 2 + 22, b.size());
  // Walk the records: each fits, the largest is the header's, the last is the end record.
  size_t at = 40, largest = 0;
  uint16_t last = 0xFFFF;
  while (at + 6 <= b.size()) {
    uint32_t size = 0;
    std::memcpy(&size, b.data() + at, 4);
    ASSERT_GE(size, 3u);
    ASSERT_LE(at + size_t{size} * 2, b.size());
    largest = std::max<size_t>(largest, size);
    last = WordAt(b, at + 4);
    at += size_t{size} * 2;
  }
  EXPECT_EQ(at, b.size());
  EXPECT_EQ(last, 0);
  uint32_t maxRecord = 0;
  std::memcpy(&maxRecord, b.data() + 22 + 12, 4);
  EXPECT_EQ(maxRecord, largest);
}

// The header's box and every record come from document units: the view the user left does not
// change a byte.
TEST_F(WmfExportTest, TheFileIsTheSameAtEveryView) {
  MakeFixture();
  const std::vector<uint8_t> plain = ExportBytes();
  for (auto [zoom, h, v] : {std::tuple{2.0, 0.0, 0.0}, {0.05, 0.0, 0.0}, {1.0, 40.0, 30.0}, {2.0, -25.0, 60.0}}) {
    SetView(zoom, h, v);
    EXPECT_EQ(ExportBytes(), plain) << "zoom " << zoom << " scrolled " << h << ", " << v;
  }
  // The user's export line of a script, at a zoomed and scrolled view.
  const std::string path = dxtest::FreshDir("wmfscript") + "/script.wmf";
  Run("view 2 30 20\nexport " + path + "\n");
  EXPECT_EQ(ReadBytes(path), plain);
}

// An empty drawing has no bounds: the box is one inch square at the origin, and the file holds
// the header and the end record.
TEST_F(WmfExportTest, AnEmptyDrawingDeclaresOneInch) {
  const std::vector<uint8_t> b = ExportBytes();
  ASSERT_GE(b.size(), 46u);
  EXPECT_EQ((std::vector<int16_t>{ShortAt(b, 6), ShortAt(b, 8), ShortAt(b, 10), ShortAt(b, 12)}),
            (std::vector<int16_t>{0, 0, 72, 72}));
  EXPECT_EQ(WordAt(b, b.size() - 2), 0);
}

// A renderer that fails, one that answers without a file and one whose records do not start at
// 40: reply 1, no file, the user's old file untouched, no handle left open and both host values
// as they were.
TEST_F(WmfExportTest, EveryFailedRenderingLeavesNoFile) {
  MakeFixture();
  const std::string dir = dxtest::FreshDir("wmffail");
  const std::string old = dir + "/old.wmf";
  const std::vector<uint8_t> before = {'o', 'l', 'd'};
  { std::ofstream(old, std::ios::binary).write("old", 3); }
  SetValues(0x25, 7);
  const size_t filesOpen = dxwin::OpenFiles().size();
  for (auto outcome : {linkhost::RenderOutcome::kFail, linkhost::RenderOutcome::kNoFile,
                       linkhost::RenderOutcome::kRecordsAt18}) {
    SCOPED_TRACE(static_cast<int>(outcome));
    linkhost::SetRenderOutcome(outcome);
    const int renders = linkhost::RenderCount();
    hostapp::FileIoOutcome fresh = Export(dir + "/new.wmf");
    EXPECT_EQ(fresh.reply, IO_FAILED);
    EXPECT_FALSE(Exists(dir + "/new.wmf"));
    EXPECT_EQ(Export(old).reply, IO_FAILED);
    EXPECT_EQ(ReadBytes(old), before);
    EXPECT_EQ(linkhost::RenderCount(), renders + 2);
    // While it rendered, bit 0x20 was clear and HV_39 was 1.
    EXPECT_EQ(linkhost::LastRenderHv293(), 0x05);
    EXPECT_EQ(linkhost::LastRenderHv39(), 1);
    EXPECT_EQ(Hv293(), 0x25);
    EXPECT_EQ(Hv39(), 7);
    EXPECT_EQ(dxwin::OpenFiles().size(), filesOpen);
  }
  linkhost::SetRenderOutcome(linkhost::RenderOutcome::kNormal);
  EXPECT_TRUE(Export(old).ok());
  EXPECT_NE(ReadBytes(old), before);
  EXPECT_EQ(Hv293(), 0x25);
  EXPECT_EQ(Hv39(), 7);
  EXPECT_EQ(dxwin::OpenFiles().size(), filesOpen);
}

// What a drawing is made of, for comparing one with its round trip: each leaf object (group
// members in place of their group) as its kind, bounds, pen width and fore colour.
struct Leaf {
  int kind;
  LongRect bounds;
  int penWidth;
  uint16_t fore[3];
  std::string Text() const {
    return "kind " + std::to_string(kind) + " " + dxtest::Text(bounds) + " pen " + std::to_string(penWidth) + " fore " +
           std::to_string(fore[0]) + "," + std::to_string(fore[1]) + "," + std::to_string(fore[2]);
  }
};

class WmfRoundTripTest : public WmfExportTest {
 protected:
  std::vector<Leaf> Leaves(const std::vector<ObjectNumber>& objects, Fixed dh = 0, Fixed dv = 0) {
    std::vector<Leaf> out;
    for (ObjectNumber n : objects) {
      const ObjectHeader* h = host().Header(n);
      if (!h) continue;
      if (h->kind == OBJ_GROUP) {
        for (const Leaf& l : Leaves(Members(n), dh, dv)) out.push_back(l);
        continue;
      }
      LongRect b{};
      Call(HostGetObjectBounds.kNumber, {reinterpret_cast<intptr_t>(&b), n});
      b.left += dh, b.right += dh, b.top += dv, b.bottom += dv;
      out.push_back(Leaf{h->kind, b, h->penWidth, {h->foreColor[0], h->foreColor[1], h->foreColor[2]}});
    }
    return out;
  }
};

// Exported and imported again, the fixture gives the same objects where they were (the import
// puts the box's corner at the origin), with the same pens and colours.
TEST_F(WmfRoundTripTest, TheImportGivesBackWhatWasExported) {
  MakeFixture();
  const std::vector<Leaf> drawn = Leaves(host().LayerObjects());
  const std::string path = dxtest::FreshDir("roundtrip") + "/fixture.wmf";
  ASSERT_TRUE(Export(path).ok());
  const std::vector<uint8_t> b = ReadBytes(path);
  ASSERT_GE(b.size(), 22u);
  Run("document\nimport " + path + "\n");
  const std::vector<ObjectNumber> made = host().LayerObjects();
  ASSERT_EQ(made.size(), 1u);
  const std::vector<Leaf> back = Leaves(made, U(ShortAt(b, 6)), U(ShortAt(b, 8)));
  std::string both = "drawn:\n";
  for (const Leaf& l : drawn) both += "  " + l.Text() + "\n";
  both += "imported:\n";
  for (const Leaf& l : back) both += "  " + l.Text() + "\n";
  auto near = [](const LongRect& a, const LongRect& b) {
    return std::abs(a.left - b.left) <= U(1) && std::abs(a.top - b.top) <= U(1) && std::abs(a.right - b.right) <= U(1) &&
           std::abs(a.bottom - b.bottom) <= U(1);
  };
  // A text comes back as a text object as wide as its characters, starting where the text
  // started, on the line it was on (the import reads the text's point as its top, the host
  // writes its baseline).
  auto same = [&](const Leaf& l, const Leaf& d) {
    if (d.kind != OBJ_TEXT) return near(l.bounds, d.bounds);
    return std::abs(l.bounds.left - d.bounds.left) <= U(1) && l.bounds.top >= d.bounds.top - U(1) &&
           l.bounds.top <= d.bounds.bottom;
  };
  for (const Leaf& d : drawn) {
    bool found = false;
    for (const Leaf& l : back) {
      found = found || (l.kind == d.kind && same(l, d) && l.penWidth == d.penWidth &&
                        std::equal(std::begin(l.fore), std::end(l.fore), std::begin(d.fore)));
    }
    EXPECT_TRUE(found) << d.Text() << "\n" << both;
  }
}

// libwmf's two programs read the file without a word of complaint; the SVG is as large as the
// box in points and wmf2gd's picture has the fixture's shapes where they are.
TEST_F(WmfExportTest, LibwmfReadsTheFile) {
  if (std::system("command -v wmf2svg >/dev/null && command -v wmf2gd >/dev/null && command -v convert >/dev/null") != 0)
    GTEST_SKIP() << "wmf2svg, wmf2gd (libwmf-bin) or ImageMagick is not installed";
  const std::string dir = dxtest::FreshDir("libwmfout");
  std::string svgText;
  auto check = [&](const std::string& name) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name + ".wmf";
    ASSERT_TRUE(Export(path).ok());
    const std::vector<uint8_t> b = ReadBytes(path);
    const std::string run = "cd '" + dir + "' && wmf2svg -o " + name + ".svg " + name + ".wmf > " + name +
                            ".log 2>&1 && wmf2gd -t png -o " + name + ".gd.png " + name + ".wmf >> " + name + ".log 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0);
    std::ifstream log(dir + "/" + name + ".log");
    std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
    EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
    std::ifstream svg(dir + "/" + name + ".svg");
    std::string text((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
    const std::string size = "width=\"" + std::to_string(ShortAt(b, 10) - ShortAt(b, 6)) + "\" height=\"" +
                             std::to_string(ShortAt(b, 12) - ShortAt(b, 8)) + "\"";
    EXPECT_NE(text.find(size), std::string::npos) << size << "\n" << text.substr(0, 300);
    svgText = text;
  };
  check("empty");
  MakeFixture();
  check("fixture");
  ASSERT_EQ(std::system(("cd '" + dir + "' && convert fixture.gd.png PNG24:fixture.png").c_str()), 0);
  const dxtest::Image gd = dxtest::LoadPng(dir + "/fixture.png");
  ASSERT_EQ(gd.width(), 310);
  ASSERT_EQ(gd.height(), 220);
  // libwmf fits what is drawn (pens included) into the box: a document point is found in its
  // picture through the red rectangle, whose outline runs through (20, 20) and (100, 80).
  double rx = 0, ry = 0, rw = 0, rh = 0;
  ASSERT_EQ(std::sscanf(svgText.c_str() + svgText.find("<rect x="), "<rect x=\"%lf\" y=\"%lf\" width=\"%lf\" height=\"%lf\"",
                        &rx, &ry, &rw, &rh), 4);
  auto at = [&](double x, double y) {
    return std::pair<int, int>{static_cast<int>(std::lround(rx + (x - 20) * rw / 80)),
                               static_cast<int>(std::lround(ry + (y - 20) * rh / 60))};
  };
  struct Probe {
    const char* what;
    double x, y;
    bool ink;
  } const probes[] = {
      {"the red rectangle's left edge", 20, 50, true},   {"inside the rectangle", 60, 50, false},
      {"the oval's top", 160, 20, true},                 {"the oval's middle", 160, 50, false},
      {"the rounded rectangle's right edge", 300, 50, true},
      {"the line's middle", 60, 130, true},              {"the triangle's middle", 160, 120, false},
      {"the triangle's top edge", 160, 100, true},       {"the bitmap", 40, 210, true},
      {"the arc's left", 120, 210, true},                {"the arc's middle", 160, 210, false},
  };
  for (const Probe& p : probes) {
    const auto [x, y] = at(p.x, p.y);
    bool ink = false;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) ink = ink || gd.Rgb(x + dx, y + dy) != 0xFFFFFF;
    EXPECT_EQ(ink, p.ink) << p.what << " at " << x << ", " << y;
  }
  const auto [redX, redY] = at(20, 50);
  EXPECT_EQ(gd.Rgb(redX, redY), 0xFF0000u) << "the rectangle is red";
  // Random drawings: every one is read without complaint.
  std::srand(93);
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 6; ++i) {
      const int x = std::rand() % 300, y = std::rand() % 200, w = 5 + std::rand() % 80, h = 5 + std::rand() % 60;
      if (i % 3 == 0) MakeRect(LTRB(x, y, x + w, y + h));
      if (i % 3 == 1) MakeOval(LTRB(x, y, x + w, y + h));
      if (i % 3 == 2) MakeLine(LongPt{U(y), U(x)}, LongPt{U(y + h), U(x + w)});
    }
    check("random" + std::to_string(k));
  }
}

// No failure half-does the export: with one allocation, list growth, Windows allocation or file
// write failing at a time, it writes the whole file or answers 1 and leaves none; either way no
// file stays open and host values 293 and 39 are as they were.
TEST_F(WmfExportTest, NoFailureHalfDoesTheExport) {
  std::ifstream in(std::string(DX_TEST_DATA_DIR) + "/export_fixture.dxs");
  std::string fixture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string corpus = std::string(DX_SOURCE_DIR) + "/fuzz/corpus/wmf/stretchdib.wmf";
  fixture.replace(fixture.find("import stretchdib.wmf"), std::string("import stretchdib.wmf").size(), "import " + corpus);
  const std::string path = dxtest::FreshDir("wmfsweep") + "/swept.wmf";
  int written = 0, failed = 0;
  const dxtest::SweepResult r = SweepFailures(dxtest::SweepCase{
      .name = "export",
      .setup = "view 2 30 20\n" + fixture,
      .prepare = [&] { SetValues(0x24, 5); },
      .act =
          [&] {
            std::remove(path.c_str());
            const size_t open = dxwin::OpenFiles().size();
            const hostapp::FileIoOutcome out = hostapp::ExportFile(host(), ToolIndex(kWmft), path);
            const std::vector<uint8_t> b = ReadBytes(path);
            if (out.ok()) {
              ++written;
              EXPECT_TRUE(b.size() > 40 && WordAt(b, 0) == 0xCDD7 && WordAt(b, 24) == 9) << "a whole placeable metafile";
            } else {
              ++failed;
              EXPECT_TRUE(b.empty()) << "no file after a failed export";
            }
            EXPECT_EQ(dxwin::OpenFiles().size(), open);
            EXPECT_EQ(Hv293(), 0x24);
            EXPECT_EQ(Hv39(), 5);
            return out.ok();
          },
      .undoable = false});
  EXPECT_GT(r.runs, 0);
  EXPECT_GT(written, 0);
  EXPECT_GT(failed, 0);
}

// The image procedure on a recording DC: the raster operation of each transfer mode, the source
// rectangle of a clipped picture counted from its bottom row, the whole picture with Windows 3.00
// (which has no clip box to ask), and the frame in the port's colours.
TEST_F(WmfExportTest, TheImageProcedureStretchesWhatTheClipLeaves) {
  const HINSTANCE module = LoadLibrary(host().Tool(tool_).file.c_str());
  ASSERT_NE(module, HINSTANCE{0});
  using ImageProc = void (*)(int16_t, const LongRect*, const PaintObjectData*);
  const auto draw = reinterpret_cast<ImageProc>(GetProcAddress(module, "ExpDefaultDrawImage"));
  ASSERT_NE(draw, nullptr);
  // A 4 x 2 picture at 24 bits over (10, 10)-(50, 30): ten units a pixel.
  std::vector<uint8_t> block(kPaintPaletteOffset + 2 * 12, 0x80);
  PaintObjectData head{};
  head.rowsOffset = kPaintPaletteOffset;
  head.rowStride = 12;
  head.info = DibInfoHeader{40, 4, 2, 1, 24, 0, 0, 0, 0, 0, 0};
  std::memcpy(block.data(), &head, sizeof head);
  const auto* image = reinterpret_cast<const PaintObjectData*>(block.data());
  const LongRect dest = LTRB(10, 10, 50, 30);
  PortRecord* port = nullptr;
  Call(HostGetSetValue.kNumber, {static_cast<intptr_t>(HV_PORT), reinterpret_cast<intptr_t>(&port), kValueGet});
  ASSERT_NE(port, nullptr);
  const PortRecord saved = *port;
  // The arguments of the one StretchDIBits the procedure makes: x, y, w, h, sx, sy, sw, sh, usage, rop.
  auto stretch = [&](int16_t flags, int16_t mode, bool clipped, std::vector<std::string>* names = nullptr) {
    HDC dc = CreateMetaFile(nullptr);
    if (clipped) IntersectClipRect(dc, 20, 10, 40, 20);
    port->dc = dc;
    port->transferMode = mode;
    dxwin::RecordGdiCalls(true);
    dxwin::ClearGdiCalls();
    draw(flags, &dest, image);
    std::vector<int64_t> args;
    for (const dxwin::GdiCall& c : dxwin::GdiCallsOf(dc)) {
      if (names) names->push_back(c.name);
      if (c.name == "StretchDIBits") args = c.args;
    }
    dxwin::RecordGdiCalls(false);
    *port = saved;
    DeleteMetaFile(CloseMetaFile(dc));
    return args;
  };
  for (int16_t mode = 0; mode < 10; ++mode) {
    const std::vector<int64_t> a = stretch(2, mode, false);
    ASSERT_EQ(a.size(), 10u) << "mode " << mode;
    EXPECT_EQ(a[9], int64_t{wmf::kImageRops[mode & 7]}) << "mode " << mode;
  }
  const std::vector<int64_t> whole = stretch(2, 0, false);
  EXPECT_EQ(whole, (std::vector<int64_t>{10, 10, 40, 20, 0, 0, 4, 2, DIB_RGB_COLORS, 0x00CC0020}));
  // The clip leaves the second and third pixels of the top row: source row 1 from the bottom.
  const std::vector<int64_t> clipped = stretch(2, 0, true);
  EXPECT_EQ(clipped, (std::vector<int64_t>{20, 10, 20, 10, 1, 1, 2, 1, DIB_RGB_COLORS, 0x00CC0020}));
  hostapp::SetWindowsVersion(host(), 0x0300);
  EXPECT_EQ(stretch(2, 0, true), whole) << "Windows 3.00 asks no clip box";
  hostapp::SetWindowsVersion(host(), 0x030A);
  // The frame alone draws a rectangle and no picture.
  std::vector<std::string> names;
  EXPECT_TRUE(stretch(1, 0, false, &names).empty());
  EXPECT_NE(std::find(names.begin(), names.end(), "Rectangle"), names.end());
  // The bitmap object's procedure stretches the object's own picture over its bounds.
  const ObjectNumber bitmap = MakeBitmap(LTRB(10, 10, 50, 30), 4, 2, 24);
  const auto object = reinterpret_cast<void (*)(int16_t, uint16_t)>(GetProcAddress(module, "WMFDefaultBitImageObj"));
  ASSERT_NE(object, nullptr);
  HDC dc = CreateMetaFile(nullptr);
  port->dc = dc;
  dxwin::RecordGdiCalls(true);
  object(2, static_cast<uint16_t>(bitmap));
  std::vector<int64_t> args;
  for (const dxwin::GdiCall& c : dxwin::GdiCallsOf(dc))
    if (c.name == "StretchDIBits") args = c.args;
  dxwin::RecordGdiCalls(false);
  *port = saved;
  DeleteMetaFile(CloseMetaFile(dc));
  EXPECT_EQ(args, whole);
  FreeLibrary(module);
}

// The text-at procedure draws the text into a small offscreen port and leaves the host's port
// on the DC host value 315 names; a port that cannot be created ends it with its code, nothing
// drawn and the port's DC as it was.
TEST_F(WmfExportTest, TheTextAtProcedureDrawsOffscreenAndPutsBackTheDc) {
  const HINSTANCE module = LoadLibrary(host().Tool(tool_).file.c_str());
  using TextAt = int16_t (*)(int32_t, const LongPt*, const LongPt*, int16_t, const char*);
  const auto textAt = reinterpret_cast<TextAt>(GetProcAddress(module, "WMFDefaultDrawTextAt"));
  ASSERT_NE(textAt, nullptr);
  PortRecord* port = nullptr;
  Call(HostGetSetValue.kNumber, {static_cast<intptr_t>(HV_PORT), reinterpret_cast<intptr_t>(&port), kValueGet});
  ASSERT_NE(port, nullptr);
  const uint16_t windowDc = port->dc;
  HDC target = CreateMetaFile(nullptr);
  int16_t value = static_cast<int16_t>(target);
  Call(HostGetSetValue.kNumber, {static_cast<intptr_t>(HV_315), reinterpret_cast<intptr_t>(&value), kValueSet});
  const LongPt at{U(20), U(30)};
  auto texts = [] {
    int n = 0;
    for (const dxwin::GdiCall& c : dxwin::GdiCalls()) n += c.name == "TextOut" || c.name == "ExtTextOut";
    return n;
  };
  dxwin::RecordGdiCalls(true);
  dxwin::ClearGdiCalls();
  shapehub::FailCreate(1);
  EXPECT_NE(textAt(0, &at, &at, 3, "abc"), 0);
  EXPECT_EQ(texts(), 0);
  EXPECT_EQ(+port->dc, windowDc);
  EXPECT_EQ(shapehub::LivePorts(), 0);
  EXPECT_EQ(textAt(0, &at, &at, 3, "abc"), value);
  EXPECT_GT(texts(), 0);
  EXPECT_TRUE(dxwin::GdiCallsOf(target).empty()) << "the text went to the offscreen port";
  EXPECT_EQ(+port->dc, target);
  EXPECT_EQ(shapehub::LivePorts(), 0);
  dxwin::RecordGdiCalls(false);
  port->dc = windowDc;
  DeleteMetaFile(CloseMetaFile(target));
  FreeLibrary(module);
}

// The records of a recording DC's metafile once it is closed: function and parameter words.
struct MetaRecord {
  uint16_t function;
  std::vector<int16_t> words;
};
std::vector<MetaRecord> RecordsOf(HDC dc) {
  std::vector<MetaRecord> out;
  HGLOBAL bits = GetMetaFileBits(CloseMetaFile(dc));
  const auto* b = static_cast<const uint8_t*>(GlobalLock(bits));
  const size_t size = GlobalSize(bits);
  for (size_t at = 18; b && at + 6 <= size;) {
    uint32_t words = 0;
    uint16_t function = 0;
    std::memcpy(&words, b + at, 4);
    std::memcpy(&function, b + at + 4, 2);
    if (words < 3 || at + 2 * size_t{words} > size || function == 0) break;
    MetaRecord r{function, {}};
    for (uint32_t i = 3; i < words; ++i) r.words.push_back(static_cast<int16_t>(b[at + 2 * i] | (b[at + 2 * i + 1] << 8)));
    out.push_back(r);
    at += 2 * size_t{words};
  }
  GlobalUnlock(bits);
  GlobalFree(bits);
  return out;
}
std::vector<MetaRecord> RecordsNamed(const std::vector<MetaRecord>& all, uint16_t function) {
  std::vector<MetaRecord> out;
  for (const MetaRecord& r : all)
    if (r.function == function) out.push_back(r);
  return out;
}

class WmfProcedureTest : public WmfExportTest {
 protected:
  void SetUp() override {
    WmfExportTest::SetUp();
    module_ = LoadLibrary(host().Tool(tool_).file.c_str());
    ASSERT_NE(module_, HINSTANCE{0});
    Call(HostGetSetValue.kNumber, {static_cast<intptr_t>(HV_PORT), reinterpret_cast<intptr_t>(&port_), kValueGet});
    ASSERT_NE(port_, nullptr);
    saved_ = *port_;
  }
  void TearDown() override {
    dxwin::RecordGdiCalls(false);
    if (port_) *port_ = saved_;
    if (module_) FreeLibrary(module_);
    WmfExportTest::TearDown();
  }
  template <typename F>
  F Proc(const char* name) {
    auto f = reinterpret_cast<F>(GetProcAddress(module_, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  void SetRecordingDc(HDC dc) {
    int16_t value = static_cast<int16_t>(dc);
    Call(HostGetSetValue.kNumber, {static_cast<intptr_t>(HV_315), reinterpret_cast<intptr_t>(&value), kValueSet});
  }
  DevicePoint Window(const LongPt& p) {
    const auto xy = static_cast<uint32_t>(Call(HostDocToWindowPoint.kNumber, {reinterpret_cast<intptr_t>(&p)}));
    return DevicePoint{static_cast<int16_t>(xy & 0xFFFF), static_cast<int16_t>(xy >> 16)};
  }
  HINSTANCE module_ = 0;
  PortRecord* port_ = nullptr;
  PortRecord saved_{};
};

// What slot 85 of the table in force was handed, and whether the port's heads were off then.
struct LowLineCall {
  DevicePoint from, to;
  uint8_t arrowsOn;
};
std::vector<LowLineCall> g_lowLines;
PortRecord* g_lowLinePort = nullptr;
void RecordLowLine(DevicePoint from, DevicePoint to) { g_lowLines.push_back({from, to, g_lowLinePort->arrowsOn}); }

// The line procedure at a zoomed, scrolled view: slot 85 gets the window points with the port's
// heads off, the host draws the line itself when the paint needs its default, the heads are
// drawn around it and the port's heads are on again after; with the offscreen arrow step the
// heads are drawn again into a port of their own, and a port that cannot be made ends it with
// its code after the line.
TEST_F(WmfProcedureTest, TheLineProcedureDrawsAtWindowPointsWithItsHeads) {
  const auto line = Proc<int16_t (*)(const LongPt*, const LongPt*)>("WMFDefaultDrawLine");
  ASSERT_NE(line, nullptr);
  Run("view 2 40 30\n");
  const LongPt from{U(60), U(50)}, to{U(90), U(150)};
  const DevicePoint wFrom = Window(from), wTo = Window(to);
  EXPECT_EQ(wFrom.x, 2 * (50 - 40));
  EXPECT_EQ(wFrom.y, 2 * (60 - 30));
  const ArrowheadRecord head{0x0001, 25, 12, 3, 0, -45, kFixedOne * 3 / 4, 2 * kFixedOne, 0, {}};
  auto* table = reinterpret_cast<HostProc*>(Call(HostGetDrawProcs.kNumber, {}));
  ASSERT_NE(table, nullptr);
  reinterpret_cast<void (*)(const ArrowheadRecord*)>(table[13])(&head);  // the head HostDrawArrowHead draws
  SetDrawProc<DP_LOW_LINE>(table, &RecordLowLine);
  g_lowLinePort = port_;
  struct Case {
    const char* what;
    uint16_t ends;  // 0: no heads
    bool hostDefault;
    bool failPort;
    size_t lowLines;
    bool offscreen;
  };
  const Case cases[] = {
      {"plain", 0, false, false, 1, false},
      {"host's default", 0, true, false, 0, false},
      {"heads", 1, false, false, 1, false},
      {"offscreen step", 0x11, false, false, 1, true},
      {"offscreen step, no port", 0x11, false, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HDC dc = CreateMetaFile(nullptr);
    port_->dc = static_cast<uint16_t>(dc);
    port_->arrowsOn = c.ends ? 1 : 0;
    ArrowType arrow{};
    std::memcpy(&arrow, &head, sizeof head);
    std::memcpy(reinterpret_cast<uint8_t*>(&arrow) + sizeof head, &c.ends, 2);
    port_->arrow = arrow;
    hostapp::SetPaintNeedsDefault(host(), c.hostDefault);
    if (c.failPort) shapehub::FailCreate(1);
    g_lowLines.clear();
    dxwin::RecordGdiCalls(true);
    dxwin::ClearGdiCalls();
    const int16_t result = line(&from, &to);
    std::vector<dxwin::GdiCall> calls = dxwin::GdiCallsOf(dc);
    size_t elsewhere = 0;
    for (const dxwin::GdiCall& call : dxwin::GdiCalls()) elsewhere += call.dc != dc && call.name == "Polygon";
    dxwin::RecordGdiCalls(false);
    hostapp::SetPaintNeedsDefault(host(), false);
    EXPECT_EQ(result != 0, c.failPort);
    ASSERT_EQ(g_lowLines.size(), c.lowLines);
    for (const LowLineCall& l : g_lowLines) {
      EXPECT_EQ((std::tuple<int, int, int, int>{l.from.x, l.from.y, l.to.x, l.to.y}),
                (std::tuple<int, int, int, int>{wFrom.x, wFrom.y, wTo.x, wTo.y}));
      EXPECT_EQ(+l.arrowsOn, 0) << "the heads are the procedure's, not the line's";
    }
    bool lineTo = false;
    size_t polygons = 0;
    for (const dxwin::GdiCall& call : calls) {
      lineTo |= call.name == "LineTo" && call.args == std::vector<int64_t>{wTo.x, wTo.y};
      polygons += call.name == "Polygon";
    }
    EXPECT_EQ(lineTo, c.hostDefault) << "the host draws the line only when the paint needs its default";
    EXPECT_EQ(polygons > 0, c.ends != 0) << "HostDrawArrowHead's head";
    EXPECT_EQ(elsewhere > 0, c.offscreen) << "the arrow step draws into its own port";
    EXPECT_EQ(+port_->arrowsOn, c.ends ? 1 : 0);
    EXPECT_EQ(shapehub::LivePorts(), 0);
    DeleteMetaFile(CloseMetaFile(dc));
  }
  Call(HostRestoreDrawProcs.kNumber, {});
  // The host's own slot 85 draws the one segment between the window points.
  HDC dc = CreateMetaFile(nullptr);
  port_->dc = static_cast<uint16_t>(dc);
  port_->arrowsOn = 0;
  line(&from, &to);
  const std::vector<MetaRecord> r = RecordsOf(dc);
  ASSERT_EQ(RecordsNamed(r, META_MOVETO).size(), 1u);
  ASSERT_EQ(RecordsNamed(r, META_LINETO).size(), 1u);
  EXPECT_EQ(RecordsNamed(r, META_MOVETO)[0].words, (std::vector<int16_t>{wFrom.y, wFrom.x}));
  EXPECT_EQ(RecordsNamed(r, META_LINETO)[0].words, (std::vector<int16_t>{wTo.y, wTo.x}));
}

// The text object procedures on a recording DC: the box filled in the object's back colour, a
// turned text's box turned with it about the frame's corner (the other way when mirrored), the
// text drawn by the host, the box at the document's size in a magnified port, the form without
// pen set-up drawing on the port's own DC, and the offscreen form ending with its port's code.
TEST_F(WmfProcedureTest, TheTextObjectProceduresDrawTheBoxAndTheText) {
  using ObjectProcResult = int16_t (*)(int16_t, uint16_t);
  const auto plain = Proc<void (*)(int16_t, uint16_t)>("MyDefaultTextObj");
  const auto bitmapForm = Proc<void (*)(int16_t, uint16_t)>("myTextObjBitmap");
  const auto metafileForm = Proc<ObjectProcResult>("myTextObjMetafile");
  ASSERT_TRUE(plain && bitmapForm && metafileForm);
  const ObjectNumber text = MakeText(LTRB(100, 100, 200, 130), "Turned");
  auto* h = reinterpret_cast<ObjectHeader*>(Call(HostGetObjectHeader.kNumber, {text}));
  ASSERT_NE(h, nullptr);
  h->penPattern = 1;
  h->fillPattern = 1;
  const uint16_t red[3] = {0xFFFF, 0, 0};
  std::memcpy(h->backColor, red, sizeof red);
  LongRect frame{};
  Call(HostGetObjectBounds.kNumber, {reinterpret_cast<intptr_t>(&frame), text});
  const int top = frame.top >> 16, left = frame.left >> 16, bottom = frame.bottom >> 16, right = frame.right >> 16;
  auto setTurn = [&](int16_t turn, int16_t mirror) {
    auto* header = reinterpret_cast<ObjectHeader*>(Call(HostGetObjectHeader.kNumber, {text}));
    header->host58 = static_cast<uint16_t>(turn);
    header->host60 = turn != 0;
    auto* data = static_cast<uint8_t*>(reinterpret_cast<void*>(Call(HostGetObjectData.kNumber, {text})));
    std::memcpy(data + offsetof(TextObjectData, modeWord), &mirror, 2);
  };
  // What one call leaves on the DC host value 315 names, and the text drawn on the port's DC.
  auto draw = [&](auto proc, int16_t mode, std::vector<MetaRecord>* onPort = nullptr) {
    HDC recording = CreateMetaFile(nullptr), own = CreateMetaFile(nullptr);
    SetRecordingDc(recording);
    port_->dc = static_cast<uint16_t>(own);
    proc(mode, static_cast<uint16_t>(text));
    port_->dc = saved_.dc;
    std::vector<MetaRecord> ownRecords = RecordsOf(own);
    if (onPort) *onPort = ownRecords;
    return RecordsOf(recording);
  };
  std::vector<MetaRecord> onPort;
  // Level: a filled rectangle over the frame in red; the text on the port's DC.
  std::vector<MetaRecord> r = draw(plain, 2, &onPort);
  ASSERT_EQ(RecordsNamed(r, META_RECTANGLE).size(), 1u);
  const std::vector<int16_t> rect = RecordsNamed(r, META_RECTANGLE)[0].words;  // bottom, right, top, left
  EXPECT_NEAR(rect[3], left, 1);
  EXPECT_NEAR(rect[2], top, 1);
  EXPECT_NEAR(rect[1], right, 1);
  EXPECT_NEAR(rect[0], bottom, 1);
  bool redBrush = false;
  for (const MetaRecord& b : RecordsNamed(r, META_CREATEBRUSHINDIRECT))
    redBrush |= b.words.size() >= 3 && static_cast<uint16_t>(b.words[1]) == 0x00FF && b.words[2] == 0;
  EXPECT_TRUE(redBrush) << "the box is filled in the object's back colour";
  EXPECT_FALSE(RecordsNamed(onPort, META_EXTTEXTOUT).empty() && RecordsNamed(onPort, META_TEXTOUT).empty());
  // Turned a quarter: the box stands up from the frame's top-left corner; mirrored it hangs down.
  struct Turn {
    int16_t turn, mirror;
    std::vector<std::pair<int, int>> corners;  // x, y
  };
  const int w = right - left, ht = bottom - top;
  const Turn turns[] = {
      {90, 0, {{left, top}, {left, top - w}, {left + ht, top - w}, {left + ht, top}}},
      {90, 1, {{left, top}, {left, top + w}, {left - ht, top + w}, {left - ht, top}}},
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.mirror);
    setTurn(t.turn, t.mirror);
    r = draw(plain, 2);
    EXPECT_TRUE(RecordsNamed(r, META_RECTANGLE).empty());
    ASSERT_EQ(RecordsNamed(r, META_POLYGON).size(), 1u);
    const std::vector<int16_t> pw = RecordsNamed(r, META_POLYGON)[0].words;
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < pw[0]; ++i) got.emplace_back(pw[1 + 2 * i], pw[2 + 2 * i]);
    for (const auto& [x, y] : t.corners) {
      const bool found = std::any_of(got.begin(), got.end(), [&](const std::pair<int, int>& g) {
        return std::abs(g.first - x) <= 1 && std::abs(g.second - y) <= 1;
      });
      EXPECT_TRUE(found) << "corner " << x << ", " << y;
    }
    for (const auto& [x, y] : got) {
      const bool known = std::any_of(t.corners.begin(), t.corners.end(), [&](const std::pair<int, int>& c) {
        return std::abs(c.first - x) <= 1 && std::abs(c.second - y) <= 1;
      });
      EXPECT_TRUE(known) << "point " << x << ", " << y;
    }
  }
  setTurn(0, 0);
  // Frame only (mode 1): a rectangle framed, no text.
  r = draw(plain, 1, &onPort);
  EXPECT_EQ(RecordsNamed(r, META_RECTANGLE).size(), 1u);
  EXPECT_TRUE(RecordsNamed(onPort, META_EXTTEXTOUT).empty() && RecordsNamed(onPort, META_TEXTOUT).empty());
  // The form without set-up draws its box on the port's own DC.
  r = draw(bitmapForm, 2, &onPort);
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(RecordsNamed(onPort, META_RECTANGLE).size(), 1u);
  // Zoomed 2 and scrolled: the port's magnification is 2, and the box keeps the document's size
  // unless the port says its scale already is the document's; the scale is put back.
  Run("view 2 40 30\n");
  for (int16_t documentScale : {0, 1}) {
    SCOPED_TRACE(documentScale);
    port_->documentScale = documentScale;
    const Fixed scaleBefore = port_->scale[kPortScaleH];
    r = draw(plain, 2);
    port_->documentScale = 0;
    const Fixed scaleAfter = port_->scale[kPortScaleH];
    EXPECT_EQ(scaleAfter, scaleBefore);
    ASSERT_EQ(RecordsNamed(r, META_RECTANGLE).size(), 1u);
    const std::vector<int16_t> z = RecordsNamed(r, META_RECTANGLE)[0].words;
    EXPECT_NEAR(z[1] - z[3], documentScale == 1 ? 2 * w : w, 2);
  }
  // The offscreen form: its port's code and nothing drawn when the port cannot be made, else
  // the port left on host value 315's DC, which it answers.
  HDC recording = CreateMetaFile(nullptr);
  SetRecordingDc(recording);
  const uint16_t before = port_->dc;
  shapehub::FailCreate(1);
  EXPECT_NE(metafileForm(2, static_cast<uint16_t>(text)), 0);
  EXPECT_EQ(+port_->dc, +before);
  EXPECT_EQ(shapehub::LivePorts(), 0);
  const int16_t answer = metafileForm(2, static_cast<uint16_t>(text));
  EXPECT_EQ(answer, static_cast<int16_t>(recording));
  EXPECT_EQ(+port_->dc, +static_cast<uint16_t>(answer));
  EXPECT_EQ(shapehub::LivePorts(), 0);
  port_->dc = saved_.dc;
  r = RecordsOf(recording);
  EXPECT_EQ(RecordsNamed(r, META_RECTANGLE).size(), 1u) << "the box goes to the recording DC";
  SetRecordingDc(0);
}

}  // namespace
