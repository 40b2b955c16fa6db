// The probe module's resources through USER: its dialog opened by name and driven by the
// script, its menu, cursor and bitmap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../../../tests/probe/resource.h"
#include "dxwin/gdi_record.h"
#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

// Results that ProbeDialogProc copies out of the dialog for the test to check once DialogBox has
// returned. The ints start at -1, which differs from each 0 or 1 the test expects, so a field that
// was never written cannot pass.
struct Values {
  bool init = false;
  bool nameChanged = false;
  std::string name;
  int enabled = -1, slow = -1, list = -1, combo = -1;
};
// Global because the dialog procedure is a plain function with no test object to reach. SetUp
// assigns a fresh Values, so nothing carries over from an earlier test.
Values g_v;

BOOL ProbeDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      g_v.init = true;
      // Added as pear, apple, yet the recorded list reads apple, pear. The index 0 that the script
      // selects therefore means apple, not the first string added.
      for (const char* s : {"pear", "apple"}) SendDlgItemMessage(dlg, IDC_LIST, LB_ADDSTRING, 0, LPARAM(s));
      for (const char* s : {"small", "large"}) SendDlgItemMessage(dlg, IDC_COMBO, CB_ADDSTRING, 0, LPARAM(s));
      return TRUE;
    case WM_DRAWITEM:
      return TRUE;
    case WM_COMMAND:
      // WM_COMMAND is packed the 16-bit way here: the control id is all of wParam and the
      // notification code is the high word of lParam.
      if (wParam == IDC_NAME && HIWORD(lParam) == EN_CHANGE) g_v.nameChanged = true;
      // The controls are read before EndDialog, while the dialog and its children still exist.
      if (wParam == IDOK) {
        char buf[64];
        GetDlgItemText(dlg, IDC_NAME, buf, sizeof buf);
        g_v.name = buf;
        g_v.enabled = int(IsDlgButtonChecked(dlg, IDC_ENABLED));
        g_v.slow = int(IsDlgButtonChecked(dlg, IDC_SLOW));
        g_v.list = int(SendDlgItemMessage(dlg, IDC_LIST, LB_GETCURSEL, 0, 0));
        g_v.combo = int(SendDlgItemMessage(dlg, IDC_COMBO, CB_GETCURSEL, 0, 0));
        EndDialog(dlg, IDOK);
      } else if (wParam == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

class ProbeDialogTest : public ::testing::Test {
 protected:
  // The process id in the path keeps test processes running at the same time out of each other's
  // directory. A LoadLibrary result below HINSTANCE_ERROR is an error code, not a module handle.
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("dx_probe_dialog_test_" + std::to_string(getpid()));
    fs::create_directories(home_);
    setenv("DXHOST_HOME", home_.c_str(), 1);
    dxwin::ResetUser();
    dxwin::ResetGdi();
    g_v = Values{};
    probe_ = LoadLibrary((std::string(DX_TEST_TOOL_DIR) + "/probe.dxt").c_str());
    ASSERT_GE(probe_, HINSTANCE_ERROR) << dxwin::LastLoadLibraryError();
  }
  // Also runs when the assertion in SetUp fails, so probe_ may hold an error code that must not go
  // to FreeLibrary. USER state is reset while the module is still loaded.
  void TearDown() override {
    dxwin::ResetUser();
    if (probe_ >= HINSTANCE_ERROR) FreeLibrary(probe_);
    dxwin::ResetKernelState();
    fs::remove_all(home_);
  }
  fs::path home_;
  HINSTANCE probe_ = 0;
};

