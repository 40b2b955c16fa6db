// Every kind of tool driven as a user drives it: dxhost script lines (the kit's Run) at zoomed and
// scrolled views, through the host's one gesture path. Each gesture must leave the objects the
// tool's own rules give, no feedback on the window and the window's pixels as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/port.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/testing/kit.h"
#include "shape.h"
#include "win/user.h"

namespace {

using dxtest::LTRB;
using dxtest::U;
using dxtest::XY;
using Points = std::vector<LongPt>;

struct ViewCase {
  double zoom, x, y;
  std::string Line() const {
    char line[96];
    std::snprintf(line, sizeof line, "view %g %g %g\n", zoom, x, y);
    return line;
  }
};
// Both views put every even document coordinate of these tests on a whole pixel.
const ViewCase kViews[] = {{2, 50, 30}, {0.5, -40, -60}};

class Gestures : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }

  HWND DrawWindow() { return static_cast<HWND>(host_->GetValueInt(HV_DRAW_WINDOW)); }

  // Runs the lines before the last (views, picks) and then the last, a gesture: it must leave no
  // feedback and the drawing window's pixels as they were (the host redraws nothing after a
  // gesture, so whatever differs is feedback left behind). Answers what the gesture printed.
  std::string Gesture(const std::string& script) {
    const size_t last = script.rfind('\n', script.size() - 2);
    if (last != std::string::npos) Run(script.substr(0, last + 1));
    const std::string line = last == std::string::npos ? script : script.substr(last + 1);
    const dxwin::Picture before = dxwin::WindowPicture(DrawWindow());
    const std::string out = Run(line);
    EXPECT_TRUE(hostapp::FeedbackEmpty(*host_)) << line;
    EXPECT_EQ(dxwin::CountDifferingPixels(before, dxwin::WindowPicture(DrawWindow()), 0), 0)
        << "the gesture left pixels on the window: " << line;
    return out;
  }
  // The object a "drew #N" line names (0 for none).
  static ObjectNumber Drew(const std::string& out) {
    const size_t at = out.rfind("drew #");
    return at == std::string::npos ? 0 : static_cast<ObjectNumber>(std::stoi(out.substr(at + 6)));
  }
  Points Build(const polystar::Settings& s, const LongPt& a, const LongPt& p, bool centre) {
    std::vector<uint8_t> bytes(8 + 8 * static_cast<size_t>(polystar::PointCount(s)));
    auto* list = reinterpret_cast<PointList*>(bytes.data());
    list->count = polystar::PointCount(s);
    polystar::BuildShape(s, a, p, centre, list);
    return dxtest::PointsOf(bytes);
  }
};

// ---- tools that follow the mouse themselves ------------------------------------------------------

TEST_F(Gestures, PolygonAndStarInEveryModeGiveTheirOwnFigures) {
  struct Case {
    const char* tool;
    const char* manager;  // the manager dialog's answers: sides, mode, OK
    polystar::Settings settings;
  } cases[] = {
      {"NGON", "type 104 \"6\"\nclick 101\nclick 1\n", {6, 0, 0}},
      {"NGON", "type 104 \"4\"\nclick 102\nclick 1\n", {4, 1, 0}},
      {"NGON", "type 104 \"5\"\nclick 103\nclick 1\n", {5, 2, 0}},
      {"STAR", "type 101 \"7\"\nclick 106\nclick 1\n", {7, 3, 0}},
      {"STAR", "type 101 \"5\"\nclick 107\nclick 1\n", {5, 4, 0}},
  };
  for (const ViewCase& view : kViews) {
    for (const Case& c : cases) {
      Run(std::string("tool ") + c.tool + "\n" + c.manager + "manager\n" + view.Line());
      for (bool centre : {true, false}) {
        SCOPED_TRACE(std::string(c.tool) + " mode " + std::to_string(c.settings.mode) + " zoom " +
                     std::to_string(view.zoom) + (centre ? " from the centre" : " in a box"));
        const ObjectNumber n = Drew(Gesture(std::string("draw ") + (centre ? "ctrl " : "") + "100 100 140 130\n"));
        ASSERT_GT(n, 0);
        EXPECT_EQ(host_->Header(n)->kind, OBJ_POLYGON);
        // Exactly the figure of the drag's two document points: the host kept the tool's object.
        EXPECT_EQ(dxtest::Text(PathPoints(n)), dxtest::Text(Build(c.settings, XY(100, 100), XY(140, 130), centre)));
      }
    }
  }
}

