// Bound dialog controls and the host's dialog class, through the numeric settings tool
// (testmods/htdlg: edit 21 bound to a 16-bit variable with range 0..40, default 5).
#include "drawing_fixture.h"
#include "dxwin/script.h"
#include "host/dialogbind.h"

namespace hostapp::testing {
namespace {

constexpr int32_t kAskVariable = 1000, kAskChanges = 1001, kAskSawHelp = 1002, kAskUnit = 1003;

class DialogTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    tool_ = host_->FindTool(FourCC("HDlg"));
    ASSERT_GE(tool_, 0);
  }
  int32_t OpenManager(const std::string& script) {
    std::string error;
    EXPECT_TRUE(dxwin::ScriptLoad(script, &error)) << error;
    return host_->SendMessage(tool_, TM_OPEN_MANAGER);
  }
  int Setting() { return static_cast<int>(host_->Params(tool_)->toolData & 0xFFFF); }
  const dxwin::ControlRecord* ShownControl(int id) {
    const auto& dialogs = dxwin::Shown().dialogs;
    if (dialogs.empty()) return nullptr;
    for (const dxwin::ControlRecord& c : dialogs.back().controls) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }
  std::string Shown21() {
    const dxwin::ControlRecord* c = ShownControl(21);
    return c ? c->text : "(no control 21)";
  }
  int tool_ = -1;
};

TEST_F(DialogTest, TypedValueRoundTripsAndEachChangeIsReported) {
  ASSERT_EQ(Setting(), 5);
  EXPECT_EQ(OpenManager("type 21 \"25\"\nclick 1\n"), 1);
  EXPECT_EQ(Setting(), 25);
  EXPECT_EQ(host_->SendMessage(tool_, kAskChanges), 2);  // "2", then "25"
  ASSERT_FALSE(dxwin::Shown().dialogs.empty());
  EXPECT_EQ(dxwin::Shown().dialogs.back().className, kFancyDialogClass);
  // The next dialog shows the stored value.
  EXPECT_EQ(OpenManager("click 1\n"), 1);
  EXPECT_EQ(Shown21(), "25");
}

TEST_F(DialogTest, OutOfRangeInputIsClampedWhileTyping) {
  struct {
    const char* typed;
    int stored;
    const char* shown;
  } cases[] = {{"99", 40, "40"}, {"-5", 0, "0"}, {"abc", 5, "5"}, {"", 5, "5"}, {"0", 0, "0"}};
  for (auto c : cases) {
    host_->Params(tool_)->toolData = 0x10000u | 5;
    EXPECT_EQ(OpenManager(std::string("type 21 \"") + c.typed + "\"\nclick 1\n"), 1) << c.typed;
    EXPECT_EQ(Setting(), c.stored) << c.typed;
    EXPECT_EQ(Shown21(), c.shown) << c.typed;
  }
}

TEST_F(DialogTest, CancelLeavesTheVariableAsItWas) {
  EXPECT_EQ(OpenManager("type 21 \"12\"\nclick 2\n"), 0);
  EXPECT_EQ(Setting(), 5);
  EXPECT_EQ(host_->SendMessage(tool_, kAskVariable), 5);
  // An empty script closes the dialog as Escape would: the same.
  EXPECT_EQ(OpenManager("type 21 \"17\"\n"), 0);
  EXPECT_EQ(host_->SendMessage(tool_, kAskVariable), 5);
}

TEST_F(DialogTest, HelpButtonIsAnsweredByTheHost) {
  EXPECT_EQ(OpenManager("click 998\nclick 2\n"), 0);
  ASSERT_EQ(dxwin::Shown().help.size(), 1u);
  EXPECT_EQ(dxwin::Shown().help[0].file, "draxel.hlp");
  EXPECT_EQ(host_->SendMessage(tool_, kAskSawHelp), 0);
}

