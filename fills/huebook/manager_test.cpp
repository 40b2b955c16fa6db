// The colour manager dialog (message 10) on the real host: its menu commands and menu states
// chosen by the scripted user, its undo, its edits, the document's colours it installs with
// the host's undo, and paint mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "color_dialog.h"
#include "color_model.h"
#include "dxwin/script.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/palette.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/colors.h"
#include "hostapp/dash.h"
#include "hostapp/testing/kit.h"
#include "hostapp/trace.h"
#include "hostapp/workspace.h"
#include "test_colors.h"
#include "windows.h"

namespace {

using namespace huebook;
using namespace huebook_test;
using hostapp::PaintColor;

constexpr uint32_t kSignature = FourCC("clrM");

// The press and release on cell `first` dragged to cell `last` (0-based) of the swatch palette
// (16 cells of 11 pixels a row).
std::string SelectCells(int first, int last) {
  auto at = [](int i) { return std::to_string(i % 16 * 11 + 5) + " " + std::to_string(i / 16 * 11 + 5); };
  return "drag 129 " + at(first) + " " + at(last) + "\n";
}

class ManagerTest : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    dxtest::ToolKit<kSignature>::SetUp();
    set_ = HostGetColorSet();
    ASSERT_TRUE(set_);
    FillSet(Five());
  }
  static std::vector<ColorRecord> Five() {
    return {Rgb(0, 0, 0, "Black"), Rgb(65535, 0, 0, "Red"), Rgb(0, 65535, 0, "Green"), Rgb(0, 0, 65535, "Blue"),
            Rgb(65535, 65535, 65535, "White")};
  }
  void FillSet(const std::vector<ColorRecord>& colours) {
    ASSERT_TRUE(HostDeleteColorRange(0, 0, set_, 0, static_cast<int16_t>(set_->count)));
    for (const ColorRecord& c : colours) ASSERT_TRUE(HostAppendColor(&c, set_, -1, 1));
    set_->first = 0;
    set_->last = -1;
  }
  // The manager opened with the user's actions; its answer. Script errors are the test's to read.
  int Manage(const std::string& actions) {
    dxwin::ScriptClear();
    errors_ = dxwin::Shown().scriptErrors.size();
    QueueUser(actions);
    return Send(tool_, TM_OPEN_MANAGER);
  }
  std::vector<std::string> NewErrors() {
    const auto& all = dxwin::Shown().scriptErrors;
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(errors_, all.size())), all.end());
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < set_->count; ++i) out.push_back(NameOf(Entry(i)));
    return out;
  }
  ColorRecord Entry(int32_t i) {
    ColorRecord c{};
    HostGetColorSetEntry(set_, i, &c, 1);
    return c;
  }
  // The document's set as bytes: count, selection, flags, path, every entry and the names.
  std::vector<uint8_t> SetBytes() {
    std::vector<uint8_t> b;
    auto put = [&](const void* p, size_t n) { b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    put(&set_->count, 12);
    put(&set_->flags, sizeof set_->flags + 1 + set_->pathLength);
    for (int32_t i = 0; i < set_->count; ++i) {
      ColorRecord c = Entry(i);
      put(&c, sizeof c);
    }
    return b;
  }
  // Colours of the system clipboard's format, as another program (or another manager) left them.
  void PutOnClipboard(const std::vector<ColorRecord>& colours) {
    UINT format = RegisterClipboardFormat("CF_DRAXEL_COLORS");
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(colours.size() * sizeof(ColorRecord)));
    auto* p = static_cast<uint8_t*>(GlobalLock(g));
    for (size_t i = 0; i < colours.size(); ++i) fills::WriteColorRecord(colours[i], p + i * sizeof(ColorRecord));
    GlobalUnlock(g);
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    SetClipboardData(format, g);
    CloseClipboard();
  }
  bool ClipboardHasColors() { return IsClipboardFormatAvailable(RegisterClipboardFormat("CF_DRAXEL_COLORS")) != 0; }
  // The menu as the user saw it when choosing the k-th last item.
  std::vector<std::string> MenuSeen(size_t back = 1) {
    const auto& menus = dxwin::Shown().menus;
    return menus.size() >= back ? menus[menus.size() - back].items : std::vector<std::string>{};
  }
  // The item's line without its '&' marks.
  static bool Has(const std::vector<std::string>& items, const std::string& line) {
    for (std::string item : items) {
      item.erase(std::remove(item.begin(), item.end(), '&'), item.end());
      if (item == line) return true;
    }
    return false;
  }
  std::vector<uint8_t> UndoHeaderBytes() {
    uint32_t h = DocGet<uint32_t>(host().Document(), doc::kUndo);
    int32_t n = h ? HostGetHandleSize(h) : 0;
    auto* p = static_cast<uint8_t*>(n > 0 ? HostLockHandle(h) : nullptr);
    return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{};
  }

  ColorSet* set_ = nullptr;
  size_t errors_ = 0;
};

