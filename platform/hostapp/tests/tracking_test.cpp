// Tracking and feedback: a scripted gesture through the test tool that runs the drag loop
// (testmods/httrack), the exclusive-or layer, the view, snapping and auto-scroll.
#include <cmath>
#include <cstring>

#include "drawing_fixture.h"
#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/port.h"

namespace hostapp::testing {
namespace {

constexpr int32_t kAskRedraws = 1000;

class TrackingTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    tracker_ = host_->FindTool(FourCC("HTrk"));
    ASSERT_GE(tracker_, 0);
  }
  void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(dxwin::ScriptLoad(text, &error)) << error;
  }
  HostProc* Procs() { return ValueTable(HV_DRAW_PROCS); }
  int tracker_ = -1;
};

std::vector<std::string> Texts(const std::vector<FeedbackShape>& shapes) {
  std::vector<std::string> out;
  for (const FeedbackShape& s : shapes) out.push_back(s.Text());
  return out;
}

TEST_F(TrackingTest, DragRedrawsOnlyOnChangeShowsItsSpokesAndLeavesNothingBehind) {
  // Four changes: the first position (the modifier state differs from the initial 1), a move,
  // Ctrl down and Ctrl up without moving; two waits change nothing.
  Script("press 100 100\nmove 120 100\nwait 5\nwait 5\nmove 140 110\nkeydown CONTROL\nkeyup CONTROL\nrelease\n");
  std::vector<std::vector<std::string>> seen;
  SetTrackingPollHook(*host_, [&] { seen.push_back(Texts(VisibleFeedback(*host_))); });
  std::string error;
  ObjectNumber n = PressWithTool(*host_, tracker_, &error);
  ASSERT_GT(n, 0) << error;

  EXPECT_TRUE(FeedbackEmpty(*host_)) << Texts(VisibleFeedback(*host_)).size() << " figures left";
  EXPECT_EQ(host_->SendMessage(tracker_, kAskRedraws), 8);  // each change erases and draws; one last erase
  EXPECT_EQ(GetDrawingCounters(*host_).beginFeedback, 8);
  EXPECT_EQ(GetDrawingCounters(*host_).endTracking, 1);

  // At the poll after the first position all four spokes showed, each drawn once.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1], (std::vector<std::string>{"line (100,100)-(80,100)", "line (100,100)-(100,80)",
                                               "line (100,100)-(100,120)", "line (100,100)-(120,100)"}));
  // The object is the last figure.
  ASSERT_EQ(host_->Header(n)->kind, OBJ_POLYGON);
  std::vector<uint8_t> data = host_->ObjectData(n);
  ASSERT_EQ(data.size(), static_cast<size_t>(PointListSize(8)));
  const auto* list = reinterpret_cast<const PointList*>(data.data());
  EXPECT_EQ(list->At(1), Pt(100, 100));
  EXPECT_EQ(list->At(2), Pt(110, 140));
}

TEST_F(TrackingTest, AScriptedDragAtAZoomedScrolledViewTracksInDocumentPoints) {
  // The press and the mouse reach the tool as window pixels of this view; the anchor and the
  // end of the figure are the document points the script named, and the host keeps the figure
  // the tool built instead of fitting it to the dragged box.
  const std::string out = Run("view 2 10 20\ntool HTrk\ndraw 100 100 120 105 140 110\n");
  const size_t at = out.rfind("drew #");
  ASSERT_NE(at, std::string::npos) << out;
  const auto n = static_cast<ObjectNumber>(std::stoi(out.substr(at + 6)));
  std::vector<uint8_t> data = host_->ObjectData(n);
  ASSERT_EQ(data.size(), static_cast<size_t>(PointListSize(8)));
  const auto* list = reinterpret_cast<const PointList*>(data.data());
  EXPECT_EQ(list->At(1), Pt(100, 100));
  EXPECT_EQ(list->At(2), Pt(110, 140));
  EXPECT_EQ(host_->Bounds(n), Rect(60, 60, 140, 140));  // the four spokes, not the dragged box
  EXPECT_TRUE(FeedbackEmpty(*host_));
  // The gesture is over: the button and capture are free, the port draws in copy mode again.
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
  EXPECT_EQ(GetCapture(), 0);
  EXPECT_EQ(reinterpret_cast<const PortRecord*>(host_->GetValueInt(HV_PORT))->portState.rasterOp, kRasterOpCopy);
}