TEST_F(Gestures, ACentreDragAlongAnAxisGivesARealFigure) {
  // Four sides from the centre, the first vertex straight to the right: a diamond, never a line.
  Run("tool NGON\ntype 104 \"4\"\nclick 101\nclick 1\nmanager\n");
  for (const ViewCase& view : kViews) {
    const ObjectNumber n = Drew(Gesture(view.Line() + "draw ctrl 100 100 140 100\n"));
    ASSERT_GT(n, 0);
    EXPECT_EQ(PathPoints(n), (Points{XY(140, 100), XY(100, 140), XY(60, 100), XY(100, 60), XY(140, 100)}));
    EXPECT_EQ(host_->Bounds(n), LTRB(60, 60, 140, 140));
  }
}

TEST_F(Gestures, FeedbackIsDrawnInNotXorWithoutAnySetUp) {
  Run(std::string(kViews[0].Line()) + "tool NGON\n");
  size_t figures = 0;
  int16_t rasterOp = 0;
  hostapp::ResetDrawingCounters(*host_);
  hostapp::SetTrackingPollHook(*host_, [&] {
    figures = std::max(figures, hostapp::VisibleFeedback(*host_).size());
    const auto* port = reinterpret_cast<const PortRecord*>(host_->GetValueInt(HV_PORT));
    if (port && port->portState.rasterOp != kRasterOpCopy) rasterOp = port->portState.rasterOp;
  });
  Gesture("draw 100 100 120 110 140 130\n");
  hostapp::SetTrackingPollHook(*host_, nullptr);
  // The wheel of five showed while the mouse moved, drawn in the state the host put in force
  // (the tool itself begins no feedback outside paint mode).
  EXPECT_EQ(figures, 10u);  // five rim lines and five spokes
  EXPECT_EQ(rasterOp, kRasterOpNotXor);
  EXPECT_EQ(hostapp::GetDrawingCounters(*host_).beginFeedback, 0);
  EXPECT_GT(hostapp::GetDrawingCounters(*host_).feedbackFigures, 0);
}

TEST_F(Gestures, MoverMovesEverythingByExactlyTheDrag) {
  for (const ViewCase& view : kViews) {
    SCOPED_TRACE(view.zoom);
    Run("document\n");
    const ObjectNumber a = MakeRect(LTRB(10, 10, 30, 20));
    const ObjectNumber b = MakePolygon({XY(0, 0), XY(40, 0), XY(20, 30), XY(0, 0)});
    host_->Select({b});
    const std::string out = Gesture(view.Line() + "tool MovE\ndraw 200 100 216 110 230 120\n");
    EXPECT_EQ(out, "drew nothing\n");  // the mover takes its new object out again
    EXPECT_EQ(host_->Bounds(a), LTRB(40, 30, 60, 40));
    EXPECT_EQ(PathPoints(b), (Points{XY(30, 20), XY(70, 20), XY(50, 50), XY(30, 20)}));
    EXPECT_TRUE(host_->Selection().empty());
    EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{a, b}));
  }
}

