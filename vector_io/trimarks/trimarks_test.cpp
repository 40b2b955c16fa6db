// trimarks on the real host: marks made by a click at three zooms, what a mark draws through the
// table in force (recorded slot by slot), the outline pass, the picture at a zoomed scrolled
// view, the printed job's registration colour on every plate (Ghostscript), the HPGL/2 plot
// through `dxhost convert`, and a failure sweep over creation and undo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/color.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/fileio.h"
#include "hostapp/testing/kit.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#include "win/user.h"
#endif

namespace {

using dxtest::LTWH;
using dxtest::U;

constexpr uint32_t kSignature = FourCC("regP");

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Units(Fixed v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v / 65536.0);
  return text;
}

std::string Rect(const LongRect& r) {
  return Units(r.top) + " " + Units(r.left) + " " + Units(r.bottom) + " " + Units(r.right);
}

// ---- a table that records the slots a mark draws with

std::vector<std::string>* g_log = nullptr;
HostProc* g_previous = nullptr;  // the table the recording one was pushed over

void Log(const std::string& line) {
  if (g_log) g_log->push_back(line);
}

std::string Style(const uint8_t* pattern, const ColorRecord* fore, const ColorRecord* back) {
  if (!pattern) return "none";
  bool solid = true, empty = true;
  for (int i = 0; i < 8; ++i) solid = solid && pattern[i] == 0xFF, empty = empty && pattern[i] == 0;
  auto colour = [](const ColorRecord* c) {
    if (!c) return std::string("-");
    char text[48];
    std::snprintf(text, sizeof text, "%04x/%04x/%04x/%04x", c->flags, c->red, c->green, c->blue);
    return std::string(text);
  };
  return std::string(solid ? "solid" : empty ? "empty" : "mixed") + " " + colour(fore) + " " + colour(back);
}

void RecFill(const uint8_t* p, const ColorRecord* f, const ColorRecord* b) { Log("fill " + Style(p, f, b)); }
void RecPen(const uint8_t* p, const ColorRecord* f, const ColorRecord* b) { Log("pen " + Style(p, f, b)); }
// The pen goes on to the host: the mark reads it back from the port.
void RecSize(Fixed w, Fixed h) {
  Log("size " + Units(w) + " " + Units(h));
  DrawProc<DP_SET_PEN_SIZE>(g_previous)(w, h);
}
void RecDash(int16_t on) { Log("dash " + std::to_string(on)); }
void RecOverprint(int16_t on) { Log("overprint " + std::to_string(on)); }
void RecOval(int16_t verb, const LongRect* r) { Log("oval " + std::to_string(verb) + " " + Rect(*r)); }
void RecRect(int16_t verb, const LongRect* r) { Log("rect " + std::to_string(verb) + " " + Rect(*r)); }
void RecLine(const LongPt* a, const LongPt* b) {
  Log("line " + Units(a->v) + " " + Units(a->h) + " " + Units(b->v) + " " + Units(b->h));
}

class MarksTest : public dxtest::ToolKit<kSignature> {
 protected:
  // A click with the tool at the document point (h, v) at the view; the mark it made.
  int16_t Click(const std::string& view, int x, int y) {
    const std::string out = Run(view + "tool regP\ndraw " + std::to_string(x) + " " + std::to_string(y) + "\n");
    int n = 0;
    EXPECT_EQ(std::sscanf(out.c_str(), "drew #%d", &n), 1) << out;
    return static_cast<int16_t>(n);
  }

  // What drawing the document sends through the slots a mark uses, at the current view.
  std::vector<std::string> RecordDrawing() {
    std::vector<std::string> log;
    g_log = &log;
    auto* t = reinterpret_cast<HostProc*>(Call(HostGetDrawProcs.kNumber, {}));
    g_previous = PreviousProcTable(t);
    SetDrawProc<DP_SET_FILL_STYLE>(t, &RecFill);
    SetDrawProc<DP_SET_PEN_STYLE>(t, &RecPen);
    SetDrawProc<DP_SET_PEN_SIZE>(t, &RecSize);
    SetDrawProc<DP_SET_DASH_MODE>(t, &RecDash);
    SetDrawProc<DP_SET_OVERPRINT>(t, &RecOverprint);
    SetDrawProc<DP_OVAL>(t, &RecOval);
    SetDrawProc<DP_RECT>(t, &RecRect);
    SetDrawProc<DP_LINE>(t, &RecLine);
    Call(HostDrawDocument.kNumber, {0, 0});
    Call(HostRestoreDrawProcs.kNumber, {});
    g_log = nullptr;
    return log;
  }
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\n";
  return t;
}

