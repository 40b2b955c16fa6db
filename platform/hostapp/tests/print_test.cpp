// The host's print path and its PostScript printer: the print dialog with a tool's hook and
// pages (the test tool htprint), the raster printer's pictures, and the PostScript job read back
// by Ghostscript, an independent interpreter.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/arrow.h"
#include "host/color.h"
#include "host/document.h"
#include "host/port.h"
#include "host/services.h"
#include "host/text.h"
#include "hostapp/clock.h"
#include "hostapp/print.h"
#include "hostapp/testing/kit.h"
#include "hostapp/testing/sweep.h"
#include "hostapp/text.h"
#include "windows.h"

namespace {

using dxtest::LTRB;
using dxtest::SweepCase;
using dxtest::XY;

using dxtest::Ghostscript;

std::string ReadFile(const std::string& path) { return dxtest::ReadFileBytes(path); }

class PrintTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    hostapp::SetDosClock(host(), (46 << 9) | (3 << 5) | 14, 0);  // 3/14/2026
    Run("document\n");
  }

  // One page of `proc` printed into a stream of the test's own (as a tool prints an EPS page into
  // its file), drawn back by Ghostscript on a page of the printer's size into the test's picture.
  dxtest::Image PrintedStreamPage(PrintPageProc proc, const std::string& name) {
    const std::string dir = dxtest::FreshDir(name);
    Run("printer postscript " + dir + "/job.ps\n");
    const std::string file = dir + "/page.eps";
    HFILE f = _lcreat(file.c_str(), 0);
    Call(HostBeginOutputToFile.kNumber, {f});
    EXPECT_EQ(Call(HostPrintPages.kNumber, {0, 0, 1, reinterpret_cast<intptr_t>(proc), 0}), 0);
    Call(HostEndOutputToFile.kNumber, {});
    _lclose(f);
    const std::string png = PictureDir() + "/PrintTest." + name + ".png";
    std::string printed;
    EXPECT_EQ(Ghostscript("-sDEVICE=png16m -r72 -g612x792 -sOutputFile='" + png + "'", file, &printed), 0) << printed;
    return dxtest::LoadPng(png);
  }

  std::string ToolLog() {
    std::vector<char> buffer(4096, 0);
    Send(ToolIndex("HPrn"), 1000, reinterpret_cast<intptr_t>(buffer.data()));
    return buffer.data();
  }

  int32_t ToolPrints(int pages, const std::string& answers) {
    QueueUser(answers);
    return Send(ToolIndex("HPrn"), TM_MENU_COMMAND, pages);
  }

  static ColorRecord Rgb(uint16_t r, uint16_t g, uint16_t b) { return dxtest::RgbColor(r, g, b); }
  static ColorRecord Cmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k, uint16_t flags = COLOR_CMYK,
                          const char* name = "") {
    return dxtest::InkColor(c, m, y, k, flags, name);
  }
  void Fill(ObjectNumber n, const ColorRecord& c) {
    Call(HostSetObjectBackColor.kNumber, {n, reinterpret_cast<intptr_t>(&c)});
    host().Header(n)->fillPattern = 1;
  }
  void Line(ObjectNumber n, const ColorRecord& c, int pen) {
    Call(HostSetObjectForeColor.kNumber, {n, reinterpret_cast<intptr_t>(&c)});
    host().Header(n)->penPattern = 1;
    host().Header(n)->penWidth = host().Header(n)->penHeight = static_cast<uint8_t>(pen);
  }
  // A text object in `face` with kerning (Fixed) over all its characters.
  ObjectNumber Text(const LongRect& frame, const std::string& chars, const std::string& face, Fixed kerning) {
    ObjectNumber n = MakeText(frame, chars);
    EXPECT_TRUE(hostapp::OpenTextOf(host(), n));
    EXPECT_TRUE(hostapp::SelectText(host(), 0, static_cast<int32_t>(chars.size())));
    TextAttributeRecord a{};
    a.font = hostapp::TextFontNumber(face);
    a.size = 24;
    a.kerning = kerning;
    EXPECT_TRUE(hostapp::StyleSelection(host(), a, TAM_FONT | TAM_SIZE | TAM_KERNING));
    hostapp::EndTextEdit(host());
    return n;
  }

  // Every kind of object the host draws, in every kind of colour.
  void PlainDocument() {
    ObjectNumber rgb = MakeRect(LTRB(40, 40, 160, 120));
    Fill(rgb, Rgb(0xFFFF, 0, 0));
    Line(rgb, Rgb(0, 0, 0), 4);
    Fill(MakeOval(LTRB(200, 40, 320, 120)), Cmyk(0xFFFF, 0, 0, 0));
    ObjectNumber spot = MakeRoundRect(LTRB(360, 40, 480, 120));
    Fill(spot, Cmyk(0, 0xFFFF, 0xFFFF, 0, COLOR_SPOT | COLOR_CMYK, "Signal Red"));
    ObjectNumber over = MakeRect(LTRB(400, 80, 560, 160));
    Fill(over, Cmyk(0, 0, 0xFFFF, 0));
    host().Header(over)->flags |= 0x0400;  // overprints
    Line(MakeLine(XY(40, 160), XY(160, 220)), Rgb(0, 0, 0xFFFF), 6);
    Fill(MakePolygon({XY(200, 160), XY(320, 160), XY(260, 240), XY(200, 160)}), Rgb(0, 0x8000, 0));
    Line(MakeCurve({XY(360, 200), XY(400, 160), XY(440, 260), XY(480, 200)}), Rgb(0x8000, 0, 0x8000), 3);
    Text(LTRB(40, 280, 300, 330), "Printed", "Arial", 2 << 16);
    Text(LTRB(320, 280, 580, 330), "Pages", "Times New Roman", 0);
    MakeBitmap(LTRB(40, 360, 200, 440), 16, 8, 8);
  }
};