// A gesture whose points leave the window scrolls the view (the host's auto-scroll) and still
// ends on the document points it was given: the polygon's radius, the star's box and the mover's
// offset are those of the points, at every zoom. Within a pixel's rounding: one unit, or the
// document width of a pixel where a pixel is wider.
TEST_F(Gestures, DragsPastTheWindowReachTheirDocumentPoints) {
  struct Drag {
    double zoom, x, y;     // the view
    double ax, ay, bx, by; // the press inside the window, the release far beyond its right or bottom edge
  } drags[] = {
      {1, -20, -30, 380, 90, 880, 150},         // 780 pixels wide: 120 beyond the edge
      {7, 13.3, -4.7, 100, 50, 130, 90},        // 75 units down fill the window: 15 beyond it
      {0.3, -100, -50, 600, 400, 3200, 2400},   // 2600 units right, 2000 down: both edges passed
  };
  Run("tool NGON\ntype 104 \"6\"\nclick 101\nclick 1\nmanager\ntool STAR\ntype 101 \"5\"\nclick 106\nclick 1\nmanager\n");
  for (const Drag& d : drags) {
    char view[64], points[96];
    std::snprintf(view, sizeof view, "view %g %g %g\n", d.zoom, d.x, d.y);
    std::snprintf(points, sizeof points, "%g %g %g %g\n", d.ax, d.ay, d.bx, d.by);
    SCOPED_TRACE(std::string(view) + points);
    const double tolerance = std::max(1.0, 1.0 / d.zoom);
    auto near = [&](double got, double want) { return std::fabs(got - want) <= tolerance; };
    const double w = d.bx - d.ax, h = d.by - d.ay;  // the mover's offset

    // The polygon from its centre: its first vertex lies on the release point.
    Run("document\n" + std::string(view) + "tool NGON\n");
    hostapp::ResetDrawingCounters(*host_);
    const ObjectNumber polygon = Drew(Run("draw ctrl " + std::string(points)));
    ASSERT_GT(polygon, 0);
    EXPECT_GT(hostapp::GetDrawingCounters(*host_).autoScrolls, 0) << "the view followed the mouse";
    const Points vertices = PathPoints(polygon);
    ASSERT_FALSE(vertices.empty());
    EXPECT_TRUE(near(vertices[0].h / 65536.0, d.bx) && near(vertices[0].v / 65536.0, d.by)) << dxtest::Text(vertices[0]);
    EXPECT_TRUE(hostapp::FeedbackEmpty(*host_));

    // The star fitted into the box of the two points: the figure of those points.
    Run("document\n" + std::string(view) + "tool STAR\n");
    const ObjectNumber star = Drew(Run("draw " + std::string(points)));
    ASSERT_GT(star, 0);
    const Points got = PathPoints(star), want = Build({5, 3, 0}, XY(d.ax, d.ay), XY(d.bx, d.by), false);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(near(got[i].h / 65536.0, want[i].h / 65536.0) && near(got[i].v / 65536.0, want[i].v / 65536.0))
          << i << ": " << dxtest::Text(got[i]) << " for " << dxtest::Text(want[i]);
    }

    // The mover moves the selection by the drag.
    Run("document\n" + std::string(view));
    const ObjectNumber rect = MakeRect(LTRB(10, 10, 30, 20));
    host_->Select({rect});
    Run("tool MovE\ndraw " + std::string(points));
    const LongRect moved = host_->Bounds(rect);
    EXPECT_TRUE(near(moved.left / 65536.0, 10 + w) && near(moved.top / 65536.0, 10 + h)) << dxtest::Text(moved);
  }
}

// ---- editing tools ------------------------------------------------------------------------------

TEST_F(Gestures, PointRotateTurnsTheSelectionAboutThePress) {
  for (const ViewCase& view : kViews) {
    SCOPED_TRACE(view.zoom);
    Run("document\n");
    const ObjectNumber box = MakeRect(LTRB(100, 100, 140, 120));
    // Press on the pivot, out to the right, round to straight above: a quarter turn
    // counter-clockwise on the screen.
    const std::string out = Gesture(view.Line() + "pick all\ntool PtRt\ndraw 100 100 130 100 130 70 100 70\n");
    EXPECT_EQ(out, "edited, reply 0\n");
    EXPECT_EQ(host_->Header(box)->kind, OBJ_RECT);
    EXPECT_EQ(host_->Bounds(box), LTRB(100, 60, 120, 100));
    // With the mode modifier a copy turns, from the left round to straight below: another
    // quarter turn; the original stays.
    Gesture("draw ctrl 100 100 70 100 70 130 100 130\n");
    const std::vector<ObjectNumber> objects = host_->LayerObjects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(host_->Bounds(box), LTRB(100, 60, 120, 100));
    EXPECT_EQ(host_->Selection(), (std::vector<ObjectNumber>{objects[1]}));
    EXPECT_EQ(host_->Bounds(objects[1]), LTRB(60, 80, 100, 100));
  }
}