TEST_F(MarksTest, DescriptorAndTheMarkAClickMakesAtFullSize) {
  ExpectDescriptor(tool_, 0x0001, 0x00000100, 0x00040002);
  const int16_t mark = Click("", 100, 80);
  EXPECT_EQ(host_->Bounds(mark), LTWH(92, 72, 17, 17)) << "the click at (8, 8) inside the mark";
  const ObjectHeader& h = *host_->Header(mark);
  EXPECT_EQ(h.kind, OBJ_TOOL);
  EXPECT_EQ(+h.owner, kSignature);  // packed: read by value
  EXPECT_EQ(h.penWidth | h.penHeight | h.penWidthFraction | h.penHeightFraction | h.penPattern, 0);
  EXPECT_EQ(h.fillPattern, 3);
#if DX_HAVE_USER
  Send(tool_, TM_CURSOR);
  const auto instance = static_cast<HINSTANCE>(host_->GetValueInt(HV_HOST_INSTANCE));
  ASSERT_FALSE(dxwin::Shown().cursors.empty());
  EXPECT_EQ(dxwin::Shown().cursors.back(), LoadCursor(instance, MAKEINTRESOURCE(5)));
#endif
}

// The user drags a mark with the arrow tool: its outline follows as feedback (the outline pass
// draws while the selection is dragged) and is gone at the drop; the mark keeps its size.
TEST_F(MarksTest, ADraggedMarkMovesWhole) {
  const int16_t mark = Click("view 2 30 20\n", 100, 80);
  Pick({mark});
  hostapp::ResetDrawingCounters(*host_);
  Grab(dxtest::XY(100, 78), dxtest::XY(120, 88));
  EXPECT_EQ(hostapp::GetDrawingCounters(*host_).feedbackFigures, 2) << "the outline, shown and taken away";
  EXPECT_EQ(host_->Bounds(mark), LTWH(112, 82, 17, 17));
  EXPECT_TRUE(hostapp::FeedbackEmpty(*host_));
  EXPECT_EQ(host_->GetValueInt(HV_171), 0);
}

// The whole sequence one mark draws with: registration black and white (flag 0x0800 on the
// host's RGB records), the discs filled only and grown by half the 0.25 pen, the cross half a
// pen past the bounds, and no outline while the host asks for none. The centre (100.5, 80.5)
// goes through the window and comes back on the pixel (101, 81).
TEST_F(MarksTest, TheDrawingSequence) {
  Click("", 100, 80);
  const std::string black = "8800/0000/0000/0000", white = "8800/ffff/ffff/ffff";
  const std::string fill =
      "size 0 0\n"  // the host's, from the header
      "size 0.25 0.25\n"
      "dash 0\n"
      "overprint 0\n"
      "fill solid " + black + " " + white + "\n"
      "pen solid " + black + " " + white + "\n"
      "size 0 0\n"
      "oval 2 75.875 95.875 86.125 106.125\n"
      "fill empty " + black + " " + white + "\n"
      "oval 2 77.875 97.875 84.125 104.125\n"
      "size 0.25 0.25\n"
      "line 81 91.875 81 109.125\n"
      "line 71.875 101 89.125 101\n";
  EXPECT_EQ(Joined(RecordDrawing()), fill);

  // The outline: the bounds at a pen of 1 while either value is set, else nothing.
  struct Case {
    int hv171, hv312;
    bool outline;
  };
  for (const Case& c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}, Case{1, 1, true}}) {
    host_->SetValueInt(HV_171, c.hv171);
    host_->SetValueInt(HV_312, c.hv312);
    EXPECT_EQ(Joined(RecordDrawing()), fill + (c.outline ? "size 1 1\nrect 1 72 92 89 109\n" : ""))
        << "HV_171 " << c.hv171 << ", HV_312 " << c.hv312;
  }
}

