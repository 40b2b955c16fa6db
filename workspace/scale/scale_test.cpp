// The scale tool on the real host: the size arithmetic, the dialog under a scripted user (its
// two forms, the row rules, the limits and messages), the scaling of each object or of the
// selection as one, pens and type following, undo, and a dxhost session.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "dialog_testing.h"
#include "dxwin/script.h"
#include "dxwin/shown_count.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "scale_settings.h"

namespace scale {
namespace {

using dxtest::LTRB;
using dxtest::U;

TEST(ScaleArithmetic, RatiosAndLimits) {
  // A small denominator does not overflow on the way: 500 / 0.01 x 0.01 is 500.
  const Fixed hundredth = 655;  // 0.01 as typed
  EXPECT_EQ(RatioSize(U(500), hundredth, hundredth), U(500));
  EXPECT_EQ(RatioSize(U(300), 2 * kOne, 3 * kOne), U(200));
  EXPECT_EQ(RatioSize(U(30000), 10 * kOne, kOne), INT32_MAX);  // only the result saturates
  EXPECT_EQ(RatioOf(kOne, 0), INT32_MAX);
  for (Fixed ok : {kMinFactor, kOne, kMaxFactor}) EXPECT_TRUE(InRange(ok)) << ok;
  for (Fixed bad : {0, kMinFactor - 1, kMaxFactor + 1, -kOne}) EXPECT_FALSE(InRange(bad)) << bad;
  // The right and bottom stop at the coordinate range; the top-left stays.
  EXPECT_EQ(KeepTopLeft(LTRB(10, 20, 30, 40), INT32_MAX, U(5)), (LongRect{U(20), U(10), U(25), INT32_MAX}));
}

class ScaleTest : public dxtest::ToolKit<FourCC("SclM")> {
 protected:
  dxwin::DialogRecord RunDialog(const std::string& actions) {
    dxwin::ClearShown();
    QueueUser(actions);
    return dxws::testing::ChooseAndRecord(*host_, "Scale...");
  }
  Fixed ValueOf(int selector) { return static_cast<Fixed>(host_->GetValueInt(selector)); }
  static const dxwin::ControlRecord& Control(const dxwin::DialogRecord& d, int id) { return dxws::testing::Control(d, id); }
  static Fixed Width(const LongRect& r) { return r.right - r.left; }
  static Fixed Height(const LongRect& r) { return r.bottom - r.top; }
};

TEST_F(ScaleTest, MenuItemFollowsTheSelection) {
  ExpectDescriptor(tool_, 0, 0x10440200, 0x0000000A);
  std::string error;
  EXPECT_FALSE(host_->ChooseMenuCommand("Scale...", &error));  // nothing selected: greyed
  Pick({MakeRect(LTRB(0, 0, 10, 10))});
  RunDialog("click 2");
}

// Two objects through the dialog, each about its own top-left: both forms, the four axis choices.
TEST_F(ScaleTest, FormsAndAxes) {
  struct Row {
    const char* name;
    const char* actions;
    Fixed width, height;  // of the 60 x 30 rectangle afterwards
  } rows[] = {
      {"50 % both", "type 10 \"50\"\nclick 1", U(30), U(15)},
      {"50 % across", "click 8\ntype 11 \"50\"\nclick 1", U(30), U(30)},
      {"50 % down", "click 9\ntype 12 \"50\"\nclick 1", U(60), U(15)},
      {"across 50 %, down 200 %", "click 8\nclick 9\ntype 11 \"50\"\ntype 12 \"200\"\nclick 1", U(30), U(60)},
      {"2 / 3 both", "click 4\ntype 10 \"2\"\ntype 13 \"3\"\nclick 1", U(40), U(20)},
      {"2 / 3 across", "click 4\nclick 8\ntype 11 \"2\"\ntype 14 \"3\"\nclick 1", U(40), U(30)},
      {"1 / 2 down", "click 4\nclick 9\ntype 12 \"1\"\ntype 15 \"2\"\nclick 1", U(60), U(15)},
      {"3 / 2 both ways", "click 4\nclick 8\nclick 9\ntype 11 \"3\"\ntype 14 \"2\"\ntype 12 \"3\"\ntype 15 \"2\"\nclick 1", U(90), U(45)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(host_->NewDocument());
    Send(tool_, TM_INIT, 0, 0);  // the stored settings start again
    const ObjectNumber a = MakeRect(LTRB(10, 20, 70, 50));
    const ObjectNumber b = MakeOval(LTRB(100, 40, 160, 70));
    Pick({a, b});
    RunDialog(row.actions);
    EXPECT_EQ(host_->Bounds(a), (LongRect{U(20), U(10), U(20) + row.height, U(10) + row.width}));
    EXPECT_EQ(host_->Bounds(b), (LongRect{U(40), U(100), U(40) + row.height, U(100) + row.width}));
  }
}

// With the "Resize Multiple Objects" preference the selection scales as one about its top-left.
TEST_F(ScaleTest, SelectionAsOne) {
  host_->SetValueInt(HV_230, 0x40);
  const ObjectNumber a = MakeRect(LTRB(10, 20, 70, 50));
  const ObjectNumber b = MakeRect(LTRB(110, 60, 170, 90));
  Pick({a, b});
  RunDialog("type 10 \"50\"\nclick 1");
  EXPECT_EQ(host_->Bounds(a), LTRB(10, 20, 40, 35));
  EXPECT_EQ(host_->Bounds(b), LTRB(60, 40, 90, 55));
}

// Pens follow with "Scale Pen Size" and type with "Scale Text Size"; afterwards the host values
// are back at rest whatever the dialog gave.
TEST_F(ScaleTest, PensAndTypeFollowOrNot) {
  for (bool follow : {true, false}) {
    SCOPED_TRACE(follow);
    ASSERT_TRUE(host_->NewDocument());
    const ObjectNumber r = MakeRect(LTRB(10, 10, 110, 60));
    host_->Header(r)->penWidth = 4;
    host_->Header(r)->penHeight = 6;
    const ObjectNumber t = MakeText(LTRB(10, 80, 200, 120), "Type");
    Run("text open " + std::to_string(t) + "\ntext select 0 4\ntext style size 24\ntext end\n");
    Pick({r, t});
    RunDialog(std::string(follow ? "" : "click 5\nclick 6\n") + "type 10 \"50\"\nclick 1");
    EXPECT_EQ(host_->Header(r)->penWidth, follow ? 2 : 4);
    EXPECT_EQ(host_->Header(r)->penHeight, follow ? 3 : 6);
    const std::string shown = Run("text show " + std::to_string(t) + "\n");
    EXPECT_NE(shown.find(follow ? " 12 style" : " 24 style"), std::string::npos) << shown;
    EXPECT_EQ(ValueOf(HV_232), 0);
    EXPECT_EQ(ValueOf(HV_162), 0);
    EXPECT_EQ(ValueOf(HV_163), 1);
  }
  RunDialog("click 2");
  EXPECT_EQ(ValueOf(HV_163), 1);
}

// The dialog's rules: the 100 % shortcut, the limit while typing, the messages at OK, the rows,
// and a change of form showing the stored values.
TEST_F(ScaleTest, DialogRules) {
  const ObjectNumber r = MakeRect(LTRB(0, 0, 100, 50));
  Pick({r});
  // Row 1 at 100 %: closes, scales nothing, even with row 2 out of range (its message first).
  host_->SetValueInt(HV_163, 7);
  dxwin::DialogRecord d = RunDialog("type 11 \"0\"\nclick 1\nanswer ok");
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(host_->Bounds(r), LTRB(0, 0, 100, 50));
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "Scaling factor out of range.");
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].caption, "Scale Error");
  EXPECT_EQ(ValueOf(HV_163), 1);  // not written at OK, reset after the command
  // Typing 1500 beeps and leaves 1000; 0 % at OK shows the message, puts 1000 and keeps the
  // settings from before; the dialog stays until Cancel.
  const uint64_t beeps = dxwin::BeepsHeard();
  d = RunDialog("type 10 \"1500\"\nclick 2");
  EXPECT_GT(dxwin::BeepsHeard(), beeps);
  EXPECT_EQ(Control(d, 10).text, "1000");
  d = RunDialog("type 10 \"0\"\nclick 1\nanswer ok\nclick 2");
  EXPECT_EQ(Control(d, 10).text, "1000");
  EXPECT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  d = RunDialog("click 2");
  EXPECT_EQ(Control(d, 10).text, "100");  // the settings from before that OK
  // A ratio 1 / 0: the message, the edit unchanged.
  d = RunDialog("click 4\ntype 10 \"1\"\ntype 13 \"0\"\nclick 1\nanswer ok\nclick 2");
  EXPECT_EQ(Control(d, 13).text, "0");
  EXPECT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  // Unchecking the only per-axis box leaves it checked; row 1 excludes rows 2 and 3.
  d = RunDialog("click 8\nclick 8\nclick 2");
  EXPECT_EQ(Control(d, 8).check, 1);
  EXPECT_EQ(Control(d, 7).check, 0);
  d = RunDialog("click 8\nclick 7\nclick 2");
  EXPECT_EQ(Control(d, 7).check, 1);
  EXPECT_EQ(Control(d, 8).check, 0);
  // A typed percentage, then ratio and back: the stored one shows again.
  d = RunDialog("type 10 \"25\"\nclick 4\nclick 3\nclick 2");
  EXPECT_EQ(Control(d, 10).text, "100");
  EXPECT_EQ(host_->Bounds(r), LTRB(0, 0, 100, 50));
}

