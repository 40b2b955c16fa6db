// The alignment tool as the host drives it: the menu command and its dialog under a scripted
// user, the picks in the drawing, TM_REAPPLY, the palette, and a dxhost session.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "align_settings.h"
#include "dxwin/script.h"
#include "host/fourcc.h"
#include "host/palette.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "hostapp/workspace.h"

namespace lineup {
namespace {

using dxtest::LTWH;
using dxtest::U;

class LineupTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = host_->FindTool(FourCC("Alin"));
    ASSERT_GE(tool_, 0);
  }

  void Store(const AlignSpecs& s) { host_->SetValueInt(HV_115, static_cast<int32_t>(WriteAlignSpecs(s))); }
  AlignSpecs Stored() { return ReadAlignSpecs(static_cast<uint32_t>(host_->GetValueInt(HV_115))); }


  // Runs the dialog from the menu with the script given; the dialog as it closed.
  dxwin::DialogRecord RunDialog(const std::string& script) {
    QueueUser(script);
    std::string error;
    EXPECT_TRUE(host_->ChooseMenuCommand("Align...", &error)) << error;
    EXPECT_FALSE(dxwin::Shown().dialogs.empty());
    if (dxwin::Shown().dialogs.empty()) return {};
    EXPECT_TRUE(dxwin::Shown().scriptErrors.empty()) << dxwin::Shown().scriptErrors.front();
    return dxwin::Shown().dialogs.back();
  }

  static const dxwin::ControlRecord& Control(const dxwin::DialogRecord& d, int id) {
    for (const dxwin::ControlRecord& c : d.controls) {
      if (c.id == id) return c;
    }
    static dxwin::ControlRecord none;
    ADD_FAILURE() << "no control " << id;
    return none;
  }

  int tool_ = -1;
};

TEST_F(LineupTest, MenuItemAndDialog) {
  std::vector<hostapp::MenuItemInfo> items = host_->MenuItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "Align...");
  EXPECT_EQ(items[0].kind, 13);
  dxwin::DialogRecord d = RunDialog("click 130\nclick 2");
  EXPECT_EQ(hostapp::HelpTopics(*host_), (std::vector<std::string>{"Align"}));
  EXPECT_EQ(d.caption, "Alignment Specifications");
  EXPECT_EQ(d.templateName, "ALIGNSPECS");
  const dxwin::ControlRecord& to = Control(d, 118);
  EXPECT_EQ(to.items, (std::vector<std::string>{"Each Other", "Line", "Grid", "Page", "Document"}));
  EXPECT_EQ(Control(d, 117).items, (std::vector<std::string>{"Object Position", "Drawing Order"}));
}

// The control update after each change, seen in the stored result (OK) or the dialog as it closed.
TEST_F(LineupTest, GridClearsDistributeAndWidth) {
  Store({kAlignToEachOther, kModeAlign, kEdgeExtent, kModeDistribute, kEdgeCenter, kByPosition});
  dxwin::DialogRecord d = RunDialog("select 118 2\nclick 1");
  EXPECT_EQ(Stored(), (AlignSpecs{kAlignToGrid, kModeAlign, kEdgeLow, kModeNone, kEdgeCenter, kByPosition}));
  EXPECT_FALSE(Control(d, 104).enabled);
  EXPECT_FALSE(Control(d, 110).enabled);
  EXPECT_EQ(Control(d, 110).check, 0);
  EXPECT_FALSE(Control(d, 108).enabled) << "Width under Grid";
  EXPECT_EQ(Control(d, 105).check, 1);
  for (int id = 111; id <= 114; ++id) EXPECT_FALSE(Control(d, id).enabled) << id;
  EXPECT_FALSE(Control(d, 117).enabled) << "Distribute By for a plain alignment";
}

TEST_F(LineupTest, BothAlignsMakeLinePoint) {
  Store({kAlignToLine, kModeAlign, kEdgeExtent, kModeNone, kEdgeLow, kByPosition});
  dxwin::DialogRecord d = RunDialog("click 109\nclick 1");
  EXPECT_EQ(Stored().alignTo, kAlignToPoint);
  EXPECT_EQ(Stored().hEdge, kEdgeLow) << "Width under Point becomes Left";
  EXPECT_EQ(Control(d, 118).items[1], "Point");
  EXPECT_EQ(Control(d, 118).selection, 1);

  dxwin::ClearShown();
  d = RunDialog("click 103\nclick 1");  // horizontal Align off again
  EXPECT_EQ(Stored().alignTo, kAlignToLine);
  EXPECT_EQ(Control(d, 118).items[1], "Line");
}