TEST_F(PrintTest, AToolPrintsThroughTheDialogWithItsHookPageByPage) {
  const std::string dir = dxtest::FreshDir("pages");
  Run("printer raster " + dir + "/page.png\n");
  MakeRect(LTRB(50, 50, 150, 100));
  ASSERT_EQ(ToolPrints(2, "click 1\n"), 1);
  // The printer line stored the printer's page set-up: hook 7 hands it over first.
  EXPECT_EQ(ToolLog(),
            "hook init\n"
            "print 1 1 1 0 0 0\n"
            "hook 7 0 0\n"
            "hook 6 0 2\n"
            "page 0 of 2, area 0 0 792 612\n"
            "hook 6 1 2\n"
            "page 1 of 2, area 0 0 792 612\n"
            "pages answered 0\n");
  // The dialog as the hook left it: the range controls disabled, All and Selection unchecked.
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
  EXPECT_EQ(d.caption, "Print");
  for (const dxwin::ControlRecord& c : d.controls) {
    const bool range = c.id == 1056 || c.id == 1057 || c.id == 1058 || c.id == 1152 || c.id == 1153;
    EXPECT_EQ(c.enabled, !range) << "control " << c.id;
    if (c.id == 1056 || c.id == 1057) {
      EXPECT_EQ(c.check, 0) << "control " << c.id;
    }
  }
  // One picture a page, each the drawing at a point a pixel.
  EXPECT_EQ(hostapp::PrintedPages(host()), (std::vector<std::string>{dir + "/page-1.png", dir + "/page-2.png"}));
  for (const std::string& page : hostapp::PrintedPages(host())) {
    dxtest::Image image = dxtest::LoadPng(page);
    EXPECT_EQ(image.width(), 612);
    EXPECT_EQ(image.height(), 792);
    EXPECT_FALSE(image.IsWhite(50, 75));
    EXPECT_TRUE(image.IsWhite(100, 75));  // a frame without a fill
    EXPECT_TRUE(image.IsWhite(300, 300));
  }
}