TEST_F(Gestures, PointRotateCopyThatFailsTurnsNothing) {
  // Every allocation of the gesture in turn fails: the drawing is either as before, or holds the
  // unturned original and one turned copy. Never a turned original beside an unturned copy.
  const LongRect original = LTRB(100, 100, 140, 120);
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE(k);
    Run("document\n");
    const ObjectNumber box = MakeRect(original);
    host_->Select({box});
    dxwin::ClearShown();
    host_->FailAllocation(k);
    Gesture(std::string(kViews[1].Line()) + "tool PtRt\ndraw ctrl 100 100 130 100 130 70 100 70\n");
    host_->FailAllocation(0);
    EXPECT_EQ(host_->Bounds(box), original);
    const std::vector<ObjectNumber> objects = host_->LayerObjects();
    if (objects.size() == 1) {
      EXPECT_EQ(host_->Selection(), (std::vector<ObjectNumber>{box}));
      EXPECT_EQ(dxwin::Shown().beeps.size(), 1u) << "the user hears the failure";
    } else {
      ASSERT_EQ(objects.size(), 2u);
      EXPECT_EQ(host_->Bounds(objects[1]), LTRB(100, 60, 120, 100));
      EXPECT_EQ(host_->Selection(), (std::vector<ObjectNumber>{objects[1]}));
    }
  }
}

TEST_F(Gestures, SplitCurveCutsWhereTheUserClicks) {
  for (const ViewCase& view : kViews) {
    SCOPED_TRACE(view.zoom);
    Run("document\n");
    const ObjectNumber path = MakePolygon({XY(50, 50), XY(150, 50), XY(150, 150), XY(250, 150)});
    const std::string out = Gesture(view.Line() + "tool Splt\ndraw 150 50\n");
    EXPECT_EQ(out, "edited, reply 0\n");
    const std::vector<ObjectNumber> objects = host_->LayerObjects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(host_->Header(path)->kind, OBJ_LINE);  // one straight piece is a line
    EXPECT_EQ(PathPoints(objects[0]), (Points{XY(150, 50), XY(150, 150), XY(250, 150)}));
    // A click off every path is the tool's refusal, not a failed script.
    EXPECT_EQ(Gesture("draw 10 300\n"), "edited, reply -1\n");
  }
}

TEST_F(Gestures, AToolThatTakesNoGesturesIsRefusedByName) {
  std::string out, error;
  EXPECT_FALSE(TryRun("tool bztx\ndraw 0 0 10 10\n", &out, &error));
  EXPECT_NE(error.find("makes no objects in the drawing and edits none"), std::string::npos) << error;
  EXPECT_EQ(out.find("drew"), std::string::npos);
  EXPECT_TRUE(host_->LayerObjects().empty());
  EXPECT_FALSE(TryRun("tool NGON\ndraw 1 2 3\n", &out, &error));
  EXPECT_NE(error.find("draw [ctrl] [shift] [alt] [centre] X1 Y1"), std::string::npos) << error;
  // A dialog answer queued in front of the hand: the press could never come. Nothing of either
  // is left queued for what comes next.
  EXPECT_FALSE(TryRun("click 1\ndraw 0 0 10 10\n", &out, &error));
  EXPECT_NE(error.find("dialog action is queued"), std::string::npos) << error;
  EXPECT_EQ(dxwin::ScriptRemaining(), 0u);
  EXPECT_TRUE(host_->LayerObjects().empty());
}

// ---- menus --------------------------------------------------------------------------------------

