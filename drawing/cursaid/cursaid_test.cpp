// The smart mouse: the constraint rules on their own, then the tool as the host drives it (its
// start and end, the menu commands and their check marks, the tool-table bits, the palette's
// clicks and long presses, the manager and its two small dialogs under a scripted user) and a
// dxhost session at a zoomed, scrolled view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "constraints.h"
#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/dash.h"
#include "hostapp/testing/kit.h"
#include "hostapp/trace.h"
#include "hostapp/workspace.h"
#include "win/user.h"

namespace cursaid {
namespace {

constexpr uint32_t kSignature = FourCC("MOWS");

// ---- the rules

TEST(ConstraintRules, PictureIndexLineKindsValuesAndRepeats) {
  struct Case {
    uint8_t kind;
    int picture;
    bool line, value, repeatable;
  };
  const Case cases[] = {
      {kHorizontal, 0, true, false, false}, {kVertical, 1, true, false, false},
      {kDiagonal, 2, true, false, false},   {kAngle, 3, true, true, true},
      {kMultipleAngles, 4, true, true, true}, {kLength, 5, true, true, true},
      {kMultipleLengths, 6, true, true, false}, {kTangent, 7, true, false, false},
      {kObjectCorners, 8, false, false, false}, {kObjectFractions, 9, false, true, true},
      {kAnchors, 10, false, false, false},  {kPolygonFractions, 11, false, true, true},
      {kObjectEdges, 12, false, false, false}, {0x00, -1, false, false, false},
      {0x06, -1, false, false, false},      {0x80, -1, false, false, false},
      {0x89, -1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(PictureIndex(c.kind), c.picture);
    EXPECT_EQ(IsLineKind(c.kind), c.line);
    EXPECT_EQ(HasValue(c.kind), c.value);
    EXPECT_EQ(IsRepeatable(c.kind), c.repeatable);
  }
}

TEST(ConstraintRules, DefaultRecordIsByteExact) {
  const std::vector<uint8_t> expected = {
      0x00, 0x00, 0x08, 0x00,  0x00, 0x00, 0xF4, 0x01,  12, 0,  0, 1, 1,
      0x81, 0x01, 0, 0,  0x82, 0x01, 0, 0,  0x83, 0x01, 0, 0,  0x84, 0x00, 30, 0,
      0x85, 0x00, 60, 0, 0x86, 0x00, 72, 0, 0x88, 0x00, 0, 0,  0x01, 0x01, 0, 0,
      0x02, 0x00, 2, 0,  0x03, 0x00, 0, 0,  0x04, 0x00, 2, 0,  0x05, 0x00, 0, 0};
  EXPECT_EQ(DefaultRecord(), expected);
  std::vector<Entry> d = DefaultEntries();
  EXPECT_EQ(CountActive(d.data(), static_cast<int>(d.size())), 4);
}

TEST(ConstraintRules, OfferFollowsTheWorkingList) {
  std::vector<Entry> list = DefaultEntries();
  auto offer = [&] { return OfferedKinds(list.data(), static_cast<int>(list.size())); };
  // Multiple Lengths may stand once and is not among the defaults, so it is offered.
  EXPECT_EQ(offer(), (std::vector<uint8_t>{kAngle, kMultipleAngles, kLength, kMultipleLengths, kObjectFractions, kPolygonFractions}));
  list.erase(list.begin() + 2);  // Diagonal
  EXPECT_EQ(offer(), (std::vector<uint8_t>{kDiagonal, kAngle, kMultipleAngles, kLength, kMultipleLengths, kObjectFractions, kPolygonFractions}));
  list.push_back(Entry{kDiagonal | kActive, 0});
  list.push_back(Entry{kMultipleLengths, 64});
  EXPECT_EQ(offer(), (std::vector<uint8_t>{kAngle, kMultipleAngles, kLength, kObjectFractions, kPolygonFractions}));
  EXPECT_EQ(OfferedKinds(nullptr, 0), AllKinds());
}

TEST(ConstraintRules, MultipleLengthStepsNeverWrap) {
  EXPECT_EQ(StoredValue(kMultipleLengths, 72), 4608);
  EXPECT_EQ(StoredValue(kMultipleLengths, 511), 32704);
  EXPECT_EQ(StoredValue(kMultipleLengths, 512), 32767);  // saturates rather than turning negative
  EXPECT_EQ(StoredValue(kLength, 512), 512);
  EXPECT_EQ(ShownValue(Entry{kMultipleLengths, 4608}), 72);
  NewValueRule r = NewRule(kMultipleLengths, 96);
  EXPECT_EQ(r.maximum, kLargestLengthStep);
  int32_t lo = 0, hi = 0;
  EditRange(kMultipleLengths, &lo, &hi);
  EXPECT_EQ(hi, kLargestLengthStep);
  EditRange(kLength, &lo, &hi);
  EXPECT_EQ(lo, -999);
  EXPECT_EQ(hi, 9999);
  EditRange(kAngle, &lo, &hi);
  EXPECT_EQ(lo, -512);
  EXPECT_EQ(hi, 512);
  EXPECT_EQ(EntryText(Entry{kMultipleLengths, 4608}, "Every ", " points"), "Every 72 points");
  EXPECT_EQ(EntryText(Entry{kDiagonal, 99}, "Diagonal", "ignored"), "Diagonal");
}

TEST(ConstraintRules, MovingAnEntry) {
  struct Case {
    int from, to;
    bool moved;
    std::vector<int> order;  // kinds' values after the move
  };
  const Case cases[] = {
      {0, 3, true, {1, 2, 3, 0, 4}}, {3, 0, true, {3, 0, 1, 2, 4}}, {4, 4, false, {0, 1, 2, 3, 4}},
      {0, 5, false, {0, 1, 2, 3, 4}}, {-1, 0, false, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<Entry> list;
    for (int i = 0; i < 5; ++i) list.push_back(Entry{kAngle, static_cast<int16_t>(i)});
    EXPECT_EQ(MoveEntry(list, c.from, c.to), c.moved) << c.from << " -> " << c.to;
    std::vector<int> order;
    for (const Entry& e : list) order.push_back(e.value);
    EXPECT_EQ(order, c.order) << c.from << " -> " << c.to;
  }
}

// ---- the tool

class CursaidTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex(kSignature);
    dxwin::ClearShown();
  }

  PrivateData* Private() { return static_cast<PrivateData*>(HostLockHandle(ToolData(tool_))); }
  SettingsHeader* Settings() { return static_cast<SettingsHeader*>(HostLockHandle(Private()->settings)); }
  std::vector<Entry> Entries() {
    SettingsHeader* s = Settings();
    const auto* e = reinterpret_cast<const Entry*>(reinterpret_cast<const uint8_t*>(s) + sizeof *s);
    return std::vector<Entry>(e, e + s->count);
  }
  std::vector<uint8_t> RecordBytes() {
    const auto* p = static_cast<const uint8_t*>(HostLockHandle(Private()->settings));
    return std::vector<uint8_t>(p, p + HostGetHandleSize(Private()->settings));
  }
  int ActiveCount() { return Private()->activeCount; }

  uint8_t* ToolEntry(int index) {
    HostHandle* var = nullptr;
    HostGetSetValue(HV_TOOL_TABLE, &var, kValueGet);
    return static_cast<uint8_t*>(HostLockHandle(*var)) + index * 256;
  }
  uint16_t Word(int index, int offset) {
    uint16_t w = 0;
    std::memcpy(&w, ToolEntry(index) + offset, 2);
    return w;
  }
  uint32_t StateFlags() {
    HostStateFlags f{};
    HostGetSetValue(HV_STATE_FLAGS, &f, kValueGet);
    return f.flags;
  }

  const hostapp::MenuItemInfo& Item(const std::string& text) {
    for (const hostapp::MenuItemInfo& m : items_ = host_->MenuItems()) {
      if (m.text == text) {
        static hostapp::MenuItemInfo found;
        found = m;
        return found;
      }
    }
    ADD_FAILURE() << "no menu item " << text;
    static hostapp::MenuItemInfo none;
    return none;
  }
  // The item's check mark as the menu shows it when it drops down (TM_MENU_UPDATE for its row).
  bool Checked(const std::string& text) {
    const hostapp::MenuItemInfo m = Item(text);
    HostHandle table = HostAllocHandle(sizeof(MenuEntry), 2);
    auto* row = static_cast<MenuEntry*>(HostLockHandle(table));
    row->host0 = static_cast<uint32_t>(tool_ + 1);
    row->menu = m.menu;
    row->kind = m.kind;
    row->position = m.position;
    Send(tool_, TM_MENU_UPDATE, 0, table);
    HostFreeHandle(table);
    return (GetMenuState(m.menu, m.position - 1u, MF_BYPOSITION) & MF_CHECKED) != 0;
  }

  HWND Palette() {
    for (const hostapp::PaletteInfo& p : hostapp::Palettes(*host_)) {
      if (p.tool == tool_) return p.window;
    }
    return 0;
  }

  hostapp::PaletteInfo Info() {
    for (const hostapp::PaletteInfo& p : hostapp::Palettes(*host_)) {
      if (p.tool == tool_) return p;
    }
    ADD_FAILURE() << "no palette";
    return {};
  }

  // The last dialog shown with this caption.
  const dxwin::DialogRecord& Dialog(const std::string& caption) {
    const auto& dialogs = dxwin::Shown().dialogs;
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
      if (it->caption == caption) return *it;
    }
    ADD_FAILURE() << "no dialog " << caption;
    static dxwin::DialogRecord none;
    return none;
  }
  static const dxwin::ControlRecord& Control(const dxwin::DialogRecord& d, int id) {
    for (const dxwin::ControlRecord& c : d.controls) {
      if (c.id == id) return c;
    }
    static dxwin::ControlRecord none;
    ADD_FAILURE() << "no control " << id;
    return none;
  }
  void SavePicture(const dxwin::DialogRecord& d, const std::string& name) {
    std::string error;
    EXPECT_TRUE(dxwin::WriteDialogPng(d, PictureDir() + "/Cursaid." + name + ".png", &error)) << error;
  }

