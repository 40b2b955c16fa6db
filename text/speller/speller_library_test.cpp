// The library level through the real host: the open sequences with the host's file dialog
// answered by the scripted user, the configuration in the settings store, user words and
// their saving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "dialog_template.h"
#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "hostapp/colors.h"
#include "speller_library.h"
#include "speller_test_kit.h"
#include "win/user.h"

namespace {

using namespace speller;
using spellertest::B;
using spellertest::Bytes;
using spellertest::ReadBytes;
using spellertest::WriteBytes;

constexpr uint8_t kConfigName[] = {4, 'F', 'L', 'I', 'F'};

class LibraryTest : public spellertest::SpellerKit {
 protected:
  void SetUp() override {
    SpellerKit::SetUp();
    // The configuration keeps 64 bytes of a path: the files lie in a folder with a short name.
    dir_ = "/tmp/dxsp" + std::to_string(::getpid());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ + "/words.txt") << "apple\nbanana\ncherry\nParis\ngrape\nlemon\nmango\n";
    dic_ = BuildFrom(dir_ + "/words.txt", dir_);
    user_ = dir_ + "/USER.DIC";
    dxwin::ClearShown();
  }
  void TearDown() override {
    lib_.engine().Close(true);
    dxwin::SetListBoxCapacity(0);
    if (!HasFailure()) std::filesystem::remove_all(dir_);
    SpellerKit::TearDown();
  }
  void Answer(const std::vector<std::string>& paths) {
    std::string actions;
    for (const std::string& p : paths) actions += p.empty() ? "file cancel\n" : "file \"" + p + "\"\n";
    QueueUser(actions);
  }
  std::string StoredSlot(int slot) {
    HostHandle h = HostNamedListFind(kSignature, kConfigType, 0, kConfigName);
    if (!h) return "<none>";
    HostNamedListRelease(h);
    EXPECT_EQ(HostGetHandleSize(h), kConfigSize);
    std::string path = SlotPath(static_cast<const uint8_t*>(HostLockHandle(h)), slot);
    HostFreeHandle(h);
    return path;
  }
  void StoreConfig(const std::string& dictionary, const std::string& user) {
    HostHandle h = Allocate(kConfigSize);
    std::memset(HostLockHandle(h), 0, kConfigSize);
    SetSlotPath(static_cast<uint8_t*>(HostLockHandle(h)), kDictionarySlot, dictionary);
    SetSlotPath(static_cast<uint8_t*>(HostLockHandle(h)), kUserSlot, user);
    ASSERT_EQ(HostNamedListPut(kSignature, kConfigType, h, 0, kConfigName), 0);
    HostFreeHandle(h);
  }
  std::vector<std::string> Alerts() {
    std::vector<std::string> texts;
    for (const auto& m : dxwin::Shown().messageBoxes) texts.push_back(m.text);
    return texts;
  }
  size_t Dialogs() { return hostapp::FileDialogs(host()).size(); }
  int Add(const std::string& w, uint32_t tag = TAG_USER_ADDED) {
    return lib_.AddWord(reinterpret_cast<const uint8_t*>(w.data()), int(w.size()), tag);
  }
  int Delete(const std::string& w) { return lib_.DeleteWord(reinterpret_cast<const uint8_t*>(w.data()), int(w.size())); }
  void OpenRemembered() {
    StoreConfig(dic_, user_);
    ASSERT_TRUE(lib_.Open(false));
  }
  // The user-list entry of a word (its bytes 31 included) exactly: its tag, or -1.
  int UserTag(const std::string& w) {
    lib_.engine().SelectList(ListKind::User);
    int32_t r = lib_.engine().Search(reinterpret_cast<const uint8_t*>(w.data()), int(w.size()));
    return r > 0 && lib_.engine().RawDifference() == 0 ? int(lib_.engine().Tag()) : -1;
  }

  Library lib_;
  std::string dic_, dir_, user_;
};

