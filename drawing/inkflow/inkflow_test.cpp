// The pressure pen tool through the host: its messages and reply, strokes made as the user makes
// them (scripts and queued hands at a zoomed, scrolled view), the pen extension library, and the
// manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/outline.h"
#include "hostapp/stroke.h"
#include "hostapp/testing/kit.h"
#include "hostapp/trace.h"
#include "inkflow_core.h"
#include "windows.h"

namespace {

using dxtest::U;
using inkflow::SettingsRecord;

constexpr uint32_t kSignature = FourCC("PRES");
constexpr const char kLimitText[] = "Pressure Pen Is Limited To 2000 Points";

bool PenLibraryLoaded() {
  for (const auto& m : dxwin::LoadedModules()) {
    if (m.name == "penwin") return true;
  }
  return false;
}

struct Pair {
  LongPt left, right;
  double Width() const { return std::hypot((left.v - right.v) / 65536.0, (left.h - right.h) / 65536.0); }
};

class InkflowTest : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    dxtest::ToolKit<kSignature>::SetUp();
    Run("view 2 40 30\ntool PRES\n");
    settingsOnly_ = host().LeakReport(tool_);  // the settings block, the tool's to hold
  }
  std::string settingsOnly_;

  // Window pixels of document points at the view 2, (40, 30).
  static int X(double h) { return static_cast<int>(std::lround(2 * (h - 40))); }
  static int Y(double v) { return static_cast<int>(std::lround(2 * (v - 30))); }

  SettingsRecord* Settings() { return static_cast<SettingsRecord*>(GlobalLock(ToolData(tool_))); }
  void SetSettings(int16_t maximum, int16_t minimum, int16_t sensitivity) {
    SettingsRecord* s = Settings();
    s->maximum = maximum;
    s->minimum = minimum;
    s->sensitivity = sensitivity;
  }

  // A hand the test writes (press, then pen and mouse actions, then release) in document units.
  ObjectNumber Hand(const std::string& actions) {
    std::string error;
    EXPECT_TRUE(dxwin::ScriptLoad(actions, &error)) << error;
    const ObjectNumber n = hostapp::PressWithTool(host(), tool_, &error);
    EXPECT_TRUE(error.empty()) << error;
    return n;
  }
  static std::string Press(double h, double v) { return "press " + std::to_string(X(h)) + " " + std::to_string(Y(v)) + "\n"; }
  static std::string Move(double h, double v) { return "move " + std::to_string(X(h)) + " " + std::to_string(Y(v)) + "\n"; }

  // The pairs of a polygon outline (2n + 1 points: left 1..n, right n..1, left 1).
  std::vector<Pair> Pairs(ObjectNumber o) {
    const std::vector<LongPt> p = PathPoints(o);
    std::vector<Pair> pairs;
    if (p.size() < 3 || p.size() % 2 == 0) {
      ADD_FAILURE() << "not a polygon outline: " << p.size() << " points";
      return pairs;
    }
    const size_t n = (p.size() - 1) / 2;
    EXPECT_EQ(p.front(), p.back());
    for (size_t i = 0; i < n; ++i) pairs.push_back(Pair{p[i], p[2 * n - 1 - i]});
    return pairs;
  }

  int16_t LastObject() {
    const auto objects = host().LayerObjects();
    return objects.empty() ? 0 : objects.back();
  }

  // Object number of "drew #N".
  static ObjectNumber Drew(const std::string& out) {
    const size_t at = out.find("drew #");
    return at == std::string::npos ? 0 : static_cast<ObjectNumber>(std::stoi(out.substr(at + 6)));
  }
};

TEST_F(InkflowTest, DescriptorAndTheSettingsBlock) {
  ExpectDescriptor(tool_, 0x0001, 0x90040500, 0x00000002);
  ASSERT_NE(ToolData(tool_), 0u);
  EXPECT_EQ(GlobalSize(ToolData(tool_)), 22u);
  const SettingsRecord* s = Settings();
  EXPECT_EQ(std::memcmp(s, &inkflow::kDefaults, sizeof *s), 0);
  EXPECT_EQ(int{s->maximum}, 15);
  EXPECT_EQ(int{s->minimum}, 1);
  EXPECT_EQ(int{s->sensitivity}, 7);
  EXPECT_EQ(int{s->editMaximum}, 15);
  EXPECT_TRUE(PenLibraryLoaded());
}

