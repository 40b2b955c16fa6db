// hpglout: the file-tool protocol it answers, the plot file of a fixture drawing holding every
// primitive (byte for byte, and as an independent reader renders it), pens, the options of its
// dialog, and `dxhost convert` to HPGL/2.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>

#include "dxwin/kernel_hooks.h"
#include "host/document.h"
#include "host/fileio.h"
#include "host/port.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/fileio.h"
#include "hostapp/text.h"
#include "hidden_lines.h"
#include "hpgl_plot.h"
#include "hostapp/testing/kit.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace {

using dxtest::U;

// A rectangle by its top, left, bottom and right, in units.
constexpr LongRect R(double top, double left, double bottom, double right) {
  return LongRect{U(top), U(left), U(bottom), U(right)};
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

const std::string kHeaderA = "INIP100,100,7250,8800\nSC0,7350,-8900,0\nSP1\n";

class HpglTest : public dxtest::HostKit {
 protected:
  void Start(const std::string& dir = TEST_TOOL_DIR) {
    StartHost(dir);
    tool_ = ToolIndex(FourCC("HPGL"));
    out_ = home_ + "/out.plt";
  }

  // Exports to out_ with the dialog answered by `answers`; the file's bytes.
  std::string Export(const std::string& answers = "click 1\n", int32_t* reply = nullptr) {
#if DX_HAVE_USER
    std::string error;
    EXPECT_TRUE(dxwin::ScriptLoad(answers, &error)) << error;
#endif
    hostapp::ExportOptions keep;
    keep.removeOnFailure = false;
    hostapp::FileIoOutcome r = hostapp::ExportFile(*host_, tool_, out_, keep);
    EXPECT_TRUE(r.sent);
    if (reply) *reply = r.reply;
    return ReadFile(out_);
  }

  int16_t Make(uint8_t kind, const LongRect& bounds, const void* data = nullptr, size_t size = 0) {
    int16_t n = host_->CreateObject(kind, bounds);
    EXPECT_GT(n, 0);
    if (data) {
      host_->SetObjectData(n, data, size);
    } else if (kind == OBJ_RECT || kind == OBJ_OVAL || kind == OBJ_ROUND_RECT || kind == OBJ_ARC) {
      host_->SetObjectData(n, &bounds, sizeof bounds);
    }
    return n;
  }
  void Colors(int16_t n, uint16_t fr, uint16_t fg, uint16_t fb, uint16_t br, uint16_t bg, uint16_t bb, bool fill) {
    ObjectHeader* h = host_->Header(n);
    h->foreColor[0] = fr;
    h->foreColor[1] = fg;
    h->foreColor[2] = fb;
    h->backColor[0] = br;
    h->backColor[1] = bg;
    h->backColor[2] = bb;
    h->fillPattern = fill ? 1 : 0;
  }

  int16_t MakePoints(uint8_t kind, std::initializer_list<LongPt> pts, uint16_t flags = 0) {
    std::vector<uint8_t> bytes(PointListSize(static_cast<int64_t>(pts.size())));
    auto* list = reinterpret_cast<PointList*>(bytes.data());
    list->count = static_cast<int32_t>(pts.size());
    std::memcpy(list->Points(), pts.begin(), pts.size() * sizeof(LongPt));
    LongRect b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const LongPt& p : pts) {
      b = LongRect{std::min(b.top, p.v), std::min(b.left, p.h), std::max(b.bottom, p.v), std::max(b.right, p.h)};
    }
    int16_t n = Make(kind, b, bytes.data(), bytes.size());
    host_->Header(n)->flags |= flags;
    return n;
  }

  // Every primitive the exporter writes: line, rectangle with frame and fill, rounded rectangle,
  // oval, arc, polygon, curve, text (and, with the text tool, a label drawn by a tool object).
  void MakeFixture(bool withTextTool) {
    LongPt line[2] = {{U(20), U(20)}, {U(60), U(100)}};
    Make(OBJ_LINE, R(20, 20, 60, 100), line, sizeof line);
    Colors(Make(OBJ_RECT, R(100, 20, 160, 120)), 0xFFFF, 0, 0, 0, 0, 0xFFFF, true);
    int16_t rr = Make(OBJ_ROUND_RECT, R(100, 140, 160, 240));
    host_->Header(rr)->param1 = 20;
    host_->Header(rr)->param2 = 16;
    Colors(rr, 0, 0xFFFF, 0, 0xFFFF, 0xFFFF, 0xFFFF, true);
    Make(OBJ_OVAL, R(180, 20, 240, 120));
    int16_t arc = Make(OBJ_ARC, R(180, 180, 210, 240));
    host_->Header(arc)->param1 = 0;
    host_->Header(arc)->param2 = 90;
    MakePoints(OBJ_POLYGON, {{U(260), U(20)}, {U(300), U(60)}, {U(260), U(100)}, {U(260), U(20)}});
    MakePoints(OBJ_CURVE, {{U(260), U(140)}, {U(230), U(170)}, {U(330), U(200)}, {U(300), U(230)}});
    ObjectNumber text = hostapp::CreateTextObject(*host_, R(320, 20, 350, 200));
    ASSERT_GT(text, 0);
    hostapp::TypeText(*host_, "Plot");
    hostapp::EndTextEdit(*host_);
    if (withTextTool) {
      int16_t label = Make(OBJ_TOOL, R(360, 20, 380, 100));
      host_->Header(label)->owner = FourCC("bztx");
    }
  }

  int tool_ = -1;
  std::string out_;
};

