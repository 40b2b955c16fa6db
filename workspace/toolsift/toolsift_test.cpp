// The tool picker driven as a user does: SPACE held while the host starts its tools (the
// script's `restart`), the dialog's answers queued before it, and the tool folder and the tools
// running afterwards. Every test works on a private copy of a small tool folder: the picker, the
// loader (never listed) and the loader's probe tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "hostapp/testing/sweep.h"
#include "hostapp/toolstart.h"
#include "tool_list.h"
#include "tool_sets.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPicker[] = "ToolSifter";

class ToolPickerTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    dir_ = dxtest::FreshDir("tools");
    for (const char* f : {"toolsift.dxt", "shelver.dxt"}) fs::copy_file(fs::path(DX_TEST_TOOL_DIR) / f, fs::path(dir_) / f);
    for (const char* f : {"ldpaint.dxt", "ldobject.dxt"}) fs::copy_file(fs::path(DX_SHELVER_PROBE_DIR) / f, fs::path(dir_) / f);
    StartHost(dir_);
  }
  // The tools started again with SPACE held, at a zoomed and scrolled view, the picker's dialog
  // answered by `answers`.
  std::string Restart(const std::string& answers) {
    return Run("view 1.5 40 25\nkeydown SPACE\n" + answers + "restart\n");
  }
  bool Has(const char (&sig)[5]) { return host_->FindTool(FourCC(sig)) >= 0; }
  std::vector<std::string> Files() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The picker's dialog as it closed.
  const dxwin::DialogRecord* Picker() {
    const auto& d = dxwin::Shown().dialogs;
    for (auto it = d.rbegin(); it != d.rend(); ++it) {
      if (it->caption == kPicker) return &*it;
    }
    return nullptr;
  }
  const dxwin::ControlRecord* Control(const dxwin::DialogRecord& d, int id) {
    for (const dxwin::ControlRecord& c : d.controls) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }
  std::string LastMessage() {
    const auto& boxes = dxwin::Shown().messageBoxes;
    return boxes.empty() ? std::string() : boxes.back().text;
  }
  void SetStamp(const std::string& file, int hoursBack) {
    fs::last_write_time(fs::path(dir_) / file, fs::file_time_type::clock::now() - std::chrono::hours(hoursBack));
  }
  std::string Sets() {
    std::ifstream in(fs::path(dir_) / "toolsift.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

// The rows, sorted by tool name: "Probe Object" (ldobject), "Probe Paint" (ldpaint), "Tool
// Picker" (toolsift); the loader is never listed.
TEST_F(ToolPickerTest, OkDisablesAToolForThisStartAndTheNext) {
  ASSERT_TRUE(Has("LPnt"));
  Restart("dblclick 3011 1\nclick 3001\n");
  const dxwin::DialogRecord* d = Picker();
  ASSERT_TRUE(d);
  EXPECT_EQ(Control(*d, 3011)->items.size(), 3u) << "the loader is left out";
  EXPECT_EQ(Files(), (std::vector<std::string>{"ldobject.dxt", "ldpaint.dxd", "shelver.dxt", "toolsift.dxt"}));
  EXPECT_FALSE(Has("LPnt") || Has("LEff"));
  EXPECT_TRUE(Has("LObj") && Has("LOAD") && Has("Aask"));
  EXPECT_EQ(HostGetValueShort(HV_158), 1);
  const hostapp::ToolStartRecord r = hostapp::ToolStartActivity(*host_);
  // The tools asking for the second phase (the picker, and the object probe, whose placement
  // flags carry the same bit) start first, in table order; the rest after the folder is read
  // again; the second phase last.
  EXPECT_EQ(r.phases, (std::vector<std::string>{"LObj 1", "Aask 1", "LOAD 1", "LObj 2", "Aask 2"}));
  EXPECT_EQ(r.dropped, (std::vector<std::string>{"LEff", "LPnt"})) << "dropped unstarted";
  EXPECT_EQ(r.dialogsBegun, 1);
  EXPECT_EQ(r.dialogsEnded, 1);
  // Without SPACE the picker stays shut and the tool stays off.
  dxwin::ClearShown();
  Run("restart\n");
  EXPECT_EQ(Picker(), nullptr);
  EXPECT_FALSE(Has("LPnt"));
  // Enabled again, it runs at once.
  Restart("dblclick 3011 1\nclick 3001\n");
  EXPECT_TRUE(Has("LPnt"));
  EXPECT_EQ(Files(), (std::vector<std::string>{"ldobject.dxt", "ldpaint.dxt", "shelver.dxt", "toolsift.dxt"}));
}

TEST_F(ToolPickerTest, TemporaryLeavesTheToolOutOfThisStartOnly) {
  Restart("dblclick 3011 1\nclick 3003\n");
  EXPECT_FALSE(Has("LPnt"));
  EXPECT_FALSE(Has("LEff"));
  EXPECT_TRUE(Has("LObj"));
  EXPECT_EQ(Files(), (std::vector<std::string>{"ldobject.dxt", "ldpaint.dxt", "shelver.dxt", "toolsift.dxt"}))
      << "the second phase put the name back";
  Run("restart\n");
  EXPECT_TRUE(Has("LPnt"));
  // The picker itself, off for this start: asked for the second phase, then unloaded; so is the
  // object probe (its placement flags carry the same bit), whose menu item goes with it.
  ASSERT_TRUE(Has("LObj"));
  Restart("dblclick 3011 0\ndblclick 3011 2\nclick 3003\n");
  EXPECT_FALSE(Has("Aask"));
  EXPECT_FALSE(Has("LObj"));
  const std::vector<hostapp::MenuItemInfo> menus = host_->MenuItems();
  EXPECT_EQ(std::count_if(menus.begin(), menus.end(), [](const hostapp::MenuItemInfo& m) { return m.text == "probe paint"; }), 1)
      << "the paint probe's alone";
  for (const hostapp::MenuItemInfo& m : menus) {
    EXPECT_TRUE(m.tool >= 0 && m.tool < host_->ToolCount()) << m.text;
    if (m.text == "probe paint") {
      EXPECT_EQ(host_->Tool(m.tool).descriptor.signature, FourCC("LPnt"));
    }
  }
  EXPECT_TRUE(fs::exists(fs::path(dir_) / "toolsift.dxt"));
  EXPECT_EQ(hostapp::ToolStartActivity(*host_).phases.back(), "Aask 2");
  Run("restart\n");
  EXPECT_TRUE(Has("Aask"));
}

// A rename that fails (the disabled name is taken: a file is never replaced) is not recorded, so
// the second phase renames nothing back, and the tool runs as its file still says.
TEST_F(ToolPickerTest, ARenameThatFailsIsNotUndone) {
  std::ofstream(fs::path(dir_) / "ldpaint.dxd") << "not a tool file";
  Restart("dblclick 3011 1\nclick 3003\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"ldobject.dxt", "ldpaint.dxd", "ldpaint.dxt", "shelver.dxt", "toolsift.dxt"}));
  std::ifstream junk(fs::path(dir_) / "ldpaint.dxd");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(junk), {}), "not a tool file");
  EXPECT_TRUE(Has("LPnt"));
}

// Every way the user switches the paint probe's row (row 1) off, and Revert undoing No Tools.
TEST_F(ToolPickerTest, EachWayOfSwitchingARowRenamesItsFile) {
  struct Case {
    const char* answers;
    bool paintOff;
  };
  const Case cases[] = {
      {"dblclick 3011 1\n", true},
      {"select 3011 1\nkey SPACE\n", true},
      {"drag 3011 8 25 8 25\n", true},    // a click in the check column of row 1
      {"drag 3011 100 25 100 25\n", false},  // elsewhere in the row: only selected
      {"click 3005\nclick 3004\n", false},
      {"click 3005\nclick 3006\ndblclick 3011 1\n", true},
  };
  for (const Case& c : cases) {
    Restart(std::string(c.answers) + "click 3001\n");
    EXPECT_EQ(fs::exists(fs::path(dir_) / "ldpaint.dxd"), c.paintOff) << c.answers;
    EXPECT_TRUE(fs::exists(fs::path(dir_) / "ldobject.dxt")) << c.answers;
    EXPECT_EQ(Has("LPnt"), !c.paintOff) << c.answers;
    if (c.paintOff) fs::rename(fs::path(dir_) / "ldpaint.dxd", fs::path(dir_) / "ldpaint.dxt");
  }
}

TEST_F(ToolPickerTest, CancelRenamesNothing) {
  Restart("click 3005\nclick 3002\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"ldobject.dxt", "ldpaint.dxt", "shelver.dxt", "toolsift.dxt"}));
  EXPECT_TRUE(Has("LObj") && Has("LPnt"));
}

// Two enabled files of one tool: the older is listed superseded and renamed to .dxd before the
// dialog opens; the twin read second is older when the stamps are equal.
TEST_F(ToolPickerTest, TheOlderOfTwoEnabledTwinsIsDisabledAtOnce) {
  struct Case {
    int twinHoursBack;
    int paintHoursBack;
    const char* disabled;
  };
  for (const Case& c : {Case{48, 1, "ldpain2"}, Case{1, 48, "ldpaint"}, Case{5, 5, "ldpaint"}}) {
    SCOPED_TRACE(c.disabled);
    for (const char* f : {"ldpain2.dxt", "ldpain2.dxd", "ldpaint.dxd"}) fs::remove(fs::path(dir_) / f);
    if (!fs::exists(fs::path(dir_) / "ldpaint.dxt")) fs::copy_file(fs::path(DX_SHELVER_PROBE_DIR) / "ldpaint.dxt", fs::path(dir_) / "ldpaint.dxt");
    fs::copy_file(fs::path(dir_) / "ldpaint.dxt", fs::path(dir_) / "ldpain2.dxt");
    const auto same = fs::file_time_type::clock::now() - std::chrono::hours(5);
    fs::last_write_time(fs::path(dir_) / "ldpain2.dxt", same);
    fs::last_write_time(fs::path(dir_) / "ldpaint.dxt", same);
    SetStamp("ldpain2.dxt", c.twinHoursBack);
    SetStamp("ldpaint.dxt", c.paintHoursBack);
    // All Tools does not enable the superseded twin.
    Restart("click 3006\nclick 3001\n");
    const std::string off = std::string(c.disabled) + ".dxd";
    const std::string on = std::string(c.disabled) == "ldpaint" ? "ldpain2.dxt" : "ldpaint.dxt";
    EXPECT_TRUE(fs::exists(fs::path(dir_) / off));
    EXPECT_TRUE(fs::exists(fs::path(dir_) / on));
    EXPECT_EQ(Control(*Picker(), 3011)->items.size(), 4u) << "each file once";
    ASSERT_TRUE(Has("LPnt"));
    EXPECT_EQ(fs::path(host_->Tool(host_->FindTool(FourCC("LPnt"))).file).filename().string(), on);
  }
}

TEST_F(ToolPickerTest, EnablingOneTwinDisablesTheOther) {
  fs::copy_file(fs::path(dir_) / "ldpaint.dxt", fs::path(dir_) / "ldpain2.dxt");
  SetStamp("ldpain2.dxt", 48);
  // By name: Probe Object, Probe Paint (ldpain2, read first), Probe Paint (ldpaint), Tool Picker.
  Restart("dblclick 3011 1\nclick 3001\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"ldobject.dxt", "ldpain2.dxt", "ldpaint.dxd", "shelver.dxt", "toolsift.dxt"}));
  EXPECT_EQ(fs::path(host_->Tool(host_->FindTool(FourCC("LPnt"))).file).filename().string(), "ldpain2.dxt");
}

// Type-ahead selects by tool name; more than a second between two characters starts again.
TEST_F(ToolPickerTest, TypingSelectsTheFirstNameAtOrAfterTheText) {
  struct Case {
    const char* typing;
    int row;
  };
  const Case cases[] = {
      {"key P\nkey R\nkey O\nkey B\nkey E\nkey SPACE\nkey P\n", 1},
      {"key P\nkey R\nkey O\nkey B\nkey E\nkey SPACE\nkey P\nkey Z\n", 2},  // past every name: the last
      {"key P\nkey R\nkey O\nkey B\nkey E\nkey SPACE\nkey P\nwait 1100\nkey P\n", 0},
      {"key T\n", 2},
  };
  for (const Case& c : cases) {
    Restart("select 3011 0\n" + std::string(c.typing) + "click 3002\n");
    ASSERT_TRUE(Picker()) << c.typing;
    EXPECT_EQ(Control(*Picker(), 3011)->selection, c.row) << c.typing;
  }
}

// A click on the "Type" heading sorts by category: the picker (a manager) comes first, before the
// object and the paint tool.
TEST_F(ToolPickerTest, AHeadingClickReorders) {
  // Statics pass the mouse to the dialog: a press 20 pixels below the divider, over "Type".
  Restart("drag 3012 70 20 70 20\ndblclick 3011 0\nclick 3001\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"ldobject.dxt", "ldpaint.dxt", "shelver.dxt", "toolsift.dxd"}));
  EXPECT_FALSE(Has("Aask"));
  EXPECT_TRUE(Has("LObj"));
}

TEST_F(ToolPickerTest, ASetIsSavedByteForByteAndAppliedLater) {
  Restart("dblclick 3011 0\ndblclick 3011 1\nclick 3007\ntype 3013 \"Two Off\"\nclick 3001\nclick 3002\n");
  std::string record(1024, '\0');
  std::memcpy(&record[0], "Two Off", 7);
  record[64] = 2;
  std::memcpy(&record[68], "LObjLPnt", 8);  // in entry order: ldobject before ldpaint
  EXPECT_EQ(Sets(), record);
  EXPECT_EQ(Files(), (std::vector<std::string>{"ldobject.dxt", "ldpaint.dxt", "shelver.dxt", "toolsift.dxt", "toolsift.ini"}));
  // Applied at the next start: exactly the set's tools go off.
  Restart("select 3010 0\nclick 3001\n");
  EXPECT_EQ(Control(*Picker(), 3010)->items, std::vector<std::string>{"Two Off"});
  EXPECT_FALSE(Has("LObj") || Has("LPnt"));
  EXPECT_TRUE(Has("Aask") && Has("LOAD"));
  // The same name again is refused and the dialog stays for another.
  Restart("click 3007\ntype 3013 \"Two Off\"\nclick 3001\nanswer ok\ntype 3013 \"Two off\"\nclick 3001\nclick 3002\n");
  EXPECT_EQ(Sets().size(), 2048u);
  bool refused = false;
  for (const auto& m : dxwin::Shown().messageBoxes) refused |= m.text == "Duplicate Set Name.  Please Rename." && m.caption == "Tool Picker Error";
  EXPECT_TRUE(refused);
}

TEST_F(ToolPickerTest, DeletingTheOnlySetLeavesNone) {
  Restart("click 3007\nclick 3001\nclick 3002\n");
  EXPECT_EQ(Sets().size(), 1024u);
  EXPECT_EQ(Sets().substr(0, 13), std::string("Untitled Set\0", 13));
  Restart("click 3008\nanswer yes\nclick 3002\n");
  const dxwin::DialogRecord* d = Picker();
  ASSERT_TRUE(d);
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text, "Delete Untitled Set?");
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().caption, "Delete Setting");
  EXPECT_EQ(Control(*d, 3010)->items, std::vector<std::string>{"None"});
  EXPECT_EQ(Control(*d, 3010)->selection, 0);
  EXPECT_FALSE(Control(*d, 3008)->enabled);
  EXPECT_EQ(Sets().size(), 0u);
}

// A sets file is outside input: a tail short of a record is none, a name runs no further than 63
// characters, a count no further than the record holds.
TEST_F(ToolPickerTest, AHostileSetsFileReadsAsFarAsItHolds) {
  std::string bytes(1500, 'N');
  const int32_t huge = 0x7FFFFFFF;
  std::memcpy(&bytes[64], &huge, 4);
  std::memcpy(&bytes[68], "LObj", 4);
  std::ofstream(fs::path(dir_) / "toolsift.ini", std::ios::binary) << bytes;
  Restart("select 3010 0\nclick 3001\n");
  ASSERT_TRUE(Picker());
  EXPECT_EQ(Control(*Picker(), 3010)->items, std::vector<std::string>{std::string(63, 'N')});
  EXPECT_FALSE(Has("LObj")) << "listed in the set";
  EXPECT_TRUE(Has("LPnt"));
}

// The copy a start can run from holds only plain file names of the tool folder.
TEST_F(ToolPickerTest, RestartRefusesWhatItCannotDo) {
  const std::string copy = dxtest::FreshDir("copy") + "/tools";
  std::string out, error;
  for (const std::string& line : std::vector<std::string>{"restart again", "restart copy", "restart copy " + copy + " ../ldpaint.dxt",
                                 "restart copy " + copy + " missing.dxt"}) {
    EXPECT_FALSE(TryRun(line + "\n", &out, &error)) << line;
  }
  ASSERT_TRUE(TryRun("restart copy " + copy + " toolsift.dxt ldpaint.dxt\n", &out, &error)) << error;
  EXPECT_TRUE(Has("LPnt") && Has("Aask"));
  EXPECT_FALSE(Has("LObj")) << "not in the copy";
  EXPECT_EQ(Files().size(), 4u) << "the first folder untouched";
}

// More disabled tools than a record holds: nothing is stored.
TEST_F(ToolPickerTest, ASetOfMoreThan239DisabledToolsIsNotStored) {
  toolsift::ToolList list;
  list.count = 240;
  list.entries = HostAllocHandle(list.count * static_cast<int32_t>(sizeof(toolsift::ToolFileEntry)), kHandleZeroed);
  toolsift::ToolSets sets;
  EXPECT_FALSE(toolsift::StoreToolSet(sets, "All", list));
  EXPECT_EQ(sets.count, 0);
  list.At()[0].enabled = 1;
  EXPECT_TRUE(toolsift::StoreToolSet(sets, "All", list));
  EXPECT_EQ(sets.count, 1);
  toolsift::FreeToolSets(sets);
  toolsift::FreeToolList(list);
}

TEST_F(ToolPickerTest, ThePickerAsTheUserSeesIt) {
  fs::copy_file(fs::path(dir_) / "ldpaint.dxt", fs::path(dir_) / "ldpain2.dxt");
  SetStamp("ldpain2.dxt", 48);
  Restart("dblclick 3011 0\nclick 3002\n");
  const dxwin::DialogRecord* d = Picker();
  ASSERT_TRUE(d);
  const std::string path = PictureDir() + "/ToolPickerTest.ThePickerAsTheUserSeesIt.png";
  std::string error;
  ASSERT_TRUE(dxwin::WriteDialogPng(*d, path, &error)) << error;
  const dxtest::Image image = dxtest::LoadPng(path);
  const RECT list = Control(*d, 3011)->rect;
  // Category colours: the object tool purple, the paint tool olive (the selected row shows the
  // highlight), the picker green.
  auto hasColour = [&](uint32_t rgb) {
    for (int y = list.top; y < list.bottom; ++y) {
      for (int x = list.left; x < list.right; ++x) {
        if ((image.Rgb(x, y) & 0xFFFFFF) == rgb) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(hasColour(0x800080));
  EXPECT_TRUE(hasColour(0x808000));
  EXPECT_TRUE(hasColour(0x008000));
  // Row 0 (the object tool) was switched off: no check mark in its check column; row 1 has one.
  auto inkInCheck = [&](int row) {
    int n = 0;
    for (int y = list.top + 1 + 17 * row; y < list.top + 1 + 17 * (row + 1); ++y) {
      for (int x = list.left + 3; x < list.left + 19; ++x) n += (image.Rgb(x, y) & 0xFFFFFF) != 0xFFFFFF;
    }
    return n;
  };
  EXPECT_EQ(inkInCheck(0), 0);
  EXPECT_GT(inkInCheck(1), 10);
}

TEST_F(ToolPickerTest, NoFailureLeavesAToolOrAHandleBehind) {
  const std::string folder = dir_;
  auto reset = [folder] {
    for (const auto& e : fs::directory_iterator(folder)) {
      const fs::path p = e.path();
      if (p.extension() == ".ini") fs::remove(p);
      if (p.extension() == ".dxd") fs::rename(p, fs::path(p).replace_extension(".dxt"));
    }
  };
  // One set saved before, for the delete.
  auto withSet = [folder, reset] {
    reset();
    std::string record(1024, '\0');
    std::memcpy(&record[0], "Off", 3);
    std::ofstream(fs::path(folder) / "toolsift.ini", std::ios::binary) << record;
  };
  dxtest::SweepOptions options;
  options.checkUndo = false;
  SweepFailures(
      {
          {.name = "temporary", .command = "keydown SPACE\ndblclick 3011 1\nclick 3003\nrestart\n", .prepare = reset, .undoable = false},
          {.name = "save set", .command = "keydown SPACE\nclick 3005\nclick 3007\nclick 3001\nclick 3002\nrestart\n",
           .prepare = reset, .undoable = false},
          {.name = "ok", .command = "keydown SPACE\ndblclick 3011 0\nclick 3001\nrestart\n", .prepare = reset, .undoable = false},
          {.name = "delete set", .command = "keydown SPACE\nclick 3008\nanswer yes\nclick 3002\nrestart\n", .prepare = withSet,
           .undoable = false},
      },
      options);
}

}  // namespace