// The tool writes the reply for TM_INIT and TM_QUIT only; for the others it keeps what the host
// put there (the entry is called directly here, since the host clears the reply before a call).
TEST_F(InkflowTest, TheReplyIsWrittenOnlyForInitAndQuit) {
  HINSTANCE instance = 0;
  for (const auto& m : dxwin::LoadedModules()) {
    if (m.name == "inkflow") instance = m.instance;
  }
  using Entry = void (*)(int32_t, ToolParams*, int32_t*);
  auto entry = reinterpret_cast<Entry>(GetProcAddress(instance, "_toolmain"));
  ASSERT_NE(entry, nullptr);
  ToolParams* pb = host().Params(tool_);
  auto call = [&](int32_t msg, intptr_t arg = 0) {
    int32_t result = 0x5A5A;
    pb->msgArg = arg;
    entry(msg, pb, &result);
    return result;
  };
  dxwin::ClearShown();
  EXPECT_EQ(call(TM_CURSOR), 0x5A5A);
  const auto hostInstance = static_cast<HINSTANCE>(host().GetValueInt(HV_HOST_INSTANCE));
  ASSERT_FALSE(dxwin::Shown().cursors.empty());
  EXPECT_EQ(dxwin::Shown().cursors.back(), LoadCursor(hostInstance, MAKEINTRESOURCE(5)));
  QueueUser("click 2");
  EXPECT_EQ(call(TM_OPEN_MANAGER), 0x5A5A);
  host().SetValueInt(HV_29, 30);  // paint mode: a press draws nothing
  const auto before = host().LayerObjects();
  EXPECT_EQ(call(TM_MOUSE_DOWN, 0), 0x5A5A);
  EXPECT_EQ(host().LayerObjects(), before);
  host().SetValueInt(HV_29, 0);
  EXPECT_EQ(call(TM_QUIT), 0);
  EXPECT_EQ(pb->toolData, 0u);
  EXPECT_FALSE(PenLibraryLoaded());
  EXPECT_EQ(host().LeakReport(tool_), "");
  EXPECT_EQ(call(TM_INIT), 0);
  EXPECT_NE(pb->toolData, 0u);
}

// The user's road: strokes dragged in a script at zoom 2 with a scrolled view.
TEST_F(InkflowTest, ScriptStrokesAtAZoomedScrolledView) {
  // A click makes no pair: the object stays as the host made it, and the host drops it.
  const size_t before = host().LayerObjects().size();
  EXPECT_EQ(Run("draw 60 60\n"), "drew nothing\n");
  EXPECT_EQ(host().LayerObjects().size(), before);

  // Ten units rightward in 2-unit steps: five pairs, a polygon of 11 points across the way.
  const ObjectNumber line = Drew(Run("draw 60 60 70 60\n"));
  ASSERT_GT(line, 0);
  const ObjectHeader* h = host().Header(line);
  EXPECT_EQ(h->kind, OBJ_POLYGON);
  EXPECT_EQ(h->penWidth, 0);
  EXPECT_EQ(h->penHeight, 0);
  EXPECT_EQ(h->penWidthFraction, 64);
  EXPECT_EQ(h->penHeightFraction, 64);
  EXPECT_EQ(h->fillPattern, h->penPattern);
  EXPECT_NE(h->fillPattern, 0);
  EXPECT_TRUE(h->flags & 0x0040);
  EXPECT_EQ(std::memcmp(h->backColor, h->foreColor, sizeof h->backColor), 0);  // filled as the pen draws
  const std::vector<Pair> pairs = Pairs(line);
  ASSERT_EQ(pairs.size(), 5u);
  for (size_t i = 0; i < pairs.size(); ++i) {
    // Pair i stands at the centre point 60 + 2i, the left edge above the way, the right below.
    EXPECT_EQ(pairs[i].left.h, U(60 + 2.0 * i)) << i;
    EXPECT_EQ(pairs[i].right.h, U(60 + 2.0 * i)) << i;
    EXPECT_LT(pairs[i].left.v, U(60));
    EXPECT_EQ(pairs[i].left.v + pairs[i].right.v, 2 * U(60));
  }

  // A longer stroke is fitted: curves, whose caps continue the edges.
  const ObjectNumber curve = Drew(Run("draw 60 100 160 100 200 140 240 100\n"));
  ASSERT_GT(curve, 0);
  EXPECT_EQ(host().Header(curve)->kind, OBJ_CURVE);
  const std::vector<LongPt> p = PathPoints(curve);
  ASSERT_GE(p.size(), 16u);
  EXPECT_EQ(p.size() % 4, 0u);
  // The left curve ends where the end cap starts; the start cap ends on the left curve's start.
  auto cross = [](const LongPt& a, const LongPt& b, const LongPt& c) {
    const double ax = (b.h - a.h) / 65536.0, ay = (b.v - a.v) / 65536.0;
    const double bx = (c.h - a.h) / 65536.0, by = (c.v - a.v) / 65536.0;
    return (ax * by - ay * bx) / std::max(1e-9, std::hypot(ax, ay));
  };
  size_t lc = 0;  // the end cap's first point repeats the left curve's last one
  for (size_t i = 4; i + 4 <= p.size(); i += 4) {
    if (p[i] == p[i - 1] && cross(p[i - 2], p[i - 1], p[i + 1]) < 0.01 && p[i + 3].v > U(100)) {
      lc = i;
      break;
    }
  }
  ASSERT_GT(lc, 0u);
  EXPECT_LT(std::fabs(cross(p[lc - 2], p[lc - 1], p[lc + 1])), 0.01);  // on the left edge's last tangent
  const size_t n = p.size();
  EXPECT_EQ(p[n - 1], p[0]);
  EXPECT_LT(std::fabs(cross(p[1], p[0], p[n - 2])), 0.01);              // on the left edge's first tangent
  EXPECT_LT(std::fabs(cross(p[n - 6], p[n - 5], p[n - 3])), 0.01);      // and on the right edge's

  const dxtest::Image img = Render(480, 360);
  // The short stroke: window (40..60, 60) at zoom 2 from (40, 30).
  EXPECT_GT(img.InkIn(X(61), Y(58), X(69), Y(62)), 20);
  EXPECT_GT(img.InkIn(X(70), Y(95), X(150), Y(105)), 200);
  EXPECT_EQ(img.InkIn(X(62), Y(70), X(150), Y(90)), 0);      // between the strokes
  EXPECT_EQ(img.InkIn(X(100), Y(110), X(150), Y(135)), 0);   // inside the bend
}