TEST_F(ProbeDialogTest, DialogByResourceNameIsDrivenByTheScript) {
  std::string error;
  // The numbers are control ids, and the last click, on 1, is IDOK, which makes the procedure
  // collect the values and close. It must come last, since the dialog ends there.
  ASSERT_TRUE(dxwin::ScriptLoad(R"(
    type 101 "Ada"
    check 102 1
    click 104
    select 105 0
    select 106 1
    click 1
  )", &error)) << error;
  EXPECT_EQ(DialogBox(probe_, "PROBEDLG", 0, ProbeDialogProc), IDOK);
  EXPECT_TRUE(g_v.init);
  EXPECT_TRUE(g_v.nameChanged);
  EXPECT_EQ(g_v.name, "Ada");
  EXPECT_EQ(g_v.enabled, 1);
  EXPECT_EQ(g_v.slow, 1);
  EXPECT_EQ(g_v.list, 0);
  EXPECT_EQ(g_v.combo, 1);
  ASSERT_EQ(dxwin::Shown().dialogs.size(), 1u);
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs[0];
  EXPECT_EQ(d.templateName, "PROBEDLG");
  EXPECT_EQ(d.caption, "Probe Settings");
  std::string text = dxwin::DialogText(d);
  EXPECT_NE(text.find("105 ListBox \"\" items [\"apple\", \"pear\"] selection 0"), std::string::npos) << text;
  EXPECT_TRUE(dxwin::Shown().scriptErrors.empty());
}

// The menu bar of a dialog opened by the scripted user: WM_INITMENU first (here it greys Run the
// first time), a grey command skipped and reported, an enabled one posted with lParam 0.
int g_menuInits = 0;
// Holds each WM_COMMAND other than IDOK, so a size of 1 shows that the grey and the unknown choice
// sent the procedure nothing.
std::vector<std::pair<WPARAM, LPARAM>> g_menuCommands;
BOOL MenuDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_INITMENU:
      // The post-increment greys the item only while the count is 0. The same menu line in the
      // script thus fails on the first opening and succeeds on the second.
      EnableMenuItem(HMENU(wParam), IDM_RUN, MF_BYCOMMAND | (g_menuInits++ == 0 ? MF_GRAYED : MF_ENABLED));
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDOK) {
        EXPECT_NE(GetMenu(dlg), 0);
        EndDialog(dlg, IDOK);
      } else {
        g_menuCommands.emplace_back(wParam, lParam);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

TEST_F(ProbeDialogTest, ADialogsMenuBarIsOpenedAndChosenFromByTheScript) {
  g_menuInits = 0;
  g_menuCommands.clear();
  std::string error;
  // Four actions: Run while grey, Run while enabled, an id the menu lacks, then OK. Each menu
  // action opens the bar, giving three WM_INITMENU messages and three menu records, but only one
  // command and two script errors.
  ASSERT_TRUE(dxwin::ScriptLoad("menu " + std::to_string(IDM_RUN) + "\nmenu " + std::to_string(IDM_RUN) +
                                "\nmenu 999\nclick 1\n", &error)) << error;
  EXPECT_EQ(DialogBox(probe_, "PROBEMENUDLG", 0, MenuDialogProc), IDOK);
  EXPECT_EQ(g_menuInits, 3);
  ASSERT_EQ(g_menuCommands.size(), 1u);
  EXPECT_EQ(g_menuCommands[0], (std::pair<WPARAM, LPARAM>{IDM_RUN, 0}));
  const auto& shown = dxwin::Shown();
  ASSERT_EQ(shown.scriptErrors.size(), 2u);
  EXPECT_NE(shown.scriptErrors[0].find("grayed; skipped"), std::string::npos) << shown.scriptErrors[0];
  EXPECT_NE(shown.scriptErrors[1].find("has no such command"), std::string::npos) << shown.scriptErrors[1];
  ASSERT_EQ(shown.menus.size(), 3u);
  EXPECT_EQ(shown.menus[0].chosen, 0u);
  EXPECT_EQ(shown.menus[1].chosen, UINT(IDM_RUN));
  EXPECT_EQ(shown.menus[0].items[1], "  &Run=" + std::to_string(IDM_RUN) + " grayed");
  EXPECT_EQ(shown.menus[1].items[1], "  &Run=" + std::to_string(IDM_RUN));
  // The window is taller by the bar; the client area is the template's (40 units: 80 pixels).
  const dxwin::DialogRecord& d = shown.dialogs.back();
  // The recorded rectangle is the whole window: 80 pixels of client height plus 45 around it, 125
  // in total.
  EXPECT_EQ(d.rect.bottom - d.rect.top, 80 + 18 + 19 + 2 * 4);
}

// A template that cannot be found gives -1, distinct from both ids the procedure passes to
// EndDialog. The second call finds its template but has no script actions, because SetUp reset the
// state and this test loads none.
TEST_F(ProbeDialogTest, UnknownDialogFailsAndEmptyScriptCancels) {
  EXPECT_EQ(DialogBox(probe_, "NOSUCHDLG", 0, ProbeDialogProc), -1);
  EXPECT_EQ(DialogBoxParam(probe_, "PROBEDLG", 0, ProbeDialogProc, 0), IDCANCEL);
}

TEST_F(ProbeDialogTest, MenuCursorAndBitmapResources) {
  HMENU m = LoadMenu(probe_, "PROBEMENU");
  ASSERT_NE(m, 0);
  ASSERT_EQ(GetMenuItemCount(m), 1);
  HMENU popup = GetSubMenu(m, 0);
  ASSERT_NE(popup, 0);
  EXPECT_EQ(GetMenuItemCount(popup), 3);
  EXPECT_EQ(GetMenuItemID(popup, 0), UINT(IDM_RUN));
  // The separator is addressed by position, while the options item below is looked up by command
  // id. Each flag is masked out so that other state bits do not matter.
  EXPECT_EQ(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
  EXPECT_EQ(GetMenuState(popup, IDM_OPTIONS, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  DestroyMenu(m);
  HCURSOR c = LoadCursor(probe_, MAKEINTRESOURCE(1000));
  ASSERT_NE(c, 0);
  int w = 0, h = 0;
  POINT hot{};
  ASSERT_TRUE(dxwin::CursorInfo(c, &w, &h, &hot));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(hot.x, 15);
  EXPECT_EQ(LoadCursor(probe_, MAKEINTRESOURCE(1)), 0);
  SetCursor(c);
  EXPECT_EQ(GetCursor(), c);
  // Destroying succeeds even though c is still the current cursor from the SetCursor above.
  EXPECT_TRUE(DestroyCursor(c));
  HBITMAP b = LoadBitmap(probe_, "PROBEBMP");
  ASSERT_NE(b, 0);
  BITMAP bm;
  GetObject(b, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmHeight, 2);
  DeleteObject(b);
  EXPECT_NE(LoadCursor(0, IDC_CROSS), 0);
  // Loading a system cursor twice must give the same handle, not a new object each time.
  EXPECT_EQ(LoadCursor(0, IDC_CROSS), LoadCursor(0, IDC_CROSS));
}

}  // namespace
