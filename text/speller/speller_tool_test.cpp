// The spelling checker tool through the real host: the check as the user types, the Suggest
// pop-up, the Spelling Checker dialog over the drawing, the menu and its engine bracket.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "dxwin/script.h"
#include "host/document.h"
#include "host/services.h"
#include "host/text.h"
#include "hostapp/failures.h"
#include "hostapp/text.h"
#include "hostapp/testing/kit.h"
#include "hostapp/trace.h"
#include "speller_library.h"
#include "speller_suggest.h"
#include "speller_tool.h"
#include "win/user.h"

namespace {

using dxtest::LTWH;
using namespace speller;

constexpr uint8_t kConfigName[] = {4, 'F', 'L', 'I', 'F'};
constexpr const char* kWords =
    "the\ncat\nsat\non\nmat\nhello\nworld\nParis\ngood\nword\nwords\ntext\na\nis\nthis\nin\nand\nof\nit\n"
    "wrote\nright\nred\nrun\n-ish\n";

class SpellerToolTest : public dxtest::ToolKit<kSignature> {
 protected:
  static void SetUpTestSuite() {
    // The configuration keeps 64 bytes of a path: the files lie in a folder with a short name.
    Dir() = "/tmp/dxst" + std::to_string(::getpid());
    std::filesystem::remove_all(Dir());
    std::filesystem::create_directories(Dir());
    std::ofstream(Dir() + "/words.txt") << kWords;
    const std::string command = std::string("'") + SPELLER_BUILDER + "' --user-env '" + Dir() + "/USER.DIC' '" + Dir() +
                                "/words.txt' '" + Dir() + "/TEST.DIC' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::filesystem::copy_file(Dir() + "/USER.DIC", Dir() + "/EMPTY.DIC");
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(Dir()); }
  static std::string& Dir() {
    static std::string dir;
    return dir;
  }
  void SetUp() override {
    ToolKit::SetUp();
    std::filesystem::copy_file(Dir() + "/EMPTY.DIC", Dir() + "/USER.DIC", std::filesystem::copy_options::overwrite_existing);
    StoreConfig();
    dxwin::ClearShown();
  }
  // The library configuration naming the test's dictionary and user environment.
  static void StoreConfig() {
    HostHandle h = HostAllocHandle(kConfigSize, kHandleZeroed);
    SetSlotPath(static_cast<uint8_t*>(HostLockHandle(h)), kDictionarySlot, Dir() + "/TEST.DIC");
    SetSlotPath(static_cast<uint8_t*>(HostLockHandle(h)), kUserSlot, Dir() + "/USER.DIC");
    HostNamedListPut(kSignature, kConfigType, h, 0, kConfigName);
    HostFreeHandle(h);
  }
  std::string Choose(const std::string& item) { return Run("choose \"" + item + "\"\n"); }
  // The tool's flagsB as its entry in the tool table has it now.
  uint32_t EntryFlagsB() {
    auto* var = reinterpret_cast<const HostHandle*>(HostGetValueLong(HV_TOOL_TABLE));
    const auto* e = static_cast<const ToolTableEntry*>(HostLockHandle(*var)) + tool_;
    return e->descriptor.flagsB;
  }
  std::vector<UINT> Beeps() { return dxwin::Shown().beeps; }
  size_t Flashes() { return dxwin::Shown().flashes.size(); }
  // The selection of the open text.
  std::pair<int32_t, int32_t> Selection() {
    auto* d = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_DOCUMENT));
    const auto* r = static_cast<const TextEditRecord*>(HostLockHandle(DocGet<HostHandle>(d, doc::kTextEdit)));
    return {r->selStart, r->selEnd};
  }
  // The tag of a word in the saved user list, -1 when it is not there.
  int UserTag(const std::string& w) {
    Library lib;
    if (!lib.Open(false)) return -2;
    lib.engine().SelectList(ListKind::User);
    const int32_t r = lib.engine().Search(reinterpret_cast<const uint8_t*>(w.data()), static_cast<int>(w.size()));
    const int tag = r > 0 && lib.engine().RawDifference() == 0 ? static_cast<int>(lib.engine().Tag()) : -1;
    lib.engine().Close(true);
    return tag;
  }
  // A rectangle carrying a text object as its attached object (+38), out of every layer.
  ObjectNumber Carrying(ObjectNumber text) {
    const ObjectNumber r = MakeRect(LTWH(200, 200, 80, 40));
    HostUnlinkObject(static_cast<int16_t>(text));
    host().Header(r)->attachedObject = static_cast<int16_t>(text);
    host().Header(text)->attachedTo = static_cast<int16_t>(r);
    return r;
  }
  hostapp::MenuItemInfo Item(const std::string& text) {
    for (const hostapp::MenuItemInfo& m : host().MenuItems()) {
      if (m.text == text) return m;
    }
    ADD_FAILURE() << "no menu item " << text;
    return {};
  }
  // The state of an item of the Spell Check menu after its menu dropped down.
  UINT ItemState(int position) {
    const hostapp::MenuItemInfo title = Item("Spell Check");
    HMENU popup = GetSubMenu(title.menu, title.position - 1);
    return GetMenuState(popup, static_cast<UINT>(position), MF_BYPOSITION);
  }
  void DropDown() {
    std::string error;
    host().ChooseMenuCommand("Show Added Words", &error);  // drops the menu down; Escape closes the dialog
  }
};