TEST_F(InkflowTest, SpeedGivesTheWidthWithoutAPen) {
  hostapp::SetCurveFittingRefused(host(), true);
  // Sensitivity 1, 2-unit steps: within a point of the maximum.
  SetSettings(15, 1, 1);
  const std::vector<Pair> slow = Pairs(Drew(Run("draw 60 60 100 60\n")));
  ASSERT_EQ(slow.size(), 20u);
  for (const Pair& p : slow) EXPECT_NEAR(p.Width(), 14.5, 0.51);
  // The default 7, steps of 200 units: the minimum.
  SetSettings(15, 1, 7);
  std::string hand = Press(45, 60);
  for (int i = 1; i <= 6; ++i) hand += Move(i % 2 ? 245 : 45, 60 + i);
  const std::vector<Pair> fast = Pairs(Hand(hand + "release\n"));
  ASSERT_EQ(fast.size(), 6u);
  for (const Pair& p : fast) EXPECT_NEAR(p.Width(), 1.0, 0.01);
}

TEST_F(InkflowTest, APenStrokeWidensWithRisingPressure) {
  hostapp::SetCurveFittingRefused(host(), true);
  std::string hand = Press(50, 80);
  for (int i = 1; i <= 24; ++i) hand += "pen " + std::to_string(std::min(60, 5 * i)) + "\n" + Move(50 + 3 * i, 80);
  const std::vector<Pair> pairs = Pairs(Hand(hand + "release\npen off\n"));
  ASSERT_EQ(pairs.size(), 24u);
  for (size_t i = 1; i < pairs.size(); ++i) EXPECT_GE(pairs[i].Width() + 1e-6, pairs[i - 1].Width()) << i;
  EXPECT_LE(pairs.front().Width(), 1.0);  // pressure 5, and no history yet
  EXPECT_NEAR(pairs.back().Width(), 15, 1e-6);
}