TEST_F(TrackingTest, ReleaseBeforeTheFirstPassBuildsNothingAndAHeldClickBuildsTheAnchorFigure) {
  Script("press 50 60\nrelease\n");
  std::string error;
  EXPECT_EQ(PressWithTool(*host_, tracker_, &error), 0) << error;
  EXPECT_TRUE(host_->LayerObjects().empty());
  EXPECT_EQ(GetDrawingCounters(*host_).beginFeedback, 0);

  Script("press 50 60\nwait 10\nrelease\n");
  ObjectNumber n = PressWithTool(*host_, tracker_, &error);
  ASSERT_GT(n, 0) << error;
  EXPECT_EQ(host_->SendMessage(tracker_, kAskRedraws), 2);
  EXPECT_TRUE(FeedbackEmpty(*host_));
  std::vector<uint8_t> data = host_->ObjectData(n);
  const auto* list = reinterpret_cast<const PointList*>(data.data());
  EXPECT_EQ(list->At(2), Pt(60, 50));
}

TEST_F(TrackingTest, NotXorShowsAFigureDrawnOnceAndHidesOneDrawnTwice) {
  HostProc* p = Procs();
  LongPt c = Pt(5, 5), v = Pt(15, 25);
  DrawProc<DP_BEGIN_FEEDBACK>(p)();
  // Out and back with LineTo draws the spoke twice: nothing shows.
  DrawProc<DP_MOVE_TO>(p)(&c);
  DrawProc<DP_LINE_TO>(p)(&v);
  DrawProc<DP_LINE_TO>(p)(&c);
  EXPECT_TRUE(FeedbackEmpty(*host_));
  // The same line from either end is one figure; a rectangle erases with the same flags only.
  DrawProc<DP_LINE>(p)(&v, &c);
  EXPECT_EQ(Texts(VisibleFeedback(*host_)), std::vector<std::string>{"line (15,25)-(5,5)"});
  LongRect r = Rect(0, 0, 5, 5);
  DrawProc<DP_RECT>(p)(1, &r);
  DrawProc<DP_RECT>(p)(1, &r);
  DrawProc<DP_LINE>(p)(&c, &v);
  EXPECT_TRUE(FeedbackEmpty(*host_));
  // Copy mode draws for good: nothing to erase.
  DrawProc<DP_SET_RASTER_OP>(p)(kRasterOpCopy);
  DrawProc<DP_LINE>(p)(&c, &v);
  EXPECT_TRUE(FeedbackEmpty(*host_));
}

