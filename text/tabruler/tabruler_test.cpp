// The text ruler: its reading rules, and the tool driven through the host as a user drives it
// (the ruler window's buttons and strip under the scripted mouse, the Tab Specifications dialog,
// undo, the notices, the placement above the text).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/services.h"
#include "host/text.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/notices.h"
#include "hostapp/testing/kit.h"
#include "hostapp/testing/sweep.h"
#include "hostapp/trace.h"
#include "hostapp/undo.h"
#include "hostapp/workspace.h"
#include "tabruler_core.h"
#include "windows.h"

namespace {

using namespace tabruler;
using dxtest::LTRB;

struct Stop {
  double position;
  int alignment;
  int leader;
};

// Buttons' centres in the ruler window, and a point on the strip.
std::string PressButton(int n) {
  const RECT r = ButtonRect(n);
  return "press " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2) + "\n";
}

class TabRulerTest : public dxtest::ToolKit<kSignature> {
 protected:
  // A fresh host for the next case of a table.
  void Restart() {
    host_.reset();
    StartHost();
    tool_ = ToolIndex(kSignature);
  }

  // A text open for editing at 40, 60 (document units) and the ruler over it.
  void OpenRulerOnText(const std::string& view = "") {
    Run(view + "text new 40 60 300 120\ntext type \"a\\tb\"\nchoose \"Text Ruler\"\n");
  }

  // Drags a new stop of kind `button` (1 to 4) from its button to window x (on the strip).
  std::string AddStop(int button, int x) {
    return PressButton(button) + "move " + std::to_string(x) + " 30\nrelease " + std::to_string(x) + " 30\nfloatwin TxtR\n";
  }

  std::vector<Stop> Stops(ObjectNumber text) {
    std::vector<uint8_t> data = host_->ObjectData(text);
    Paragraph p;
    EXPECT_TRUE(ReadStoredParagraph(data.data(), data.size(), &p));
    std::vector<Stop> out;
    for (size_t i = 0, n = StopsHeld(p.tabs, p.tabLength); i < n; ++i) {
      TabStop t;
      std::memcpy(&t, p.tabs + sizeof(TabBlock) + i * sizeof t, sizeof t);
      out.push_back(Stop{t.position / 65536.0, t.alignment, t.leader});
    }
    return out;
  }

  Paragraph ParagraphOf(ObjectNumber text) {
    std::vector<uint8_t> data = host_->ObjectData(text);
    Paragraph p;
    EXPECT_TRUE(ReadStoredParagraph(data.data(), data.size(), &p));
    return p;
  }

  HWND RulerWindow() {
    for (const hostapp::PaletteInfo& p : hostapp::Palettes(*host_)) {
      if (p.tool == tool_) return p.window;
    }
    return 0;
  }

  uint32_t EntryFlagsC() { return EntryOf().descriptor.flagsC; }
  uint32_t EntryFlagsB() { return EntryOf().descriptor.flagsB; }
  ToolTableEntry EntryOf() {
    auto* var = reinterpret_cast<HostHandle*>(host_->GetValueInt(HV_TOOL_TABLE));
    ToolTableEntry e{};
    std::memcpy(&e, static_cast<uint8_t*>(GlobalLock(*var)) + tool_ * sizeof e, sizeof e);
    return e;
  }
  uint32_t NoticeUnion() {
    HostStateFlags f{};
    Call(HostGetSetValue.kNumber, {HV_STATE_FLAGS, reinterpret_cast<intptr_t>(&f), kValueGet});
    return f.flagsCUnion;
  }
};

constexpr uint32_t kNotices = 0x00038000;

// ---- reading rules ---------------------------------------------------------------------------

TEST(TabRulerCore, ButtonsOfParagraphs) {
  struct Case {
    bool leading;
    Fixed spacing;
    int button;
  } cases[] = {{false, 0x10000, 5}, {false, 0x18000, 6}, {false, 0x20000, 7}, {false, 0x14000, 0}, {true, 0x10000, 0}};
  for (const Case& c : cases) {
    Paragraph p;
    p.leading = c.leading;
    p.spacing = c.spacing;
    EXPECT_EQ(SpacingButton(p), c.button) << c.spacing;
  }
  EXPECT_EQ(JustifyButton(TEXT_JUSTIFY_LEFT), 10);
  EXPECT_EQ(JustifyButton(TEXT_JUSTIFY_CENTER), 11);
  EXPECT_EQ(JustifyButton(TEXT_JUSTIFY_RIGHT), 12);
  EXPECT_EQ(JustifyButton(TEXT_JUSTIFY_FULL), 13);
  EXPECT_EQ(JustifyButton(2), 0);
}