TEST_F(PrintTest, CancelNeverCallsThePrintProcedureAndNoPrinterRefuses) {
  Run("printer postscript " + dxtest::FreshDir("ps") + "/job.ps\n");
  EXPECT_EQ(ToolPrints(1, "click 2\n"), 0);
  EXPECT_EQ(ToolLog(), "hook init\n");
  // Escape while the job runs stops it after the page being printed.
  EXPECT_EQ(ToolPrints(3, "click 1\nkey ESC\n"), 1);
  const std::string log = ToolLog();
  EXPECT_NE(log.find("page 0 of 3"), std::string::npos) << log;
  EXPECT_EQ(log.find("page 1 of 3"), std::string::npos) << log;
  EXPECT_NE(log.find("pages answered 1\n"), std::string::npos) << log;
  Run("printer none\n");
  EXPECT_EQ(ToolPrints(1, "answer ok\n"), -1);
  EXPECT_EQ(ToolLog(), "");
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().caption, "Print");
}

TEST_F(PrintTest, HooksComeInTheJobsOrderOnlyToTheToolNamedInHV316) {
  const std::string job = dxtest::FreshDir("ps") + "/job.ps";
  Run("printer postscript " + job + "\n");
  MakeRect(LTRB(50, 50, 150, 100));
  ASSERT_EQ(ToolPrints(2, "click 1\n"), 1);
  EXPECT_EQ(ToolLog(),
            "hook init\n"
            "print 1 1 1 0 0 0\n"
            "hook 7 0 0\n"
            "hook 0 1 0\n"
            "hook 1 1 0\n"
            "hook 2 1 0\n"
            "hook 6 0 2\n"
            "hook 3 0 0\n"
            "page 0 of 2, area 0 0 792 612\n"
            "hook 6 1 2\n"
            "hook 3 0 0\n"
            "page 1 of 2, area 0 0 792 612\n"
            "hook 4 1 0\n"
            "pages answered 0\n");
  // The host's own Print names no tool: the tool hears nothing.
  Run("click 1\nprint\n");
  EXPECT_EQ(ToolLog(), "");
  // Without the printer's page set-up (the 936-byte 'Page' record) there is no hook 7.
  const HostHandle page = static_cast<HostHandle>(Call(HostStoreGet.kNumber, {FourCC("Drax"), FourCC("Page"), 1, 0}));
  ASSERT_NE(page, 0u);
  Call(HostStoreRemove.kNumber, {page});
  ASSERT_EQ(ToolPrints(1, "click 1\n"), 1);
  const std::string log = ToolLog();
  EXPECT_EQ(log.find("print 1 1 1 0 0 0\nhook 0 1 0\n"), 10u) << log;
  EXPECT_EQ(log.find("hook 7"), std::string::npos) << log;
}

