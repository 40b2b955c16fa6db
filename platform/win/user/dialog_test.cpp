// Dialogs driven by the scripted user: an in-memory template with every control kind, the
// empty-script rule, the message filter hook, message boxes and pop-up menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "windows.h"

namespace {

using dxwin::test::TemplateBuilder;

// Runs template-built dialogs, message boxes, menus and a message hook against queued script
// actions, then checks what the procedures saw and what the layer recorded. Actions are queued
// before the modal call, because that call returns only when the dialog has ended. ProbeProc
// reports through g_seen and the layer through Shown(), and the fixture starts each test from a
// reset state. The scripts name controls by number, so these ids must match the script strings.
constexpr int kName = 101, kEnabled = 102, kFast = 103, kSlow = 104, kList = 105, kCombo = 106,
              kSwatch = 107;

// What the probe dialog procedure saw.
struct Seen {
  bool init = false;
  std::vector<std::pair<int, int>> commands;  // (id, notification)
  int drawItems = 0, measureItems = 0;
  std::string name;
  // These are filled only when IDOK arrives, so a -1 still standing means the dialog was never
  // confirmed.
  int enabled = -1, slow = -1, list = -1, combo = -1;
  bool has(int id, int code) const {
    for (const auto& c : commands)
      if (c.first == id && c.second == code) return true;
    return false;
  }
};
Seen g_seen;

// Fills the controls at start, logs every WM_COMMAND and, on OK, copies the control states to
// g_seen before ending the dialog.
BOOL ProbeProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      g_seen.init = true;
      // The list has LBS_SORT and the combo has no sort style, so index 1 of the list is "beta"
      // (alpha, beta, gamma) while index 2 of the combo is "three", as added.
      for (const char* s : {"beta", "alpha", "gamma"}) SendDlgItemMessage(dlg, kList, LB_ADDSTRING, 0, LPARAM(s));
      for (const char* s : {"one", "two", "three"}) SendDlgItemMessage(dlg, kCombo, CB_ADDSTRING, 0, LPARAM(s));
      SendDlgItemMessage(dlg, kName, EM_LIMITTEXT, 8, 0);
      CheckRadioButton(dlg, kFast, kSlow, kFast);
      return TRUE;
    case WM_MEASUREITEM:
      ++g_seen.measureItems;
      return TRUE;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (dis->CtlID == kSwatch) {
        ++g_seen.drawItems;
        // The brush is deleted on each draw; one left behind would raise the live object count
        // that TheTemplatesFontGoesWithTheDialog compares.
        HBRUSH b = CreateSolidBrush(RGB(200, 0, 0));
        FillRect(dis->hDC, &dis->rcItem, b);
        DeleteObject(b);
      }
      return TRUE;
    }
    case WM_COMMAND:
      // Messages are packed the 16-bit way: wParam is the whole id and the high word of lParam the
      // notification.
      g_seen.commands.push_back({int(wParam), int(HIWORD(lParam))});
      if (wParam == IDOK) {
        // The controls are read here because they are gone once DialogBoxIndirectParam has
        // returned.
        char buf[32];
        GetDlgItemText(dlg, kName, buf, sizeof buf);
        g_seen.name = buf;
        g_seen.enabled = int(IsDlgButtonChecked(dlg, kEnabled));
        g_seen.slow = int(IsDlgButtonChecked(dlg, kSlow));
        g_seen.list = int(SendDlgItemMessage(dlg, kList, LB_GETCURSEL, 0, 0));
        g_seen.combo = int(SendDlgItemMessage(dlg, kCombo, CB_GETCURSEL, 0, 0));
        EndDialog(dlg, IDOK);
      } else if (wParam == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Items are listed in tab order and placed in dialog units. The label and the group box carry -1,
// as no script line or check refers to them.
std::vector<uint8_t> ProbeTemplate() {
  TemplateBuilder t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | DS_SETFONT, 10, 10, 200, 140,
                    "Probe Settings", 8, "Helv");
  t.Item(0x82, -1, "&Name:", SS_LEFT, 8, 8, 40, 10);
  t.Item(0x81, kName, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 6, 100, 12);
  t.Item(0x80, kEnabled, "&Enabled", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 24, 80, 10);
  t.Item(0x80, -1, "Mode", BS_GROUPBOX, 8, 38, 90, 44);
  // WS_GROUP here and on the list box encloses Fast and Slow in one group, so checking one
  // automatically clears the other.
  t.Item(0x80, kFast, "&Fast", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 50, 60, 10);
  t.Item(0x80, kSlow, "&Slow", BS_AUTORADIOBUTTON, 14, 64, 60, 10);
  t.Item(0x83, kList, "", LBS_NOTIFY | LBS_SORT | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_GROUP,
         110, 24, 80, 40);
  t.Item(0x85, kCombo, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 110, 70, 80, 50);
  t.Item(0x80, kSwatch, "", BS_OWNERDRAW | WS_TABSTOP, 8, 90, 40, 20);
  t.Item(0x80, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 100, 118, 40, 14);
  t.Item(0x80, IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 150, 118, 40, 14);
  return t.Bytes();
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dxwin::ResetUser();
    dxwin::ResetGdi();
    g_seen = Seen{};
  }
  void TearDown() override { dxwin::ResetUser(); }
};