// At zoom 2 and 0.5 (scrolled) the mark's sides and its discs' edges lie on whole pixels: the
// click's 8 and the 17 units become whole pixels (at 0.5: 4 and 9 pixels, 8 and 18 units).
TEST_F(MarksTest, PartsFallOnWholePixelsAtOtherZooms) {
  struct Case {
    double zoom, h, v;
    double side;
  };
  for (const Case& c : {Case{2, 30, 20, 17}, Case{0.5, 10, 6, 18}}) {
    SCOPED_TRACE("zoom " + std::to_string(c.zoom));
    char view[64];
    std::snprintf(view, sizeof view, "view %g %g %g\n", c.zoom, c.h, c.v);
    const int16_t mark = Click(view, 100, 80);
    const LongRect b = host_->Bounds(mark);
    EXPECT_EQ(b.left, U(92));
    EXPECT_EQ(b.top, U(72));
    EXPECT_DOUBLE_EQ((b.right - b.left) / 65536.0, c.side);
    EXPECT_DOUBLE_EQ((b.bottom - b.top) / 65536.0, c.side);
    auto whole = [](double p) { return std::fabs(p - std::round(p)) < 1e-6; };
    int ovals = 0;
    for (const std::string& line : RecordDrawing()) {
      double t, l, bo, r;
      if (std::sscanf(line.c_str(), "oval 2 %lf %lf %lf %lf", &t, &l, &bo, &r) != 4) continue;
      ++ovals;
      // Less the half pen each disc was grown by.
      for (double edge : {(t + 0.125 - c.v) * c.zoom, (l + 0.125 - c.h) * c.zoom, (bo - 0.125 - c.v) * c.zoom,
                          (r - 0.125 - c.h) * c.zoom}) {
        EXPECT_TRUE(whole(edge)) << line << ": " << edge;
      }
    }
    EXPECT_EQ(ovals, 2);
    Run("pick all\ndelete\n");
  }
}

// What the user sees at zoom 2 scrolled by (30, 20): the click at (100, 80) is window pixel
// (140, 120); the centre (100.5, 80.5) is pixel (141, 121).
TEST_F(MarksTest, TheScreenShowsTheTargetAtAZoomedScrolledView) {
  const int16_t mark = Click("view 2 30 20\n", 100, 80);
  const int16_t rect = MakeRect(LTWH(120, 70, 20, 20));  // an ordinary object drawn after it
  host_->Header(rect)->fillPattern = 0;
  const dxtest::Image image = Render(240, 160);
  EXPECT_EQ(host_->Bounds(mark), LTWH(92, 72, 17, 17));
  EXPECT_TRUE(image.IsWhite(143, 122)) << "inside the white disc, off the cross";
  EXPECT_EQ(image.Rgb(141, 119), 0u) << "the cross over the white disc";
  EXPECT_EQ(image.Rgb(149, 124), 0u) << "the black ring";
  EXPECT_EQ(image.Rgb(133, 118), 0u) << "the black ring";
  EXPECT_GT(image.InkIn(154, 120, 157, 123), 0) << "the cross past the outer disc";
  EXPECT_GT(image.InkIn(140, 103, 143, 106), 0) << "the cross past the outer disc";
  EXPECT_TRUE(image.IsWhite(154, 106)) << "the corner of the bounds";
  // The rectangle after the mark is framed in its own colour, not in the mark's style.
  EXPECT_GT(image.InkIn(180, 100, 182, 140), 0);
  EXPECT_EQ(image.InkIn(183, 102, 218, 138), 0) << "the rectangle without a fill stays unfilled";
}

// Ghostscript's ink coverage of a job: C, M, Y and K of its one page.
bool InkCoverage(const std::string& job, double ink[4], std::string* printed) {
  const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=inkcov -sOutputFile=- '" + job + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) printed->append(chunk, n);
  if (pclose(pipe) != 0) return false;
  return std::sscanf(printed->c_str(), " %lf %lf %lf %lf CMYK", &ink[0], &ink[1], &ink[2], &ink[3]) == 4;
}