TEST(TabRulerCore, Ticks) {
  // Half an inch at a small zoom rounds to no pixel: no ticks rather than a division by zero.
  EXPECT_TRUE(DefaultTicks(100, 0, 5000).empty());
  EXPECT_EQ(DefaultTicks(100, 36, 200), (std::vector<int>{105, 141, 177, 213}));
}

// A stored block whose count disagrees with its length: only the stops the block holds.
TEST(TabRulerCore, StopsHeldByTheBlock) {
  uint8_t block[6 + 12] = {};
  const uint16_t counts[] = {0, 2, 3, 65535};
  const size_t held[] = {0, 2, 2, 2};
  for (size_t i = 0; i < 4; ++i) {
    std::memcpy(block + 4, &counts[i], 2);
    EXPECT_EQ(StopsHeld(block, sizeof block), held[i]);
  }
  EXPECT_EQ(StopsHeld(block, 5), 0u);
}

// ---- the window under the scripted mouse ------------------------------------------------------

TEST_F(TabRulerTest, DescriptorAndMenu) {
  ExpectDescriptor(tool_, 0, 0x10000200, 0x000B8022);
  EXPECT_EQ(Run("tools\n").find("Text Ruler") != std::string::npos, true);
}

// The menu item carries a check mark while the ruler is open.
TEST_F(TabRulerTest, MenuItemCheckedWhileOpen) {
  const std::vector<hostapp::MenuItemInfo> items = host_->MenuItems();
  size_t i = 0;
  while (i < items.size() && items[i].tool != tool_) ++i;
  ASSERT_LT(i, items.size());
  EXPECT_EQ(items[i].text, "Text Ruler");
  auto checked = [&] {
    auto* table = reinterpret_cast<HostHandle*>(host_->GetValueInt(HV_203));
    Send(tool_, TM_MENU_UPDATE, static_cast<intptr_t>(i), static_cast<intptr_t>(*table));
    return (GetMenuState(static_cast<HMENU>(items[i].menu), items[i].position - 1u, MF_BYPOSITION) & MF_CHECKED) != 0;
  };
  EXPECT_FALSE(checked());
  OpenRulerOnText();
  EXPECT_TRUE(checked());
  Run("choose \"Text Ruler\"\n");
  EXPECT_FALSE(checked());
}

TEST_F(TabRulerTest, AddsAStopDraggedOntoTheStripAtAZoomedView) {
  OpenRulerOnText("view 1.5 10 10\n");
  ASSERT_NE(RulerWindow(), 0);
  Run(AddStop(1, 60) + AddStop(4, 150));
  const std::vector<Stop> stops = Stops(3);
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_NEAR(stops[0].position, 40.0, 0.01);  // 60 pixels at 1.5
  EXPECT_EQ(stops[0].alignment, kAlignLeft);
  EXPECT_NEAR(stops[1].position, 100.0, 0.01);
  EXPECT_EQ(stops[1].alignment, kAlignDecimal);
  // Released off the strip: no stop.
  Run(PressButton(2) + "move 80 90\nrelease 80 90\nfloatwin TxtR\n");
  EXPECT_EQ(Stops(3).size(), 2u);
}