// The two faults: a ratio over a small denominator, a factor that would leave the range.
TEST_F(ScaleTest, NoOverflowOnTheWay) {
  const ObjectNumber r = MakeRect(LTRB(0, 0, 500, 100));
  Pick({r});
  RunDialog("click 4\ntype 10 \"0.01\"\ntype 13 \"0.01\"\nclick 1");
  EXPECT_EQ(host_->Bounds(r), LTRB(0, 0, 500, 100));
  const ObjectNumber big = MakeRect(LTRB(0, 0, 10000, 10000));
  Pick({big});
  RunDialog("click 3\ntype 10 \"1000\"\nclick 1");
  const LongRect b = host_->Bounds(big);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.right, INT32_MAX);
  EXPECT_EQ(b.bottom, INT32_MAX);
}

TEST_F(ScaleTest, UndoGivesBackSizesAndPens) {
  const std::vector<ObjectNumber> objects = MakeRects({LTRB(0, 0, 40, 40), LTRB(50, 0, 90, 40), LTRB(100, 0, 140, 40)});
  for (ObjectNumber n : objects) host_->Header(n)->penWidth = 8;
  Pick(objects);
  const std::string before = DrawingBytes();
  RunDialog("type 10 \"50\"\nclick 1");
  const std::string after = DrawingBytes();
  EXPECT_EQ(host_->Header(objects[2])->penWidth, 4);
  UndoLast();
  EXPECT_EQ(DrawingBytes(), before);
  UndoLast();
  EXPECT_EQ(DrawingBytes(), after);
}