TEST_F(DialogTest, ScriptDrivesEveryControlKind) {
  std::string error;
  // Each line acts on a control id, with 1 being IDOK; select takes a zero-based index. The final
  // click ends the dialog, so it has to come last.
  ASSERT_TRUE(dxwin::ScriptLoad(R"(
    type 101 "12"
    check 102 1
    click 104
    select 105 1
    select 106 2
    click 107
    click 1
  )", &error)) << error;
  std::vector<uint8_t> t = ProbeTemplate();
  int result = DialogBoxIndirectParam(0, t.data(), 0, ProbeProc, 0);
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(g_seen.init);
  EXPECT_EQ(g_seen.name, "12");
  EXPECT_EQ(g_seen.enabled, 1);
  EXPECT_EQ(g_seen.slow, 1);
  EXPECT_EQ(g_seen.list, 1);  // "beta" once the list is sorted
  EXPECT_EQ(g_seen.combo, 2);
  EXPECT_TRUE(g_seen.has(kName, EN_CHANGE));
  EXPECT_TRUE(g_seen.has(kName, EN_KILLFOCUS));
  EXPECT_TRUE(g_seen.has(kEnabled, BN_CLICKED));
  EXPECT_TRUE(g_seen.has(kSlow, BN_CLICKED));
  EXPECT_TRUE(g_seen.has(kList, LBN_SELCHANGE));
  EXPECT_TRUE(g_seen.has(kCombo, CBN_SELCHANGE));
  EXPECT_TRUE(g_seen.has(kSwatch, BN_CLICKED));
  EXPECT_GT(g_seen.drawItems, 0);
  // front() is evaluated only if the check fails, when the list holds at least one error.
  EXPECT_TRUE(dxwin::Shown().scriptErrors.empty()) << dxwin::Shown().scriptErrors.front();
  ASSERT_EQ(dxwin::Shown().dialogs.size(), 1u);
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs[0];
  EXPECT_EQ(d.caption, "Probe Settings");
  EXPECT_EQ(d.result, IDOK);
  std::string text = dxwin::DialogText(d);
  EXPECT_NE(text.find("101 Edit \"12\""), std::string::npos) << text;
  EXPECT_NE(text.find("102 Button \"&Enabled\" check 1"), std::string::npos) << text;
  EXPECT_NE(text.find("103 Button \"&Fast\" check 0"), std::string::npos) << text;
  EXPECT_NE(text.find("items [\"alpha\", \"beta\", \"gamma\"] selection 1"), std::string::npos) << text;
  // The picture shows the owner-drawn swatch in the colour the procedure painted.
  ASSERT_GT(d.picture.width, 0);
  // The swatch's place in the template, with right 8 + 40 = 48 and bottom 90 + 20 = 110, turned
  // into pixels below.
  RECT sw{8, 90, 48, 110};
  MapDialogRect(0, &sw);
  int border = 4, caption = 19;
  // The picture includes the window frame, so client coordinates move by the border and,
  // vertically, by the caption too. Five pixels inward keeps the sample off the swatch's edge.
  EXPECT_EQ(d.picture.At(border + sw.left + 5, border + caption + sw.top + 5), RGB(200, 0, 0));
  if (const char* out = std::getenv("DXWIN_DIALOG_PNG")) dxwin::WriteDialogPng(d, out, nullptr);
}

TEST_F(DialogTest, TypingRespectsTheLimitAndBackspace) {
  // The expected name needs ScriptLoad to add to this queued action: of ten letters the limit lets
  // in "abcdefgh", and BACK removes the h.
  dxwin::ScriptAdd({dxwin::ActionKind::Type, kName, 0, "abcdefghij"});
  ASSERT_TRUE(dxwin::ScriptLoad("key BACK\nclick 1", nullptr));
  std::vector<uint8_t> t = ProbeTemplate();
  EXPECT_EQ(DialogBoxIndirectParam(0, t.data(), 0, ProbeProc, 0), IDOK);
  EXPECT_EQ(g_seen.name, "abcdefg");  // limited to 8, then one taken back
}

TEST_F(DialogTest, EmptyScriptEndsTheDialogAsCancel) {
  std::vector<uint8_t> t = ProbeTemplate();
  DWORD before = dxwin::VirtualClock();
  EXPECT_EQ(DialogBoxIndirectParam(0, t.data(), 0, ProbeProc, 0), IDCANCEL);
  EXPECT_TRUE(g_seen.has(IDCANCEL, BN_CLICKED));
  // Each pass of the message fetch advances the clock by 10 ms, so a difference under 10000 allows
  // fewer than 1000 passes.
  EXPECT_LT(dxwin::VirtualClock() - before, 10000u);  // a bounded number of polls
  EXPECT_EQ(dxwin::Shown().dialogs.at(0).result, IDCANCEL);
}

TEST_F(DialogTest, TheTemplatesFontGoesWithTheDialog) {
  std::vector<uint8_t> t = ProbeTemplate();
  auto live = [] {
    int n = 0;
    for (const auto& [creator, count] : dxwin::LiveGdiObjects()) n += count;
    return n;
  };
  int before = live();
  // A font lost per dialog would leave the count 3 higher after the three rounds.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(DialogBoxIndirectParam(0, t.data(), 0, ProbeProc, 0), IDCANCEL);
  EXPECT_EQ(live(), before);
}

// Accepts only WM_INITDIALOG and never calls EndDialog, so Cancel has no effect through it.
BOOL DeafProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return msg == WM_INITDIALOG;
}