// ---- commands

TEST_F(ManagerTest, CutAndClearNeverTakeTheLastColourAndCutOfAllLeavesTheLastSelected) {
  // One colour: Cut copies it (a Paste then adds it again) and leaves it; Clear is grey, so the
  // user's choice of it is skipped.
  FillSet({Rgb(1, 2, 3, "Only")});
  EXPECT_EQ(Manage(SelectCells(0, 0) + "menu 515\nmenu 520\nmenu 517\nclick 1\n"), 1);
  ASSERT_EQ(NewErrors().size(), 1u);
  EXPECT_NE(NewErrors()[0].find("menu 520: that command is grayed"), std::string::npos) << NewErrors()[0];
  EXPECT_EQ(Names(), (std::vector<std::string>{"Only", "Only"}));
  // Five colours, all selected and cut: the last one stays, selected; the clipboard holds five.
  FillSet(Five());
  EXPECT_EQ(Manage("menu 522\nmenu 515\nclick 1\n"), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"White"}));
  EXPECT_EQ(set_->first, 0);
  EXPECT_EQ(set_->last, 0);
  FillSet(Five());
  EXPECT_EQ(Manage("menu 522\nmenu 515\nmenu 517\nclick 1\n"), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"White", "Black", "Red", "Green", "Blue", "White"}));
  EXPECT_EQ(set_->first, 1);  // the pasted colours are the selection
  EXPECT_EQ(set_->last, 5);
  // Clear of two colours in the middle: the colour after them is selected.
  FillSet(Five());
  EXPECT_EQ(Manage(SelectCells(1, 2) + "menu 520\nclick 1\n"), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Black", "Blue", "White"}));
  EXPECT_EQ(set_->first, 1);
  EXPECT_EQ(set_->last, 1);
}

TEST_F(ManagerTest, AddDuplicateAndSelectAll) {
  struct Case {
    std::string actions;
    std::vector<std::string> names;
    int32_t first, last;
  };
  const Case cases[] = {
      // Add repeats the last selected colour after the selection.
      {SelectCells(1, 2) + "menu 519\n", {"Black", "Red", "Green", "Green", "Blue", "White"}, 3, 3},
      // Duplicate repeats the whole selection after it and selects the copies.
      {SelectCells(1, 2) + "menu 524\n", {"Black", "Red", "Green", "Red", "Green", "Blue", "White"}, 3, 4},
      {"menu 522\n", {"Black", "Red", "Green", "Blue", "White"}, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actions);
    FillSet(Five());
    EXPECT_EQ(Manage(c.actions + "click 1\n"), 1);
    EXPECT_TRUE(NewErrors().empty()) << NewErrors().front();
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(set_->first, c.first);
    EXPECT_EQ(set_->last, c.last);
  }
}

