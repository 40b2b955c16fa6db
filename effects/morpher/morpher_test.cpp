// The blend tool driven through the real host: its settings and menu item, the dialog, the
// blends of shapes, paths and groups with their attributes, and undo, redo and forget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/object.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/host.h"
#include "hostapp/testing/kit.h"
#include "hostapp/undo.h"
#include "inks/inks.h"
#include "morpher.h"

namespace {

using namespace dxtest;
using morpher::BlendSettings;

class MorpherTest : public ToolKit<morpher::kSignature> {
 protected:
  BlendSettings* Settings() { return static_cast<BlendSettings*>(HostLockHandle(ToolData(tool_))); }

  std::vector<ObjectNumber> Layer() { return host_->LayerObjects(); }

  // The blend at once with the present settings (the repeat of the last blend).
  void BlendNow(int16_t shapes, int16_t start, int16_t stop) {
    BlendSettings* s = Settings();
    s->shapes = static_cast<uint16_t>(shapes);
    s->startPercent = start;
    s->stopPercent = stop;
    QueueUser("click 1");
    std::string error;
    ASSERT_TRUE(host_->ChooseMenuCommand("Blend", &error)) << error;
  }

  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : dxwin::Shown().messageBoxes) out.push_back(m.text);
    return out;
  }
};

// ---- settings and the menu item -----------------------------------------------------------------

TEST_F(MorpherTest, StartsWithTheDefaultsAndItsMenuItem) {
  ExpectDescriptor(tool_, 0, 0x10440200, 0x00000022);
  const BlendSettings* s = Settings();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->colourMethod, 1);
  EXPECT_EQ(s->colourRate, 1);
  EXPECT_EQ(s->positionRate, 1);
  EXPECT_EQ(s->shapes, 15);
  EXPECT_EQ(s->startPercent, 6);
  EXPECT_EQ(s->stopPercent, 94);
  EXPECT_EQ(s->pointToPoint, 0);
  const struct {
    int16_t shapes, start, stop;
  } cases[] = {{15, 6, 94}, {3, 25, 75}, {1, 50, 50}, {999, 0, 100}, {4, 20, 80}};
  for (const auto& c : cases) {
    int16_t start = 0, stop = 0;
    morpher::DefaultPercents(c.shapes, &start, &stop);
    EXPECT_EQ(start, c.start) << c.shapes;
    EXPECT_EQ(stop, c.stop) << c.shapes;
  }
}

TEST_F(MorpherTest, TheItemIsEnabledForTwoOrMorePathsOnly) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 10, 10)), b = MakeOval(LTRB(20, 0, 30, 10));
  ObjectNumber c = MakePolygon({XY(40, 0), XY(50, 0), XY(45, 8), XY(40, 0)});
  ObjectNumber link = MakeRect(LTRB(60, 0, 70, 10));
  host_->Header(link)->kind = OBJ_TOOL;
  host_->Header(link)->owner = morpher::kConnectorOwner;
  ObjectNumber m1 = MakeRect(LTRB(0, 40, 5, 45)), m2 = MakeRect(LTRB(10, 40, 15, 45));
  ObjectNumber group = MakeGroup({m1, m2});
  ObjectNumber n1 = MakeRect(LTRB(0, 60, 5, 65)), n2 = MakeRect(LTRB(10, 60, 15, 65));
  host_->Header(n2)->kind = OBJ_TOOL;
  host_->Header(n2)->owner = morpher::kConnectorOwner;
  ObjectNumber bad = MakeGroup({n1, n2});
  ObjectNumber text = MakeText(LTRB(0, 80, 40, 90), "abc");
  const struct {
    const char* name;
    std::vector<ObjectNumber> selection;
    bool enabled;
  } cases[] = {
      {"two shapes", {a, b}, true},      {"three paths", {a, b, c}, true},
      {"one object", {a}, false},        {"a smart line", {a, link}, false},
      {"a group of paths", {group, a}, true}, {"a smart line in a group", {bad, a}, false},
      {"a text", {a, text}, false},      {"nothing", {}, false},
  };
  for (const auto& c : cases) {
    Pick(c.selection);
    std::string error;
    if (c.enabled) QueueUser("click 2");  // the dialog opens and is cancelled
    EXPECT_EQ(host_->ChooseMenuCommand("Blend", &error), c.enabled) << c.name << ": " << error;
  }
}