TEST_F(LibraryTest, FirstUseAsksForBothFilesAndRemembersThem) {
  Answer({dic_, user_});
  ASSERT_TRUE(lib_.Open(true));
  EXPECT_EQ(Dialogs(), 2u);
  EXPECT_EQ(StoredSlot(kDictionarySlot), dic_);
  EXPECT_EQ(StoredSlot(kUserSlot), user_);
  EXPECT_TRUE(lib_.engine().MainInMemory());
  lib_.Close();
  // The next open finds both where they were remembered: no dialog.
  ASSERT_TRUE(lib_.Open(false));
  EXPECT_EQ(Dialogs(), 2u);
  EXPECT_FALSE(lib_.engine().MainInMemory());
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(LibraryTest, CancelsAndWrongFilesInTheDialogs) {
  // Cancel in the dictionary's dialog: not open, no message, slot 0 cleared.
  Answer({""});
  EXPECT_FALSE(lib_.Open(false));
  EXPECT_EQ(lib_.LastOpenResult(), kOpenCancelled);
  EXPECT_TRUE(Alerts().empty());
  // Cancel in the user environment's dialog goes back to the dictionary's.
  Answer({dic_, "", ""});
  EXPECT_FALSE(lib_.Open(false));
  EXPECT_EQ(Dialogs(), 4u);
  // A user environment of another dictionary: string 323 and the dialog again.
  Bytes other = ReadBytes(user_);
  other[20] = 0x12;
  other[21] = 0x34;
  WriteBytes(dir_ + "/OTHER.DIC", other);
  // The dictionary chosen last time is remembered: only the user environment's dialog.
  Answer({dir_ + "/OTHER.DIC", user_});
  ASSERT_TRUE(lib_.Open(false));
  EXPECT_EQ(Dialogs(), 6u);
  EXPECT_EQ(Alerts(), std::vector<std::string>{LibraryText(323)});
  EXPECT_EQ(StoredSlot(kUserSlot), user_);
}

TEST_F(LibraryTest, ShiftHeldAsksForBothFilesAgain) {
  StoreConfig(dic_, user_);
  QueueUser("keydown 16");
  ASSERT_TRUE(dxwin::PollInput());
  Answer({dic_, user_});
  ASSERT_TRUE(lib_.Open(false));
  EXPECT_EQ(Dialogs(), 2u);
  lib_.Close();
  QueueUser("keyup 16");
  ASSERT_TRUE(dxwin::PollInput());
  // The reset lasted one open.
  ASSERT_TRUE(lib_.Open(false));
  EXPECT_EQ(Dialogs(), 2u);
}

TEST_F(LibraryTest, ARememberedDictionaryThatHasGoneFallsBackToTheFixedNames) {
  // DRAXEL.DIC of the application directory opens in its place; the user environment's fixed
  // name is nowhere, so its dialog follows.
  StoreConfig(dir_ + "/GONE.DIC", dir_ + "/GONE_USER.DIC");
  Answer({user_});
  ASSERT_TRUE(lib_.Open(false));
  EXPECT_EQ(Dialogs(), 1u);
  EXPECT_NE(StoredSlot(kDictionarySlot).find("DRAXEL.DIC"), std::string::npos);
  EXPECT_EQ(StoredSlot(kUserSlot), user_);
}

TEST_F(LibraryTest, StoredRecordsAreReadWithinTheirBounds) {
  // A path of 64 bytes without a terminator is cut there, not read into the next slot.
  uint8_t config[kConfigSize];
  std::memset(config, 'x', sizeof config);
  EXPECT_EQ(SlotPath(config, kDictionarySlot), std::string(64, 'x'));
  // Options of another size count as absent.
  const uint8_t seven[7] = {1, 0, 2, 0, 1, 0, 9};
  SpellerOptions o = OptionsFromRecord(seven, 7);
  EXPECT_EQ(o.popupX, 100);
  EXPECT_EQ(o.interactive, 0);
  o = OptionsFromRecord(seven, 6);
  EXPECT_EQ(o.popupX, 1);
  EXPECT_EQ(o.popupY, 2);
  EXPECT_EQ(o.interactive, 1);
  // A record of another size is resized to 840 and zeroed: the dialogs follow.
  HostHandle h = Allocate(100);
  std::memset(HostLockHandle(h), 'x', 100);
  ASSERT_EQ(HostNamedListPut(kSignature, kConfigType, h, 0, kConfigName), 0);
  HostFreeHandle(h);
  // Not a reset: the fixed names are tried, then the user environment's dialog.
  Answer({user_});
  ASSERT_TRUE(lib_.Open(false));
  EXPECT_NE(StoredSlot(kDictionarySlot).find("DRAXEL.DIC"), std::string::npos);
  EXPECT_EQ(StoredSlot(kUserSlot), user_);
  EXPECT_EQ(StoredSlot(1), "");
}

TEST_F(LibraryTest, AllocationFailuresReportTheirCode) {
  StoreConfig(dic_, user_);
  ExpectHostFailures();
  std::set<std::string> seen;
  for (int k = 1; k < 60; ++k) {
    dxwin::ClearShown();
    host().FailAllocation(k);
    bool open = lib_.Open(true);
    const bool hit = !host().FailAllocationPending();
    host().FailAllocation(0);
    if (open) {
      lib_.Close();
      if (!hit) break;
      continue;
    }
    // A failure the open meets on a path that gives up on a file (the user environment's list,
    // the configuration's loan) leads to the dialogs, cancelled here.
    if (lib_.LastOpenResult() == kOpenCancelled) continue;
    ASSERT_TRUE(hit) << k;
    std::vector<std::string> alerts = Alerts();
    ASSERT_FALSE(alerts.empty()) << k;
    const std::string& last = alerts.back();
    EXPECT_EQ(last.rfind(LibraryText(5000), 0), 0u) << last;
    EXPECT_NE(last.find("Error -108 ("), std::string::npos) << last;
    seen.insert(last.substr(last.find('(')));
    EXPECT_FALSE(lib_.engine().IsOpen());
  }
  // The probe, the three engine blocks each give their code.
  for (const char* code : {"(-1)", "(-5)", "(-8)", "(-9)"}) EXPECT_TRUE(seen.count(code)) << code;
}

TEST_F(LibraryTest, UserWordTable) {
  OpenRemembered();
  EXPECT_EQ(Add("zebrafish"), 0);
  // Stored now, the check accepts it: the second Add answers 2 (docs/speller.md).
  EXPECT_EQ(Add("zebrafish"), 2);
  EXPECT_EQ(Add("apple"), 2);
  EXPECT_EQ(Add(std::string("ab\x05" "c")), 4);
  EXPECT_EQ(Add(""), 1);
  EXPECT_EQ(Add(std::string(255, 'q')), 1);
  // The main list holds "Paris" with its capital: "paris" becomes a variant with a byte 31.
  EXPECT_EQ(Add("paris"), 0);
  EXPECT_EQ(UserTag("paris\x1f"), int(TAG_USER_ADDED));
  EXPECT_EQ(lib_.AddedWords(), (std::vector<std::string>{"paris", "zebrafish"}));

  EXPECT_EQ(Add("qwerty", TAG_IGNORED), 0);
  EXPECT_EQ(Delete("qwerty"), 0);  // the retry with tag 0
  EXPECT_EQ(UserTag("qwerty"), -1);
  EXPECT_EQ(UserTag("banana"), -1);
  EXPECT_GT(lib_.engine().Check(reinterpret_cast<const uint8_t*>("banana"), 6), 0);
  EXPECT_EQ(UserTag("banana"), int(TAG_LEARNED));
  EXPECT_EQ(Delete("banana"), 3);
  EXPECT_EQ(Delete("nosuchword"), 1);
  EXPECT_EQ(Delete("zebrafish"), 0);
  EXPECT_EQ(Delete("zebrafish"), 1);
}

TEST_F(LibraryTest, OnlyTheSignOfTheStoredResultSignCounts) {
  OpenRemembered();
  const auto* apple = reinterpret_cast<const uint8_t*>("apple");
  const int32_t found = lib_.engine().Check(apple, 5);
  ASSERT_GT(found, 0);
  // A user environment is outside input: a factor of -4864 flips the sign and nothing more.
  lib_.engine().Header()->resultSign = -4864;
  EXPECT_EQ(lib_.engine().Check(apple, 5), -found);
  lib_.engine().Header()->resultSign = 0;
  EXPECT_EQ(lib_.engine().Check(apple, 5), 0);
  lib_.engine().Header()->resultSign = 1;
}

TEST_F(LibraryTest, DeletingTheFirstOfThreeVariantsRenumbersTheOthers) {
  OpenRemembered();
  ASSERT_EQ(Add("paris"), 0);  // paris + 31 (the main list holds Paris)
  ASSERT_EQ(Add("pAris"), 0);  // + 31 31
  ASSERT_EQ(Add("paRis"), 0);  // + 31 31 31
  ASSERT_EQ(UserTag("paRis\x1f\x1f\x1f"), int(TAG_USER_ADDED));
  ASSERT_EQ(Delete("paris"), 0);
  // The delete's check cached "paris" as learned; the two variants left were taken out and
  // inserted again after it, numbered without a gap.
  EXPECT_EQ(UserTag("paris"), int(TAG_LEARNED));
  EXPECT_EQ(UserTag("paris\x1f"), -1);
  EXPECT_EQ(UserTag("pAris\x1f"), int(TAG_USER_ADDED));
  EXPECT_EQ(UserTag("paRis\x1f\x1f"), int(TAG_USER_ADDED));
  EXPECT_EQ(UserTag("paRis\x1f\x1f\x1f"), -1);
  EXPECT_EQ(lib_.AddedWords(), (std::vector<std::string>{"pAris", "paRis"}));
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(LibraryTest, CloseKeepsAddedWordsDropsIgnoredAndLearnedUnlessKept) {
  OpenRemembered();
  ASSERT_EQ(Add("zebrafish"), 0);
  ASSERT_EQ(Add("qwerty", TAG_IGNORED), 0);
  ASSERT_GT(lib_.engine().Check(reinterpret_cast<const uint8_t*>("banana"), 6), 0);
  lib_.Close();
  // Unbound on disk still.
  Bytes saved = ReadBytes(user_);
  EXPECT_EQ(saved[20] * 256 + saved[21], int(kUnboundIdentity));
  ASSERT_TRUE(lib_.Open(false));
  EXPECT_EQ(UserTag("zebrafish"), int(TAG_USER_ADDED));
  EXPECT_EQ(UserTag("qwerty"), -1);
  EXPECT_EQ(UserTag("banana"), -1);
  // With keepLearned the learned words stay.
  lib_.engine().Header()->keepLearned = 1;
  ASSERT_GT(lib_.engine().Check(reinterpret_cast<const uint8_t*>("banana"), 6), 0);
  lib_.Close();
  ASSERT_TRUE(lib_.Open(false));
  EXPECT_EQ(UserTag("banana"), int(TAG_LEARNED));
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(LibraryTest, AFailedSaveLeavesThePreviousFile) {
  OpenRemembered();
  ASSERT_EQ(Add("zebrafish"), 0);
  lib_.Close();
  const Bytes before = ReadBytes(user_);
  for (int k = 1; k <= 2; ++k) {
    dxwin::ClearShown();
    ASSERT_TRUE(lib_.Open(false));
    ASSERT_EQ(Add("aardvark"), 0);
    ASSERT_EQ(Delete("zebrafish"), 0);
    hostapp::FailFileWrite(host(), k);
    lib_.Close();
    hostapp::FailFileWrite(host(), 0);
    EXPECT_EQ(Alerts(), std::vector<std::string>{LibraryText(315)}) << k;
    EXPECT_EQ(ReadBytes(user_), before) << k;
    ASSERT_TRUE(lib_.Open(false));
    EXPECT_EQ(lib_.AddedWords(), std::vector<std::string>{"zebrafish"});
    lib_.Close();
  }
}

TEST_F(LibraryTest, AFullListBoxStopsTheListing) {
  OpenRemembered();
  for (const char* w : {"aardvark", "zebrafish", "quokka"}) ASSERT_EQ(Add(w), 0);
  HWND box = CreateWindow("LISTBOX", "", WS_CHILD, 0, 0, 100, 100, HWND(HostGetValueShort(HV_MAIN_WINDOW)), 0, 0, nullptr);
  EXPECT_EQ(lib_.FillList(box), 3);
  EXPECT_TRUE(Alerts().empty());
  dxwin::SetListBoxCapacity(2);
  EXPECT_EQ(lib_.FillList(box), 2);
  EXPECT_EQ(Alerts(), std::vector<std::string>{LibraryText(360)});
  DestroyWindow(box);
}

// Where the pictures of the tests go (the folder made when missing).
std::string PicturePath(const std::string& name) {
  const std::string dir = DX_BINARY_DIR "/test-pictures";
  std::filesystem::create_directories(dir);
  return dir + "/" + name + ".png";
}

BOOL AddedWordsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return AddWordDialogProc(dialog, message, wParam, lParam);
}

// Dialog 502 as the tool's resource lays it out: the list, the edit, the three buttons.
std::vector<uint8_t> AddedWordsTemplate() {
  dxwin::test::TemplateBuilder t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | DS_SETFONT, 20, 20, 180, 120,
                                 "User Added Words", 8, "Helv");
  t.Item(0x83, kAddedWordsList, "", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 8, 8, 100, 80);
  t.Item(0x81, kAddedWordsEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 94, 100, 12);
  t.Item(0x80, kAddWordButton, "&Add Word", BS_PUSHBUTTON | WS_TABSTOP, 116, 8, 56, 14);
  t.Item(0x80, kDeleteWordButton, "&Delete Word", BS_PUSHBUTTON | WS_TABSTOP, 116, 28, 56, 14);
  t.Item(0x80, kAddedWordsDone, "D&one", BS_DEFPUSHBUTTON | WS_TABSTOP, 116, 94, 56, 14);
  return t.Bytes();
}

TEST_F(LibraryTest, TheUserAddedWordsDialog) {
  OpenRemembered();
  ASSERT_EQ(Add("aardvark"), 0);
  SetDialogLibrary(&lib_);
  QueueUser(R"(
    type 554 "zebrafish"
    click 552
    type 554 "apple"
    click 552
    answer ok
    type 554 "nosuchword"
    click 553
    answer ok
    type 554 "banana"
    click 553
    answer ok
    type 554 "aardvark"
    click 553
    click 551
  )");
  std::vector<uint8_t> t = AddedWordsTemplate();
  EXPECT_EQ(DialogBoxIndirect(0, t.data(), HWND(HostGetValueShort(HV_MAIN_WINDOW)), AddedWordsProc), 1);
  SetDialogLibrary(nullptr);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{LibraryText(355), LibraryText(357), LibraryText(358)}));
  EXPECT_EQ(lib_.AddedWords(), std::vector<std::string>{"zebrafish"});
  const dxwin::DialogRecord& shown = dxwin::Shown().dialogs.back();
  std::string error;
  ASSERT_TRUE(dxwin::WriteDialogPng(shown, PicturePath("LibraryTest.TheUserAddedWordsDialog"), &error))
      << error;
  // After the last delete the list's last word is selected and in the edit.
  EXPECT_NE(dxwin::DialogText(shown).find("zebrafish"), std::string::npos) << dxwin::DialogText(shown);
}