TEST_F(PrintTest, ThePlainDocumentsJobRunsOnGhostscriptAsTheHostDrawsIt) {
  PlainDocument();
  const std::string dir = dxtest::FreshDir("job");
  const std::string job = dir + "/plain.ps";
  EXPECT_EQ(Run("printer postscript " + job + "\nclick 1\nprint\n"), "printed 1 page to " + job + "\n");
  const std::string ps = ReadFile(job);

  // The DSC structure, in order, and the operators of every kind of colour.
  const std::vector<std::string> order = {"%!PS-Adobe-3.0\r\n", "%%BoundingBox: ", "%%Title: ", "%%CreationDate: 3/14/2026",
                                          "%%Pages: 1\r\n", "%%EndComments", "%%BeginProlog", "%%EndProlog",
                                          "%%BeginSetup", "%%EndSetup", "%%Page: 1 1", "%%BeginPageSetup",
                                          "%%EndPageSetup", "0 792 translate 1 -1 scale", "showpage", "%%Trailer",
                                          "%%EOF"};
  size_t at = 0;
  for (const std::string& s : order) {
    size_t found = ps.find(s, at);
    ASSERT_NE(found, std::string::npos) << s << " after offset " << at;
    at = found + s.size();
  }
  for (const char* op : {" setrgbcolor", " setcmykoverprint", "(Signal Red) findcmykcustomcolor 1 setcustomcolor",
                         "true setoverprint", "/Helvetica findfont 24 scalefont", "/Times-Roman findfont 24 scalefont",
                         "2 0 (Printed) ashow", "(Pages) show", " image", " curveto", " eofill", " stroke"}) {
    EXPECT_NE(ps.find(op), std::string::npos) << op;
  }

  std::string printed;
  // Beside the host's picture, for a person to compare.
  const std::string picture = PictureDir() + "/PrintTest.PlainDocument-ghostscript.png";
  ASSERT_EQ(Ghostscript("-sDEVICE=png16m -r72 -dUseFastColor -sOutputFile='" + picture + "'", job, &printed), 0)
      << printed;
  EXPECT_EQ(printed, "");
  dxtest::Image gs = dxtest::LoadPng(picture);
  SetView(1, 0, 0);
  dxtest::Image host = Render(612, 792, "host");
  ASSERT_EQ(gs.width(), 612);
  ASSERT_EQ(gs.height(), 792);
  // A point inside every shape, and points on none.
  const std::vector<std::pair<int, int>> probes = {{100, 80},  {42, 80},  {260, 80},  {420, 60},  {500, 140},
                                                   {100, 190}, {260, 180}, {420, 207}, {60, 400},  {180, 400},
                                                   {300, 200}, {590, 50},  {300, 500}};
  for (auto [x, y] : probes) {
    const uint32_t a = gs.Rgb(x, y), b = host.Rgb(x, y);
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>((a >> shift) & 255), static_cast<int>((b >> shift) & 255), 24)
          << "at " << x << "," << y << ": Ghostscript " << std::hex << a << ", host " << b;
    }
  }
  // The text stands where the host sets it: the ink of each frame within a few points.
  for (const LongRect& frame : {LTRB(40, 280, 300, 330), LTRB(320, 280, 580, 330)}) {
    auto box = [&](const dxtest::Image& im) {
      int l = 9999, t = 9999, r = -1, b = -1;
      for (int y = frame.top >> 16; y < frame.bottom >> 16; ++y) {
        for (int x = frame.left >> 16; x < frame.right >> 16; ++x) {
          if (im.IsWhite(x, y)) continue;
          l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        }
      }
      return std::array<int, 4>{l, t, r, b};
    };
    std::array<int, 4> g = box(gs), h = box(host);
    ASSERT_GE(h[2], 0) << "no text drawn by the host";
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(g[i], h[i], 4) << "edge " << i << " of the text in " << dxtest::Text(frame);
  }

  // The bbox device finds the ink inside the declared box.
  std::smatch m;
  const std::regex bbox("%%BoundingBox: (-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)");
  ASSERT_TRUE(std::regex_search(ps, m, bbox));
  const int declared[4] = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
  printed.clear();
  ASSERT_EQ(Ghostscript("-sDEVICE=bbox", job, &printed), 0) << printed;
  const std::regex hires("%%HiResBoundingBox: ([-.\\d]+) ([-.\\d]+) ([-.\\d]+) ([-.\\d]+)");
  ASSERT_TRUE(std::regex_search(printed, m, hires)) << printed;
  const double found[4] = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
  // The declared box is the objects' bounds grown by half their pens: the 6-point line's at the
  // left, the text frame's on the right (wider than its glyphs), the bitmap's bottom and the
  // black frame's top, where the ink reaches the box.
  EXPECT_EQ(std::vector<int>(declared, declared + 4), (std::vector<int>{37, 352, 581, 754}));
  for (int i = 0; i < 2; ++i) EXPECT_GE(found[i], declared[i] - 0.01) << printed;
  for (int i = 2; i < 4; ++i) EXPECT_LE(found[i], declared[i] + 0.01) << printed;
  EXPECT_NEAR(found[1], declared[1], 0.1) << printed;
  EXPECT_NEAR(found[3], declared[3], 0.1) << printed;
}