// ---- The file-tool protocol ---------------------------------------------------------------------

TEST_F(HpglTest, RegistersOneTypeAndFreesItOnQuit) {
  Start();
  ToolParams* pb = host_->Params(tool_);
  ASSERT_NE(pb->toolData, 0u);
  ASSERT_EQ(GlobalSize(pb->toolData), sizeof(FileFormatList));
  FileFormatList head;
  std::memcpy(&head, GlobalLock(pb->toolData), sizeof head);
  EXPECT_EQ(head.count, 1);
  ASSERT_EQ(GlobalSize(head.entries), sizeof(FileFormatEntry));
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(head.entries));
  const uint8_t zero4[4] = {0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, zero4, 4), 0) << "fileType";
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 4), "HPGL");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 260), "PLT");
  EXPECT_EQ(std::memcmp(bytes + 512, "extn", 4), 0);
  EXPECT_EQ(bytes[516] | bytes[517], 0);

  std::vector<hostapp::FileFormat> formats = hostapp::FileFormats(*host_);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_TRUE(formats[0].exports);
  EXPECT_FALSE(formats[0].imports);
  EXPECT_EQ(hostapp::FormatForPath(formats, "/tmp/x.plt", true), &formats[0]);
  EXPECT_EQ(hostapp::FormatForPath(formats, "/tmp/x.plt", false), nullptr) << "hpglout imports nothing";

  host_->QuitTool(tool_);
  EXPECT_EQ(pb->toolData, 0u);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

TEST_F(HpglTest, MessagesAreComparedAsThirtyTwoBitValues) {
  Start();
  ToolParams* pb = host_->Params(tool_);
  FileIoRecord rec{};
  rec.fileHandle = rec.outputHandle = 0;
  struct Case {
    int32_t msg;
    int32_t reply;
  };
  const Case cases[] = {
      {0x00010025, 0},  // the low word is TM_EXPORT; the message is not
      {TM_IO_35, 0},
      {0x00010007, 0},  // not TM_INIT: the list stays as it is
  };
  uint32_t list = pb->toolData;
  for (const Case& c : cases) {
    EXPECT_EQ(Send(tool_, c.msg, reinterpret_cast<intptr_t>(&rec)), c.reply) << c.msg;
    EXPECT_EQ(pb->toolData, list) << c.msg;
  }
#if DX_HAVE_USER
  EXPECT_TRUE(dxwin::Shown().dialogs.empty()) << "no message above is an export";
#endif
}

TEST_F(HpglTest, InitAnswersOneWhenTheListCannotBeAllocated) {
  Start();
  ToolParams* pb = host_->Params(tool_);
  host_->QuitTool(tool_);
  for (int k : {1, 2}) {  // the 6-byte list, then its entries
    host_->FailAllocation(k);
    EXPECT_EQ(Send(tool_, TM_INIT), 1) << "allocation " << k;
    EXPECT_EQ(pb->toolData, 0u) << "allocation " << k;
    EXPECT_EQ(host_->LeakReport(tool_), "") << "allocation " << k;
  }
  // TM_QUIT with toolData 0 frees nothing; a second one neither.
  EXPECT_EQ(Send(tool_, TM_QUIT), 0);
  EXPECT_EQ(Send(tool_, TM_QUIT), 0);
  EXPECT_EQ(dxwin::GlobalMisuseCount(), 0u);
  EXPECT_EQ(Send(tool_, TM_INIT), 0);
  EXPECT_NE(pb->toolData, 0u);
}

// ---- The plot file ------------------------------------------------------------------------------

std::string GoldenPath(const std::string& name) { return std::string(TEST_DATA_DIR) + "/" + name; }

void CheckGolden(const std::string& name, const std::string& bytes) { dxtest::CheckGolden(GoldenPath(name), bytes); }

TEST_F(HpglTest, FixtureDrawingGivesTheGoldenPlot) {
  Start(TEST_TEXT_TOOL_DIR);
  MakeFixture(true);
  size_t objects = host_->LayerObjects().size();
  int32_t reply = -99;
  std::string plot = Export("click 1\n", &reply);
  EXPECT_EQ(reply, IO_DONE);
  CheckGolden("fixture.plt", plot);
  // The text was plotted as the outlines the text tool made, and those were disposed again.
  EXPECT_EQ(host_->Params(host_->FindTool(FourCC("bztx")))->toolData, 1u) << "one conversion";
  EXPECT_EQ(host_->LayerObjects().size(), objects) << "the outline object was left in the drawing";
  // The label holds its five characters and the terminator, not the text after them.
  EXPECT_NE(plot.find("LBLABEL\x03\r\n"), std::string::npos);
  // Only the rectangle is filled; the rounded rectangle's white fill would be pen 0 anyway.
  EXPECT_EQ(plot.rfind("RA"), plot.find("RA"));
  EXPECT_EQ(plot.substr(0, kHeaderA.size()), kHeaderA);
  EXPECT_EQ(plot.substr(plot.size() - 6), "SP0PG;");
  EXPECT_EQ(hostapp::GetDrawingCounters(*host_).paintPassErrors, 0);
  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "") << "an export leaves nothing behind";
}