  // Runs the manager from its menu command (kind other than 18 and 30 is none here, so the
  // script's `manager` is the user's way in) with the dialog answers given.
  void Manager(const std::string& answers) {
    Run("tool MOWS\n" + answers + "\nmanager");
    EXPECT_TRUE(dxwin::Shown().scriptErrors.empty()) << dxwin::Shown().scriptErrors.front();
  }

  int tool_ = -1;
  std::vector<hostapp::MenuItemInfo> items_;
};

TEST_F(CursaidTest, StartsOffWithTheDefaultsAndItsTwoMenuItems) {
  ExpectDescriptor(tool_, 0, 0x10460600, 0x00000022);
  EXPECT_EQ(RecordBytes(), DefaultRecord());
  EXPECT_EQ(ActiveCount(), 4);
  for (uint16_t c : Private()->cursors) {
    int w = 0, h = 0;
    POINT hot{};
    EXPECT_TRUE(dxwin::CursorInfo(c, &w, &h, &hot));
  }
  EXPECT_EQ(Item("Smart &Mouse").kind, 18);
  EXPECT_EQ(Item("&Smart Mouse Window").kind, 30);
  EXPECT_EQ(Word(tool_, 10) & 0x0004, 0x0004);
  EXPECT_EQ(Word(tool_, 8) & 0x2000, 0);
  EXPECT_EQ(StateFlags() & 0x2000, 0u);
  // The point is left alone until the engine comes.
  EXPECT_EQ(Send(tool_, TM_TRACK_POINT), 0);
}

TEST_F(CursaidTest, QuitFreesEverythingAndDestroysTheCursors) {
  std::vector<uint16_t> cursors(Private()->cursors, Private()->cursors + kCursorCount);
  Run("choose \"Smart Mouse\"\nchoose \"Smart Mouse Window\"");
  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
  EXPECT_EQ(ToolData(tool_), 0u);
  for (uint16_t c : cursors) {
    int w = 0, h = 0;
    POINT hot{};
    EXPECT_FALSE(dxwin::CursorInfo(c, &w, &h, &hot)) << c;
  }
  EXPECT_EQ(Palette(), 0);
}

TEST_F(CursaidTest, InitThatCannotAllocateAnswersOneAndLeaksNothing) {
  host_->QuitTool(tool_);
  const size_t menus = host_->MenuItems().size();
  for (int k = 1;; ++k) {
    SCOPED_TRACE(k);
    host_->FailAllocation(k);
    const int32_t reply = Send(tool_, TM_INIT);
    if (host_->FailAllocationPending()) {
      host_->FailAllocation(0);
      EXPECT_NE(ToolData(tool_), 0u);
      EXPECT_EQ(reply, 0);
      break;
    }
    EXPECT_EQ(reply, 1);
    EXPECT_EQ(ToolData(tool_), 0u);
    EXPECT_EQ(host_->LeakReport(tool_), "");
    EXPECT_EQ(host_->MenuItems().size(), menus);  // no menu items without private data
  }
  Send(tool_, TM_QUIT);  // the host quits a tool once
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

TEST_F(CursaidTest, SwitchingOnAndOffSetsTheToolTableBits) {
  // Another tool asking for points keeps the host's bit when the smart mouse goes off.
  const int other = ToolIndex("Alin");
  struct Step {
    bool otherWants;
    bool on;  // after the command
  };
  for (bool otherWants : {false, true}) {
    SCOPED_TRACE(otherWants);
    uint16_t w = Word(other, 8);
    w = otherWants ? (w | 0x2000) : (w & ~0x2000);
    std::memcpy(ToolEntry(other) + 8, &w, 2);
    for (bool on : {true, false, true, false}) {
      Run("choose \"Smart Mouse\"");
      EXPECT_EQ(Settings()->on, on ? 1 : 0);
      EXPECT_EQ(Word(tool_, 10) & 0x0004, on ? 0 : 0x0004);
      EXPECT_EQ(Word(tool_, 8) & 0x2000, on ? 0x2000 : 0);
      EXPECT_EQ(StateFlags() & 0x2000, on || otherWants ? 0x2000u : 0u);
      EXPECT_EQ(Checked("Smart &Mouse"), on);
    }
  }
}

TEST_F(CursaidTest, TheWindowCommandFollowsTheOnFlagAndOffClosesThePalette) {
  std::string out, error;
  EXPECT_FALSE(TryRun("choose \"Smart Mouse Window\"", &out, &error));  // greyed while off
  EXPECT_NE(error.find("greyed"), std::string::npos) << error;
  Run("choose \"Smart Mouse\"\nchoose \"Smart Mouse Window\"");
  ASSERT_NE(Palette(), 0);
  EXPECT_TRUE(Checked("&Smart Mouse Window"));
  Run("choose \"Smart Mouse Window\"");
  EXPECT_EQ(Palette(), 0);
  EXPECT_FALSE(Checked("&Smart Mouse Window"));
  // Off with the palette open: the palette closes first, the feedback is cleared last.
  Run("choose \"Smart Mouse Window\"");
  hostapp::TraceServices(*host_, true);
  Run("choose \"Smart Mouse\"");
  std::vector<int> calls = hostapp::TracedServices(*host_);
  hostapp::TraceServices(*host_, false);
  EXPECT_EQ(Palette(), 0);
  EXPECT_EQ(Settings()->on, 0);
  auto at = [&](int service) { return std::find(calls.begin(), calls.end(), service) - calls.begin(); };
  ASSERT_LT(at(2034), static_cast<long>(calls.size()));  // HostDestroyFloatWindow
  ASSERT_LT(at(730), static_cast<long>(calls.size()));
  EXPECT_LT(at(2034), at(2100));  // then HostClearFeedback
  EXPECT_EQ(at(2100) + 1, at(730));  // and HostCall730 right after it
}

TEST_F(CursaidTest, WithoutADocumentTheItemsStayAsTheyAreAndTheChecksFollow) {
  Run("choose \"Smart Mouse\"\nchoose \"Smart Mouse Window\"");
  host_->CloseDocument();
  std::string out, error;
  EXPECT_FALSE(TryRun("choose \"Smart Mouse\"", &out, &error));
  EXPECT_NE(error.find("greyed"), std::string::npos) << error;
  EXPECT_TRUE(Checked("Smart &Mouse"));
  EXPECT_FALSE(TryRun("choose \"Smart Mouse Window\"", &out, &error));
  EXPECT_TRUE(Checked("&Smart Mouse Window"));
  // The palette goes by its own hand: the check follows it.
  DestroyWindow(Palette());
  EXPECT_FALSE(TryRun("choose \"Smart Mouse Window\"", &out, &error));
  EXPECT_FALSE(Checked("&Smart Mouse Window"));
  EXPECT_TRUE(Checked("Smart &Mouse"));
}

TEST_F(CursaidTest, PaletteClicksToggleAndALongPressPopsUpTheEntrysMenu) {
  Run("choose \"Smart Mouse\"\nchoose \"Smart Mouse Window\"");
  HWND palette = Palette();
  ASSERT_NE(palette, 0);
  EXPECT_EQ(Info().cells, 12);
  EXPECT_EQ(Info().marked, (std::vector<int>{1, 2, 3, 8}));
  Run("palette click 4");  // 30° Angle on at once
  EXPECT_TRUE(IsActive(Entries()[3]));
  EXPECT_EQ(ActiveCount(), 5);
  Run("palette press 5");  // a short press toggles at once too
  EXPECT_TRUE(IsActive(Entries()[4]));
  EXPECT_TRUE(dxwin::Shown().menus.empty());
  // A long press shows the entry's menu instead; its command toggles.
  Run("wait 300\nmenu 101\npalette press 4");
  ASSERT_EQ(dxwin::Shown().menus.size(), 1u);
  EXPECT_EQ(dxwin::Shown().menus.back().items, (std::vector<std::string>{"30\xB0 Angle=101 checked"}));
  EXPECT_FALSE(IsActive(Entries()[3]));
  Run("wait 300\nmenu none\npalette press 10");  // dismissed: nothing changes
  EXPECT_EQ(dxwin::Shown().menus.back().items, (std::vector<std::string>{"Polygon & B\xE9zier Anchors=101"}));
  EXPECT_FALSE(IsActive(Entries()[9]));
  EXPECT_EQ(ActiveCount(), 5);
  // A long press whose pop-up meets no menu answer: it is dismissed (a script error) and the
  // button is let go all the same.
  std::string out, error;
  EXPECT_FALSE(TryRun("wait 300\npalette press 6", &out, &error));
  EXPECT_NE(error.find("pop-up menu met"), std::string::npos) << error;
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
  EXPECT_FALSE(IsActive(Entries()[5]));
  Run("render ignored.png 8 8");  // paints the palette again
  EXPECT_EQ(Info().marked, (std::vector<int>{1, 2, 3, 5, 8}));
  dxwin::Picture picture = dxwin::WindowPicture(palette);
  EXPECT_TRUE(dxwin::WritePng(picture, PictureDir() + "/Cursaid.palette.png", &error)) << error;
}

TEST_F(CursaidTest, TheLastConstraintSwitchedOnAgainFromThePaletteCounts) {
  Run("choose \"Smart Mouse\"\nchoose \"Smart Mouse Window\"");
  Run("palette click 1\npalette click 2\npalette click 3\npalette click 8");
  EXPECT_EQ(ActiveCount(), 0);
  Run("palette click 8");
  EXPECT_EQ(ActiveCount(), 1);
  EXPECT_TRUE(IsActive(Entries()[7]));
}

TEST_F(CursaidTest, NewConstraintOffersWhatTheWorkingListAllows) {
  Manager("click 102\nclick 2\nclick 2");
  EXPECT_EQ(Control(Dialog("New Constraint"), 200).items,
            (std::vector<std::string>{"Angle", "Multiple Angles", "Length", "Multiple Lengths", "Object Fractions", "Polygon Fractions"}));
  // Deleting Diagonal offers it until it is added again; Cancel keeps everything.
  Manager("select 104 2\nclick 103\nclick 102\nselect 200 0\nclick 1\nclick 102\nclick 2\nclick 2");
  const auto& dialogs = dxwin::Shown().dialogs;
  ASSERT_GE(dialogs.size(), 3u);
  EXPECT_EQ(Control(dialogs[dialogs.size() - 3], 200).items.front(), "Diagonal");
  EXPECT_EQ(Control(dialogs[dialogs.size() - 2], 200).items.front(), "Angle");
  EXPECT_EQ(RecordBytes(), DefaultRecord());
  EXPECT_EQ(ActiveCount(), 4);
}

TEST_F(CursaidTest, MultipleLengthsAreStoredTimes64AndNeverWrap) {
  // The offer with the defaults: Angle, Multiple Angles, Length, Multiple Lengths, ... Typing
  // past 511 is held at 511 by the edit, in both dialogs.
  struct Case {
    std::string typed;
    int16_t stored;
  };
  const Case cases[] = {{"72", 4608}, {"511", 32704}, {"512", 32704}, {"900", 32704}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dxwin::ClearShown();
    Manager("select 104 0\nclick 102\nselect 200 3\ntype 202 \"" + c.typed + "\"\nclick 1\nclick 1");
    EXPECT_EQ(Control(Dialog("New Constraint"), 200).items[3], "Multiple Lengths");
    ASSERT_EQ(Entries().size(), 13u);
    EXPECT_EQ(Entries()[0].kindWord, kMultipleLengths | kActive);
    EXPECT_EQ(Entries()[0].value, c.stored);
    EXPECT_EQ(RecordBytes().size(), 13u + 4u * 13u);
    EXPECT_EQ(ActiveCount(), 5);
    Manager("select 104 0\nclick 103\nclick 1");
  }
  Manager("select 104 0\nclick 102\nselect 200 3\ntype 202 \"72\"\nclick 1\nclick 1");
  for (const Case& c : cases) {
    SCOPED_TRACE("edit " + c.typed);
    Manager("dblclick 104 0\ntype 300 \"" + c.typed + "\"\nclick 1\nclick 1");
    EXPECT_EQ(Entries()[0].value, c.stored);
  }
  Manager("dblclick 104 0\ntype 300 \"72\"\nclick 1\nclick 1");
  EXPECT_EQ(Entries()[0].value, 4608);
  Manager("dblclick 104 0\nclick 2\nclick 2");
  EXPECT_EQ(Control(Dialog("Edit Constraint"), 300).text, "72");
  SavePicture(Dialog("Edit Constraint"), "edit_constraint");
  SavePicture(Dialog("Smart Mouse Manager"), "manager_with_lengths");
}

TEST_F(CursaidTest, DeleteThenCancelKeepsEntriesAndCountAndOkRecounts) {
  Manager("select 104 0\nclick 103\nclick 103\nclick 2");
  EXPECT_EQ(RecordBytes(), DefaultRecord());
  EXPECT_EQ(ActiveCount(), 4);
  Manager("select 104 0\nclick 103\nclick 103\nclick 1");
  EXPECT_EQ(Entries().size(), 10u);
  EXPECT_EQ(Entries()[0].kindWord, kDiagonal | kActive);
  EXPECT_EQ(ActiveCount(), 2);
  EXPECT_EQ(RecordBytes().size(), 13u + 40u);
  // Every entry deleted: Delete is disabled and the record keeps only its header.
  std::string all;
  for (int i = 0; i < 10; ++i) all += "click 103\n";
  Manager("select 104 0\n" + all + "click 1");
  EXPECT_FALSE(Control(Dialog("Smart Mouse Manager"), 103).enabled);
  EXPECT_EQ(RecordBytes().size(), 13u);
  EXPECT_EQ(ActiveCount(), 0);
}

TEST_F(CursaidTest, ChecksToggleInTheCheckColumnAndWithTheSpaceKey) {
  // A press in the check column of row 0 (x < 15 pixels) toggles Horizontal; one further right
  // only selects. The space key toggles the selected entry (Diagonal).
  Manager("drag 104 4 3 4 3\ndrag 104 60 3 60 3\nselect 104 2\nkey SPACE\nclick 1");
  EXPECT_FALSE(IsActive(Entries()[0]));
  EXPECT_FALSE(IsActive(Entries()[2]));
  EXPECT_TRUE(IsActive(Entries()[1]));
  EXPECT_EQ(ActiveCount(), 2);
}

TEST_F(CursaidTest, DraggingAnEntryMovesItAndShiftsTheOthers) {
  const std::vector<Entry> defaults = DefaultEntries();
  // Onto itself, and released outside the list: nothing changes.
  Manager("drag 104 60 3 60 5\ndrag 104 60 3 400 3\nclick 1");
  EXPECT_EQ(RecordBytes(), DefaultRecord());
  // Entry 1 onto entry 4: rows are 16 pixels high (the height of "elephant" in the dialog's
  // font), so y 56 is the middle of the fourth.
  Manager("drag 104 60 3 60 56\nclick 1");
  std::vector<Entry> now = Entries();
  ASSERT_EQ(now.size(), 12u);
  EXPECT_EQ(now[3].kindWord, defaults[0].kindWord);
  EXPECT_EQ(now[0].kindWord, defaults[1].kindWord);
  EXPECT_EQ(now[2].kindWord, defaults[3].kindWord);
  EXPECT_EQ(now[4].kindWord, defaults[4].kindWord);
  EXPECT_EQ(ActiveCount(), 4);
}

TEST_F(CursaidTest, DraggingBelowTheListScrollsItByOneRow) {
  const std::vector<Entry> defaults = DefaultEntries();
  // The first drag ends just below the seven rows: the list scrolls by one and, released outside,
  // moves nothing. The second starts on the top visible row (entry 2) and ends on the seventh
  // visible row (entry 8).
  Manager("drag 104 60 3 60 120\ndrag 104 60 3 60 104\nclick 1");
  std::vector<Entry> now = Entries();
  ASSERT_EQ(now.size(), 12u);
  EXPECT_EQ(now[0].kindWord, defaults[0].kindWord);
  EXPECT_EQ(now[7].kindWord, defaults[1].kindWord);
  EXPECT_EQ(now[1].kindWord, defaults[2].kindWord);
  EXPECT_EQ(now[6].kindWord, defaults[7].kindWord);
  EXPECT_EQ(now[8].kindWord, defaults[8].kindWord);
}

TEST_F(CursaidTest, ChangesThatCannotGrowTheRecordAreRefusedWithABeep) {
  // Allocations of a manager run: 1 the working copy, 2 its growth on Add, 3 the record on OK.
  host_->FailAllocation(2);
  Manager("click 102\nclick 1\nclick 1");
  EXPECT_FALSE(dxwin::Shown().beeps.empty());
  EXPECT_EQ(RecordBytes(), DefaultRecord());
  dxwin::ClearShown();
  host_->FailAllocation(3);
  Run("tool MOWS\nclick 102\nclick 1\nclick 1\nmanager");  // OK refused: the dialog stays, then Escape
  EXPECT_FALSE(dxwin::Shown().beeps.empty());
  EXPECT_EQ(RecordBytes(), DefaultRecord());
  EXPECT_EQ(ActiveCount(), 4);
  EXPECT_EQ(host_->Leaks(tool_).size(), 2u) << host_->LeakReport(tool_);  // the private block and the record
}

TEST_F(CursaidTest, ManagerOkKeepsTheFieldsAndRefreshesThePalette) {
  Run("choose \"Smart Mouse\"\nchoose \"Smart Mouse Window\"");
  Manager("click 102\nclick 1\nclick 2");  // Cancel: the palette is left alone
  EXPECT_EQ(hostapp::PaletteRefreshes(*host_, 85), 0);
  EXPECT_EQ(Info().cells, 12);
  Manager("type 105 \"12.5\"\ntype 106 \"250\"\ncheck 100 0\nclick 102\nselect 200 4\nclick 1\nclick 1");
  SettingsHeader* s = Settings();
  EXPECT_EQ(s->range, 12 * 65536 + 32768);
  EXPECT_EQ(s->within, 250 * 65536);
  EXPECT_EQ(s->sourceLines, 0);
  EXPECT_EQ(s->smartPointers, 1);
  EXPECT_EQ(s->on, 1);
  EXPECT_EQ(Entries()[0].kindWord, kObjectFractions | kActive);
  EXPECT_EQ(Entries()[0].value, 2);
  EXPECT_EQ(hostapp::PaletteRefreshes(*host_, 85), 1);
  EXPECT_EQ(Info().cells, 13);
  SavePicture(Dialog("New Constraint"), "new_constraint");
}

// The user's way through dxhost, at a zoomed and scrolled view: the drawing is left as it was
// (the smart mouse bends no point yet) and the settings follow the palette and the manager.
TEST_F(CursaidTest, ScriptAtAZoomedScrolledView) {
  std::string out = Run(
      "view 2 10 10\n"
      "create rect 20 20 60 40\n"
      "choose \"Smart Mouse\"\n"
      "choose \"Smart Mouse Window\"\n"
      "palette click 4\n"
      "wait 300\nmenu 101\npalette press 1\n"
      "tool MOWS\n"
      "select 104 3\ndblclick 104 3\ntype 300 \"45\"\nclick 1\nclick 1\n"
      "manager\n"
      "dump");
  EXPECT_NE(out.find("rect bounds 20,20,40,60"), std::string::npos) << out;
  std::vector<Entry> e = Entries();
  EXPECT_FALSE(IsActive(e[0]));
  EXPECT_TRUE(IsActive(e[3]));
  EXPECT_EQ(e[3].value, 45);
  EXPECT_EQ(ActiveCount(), 4);
  dxtest::Image picture = Render(200, 120);
  // The rectangle from (20, 20) to (60, 40) at zoom 2 from (10, 10): pixels 20..100 x 20..60.
  EXPECT_GT(picture.InkIn(18, 18, 23, 62), 0);
  EXPECT_EQ(picture.InkIn(0, 0, 15, 120), 0);
  EXPECT_EQ(picture.InkIn(105, 0, 200, 120), 0);
}

}  // namespace
}  // namespace cursaid