TEST_F(PrintTest, TheJobIsTheSameAtAnyViewAndAfterReprinting) {
  PlainDocument();
  const std::string dir = dxtest::FreshDir("views");
  Run("printer postscript " + dir + "/default.ps\nclick 1\nprint\n");
  Run("view 2 130 70\nprinter postscript " + dir + "/zoomed.ps\nclick 1\nprint\n");
  const std::string a = ReadFile(dir + "/default.ps"), b = ReadFile(dir + "/zoomed.ps");
  EXPECT_FALSE(a.empty());
  EXPECT_TRUE(a == b) << "the job at zoom 2, scrolled, differs from the default view's";
}

void DrawPage(LongRect* area, int16_t, int16_t, int32_t*) { HostDrawDocument(area, 1); }

TEST_F(PrintTest, AToolWritesAnEpsPageIntoItsOwnStream) {
  // The number and string forms the separation writers build their lines from.
  const std::vector<std::pair<Fixed, std::string>> numbers = {
      {0, "0"}, {1 << 16, "1"}, {-3 << 16, "-3"}, {0x4000, "0.25"}, {(12 << 16) + 0x8000, "12.5"}, {1, "0.00002"}};
  for (const auto& [value, text] : numbers) {
    uint8_t counted[32] = {};
    Call(HostFormatNumber.kNumber, {value, reinterpret_cast<intptr_t>(counted)});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(counted + 1), counted[0]), text) << value;
  }
  // The printer's DC: none without a printer (an EPS page needs none), a printer's with one.
  EXPECT_EQ(Call(HostCreatePrinterDC.kNumber, {0, 1}), 0);
  Run("printer postscript " + dxtest::FreshDir("printer") + "/unused.ps\n");
  const auto dc = static_cast<HDC>(Call(HostCreatePrinterDC.kNumber, {0, 1}));
  EXPECT_EQ(Call(HostTestDC650.kNumber, {dc}), 1);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 612);
  EXPECT_EQ(Call(HostTestDC650.kNumber, {0}), 0);
  Call(HostBeginDrawInDC.kNumber, {dc, 1, 0});
  MakeRect(LTRB(20, 30, 120, 80));
  const std::string file = dxtest::FreshDir("eps") + "/plate.eps";
  HFILE f = _lcreat(file.c_str(), 0);
  ASSERT_NE(f, HFILE_ERROR);
  Call(HostBeginOutputToFile.kNumber, {f});
  const char title[] = "a (plate) \\ \xE9";
  Call(HostWritePostScriptText.kNumber, {reinterpret_cast<intptr_t>(title), static_cast<intptr_t>(sizeof title - 1)});
  Call(HostWriteDscComment.kNumber, {reinterpret_cast<intptr_t>("Plate"), 5});
  EXPECT_EQ(Call(HostPrintPages.kNumber, {0, 0, 1, reinterpret_cast<intptr_t>(&DrawPage), 0}), 0);
  Call(HostWriteDscComment.kNumber, {reinterpret_cast<intptr_t>("EOF"), 3});
  Call(HostEndOutputToFile.kNumber, {});
  Call(HostEndDrawInDC.kNumber, {1});
  DeleteDC(dc);
  EXPECT_EQ(Call(HostTestDC650.kNumber, {dc}), 0);
  _lclose(f);
  const std::string eps = ReadFile(file);
  ASSERT_EQ(eps.rfind("(a \\(plate\\) \\\\ \\351)%%Plate\r\n%!PS-Adobe-3.0 EPSF-3.0\r\n", 0), 0u) << eps.substr(0, 80);
  EXPECT_NE(eps.find("%%BoundingBox: 19 711 121 763\r\n"), std::string::npos);  // the frame's pen, half a point
  EXPECT_EQ(eps.find("setpagedevice"), std::string::npos);  // an EPS page leaves the page alone
  EXPECT_EQ(eps.find("%%EOF"), eps.size() - 7);              // the tool's, not the host's
  // Ghostscript places it by its box and draws the rectangle's frame there.
  std::string printed;
  ASSERT_EQ(Ghostscript("-sDEVICE=bbox", file, &printed), 0) << printed;
  EXPECT_NE(printed.find("%%BoundingBox: 19 711 121 763"), std::string::npos) << printed;
}