TEST_F(Gestures, ConvertingTextIsOfferedOnlyForText) {
  // Scripts are UTF-8: the item's text as a user types it.
  const std::string choose = "choose \"Create B\xC3\xA9ziers\" 1\n";
  const ObjectNumber rect = MakeRect(LTRB(10, 10, 60, 40));
  std::string out, error;
  EXPECT_FALSE(TryRun("pick #" + std::to_string(rect) + "\n" + choose, &out, &error));
  EXPECT_NE(error.find("greyed"), std::string::npos) << error;
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{rect}));

  // A text beside the rectangle still greys the item. Sent anyway (another tool may), the
  // command fails on the rectangle and is whole or nothing: the text stays as it was, with no
  // outlines beside it, and the selection names only objects in the drawing.
  const ObjectNumber text = MakeText(LTRB(10, 100, 200, 140), "Ab");
  EXPECT_FALSE(TryRun("pick " + std::to_string(text) + " " + std::to_string(rect) + "\n" + choose, &out, &error));
  // The item is the first row; the rows of its pop-up's items follow it.
  ASSERT_EQ(host_->MenuItems().size(), 3u);
  ASSERT_EQ(host_->MenuItems()[0].text, "Create B\xE9ziers");
  Send(ToolIndex("bztx"), TM_MENU_COMMAND, MakeMsgArg(0, 1), 0);
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  EXPECT_EQ(layer, (std::vector<ObjectNumber>{rect, text})) << "the command half-did";
  for (ObjectNumber n : host_->Selection()) {
    EXPECT_EQ(std::count(layer.begin(), layer.end(), n), 1) << "the selection names object " << n
                                                             << ", which is no longer in the drawing";
  }
  // A text alone is offered, and converted.
  const ObjectNumber alone = MakeText(LTRB(10, 200, 200, 240), "Cd");
  Run("pick " + std::to_string(alone) + "\n" + choose);
  const std::vector<ObjectNumber> after = host_->LayerObjects();
  EXPECT_EQ(std::count(after.begin(), after.end(), alone), 0);
}

// ---- tool objects -------------------------------------------------------------------------------

TEST_F(Gestures, AnUnfilledToolObjectLeavesWhatLiesBehindItVisible) {
  for (const char* tool : {"CCir", "grid"}) {
    SCOPED_TRACE(tool);
    Run(std::string("document\n") + kViews[0].Line() + "create rect 60 50 140 90\n");
    const dxtest::Image alone = Render(400, 300, std::string(tool) + "-behind");
    ASSERT_GT(alone.Ink(), 0);
    const ObjectNumber n = Drew(Gesture(std::string("tool ") + tool + "\ndraw 50 40 150 120\n"));
    ASSERT_GT(n, 0);
    EXPECT_EQ(host_->Header(n)->fillPattern, 0);
    const dxtest::Image both = Render(400, 300, std::string(tool) + "-over");
    int hidden = 0;
    for (int y = 0; y < alone.height(); ++y) {
      for (int x = 0; x < alone.width(); ++x) hidden += !alone.IsWhite(x, y) && both.IsWhite(x, y) ? 1 : 0;
    }
    EXPECT_EQ(hidden, 0) << "pixels of the rectangle painted over";
    EXPECT_GT(both.Ink(), alone.Ink());
  }
}

TEST_F(Gestures, WideGridsAndRingsStayInsideTheirBox) {
  // 40000 units across: wider than the 32-bit Fixed difference of its sides can hold. At 1/64
  // the drag is 625 pixels.
  for (const char* tool : {"grid", "CCir"}) {
    SCOPED_TRACE(tool);
    Run("document\nview 0.015625 -20000 0\n");
    const ObjectNumber n = Drew(Gesture(std::string("tool ") + tool + "\ndraw -20000 0 20000 6400\n"));
    ASSERT_GT(n, 0);
    const LongRect box = host_->Bounds(n);
    ASSERT_EQ(box, LTRB(-20000, 0, 20000, 6400));
    // Both passes as the host asks for them, into a recording table.
    dxtest::DrawRecorder recorder;
    recorder.Install(*host_);
    std::vector<uint8_t> request = RequestFor(n);
    for (int32_t pass : {TM_DRAW_FILL, TM_DRAW_OUTLINE}) Send(ToolIndex(tool), pass, reinterpret_cast<intptr_t>(request.data()));
    HostProc* own = hostapp::HostDrawTable(*host_);
    host_->SetValue(HV_DRAW_PROCS, &own, sizeof own);
    ASSERT_GE(recorder.calls.size(), 5u);
    auto inside = [&](const LongPt& p) {
      return p.h >= box.left && p.h <= box.right && p.v >= box.top && p.v <= box.bottom;
    };
    for (const dxtest::DrawCall& c : recorder.calls) {
      if (c.slot == DP_LINE) {
        EXPECT_TRUE(inside(c.from) && inside(c.to)) << c;
      } else {
        EXPECT_TRUE(inside({c.rect.top, c.rect.left}) && inside({c.rect.bottom, c.rect.right})) << c;
      }
    }
    Render(700, 120, tool);
  }
}