TEST_F(LineupTest, DistributeByFollowsTheModes) {
  Store({kAlignToEachOther, kModeAlign, kEdgeLow, kModeNone, kEdgeLow, kByPosition});
  EXPECT_FALSE(Control(RunDialog("click 2"), 117).enabled);
  struct Row {
    const char* script;
    bool enabled;
  } rows[] = {{"click 104\nclick 2", true}, {"click 108\nclick 2", true}, {"click 110\nclick 2", true}};
  for (const Row& r : rows) {
    dxwin::ClearShown();
    dxwin::DialogRecord d = RunDialog(r.script);
    EXPECT_EQ(Control(d, 117).enabled, r.enabled) << r.script;
    EXPECT_EQ(Control(d, 123).enabled, r.enabled) << r.script;
  }
  dxwin::ClearShown();
  RunDialog("click 104\nselect 117 1\nclick 1");
  EXPECT_EQ(Stored(), (AlignSpecs{kAlignToEachOther, kModeDistribute, kEdgeLow, kModeNone, kEdgeLow, kByDrawingOrder}));
}

TEST_F(LineupTest, OkAppliesAndCancelChangesNothing) {
  std::vector<ObjectNumber> objects = Pick(MakeRects({LTWH(10, 0, 10, 10), LTWH(40, 20, 20, 10)}));
  const AlignSpecs left{kAlignToEachOther, kModeAlign, kEdgeLow, kModeNone, kEdgeLow, kByPosition};
  Store(left);
  host_->SetValueInt(HV_138, 5);
  RunDialog("click 107\nclick 2");  // Right, then Cancel
  EXPECT_EQ(Stored(), left);
  EXPECT_EQ(host_->Bounds(objects[1]).left, U(40));
  EXPECT_EQ(host_->GetValueInt(HV_138), 5) << "nothing applied";

  RunDialog("click 107\nclick 1");
  EXPECT_EQ(Stored().hEdge, kEdgeHigh);
  EXPECT_EQ(host_->Bounds(objects[0]).right, U(60));
  EXPECT_EQ(host_->Bounds(objects[1]).right, U(60));
  EXPECT_EQ(host_->GetValueInt(HV_138), 0);
  EXPECT_TRUE(host_->Leaks(tool_).empty()) << host_->LeakReport(tool_);
}

// The preview runs the engine on the four samples: aligned left, the ellipse (sample 1) and the
// rounded rectangle (sample 3) start at one x. Its GDI objects go with the dialog.
TEST_F(LineupTest, PreviewDrawsTheAlignedSamples) {
  // The preview's rounded rectangle is the one with 15-pixel corners; its ellipse is drawn into
  // the same window.
  auto lefts = [] {
    HWND preview = 0;
    int64_t round = -1, ellipse = -1;
    for (const dxwin::GdiCall& c : dxwin::GdiCalls()) {
      if (c.name == "RoundRect" && c.args.size() >= 6 && c.args[4] == 15 && c.args[5] == 15) {
        preview = c.window;
        round = c.args[0];
      }
    }
    for (const dxwin::GdiCall& c : dxwin::GdiCalls()) {
      if (c.name == "Ellipse" && c.window == preview && !c.args.empty()) ellipse = c.args[0];
    }
    return std::pair<int64_t, int64_t>{ellipse, round};
  };
  auto lineupObjects = [] {
    int n = 0;
    for (const auto& [creator, count] : dxwin::LiveGdiObjects()) {
      if (creator.find("lineup") != std::string::npos) n += count;
    }
    return n;
  };
  const int objectsBefore = lineupObjects();
  dxwin::RecordGdiCalls(true);
  Store({kAlignToEachOther, kModeNone, kEdgeLow, kModeNone, kEdgeLow, kByPosition});
  dxwin::ClearGdiCalls();
  RunDialog("click 2");
  ASSERT_GE(lefts().first, 0);
  EXPECT_NE(lefts().first, lefts().second);

  dxwin::ClearGdiCalls();
  dxwin::DialogRecord d = RunDialog("click 103\nclick 2");
  EXPECT_EQ(lefts().first, lefts().second);
  EXPECT_EQ(lineupObjects(), objectsBefore);
  std::string error;
  EXPECT_TRUE(dxwin::WriteDialogPng(d, home_ + "/dialog.png", &error)) << error;
}