// A gradient's bands are clipped to their object's outline as on the screen: the figures drawn
// with verb 128 become the clip (even-odd: a hole stays a hole) until the matching restore.
void ClippedBands(LongRect*, int16_t, int16_t, int32_t*) {
  HostProc* t = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &t, kValueGet);
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  port->fillColor = ColorRecord{};  // black bands
  port->fillColor.flags = COLOR_RGB;
  DrawProc<DP_SAVE_CLIP>(t)();
  const LongRect outer = LTRB(100, 100, 300, 200), hole = LTRB(150, 130, 250, 170);
  DrawProc<DP_RECT>(t)(kDrawClipPath, &outer);
  DrawProc<DP_RECT>(t)(kDrawClipPath, &hole);
  reinterpret_cast<void (*)()>(t[DP_CLIP_TO_PATH])();
  const LongRect band = LTRB(0, 0, 600, 700);
  DrawProc<DP_RECT>(t)(kDrawBandFill, &band);
  DrawProc<DP_RESTORE_CLIP>(t)();
  const LongRect after = LTRB(400, 400, 420, 420);  // unclipped again
  DrawProc<DP_RECT>(t)(kDrawBandFill, &after);
}

TEST_F(PrintTest, ClipPathsClipThePrintedBands) {
  dxtest::Image page = PrintedStreamPage(&ClippedBands, "ClippedBands");
  EXPECT_FALSE(page.IsWhite(120, 150));  // inside the outline
  EXPECT_TRUE(page.IsWhite(200, 150));   // in the hole
  EXPECT_TRUE(page.IsWhite(50, 50));     // outside
  EXPECT_TRUE(page.IsWhite(320, 150));
  EXPECT_FALSE(page.IsWhite(410, 410));  // after the restore
}

// A tool's line with announced heads: the head (its outline, without a fill pattern in force)
// ends at the line's end.
void LineWithHead(LongRect*, int16_t, int16_t, int32_t*) {
  HostProc* t = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &t, kValueGet);
  ArrowType arrow{};
  ArrowheadRecord head{};
  head.flags = 1;  // shape 1
  head.headAngle = 30;
  head.headLength = 40;
  head.lengthStep = 3;
  std::memcpy(&arrow, &head, sizeof head);
  DrawProc<DP_SET_ARROW>(t)(&arrow);
  const LongPt from = XY(100, 300), to = XY(400, 300);
  DrawProc<DP_LINE>(t)(&from, &to);
}

TEST_F(PrintTest, AnnouncedHeadsArePrintedWithTheirLine) {
  dxtest::Image page = PrintedStreamPage(&LineWithHead, "LineWithHead");
  EXPECT_FALSE(page.IsWhite(200, 300));          // the shaft
  EXPECT_GT(page.InkIn(355, 285, 400, 297), 10);  // the head's sides, wider than the shaft
  EXPECT_GT(page.InkIn(355, 303, 400, 315), 10);
  EXPECT_EQ(page.InkIn(100, 285, 340, 297), 0);
  EXPECT_EQ(page.InkIn(401, 285, 450, 315), 0);   // nothing past the tip
}

// A tool's pattern (slot 2) paints the figures that follow: stripes (four points of the fore
// colour, four of the back colour), a solid pattern in a spot colour (as text along a path
// carries its characters' colour), then no pattern: the port's own colour again.
void PatternedFigures(LongRect*, int16_t, int16_t, int32_t*) {
  HostProc* t = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &t, kValueGet);
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  port->fillColor = dxtest::RgbColor(0, 0xFFFF, 0);  // green, the port's own
  const ColorRecord red = dxtest::RgbColor(0xFFFF, 0, 0), blue = dxtest::RgbColor(0, 0, 0xFFFF);
  const ColorRecord spot = dxtest::InkColor(0, 0xFFFF, 0xFFFF, 0, COLOR_SPOT | COLOR_CMYK, "Signal Red");
  const uint8_t stripes[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
  const uint8_t solid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  DrawProc<DP_SET_PATTERN>(t)(stripes, &red, &blue);
  const LongRect striped = LTRB(96, 96, 304, 200);
  DrawProc<DP_RECT>(t)(kDrawBandFill, &striped);
  DrawProc<DP_SET_PATTERN>(t)(solid, &spot, &blue);
  const LongRect inked = LTRB(96, 240, 304, 300);
  DrawProc<DP_RECT>(t)(kDrawBandFill, &inked);
  DrawProc<DP_SET_PATTERN>(t)(nullptr, nullptr, nullptr);
  const LongRect plain = LTRB(96, 340, 304, 400);
  DrawProc<DP_RECT>(t)(kDrawBandFill, &plain);
}