TEST_F(DialogTest, DialogThatIgnoresCancelStillEnds) {
  std::vector<uint8_t> t = ProbeTemplate();
  EXPECT_EQ(DialogBoxIndirectParam(0, t.data(), 0, DeafProc, 0), IDCANCEL);
  ASSERT_FALSE(dxwin::Shown().scriptErrors.empty());
}

TEST_F(DialogTest, ActionsThatDoNotFitAreReported) {
  std::string error;
  // Four actions that each fail for their own reason: an unknown id, index 7 in a list of 3, text
  // for a check box, and an answer with no message box open. After them the script is empty, so
  // the dialog ends as cancelled.
  ASSERT_TRUE(dxwin::ScriptLoad("type 999 \"x\"\nselect 105 7\ntype 102 \"x\"\nanswer yes\n", &error));
  std::vector<uint8_t> t = ProbeTemplate();
  EXPECT_EQ(DialogBoxIndirectParam(0, t.data(), 0, ProbeProc, 0), IDCANCEL);
  const auto& errors = dxwin::Shown().scriptErrors;
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_NE(errors[0].find("no control 999"), std::string::npos);
  EXPECT_NE(errors[1].find("has 3 items"), std::string::npos);
  EXPECT_NE(errors[2].find("does not take text"), std::string::npos);
  EXPECT_NE(errors[3].find("no message box"), std::string::npos);
}