TEST_F(TrackingTest, AFigureInAPatternShowsThePatternsExclusiveOr) {
  // Slot 2's pattern: a figure drawn with pattern A and again with B shows A xor B, so it is
  // gone only when the patterns drawn cancel out (stripes that step by their difference).
  HostProc* p = Procs();
  const uint8_t a[8] = {0xe1, 0xc3, 0x87, 0x0f, 0x1e, 0x3c, 0x78, 0xf0};
  const uint8_t b[8] = {0xc3, 0x87, 0x0f, 0x1e, 0x3c, 0x78, 0xf0, 0xe1};
  uint8_t ab[8];
  for (int i = 0; i < 8; ++i) ab[i] = static_cast<uint8_t>(a[i] ^ b[i]);
  auto* port = reinterpret_cast<PortRecord*>(host_->GetValueInt(HV_PORT));
  struct {
    PointList head;
    LongPt p[5];
  } square{};
  square.head.count = 5;
  const LongPt corners[5] = {Pt(10, 10), Pt(10, 40), Pt(40, 40), Pt(40, 10), Pt(10, 10)};
  std::memcpy(square.p, corners, sizeof corners);
  auto draw = [&](const uint8_t* pattern) {
    DrawProc<DP_SET_PATTERN>(p)(pattern, &port->lineColor, &port->fillColor);
    DrawProc<DP_POLYGON>(p)(1, &square.head);
  };
  DrawProc<DP_BEGIN_FEEDBACK>(p)();
  draw(a);
  draw(b);
  EXPECT_EQ(VisibleFeedback(*host_).size(), 1u) << "a and b differ: the difference shows";
  draw(ab);
  EXPECT_TRUE(FeedbackEmpty(*host_));
  draw(a);
  draw(a);
  EXPECT_TRUE(FeedbackEmpty(*host_));
  // BeginFeedback drops the pattern: the same figure drawn solid, then in a, still shows.
  draw(a);
  DrawProc<DP_BEGIN_FEEDBACK>(p)();
  DrawProc<DP_POLYGON>(p)(1, &square.head);
  EXPECT_EQ(VisibleFeedback(*host_).size(), 1u);
  DrawProc<DP_POLYGON>(p)(1, &square.head);
  draw(a);
  EXPECT_TRUE(FeedbackEmpty(*host_));

  // On the window: the frame and a fill in a inverts half of their pixels (each row of a has
  // four bits of eight set); drawn again, nothing is left.
  const HWND window = static_cast<HWND>(host_->GetValueInt(HV_DRAW_WINDOW));
  const dxwin::Picture blank = dxwin::WindowPicture(window);
  port->portState.fillPattern = 1;
  auto inked = [&](const dxwin::Picture& pic, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += pic.At(x, y) != RGB(255, 255, 255);
    }
    return n;
  };
  for (int16_t verb : {int16_t{1}, int16_t{2}}) {
    DrawProc<DP_SET_PATTERN>(p)(a, &port->lineColor, &port->fillColor);
    DrawProc<DP_POLYGON>(p)(verb, &square.head);
    const dxwin::Picture shown = dxwin::WindowPicture(window);
    // The port maps through the view: origin, then scale.
    auto device = [&](const LongPt& q) {
      const Fixed sh = port->scale[0], sv = port->scale[1], oh = port->originH, ov = port->originV;
      return POINT{static_cast<int16_t>(std::lround((q.h - oh) / 65536.0 * (sh / 65536.0))),
                   static_cast<int16_t>(std::lround((q.v - ov) / 65536.0 * (sv / 65536.0)))};
    };
    const POINT tl = device(Pt(10, 10)), br = device(Pt(40, 40));
    if (verb == 1) {
      EXPECT_NEAR(inked(shown, tl.x, tl.y, br.x, tl.y + 1), (br.x - tl.x) / 2, 2) << "the top edge";
    } else {
      const int area = (br.x - tl.x - 4) * (br.y - tl.y - 4);
      EXPECT_NEAR(inked(shown, tl.x + 2, tl.y + 2, br.x - 2, br.y - 2), area / 2, area / 16) << "the fill";
    }
    DrawProc<DP_POLYGON>(p)(verb, &square.head);
    EXPECT_EQ(dxwin::CountDifferingPixels(blank, dxwin::WindowPicture(window), 0), 0) << verb;
  }
}

TEST_F(TrackingTest, ViewMapsPixelsToDocumentPointsBothWays) {
  ASSERT_TRUE(hostapp::SetView(*host_, View{2 * kUnit, 10 * kUnit, 20 * kUnit}));
  LongPt p{};
  Call(HostWindowToDocPoint.kNumber, {0, 0, reinterpret_cast<intptr_t>(&p)});
  EXPECT_EQ(p, Pt(20, 10));
  Call(HostWindowToDocPoint.kNumber, {30, 8, reinterpret_cast<intptr_t>(&p)});
  EXPECT_EQ(p, Pt(24, 25));
  auto packed = static_cast<uint32_t>(Call(HostDocToWindowPoint.kNumber, {reinterpret_cast<intptr_t>(&p)}));
  EXPECT_EQ(packed & 0xFFFF, 30u);
  EXPECT_EQ(packed >> 16, 8u);
  LongPt left = Pt(0, 0);  // left of and above the window: negative pixels
  packed = static_cast<uint32_t>(Call(HostDocToWindowPoint.kNumber, {reinterpret_cast<intptr_t>(&left)}));
  EXPECT_EQ(static_cast<int16_t>(packed & 0xFFFF), -20);
  EXPECT_EQ(static_cast<int16_t>(packed >> 16), -40);
  EXPECT_EQ(Call(HostPixelsToDocH.kNumber, {8}), 4 * kUnit);
  EXPECT_FALSE(hostapp::SetView(*host_, View{0, 0, 0}));
}