TEST_F(PrintTest, AToolsPatternPaintsTheFiguresThatFollow) {
  dxtest::Image page = PrintedStreamPage(&PatternedFigures, "PatternedFigures");
  for (int x = 98; x < 302; ++x) {  // the grid starts at the page's corner: x 96..99 fore, 100..103 back
    const uint32_t want = (x / 4) % 2 == 0 ? 0xFF0000 : 0x0000FF;
    ASSERT_EQ(page.Rgb(x, 150), want) << "x " << x;
  }
  EXPECT_TRUE(page.IsWhite(90, 150));  // clipped to the figure
  EXPECT_TRUE(page.IsWhite(310, 150));
  const uint32_t inked = page.Rgb(200, 270);  // the spot colour's inks (through Ghostscript's profile)
  EXPECT_TRUE((inked >> 16) > 200 && ((inked >> 8) & 255) < 80 && (inked & 255) < 80) << std::hex << inked;
  EXPECT_EQ(page.Rgb(200, 370), 0x00FF00u);
}

// Layers print as the screen shows them: a greyed layer halfway to white (inks halved, a spot
// colour at half tint), an overriding layer in its own colour; a text run in a document colour
// keeps that colour's inks and name.
TEST_F(PrintTest, LayersAndTextColoursPrintAsTheScreenShowsThem) {
  Fill(MakeRect(LTRB(40, 40, 160, 120)), Cmyk(0xFFFF, 0, 0, 0));
  Fill(MakeRect(LTRB(200, 40, 320, 120)), Cmyk(0, 0xFFFF, 0xFFFF, 0, COLOR_SPOT | COLOR_CMYK, "Signal Red"));
  const ObjectNumber text = Text(LTRB(40, 200, 300, 250), "Inked", "Arial", 0);
  const ObjectNumber holder = MakeRect(LTRB(400, 400, 410, 410));  // adds the text's colour to the document
  host().Header(holder)->penPattern = 0;
  Run("spot " + std::to_string(holder) + " fore \"Text Ink\" 804000\n");
  const ColorSet* set = HostGetColorSet();
  ASSERT_NE(set, nullptr);
  Pick({text});
  TextAttributeRecord a{};
  a.colorEntry = static_cast<int16_t>(set->count);
  a.color[0] = 0x8080;
  a.color[1] = 0x4040;
  HostSetTextAttributes(TAM_COLOR, &a, 0, nullptr);
  Run("pick none\n");

  auto* doc = reinterpret_cast<uint8_t*>(host().GetValueInt(HV_DOCUMENT));
  const HostHandle table = DocGet<HostHandle>(doc, doc::kLayerTable);
  auto* layer = static_cast<LayerRecord*>(GlobalLock(table));
  GlobalUnlock(table);
  const std::string dir = dxtest::FreshDir("layers");
  auto print = [&](const std::string& name) {
    const std::string job = dir + "/" + name + ".ps";
    Run("printer postscript " + job + "\nclick 1\nprint\n");
    std::string printed;
    const std::string picture = PictureDir() + "/PrintTest.Layers-" + name + ".png";
    EXPECT_EQ(Ghostscript("-sDEVICE=png16m -r72 -dUseFastColor -sOutputFile='" + picture + "'", job, &printed), 0) << printed;
    return std::pair{ReadFile(job), dxtest::LoadPng(picture)};
  };
  auto [plain, plainPage] = print("plain");
  EXPECT_NE(plain.find("(Text Ink) findcmykcustomcolor 1 setcustomcolor"), std::string::npos) << plain;

  layer[0].grayed = 1;
  auto [greyed, greyedPage] = print("greyed");
  EXPECT_NE(greyed.find("0.50001 0 0 0 setcmykoverprint"), std::string::npos);
  EXPECT_NE(greyed.find("(Signal Red) findcmykcustomcolor 0.5 setcustomcolor"), std::string::npos);
  SetView(1, 0, 0);
  dxtest::Image screen = Render(612, 792, "greyed-host");
  for (auto [x, y] : {std::pair{100, 80}, {260, 80}}) {
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>((greyedPage.Rgb(x, y) >> shift) & 255), static_cast<int>((screen.Rgb(x, y) >> shift) & 255), 24)
          << "at " << x << "," << y << std::hex << ": printed " << greyedPage.Rgb(x, y) << ", screen " << screen.Rgb(x, y);
    }
  }

  layer[0].grayed = 0;
  layer[0].colorOverride = 1;
  layer[0].layerColor[0] = 0, layer[0].layerColor[1] = 0, layer[0].layerColor[2] = 0xFFFF;
  auto [overridden, overriddenPage] = print("overridden");
  const std::string page = overridden.substr(overridden.find("%%EndSetup"));
  EXPECT_EQ(page.find("setcmyk"), std::string::npos);
  EXPECT_EQ(page.find("setcustomcolor"), std::string::npos);
  EXPECT_EQ(overriddenPage.Rgb(100, 80), 0x0000FFu);
  EXPECT_EQ(overriddenPage.Rgb(260, 80), 0x0000FFu);
}

