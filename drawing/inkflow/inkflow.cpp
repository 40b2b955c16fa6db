// The pressure pen tool ("Pressure Pen"): freehand strokes whose width follows the pen's
// pressure, or the mouse's speed without a pen, each left as one closed filled outline. Its
// manager sets the maximum and minimum thickness and the sensitivity. Unlike most tools it
// writes the reply only for TM_INIT and TM_QUIT; other messages leave what the host put there.
#include <cstring>

#include "host/dialogbind.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "inkflow_core.h"
#include "pen_library.h"
#include "stroke.h"
#include "windows.h"

namespace {

constexpr int kHostCursor = 5;
constexpr int16_t kPaintMode = 30;
constexpr int16_t kSettingsFlags = 0x42;
constexpr int kDialog = 500;
constexpr int kStringTooThin = 1001;
constexpr int kStringCaption = 1002;
constexpr int kEditMaximum = 101, kEditMinimum = 102, kEditSensitivity = 103;
constexpr int kSpinMaximum = 104;
constexpr int16_t kBindSpin = 5;

HINSTANCE g_instance = 0;

// A zero handle gives null, so callers test the result before touching the record; TM_INIT relies
// on this when the allocation yields no handle.
inkflow::SettingsRecord* Settings(uint32_t handle) {
  return handle ? static_cast<inkflow::SettingsRecord*>(HostLockHandle(handle)) : nullptr;
}

// The selection from 0 to -1 covers the whole text, so typing replaces the maximum at once. It
// serves both the opening of the dialog and a refused OK.
void SelectMaximum(HWND dialog) {
  SendDlgItemMessage(dialog, kEditMaximum, EM_SETSEL, 0, MAKELPARAM(0, -1));
  SetFocus(GetDlgItem(dialog, kEditMaximum));
}

// Runs the dialog on a stack copy of the record, handed over through the dialog's lParam. The
// edits therefore reach the stored block only after OK, and Cancel needs nothing undone.
void OpenManager(uint32_t handle) {
  inkflow::SettingsRecord* settings = Settings(handle);
  if (!settings) return;
  inkflow::SettingsRecord local;
  std::memcpy(&local, settings, sizeof local);
  FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(GetProcAddress(g_instance, "PENBOOKPROC")), g_instance);
  const int result = DialogBoxParam(g_instance, MAKEINTRESOURCE(kDialog),
                                    static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW)),
                                    reinterpret_cast<DLGPROC>(proc), reinterpret_cast<LPARAM>(&local));
  FreeProcInstance(proc);
  // 0 comes from Cancel and -1 from a dialog that could not be created; both leave the stored
  // settings alone.
  if (result == 0 || result == -1) return;
  // The handle is locked again because the modal dialog dispatches messages while it is open, so
  // the pointer taken before it is not relied on.
  if (!(settings = Settings(handle))) return;
  std::memcpy(settings, &local, sizeof local);
  // The copied 16-bit fields still hold the old settings, as the dialog edits only the 32-bit
  // ones; they are brought into step here.
  settings->maximum = static_cast<int16_t>(local.editMaximum & 0xFFFF);
  settings->minimum = static_cast<int16_t>(local.editMinimum & 0xFFFF);
  settings->sensitivity = static_cast<int16_t>(local.editSensitivity & 0xFFFF);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL PENBOOKPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    HostInitDialog(dialog, lParam);
    auto* r = reinterpret_cast<inkflow::SettingsRecord*>(lParam);
    HostBindDialogControl(dialog, kEditMaximum, kBindLong, 0, 1, 60, &r->editMaximum);
    HostBindDialogControl(dialog, kEditMinimum, kBindLong, 0, 1, 60, &r->editMinimum);
    HostBindDialogControl(dialog, kEditSensitivity, kBindLong, 0, 1, 10, &r->editSensitivity);
    for (int i = 0; i < 3; ++i) {
      // Each spin control is tied to the edit three numbers below it: 104 to 101, 105 to 102, 106
      // to 103. Renumbering either group breaks the pairing.
      HostBindDialogControl(dialog, static_cast<int16_t>(kSpinMaximum + i), kBindSpin, 0, kEditMaximum + i, 0, nullptr);
    }
    SelectMaximum(dialog);
    // Returning 0 keeps Windows from giving the focus to the default control, since SelectMaximum
    // has already placed it.
    return 0;
  }
  if (msg != WM_COMMAND) return 0;
  if (wParam == IDOK) {
    auto* r = static_cast<inkflow::SettingsRecord*>(HostGetWindowData(dialog));
    if (!r) return 0;
    // Equal values pass and give a stroke of constant width. A maximum of 5 with a minimum of 8 is
    // refused, and the dialog stays open for correction.
    if (r->editMaximum < r->editMinimum) {
      char text[251] = {}, caption[251] = {};
      const auto instance = static_cast<HINSTANCE>(GetWindowWord(dialog, GWW_HINSTANCE));
      LoadString(instance, kStringTooThin, text, 250);
      LoadString(instance, kStringCaption, caption, 250);
      MessageBeep(0);
      MessageBox(dialog, text, caption, MB_ICONWARNING);
      SelectMaximum(dialog);
      return 0;
    }
    r->accepted = 1;
    EndDialog(dialog, 1);
  } else if (wParam == IDCANCEL) {
    EndDialog(dialog, 0);
  }
  return 0;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  // The dispatch comes from this call's parameter block and is set before any branch below uses a
  // host service.
  dx::host::SetHostDispatch(pb->hostDispatch);
  inkflow::LoadPenLibrary();
  switch (msg) {
    case TM_CURSOR:
      HostSetCursorHandle(LoadCursor(static_cast<HINSTANCE>(HostGetValueShort(HV_HOST_INSTANCE)),
                                     MAKEINTRESOURCE(kHostCursor)));
      return;
    case TM_INIT: {
      pb->toolData = HostAllocHandle(sizeof(inkflow::SettingsRecord), kSettingsFlags);
      if (inkflow::SettingsRecord* s = Settings(pb->toolData)) *s = inkflow::kDefaults;
      *result = 0;
      return;
    }
    case TM_QUIT:
      if (pb->toolData) HostFreeHandle(pb->toolData);
      // Clearing the handle after the free makes Settings give null for it instead of locking a
      // released block.
      pb->toolData = 0;
      inkflow::UnloadPenLibrary();
      *result = 0;
      return;
    case TM_OPEN_MANAGER:
      OpenManager(pb->toolData);
      return;
    case TM_MOUSE_DOWN:
      // In this mode the press is ignored: no stroke is drawn and the reply stays as the host set
      // it.
      if (HostGetValueShort(HV_29) == kPaintMode) return;
      if (const auto* request = MsgArgAs<ObjectRequest>(pb)) {
        // A stroke that made nothing refuses the press: the host takes its new object away
        // rather than keep a pressure-pen object with no outline.
        if (!inkflow::DrawStroke(request->object, pb->toolData, g_instance)) *result = -1;
      }
      return;
    default:
      return;
  }
}