TEST_F(LineupTest, NoDialogWithoutItsHandle) {
  host_->FailAllocation(1);
  std::string error;
  EXPECT_TRUE(host_->ChooseMenuCommand("Align...", &error)) << error;
  EXPECT_TRUE(dxwin::Shown().dialogs.empty());
  EXPECT_TRUE(host_->Leaks(tool_).empty()) << host_->LeakReport(tool_);
}

TEST_F(LineupTest, ReapplyUsesStoredSettings) {
  std::vector<ObjectNumber> objects = Pick(MakeRects({LTWH(10, 0, 10, 10), LTWH(40, 20, 20, 10)}));
  Store({kAlignToEachOther, kModeNone, kEdgeLow, kModeAlign, kEdgeHigh, kByPosition});
  host_->SendMessage(tool_, TM_REAPPLY);
  EXPECT_EQ(host_->Bounds(objects[0]).bottom, U(30));
  EXPECT_EQ(host_->Bounds(objects[1]).bottom, U(30));

  // Nothing selected: the setting is there, nothing moves, HV_138 is still written.
  host_->SetValueInt(HV_SELECTION_LIST, -1);
  host_->SetValueInt(HV_138, 9);
  Store({kAlignToEachOther, kModeAlign, kEdgeLow, kModeNone, kEdgeLow, kByPosition});
  host_->SendMessage(tool_, TM_REAPPLY);
  EXPECT_EQ(host_->Bounds(objects[1]).left, U(40));
  EXPECT_EQ(host_->GetValueInt(HV_138), 0);
}

TEST_F(LineupTest, PointPickSetsBothEnds) {
  std::vector<ObjectNumber> objects = Pick(MakeRects({LTWH(0, 0, 10, 20), LTWH(150, 100, 30, 4)}));
  Store({kAlignToPoint, kModeAlign, kEdgeCenter, kModeAlign, kEdgeCenter, kByPosition});
  QueueUser("press 100 80\nrelease");
  host_->SendMessage(tool_, TM_REAPPLY);
  for (ObjectNumber n : objects) {
    LongRect b = host_->Bounds(n);
    EXPECT_EQ(b.left + ((b.right - b.left) >> 1), U(100)) << n;
    EXPECT_EQ(b.top + ((b.bottom - b.top) >> 1), U(80)) << n;
  }
  EXPECT_EQ(hostapp::VisiblePrompts(*host_), 0);
}

TEST_F(LineupTest, LinePickAlignsAlongTheLine) {
  std::vector<ObjectNumber> objects = Pick(MakeRects({LTWH(60, 20, 10, 20), LTWH(0, 50, 20, 20)}));
  Store({kAlignToLine, kModeAlign, kEdgeCenter, kModeNone, kEdgeLow, kByPosition});
  QueueUser("press 0 0\nrelease\npress 100 100\nrelease");
  host_->SendMessage(tool_, TM_REAPPLY);
  EXPECT_EQ(dxtest::Text(BoundsOf(objects)), dxtest::Text(std::vector<LongRect>{LTWH(25, 20, 10, 20), LTWH(50, 50, 20, 20)}));
  EXPECT_EQ(hostapp::VisiblePrompts(*host_), 0);
}