// ---- the rate curves -----------------------------------------------------------------------------

TEST_F(MorpherTest, RateCurvesAtTheQuarters) {
  const Fixed q[] = {0, 0x4000, 0x8000, 0xC000, 0x10000};
  auto w = [](Fixed t) { return HostFractCosine(HostFixedMultiply(t, 0x00032440)) >> 14; };
  for (Fixed t : q) {
    EXPECT_EQ(morpher::RateCurve(1, t), t);
    EXPECT_EQ(morpher::RateCurve(2, t), HostFixedMultiply(t, t));
    EXPECT_EQ(morpher::RateCurve(3, t), 0x10000 - HostFixedMultiply(0x10000 - t, 0x10000 - t));
    EXPECT_EQ(morpher::RateCurve(4, t), (t - ((0x10000 - w(t)) >> 2)) * 2);
    EXPECT_EQ(morpher::RateCurve(5, t), (0x10000 - w(t)) >> 1);
    EXPECT_EQ(morpher::RateCurve(9, t), t) << "an unknown code is constant";
  }
  // The exact values where they are exact.
  const struct {
    int16_t rate;
    Fixed at[5];
  } table[] = {
      {1, {0, 0x4000, 0x8000, 0xC000, 0x10000}},
      {2, {0, 0x1000, 0x4000, 0x9000, 0x10000}},
      {3, {0, 0x7000, 0xC000, 0xF000, 0x10000}},
  };
  for (const auto& row : table) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(morpher::RateCurve(row.rate, q[i]), row.at[i]) << row.rate << " " << i;
  }
  for (int16_t rate : {4, 5}) {
    EXPECT_NEAR(morpher::RateCurve(rate, 0), 0, 2);
    EXPECT_NEAR(morpher::RateCurve(rate, 0x8000), 0x8000, 2);
    EXPECT_NEAR(morpher::RateCurve(rate, 0x10000), 0x10000, 2);
  }
  EXPECT_NEAR(morpher::RateCurve(5, 0x4000), 0x10000 * (1 - 0.70710678) / 2, 2);
  EXPECT_NEAR(morpher::RateCurve(4, 0x4000), 0x10000 * (0.5 - (1 - 0.70710678) / 2), 3);
}

// ---- blends --------------------------------------------------------------------------------------

TEST_F(MorpherTest, TwoRectanglesAtTheDefaults) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 20, 10)), b = MakeRect(LTRB(100, 50, 160, 90));
  const LongRect ra = host_->Bounds(a), rb = host_->Bounds(b);
  Pick({a, b});
  BlendNow(15, 6, 94);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 17u);
  EXPECT_EQ(layer.front(), a);
  EXPECT_EQ(layer.back(), b);
  const Fixed s = HostFixedRatio(6, 100), e = HostFixedRatio(94, 100);
  for (int i = 0; i < 15; ++i) {
    ObjectNumber w = layer[static_cast<size_t>(i) + 1];
    EXPECT_EQ(host_->Header(w)->kind, OBJ_RECT);
    const Fixed t = s + HostFixedMultiply(HostFixedRatio(static_cast<int16_t>(i), 14), e - s);
    const LongRect want{ra.top + HostFixedMultiply(rb.top - ra.top, t), ra.left + HostFixedMultiply(rb.left - ra.left, t),
                        ra.bottom + HostFixedMultiply(rb.bottom - ra.bottom, t),
                        ra.right + HostFixedMultiply(rb.right - ra.right, t)};
    EXPECT_EQ(host_->Bounds(w), want) << i;
  }
  std::vector<ObjectNumber> sel = host_->Selection();
  EXPECT_EQ(sel.size(), 17u);
  EXPECT_TRUE(Messages().empty());
  ExpectSoundDocument();
}