BOOL HookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return DictionaryOpenHook(dialog, message, wParam, lParam);
}
BOOL PlainProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && wParam == IDCANCEL) EndDialog(dialog, 0);
  return message == WM_INITDIALOG;
}

TEST_F(LibraryTest, TheFileDialogsHookExplainsTheDefaults) {
  dxwin::test::TemplateBuilder t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | DS_SETFONT, 20, 20, 200, 90,
                                 "Select a Spell Checking Dictionary", 8, "Helv");
  t.Item(0x81, kFileNameEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 8, 120, 12);
  t.Item(0x85, kFileTypeList, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 8, 28, 120, 40);
  t.Item(0x80, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 8, 50, 14);
  t.Item(0x80, IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 140, 28, 50, 14);
  std::vector<uint8_t> bytes = t.Bytes();
  const HWND owner = HWND(HostGetValueShort(HV_MAIN_WINDOW));
  QueueUser("click 2");
  ASSERT_EQ(DialogBoxIndirect(0, bytes.data(), owner, PlainProc), 0);
  const int plainHeight = dxwin::Shown().dialogs.back().picture.height;
  dxwin::RecordGdiCalls(true);
  dxwin::ClearGdiCalls();
  QueueUser("click 2");
  EXPECT_EQ(DialogBoxIndirect(0, bytes.data(), owner, HookProc), 0);
  const dxwin::DialogRecord& shown = dxwin::Shown().dialogs.back();
  std::string error;
  ASSERT_TRUE(dxwin::WritePng(shown.picture, PicturePath("LibraryTest.TheFileDialogsHook"), &error))
      << error;
  std::vector<dxwin::GdiCall> lines;
  for (const dxwin::GdiCall& c : dxwin::GdiCalls())
    if (c.name == "TextOut" && c.text.find("Default") != std::string::npos) lines.push_back(c);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].text.find(LibraryText(361)), std::string::npos) << lines[0].text;
  EXPECT_NE(lines[1].text.find(LibraryText(362)), std::string::npos) << lines[1].text;
  // One text height apart, at the list's left edge; the dialog three heights taller.
  EXPECT_EQ(lines[0].args[0], lines[1].args[0]);
  const int64_t h = lines[1].args[1] - lines[0].args[1];
  EXPECT_GT(h, 5);
  EXPECT_EQ(shown.picture.height, plainHeight + 3 * h);
}

}  // namespace