// A line one pixel off horizontal (or vertical) puts the projection of an object's centre far
// outside the drawing: the move stops at the coordinate limit and every object keeps its size.
TEST_F(LineupTest, ALineNearlyAlongTheOtherAxisKeepsEverySize) {
  struct Case {
    const char* line;
    AlignSpecs specs;
  } cases[] = {
      {"press 0 0\nrelease\npress 400 1\nrelease", {kAlignToLine, kModeAlign, kEdgeCenter, kModeNone, kEdgeLow, kByPosition}},
      {"press 0 0\nrelease\npress 1 400\nrelease", {kAlignToLine, kModeNone, kEdgeLow, kModeAlign, kEdgeCenter, kByPosition}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    host_->CloseDocument();
    host_->NewDocument();
    std::vector<ObjectNumber> objects = Pick(MakeRects({LTWH(60, 20, 10, 20), LTWH(0, 50, 20, 30), LTWH(-300, 200, 40, 5)}));
    std::vector<LongRect> before = BoundsOf(objects);
    Store(c.specs);
    QueueUser(c.line);
    host_->SendMessage(tool_, TM_REAPPLY);
    EXPECT_TRUE(dxwin::Shown().scriptErrors.empty());
    std::vector<LongRect> after = BoundsOf(objects);
    for (size_t i = 0; i < objects.size(); ++i) {
      EXPECT_EQ(after[i].right - after[i].left, before[i].right - before[i].left) << "width of #" << objects[i];
      EXPECT_EQ(after[i].bottom - after[i].top, before[i].bottom - before[i].top) << "height of #" << objects[i];
    }
    EXPECT_NE(dxtest::Text(after), dxtest::Text(before)) << "the objects moved";
  }
}

TEST_F(LineupTest, EscapeDuringPickMovesNothingAndRestores) {
  std::vector<ObjectNumber> objects = Pick(MakeRects({LTWH(60, 20, 10, 20), LTWH(0, 50, 20, 20)}));
  std::vector<LongRect> before = BoundsOf(objects);
  host_->SetValueInt(HV_SELECTION_LIST, 1);
  Store({kAlignToLine, kModeAlign, kEdgeCenter, kModeNone, kEdgeLow, kByPosition});
  const LongPt saved{U(1), U(2)};
  for (const char* script : {"press 10 10\nrelease\nkey ESC", "key ESC"}) {
    host_->SetValueInt(HV_254, 7);
    host_->SetValueInt(HV_101, 8);
    host_->SetValue(HV_102, &saved, sizeof saved);
    QueueUser(script);
    host_->SendMessage(tool_, TM_REAPPLY);
    EXPECT_EQ(dxtest::Text(BoundsOf(objects)), dxtest::Text(before)) << script;
    EXPECT_EQ(host_->GetValueInt(HV_254), 7) << script;
    EXPECT_EQ(host_->GetValueInt(HV_101), 8) << script;
    int64_t want = 0;
    std::memcpy(&want, &saved, sizeof want);
    EXPECT_EQ(host_->GetValueInt(HV_102), want) << script;
    EXPECT_EQ(hostapp::VisiblePrompts(*host_), 0) << script;
  }
}

class LineupPaletteTest : public LineupTest {
 protected:
  void OpenPalette() {
    std::string error;
    window_ = hostapp::OpenPalette(*host_, tool_, &error);
    ASSERT_NE(window_, 0) << error;
  }
  void Click(int cell, bool twice = false) {
    std::string error;
    ASSERT_TRUE(hostapp::ClickPaletteCell(*host_, window_, cell, twice, &error)) << error;
  }
  uint16_t window_ = 0;
};

TEST_F(LineupPaletteTest, SetUpAndLayout) {
  OpenPalette();
  std::vector<hostapp::PaletteInfo> p = hostapp::Palettes(*host_);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].title, "Align");
  EXPECT_EQ(p[0].id, 149);
  EXPECT_EQ(p[0].layout, (std::vector<int16_t>{25, 7, 1, 7, 70, 24}));
  EXPECT_EQ(p[0].cells, 7);
  // Each cell shows its picture and label: dark pixels in every cell's rectangle.
  dxwin::Picture picture = dxwin::WindowPicture(window_);
  for (int cell = 0; cell < 7; ++cell) {
    int dark = 0;
    for (int y = 25 + 24 * cell; y < 25 + 24 * (cell + 1); ++y) {
      for (int x = 0; x < 70; ++x) dark += (picture.At(x, y) & 0xFF) < 0x80;
    }
    EXPECT_GT(dark, 20) << "cell " << cell + 1;
  }
  std::string error;
  EXPECT_TRUE(dxwin::WritePng(picture, home_ + "/palette.png", &error)) << error;
  // Opening it again brings the same palette back.
  EXPECT_EQ(hostapp::OpenPalette(*host_, tool_, &error), window_);
}