TEST_F(SpellerToolTest, DescriptorMenuAndTheEntryMarkedNotInteractive) {
  ExpectDescriptor(tool_, 0x00000020, 0x10020201, 0x00000022);
  const hostapp::MenuItemInfo title = Item("Spell Check");
  EXPECT_EQ(title.kind, 6);
  HMENU popup = GetSubMenu(title.menu, title.position - 1);
  ASSERT_TRUE(popup);
  const std::vector<std::pair<int, std::string>> items = {
      {101, "Suggest Spelling"}, {102, "Interactive"}, {0, ""}, {104, "Spell Check Document"},
      {105, "Spell Check Selection"}, {106, "Continue Spell Check"}, {0, ""}, {108, "Show Added Words..."}};
  ASSERT_EQ(GetMenuItemCount(popup), 8);
  for (int i = 0; i < 8; ++i) {
    char text[64] = {};
    GetMenuString(popup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(static_cast<int>(GetMenuItemID(popup, i)), items[static_cast<size_t>(i)].first) << i;
    EXPECT_EQ(text, items[static_cast<size_t>(i)].second) << i;
  }
  // No stored options: from its first message on, the entry hears no typing.
  Send(tool_, TM_RELEASE_CACHES);
  EXPECT_EQ(EntryFlagsB() & 0x00060001, 0x00040000u);
}

TEST_F(SpellerToolTest, TypingASeparatorAfterAMisspeltWordBeepsAndFlashes) {
  Choose("Interactive");
  EXPECT_EQ(EntryFlagsB() & 0x00040001, 0x1u);
  EXPECT_EQ(HostGetValueShort(HV_216) & 0x40, 0x40);
  Run("view 2 10 10\ntext new 20 20 300 40\n");
  hostapp::TraceServices(host(), true);
  // Letters, digits, an apostrophe and a backspace never check; neither do the keys 28 to 31.
  Run("text type \"helo wrld1'x\\b\"\n");
  const std::vector<UINT> one = {UINT(-1)};
  EXPECT_EQ(Beeps(), one) << "the space after helo";
  EXPECT_EQ(Flashes(), 2u);
  ASSERT_TRUE(hostapp::TypeText(host(), std::string("\x1c\x1d\x1e\x1f", 4)));
  EXPECT_EQ(Beeps(), one);
  const std::vector<int> traced = hostapp::TracedServices(host());
  EXPECT_EQ(std::count(traced.begin(), traced.end(), 842), 1);
  // A correct word before a separator says nothing; a misspelt one again.
  Run("text type \" word. thsi \"\n");
  EXPECT_EQ(Beeps(), (std::vector<UINT>{UINT(-1), UINT(-1)}));
  EXPECT_EQ(Flashes(), 4u);
  // Suggest right after offers the remembered word; the replacement keeps the caret after it.
  const ObjectNumber t = hostapp::EditedTextObject(host());
  QueueUser("menu 602\n");
  Choose("Suggest Spelling");
  const auto& menus = dxwin::Shown().menus;
  ASSERT_FALSE(menus.empty());
  EXPECT_EQ(menus.back().items.front(), "thsi=601");
  EXPECT_EQ(hostapp::TextOf(host(), t), std::string("helo wrld1'\x1c\x1d\x1e\x1f word. ") + menus.back().items[1].substr(0, menus.back().items[1].find('=')) + " ");
  EXPECT_EQ(Selection().first, static_cast<int32_t>(hostapp::TextOf(host(), t).size()));
}

TEST_F(SpellerToolTest, SuggestOnSelectedTextWithInteractiveOff) {
  Run("text new 20 20 300 40\ntext type \"a -ihs b\"\ntext select 2 6\n");
  const ObjectNumber t = hostapp::EditedTextObject(host());
  QueueUser("menu 602\n");
  Choose("Suggest Spelling");
  // The suggestion beginning with a hyphen is shown with a space in front, and goes in as the
  // speller gave it; the selection covers what went in.
  const std::vector<std::string> shown = {"-ihs=601", " -ish=602", "-", "&Add Word=603", "&Ignore Word=604", "-",
                                          "&Cancel=605"};
  EXPECT_EQ(dxwin::Shown().menus.back().items, shown);
  EXPECT_EQ(hostapp::TextOf(host(), t), "a -ish b");
  EXPECT_EQ(Selection(), (std::pair<int32_t, int32_t>{2, 6}));
  // Without a selection and nothing remembered the command is not offered.
  std::string out, error;
  EXPECT_FALSE(TryRun("text select 8 8\nchoose \"Suggest Spelling\"\n", &out, &error));
  EXPECT_NE(error.find("greyed"), std::string::npos) << error;
}

TEST_F(SpellerToolTest, AddAndIgnoreFromThePopUpReachTheUserList) {
  // "ihs" and "wor-ish" have one suggestion each: Add Word is item 603, Ignore Word 604.
  Run("text new 20 20 300 40\ntext type \"ihs\"\ntext select 0 3\nmenu 603\nchoose \"Suggest Spelling\"\n");
  // The engine was closed (and the user words saved) after the command.
  EXPECT_EQ(UserTag("ihs"), int(TAG_USER_ADDED));
  // An ignored word lives as long as the engine is open: while Interactive is on, it is not
  // reported again.
  Run("choose \"Interactive\"\ntext select 3 3\ntext type \" wor-ish \"\nmenu 604\nchoose \"Suggest Spelling\"\n"
      "text type \"wor-ish ihs \"\n");
  EXPECT_EQ(Beeps(), std::vector<UINT>{UINT(-1)});
}

TEST_F(SpellerToolTest, TheDocumentCheckStopsAtEachMisspeltWordOfEveryText) {
  MakeText(LTWH(10, 10, 200, 20), "the cat sat");
  MakeText(LTWH(10, 40, 200, 20), "helo world");
  const ObjectNumber g1 = MakeText(LTWH(10, 70, 200, 20), "paris is a wrold");
  const ObjectNumber g2 = MakeText(LTWH(10, 100, 200, 20), "this is paris");
  MakeGroup({g1, g2});
  Carrying(MakeText(LTWH(200, 200, 80, 20), "teh mat"));
  ASSERT_TRUE(host().AddLayer("Second"));
  MakeText(LTWH(10, 130, 200, 20), "run thsi");
  ExpectSoundDocument("before");
  // Add at every stop: the words added are the words it stopped at. A word stored only with a
  // capital passes in the middle of a text (checked in capitals) but not as its last word.
  QueueUser("click 254\nclick 254\nclick 254\nclick 254\nclick 254\n");
  Choose("Spell Check Document");
  EXPECT_EQ(dxwin::Shown().dialogs.back().caption, "Spelling Checker");
  EXPECT_EQ(dxwin::ScriptRemaining(), 0u);
  Library lib;
  ASSERT_TRUE(lib.Open(false));
  EXPECT_EQ(lib.AddedWords(), (std::vector<std::string>{"helo", "paris", "teh", "thsi", "wrold"}));
  lib.engine().Close(true);
  // A finished run frees its list: nothing to continue.
  std::string out, error;
  EXPECT_FALSE(TryRun("choose \"Continue Spell Check\"\n", &out, &error));
  EXPECT_NE(error.find("greyed"), std::string::npos) << error;
  ExpectSoundDocument("after");
}

TEST_F(SpellerToolTest, ReplaceChecksTheReplacementAgainAndCancelThenContinueResumes) {
  const ObjectNumber a = MakeText(LTWH(10, 10, 200, 20), "helo wrld");
  const ObjectNumber b = MakeText(LTWH(10, 40, 200, 20), "a thsi");
  // The drop-down fills in the suggestions; a replacement still misspelt stops again.
  QueueUser("click 258\nselect 258 0\nclick 251\ntype 258 \"wrrld\"\nclick 251\nclick 258\nclick 2\n");
  Choose("Spell Check Document");
  const dxwin::DialogRecord shown = dxwin::Shown().dialogs.back();
  for (const dxwin::ControlRecord& c : shown.controls) {
    if (c.id == kWordBox) {
      EXPECT_EQ(c.text, "wrrld");
      EXPECT_FALSE(c.items.empty());
    } else if (c.id == kTextDisplay) {
      EXPECT_EQ(c.text, "hello wrrld");
    }
  }
  std::string error;
  ASSERT_TRUE(dxwin::WriteDialogPng(shown, PictureDir() + "/SpellerToolTest.SpellingCheckerStopped.png", &error)) << error;
  EXPECT_EQ(hostapp::TextOf(host(), a), "hello wrrld");
  // Continue starts at the same object and word.
  QueueUser("type 258 \"world\"\nclick 251\ntype 258 \"this\"\nclick 251\n");
  Choose("Continue Spell Check");
  EXPECT_EQ(hostapp::TextOf(host(), a), "hello world");
  EXPECT_EQ(hostapp::TextOf(host(), b), "a this");
  EXPECT_EQ(hostapp::EditedTextObject(host()), -1);
  ExpectSoundDocument();
}

TEST_F(SpellerToolTest, ASelectionCheckInTheUsersTextFollowsReplacementsToItsEnd) {
  // The check stops at the end of the user's selection, which moves with a longer replacement.
  Run("text new 20 20 300 40\ntext type \"helo wrld thsi\"\ntext select 0 9\n");
  const ObjectNumber t = hostapp::EditedTextObject(host());
  QueueUser("type 258 \"hello\"\nclick 251\ntype 258 \"world\"\nclick 251\n");
  Choose("Spell Check Selection");
  EXPECT_EQ(hostapp::TextOf(host(), t), "hello world thsi");
  EXPECT_EQ(dxwin::ScriptRemaining(), 0u);
}

TEST_F(SpellerToolTest, TheMenuFollowsTheDrawingAndEachCommandBracketsTheEngine) {
  std::string out, error;
  auto greyed = [&](const std::string& item) {
    const bool ran = TryRun("choose \"" + item + "\"\n", &out, &error);
    return !ran && error.find("greyed") != std::string::npos;
  };
  // Nothing selected, no text open.
  EXPECT_TRUE(greyed("Suggest Spelling"));
  EXPECT_TRUE(greyed("Spell Check Selection"));
  EXPECT_TRUE(greyed("Continue Spell Check"));
  EXPECT_EQ(ItemState(1) & MF_CHECKED, 0u);
  // Interactive on: checked, and the engine stays open over the commands.
  Choose("Interactive");
  EXPECT_TRUE(greyed("Suggest Spelling"));
  EXPECT_EQ(ItemState(1) & MF_CHECKED, UINT(MF_CHECKED));
  Run("text new 20 20 300 40\ntext type \"ihs \"\ntext select 0 3\n");
  EXPECT_TRUE(greyed("Continue Spell Check"));
  EXPECT_EQ(ItemState(4) & MF_GRAYED, 0u) << "text selected";
  EXPECT_EQ(ItemState(0) & MF_GRAYED, 0u) << "text selected";
  QueueUser("menu 603\n");  // ihs has one suggestion: Add Word
  Choose("Suggest Spelling");
  EXPECT_EQ(UserTag("ihs"), -1) << "not saved while the engine is open";
  // Releasing the in-memory list changes no answer.
  Send(tool_, TM_RELEASE_CACHES);
  Run("text select 4 4\ntext type \"ihs helo good \"\n");
  EXPECT_EQ(Beeps(), (std::vector<UINT>{UINT(-1), UINT(-1)}));
  // TM_QUIT closes the engine with the user words saved.
  Send(tool_, TM_QUIT);
  EXPECT_EQ(UserTag("ihs"), int(TAG_USER_ADDED));
}

TEST_F(SpellerToolTest, AFailedListChecksNothingAndSaysSo) {
  std::vector<ObjectNumber> texts;
  for (int i = 0; i < 60; ++i) texts.push_back(MakeText(LTWH(10 + 100 * (i / 20), 10 + 12 * (i % 20), 90, 10), "helo"));
  // The engine open before the command; the menu's drop-down and the list's allocations are
  // the command's first ones.
  Choose("Interactive");
  int missed = 0;
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    std::string queued;
    for (int i = 0; i < 60; ++i) queued += "type 258 \"hello\"\nclick 251\n";
    QueueUser(queued);
    const size_t beeps = Beeps().size();
    hostapp::ArmFailure(host(), hostapp::FailureKind::kAllocation, k);
    std::string out, error;
    TryRun("choose \"Spell Check Document\"\n", &out, &error);
    hostapp::DisarmFailures(host());
    dxwin::ScriptClear();
    int replaced = 0;
    for (ObjectNumber t : texts) replaced += hostapp::TextOf(host(), t) == "hello";
    if (replaced == 0) {
      ++missed;
      EXPECT_GT(Beeps().size(), beeps) << "nothing checked and nothing said";
    } else {
      EXPECT_EQ(replaced, 60);
      for (ObjectNumber t : texts) {
        hostapp::OpenTextOf(host(), t);
        hostapp::SelectText(host(), 0, 99);
        hostapp::TypeText(host(), "helo");
        hostapp::EndTextEdit(host());
      }
    }
  }
  EXPECT_EQ(missed, 2) << "the list's allocation and its one resize";
}