// Strokes of the same way with different pens: pressures 1 and 2 are no pressure (the mouse's
// speed decides), 61 is 60, and 3 or 4 keeps the width of the step before.
TEST_F(InkflowTest, ThePressureTableThroughPenActions) {
  hostapp::SetCurveFittingRefused(host(), true);
  auto stroke = [&](const std::vector<int>& pressures) {
    std::string hand = Press(50, 80);
    for (size_t i = 0; i < pressures.size(); ++i) {
      hand += pressures[i] < 0 ? std::string("pen off\n") : "pen " + std::to_string(pressures[i]) + "\n";
      hand += Move(50 + 4.0 * (i + 1), 80 + (i % 3));
    }
    return Pairs(Hand(hand + "release\npen off\n"));
  };
  auto widths = [](const std::vector<Pair>& pairs) {
    std::vector<double> w;
    for (const Pair& p : pairs) w.push_back(p.Width());
    return w;
  };
  const std::vector<int> none(8, -1);
  EXPECT_EQ(widths(stroke(std::vector<int>(8, 1))), widths(stroke(none)));
  EXPECT_EQ(widths(stroke(std::vector<int>(8, 2))), widths(stroke(none)));
  EXPECT_EQ(widths(stroke(std::vector<int>(8, 61))), widths(stroke(std::vector<int>(8, 60))));
  const std::vector<double> held = widths(stroke({60, 60, 60, 60, 3, 4, 3, 4}));
  ASSERT_EQ(held.size(), 8u);
  for (size_t i = 4; i < 8; ++i) EXPECT_NEAR(held[i], held[3], 0.01) << i;
  EXPECT_GT(held[3], held[0]);
}

// The stand-in's description names the pressure as the third extra word, after two tilts.
TEST_F(InkflowTest, ThePenDriverPutsThePressureAtIndexTwo) {
  const HINSTANCE pen = LoadLibrary("penwin.dll");
  ASSERT_GE(pen, HINSTANCE_ERROR);
  uint8_t description[inkflow::kDescriptionSize] = {};
  EXPECT_NE(SendDriverMessage(pen, 0x0807, reinterpret_cast<LPARAM>(description), 0), 0);
  EXPECT_EQ(inkflow::PressureIndex(description), 2);
  EXPECT_EQ(SendDriverMessage(pen, 0x0808, reinterpret_cast<LPARAM>(description), 0), 0);
  FreeLibrary(pen);
}

TEST_F(InkflowTest, WithoutThePenLibraryTheMouseSpeedDecidesAndEveryMessageTriesAgain) {
  hostapp::SetCurveFittingRefused(host(), true);
  Send(tool_, TM_QUIT);
  Send(tool_, TM_INIT);
  ASSERT_TRUE(PenLibraryLoaded());
  Send(tool_, TM_QUIT);
  dxwin::SetLibraryMissing("penwin.dll", true);
  Send(tool_, TM_INIT);
  EXPECT_FALSE(PenLibraryLoaded());
  std::string hand = Press(50, 80);
  for (int i = 1; i <= 6; ++i) hand += Move(50 + 4 * i, 80);
  const auto mouse = Pairs(Hand(hand + "release\n"));
  const auto pen = Pairs(Hand("pen 60\n" + hand + "release\npen off\n"));
  ASSERT_EQ(mouse.size(), pen.size());
  for (size_t i = 0; i < mouse.size(); ++i) EXPECT_EQ(mouse[i].Width(), pen[i].Width());
  EXPECT_TRUE(dxwin::Shown().messageBoxes.empty());  // no error box
  dxwin::SetLibraryMissing("penwin.dll", false);
  Send(tool_, TM_CURSOR);
  EXPECT_TRUE(PenLibraryLoaded());

  // On a Windows older than 3.10 the library is freed again at once, and tried at the next message.
  Send(tool_, TM_QUIT);
  Send(tool_, TM_INIT);
  Send(tool_, TM_QUIT);
  hostapp::SetWindowsVersion(host(), 0x0300);
  Send(tool_, TM_INIT);
  EXPECT_FALSE(PenLibraryLoaded());
  hostapp::SetWindowsVersion(host(), 0x030A);
  Send(tool_, TM_CURSOR);
  EXPECT_TRUE(PenLibraryLoaded());
}