TEST_F(DialogTest, MissingClassOrBadTemplateFails) {
  TemplateBuilder t(WS_POPUP, 0, 0, 50, 50, "x");
  t.ClassName("NoSuchClass");
  std::vector<uint8_t> bytes = t.Bytes();
  // -1 means no dialog was created; ProbeProc itself ends a dialog only with IDOK or IDCANCEL.
  EXPECT_EQ(DialogBoxIndirectParam(0, bytes.data(), 0, ProbeProc, 0), -1);
  EXPECT_NE(dxwin::Shown().scriptErrors.at(0).find("not registered"), std::string::npos);
}

// A message filter sees what is typed into a dialog and can swallow a key.
HHOOK g_filter = 0;
std::string g_filtered;
// The character is logged before the test for '2', so g_filtered holds swallowed keys as well. A
// non-zero return stops the message from reaching the dialog; everything else goes on down the
// hook chain.
LRESULT SwallowTwo(int code, WPARAM wParam, LPARAM lParam) {
  auto* m = reinterpret_cast<MSG*>(lParam);
  if (code == MSGF_DIALOGBOX && m->message == WM_CHAR) {
    g_filtered += char(m->wParam);
    if (m->wParam == '2') return 1;
  }
  return CallNextHookEx(g_filter, code, wParam, lParam);
}

TEST_F(DialogTest, MessageFilterSeesAndSwallowsTypedKeys) {
  // The fixture does not touch g_filtered, so it is cleared here.
  g_filtered.clear();
  g_filter = SetWindowsHookEx(WH_MSGFILTER, SwallowTwo, 0, 0);
  ASSERT_TRUE(dxwin::ScriptLoad("type 101 \"123\"\nclick 1", nullptr));
  std::vector<uint8_t> t = ProbeTemplate();
  EXPECT_EQ(DialogBoxIndirectParam(0, t.data(), 0, ProbeProc, 0), IDOK);
  EXPECT_TRUE(UnhookWindowsHookEx(g_filter));
  EXPECT_EQ(g_filtered, "123");
  EXPECT_EQ(g_seen.name, "13");
}

TEST_F(DialogTest, EscapeAndEnterGoThroughTheDialogManager) {
  std::string error;
  // ENTER presses the default button, OK by its BS_DEFPUSHBUTTON style, and ESC further down acts
  // as Cancel.
  ASSERT_TRUE(dxwin::ScriptLoad("type 101 \"7\"\nkey ENTER\n", &error));
  std::vector<uint8_t> t = ProbeTemplate();
  EXPECT_EQ(DialogBoxIndirectParam(0, t.data(), 0, ProbeProc, 0), IDOK);
  EXPECT_EQ(g_seen.name, "7");
  g_seen = Seen{};
  ASSERT_TRUE(dxwin::ScriptLoad("key ESC\n", &error));
  EXPECT_EQ(DialogBoxIndirectParam(0, t.data(), 0, ProbeProc, 0), IDCANCEL);
  EXPECT_TRUE(dxwin::Shown().scriptErrors.empty());
}

