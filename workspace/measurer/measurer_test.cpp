// The ruler settings on the real host: the scale and marker arithmetic, the dialog under a
// scripted user (the host values it leaves, the scale rules, the marker, the six rulers), the
// rulers' unit in the other tools' length fields, and a dxhost session.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_testing.h"
#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "dxwin/shown_count.h"
#include "host/dash.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "ruler_rules.h"
#include "win/user.h"

namespace measurer {
namespace {

using dxtest::U;

// A dialog's picture has its frame and caption around the client area.
constexpr int kFrameX = 4, kFrameY = 4 + 19;

class RulerRulesTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
};

TEST_F(RulerRulesTest, LevelsScaleAndMarker) {
  struct LevelCase {
    int16_t minor, a, b;
  } levels[] = {{2, 3, 0}, {4, 2, 1}, {8, 1, 2}, {16, 0, 3}, {3, 0, 0}, {32, 0, 0}};
  for (const LevelCase& c : levels) {
    EXPECT_EQ(LevelsOf(c.minor).a, c.a) << c.minor;
    EXPECT_EQ(LevelsOf(c.minor).b, c.b) << c.minor;
  }

  struct ScaleCase {
    bool editedX;
    double x, y;      // as typed
    bool mended;
    double wantX, wantY;
  } scales[] = {
      {false, 1, 30000, true, 1, 20000},   // y / x above 20000: y brought to x x 20000
      {true, 1, 30000, true, 1.5, 30000},  // the same met in edit 203: x = y / 20000
      {true, 500, 1, true, 445, 1},        // x / y above 445: x to 445 y, not to the other extreme
      {false, 500, 1, true, 500, 500.0 / 445},
      {false, 1, 20000, false, 1, 20000},  // the limits themselves are allowed
      {true, 445, 1, false, 445, 1},
      {true, 0, 5, false, 0, 5},  // a zero is not a scale to mend
  };
  for (const ScaleCase& c : scales) {
    Fixed x = U(c.x), y = U(c.y);
    EXPECT_EQ(MendScale(c.editedX, &x, &y), c.mended) << c.x << " = " << c.y;
    EXPECT_NEAR(dxtest::Units(x), c.wantX, 0.001) << c.x << " = " << c.y;
    EXPECT_NEAR(dxtest::Units(y), c.wantY, 0.001) << c.x << " = " << c.y;
  }

  // One unit 72 pixels long: from 54 pixels on whole units, below that 1/2, 1/4, ...
  struct MarkerCase {
    int16_t pixels;
    double major;
  } marks[] = {{200, 3}, {110, 2}, {100, 1}, {55, 1}, {54, 0.5}, {28, 0.5}, {27, 0.25}, {15, 0.25}, {14, 0.125}, {0, 7}};
  for (const MarkerCase& c : marks) {
    EXPECT_NEAR(dxtest::Units(MajorFromMarker(c.pixels, U(72), U(7))), c.major, 1e-4) << c.pixels;
  }
  EXPECT_EQ(MajorFromMarker(40, 0, U(3)), U(3)) << "no unit length: nothing changes";
}

class MeasurerTest : public dxtest::ToolKit<FourCC("RulM")> {
 protected:
  dxwin::DialogRecord RunDialog(const std::string& actions) {
    dxwin::ClearShown();
    QueueUser(actions);
    return dxws::testing::ChooseAndRecord(*host_, "Rulers...");
  }
  template <typename T>
  T Get(int selector) {
    T v{};
    Call(HostGetSetValue.kNumber, {selector, reinterpret_cast<intptr_t>(&v), kValueGet});
    return v;
  }
  static const dxwin::ControlRecord& Control(const dxwin::DialogRecord& d, int id) { return dxws::testing::Control(d, id); }