TEST_F(SpellerToolTest, ACheckThroughAScriptAtAZoomedScrolledView) {
  Run("view 1.5 15 10\n"
      "text new 30 30 300 50\ntext type \"The cat sat on teh mat\"\ntext end\n"
      "text new 30 80 300 100\ntext type \"helo world\"\ntext end\n"
      "type 258 \"the\"\nclick 251\ntype 258 \"hello\"\nclick 251\nchoose \"Spell Check Document\"\n");
  std::vector<std::string> texts;
  for (ObjectNumber t : host().LayerObjects()) texts.push_back(hostapp::TextOf(host(), t));
  EXPECT_EQ(texts, (std::vector<std::string>{"The cat sat on the mat", "hello world"}));
  const dxtest::Image picture = Render(480, 200);
  EXPECT_GT(picture.InkIn(0, 0, 480, 200), 0);
  ExpectSoundDocument();
}

TEST_F(SpellerToolTest, NoFailureHalfDoesACheck) {
  // The library chosen in its file dialogs and kept open (Interactive): the failures fall in the
  // check itself, which stops once.
  const std::string setup = "file \"" + Dir() + "/TEST.DIC\"\nfile \"" + Dir() +
                            "/USER.DIC\"\nchoose \"Interactive\"\n"
                            "text new 20 20 300 40\ntext type \"helo world\"\ntext end\n";
  SweepFailures({
      {"replace in the document", setup,
       "type 258 \"hello\"\nclick 251\nchoose \"Spell Check Document\"\n", {}, {}, false},
      {"skip in the selection", setup + "pick all\n", "click 252\nchoose \"Spell Check Selection\"\n", {}, {},
       false},
  });
}

}  // namespace