TEST_F(TrackingTest, SnapAndConstrainFollowTheGrid) {
  LongPt anchor = Pt(3, 3);
  auto snap = [&](int service, LongPt p) {
    Call(service, {reinterpret_cast<intptr_t>(&anchor), reinterpret_cast<intptr_t>(&p)});
    return p;
  };
  EXPECT_EQ(snap(HostSnapPoint.kNumber, Pt(14, 27)), Pt(14, 27));  // no grid: unchanged
  EXPECT_EQ(snap(HostConstrainPoint.kNumber, Pt(14, 27)), Pt(14, 27));
  SetSnapGrid(*host_, 10 * kUnit);
  EXPECT_EQ(snap(HostConstrainPoint.kNumber, Pt(14, 27)), Pt(10, 30));  // the document's grid
  EXPECT_EQ(snap(HostSnapPoint.kNumber, Pt(14, 27)), Pt(13, 23));       // whole steps from the anchor
  EXPECT_EQ(snap(HostConstrainPoint.kNumber, Pt(-16, -4)), Pt(-20, 0));
}

TEST_F(TrackingTest, DraggingOutOfTheWindowScrollsTheView) {
  Script("press 700 100\nmove 790 100\nmove 800 100\nrelease\n");
  std::string error;
  ASSERT_GT(PressWithTool(*host_, tracker_, &error), 0) << error;
  EXPECT_EQ(GetDrawingCounters(*host_).autoScrolls, 2);
  EXPECT_EQ(GetView(*host_).scrollH, 2 * 16 * kUnit);  // two steps of 16 pixels
  EXPECT_TRUE(FeedbackEmpty(*host_));
}