// The list's entries are the dialog module's strings where it has them (its own 310) and the
// host's unit names after; the choice is stored 1-based, reported once, and undone by Cancel.
TEST_F(DialogTest, PopupListStoresTheChoiceOneBased) {
  EXPECT_EQ(OpenManager("select 22 3\nclick 1\n"), 1);
  EXPECT_EQ(host_->SendMessage(tool_, kAskUnit), 4);
  EXPECT_EQ(host_->SendMessage(tool_, kAskChanges), 1);
  const dxwin::ControlRecord* list = ShownControl(22);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->items, (std::vector<std::string>{"Own Inches", "Millimeters", "Centimeters", "Points", "Picas"}));
  EXPECT_EQ(list->selection, 3);
  EXPECT_EQ(OpenManager("select 22 0\nclick 2\n"), 0);
  EXPECT_EQ(host_->SendMessage(tool_, kAskUnit), 4);
}

// A modeless copy of the tool's dialog, so the test can talk to its control directly.
TEST_F(DialogTest, RebindPointsTheControlAtANewVariableOrShowsTheOldOneAgain) {
  HMODULE module = GetModuleHandle("htdlg");
  auto proc = reinterpret_cast<DLGPROC>(GetProcAddress(module, "LATTICERDLGPROC"));
  ASSERT_TRUE(proc);
  int record = 0;
  HWND dialog = CreateDialogParam(module, "SettingsDiag", 0, proc, reinterpret_cast<LPARAM>(&record));
  ASSERT_TRUE(dialog);
  EXPECT_EQ(HostGetWindowData(dialog), &record);  // the record the dialog was started with
  EXPECT_EQ(HostGetWindowData(GetDlgItem(dialog, 21)), nullptr);
  HWND edit = GetDlgItem(dialog, 21);
  int16_t mine = 33;
  SendMessage(edit, HCM_REBIND, 1, reinterpret_cast<LPARAM>(&mine));
  char text[16] = {};
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "33");
  SetWindowText(edit, "30");
  SendMessage(dialog, WM_COMMAND, 21, MAKELPARAM(edit, EN_CHANGE));
  EXPECT_EQ(mine, 30);
  mine = 7;
  SendMessage(edit, HCM_REBIND, 1, 0);
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "7");
  SendMessage(edit, HCM_SETMAX, 0, 8);
  SetWindowText(edit, "9");
  SendMessage(dialog, WM_COMMAND, 21, MAKELPARAM(edit, EN_CHANGE));
  EXPECT_EQ(mine, 8);
  DestroyWindow(dialog);
}

// A combo box of named settings read into a 1-based variable: the answer reports whether the
// value changed, so a dialog that hears of every selection reacts only to new ones.
TEST_F(DialogTest, NamedSettingsComboReportsOnlyAChange) {
  HMODULE module = GetModuleHandle("htdlg");
  auto proc = reinterpret_cast<DLGPROC>(GetProcAddress(module, "LATTICERDLGPROC"));
  ASSERT_TRUE(proc);
  int record = 0;
  HWND dialog = CreateDialogParam(module, "SettingsDiag", 0, proc, reinterpret_cast<LPARAM>(&record));
  ASSERT_TRUE(dialog);
  struct Case {
    int selection;  // -1: none
    int16_t want;
    int16_t changed;
  };
  int16_t variable = 0;
  for (const Case& c : {Case{2, 3, 1}, Case{2, 3, 0}, Case{0, 1, 1}, Case{-1, 0, 1}, Case{-1, 0, 0}}) {
    SendDlgItemMessage(dialog, 22, CB_SETCURSEL, static_cast<WPARAM>(c.selection), 0);
    EXPECT_EQ(HostBindNamedSettingsCombo(dialog, 22, &variable), c.changed) << c.selection;
    EXPECT_EQ(variable, c.want) << c.selection;
  }
  DestroyWindow(dialog);
}

}  // namespace
}  // namespace hostapp::testing