// ---- the host's own cursors ------------------------------------------------------------------

TEST_F(Gestures, TheHostsInstanceHasTheCursorsToolsAskFor) {
  const auto instance = static_cast<HINSTANCE>(host_->GetValueInt(HV_HOST_INSTANCE));
  ASSERT_NE(instance, 0);
  for (int n : {2, 5, 6, 12, 13}) {
    const HCURSOR cursor = LoadCursor(instance, MAKEINTRESOURCE(n));
    int width = 0, height = 0;
    POINT hot{};
    ASSERT_TRUE(cursor != 0 && dxwin::CursorInfo(cursor, &width, &height, &hot)) << n;
    EXPECT_EQ(width, 32) << n;
  }
  // The concentric-circle tool shows the host's cursor 5; a tool's HostSetCursor(12) shows 12.
  dxwin::ClearShown();
  Send(ToolIndex("CCir"), TM_CURSOR);
  Call(HostSetCursor.kNumber, {12});
  EXPECT_EQ(dxwin::Shown().cursors,
            (std::vector<HCURSOR>{LoadCursor(instance, MAKEINTRESOURCE(5)), LoadCursor(instance, MAKEINTRESOURCE(12))}));
}

// ---- dialogs ------------------------------------------------------------------------------------

TEST_F(Gestures, ManagerDialogsShowTheirPictures) {
  for (const char* tool : {"NGON", "STAR"}) {
    SCOPED_TRACE(tool);
    dxwin::ClearShown();
    Run(std::string("tool ") + tool + "\nmanager\n");
    ASSERT_EQ(dxwin::Shown().dialogs.size(), 1u);
    const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
    const std::string path = PictureDir() + "/Gestures.ManagerDialog-" + tool + ".png";
    std::string error;
    ASSERT_TRUE(dxwin::WriteDialogPng(d, path, &error)) << error;
    const dxtest::Image image = dxtest::LoadPng(path);
    // Black pixels inside the frame, in the band of the preset buttons' icons (rows 45..74 of
    // the picture, inside the buttons' own frames) and in the band of the mode pictures (92..115,
    // where no control draws). Without the icons the first band holds only the frame of the
    // current preset and of the edit box (about 230 pixels, against some 550 with the icons);
    // without the pictures the second is empty.
    auto black = [&](int y0, int y1) {
      int n = 0;
      for (int y = y0; y < y1; ++y) {
        for (int x = 2; x < image.width() - 2; ++x) n += image.Rgb(x, y) == 0 ? 1 : 0;
      }
      return n;
    };
    EXPECT_GT(black(45, 75), 400) << "preset icons";
    EXPECT_GT(black(92, 116), 100) << "mode pictures";
    // The current preset (five: the polygon's third button, the star's first) has the focus and
    // its frame: the frame's top edge (row 37) starts there.
    int frameLeft = -1;
    for (int x = 2; x < image.width() - 2 && frameLeft < 0; ++x) frameLeft = image.Rgb(x, 37) == 0 ? x : -1;
    if (std::string(tool) == "NGON") {
      EXPECT_GT(frameLeft, 90);
    } else {
      EXPECT_LT(frameLeft, 40);
    }
  }
}

}  // namespace