TEST_F(DialogTest, DialogItemIntegersAreSixteenBit) {
  // The temporary vector dies at the end of this statement, so the template must be fully read
  // during the call.
  HWND dlg = CreateDialogIndirectParam(0, ProbeTemplate().data(), 0, ProbeProc, 0);
  ASSERT_NE(dlg, 0);
  // The range follows the signed flag: 32768 exceeds the signed maximum 32767 and fails, while
  // 65535 is the unsigned maximum and passes. Surrounding blanks are accepted; trailing letters
  // and empty text give 0 with ok FALSE.
  struct Case {
    const char* text;
    BOOL isSigned;
    BOOL ok;
    int value;
  } cases[] = {{"42", FALSE, TRUE, 42},      {" -7 ", TRUE, TRUE, -7},   {"-7", FALSE, FALSE, 0},
               {"32768", TRUE, FALSE, 0},   {"65535", FALSE, TRUE, 65535}, {"12x", TRUE, FALSE, 0},
               {"", TRUE, FALSE, 0}};
  for (const Case& c : cases) {
    SetDlgItemText(dlg, kName, c.text);
    // Neither TRUE nor FALSE, so a call that leaves ok untouched fails the check.
    BOOL ok = -1;
    int v = int(GetDlgItemInt(dlg, kName, &ok, c.isSigned));
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  SetDlgItemInt(dlg, kName, UINT(-12), TRUE);
  char buf[16];
  GetDlgItemText(dlg, kName, buf, sizeof buf);
  EXPECT_STREQ(buf, "-12");
  DestroyWindow(dlg);
  EXPECT_EQ(dxwin::Shown().dialogs.size(), 1u);  // a modeless dialog is recorded when it goes
}

TEST_F(DialogTest, MessageBoxAnswers) {
  // With an empty script the box falls back on Cancel where it has one, No for Yes/No, OK for OK
  // alone and Abort for Abort/Retry/Ignore.
  struct Case {
    UINT type;
    const char* script;
    int answer;
  } cases[] = {{MB_YESNOCANCEL, "answer no", IDNO},  {MB_YESNOCANCEL, "", IDCANCEL},
               {MB_YESNO, "", IDNO},                 {MB_OK, "", IDOK},
               {MB_ABORTRETRYIGNORE, "", IDABORT},   {MB_OKCANCEL, "answer ok", IDOK},
               {MB_YESNO, "answer ok", IDNO}};  // not a button of the box: reported, nobody there
  for (const Case& c : cases) {
    dxwin::ClearShown();
    dxwin::ScriptClear();
    std::string error;
    ASSERT_TRUE(dxwin::ScriptLoad(c.script, &error));
    EXPECT_EQ(MessageBox(0, "Save changes?", "Color Manager", c.type | MB_ICONQUESTION), c.answer)
        << c.type << " " << c.script;
    ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
    EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "Save changes?");
    EXPECT_EQ(dxwin::Shown().messageBoxes[0].answer, c.answer);
  }
  // The record was cleared at the start of each pass, so this one error belongs to the last case,
  // where OK was not on offer.
  EXPECT_EQ(dxwin::Shown().scriptErrors.size(), 1u);
}

TEST_F(DialogTest, BeepsAndHelpAreRecorded) {
  MessageBeep(0);
  MessageBeep(UINT(-1));
  WinHelp(0, "draxel.hlp", HELP_CONTEXT, 998);
  EXPECT_EQ(dxwin::Shown().beeps, (std::vector<UINT>{0, UINT(-1)}));
  ASSERT_EQ(dxwin::Shown().help.size(), 1u);
  EXPECT_EQ(dxwin::Shown().help[0].data, 998u);
}

LRESULT MenuOwnerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(h, msg, wParam, lParam);
}