TEST_F(TrackingTest, AScrollThatMovesThePixelsShowsWhatARepaintShows) {
  // Patterned and plain fills, frames and lines across the window and beyond it on every side;
  // some with pens wide enough to reach past their bounds into a strip the shape itself misses.
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 11; ++j) {
      const LongRect box = Rect(j * 65 - 60, i * 70 - 80, j * 65 - 10, i * 70 - 20);
      const int16_t n = Shape((i + j) % 3 == 0 ? OBJ_OVAL : OBJ_RECT, box);
      host_->Header(n)->fillPattern = static_cast<uint8_t>((i * 11 + j) % 9);
      if ((i + j) % 4 == 1) host_->Header(n)->penWidth = host_->Header(n)->penHeight = 9;
    }
    const int16_t line = Line(Pt(-50, i * 37 - 40), Pt(i * 60, 720));
    if (i % 3 == 0) host_->Header(line)->penWidth = host_->Header(line)->penHeight = 12;
  }
  struct Case {
    View view;
    const char* hand;
    bool moved;  // the pixels move; else the window is drawn afresh
  } cases[] = {
      {View{kFixedOne, 10 * kFixedOne, 20 * kFixedOne}, "press 700 300\nmove 790 300\nmove 800 570\nmove 795 580\nrelease\n", true},
      {View{2 * kFixedOne, -30 * kFixedOne, 40 * kFixedOne}, "press 100 100\nmove -3 100\nmove -12 -5\nmove -12 -6\nrelease\n", true},
      // A seventh of a unit a pixel: 16 pixels are no whole number of Fixed units.
      {View{7 * kFixedOne, 0, 0}, "press 100 100\nmove 100 -3\nmove 100 -9\nrelease\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hand);
    ASSERT_TRUE(hostapp::SetView(*host_, c.view));
    // Wide lines 4 pixels short of the left and top strips: their bounds miss the strip, their
    // pens do not.
    const auto at = [&](Fixed scroll, int pixels) {
      return static_cast<Fixed>(scroll + int64_t{pixels} * 65536 * 65536 / c.view.zoom);
    };
    const Fixed left = at(c.view.scrollH, -20), top = at(c.view.scrollV, -20);
    for (const auto& [a, b] : {std::pair{LongPt{top, left}, LongPt{at(c.view.scrollV, 400), left}},
                               std::pair{LongPt{top, left}, LongPt{top, at(c.view.scrollH, 500)}}}) {
      const int16_t wide = Line(a, b);
      host_->Header(wide)->penWidth = host_->Header(wide)->penHeight = 12;
    }
    ResetDrawingCounters(*host_);
    Script(c.hand);
    std::string error;
    const ObjectNumber made = PressWithTool(*host_, tracker_, &error);
    ASSERT_GT(made, 0) << error;
    EXPECT_GE(GetDrawingCounters(*host_).autoScrolls, 2);
    EXPECT_EQ(GetDrawingCounters(*host_).movedScrolls > 0, c.moved);
    EXPECT_EQ(GetDrawingCounters(*host_).movedScrolls, c.moved ? GetDrawingCounters(*host_).autoScrolls : 0);
    // The window shows nothing of the new figure (the host draws nothing after a gesture): it
    // is made invisible before the window is drawn afresh at the view the scrolls left.
    const HWND window = static_cast<HWND>(host_->GetValueInt(HV_DRAW_WINDOW));
    const dxwin::Picture scrolled = dxwin::WindowPicture(window);
    host_->Header(made)->penPattern = 0;
    host_->Header(made)->fillPattern = 0;
    ASSERT_TRUE(hostapp::SetView(*host_, GetView(*host_)));
    EXPECT_EQ(dxwin::CountDifferingPixels(scrolled, dxwin::WindowPicture(window), 0), 0);
  }
}

TEST_F(TrackingTest, AGestureNeedsAPressAndATrackingTool) {
  std::string error;
  Script("move 10 10\n");
  EXPECT_EQ(PressWithTool(*host_, tracker_, &error), 0);
  EXPECT_NE(error.find("press"), std::string::npos) << error;
  EXPECT_EQ(PressWithTool(*host_, recorder_, &error), 0);
  EXPECT_NE(error.find("makes no objects"), std::string::npos) << error;
}

// The root search the tracked-point engines share: every sign change over the samples, refined
// to the tolerance; a root on a sample once; no more than asked for.
int32_t Cubic(Fixed t, void*) {
  const double x = t / 65536.0;
  return static_cast<int32_t>((x - 0.25) * (x - 0.5) * (x - 0.75) * 1e6);
}
int32_t Straight(Fixed t, void*) { return t - 32768; }

TEST_F(TrackingTest, SolveOnIntervalFindsEachSignChangeWithinTheCounts) {
  auto solve = [&](IntervalProc proc, int16_t max, int16_t tolerance, int16_t samples) {
    Fixed found[8] = {};
    const auto n = static_cast<int16_t>(Call(HostSolveOnInterval.kNumber,
                                             {reinterpret_cast<intptr_t>(found), max, 0, kFixedOne, reinterpret_cast<intptr_t>(proc), 0, tolerance, 0, samples}));
    return std::vector<Fixed>(found, found + std::max<int16_t>(n, 0));
  };
  const std::vector<Fixed> three = solve(&Cubic, 8, 255, 16);
  ASSERT_EQ(three.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(three[static_cast<size_t>(i)], 16384 * (i + 1), 128) << i;
  EXPECT_EQ(solve(&Cubic, 2, 255, 16).size(), 2u);
  EXPECT_EQ(solve(&Cubic, 8, 255, 1).size(), 1u) << "one step sees one sign change";
  EXPECT_EQ(solve(&Straight, 8, 1, 16), std::vector<Fixed>{32768}) << "a root on a sample, once";
}

}  // namespace
}  // namespace hostapp::testing