TEST_F(InkflowTest, TheNineHundredAndSecondPairEndsTheStrokeWithTheAlert) {
  hostapp::SetCurveFittingRefused(host(), true);
  // Back and forth along v = 100 in 2-unit steps: a pair a move. The 902nd move's pair is one
  // too many: the alert takes the answer queued after it, and the rest of the hand is made
  // after the stroke has ended.
  std::string hand = Press(50, 100);
  double h = 50, dir = 2;
  for (int move = 1; move <= 910; ++move) {
    if (h + dir > 300 || h + dir < 50) dir = -dir;
    h += dir;
    hand += Move(h, 100);
    if (move == 902) hand += "answer ok\n";
  }
  dxwin::ClearShown();
  const ObjectNumber o = Hand(hand + "release\n");
  ASSERT_GT(o, 0);
  EXPECT_EQ(PathPoints(o).size(), 2u * 901 + 1);
  const auto& shown = dxwin::Shown();
  ASSERT_EQ(shown.messageBoxes.size(), 1u);
  EXPECT_EQ(shown.messageBoxes[0].text, kLimitText);
  EXPECT_EQ(shown.beeps, (std::vector<UINT>{0}));
  EXPECT_EQ(host().LeakReport(tool_), settingsOnly_);
}

// The tool returns at once when the second edge list cannot be had: nothing of the set-up is
// left, the library is unloaded (and loaded again at the next message), and the object the tool
// could not fill goes (the host takes a new tool object without data away and tells the user).
TEST_F(InkflowTest, ASetUpFailureLeavesNothingAndUnloadsTheLibrary) {
  ASSERT_TRUE(PenLibraryLoaded());
  hostapp::TraceServices(host(), true);
  host().FailAllocation(2);
  std::string out, error;
  EXPECT_FALSE(TryRun("draw 60 60 80 60\n", &out, &error));
  host().FailAllocation(0);
  const std::vector<int> traced = hostapp::TracedServices(host());
  hostapp::TraceServices(host(), false);
  // The two lists asked for, the first freed again.
  ASSERT_GE(traced.size(), 4u);
  EXPECT_EQ(std::vector<int>(traced.begin() + 1, traced.begin() + 4), (std::vector<int>{150, 150, 31}));
  EXPECT_EQ(host().LeakReport(tool_), settingsOnly_);
  EXPECT_EQ(out, "drew nothing\n");
  EXPECT_NE(error.find("Not enough memory"), std::string::npos) << error;
  EXPECT_TRUE(host().LayerObjects().empty());
  Send(tool_, TM_CURSOR);
  EXPECT_TRUE(PenLibraryLoaded());
}

// A fit that runs out of memory on either edge makes no stroke: a polygon in place of the
// curves would be another drawing than the one asked for. What the set-up made goes with it.
TEST_F(InkflowTest, AFitThatRunsOutOfMemoryMakesNoStroke) {
  const char* path = "draw 60 100 160 100 200 140\n";
  for (int k : {1, 2}) {
    const size_t before = host().LayerObjects().size();
    hostapp::FailCurveFit(host(), k);
    EXPECT_EQ(Drew(Run(path)), 0) << "fit " << k;
    EXPECT_EQ(host().LayerObjects().size(), before) << "fit " << k;
    EXPECT_EQ(host().LeakReport(tool_), settingsOnly_);
  }
  EXPECT_EQ(host().Header(Drew(Run(path)))->kind, OBJ_CURVE);
}

TEST_F(InkflowTest, TheFeedbackGoesWithTheInvalidationAtTheEnd) {
  hostapp::SetCurveFittingRefused(host(), true);  // the outline's bounds are the edges'
  auto window = static_cast<HWND>(host().GetValueInt(HV_DRAW_WINDOW));
  ValidateRect(window, nullptr);
  const ObjectNumber o = Drew(Run("draw 60 60 100 70\n"));
  ASSERT_GT(o, 0);
  EXPECT_TRUE(hostapp::FeedbackEmpty(host()));  // painted solid, never in exclusive-or
  const LongRect b = host().Bounds(o);
  RECT r{};
  ASSERT_TRUE(GetUpdateRect(window, &r, FALSE));
  EXPECT_LE(r.left, X(b.left / 65536.0));
  EXPECT_GE(r.right, X(b.right / 65536.0));
  EXPECT_LE(r.top, Y(b.top / 65536.0));
  EXPECT_GE(r.bottom, Y(b.bottom / 65536.0));
  EXPECT_LE(r.right - r.left, X(b.right / 65536.0) - X(b.left / 65536.0) + 3);
}