TEST_F(TabRulerTest, DraggingAStop) {
  struct Case {
    const char* what;
    std::string hand;
    std::vector<double> after;
  } cases[] = {
      {"released 6 pixels below the strip: stays, moved", "press 100 28\nmove 120 36\nrelease 150 40\n", {150, 106}},
      {"released 16 pixels below: removed", "press 100 28\nmove 120 40\nrelease 150 50\n", {106}},
      {"a click without moving: nothing", "press 100 28\nrelease 100 28\n", {100, 106}},
      {"two stops within 8 pixels: the first in the block", "press 103 28\nmove 200 30\nrelease 200 30\n", {200, 106}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    OpenRulerOnText();
    Run(AddStop(1, 100) + AddStop(2, 106));
    Run(c.hand + "floatwin TxtR\n");
    std::vector<double> got;
    for (const Stop& s : Stops(3)) got.push_back(s.position);
    EXPECT_EQ(got, c.after);
  }
}

TEST_F(TabRulerTest, StepButtonsRepeatWhileHeld) {
  OpenRulerOnText();
  // Held while the hand moves three times over it: a step on each pass the button is found
  // down, and one on release.
  Run(PressButton(9) + "move 239 11\nmove 240 11\nmove 239 10\nrelease 239 10\nfloatwin TxtR\n");
  const double more = ParagraphOf(3).spacing / 65536.0;
  EXPECT_GE(more, 2.5);
  EXPECT_EQ(std::fmod(more - 1.0, 0.5), 0.0);
  Run(PressButton(8) + "release 224 10\nfloatwin TxtR\n");
  EXPECT_GE(ParagraphOf(3).spacing / 65536.0, more - 1.0);
  EXPECT_LT(ParagraphOf(3).spacing / 65536.0, more);
}

TEST_F(TabRulerTest, ButtonReleasedOutsideAppliesAndKeepsTheHighlight) {
  OpenRulerOnText();
  HWND w = RulerWindow();
  // Button 7 (spacing 2) pressed and released below the bar; button 12 (right) released on it.
  Run(PressButton(7) + "move 189 50\nrelease 189 50\nfloatwin TxtR\n" + PressButton(12) + "release 327 10\nfloatwin TxtR\n");
  const Paragraph p = ParagraphOf(3);
  EXPECT_EQ(p.spacing, 0x20000);
  EXPECT_EQ(p.justification, TEXT_JUSTIFY_RIGHT);
  const dxwin::Picture pic = dxwin::WindowPicture(w);
  auto inverted = [&](int n) { return pic.At(ButtonRect(n).left + 2, 5) == 0; };
  EXPECT_TRUE(inverted(5)) << "the spacing highlight stays where it was";
  EXPECT_FALSE(inverted(7));
  EXPECT_TRUE(inverted(12));
  EXPECT_FALSE(inverted(10));
}

TEST_F(TabRulerTest, NoSpacingButtonForOtherSpacings) {
  OpenRulerOnText();
  HWND w = RulerWindow();
  Run(PressButton(9) + "release 239 10\nfloatwin TxtR\n");  // 1.5
  Run(PressButton(8) + "release 224 10\nfloatwin TxtR\n");  // back to 1
  Call(HostSetValueLong.kNumber, {HV_204, 0x4000});
  // 1.25 through the host, as another tool would set it; the ruler reads it on the notice.
  Call(HostTextAttributesChanged.kNumber, {TAC_RULER_SPACING});
  ASSERT_EQ(ParagraphOf(3).spacing, 0x14000);
  const dxwin::Picture pic = dxwin::WindowPicture(w);
  for (int n : {5, 6, 7}) EXPECT_NE(pic.At(ButtonRect(n).left + 2, 5), 0u) << n;
}

// ---- the Tab Specifications dialog -------------------------------------------------------------

TEST_F(TabRulerTest, PositionEditFiltersAndOkKeepsAnUntouchedFraction) {
  OpenRulerOnText("view 1.5 0 0\n");
  Run(AddStop(1, 61));  // 40.67 units
  const double before = Stops(3)[0].position;
  Run("press 61 28 double\nrelease 61 28\nclick 1\nfloatwin TxtR\n");
  EXPECT_EQ(Stops(3)[0].position, before) << "OK with the position untouched";
  const size_t beeps = dxwin::Shown().beeps.size();
  Run("press 61 28 double\nrelease 61 28\ntype 107 \"1.5.\"\ntype 107 \"a-2\"\ncheck 105 1\ntype 108 \"..\"\nclick 1\nfloatwin TxtR\n");
  EXPECT_EQ(dxwin::Shown().beeps.size() - beeps, 3u) << "the second dot, the letter and the minus";
  const std::vector<Stop> stops = Stops(3);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_NEAR(stops[0].position, 2 * 72.0, 0.01);  // "2" inches
  EXPECT_EQ(stops[0].alignment, kAlignRight);
  EXPECT_EQ(stops[0].leader, '.');
}

// ---- undo, write-back, notices ------------------------------------------------------------------

TEST_F(TabRulerTest, UndoTwiceGivesBackTheUndoneBlock) {
  OpenRulerOnText();
  Run(AddStop(1, 100));
  Run(AddStop(3, 200));
  EXPECT_EQ(Stops(3).size(), 2u);
  UndoLast();
  EXPECT_EQ(Stops(3).size(), 1u);
  UndoLast();
  EXPECT_EQ(Stops(3).size(), 2u);
  EXPECT_EQ(Stops(3)[1].alignment, kAlignRight);
  ExpectSoundDocument();
}

TEST_F(TabRulerTest, WritesIntoASelectedTextAndLeavesALockedOneAlone) {
  Run("text new 40 60 300 120\ntext type \"a\"\ntext end\npick 3\nchoose \"Text Ruler\"\n");
  const int64_t stamp = host_->GetValueInt(HV_58);
  Run(AddStop(1, 100));
  EXPECT_EQ(Stops(3).size(), 1u);
  EXPECT_EQ(host_->GetValueInt(HV_EDIT_TEXT_OBJECT), -1) << "the ruler closed the text it opened";
  Run("lock 3\n" + AddStop(1, 150));
  EXPECT_EQ(Stops(3).size(), 1u);
  ExpectSoundDocument();
  (void)stamp;
}

TEST_F(TabRulerTest, WriteBackIntoTheOpenTextCountsTheChange) {
  OpenRulerOnText();
  const int64_t stamp = host_->GetValueInt(HV_58);
  Run(AddStop(1, 100));
  EXPECT_EQ(host_->GetValueInt(HV_58), stamp + 2);
  EXPECT_EQ(host_->GetValueInt(HV_EDIT_TEXT_OBJECT), 3) << "the user's text stays open";
}

TEST_F(TabRulerTest, NoticesFollowTheWindow) {
  OpenRulerOnText();
  EXPECT_EQ(EntryFlagsC() & kNotices, kNotices);
  EXPECT_EQ(NoticeUnion() & kNotices, kNotices);
  EXPECT_EQ(EntryFlagsB() & 0x00040000u, 0u);
  auto toRuler = [&](int32_t low, int32_t high) {
    int n = 0;
    for (const auto& [tool, msg] : hostapp::NoticesSent(*host_)) n += tool == tool_ && msg >= low && msg <= high;
    return n;
  };
  // While the ruler changes the text, its notices are off: none of its own changes comes back.
  hostapp::ClearNoticesSent(*host_);
  Run(AddStop(1, 100) + PressButton(11) + "release 301 10\nfloatwin TxtR\n");
  EXPECT_EQ(toRuler(TM_NOTIFY_91, TM_NOTIFY_93), 0);
  EXPECT_EQ(EntryFlagsC() & kNotices, kNotices) << "resumed afterwards";
  // The user's own change does reach it.
  Run("text select 0 1\ntext style bold\n");
  EXPECT_EQ(toRuler(TM_NOTIFY_93, TM_NOTIFY_93), 1);
  EXPECT_EQ(toRuler(TM_CARET_MOVED, TM_CARET_MOVED), 1);
  Run("choose \"Text Ruler\"\n");
  EXPECT_EQ(RulerWindow(), 0);
  EXPECT_EQ(EntryFlagsC() & kNotices, 0u);
  EXPECT_EQ(NoticeUnion() & kNotices, 0u);
  EXPECT_NE(EntryFlagsB() & 0x00040000u, 0u);
  // Closed: the host sends it nothing, and a late notice keeps them off.
  hostapp::ClearNoticesSent(*host_);
  Send(tool_, TM_NOTIFY_91, 0, 0);
  Run("text select 0 1\ntext style italic\ntext end\n");
  EXPECT_EQ(toRuler(TM_CARET_MOVED, TM_NOTIFY_99), 0);
  EXPECT_EQ(EntryFlagsC() & kNotices, 0u);
}

// ---- placement ------------------------------------------------------------------------------------

TEST_F(TabRulerTest, PlacedAboveTheText) {
  struct Case {
    const char* what;
    std::string view;
    LongRect frame;
    int x, y;  // the window's expected top-left, screen pixels
  } cases[] = {
      {"in view", "", LTRB(100, 200, 300, 260), 98, 137},
      {"near the top: kept 63 pixels below it", "", LTRB(100, 20, 300, 60), 98, 0},
      {"near the right edge", "", LTRB(740, 200, 770, 240), 680 - 1, 137},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    MakeText(c.frame, "a");
    Run(c.view + "pick 3\nchoose \"Text Ruler\"\n");
    RECT r{};
    GetWindowRect(RulerWindow(), &r);
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
  }
}

// The host's rulers (children 7 and 8 of the drawing window) push the ruler by their size.
TEST_F(TabRulerTest, PlacedPastTheHostsRulers) {
  MakeText(LTRB(100, 200, 300, 260), "a");
  Run("rulers show\npick 3\nchoose \"Text Ruler\"\n");
  EXPECT_EQ(host_->GetValueInt(HV_104), 1);
  RECT r{};
  GetWindowRect(RulerWindow(), &r);
  EXPECT_EQ(r.left, 98 + 20);  // the band along the top is 20 deep, the one down the side 20 wide
  EXPECT_EQ(r.top, 137 + 20);
}

TEST_F(TabRulerTest, ScrollsAnOutOfViewTextIntoView) {
  MakeText(LTRB(1500, 900, 1700, 960), "a");
  Run("pick 3\nchoose \"Text Ruler\"\n");
  const hostapp::View v = hostapp::GetView(*host_);
  EXPECT_NE(v.scrollH, 0);
  EXPECT_NE(v.scrollV, 0);
  RECT r{};
  GetWindowRect(RulerWindow(), &r);
  EXPECT_GE(r.left, 0);
  EXPECT_LT(r.left, 780);
  EXPECT_GE(r.top, 0);
  EXPECT_LT(r.top, 560);
}

// ---- failures --------------------------------------------------------------------------------

TEST_F(TabRulerTest, NoFailureHalfAddsOrRemovesAStop) {
  const std::string open = "text new 40 60 300 120\ntext type \"a\"\nchoose \"Text Ruler\"\n";
  SweepFailures({
      {"add a stop", open, AddStop(1, 100)},
      {"remove a stop", open + AddStop(1, 100), "press 100 28\nmove 150 60\nrelease 150 60\nfloatwin TxtR\n"},
      {"undo", open + AddStop(1, 100), "undo\n"},
  });
}

// ---- pictures ----------------------------------------------------------------------------------

TEST_F(TabRulerTest, PictureOfTheRulerWithFourKindsOfStops) {
  OpenRulerOnText("view 1.25 20 30\n");
  Run(AddStop(1, 40) + AddStop(2, 110) + AddStop(3, 180) + AddStop(4, 250));
  HWND w = RulerWindow();
  InvalidateRect(w, nullptr, TRUE);
  UpdateWindow(w);
  const dxwin::Picture pic = dxwin::WindowPicture(w);
  std::string error;
  const std::string path = PictureDir() + "/TabRulerTest.RulerWindow.png";
  ASSERT_TRUE(dxwin::WritePng(pic, path, &error)) << error;

  // Each marker's stem at its stop, the default ticks past the last, the scale below the strip.
  for (int x : {40, 110, 180, 250}) EXPECT_EQ(pic.At(x, 28), 0u) << x;
  int tickInk = 0, scaleInk = 0;
  for (int x = 260; x < pic.width; ++x) tickInk += pic.At(x, 31) == 0;
  for (int x = 0; x < pic.width; ++x) scaleInk += pic.At(x, 50) == 0;
  EXPECT_GT(tickInk, 4);
  EXPECT_GT(scaleInk, 10);
}

// Half an inch below a pixel: the strip shows its stop and no default stops (no division by 0).
TEST_F(TabRulerTest, NoDefaultStopsAtATinyZoom) {
  OpenRulerOnText();
  Run(AddStop(1, 100) + "view 0.01 0 0\n");
  HWND w = RulerWindow();
  InvalidateRect(w, nullptr, TRUE);
  UpdateWindow(w);
  const dxwin::Picture pic = dxwin::WindowPicture(w);
  int ticks = 0;
  for (int x = 0; x < pic.width; ++x) ticks += pic.At(x, 31) == 0;
  EXPECT_LE(ticks, 12) << "the one stop's marker only";
  int stem = 0;
  for (int x = 0; x < 3; ++x) stem += pic.At(x, 28) == 0;
  EXPECT_EQ(stem, 1) << "the stop, at the strip's left end at this zoom";
}

}  // namespace