// When the host says a primitive must be drawn its own way, the exporter hands it over and
// writes nothing of its own for it: no frames, fills or lines, and no pass bracket.
TEST_F(HpglTest, PrimitivesTheHostMustDrawAreHandedOver) {
  Start();
  LongPt line[2] = {{U(20), U(20)}, {U(60), U(100)}};
  Make(OBJ_LINE, R(20, 20, 60, 100), line, sizeof line);
  Colors(Make(OBJ_RECT, R(100, 20, 160, 120)), 0, 0, 0, 0, 0, 0xFFFF, true);
  Make(OBJ_OVAL, R(180, 20, 240, 120));
  hostapp::SetPaintNeedsDefault(*host_, true);
  hostapp::ResetDrawingCounters(*host_);
  std::string plot = Export();
  EXPECT_EQ(plot.find("EA"), std::string::npos) << plot;
  EXPECT_EQ(plot.find("RA"), std::string::npos) << plot;
  EXPECT_EQ(plot.find("PD"), std::string::npos) << plot;
  hostapp::DrawingCounters counters = hostapp::GetDrawingCounters(*host_);
  EXPECT_EQ(counters.paintPassBegin, 0);
  EXPECT_EQ(counters.paintDone, 2) << "the rectangle and the oval";
  EXPECT_EQ(counters.paintPassErrors, 0);
}

TEST_F(HpglTest, TextWithoutTheTextToolPlotsNothing) {
  Start();
  ObjectNumber text = hostapp::CreateTextObject(*host_, R(20, 20, 60, 200));
  ASSERT_GT(text, 0);
  hostapp::TypeText(*host_, "Plot");
  hostapp::EndTextEdit(*host_);
  EXPECT_EQ(Export(), kHeaderA + "SP0PG;");
}