TEST_F(MorpherTest, RectangleIntoOvalPassesThroughARoundedRectangle) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 40, 20)), b = MakeOval(LTRB(100, 0, 140, 40));
  Pick({a, b});
  BlendNow(3, 0, 100);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 5u);
  EXPECT_EQ(host_->Header(layer[1])->kind, OBJ_RECT);
  EXPECT_EQ(host_->Bounds(layer[1]), host_->Bounds(a));
  EXPECT_EQ(host_->Header(layer[2])->kind, OBJ_CURVE);
  EXPECT_EQ(host_->Bounds(layer[2]), LTRB(50, 0, 90, 30));
  EXPECT_EQ(host_->Header(layer[3])->kind, OBJ_OVAL);
  EXPECT_EQ(host_->Bounds(layer[3]), host_->Bounds(b));
  std::vector<ObjectNumber> sel = host_->Selection();
  std::sort(sel.begin(), sel.end());
  std::sort(layer.begin(), layer.end());
  EXPECT_EQ(sel, layer) << "A and B are selected with the shapes";
}

TEST_F(MorpherTest, StackingBeyondTheObjects) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 10, 10)), b = MakeRect(LTRB(100, 0, 110, 10));
  Pick({a, b});
  BlendNow(5, -50, 150);  // steps at -50, 0, 50, 100, 150 %
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 7u);
  std::vector<double> lefts;
  for (ObjectNumber o : layer) lefts.push_back(Units(host_->Bounds(o).left));
  EXPECT_EQ(lefts, (std::vector<double>{-50, 0, 0, 50, 100, 100, 150}));
  EXPECT_EQ(layer[1], a);
  EXPECT_EQ(layer[5], b);
  EXPECT_EQ(host_->Selection().size(), 5u) << "A and B stay unselected beyond 0 ... 100 %";
}


// ---- the dialog ----------------------------------------------------------------------------------

TEST_F(MorpherTest, TheDialogReadsAndBoundsItsNumbers) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 10, 10)), b = MakeRect(LTRB(100, 0, 110, 10));
  Pick({a, b});
  struct Case {
    const char* name;
    std::string actions;
    int16_t shapes, start, stop;
    size_t beeps;
  };
  const Case cases[] = {
      {"shapes 3 give new defaults", "type 104 \"3\"\nclick 1", 3, 25, 75, 0},
      {"shapes 0 becomes 1", "type 104 \"0\"\nclick 1", 1, 50, 50, 1},
      {"shapes 1000 becomes 999", "type 104 \"1000\"\nclick 1", 999, 0, 100, 1},
      {"start -2000 becomes -1000", "type 104 \"15\"\ntype 105 \"-2000\"\nclick 1", 15, -1000, 94, 1},
      {"stop 5000 becomes 1000", "type 106 \"5000\"\nclick 1", 15, -1000, 1000, 1},
  };
  for (const Case& c : cases) {
    const size_t before = dxwin::Shown().beeps.size();
    dxwin::DialogRecord d = OpenDialog(tool_, c.actions, TM_MENU_COMMAND);
    EXPECT_EQ(d.caption, "Blend Specifications") << c.name;
    const BlendSettings* s = Settings();
    EXPECT_EQ(s->shapes, c.shapes) << c.name;
    EXPECT_EQ(s->startPercent, c.start) << c.name;
    EXPECT_EQ(s->stopPercent, c.stop) << c.name;
    EXPECT_EQ(dxwin::Shown().beeps.size() - before, c.beeps) << c.name;
    Run("undo\n");  // the blend is taken back before the next case
  }
  // The edit shows the bound it took.
  dxwin::DialogRecord d = OpenDialog(tool_, "type 104 \"0\"\nclick 2", TM_MENU_COMMAND);
  for (const auto& control : d.controls) {
    if (control.id == 104) {
      EXPECT_EQ(control.text, "1");
    }
  }
}