// Each stretch is painted at once; when the stroke leaves nothing (its outline could not be
// allocated), the repaint of the invalidated area takes the stretches away.
TEST_F(InkflowTest, TheStretchesShowAtOnceAndTheRepaintRemovesThem) {
  hostapp::SetCurveFittingRefused(host(), true);
  auto window = static_cast<HWND>(host().GetValueInt(HV_DRAW_WINDOW));
  const size_t n = (PathPoints(Drew(Run("draw 60 60 100 60\n"))).size() - 1) / 2;
  UpdateWindow(window);
  auto ink = [&](double v) {
    const dxwin::Picture pic = dxwin::WindowPicture(window);
    int count = 0;
    for (int y = Y(v - 4); y < Y(v + 4); ++y) {
      for (int x = X(62); x < X(98); ++x) count += (pic.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
    }
    return count;
  };
  ASSERT_GT(ink(60), 1000);  // the first stroke, drawn by the host
  EXPECT_EQ(ink(100), 0);
  // The same way 40 units lower; the allocation after the two lists and a stretch for every pair
  // is the outline's.
  host().FailAllocation(static_cast<int>(n) + 3);
  std::string out, error;
  EXPECT_FALSE(TryRun("draw 60 100 100 100\n", &out, &error));  // the host's memory alert
  EXPECT_EQ(out, "drew nothing\n");
  EXPECT_FALSE(host().FailAllocationPending());
  EXPECT_GT(ink(100), 1000);  // the stretches, still on the window
  UpdateWindow(window);
  EXPECT_EQ(ink(100), 0);
  EXPECT_GT(ink(60), 1000);
  EXPECT_EQ(host().LeakReport(tool_), settingsOnly_);
}

class InkflowManagerTest : public InkflowTest {
 protected:
  dxwin::DialogRecord Manage(const std::string& answers) {
    dxwin::ClearShown();
    QueueUser(answers);
    Run("manager\n");
    EXPECT_FALSE(dxwin::Shown().dialogs.empty());
    return dxwin::Shown().dialogs.empty() ? dxwin::DialogRecord{} : dxwin::Shown().dialogs.back();
  }
  void ExpectSettings(int16_t maximum, int16_t minimum, int16_t sensitivity) {
    const SettingsRecord* s = Settings();
    EXPECT_EQ(int{s->maximum}, maximum);
    EXPECT_EQ(int{s->minimum}, minimum);
    EXPECT_EQ(int{s->sensitivity}, sensitivity);
  }
};

TEST_F(InkflowManagerTest, OkTakesTheEditedValuesAndCancelKeepsThem) {
  const dxwin::DialogRecord d = Manage("type 101 \"20\"\ntype 102 \"4\"\ntype 103 \"3\"\nclick 1");
  EXPECT_EQ(d.caption, "Pressure Pen Manager");
  EXPECT_EQ(d.className, "FancyDialogBoxClass");
  EXPECT_EQ(d.result, 1);
  ExpectSettings(20, 4, 3);
  EXPECT_EQ(int{Settings()->accepted}, 1);
  EXPECT_EQ(int{Settings()->editMaximum}, 20);

  Manage("type 101 \"30\"\ntype 102 \"9\"\nclick 2");
  ExpectSettings(20, 4, 3);

  // Equal thickness is accepted; out of range is held to the limits.
  Manage("type 101 \"7\"\ntype 102 \"7\"\ntype 103 \"99\"\nclick 1");
  ExpectSettings(7, 7, 10);
}

TEST_F(InkflowManagerTest, AMaximumBelowTheMinimumIsRefusedAndTheDialogStays) {
  const dxwin::DialogRecord d = Manage("type 101 \"3\"\ntype 102 \"5\"\nclick 1\nanswer ok\nclick 2");
  const auto& shown = dxwin::Shown();
  ASSERT_EQ(shown.messageBoxes.size(), 1u);
  EXPECT_EQ(shown.messageBoxes[0].text, "Maximun thickness Cannot be less than \n Minimun Thickness");
  EXPECT_EQ(shown.messageBoxes[0].caption, "Pressure Pen Manager");
  EXPECT_TRUE(shown.messageBoxes[0].type & MB_ICONWARNING);
  EXPECT_EQ(shown.beeps, (std::vector<UINT>{0}));
  EXPECT_EQ(d.result, 0);  // still open after the box; Cancel closed it
  ExpectSettings(15, 1, 7);
}

TEST_F(InkflowManagerTest, TheDialogPicture) {
  const dxwin::DialogRecord d = Manage("type 101 \"12\"\nclick 2");
  std::string error;
  const std::string path = PictureDir() + "/InkflowManager.dialog.png";
  ASSERT_TRUE(dxwin::WriteDialogPng(d, path, &error)) << error;
  EXPECT_GT(dxtest::LoadPng(path).Ink(), 0);
}

}  // namespace