// The label a separation writer asks for in its page setup (HostCall906, before the page's flip)
// stands upright at the page's top left.
TEST_F(PrintTest, TheLabelOfThePageSetupStandsAtTheTopLeft) {
  const std::string job = dxtest::FreshDir("label") + "/job.ps";
  Run("printer postscript " + job + "\n");
  Send(ToolIndex("HPrn"), 1001, 1);
  ASSERT_EQ(ToolPrints(1, "click 1\n"), 1);
  Send(ToolIndex("HPrn"), 1001, 0);
  const std::string ps = ReadFile(job);
  const size_t label = ps.find("(Untitled");
  ASSERT_NE(label, std::string::npos) << ps;
  EXPECT_LT(label, ps.find("%%EndPageSetup"));
  std::string printed;
  const std::string picture = PictureDir() + "/PrintTest.Label.png";
  ASSERT_EQ(Ghostscript("-sDEVICE=png16m -r72 -sOutputFile='" + picture + "'", job, &printed), 0) << printed;
  dxtest::Image page = dxtest::LoadPng(picture);
  EXPECT_GT(page.InkIn(4, 2, 120, 11), 30);
  EXPECT_EQ(page.InkIn(0, 0, 4, 792), 0);
  EXPECT_EQ(page.InkIn(0, 12, 612, 792), 0);
  // Upright: the capitals' tops (row 3 or 4) carry ink, the row below the baseline none.
  EXPECT_EQ(page.InkIn(4, 10, 120, 12), 0);
}

TEST_F(PrintTest, NoFailureHalfPrints) {
  const std::string dir = dxtest::FreshDir("sweep");
  const std::string drawn = "document\ncreate rect 40 40 120 90\ncreate oval 140 40 220 100\n";
  SweepCase host{"host print", drawn + "printer postscript " + dir + "/job.ps\nview 2 30 20\n", "click 1\nprint\n"};
  host.undoable = false;
  SweepCase raster{"raster print", drawn + "printer raster " + dir + "/page.png\n", "click 1\nprint\n"};
  raster.undoable = false;
  SweepCase tool{"tool print", drawn + "printer postscript " + dir + "/tool.ps\n", ""};
  tool.undoable = false;
  tool.act = [this] {
    QueueUser("click 1\n");
    return Send(ToolIndex("HPrn"), TM_MENU_COMMAND, 2) == 1;
  };
  SweepFailures({host, raster, tool});
}

}  // namespace