TEST_F(DialogTest, PopupMenuIsAnsweredByCommand) {
  WNDCLASS wc{};
  wc.lpfnWndProc = MenuOwnerProc;
  wc.lpszClassName = "MenuOwner";
  RegisterClass(&wc);
  HWND owner = CreateWindow("MenuOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
  HMENU m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, 210, "&Straight Line");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING | MF_GRAYED, 211, "Single &Cusp");
  EXPECT_EQ(GetMenuItemCount(m), 3);
  std::string error;
  ASSERT_TRUE(dxwin::ScriptLoad("menu 210\nmenu 211\n", &error));
  TrackPopupMenu(m, TPM_LEFTALIGN, 10, 10, 0, owner, nullptr);
  MSG msg;
  // The choice arrives as a posted WM_COMMAND. Posted messages are fetched before the next script
  // action runs, so "menu 211" stays queued for the second popup; PM_REMOVE keeps the first
  // command from answering the second peek.
  ASSERT_TRUE(PeekMessage(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 210u);
  TrackPopupMenu(m, TPM_LEFTALIGN, 10, 10, 0, owner, nullptr);  // grayed: dismissed
  EXPECT_FALSE(PeekMessage(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  ASSERT_EQ(dxwin::Shown().menus.size(), 2u);
  EXPECT_EQ(dxwin::Shown().menus[0].chosen, 210u);
  EXPECT_EQ(dxwin::Shown().menus[1].chosen, 0u);
  EXPECT_EQ(dxwin::Shown().menus[0].items[2], "Single &Cusp=211 grayed");
  // EnableMenuItem returns the previous state: 0 for the separator at position 1, which was
  // enabled, MF_GRAYED for 211, and -1 when no item matches.
  EXPECT_EQ(EnableMenuItem(m, 1, MF_BYPOSITION | MF_GRAYED), 0);
  EXPECT_EQ(EnableMenuItem(m, 211, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(m, 999, MF_BYCOMMAND), -1);
  DestroyMenu(m);
  DestroyWindow(owner);
}

#if !defined(__SANITIZE_ADDRESS__)
// Resident memory of the process in bytes.
size_t ResidentBytes() {
  // The second number in statm is the resident page count; pages are taken as 4096 bytes. A file
  // that cannot be opened or parsed gives 0.
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return size_t(resident) * 4096;
}
#endif

// A long session: hundreds of dialogs (each with its picture, some 200 KB) keep the record of what
// was shown, and the process, small; the latest dialogs are there with their pictures, and the
// totals count them all.
TEST_F(DialogTest, ALongSessionKeepsTheRecordBounded) {
  std::vector<uint8_t> t = ProbeTemplate();
  auto open = [&] {
    std::string error;
    ASSERT_TRUE(dxwin::ScriptLoad("type 101 \"7\"\nclick 1\n", &error)) << error;
    EXPECT_EQ(DialogBoxIndirectParam(0, t.data(), 0, ProbeProc, 0), IDOK);
  };
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer holds freed memory back and runs dialogs slowly: the record's bounds alone.
  constexpr int kDialogs = int(dxwin::kShownKept) + 20;
  for (int i = 0; i < kDialogs; ++i) open();
#else
  constexpr int kDialogs = 600;
  for (int i = 0; i < 50; ++i) open();  // the first ones settle the allocator
  const size_t before = ResidentBytes();
  for (int i = 50; i < kDialogs; ++i) open();
  const size_t grown = ResidentBytes() - std::min(before, ResidentBytes());
  // Keeping all 550 pictures of some 200 KB would take about 110 MB, well over this 32 MB limit.
  EXPECT_LT(grown, size_t(32) << 20) << "550 dialogs grew the process by " << (grown >> 20) << " MB";
#endif
  const dxwin::ShownRecord& shown = dxwin::Shown();
  EXPECT_EQ(shown.dialogsTotal, size_t(kDialogs));
  EXPECT_LE(shown.dialogs.size(), dxwin::kShownKept);
  size_t pictures = 0;
  for (const dxwin::DialogRecord& d : shown.dialogs) pictures += d.picture.width > 0;
  // Only records that still hold a picture have a positive width, and their number must equal the
  // limit exactly.
  EXPECT_EQ(pictures, dxwin::kPicturesKept);
  EXPECT_GT(shown.dialogs.back().picture.width, 0);
  EXPECT_EQ(shown.dialogs.back().caption, "Probe Settings");
}

}  // namespace