  // The bytes of every value the dialog saves, keyed by selector.
  std::vector<std::vector<uint8_t>> Snapshot() {
    static const int kSaved[] = {HV_275, HV_276, HV_76, HV_107, HV_105, HV_RULER_149, HV_151, HV_SETTING_13,
                                 HV_58, HV_140, HV_143, HV_150, HV_235, HV_236, HV_177};
    std::vector<std::vector<uint8_t>> out;
    for (int selector : kSaved) {
      std::vector<uint8_t> bytes(300, 0);
      Call(HostGetSetValue.kNumber, {selector, reinterpret_cast<intptr_t>(bytes.data()), kValueGet});
      out.push_back(bytes);
    }
    return out;
  }
  RulerRecord Current() { return Get<RulerRecord>(HV_76); }
  std::string CountedText(const uint8_t* counted) { return std::string(reinterpret_cast<const char*>(counted + 1), counted[0]); }
};

TEST_F(MeasurerTest, DescriptorAndMenu) {
  ExpectDescriptor(tool_, 0, 0x10440200, 0x00000006);
  const dxwin::DialogRecord d = RunDialog("click 2");
  EXPECT_EQ(d.caption, "Ruler Specifications");
  EXPECT_EQ(Control(d, 201).items.size(), 6u);
  EXPECT_EQ(Control(d, 202).items, (std::vector<std::string>{"Inches", "Pixels", "Centimeters", "Picas"}));
  EXPECT_EQ(Control(d, 205).items.size(), 11u);
  EXPECT_EQ(Control(d, 206).items.size(), 18u);
  EXPECT_EQ(Control(d, 211).text, "in. =");
  EXPECT_EQ(Control(d, 204).text, "1");
}

// Cancel, after previews of other units, scales, rulers and a marker drag, leaves every value the
// dialog touched as it was, byte for byte; so does each preview while the dialog is open.
TEST_F(MeasurerTest, CancelAndPreviewsLeaveTheHostValues) {
  host_->SetValueInt(HV_SETTING_13, 7);
  host_->SetValueInt(HV_58, 40);
  RulerRecord current = Current();  // a host at rest has its ruler applied
  Call(HostApplyRuler.kNumber, {reinterpret_cast<intptr_t>(&current), 1});
  const auto before = Snapshot();
  RunDialog("select 202 2\ntype 204 \"12\"\nselect 206 5\nselect 201 3\ndrag 210 88 -20 40 -20\nclick 2");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(host_->GetValueInt(HV_SETTING_13), 7);
}

// OK writes the ruler shown, its number, its unit name and the change count, and keeps the
// rest; the snap spacing takes the new spacing only where snapping is on.
TEST_F(MeasurerTest, OkWritesTheShownRuler) {
  host_->SetValueInt(HV_58, 40);
  host_->SetValueInt(HV_SETTING_13, 7);
  const auto before = Snapshot();
  RunDialog("select 201 2\nselect 202 2\nselect 205 6\nselect 206 5\ntype 203 \"2\"\ntype 204 \"5\"\nclick 1");
  const RulerRecord r = Current();
  EXPECT_EQ(r.units, kUnitCentimeters);
  EXPECT_EQ(r.minorDivisions, 6);
  EXPECT_EQ(r.scaleInches, U(2));
  EXPECT_EQ(r.scaleUnits, U(5));
  EXPECT_EQ(CountedText(r.name), "cm");
  EXPECT_EQ(host_->GetValueInt(HV_107), 2);
  EXPECT_EQ(CountedText(host_->Document() + 1652), "cm") << "HV_105 is the document's unit name";
  EXPECT_EQ(host_->GetValueInt(HV_58), 42);
  EXPECT_EQ(host_->GetValueInt(HV_SETTING_13), 7);
  RulerRecord six[6];
  Call(HostGetSetValue.kNumber, {HV_275, reinterpret_cast<intptr_t>(six), kValueGet});
  EXPECT_EQ(six[2].units, kUnitCentimeters);
  EXPECT_EQ(CountedText(six[2].name), "cm");
  const auto after = Snapshot();
  for (size_t i : {1u, 6u, 7u, 9u, 11u, 12u, 13u, 14u}) EXPECT_EQ(after[i], before[i]) << "value " << i;

  // With snapping on, the snap spacing follows the spacing the new unit gives.
  std::vector<uint8_t> real(16, 0);
  const long double two = 2;
  std::memcpy(real.data(), &two, 10);
  host_->SetValue(HV_140, real.data(), 10);
  RunDialog("select 202 0\nclick 1");
  long double spacing = 0, inForce = 0;
  Call(HostGetSetValue.kNumber, {HV_143, reinterpret_cast<intptr_t>(&spacing), kValueGet});
  Call(HostGetSetValue.kNumber, {HV_140, reinterpret_cast<intptr_t>(&inForce), kValueGet});
  EXPECT_EQ(static_cast<double>(inForce), static_cast<double>(spacing));
  EXPECT_NEAR(static_cast<double>(spacing), 72, 1e-9) << "one inch, divisions 1";
}

// The edits' rules as the user meets them.
TEST_F(MeasurerTest, ScaleEditRules) {
  uint64_t beeps = dxwin::BeepsHeard();
  dxwin::DialogRecord d = RunDialog("type 204 \"30000\"\nclick 2");
  EXPECT_GT(dxwin::BeepsHeard(), beeps);
  EXPECT_EQ(Control(d, 204).text, "20000");
  d = RunDialog("type 203 \"500\"\nclick 2");
  EXPECT_EQ(Control(d, 203).text, "445");
  beeps = dxwin::BeepsHeard();
  d = RunDialog("type 204 \"1x2\"\nclick 2");
  EXPECT_EQ(Control(d, 204).text, "12");
  EXPECT_EQ(dxwin::BeepsHeard(), beeps + 1);
  d = RunDialog("type 204 \"1.5.\"\nclick 2");
  EXPECT_EQ(Control(d, 204).text, "1.5");
  // A 0 in one edit: moving to the other beeps (the focus goes back), and so does a change there.
  beeps = dxwin::BeepsHeard();
  d = RunDialog("type 203 \"0\"\ntype 204 \"7\"\nclick 2");
  EXPECT_EQ(dxwin::BeepsHeard(), beeps + 2);
  EXPECT_EQ(Control(d, 203).text, "0");
  // With units Pixels the mark reads "pt. =".
  d = RunDialog("select 202 1\nclick 2");
  EXPECT_EQ(Control(d, 211).text, "pt. =");
}

// The marker: below three quarters of a unit fractions; whole units beyond; the next full repaint
// fits the division back to at least 1.
TEST_F(MeasurerTest, MarkerDrag) {
  // The marker starts at one inch: 72 pixels right of the zero, 16 pixels into control 210.
  struct Case {
    const char* actions;
    double major;
  } cases[] = {
      {"drag 210 88 -20 46 -20\nclick 1", 0.5},    // 30 pixels
      {"drag 210 88 -20 36 -20\nclick 1", 0.25},   // the opening repaint made it 1 again; 20 pixels
      {"drag 210 88 -20 178 -20\nclick 1", 2},     // 162 pixels: the nearest whole number
      {"drag 210 160 -20 40 -20\nselect 206 3\nclick 1", 1},  // a repaint after the drag fits it back
      {"drag 210 120 -20 40 -20\nclick 1", 1},     // a press beside the marker drags nothing
  };
  for (const Case& c : cases) {
    RunDialog(c.actions);
    EXPECT_EQ(Current().majorDivision, U(c.major)) << c.actions;
  }
  EXPECT_EQ(Current().minorDivisions, 4);
  EXPECT_EQ(Current().levelA, 2);
  EXPECT_EQ(Current().levelB, 1);
}

// Each ruler keeps its edits across a switch of "Ruler #" and after OK.
TEST_F(MeasurerTest, SixRulersKeepTheirEdits) {
  RunDialog("select 201 1\nselect 202 3\ntype 204 \"3\"\nselect 201 4\nselect 202 2\nselect 201 1\nclick 1");
  EXPECT_EQ(Current().units, kUnitPicas);
  EXPECT_EQ(Current().scaleUnits, U(3));
  dxwin::DialogRecord d = RunDialog("click 2");
  EXPECT_EQ(Control(d, 201).selection, 1);
  EXPECT_EQ(Control(d, 202).selection, 3);
  EXPECT_EQ(Control(d, 204).text, "3");
  d = RunDialog("select 201 4\nclick 2");
  EXPECT_EQ(Control(d, 202).selection, 2) << "the edit made to ruler 5 in the same dialog stayed";
}

// A stored ruler whose name's length byte runs past its field shows the field's 19 characters.
TEST_F(MeasurerTest, ALyingNameLengthIsCut) {
  RulerRecord six[6];
  Call(HostGetSetValue.kNumber, {HV_275, reinterpret_cast<intptr_t>(six), kValueGet});
  six[1].name[0] = 200;
  std::memset(six[1].name + 1, 'k', sizeof six[1].name - 1);
  host_->SetValue(HV_275, six, sizeof six);
  const dxwin::DialogRecord d = RunDialog("select 201 1\nclick 2");
  EXPECT_EQ(Control(d, 205).text, std::string(19, 'k'));
}

// The dialog as the user sees it: both previews and the marker.
TEST_F(MeasurerTest, DialogPicture) {
  const std::string dir = PictureDir();
  RunDialog("select 206 7\nclick 2");
  Run("shown " + dir + "/MeasurerTest.DialogPicture.png\n");
  const dxtest::Image image = dxtest::LoadPng(dir + "/MeasurerTest.DialogPicture.png");
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
  RECT upper = Control(d, 209).rect, lower = Control(d, 210).rect;
  for (RECT* r : {&upper, &lower}) {  // client to picture
    r->left += kFrameX;
    r->right += kFrameX;
    r->top += kFrameY;
    r->bottom += kFrameY;
  }
  EXPECT_GT(image.InkIn(upper.left + 16, upper.top, upper.right - 2, upper.bottom), 40) << image.path;
  EXPECT_GT(image.InkIn(lower.left + 16, lower.top, lower.right - 2, lower.bottom), 40) << image.path;
  // The marker, black, at one inch from the zero.
  const int markerX = upper.left + 16 + 72;
  EXPECT_GT(image.InkIn(markerX - 2, upper.bottom + 6, markerX + 3, lower.top - 8), 20) << image.path;
  EXPECT_EQ(image.InkIn(markerX + 20, upper.bottom + 6, markerX + 40, lower.top - 8), 0) << image.path;
}

// The user's session at zoom 2, scrolled: rulers in centimetres; the duplication dialog then
// shows its offsets in centimetres.
TEST_F(MeasurerTest, ScriptAtAZoomedScrolledView) {
  const std::string dir = PictureDir();
  Run("view 2 -30 -20\n"
      "select 202 2\n"
      "select 205 6\n"
      "click 1\n"
      "choose \"Rulers...\"\n"
      "create rect 20 20 120 80\n"
      "pick all\n"
      "type 3011 \"1\"\n"
      "type 3025 \"2\"\n"
      "click 3001\n"
      "choose \"Duplication...\"\n");
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
  EXPECT_EQ(Control(d, 3012).text, "(Unit cm)");
  EXPECT_EQ(Control(d, 3025).text, "2");
  const std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_NEAR(std::abs(dxtest::Units(host_->Bounds(objects[1]).left - host_->Bounds(objects[0]).left)), 2 * 72 / 2.54, 0.01)
      << "2 cm apart";
  EXPECT_EQ(Current().units, kUnitCentimeters);
  EXPECT_NEAR(dxtest::Units(Current().unitLength), 72 / 2.54, 0.001) << "the stored ruler's unit in points at any zoom";
  RunDialog("click 2");
  Run("shown " + dir + "/MeasurerTest.ScriptAtAZoomedScrolledView-dialog.png\n");
  // At zoom 2 a centimetre of the preview is 56.7 pixels: the "1" of the first one stands there.
  const dxtest::Image dialog = dxtest::LoadPng(dir + "/MeasurerTest.ScriptAtAZoomedScrolledView-dialog.png");
  const RECT upper = Control(dxwin::Shown().dialogs.back(), 209).rect;
  const int one = kFrameX + upper.left + 16 + 57;
  EXPECT_GT(dialog.InkIn(one + 2, kFrameY + upper.top, one + 9, kFrameY + upper.top + 12), 4) << dialog.path;
  const dxtest::Image image = Render(300, 220);
  EXPECT_GT(image.InkIn(40, 30, 140, 130), 50) << image.path;
}

// The drawing window's own rulers measure in the ruler set: at zoom 2 scrolled by (-30, -20)
// the document's origin is at (60, 40) and a centimetre is 56.7 pixels. Whole centimetres have
// ticks the band's whole depth with their number beside them, half ones half of it; an inch
// (144 pixels) has no tick of its own.
TEST_F(MeasurerTest, TheDrawingWindowsRulersMeasureInTheRulersUnits) {
  const std::string dir = PictureDir();
  Run("view 2 -30 -20\n"
      "create rect 20 20 120 80\n"
      "rulers show\n"
      "select 202 2\n"
      "select 205 6\n"
      "click 1\n"
      "choose \"Rulers...\"\n");
  HWND drawing = static_cast<HWND>(host_->GetValueInt(HV_DRAW_WINDOW));
  HWND across = GetDlgItem(drawing, 8), down = GetDlgItem(drawing, 7);
  ASSERT_TRUE(across && down);
  EXPECT_TRUE(IsWindowVisible(across) && IsWindowVisible(down));
  EXPECT_EQ(GetDlgItem(drawing, 1), HWND{0}) << "the tools that ask for child 1 still work in the window itself";
  UpdateWindow(drawing);
  dxtest::Image window{dxwin::WindowPicture(drawing), dir + "/MeasurerTest.RulersInCentimetres-window.png"};
  std::string why;
  ASSERT_TRUE(dxwin::WritePng(window.picture, window.path, &why)) << why;
  const auto dark = [&](int x, int y) { return (window.Rgb(x, y) & 0xFF) < 0x80; };
  const auto at = [](int zero, double cms) { return static_cast<int>(std::lround(zero + cms * 2 * 72 / 2.54)); };
  const int cm = at(60, 1), cmDown = at(40, 1);
  EXPECT_TRUE(dark(cm, 2) && dark(cm, 17)) << window.path;  // 1 cm: the whole depth
  EXPECT_TRUE(dark(at(60, 2), 2)) << window.path;
  EXPECT_TRUE(!dark(at(60, 0.5), 2) && dark(at(60, 0.5), 15)) << window.path;  // half of it
  EXPECT_FALSE(dark(60 + 144, 2)) << "no tick an inch from the origin: " << window.path;
  EXPECT_GT(window.InkIn(cm + 2, 0, cm + 10, 12), 3) << "the number 1: " << window.path;
  EXPECT_TRUE(dark(2, cmDown) && dark(17, cmDown)) << window.path;  // down the left side
  EXPECT_TRUE(!dark(2, at(40, 0.5)) && dark(17, at(40, 0.5))) << window.path;
  // The rectangle at document (20, 20) stays where the view puts it, under no ruler.
  EXPECT_TRUE(dark(100, 100)) << window.path;

  // A picture of the window (dxhost render) carries them too, and hiding takes them away.
  const dxtest::Image rendered = Render(780, 560, "with-rulers");
  EXPECT_EQ(rendered.Rgb(cm, 2), window.Rgb(cm, 2)) << rendered.path;
  EXPECT_EQ(rendered.Rgb(2, cmDown), window.Rgb(2, cmDown)) << rendered.path;
  Run("rulers hide\n");
  EXPECT_FALSE(IsWindowVisible(across));
  EXPECT_TRUE(Render(780, 560, "without").IsWhite(cm, 2));
}

TEST_F(MeasurerTest, NoFailureHalfSetsARuler) {
  SweepFailures({
      {"ok", "", "select 202 2\nselect 205 6\nclick 1\nchoose \"Rulers...\"\n"},
      {"cancel", "", "select 202 2\nclick 2\nchoose \"Rulers...\"\n"},
      {"window rulers", "view 2 -30 -20\nrulers show\n", "select 202 2\nselect 205 6\nclick 1\nchoose \"Rulers...\"\n"},
  });
}

}  // namespace
}  // namespace measurer