// The printed job writes the marks' colours as registration colours, which print on every
// plate: Ghostscript's process plates all get ink from a mark, and not all of them from a
// rectangle in a cyan spot colour.
TEST_F(MarksTest, APrintedMarkInksEveryPlate) {
  const std::string dir = dxtest::FreshDir("print");
  for (const bool mark : {true, false}) {
    const char* what = mark ? "a mark" : "a cyan rectangle";
    if (mark) {
      Click("view 2 30 20\n", 100, 80);
    } else {
      int n = 0;
      ASSERT_EQ(std::sscanf(Run("create rect 92 72 109 89\n").c_str(), "created #%d", &n), 1);
      Run("spot " + std::to_string(n) + " fore \"Cyan\" 00FFFF\n");
    }
    const std::string job = dir + "/job.ps";
    EXPECT_EQ(Run("printer postscript " + job + "\nclick 1\nprint\n"), "printed 1 page to " + job + "\n");
    const std::string ps = ReadFile(job);
    EXPECT_EQ(ps.find("\n0 setseparationgray") != std::string::npos, mark) << what;
    EXPECT_EQ(ps.find("\n1 setseparationgray") != std::string::npos, mark) << what;
    double ink[4] = {};
    std::string printed;
    ASSERT_TRUE(InkCoverage(job, ink, &printed)) << printed;
    int plates = 0;
    for (double i : ink) plates += i > 0 ? 1 : 0;
    EXPECT_EQ(plates == 4, mark) << what << ": " << printed;
    EXPECT_GT(plates, 0) << what << ": " << printed;
    Run("pick all\ndelete\n");
  }
}

// `dxhost convert` of a script that places a mark at zoom 2 scrolled plots it as the same click
// at the default view does: the same bounds, the same plot. A plot fills only rectangles, so of
// a mark it shows the cross (the discs are fills of ovals).
TEST_F(MarksTest, ConvertToHpglAtAZoomedScrolledView) {
  const std::string dir = dxtest::FreshDir("convert");
  host_->Shutdown();  // dxhost runs a host of its own
  host_.reset();
  auto plot = [&](const std::string& name, const std::string& script) {
    std::ofstream(dir + "/" + name + ".dxs") << script << "dump\n";
    std::string out, err;
    EXPECT_EQ(hostapp::RunFileVerb("convert", {dir + "/" + name + ".dxs", dir + "/" + name + ".plt", "--dump"},
                                   DX_TEST_TOOL_DIR, &out, &err),
              0)
        << err;
    EXPECT_NE(out.find("bounds 72,92,89,109 owner 'regP'"), std::string::npos) << name << ": " << out;
    return ReadFile(dir + "/" + name + ".plt");
  };
  const std::string zoomed = plot("zoomed", "view 2 30 20\ntool regP\ndraw 100 80\n");
  EXPECT_EQ(zoomed, plot("plain", "tool regP\ndraw 100 80\n"));
  // The cross: two lines of 17.25 units (17 and half a pen past each end) crossing at the
  // bounds' centre (100.5, 80.5) taken to its pixel, (101, 81): half a unit right of the
  // horizontal line's middle and below the vertical one's.
  double x0, y0, x1, y1, x2, y2, x3, y3;
  ASSERT_EQ(std::sscanf(zoomed.c_str(),
                        "INIP100,100,7250,8800\nSC0,7350,-8900,0\nSP1\nPAPU%lf,%lf\nPD%lf,%lf\nPU\n\nPAPU%lf,%lf\nPD%lf,%lf\n",
                        &x0, &y0, &x1, &y1, &x2, &y2, &x3, &y3),
            8)
      << zoomed;
  EXPECT_EQ(y0, y1);
  EXPECT_EQ(x2, x3);
  EXPECT_NEAR((x1 - x0) / (y2 - y3), 1.0, 1e-3) << "a square cross";
  const double unit = (x1 - x0) / 17.25;
  EXPECT_NEAR(x2 - (x0 + x1) / 2, unit / 2, 0.02);
  EXPECT_NEAR((y2 + y3) / 2 - y0, unit / 2, 0.02);
}

// A mark whose bounds reach the ends of the coordinate range (a damaged drawing) is drawn with
// its parts clipped to the range, never through an overflow.
TEST_F(MarksTest, AMarkAtTheEdgesOfTheCoordinateRangeDrawsClipped) {
  const int16_t mark = host_->CreateObject(OBJ_TOOL, LongRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  host_->Header(mark)->owner = kSignature;
  int lines = 0;
  for (const std::string& line : RecordDrawing()) {
    if (line.rfind("line ", 0) != 0) continue;
    ++lines;
    EXPECT_TRUE(line.find(Units(INT32_MIN)) != std::string::npos && line.find(Units(INT32_MAX)) != std::string::npos)
        << line;
  }
  EXPECT_EQ(lines, 2);
}

TEST_F(MarksTest, NoFailureHalfMakesAMark) {
  const std::string made = "view 2 30 20\ntool regP\ndraw 100 80\n";
  SweepFailures({
      {"click", "view 2 30 20\ntool regP\n", "draw 100 80\n"},
      {"undo", made, "undo\n"},
  });
}

}  // namespace