// The independent reader: hp2xx reads the golden plot without complaint, and its picture has ink
// where the fixture's shapes are.
TEST(HpglReader, Hp2xxReadsTheGoldenPlot) {
  if (std::system("command -v hp2xx > /dev/null 2>&1") != 0) {
    if (std::getenv("CI")) FAIL() << "hp2xx is not installed (scripts/setup.sh installs it)";
    GTEST_SKIP() << "hp2xx is not installed";
  }
  std::string dir = ::testing::TempDir() + "/hpgl_reader_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::string pbm = dir + "/fixture.pbm", log = dir + "/hp2xx.log";
  std::string cmd = "hp2xx -q -m pbm -d 50 -f " + pbm + " " + GoldenPath("fixture.plt") + " > " + log + " 2>&1";
  int status = std::system(cmd.c_str());
  std::string said = ReadFile(log);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  for (const char* word : {"rror", "nknown", "arning"}) EXPECT_EQ(said.find(word), std::string::npos) << said;

  // A plain PBM: "P4", width, height, then rows of bits, 1 = ink.
  std::ifstream in(pbm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0;
  in >> magic >> width >> height;
  in.get();
  ASSERT_EQ(magic, "P4");
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  int stride = (width + 7) / 8;
  std::vector<uint8_t> bits(static_cast<size_t>(stride * height));
  in.read(reinterpret_cast<char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
  auto ink = [&](int x, int y) { return (bits[static_cast<size_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1; };
  int minX = width, minY = height, maxX = -1, maxY = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!ink(x, y)) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  ASSERT_GE(maxX, 0) << "nothing was drawn";
  // hp2xx keeps the plot's proportions. The fixture's ink spans 20 to 240 across (the line's and
  // the rectangle's left, the rounded rectangle's right) and starts at 20 down (the line).
  double pixelsPerUnit = (maxX - minX) / 220.0;
  auto at = [&](double h, double v, int dx, int dy) {
    double x = minX + (h - 20) * pixelsPerUnit, y = minY + (v - 20) * pixelsPerUnit;
    int any = 0;
    for (int yy = -dy; yy <= dy; ++yy) {
      for (int xx = -dx; xx <= dx; ++xx) {
        int px = static_cast<int>(x + 0.5) + xx, py = static_cast<int>(y + 0.5) + yy;
        if (px >= 0 && py >= 0 && px < width && py < height) any |= ink(px, py);
      }
    }
    return any;
  };
  EXPECT_GT(maxY - minY, 320 * pixelsPerUnit) << "the shapes run down to the label";
  struct Spot {
    const char* what;
    double h, v;
    bool inked;
  };
  const Spot spots[] = {
      {"line's middle", 60, 40, true},          {"rectangle's top edge", 70, 100, true},
      {"rectangle's left edge", 20, 130, true}, {"oval's top", 70, 180, true},
      {"oval's inside", 70, 210, false},        {"polygon's apex", 60, 300, true},
      {"arc's end at three o'clock", 240, 210, true}, {"rounded rectangle's bottom", 190, 160, true},
      {"empty space", 180, 60, false},
  };
  for (const Spot& s : spots) {
    EXPECT_EQ(at(s.h, s.v, 2, 2) != 0, s.inked) << s.what;
  }
  std::filesystem::remove_all(dir);
}

// ---- Pens and fills -----------------------------------------------------------------------------

TEST(NearestPen, PaletteWhiteGreysAndTies) {
  struct Case {
    long double r, g, b;
    int pen;
  };
  const Case cases[] = {
      {0xFFFF, 0xFFFF, 0xFFFF, 0}, {0, 0, 0, 1},          {0, 0, 0xFFFF, 2},      {0xFFFF, 0, 0, 3},
      {0, 0xFFFF, 0, 4},           {0xFFFF, 0, 0xFFFF, 5}, {0xFFFF, 0xFFFF, 0, 6}, {0, 0xFFFF, 0xFFFF, 7},
      {0xC000, 0xC000, 0xC000, 0},  // light grey: white
      {0x8000, 0x8000, 0x8000, 0},  // just past the middle: white
      {0x7FFF, 0x7FFF, 0x7FFF, 1},  // just before it: black
      {0x4000, 0x4000, 0x4000, 1},  // dark grey: black
      {32767.5L, 32767.5L, 32767.5L, 0},  // white and black tie: the lower pen
      {0, 0, 32767.5L, 1},               // black and blue tie: the lower pen
      {0xFFFF, 32767.5L, 0xFFFF, 0},     // white and magenta tie
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hpgl::NearestPenOf(c.r, c.g, c.b), c.pen) << c.r << " " << c.g << " " << c.b;
  }
  EXPECT_EQ(hpgl::NearestPen(0xFFFF, 0xFFFF, 0xFFFF), 0);
  EXPECT_EQ(hpgl::NearestPen(0x1000, 0x1000, 0xF000), 2);
}

TEST_F(HpglTest, PensAndFillsOfRectangles) {
  Start();
  struct Case {
    const char* what;
    uint16_t fore[3], back[3];
    bool fill;
    std::string body;
  };
  const Case cases[] = {
      {"black frame, blue fill", {0, 0, 0}, {0, 0, 0xFFFF}, true,
       "PAPU1050.00,-1050.00\nEA6300.00,-6300.00\nPU\nSP2\nPAPU1050.00,-1050.00\nRA6300.00,-6300.00\nPU\n"},
      {"white fill: no RA", {0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}, true,
       "PAPU1050.00,-1050.00\nEA6300.00,-6300.00\nPU\nSP0\n"},
      {"white frame: pen 0", {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF}, false,
       "SP0\nPAPU1050.00,-1050.00\nEA6300.00,-6300.00\nPU\n"},
  };
  for (const Case& c : cases) {
    host_->CloseDocument();
    ASSERT_TRUE(host_->NewDocument());
    int16_t n = Make(OBJ_RECT, R(20, 20, 120, 120));
    Colors(n, c.fore[0], c.fore[1], c.fore[2], c.back[0], c.back[1], c.back[2], c.fill);
    EXPECT_EQ(Export(), kHeaderA + c.body + "SP0PG;") << c.what;
  }
}

// A fill drawn after a line hides the part it covers; the file is written when the drawing ends,
// in drawing order. The capture draws in copy mode whatever raster operation a gesture's
// feedback left in force (there a fill would not cover), and puts that one back.
TEST_F(HpglTest, AFillHidesTheLineItCoversWhateverRasterOperationWasLeft) {
  Start();
  LongPt line[2] = {{U(50), U(10)}, {U(50), U(150)}};
  Make(OBJ_LINE, R(50, 10, 50, 150), line, sizeof line);
  Colors(Make(OBJ_RECT, R(20, 40, 80, 120)), 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, true);
  DrawProc<DP_SET_RASTER_OP>(hostapp::HostDrawTable(*host_))(kRasterOpNotXor);
  EXPECT_EQ(Export("click 103\nclick 1\n"),
            kHeaderA +
                "PAPU141.11,-705.56\nPD564.44,-705.56\nPU\n\nPAPU1693.33,-705.56\nPD2116.67,-705.56\nPU\n\n"
                "PAPU564.44,-282.22\nEA1693.33,-1128.89\nPU\nSP0\nSP0PG;");
  PortRecord* port = nullptr;
  host_->Call(HostGetSetValue.kNumber, {HV_PORT, reinterpret_cast<intptr_t>(&port), intptr_t{kValueGet}});
  ASSERT_NE(port, nullptr);
  const int16_t op = port->portState.rasterOp;
  EXPECT_EQ(op, kRasterOpNotXor);
}

// ---- The dialog's options -----------------------------------------------------------------------

TEST_F(HpglTest, DialogOptionsAndCancel) {
  Start();
  Make(OBJ_RECT, R(20, 20, 120, 120));
  int32_t reply = -99;
  // Cancel: reply 2, and the file the host created stays empty.
  EXPECT_EQ(Export("click 2\n", &reply), "");
  EXPECT_EQ(reply, IO_STOPPED);
  EXPECT_TRUE(Exists(out_));
  // Retain size: 1016 / 72 plotter units a point, on page D.
  std::string plot = Export("click 103\nselect 108 3\nclick 1\n", &reply);
  EXPECT_EQ(reply, IO_DONE);
  EXPECT_EQ(plot,
            "INIP100,100,20950,32200\nSC0,21050,-32300,0\nSP1\n"
            "PAPU282.22,-282.22\nEA1693.33,-1693.33\nPU\nSP0\nSP0PG;");
#if DX_HAVE_USER
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
  EXPECT_EQ(d.caption, "HPGL Export");
  for (const dxwin::ControlRecord& c : d.controls) {
    if (c.id == 101) {
      EXPECT_FALSE(c.enabled) << "nothing is selected";
    }
    if (c.id == 108) {
      EXPECT_EQ(c.items, (std::vector<std::string>{"A: 8.5 x 11 in.", "B: 11 x 17 in.", "C: 17 x 22 in.",
                                                   "D: 22 x 34 in."}));
    }
  }
#endif
}

TEST_F(HpglTest, SelectedOnly) {
  Start();
  int16_t a = Make(OBJ_RECT, R(20, 20, 120, 120));
  Make(OBJ_RECT, R(200, 200, 300, 300));
  // Nothing selected, but the box enabled: header and trailer only.
  host_->SetValueInt(HV_SELECTION_LIST, 1);
  EXPECT_EQ(Export("check 101 1\nclick 1\n"), kHeaderA + "SP0PG;");
  // The first rectangle selected: it alone, scaled by the selection's bounds.
  host_->Select({a});
  host_->SetValueInt(HV_SELECTION_LIST, 1);
  EXPECT_EQ(Export("check 101 1\nclick 1\n"),
            kHeaderA + "PAPU1050.00,-1050.00\nEA6300.00,-6300.00\nPU\nSP0\nSP0PG;");
}

// A layer the user hid is not plotted, so it takes no part in the scale either: the plot of
// the shown rectangle is the same with a hidden one far out as without it.
TEST_F(HpglTest, AHiddenLayerTakesNoPartInThePlotsScale) {
  Start();
  Make(OBJ_RECT, R(20, 20, 120, 120));
  const std::string alone = Export();
  ASSERT_TRUE(host_->AddLayer("Hidden"));
  Call(HostSelectLayer.kNumber, {1});
  Make(OBJ_RECT, R(400, 400, 900, 900));
  void* document = nullptr;
  HostGetSetValue(HV_DOCUMENT, &document, kValueGet);
  ASSERT_NE(document, nullptr);
  auto* layers = static_cast<LayerRecord*>(HostLockHandle(DocGet<uint32_t>(document, doc::kLayerTable)));
  ASSERT_NE(layers, nullptr);
  layers[1].visible = 0;
  Call(HostSelectLayer.kNumber, {0});
  EXPECT_EQ(Export(), alone);
}

TEST_F(HpglTest, NothingToScale) {
  Start();
  // An empty drawing: there is nothing to scale.
  EXPECT_EQ(Export(), kHeaderA + "SP0PG;");
  // One symmetric about the origin is shifted to start there and fills the page's width.
  Make(OBJ_RECT, R(-50, -50, 50, 50));
  EXPECT_EQ(Export(), kHeaderA + "PAPU0.00,0.00\nEA7350.00,-7350.00\nPU\nSP0\nSP0PG;");
}

// Shapes at the edges of what the data can hold plot without reading past their points or
// overflowing: a curve whose last segment is partial, bounds spanning the whole Fixed range,
// arcs of no sweep and of two turns.
TEST_F(HpglTest, ShapesAtTheLimits) {
  Start();
  MakePoints(OBJ_CURVE, {{U(10), U(10)}, {U(20), U(20)}, {U(30), U(10)}, {U(40), U(20)}, {U(50), U(50)}, {U(60), U(60)}});
  int16_t rr = Make(OBJ_ROUND_RECT, LongRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  host_->Header(rr)->param1 = 30000;
  host_->Header(rr)->param2 = 30000;
  for (int16_t sweep : {0, 720, -450}) {
    int16_t arc = Make(OBJ_ARC, R(100, 100, 150, 150));
    host_->Header(arc)->param2 = sweep;
  }
  int32_t reply = -99;
  std::string plot = Export("click 1\n", &reply);
  EXPECT_EQ(reply, IO_DONE);
  EXPECT_EQ(plot.substr(0, kHeaderA.size()), kHeaderA);
  EXPECT_EQ(plot.substr(plot.size() - 6), "SP0PG;");
}

TEST(LowPolygon, PointsAndClosing) {
  const DevicePoint pts[3] = {{10, 20}, {30, 40}, {50, 60}};
  EXPECT_EQ(hpgl::LowPolygonText(pts, 3, 1, 2.0f), "PAPU20.00,-40.00\nPD60.00,-80.00,\n100.00,-120.00");
  EXPECT_EQ(hpgl::LowPolygonText(pts, 3, 2, 2.0f),
            "PAPU20.00,-40.00\nPD60.00,-80.00,\n100.00,-120.00,\n20.00,-40.00");
  EXPECT_EQ(hpgl::LowPolygonText(pts, 1, 1, 1.0f), "PAPU10.00,-20.00\n") << "a point: the pen-up move alone";
  EXPECT_EQ(hpgl::LowPolygonText(pts, 0, 1, 1.0f), "");
}

// What an opaque area hides of a run drawn before it: the parts inside go, a line along the
// area's edge (or within the margin of it) stays, a compound's hole shows what lies behind it.
TEST(HiddenLines, RunsCutByAnArea) {
  using hpgl::PlotXY;
  const std::vector<PlotXY> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<PlotXY> hole{{4, 4}, {6, 4}, {6, 6}, {4, 6}};
  struct Case {
    const char* what;
    std::vector<PlotXY> run;
    hpgl::Area area;
    bool changed;
    std::vector<std::vector<PlotXY>> left;  // the pieces that stay
  };
  const Case cases[] = {
      {"across", {{-5, 5}, {15, 5}}, {{square}, 0}, true, {{{-5, 5}, {0, 5}}, {{10, 5}, {15, 5}}}},
      {"along an edge", {{-5, 0}, {15, 0}}, {{square}, 0}, false, {{{-5, 0}, {15, 0}}}},
      {"within the margin of an edge", {{-5, 0.5}, {15, 0.5}}, {{square}, 1}, false, {{{-5, 0.5}, {15, 0.5}}}},
      {"deeper than the margin", {{-5, 2}, {15, 2}}, {{square}, 1}, true, {{{-5, 2}, {0, 2}}, {{10, 2}, {15, 2}}}},
      {"inside", {{2, 2}, {8, 2}, {8, 8}}, {{square}, 0}, true, {}},
      {"a corner in, a corner out", {{-5, 5}, {5, 5}, {5, 15}}, {{square}, 0}, true, {{{-5, 5}, {0, 5}}, {{5, 10}, {5, 15}}}},
      {"through a hole", {{-5, 5}, {15, 5}}, {{square, hole}, 0}, true,
       {{{-5, 5}, {0, 5}}, {{4, 5}, {6, 5}}, {{10, 5}, {15, 5}}}},
      {"far away", {{20, 20}, {30, 30}}, {{square}, 0}, false, {{{20, 20}, {30, 30}}}},
      {"a dot inside", {{5, 5}, {5, 5}}, {{square}, 0}, true, {}},
      {"a dot outside, near", {{11, 5}, {11, 5}}, {{square}, 0}, false, {{{11, 5}, {11, 5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool changed = false;
    const auto pieces = hpgl::Uncovered(c.run, c.area, &changed);
    EXPECT_EQ(changed, c.changed);
    ASSERT_EQ(pieces.size(), c.left.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      ASSERT_EQ(pieces[i].size(), c.left[i].size()) << "piece " << i;
      for (size_t k = 0; k < pieces[i].size(); ++k) {
        EXPECT_NEAR(static_cast<double>(pieces[i][k].p.x), static_cast<double>(c.left[i][k].x), 1e-9);
        EXPECT_NEAR(static_cast<double>(pieces[i][k].p.y), static_cast<double>(c.left[i][k].y), 1e-9);
      }
    }
  }
}

// The kept plot: what no fill covers is written as it was drawn, in order; a cut run keeps its
// own points and gains the cut ones; an edge that went is drawn again when met again; a plotter
// fill the area hides whole goes.
TEST(HiddenLines, TheListWritesWhatStaysInDrawingOrder) {
  hpgl::PlotList list;
  hpgl::PlottedEdges drawn;
  list.Text("SP1\n");
  const std::vector<std::string> across{"-5.00,5.00", "15.00,5.00"}, away{"20.00,20.00", "30.00,20.00", "30.00,30.00"};
  ASSERT_EQ(drawn.NotYetDrawn(1, across).size(), 1u);
  list.Run(1, across, true);
  list.Run(1, away);
  list.Frame(1, "2.00,-2.00", "8.00,-8.00");
  list.Fill(1, "3.00,-3.00", "7.00,-7.00");
  list.Text("SP2\n");
  hpgl::Area area;
  area.contours = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  list.Cover(area, &drawn);
  EXPECT_EQ(drawn.NotYetDrawn(1, across).size(), 1u) << "the line under the fill is forgotten";
  std::string out;
  list.Emit([&](const std::string& text, bool) { out += text; });
  EXPECT_EQ(out,
            "SP1\nPAPU-5.00,5.00\nPD0.00,5.00\nPU\n\nPAPU10.00,5.00\nPD15.00,5.00\nPU\n\n"
            "PAPU20.00,20.00\nPD30.00,20.00,\n30.00,30.00PU\n"
            "PAPU2.00,-2.00\nEA8.00,-8.00\nPU\nPAPU3.00,-3.00\nRA7.00,-7.00\nPU\nSP2\n")
      << "the frame and the fill lie below the area: untouched";
  list.Run(1, {"2.00,2.00", "8.00,2.00", "8.00,8.00"});
  list.Fill(1, "3.00,3.00", "7.00,7.00");
  list.Cover(area, &drawn);
  out.clear();
  list.Emit([&](const std::string& text, bool) { out += text; });
  EXPECT_EQ(out, "") << "a run and a fill under the area go";
}

// Where a drawing lands: right of and below the origin it keeps its place; reaching left of or
// above it, it is shifted to start at the page's edge; coordinates stay in the HPGL/2 range and
// a label keeps no terminator byte of its own.
TEST_F(HpglTest, PlotFrameShiftScaleRangeAndLabels) {
  Start();  // the scale is divided by the host's HostFixedDivide
  const hpgl::Page a = hpgl::PageSize(0);
  struct Case {
    const char* what;
    LongRect bounds;  // top, left, bottom, right in units
    double dh, dv, scale;
  } cases[] = {
      {"below and right of the origin", {10, 20, 90, 100}, 0, 0, 7350.0 / 120},
      {"wholly negative", {-90, -100, -10, -20}, 100, 90, 7350.0 / 80},
      {"straddling the origin", {-50, -50, 50, 50}, 50, 50, 7350.0 / 100},
      {"left of the origin only", {10, -100, 60, 20}, 100, 0, 7350.0 / 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LongRect b{U(c.bounds.top), U(c.bounds.left), U(c.bounds.bottom), U(c.bounds.right)};
    hpgl::Frame f;
    ASSERT_TRUE(hpgl::PageScale(b, a, &f));
    EXPECT_NEAR(f.dh, c.dh, 1e-9);
    EXPECT_NEAR(f.dv, c.dv, 1e-9);
    EXPECT_NEAR(f.scale, c.scale, c.scale * 1e-4);
    // The top-left corner lands at or right of x = 0 and at or below y = 0, the rest on the page.
    for (const LongPt& p : {LongPt{b.top, b.left}, LongPt{b.bottom, b.right}}) {
      const std::string xy = hpgl::Point(p, f);
      const double x = std::strtod(xy.c_str(), nullptr), y = std::strtod(xy.c_str() + xy.find(',') + 1, nullptr);
      EXPECT_GE(x, 0) << xy;
      EXPECT_LE(x, a.width + 0.01) << xy;
      EXPECT_LE(y, 0) << xy;
      EXPECT_GE(y, -a.height - 0.01) << xy;
    }
  }
  hpgl::Frame none;
  EXPECT_FALSE(hpgl::PageScale(LongRect{}, a, &none)) << "an empty drawing has nothing to scale";
  EXPECT_EQ(hpgl::Coord(1e12L), "1073741823.00");
  EXPECT_EQ(hpgl::Coord(-1e12L), "-1073741823.00");
  EXPECT_EQ(hpgl::Coord(-0.001L), "0.00");
  EXPECT_EQ(hpgl::LabelText("A\x03" "B", 3), "AB") << "the terminator cannot end a label early";
  EXPECT_EQ(hpgl::LabelText("AB", 1), "A");
}

// Coordinates are written as "%.2Lf" of the value clamped to the HPGL/2 range, "-0.00" as "0.00":
// the writer's own digits must be those, for values that round either way, exact halves (which
// printf rounds to even), the ends of the range and values far below a hundredth.
TEST(Coord, WritesWhatPrintfWrites) {
  auto printed = [](long double v) {
    v = std::clamp(v, -hpgl::kCoordLimit, hpgl::kCoordLimit);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2Lf", v);
    return std::strcmp(buf, "-0.00") == 0 ? std::string("0.00") : std::string(buf);
  };
  const long double values[] = {
      0.0L, -0.0L, 0.005L, -0.005L, 0.125L, 0.375L, -0.125L, -0.375L, 2.5L / 100, 1.015L, 0.995L, -0.995L,
      0.004999999L, 0.00500001L, 1e-4000L, -1e-4000L, 1e-30L, 99.995L, 999999.995L, 123.456L, -123.456L,
      1073741822.995L, 1073741822.994L, 1073741823.0L, -1073741823.0L, 1073741823.5L, 1e12L, -1e12L,
      std::numeric_limits<long double>::max(), std::numeric_limits<long double>::lowest(),
      std::numeric_limits<long double>::min(), std::numeric_limits<long double>::denorm_min(),
      std::numeric_limits<long double>::infinity(), -std::numeric_limits<long double>::infinity(),
      5.0L * 0.7368L, -1234.5678L * 0.7368L, 0.7368L * 0.7368L};
  for (long double v : values) EXPECT_EQ(hpgl::Coord(v), printed(v)) << static_cast<double>(v);
  EXPECT_EQ(hpgl::Coord(std::numeric_limits<long double>::quiet_NaN()), "0.00");
  // Exact halves of a hundredth (n + k/8, k odd) and points at a plot's own scales, both signs.
  uint64_t seed = 56;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const long double half = static_cast<long double>(static_cast<int32_t>(seed >> 32)) / 4 + (2 * (seed & 3) + 1) / 8.0L;
    const long double scaled = static_cast<long double>(static_cast<int32_t>(seed >> 16)) / 65536 * 0.7368f;
    EXPECT_EQ(hpgl::Coord(half), printed(half)) << static_cast<double>(half);
    EXPECT_EQ(hpgl::Coord(-half), printed(-half)) << static_cast<double>(half);
    EXPECT_EQ(hpgl::Coord(scaled), printed(scaled)) << static_cast<double>(scaled);
  }
}

// ---- dxhost convert -----------------------------------------------------------------------------

TEST_F(HpglTest, ConvertFailuresSayWhyAndLeaveNoFile) {
  Start();
  host_->Shutdown();
  host_.reset();
  std::string script = home_ + "/drawing.dxs";
  std::ofstream(script) << "create rect 0 0 30 20\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says;
    std::string leftBehind;
  };
  const Case cases[] = {
      {"missing input", {home_ + "/none.dxs", home_ + "/a.plt"}, 2, "cannot read", home_ + "/a.plt"},
      {"unknown output type", {script, home_ + "/b.xyz"}, 1, "no loaded tool writes .xyz", home_ + "/b.xyz"},
      {"a script to a plot", {home_ + "/drawing.dxs", home_ + "/c.plt"}, 0, "converted", ""},
      {"unwritable output", {script, home_ + "/no/such/folder/d.plt"}, 1, "no such folder", ""},
      {"output is a device", {script, home_ + "/full.plt"}, 1, "it is a device, not a file", ""},
      {"cancelled dialog", {script, home_ + "/e.plt", "--answer", "click 2"}, 1, "cancelled", home_ + "/e.plt"},
      {"bad option", {"--frobnicate", script, home_ + "/f.plt"}, 2, "unknown option", home_ + "/f.plt"},
      {"--selection with nothing picked", {script, home_ + "/h.plt", "--selection"}, 1, "nothing is selected",
       home_ + "/h.plt"},
  };
  std::ofstream(home_ + "/picture.xyz") << "x";
  // A link to a device: refused before the tool writes (the device is not removed).
  std::filesystem::create_symlink("/dev/full", home_ + "/full.plt");
  for (const Case& c : cases) {
    std::string out, err;
    int status = hostapp::RunFileVerb("convert", c.args, TEST_TOOL_DIR, &out, &err);
    EXPECT_EQ(status, c.status) << c.what << ": " << err;
    EXPECT_NE((out + err).find(c.says), std::string::npos) << c.what << ": " << out << err;
    if (!c.leftBehind.empty()) {
      EXPECT_FALSE(Exists(c.leftBehind)) << c.what;
    }
  }
  std::string out, err;
  EXPECT_EQ(hostapp::RunFileVerb("convert", {home_ + "/picture.xyz", home_ + "/g.plt"}, TEST_TOOL_DIR, &out, &err), 1);
  EXPECT_NE(err.find("no loaded tool reads .xyz"), std::string::npos) << err;
  EXPECT_FALSE(Exists(home_ + "/g.plt"));
  EXPECT_EQ(hostapp::RunFileVerb("formats", {}, TEST_TOOL_DIR, &out, &err), 0);
  EXPECT_NE(out.find("HPGL  writes        .PLT  \"HPGL\"  hpglout.dxt"), std::string::npos) << out;
}

// An export never costs the user a file: a cancelled or failed export leaves an existing output
// as it was, and an output that is the input under another name (a hard or a symbolic link) or
// an input that is a folder is refused before anything is written.
TEST_F(HpglTest, ConvertNeverLosesTheUsersFiles) {
  Start();
  const std::string precious = "precious bytes\n";
  host_->Shutdown();
  host_.reset();
  std::string script = home_ + "/drawing.dxs";
  std::ofstream(script) << "create rect 0 0 30 20\n";
  std::filesystem::create_hard_link(script, home_ + "/hard.plt");
  std::filesystem::create_symlink(script, home_ + "/soft.plt");
  std::ofstream(home_ + "/kept.plt") << precious;
  std::filesystem::create_directory(home_ + "/folder.dxs");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"cancelled onto an existing file", {script, home_ + "/kept.plt", "--answer", "click 2"}, 1, "cancelled"},
      {"onto a hard link to the input", {script, home_ + "/hard.plt"}, 2, "IN and OUT are the same file"},
      {"onto a symbolic link to the input", {script, home_ + "/soft.plt"}, 2, "IN and OUT are the same file"},
      {"a folder as the input", {home_ + "/folder.dxs", home_ + "/x.plt"}, 2, "it is a folder"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(hostapp::RunFileVerb("convert", c.args, TEST_TOOL_DIR, &out, &err), c.status) << c.what << ": " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.what << ": " << err;
  }
  // (A convert onto an existing file on a disk that fills up: apps/dxhost/tests/bad_input_test.cpp,
  // through dxhost itself, since the host needs its settings database to start.)
  EXPECT_EQ(ReadFile(script), "create rect 0 0 30 20\n");
  EXPECT_EQ(ReadFile(home_ + "/kept.plt"), precious);
  EXPECT_FALSE(Exists(home_ + "/x.plt"));
  // A successful convert replaces the file through its link and keeps the file's permissions.
  ::chmod((home_ + "/kept.plt").c_str(), 0640);
  std::filesystem::create_symlink(home_ + "/kept.plt", home_ + "/link.plt");
  std::string out, err;
  ASSERT_EQ(hostapp::RunFileVerb("convert", {script, home_ + "/link.plt"}, TEST_TOOL_DIR, &out, &err), 0) << err;
  EXPECT_TRUE(std::filesystem::is_symlink(home_ + "/link.plt"));
  EXPECT_EQ(ReadFile(home_ + "/kept.plt").rfind("IN", 0), 0u);
  struct stat st;
  ASSERT_EQ(::stat((home_ + "/kept.plt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing temporary is left beside the outputs.
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(home_)) {
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

}  // namespace
