/*
 * Runs a modal settings dialog whose controls the host ties to 16-bit variables. The set-up
 * message makes the bindings, and OK or Cancel ends the dialog with the code that RunNumericDialog
 * turns into true or false.
 */
#include "numeric_dialog.h"

#include "host/services.h"

namespace drawtools {

BOOL NumericDialogMessage(const NumericDialogSetup& setup, HWND dialog, UINT msg, WPARAM wParam,
                          LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    HostInitDialog(dialog, lParam);
    for (int i = 0; i < setup.fieldCount; ++i) {
      const NumericField& f = setup.fields[i];
      HostBindDialogControl(dialog, f.control, kBindShort, 0, f.minimum, f.maximum, f.variable);
    }
    if (setup.captionString != 0) {
      char caption[60] = {};
      // A string that fails to load leaves the template's caption in place.
      if (LoadString(setup.instance, setup.captionString, caption, sizeof caption) > 0) {
        SetWindowText(dialog, caption);
      }
    }
    return 0;
  }
  if (msg == WM_COMMAND && wParam == IDOK) {
    EndDialog(dialog, 1);
  } else if (msg == WM_COMMAND && wParam == IDCANCEL) {
    EndDialog(dialog, 0);
  }
  return 0;
}

bool RunNumericDialog(HINSTANCE instance, const char* templateName, DLGPROC proc) {
  auto owner = static_cast<HWND>(HostGetValueShort(HV_DIALOG_OWNER));
  // The thunk must outlive the modal loop, so it is freed only after DialogBox returns.
  FARPROC thunk = MakeProcInstance(reinterpret_cast<FARPROC>(proc), instance);
  int result = DialogBox(instance, templateName, owner, reinterpret_cast<DLGPROC>(thunk));
  FreeProcInstance(thunk);
  // -1 (the template could not be made) is no OK either.
  return result > 0;
}

}  // namespace drawtools