TEST_F(MorpherTest, PointToPointIsIndeterminateForThreeObjects) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 10, 10)), b = MakeRect(LTRB(50, 0, 60, 10)), c = MakeRect(LTRB(100, 0, 110, 10));
  Settings()->pointToPoint = 1;
  Pick({a, b, c});
  dxwin::DialogRecord d = OpenDialog(tool_, "click 107\nclick 1", TM_MENU_COMMAND);
  int check = -1;
  std::vector<std::string> methods;
  for (const auto& control : d.controls) {
    if (control.id == 107) check = control.check;
    if (control.id == 111) methods = control.items;
  }
  EXPECT_EQ(check, 2) << "indeterminate, and the click does not toggle it";
  EXPECT_EQ(methods, (std::vector<std::string>{"RGB Values", "HSL Values", "Palette Colors"}));
  EXPECT_EQ(Settings()->pointToPoint, 0);
  // Two objects: the box toggles.
  Run("undo\n");
  Pick({a, b});
  d = OpenDialog(tool_, "click 107\nclick 2", TM_MENU_COMMAND);
  for (const auto& control : d.controls) {
    if (control.id == 107) {
      EXPECT_EQ(control.check, 1);
    }
  }
}

// ---- undo ----------------------------------------------------------------------------------------

TEST_F(MorpherTest, UndoRedoAndForgetThroughTheScript) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 20, 10)), b = MakeOval(LTRB(100, 50, 160, 90));
  ObjectNumber c = MakePolygon({XY(0, 100), XY(30, 100), XY(15, 130), XY(0, 100)});
  Pick({a, b, c});
  const std::string before = DrawingBytes();
  const std::vector<ObjectNumber> selection = host_->Selection();
  Settings()->shapes = 4;
  morpher::DefaultPercents(4, &Settings()->startPercent, &Settings()->stopPercent);
  Run("click 1\nchoose \"Blend\"\n");
  const std::string blended = DrawingBytes();
  const std::vector<ObjectNumber> blendedSelection = host_->Selection();
  EXPECT_EQ(host_->LayerObjects().size(), 3u + 8u);
  EXPECT_EQ(hostapp::UndoOwner(*host_), morpher::kSignature);
  Run("undo\n");
  EXPECT_EQ(DrawingBytes(), before);
  EXPECT_EQ(host_->Selection(), selection);
  Run("undo\n");
  EXPECT_EQ(DrawingBytes(), blended);
  EXPECT_EQ(host_->Selection(), blendedSelection);
  Run("undo\n");
  EXPECT_EQ(DrawingBytes(), before);
  // A host action forgets the step: the objects the undo took out are disposed, once.
  Run("create rect 200 200 210 210\n");
  ExpectSoundDocument("after the forget");
  EXPECT_EQ(host_->LayerObjects().size(), 4u);
  Run("undo\n");  // the host's own step
  EXPECT_EQ(DrawingBytes(), before);
}

TEST_F(MorpherTest, UndoAfterOtherActions) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 20, 10)), b = MakeRect(LTRB(100, 50, 160, 90));
  Pick({a, b});
  BlendNow(3, 25, 75);
  const std::string blended = DrawingBytes();
  // Moving the results is a host step: the blend's step is forgotten and only the move undoes.
  Run("offset 5 5\n");
  Run("undo\n");
  EXPECT_EQ(DrawingBytes(), blended);
  Run("undo\n");  // the move again: the blend cannot come back
  EXPECT_NE(DrawingBytes(), blended);
  EXPECT_EQ(hostapp::UndoOwner(*host_), hostapp::kHostStepOwner);
  ExpectSoundDocument();
  // A second blend forgets the first (its own step).
  Pick({a, b});
  BlendNow(2, 0, 100);
  Run("undo\n");
  Run("create rect 0 200 10 210\n");

  ExpectSoundDocument();
}

TEST_F(MorpherTest, AFailedUndoHandleResizeReportsMemory) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 20, 10)), b = MakeRect(LTRB(100, 50, 160, 90));
  Pick({a, b});
  Settings()->shapes = 1;
  Settings()->startPercent = Settings()->stopPercent = 50;
  // The resize of the undo handle is the last allocation of the command: fail each one in turn
  // until the command runs through, and check that every failure is reported and leaves a sound
  // document.
  for (int k = 1; k < 40; ++k) {
    const std::string before = DrawingBytes();
    host_->FailAllocation(k);
    ExpectHostFailures();
    Run("click 1\nchoose \"Blend\"\n");
    const bool failed = !host_->FailAllocationPending();
    host_->FailAllocation(0);
    ExpectSoundDocument("failure " + std::to_string(k));
    if (!failed) break;
    Run("undo\n");
  }
}
}  // namespace
