// A numeric settings tool for the host's tests, shaped like the spiral tool: one 16-bit setting
// (0..40, default 5) in the low word of toolData, edited in a modal dialog whose procedure binds
// edit 21 to a module variable and leaves the rest to the host.
//
// TM_OPEN_MANAGER runs the dialog and answers its result. Further messages report what the test
// cannot see from outside: 1000 the variable, 1001 the HCN_CHANGED notifications the dialog
// procedure received, 1002 whether it ever saw the Help button, 1003 the unit list's choice
// (list 22, bound 1-based to the unit names from string 310).
#include "host/dialogbind.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace {

constexpr int32_t kAskVariable = 1000;
constexpr int32_t kAskChanges = 1001;
constexpr int32_t kAskSawHelp = 1002;
constexpr int32_t kAskUnit = 1003;
constexpr int16_t kDefaultTurns = 5;

int16_t g_turns = 0;
int16_t g_unit = 2;
int32_t g_changes = 0;
bool g_sawHelp = false;

}  // namespace

DX_EXPORT BOOL LATTICERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    HostInitDialog(dialog, lParam);
    HostBindDialogControl(dialog, 21, kBindInteger, 0, 0, 40, &g_turns);
    HostBindPopupControl(dialog, 22, kBindPopupList, 0, 0, 310, 5, &g_unit);
  } else if (msg == WM_COMMAND) {
    if (HIWORD(lParam) == HCN_CHANGED) ++g_changes;
    if (LOWORD(wParam) == kHelpButton) g_sawHelp = true;
    if (wParam == IDOK) EndDialog(dialog, 1);
    if (wParam == IDCANCEL) EndDialog(dialog, 0);
  }
  return 0;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_INIT:
      if ((pb->toolData & 0xFFFF0000u) == 0) pb->toolData = 0x10000u | static_cast<uint16_t>(kDefaultTurns);
      break;
    case TM_OPEN_MANAGER: {
      g_turns = static_cast<int16_t>(pb->toolData & 0xFFFF);
      g_changes = 0;
      HINSTANCE module = GetModuleHandle("htdlg");
      FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(&LATTICERDLGPROC), module);
      int answer = DialogBox(module, "SettingsDiag", static_cast<HWND>(HostGetValueShort(HV_DIALOG_OWNER)),
                             reinterpret_cast<DLGPROC>(proc));
      FreeProcInstance(proc);
      if (answer == 1) pb->toolData = (pb->toolData & 0xFFFF0000u) | static_cast<uint16_t>(g_turns);
      *result = answer;
      break;
    }
    case kAskVariable: *result = g_turns; break;
    case kAskChanges: *result = g_changes; break;
    case kAskSawHelp: *result = g_sawHelp ? 1 : 0; break;
    case kAskUnit: *result = g_unit; break;
    default: break;
  }
}