// The dialog in both forms: the controls the form does not use lie beyond the right edge.
TEST_F(ScaleTest, DialogForms) {
  Pick({MakeRect(LTRB(0, 0, 10, 10))});
  const std::string dir = PictureDir();
  const dxwin::DialogRecord percent = RunDialog("click 2");
  Run("shown " + dir + "/ScaleTest.DialogForms-percent.png\n");
  const dxwin::DialogRecord ratio = RunDialog("click 4\nclick 2");
  Run("shown " + dir + "/ScaleTest.DialogForms-ratio.png\n");
  const int width = percent.rect.right - percent.rect.left;
  for (int id : {13, 16}) EXPECT_GE(Control(percent, id).rect.left, width) << id;
  EXPECT_LT(Control(percent, 22).rect.right, width);
  EXPECT_GE(Control(ratio, 22).rect.left, width);
  for (int id : {13, 16}) EXPECT_LT(Control(ratio, id).rect.right, width) << id;
  EXPECT_EQ(Control(percent, 10).rect.left - Control(ratio, 10).rect.left, 25);
  EXPECT_GT(dxtest::LoadPng(dir + "/ScaleTest.DialogForms-ratio.png").Ink(), 500);
}

// The user's session at zoom 0.5, scrolled: two shapes and a text halved with pens and type.
TEST_F(ScaleTest, ScriptAtAZoomedScrolledView) {
  const std::string dir = PictureDir();
  Run("view 0.5 -40 -20\n"
      "create rect 20 20 220 120\n"
      "create oval 260 20 460 220\n"
      "text new 20 260 400 320\n"
      "text type \"Scaled\"\n"
      "text end\n"
      "pick all\n"
      "set pen 6 6\n"
      "render " + dir + "/ScaleTest.ScriptAtAZoomedScrolledView-before.png 300 220\n"
      "type 10 \"50\"\n"
      "click 1\n"
      "choose \"Scale...\"\n");
  const std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(host_->Bounds(objects[0]), LTRB(20, 20, 120, 70));
  EXPECT_EQ(host_->Bounds(objects[1]), LTRB(260, 20, 360, 120));
  const dxtest::Image image = Render(300, 220);
  // The rectangle's right edge now at 120 units: (120 + 40) / 2 = 80 pixels; nothing at its old 220.
  EXPECT_GT(image.InkIn(78, 25, 83, 40), 3) << image.path;
  EXPECT_EQ(image.InkIn(125, 25, 132, 40), 0) << image.path;
}

TEST_F(ScaleTest, NoFailureHalfDoesAScale) {
  const std::string setup = "create rect 10 10 40 30\ncreate oval 50 10 80 30\npick all\n";
  SweepFailures({
      {"percentage", setup, "type 10 \"50\"\nclick 1\nchoose \"Scale...\"\n"},
      {"ratio", setup, "click 4\ntype 10 \"2\"\ntype 13 \"3\"\nclick 1\nchoose \"Scale...\"\n"},
      {"undo", setup + "type 10 \"50\"\nclick 1\nchoose \"Scale...\"\n", "undo\n"},
  });
}

}  // namespace
}  // namespace scale