TEST_F(ManagerTest, PasteTakesTheSystemClipboardFirstAndCopyEmptiesIt) {
  PutOnClipboard({Rgb(100, 100, 100, "Pasted 1"), Rgb(200, 200, 200, "Pasted 2")});
  // The manager's own clipboard holds Red, but the system clipboard's colours come first; they
  // are appended and exactly they are selected.
  EXPECT_EQ(Manage(SelectCells(1, 1) + "menu 516\n"), 0);  // cancelled: the copy empties the system clipboard
  EXPECT_FALSE(ClipboardHasColors());
  PutOnClipboard({Rgb(100, 100, 100, "Pasted 1"), Rgb(200, 200, 200, "Pasted 2")});
  EXPECT_EQ(Manage(SelectCells(1, 1) + "menu 517\nclick 1\n"), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Black", "Red", "Green", "Blue", "White", "Pasted 1", "Pasted 2"}));
  EXPECT_EQ(set_->first, 5);
  EXPECT_EQ(set_->last, 6);
  // Copy then Paste with a system clipboard filled in between would take the system's; after a
  // Copy alone the manager's own copy is pasted after the selection.
  FillSet(Five());
  EXPECT_EQ(Manage(SelectCells(1, 1) + "menu 516\n" + SelectCells(3, 3) + "menu 517\nclick 1\n"), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Black", "Red", "Green", "Blue", "Red", "White"}));
  // An empty set: the pasted colours are selected, the selection within the set.
  FillSet({});
  PutOnClipboard({Rgb(1, 1, 1, "First"), Rgb(2, 2, 2, "Second")});
  EXPECT_EQ(Manage("menu 517\nclick 1\n"), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(set_->first, 0);
  EXPECT_EQ(set_->last, 1);
}

// ---- menu states

TEST_F(ManagerTest, MenuStatesFollowTheSelectionTheUndoTheClipboardsAndTheNamesFlag) {
  // Two colours: the blends are grey, so the choice is skipped and reported.
  EXPECT_EQ(Manage(SelectCells(1, 2) + "menu 771\n" + SelectCells(1, 3) + "menu 771\nclick 1\n"), 1);
  std::vector<std::string> errors = NewErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("grayed"), std::string::npos) << errors[0];
  std::vector<std::string> two = MenuSeen(2), three = MenuSeen(1);
  for (const char* blend : {"RGB Blend=771", "HSL Blend=772", "CMYK Blend=773"}) {
    EXPECT_TRUE(Has(two, std::string("  ") + blend + " grayed")) << blend;
    EXPECT_TRUE(Has(three, std::string("  ") + blend)) << blend;
  }
  // Undo grey until a change; Paste grey with both clipboards empty; Clear enabled.
  EXPECT_TRUE(Has(two, "  Undo=513 grayed"));
  EXPECT_TRUE(Has(two, "  Paste=517 grayed"));
  EXPECT_TRUE(Has(two, "  Clear=520"));
  EXPECT_TRUE(Has(three, "  Undo=513 grayed")) << "the first blend was skipped: nothing changed yet";
  // Show Color Names checked by the set's flag; after a Copy, Undo and Paste are enabled (the
  // menu only looked at, then dismissed).
  EXPECT_EQ(Manage("menu 769\nmenu 516\nmenu none\nclick 1\n"), 1);
  EXPECT_TRUE(NewErrors().empty()) << NewErrors().front();
  EXPECT_TRUE(Has(MenuSeen(3), "  Show Color Names=769"));
  EXPECT_TRUE(Has(MenuSeen(2), "  Show Color Names=769 checked"));
  EXPECT_TRUE(Has(MenuSeen(2), "  Paste=517 grayed"));
  EXPECT_TRUE(Has(MenuSeen(1), "  Paste=517"));
  EXPECT_TRUE(Has(MenuSeen(1), "  Undo=513"));
  EXPECT_TRUE(set_->flags & kColorSetShowNames);
}

// ---- the dialog's undo

TEST_F(ManagerTest, UndoTwiceReturnsToTheChangeAndNewAndOpenClearIt) {
  // A complement undone and redone: the same bytes as after the complement alone.
  EXPECT_EQ(Manage(SelectCells(1, 3) + "menu 775\nclick 1\n"), 1);
  std::vector<uint8_t> changed = SetBytes();
  FillSet(Five());
  std::vector<uint8_t> original = SetBytes();
  EXPECT_EQ(Manage(SelectCells(1, 3) + "menu 775\nmenu 513\nclick 1\n"), 1);
  std::vector<uint8_t> undone = SetBytes();
  std::copy(original.begin() + 4, original.begin() + 12, undone.begin() + 4);  // the selection is the dialog's
  EXPECT_EQ(undone, original);
  FillSet(Five());
  EXPECT_EQ(Manage(SelectCells(1, 3) + "menu 775\nmenu 513\nmenu 513\nclick 1\n"), 1);
  EXPECT_EQ(SetBytes(), changed);
  // New: the default colours, no undo left (answer No to saving the changes).
  FillSet(Five());
  EXPECT_EQ(Manage(SelectCells(1, 1) + "menu 775\nmenu 257\nanswer no\nmenu 513\nclick 1\n"), 1);
  ASSERT_EQ(NewErrors().size(), 1u);
  EXPECT_NE(NewErrors()[0].find("menu 513: that command is grayed"), std::string::npos) << NewErrors()[0];
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text, "Save changes to Untitled?");
  EXPECT_TRUE(Has(MenuSeen(1), "  Undo=513 grayed"));
  EXPECT_EQ(Names().front(), "Black");
  EXPECT_GT(set_->count, 5);
  // Open: the file's colours, no undo left.
  std::string pal = PictureDir() + "/ManagerTest.five.pal";
  FillSet(Five());
  EXPECT_EQ(Manage("menu 261\nfile \"" + pal + "\"\nclick 1\n"), 1);
  // Save of a set with a file writes it again without asking.
  size_t dialogs = hostapp::FileDialogs(host()).size();
  std::filesystem::resize_file(pal, 3);
  EXPECT_EQ(Manage("menu 260\nclick 1\n"), 1);
  EXPECT_TRUE(NewErrors().empty()) << NewErrors().front();
  EXPECT_EQ(hostapp::FileDialogs(host()).size(), dialogs);
  EXPECT_GT(std::filesystem::file_size(pal), 26u + 5u * 16u);
  FillSet({Rgb(1, 1, 1, "Other")});
  EXPECT_EQ(Manage(SelectCells(0, 0) + "menu 775\nmenu 258\nanswer no\nfile \"" + pal + "\"\nmenu 513\nclick 1\n"), 1);
  ASSERT_EQ(NewErrors().size(), 1u);
  EXPECT_NE(NewErrors()[0].find("menu 513: that command is grayed"), std::string::npos) << NewErrors()[0];
  EXPECT_TRUE(Has(MenuSeen(1), "  Undo=513 grayed"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Black", "Red", "Green", "Blue", "White"}));
}

TEST_F(ManagerTest, AFailedOpenLeavesTheSetAndTheSelection) {
  std::string dir = PictureDir() + "/ManagerTest";
  std::filesystem::create_directories(dir);
  struct Case {
    std::string name;
    std::string bytes;
  };
  const Case cases[] = {
      {"damaged.pal", std::string("WDRL\0\0\x05\0\0\0", 10)},  // a header cut short
      {"short.pal", std::string("WDRL\0\0\x05\0\0\0\0\0\0\0\x04\0\0\0\x50\0\0\0\x05\0\0\0", 26) + std::string(30, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/" + c.name;
    {
      FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_TRUE(f);
      std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
      std::fclose(f);
    }
    FillSet(Five());
    std::vector<uint8_t> before = SetBytes();
    EXPECT_EQ(Manage(SelectCells(2, 3) + "menu 258\nfile \"" + path + "\"\nclick 1\n"), 1);
    EXPECT_EQ(set_->first, 2);
    EXPECT_EQ(set_->last, 3);
    std::vector<uint8_t> after = SetBytes();
    // The selection apart (the dialog's, as it was before the Open), the set is as it was.
    std::copy(after.begin() + 4, after.begin() + 12, before.begin() + 4);
    EXPECT_EQ(after, before);
  }
}

// ---- editing

TEST_F(ManagerTest, SpotCycleOverAMixedReferenceGoesOnGreyOff) {
  ColorRecord spot = Rgb(1000, 2000, 3000, "Spot");
  spot.flags |= COLOR_SPOT;
  FillSet({spot, Rgb(4000, 5000, 6000, "Process"), Rgb(7, 8, 9, "Other")});
  auto flags = [&] { return std::vector<bool>{(Entry(0).flags & COLOR_SPOT) != 0, (Entry(1).flags & COLOR_SPOT) != 0}; };
  struct Case {
    int clicks;
    std::vector<bool> spots;
  };
  // mixed -> all lose it (off); none -> all spot (on); all spot with a mixed reference ->
  // the reference's mix (grey).
  const Case cases[] = {{1, {false, false}}, {2, {true, true}}, {3, {true, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clicks);
    FillSet({spot, Rgb(4000, 5000, 6000, "Process"), Rgb(7, 8, 9, "Other")});
    std::string clicks;
    for (int i = 0; i < c.clicks; ++i) clicks += "click 104\n";
    EXPECT_EQ(Manage(SelectCells(0, 1) + clicks + "click 1\n"), 1);
    EXPECT_EQ(flags(), c.spots);
  }
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
  for (const auto& ctl : d.controls) {
    if (ctl.id == 104) {
      EXPECT_EQ(ctl.check, 2);
    }
  }
}

TEST_F(ManagerTest, ChoosingRgbForACmykColourRewritesItAndUndoRestoresIt) {
  ColorRecord ink = Cmyk(40000, 10000, 5000, 8000, "Ink");
  FillSet({ink, Rgb(1, 2, 3, "Other")});
  EXPECT_EQ(Manage(SelectCells(0, 0) + "select 106 4\nclick 1\n"), 1);  // RGB: the fifth system
  EXPECT_TRUE(NewErrors().empty()) << NewErrors().front();
  ColorRecord now = Entry(0);
  EXPECT_EQ(now.flags, COLOR_RGB);
  EXPECT_EQ(now.red, ink.red);
  uint16_t cmyk[4];
  HostRgbToCmyk(&now.red, cmyk);
  EXPECT_EQ(now.cyan, cmyk[0]);
  EXPECT_EQ(now.black, cmyk[3]);
  FillSet({ink, Rgb(1, 2, 3, "Other")});
  EXPECT_EQ(Manage(SelectCells(0, 0) + "select 106 4\nmenu 513\nclick 1\n"), 1);
  ColorRecord back = Entry(0);
  EXPECT_EQ(std::memcmp(&back, &ink, sizeof(ColorSetEntry)), 0);
}

TEST_F(ManagerTest, RelativeEditsOnThreeColoursAddTheOffsetClamped) {
  FillSet({Rgb(0, 0, 3000, "A"), Rgb(30000, 0, 30000, "B"), Rgb(60000, 0, 60000, "C"), Rgb(5, 5, 5, "D")});
  // Offsets of +10 % red and -10 % blue (the edits take negative offsets for several colours).
  EXPECT_EQ(Manage(SelectCells(0, 2) + "type 110 \"10\"\ntype 120 \"-10\"\nclick 1\n"), 1);
  EXPECT_TRUE(NewErrors().empty()) << NewErrors().front();
  EXPECT_EQ(Entry(0).red, 6554);
  EXPECT_EQ(Entry(1).red, 36554);
  EXPECT_EQ(Entry(2).red, 65535);  // clamped
  EXPECT_EQ(Entry(0).blue, 0);     // clamped
  EXPECT_EQ(Entry(1).blue, 23446);
  EXPECT_EQ(Entry(3).red, 5);      // not selected
  EXPECT_EQ(NameOf(Entry(1)), "B");
}

// ---- the tool: the document's colours and the host's undo

TEST_F(ManagerTest, ASetOfMoreThan256ColoursIsInstalledInTheLargeForm) {
  ASSERT_TRUE(hostapp::OpenHostPalette(host(), 260, nullptr));
  for (int n : {256, 257}) {
    SCOPED_TRACE(n);
    std::vector<ColorRecord> many;
    for (int i = 0; i < n; ++i) many.push_back(Rgb(static_cast<uint16_t>(i * 200), 0, 0));
    FillSet(many);
    hostapp::TraceServices(host(), true);
    EXPECT_EQ(Manage("click 1\n"), 1);
    std::vector<int> traced = hostapp::TracedServices(host());
    hostapp::TraceServices(host(), false);
    auto has = [&](int k) { return std::find(traced.begin(), traced.end(), k) != traced.end(); };
    EXPECT_EQ(has(713), n == 256);
    EXPECT_EQ(has(767), n == 257);
    EXPECT_TRUE(has(714) && has(712) && has(535));
    EXPECT_EQ(set_->count, n);
  }
}

TEST_F(ManagerTest, TheHostsUndoSwapsTheOldAndTheNewColoursAndForgetLetsThemGo) {
  std::vector<uint8_t> before = SetBytes();
  EXPECT_EQ(Manage(SelectCells(1, 3) + "menu 775\ntype 103 \"\"\nclick 1\n"), 1);
  std::vector<uint8_t> after = SetBytes();
  ASSERT_NE(after, before);
  std::vector<uint8_t> header = UndoHeaderBytes();
  ASSERT_EQ(header.size(), 4u);
  EXPECT_EQ(header[0] | header[1] << 8, 2);
  EXPECT_EQ(header[2] | header[3] << 8, static_cast<int>(sizeof(ColorSet)));
  ASSERT_TRUE(hostapp::OpenHostPalette(host(), 260, nullptr));
  int refreshes = hostapp::PaletteRefreshes(host(), 260);
  Run("undo\n");
  EXPECT_EQ(SetBytes(), before);
  // 714 and 712 refresh it, and 535 on the palette found by its title.
  EXPECT_EQ(hostapp::PaletteRefreshes(host(), 260), refreshes + 3);
  Run("undo\n");
  EXPECT_EQ(SetBytes(), after);
  // Forgetting disposes of the saved set and empties both blocks.
  Send(tool_, TM_FORGET_UNDO);
  EXPECT_EQ(HostGetHandleSize(DocGet<uint32_t>(host().Document(), doc::kUndo)), 0);
  EXPECT_EQ(HostGetHandleSize(DocGet<uint32_t>(host().Document(), doc::kUndo2)), 0);
  EXPECT_EQ(host().LeakReport(tool_), "");
  EXPECT_EQ(SetBytes(), after);
}

TEST_F(ManagerTest, FiftyChangesAndAForgetLeaveNoHandle) {
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Manage(SelectCells(i % 5, i % 5) + "menu 775\nclick 1\n"), 1);
  Send(tool_, TM_FORGET_UNDO);
  EXPECT_EQ(host().LeakReport(tool_), "");
}

TEST_F(ManagerTest, UndoDataOfAnotherKindAreLeftAlone) {
  uint8_t* rec = host().Document();
  uint32_t header = HostAllocHandle(4, 0), data = HostAllocHandle(sizeof(ColorSet), 0);
  const uint16_t kinds[][2] = {{1, static_cast<uint16_t>(sizeof(ColorSet))}, {2, 160}, {7, 4}};
  DocSet<uint32_t>(rec, doc::kUndo, header);
  DocSet<uint32_t>(rec, doc::kUndo2, data);
  std::vector<uint8_t> colours = SetBytes();
  for (const auto& k : kinds) {
    SCOPED_TRACE(k[0]);
    std::memcpy(HostLockHandle(header), k, 4);
    std::memset(HostLockHandle(data), 0x5A, sizeof(ColorSet));
    Send(tool_, TM_UNDO);
    Send(tool_, TM_FORGET_UNDO);
    EXPECT_EQ(HostGetHandleSize(header), 4);
    EXPECT_EQ(HostGetHandleSize(data), static_cast<int32_t>(sizeof(ColorSet)));
    EXPECT_EQ(static_cast<uint8_t*>(HostLockHandle(data))[100], 0x5A);
    EXPECT_EQ(SetBytes(), colours);
  }
}

hostapp::Host* g_host = nullptr;
int g_failAt = 0;
LRESULT FailAtOk(int, WPARAM, LPARAM lParam) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (m->message == WM_COMMAND && m->wParam == IDOK && g_host) g_host->FailAllocation(g_failAt);
  return 0;
}

// Memory running out while the undo data are written: the change is still made, and Undo then
// finds no step (no stale set is put back) and nothing is left behind.
TEST_F(ManagerTest, AFailureWhileTheUndoDataAreWrittenLeavesTheChangeWithoutUndo) {
  g_host = &host();
  SetWindowsHook(WH_CALLWNDPROC, &FailAtOk);
  // Past the two resizes of the earlier step's forget: the data block, the new set's two
  // blocks, the copy's two blocks, the header.
  for (int k = 3; k <= 8; ++k) {
    SCOPED_TRACE(k);
    FillSet(Five());
    // A first change with its undo, so a stale set is there to be put back by mistake.
    g_failAt = 0;
    ASSERT_EQ(Manage(SelectCells(0, 0) + "menu 775\nclick 1\n"), 1);
    g_failAt = k;
    ASSERT_EQ(Manage(SelectCells(1, 2) + "menu 775\nclick 1\n"), 1);
    EXPECT_FALSE(host().FailAllocationPending());
    host().FailAllocation(0);
    std::vector<uint8_t> changed = SetBytes();
    EXPECT_EQ(Entry(1).red, 0);  // the change is made
    Send(tool_, TM_UNDO);
    EXPECT_EQ(SetBytes(), changed);
  }
  UnhookWindowsHook(WH_CALLWNDPROC, &FailAtOk);
  g_host = nullptr;
  Send(tool_, TM_FORGET_UNDO);
  EXPECT_EQ(host().LeakReport(tool_), "");
}

// ---- paint mode

TEST_F(ManagerTest, PaintModeEditsThePaintColoursAsUnnamedRgbAndDropsAddedOnes) {
  const std::vector<PaintColor> paint = {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}};
  hostapp::SetPaintPalette(host(), paint);
  std::vector<uint8_t> document = SetBytes();
  // Every colour shown as an unnamed RGB colour; an added fourth is dropped at OK.
  EXPECT_EQ(Manage(SelectCells(0, 0) + "menu 775\n" + SelectCells(2, 2) + "menu 519\nclick 1\n"), 1);
  EXPECT_TRUE(NewErrors().empty()) << NewErrors().front();
  EXPECT_EQ(hostapp::PaintColors(host()), (std::vector<PaintColor>{{0, 65535, 65535}, {0, 65535, 0}, {0, 0, 65535}}));
  EXPECT_EQ(hostapp::ColorManagerCallCounts(host()).paintChanged, 1);
  EXPECT_EQ(SetBytes(), document);  // the document's set is not the one edited
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
  for (const auto& c : d.controls) {
    if (c.id == 103) {
      EXPECT_EQ(c.text, "");
    }
    if (c.id == 106) {
      EXPECT_EQ(c.selection, 4);  // RGB
    }
  }
  // The host's Undo puts the old colours back, a second one the new.
  Run("undo\n");
  EXPECT_EQ(hostapp::PaintColors(host()), paint);
  Run("undo\n");
  EXPECT_EQ(hostapp::PaintColors(host())[0], (PaintColor{0, 65535, 65535}));
  EXPECT_EQ(hostapp::ColorManagerCallCounts(host()).paintChanged, 3);
}

TEST_F(ManagerTest, ThreeHundredPaintColoursFitTheWorkingSet) {
  std::vector<PaintColor> paint;
  for (int i = 0; i < 300; ++i) paint.push_back({static_cast<uint16_t>(i * 200), static_cast<uint16_t>(i), 7});
  hostapp::SetPaintPalette(host(), paint);
  EXPECT_EQ(Manage("menu 522\nmenu 775\nclick 1\n"), 1);
  std::vector<PaintColor> now = hostapp::PaintColors(host());
  ASSERT_EQ(now.size(), 300u);
  EXPECT_EQ(now[299], (PaintColor{static_cast<uint16_t>(65535 - 299 * 200), static_cast<uint16_t>(65535 - 299), 65535 - 7}));
  Send(tool_, TM_FORGET_UNDO);
  EXPECT_EQ(host().LeakReport(tool_), "");
  // Off again: the document's own colours are edited.
  hostapp::ClearPaintPalette(host());
  EXPECT_EQ(Manage(SelectCells(0, 0) + "menu 775\nclick 1\n"), 1);
  EXPECT_EQ(Entry(0).red, 65535);
}

// ---- the user's road, as dxhost plays it

// The manager opened from the tool at a zoomed, scrolled view: a run blended, a colour named,
// the names shown, the set saved through the file dialog, OK, and the host's Undo.
TEST_F(ManagerTest, AScriptBlendsRenamesSavesAndTheHostsUndoTakesItBack) {
  HostDefaultColorSet(set_);
  std::vector<uint8_t> before = SetBytes();
  std::string pal = PictureDir() + "/ManagerTest.spring.pal";
  std::filesystem::remove(pal);
  std::string out = Run(
      "view 1.5 40 30\n"
      "create rect 20 20 120 90\n"
      "tool clrM\n" +
      SelectCells(1, 4) +
      "menu 771\n" + SelectCells(2, 2) +
      "type 103 \"Sky\"\n"
      "menu 769\n"
      "drag 129 88 33 88 99\n"
      "menu 261\n"
      "file \"" + pal + "\"\n"
      "click 1\n"
      "manager\n");
  // White to Blue over four colours: steps of a quarter (the blend divides by the count).
  ASSERT_EQ(set_->count, 13);
  EXPECT_EQ(NameOf(Entry(2)), "Sky");
  EXPECT_EQ(Entry(2).red, 49151);
  EXPECT_EQ(Entry(3).red, 32768);
  EXPECT_EQ(Entry(3).blue, 65535);
  EXPECT_EQ(set_->first, 1);
  EXPECT_EQ(set_->last, 4);
  EXPECT_TRUE(set_->flags & kColorSetShowNames);
  EXPECT_EQ(std::string(set_->path, set_->pathLength), pal);
  EXPECT_GT(std::filesystem::file_size(pal), 26u + 13u * 16u);
  EXPECT_EQ(hostapp::ColorManagerCallCounts(host()).closedWithOk, 1);
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
  EXPECT_EQ(d.caption, "Color Manager: ManagerTest.spring.pal");
  std::string error;
  ASSERT_TRUE(dxwin::WriteDialogPng(d, PictureDir() + "/ManagerTest.Blended.png", &error)) << error;
  dxtest::Image dialog{d.picture, ""};
  EXPECT_GT(dialog.InkIn(40, 100, 180, 120), 20);  // "Sky" written in its cell
  Run("undo\n");
  std::vector<uint8_t> undone = SetBytes();
  EXPECT_EQ(undone, before);
  // The document at the view the script left: the rectangle drawn, the colours changed nothing.
  dxtest::Image image = Render(320, 240, "BlendedView");
  EXPECT_GT(image.InkIn(115, 0, 125, 85), 60);  // the right edge at (120 - 40) x 1.5
  EXPECT_EQ(image.InkIn(125, 0, 320, 240), 0);
  (void)out;
}

// What the script's `shown` prints of the manager comes out in UTF-8 like every other line: the
// colour system list's "PANTONE®" is the system set's 0xAE inside the dialog.
TEST_F(ManagerTest, TheShownTranscriptOfTheManagerIsUtf8) {
  const std::string out = Run("view 1.25 -30 -45\ntool clrM\nclick 2\nmanager\nshown\n");
  EXPECT_NE(out.find("\"PANTONE\u00ae\""), std::string::npos) << out;
  EXPECT_EQ(out.find("PANTONE\xae\""), std::string::npos);
}

TEST_F(ManagerTest, FindSelectsTheColourAndBringsItsCellIntoView) {
  std::vector<ColorRecord> many;
  for (int i = 0; i < 300; ++i) many.push_back(Rgb(static_cast<uint16_t>(i), 0, 0, "c" + std::to_string(i)));
  many[290] = Rgb(0, 40000, 40000, "Deep Sea");
  FillSet(many);
  EXPECT_EQ(Manage(SelectCells(0, 0) + "menu 777\ntype 101 \"deep\"\nclick 1\nclick 1\n"), 1);
  EXPECT_TRUE(NewErrors().empty()) << NewErrors().front();
  EXPECT_EQ(set_->first, 290);
  EXPECT_EQ(set_->last, 290);
  hostapp::ColorManagerCalls calls = hostapp::ColorManagerCallCounts(host());
  ASSERT_EQ(calls.prepared.size(), 1u);
  EXPECT_NE(calls.prepared[0], 0);
  EXPECT_EQ(calls.shown, (std::vector<int32_t>{290}));
  std::string error;
  ASSERT_TRUE(dxwin::WriteDialogPng(dxwin::Shown().dialogs.back(), PictureDir() + "/ManagerTest.Found.png", &error)) << error;
  // The found colour shows in the sample box and in its cell, scrolled into view (row 18 of 19;
  // the first rows hold near-black colours only).
  dxtest::Image dialog{dxwin::Shown().dialogs.back().picture, ""};
  int sea = 0;
  for (int y = 0; y < dialog.height(); ++y) {
    for (int x = 0; x < dialog.width(); ++x) sea += dialog.Rgb(x, y) == 0x009C9C ? 1 : 0;
  }
  EXPECT_GT(sea, 40 * 40 + 60);
}

TEST_F(ManagerTest, ThePaintScriptSwitchGivesTheDocumentAPaletteAndTakesItAway) {
  auto states = [] { return std::vector<int>{HostGetValueShort(HV_29), HostTestState551(), HostTestState559(), HostTestState560()}; };
  EXPECT_EQ(states(), (std::vector<int>{0, 0, 0, 0}));
  Run("paint 6\n");
  EXPECT_EQ(states(), (std::vector<int>{30, 1, 1, 1}));
  std::vector<PaintColor> six = hostapp::PaintColors(host());
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(six[0], (PaintColor{65535, 0, 0}));
  EXPECT_EQ(six[3], (PaintColor{0, 65535, 65535}));
  Run("tool clrM\n" + SelectCells(0, 0) + "menu 775\nclick 1\nmanager\n");
  EXPECT_EQ(hostapp::PaintColors(host())[0], (PaintColor{0, 65535, 65535}));
  Run("undo\n");
  EXPECT_EQ(hostapp::PaintColors(host()), six);
  Run("paint off\n");
  EXPECT_EQ(states(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(DocGet<void*>(host().Document(), doc::kPaintPalette), nullptr);
  std::string out, error;
  for (const char* bad : {"paint 0\n", "paint 4097\n", "paint six\n", "paint\n"}) {
    EXPECT_FALSE(TryRun(bad, &out, &error)) << bad;
    EXPECT_NE(error.find("paint N"), std::string::npos) << error;
  }
}

TEST_F(ManagerTest, TheScrollBarScrollsThePalette) {
  std::vector<ColorRecord> many;
  for (int i = 0; i < 300; ++i) many.push_back(Rgb(static_cast<uint16_t>(i), 0, 0, "c" + std::to_string(i)));
  FillSet(many);
  // A page down of 16 rows stops at the last page (rows 3 to 18): the first cell shown is 48.
  EXPECT_EQ(Manage("click 130\n" + SelectCells(0, 0) + "click 1\n"), 1);
  EXPECT_TRUE(NewErrors().empty()) << NewErrors().front();
  EXPECT_EQ(set_->first, 48);
  EXPECT_EQ(set_->last, 48);
}

}  // namespace