TEST_F(LineupPaletteTest, CellsAlign) {
  std::vector<ObjectNumber> objects = Pick(MakeRects({LTWH(10, 0, 10, 10), LTWH(40, 30, 20, 10), LTWH(100, 60, 6, 6)}));
  Store({kAlignToDocument, kModeDistribute, kEdgeExtent, kModeDistribute, kEdgeExtent, kByDrawingOrder});
  OpenPalette();
  Click(7);  // Bottom, against each other: the set-up chose Each Other
  for (ObjectNumber n : objects) EXPECT_EQ(host_->Bounds(n).bottom, U(66)) << n;
  EXPECT_EQ(Stored(), (AlignSpecs{kAlignToEachOther, kModeNone, kEdgeExtent, kModeAlign, kEdgeHigh, kByDrawingOrder}));
  Click(1);
  for (ObjectNumber n : objects) EXPECT_EQ(host_->Bounds(n).left, U(10)) << n;
  EXPECT_EQ(host_->Bounds(objects[2]).bottom, U(66)) << "the vertical axis is left alone";
}

TEST_F(LineupPaletteTest, ClickWithNothingSelectedStoresOnly) {
  std::vector<ObjectNumber> objects = Pick(MakeRects({LTWH(10, 0, 10, 10), LTWH(40, 30, 20, 10)}));
  host_->Select({});
  host_->SetValueInt(HV_SELECTION_LIST, -1);
  OpenPalette();
  Click(3);
  EXPECT_EQ(Stored(), (AlignSpecs{kAlignToEachOther, kModeAlign, kEdgeHigh, kModeNone, kEdgeLow, kByPosition}));
  EXPECT_EQ(host_->Bounds(objects[0]).left, U(10));
}

// A double-click runs the dialog; Cancel must not change what the palette applies next.
TEST_F(LineupPaletteTest, CancelledDialogKeepsThePalettesSettings) {
  std::vector<ObjectNumber> objects = Pick(MakeRects({LTWH(10, 0, 10, 10), LTWH(40, 30, 20, 10)}));
  OpenPalette();
  QueueUser("select 118 2\nclick 2");  // Grid, then Cancel
  Click(1, true);
  ASSERT_FALSE(dxwin::Shown().dialogs.empty());
  EXPECT_EQ(dxwin::Shown().dialogs.back().caption, "Alignment Specifications");
  // The double-click's first click aligned left against each other already; a further click on
  // Right must also use Each Other, not the cancelled Grid (which would move nothing here).
  Click(3);
  EXPECT_EQ(host_->Bounds(objects[0]).right, U(30));
  EXPECT_EQ(Stored().alignTo, kAlignToEachOther);

  // OK takes the dialog's settings into the palette.
  QueueUser("select 118 2\nclick 1");
  Click(1, true);
  EXPECT_EQ(Stored().alignTo, kAlignToGrid);
}

// As a user does it, at zoom 2 scrolled to (10, 30): three shapes at different heights, all
// picked, lined up by their tops from the palette's Top cell. Window pixel = (unit - scroll) * 2,
// so the common top y 40 is pixel row 20.
TEST_F(LineupPaletteTest, PaletteAlignsARowThroughAScriptAtAZoomedScrolledView) {
  const std::string out = Run(
      "view 2 10 30\n"
      "create rect 20 60 60 100\n"
      "create oval 70 40 110 80\n"
      "create roundrect 120 75 160 120\n"
      "pick all\n"
      "palette Alin\n"
      "palette click 5\n");
  EXPECT_NE(out.find("palette \"Align\" with 7 cells"), std::string::npos) << out;
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  ASSERT_EQ(layer.size(), 3u);
  EXPECT_EQ(dxtest::Text(BoundsOf(layer)),
            dxtest::Text(std::vector<LongRect>{LTWH(20, 40, 40, 40), LTWH(70, 40, 40, 40), LTWH(120, 40, 40, 45)}));
  // The palette is a window of its own: the drawing shows only the three shapes, their tops on
  // row 20 (the rectangle's edge runs along it), nothing above.
  const dxtest::Image image = Render(320, 200);
  EXPECT_GT(image.InkIn(25, 19, 95, 22), 50) << "the rectangle's top edge " << image.path;
  EXPECT_GT(image.InkIn(215, 19, 295, 22), 50) << "the rounded rectangle's top edge " << image.path;
  EXPECT_GT(image.InkIn(150, 19, 170, 24), 0) << "the oval's top " << image.path;
  EXPECT_EQ(image.InkIn(0, 0, 320, 18), 0) << image.path;
}

}  // namespace
}  // namespace lineup
