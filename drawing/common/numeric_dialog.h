// The numeric settings dialog of the spiral, concentric-circle, grid and fractal tools.
//
// Each of those modules exports its own dialog procedure, `LATTICERDLGPROC`, and carries its own
// template; only the fields differ. The procedure binds each edit control to a 16-bit module
// variable and lets the host move values between the controls and the variables, so the module
// never reads a control itself. This library is the part the four procedures share.
#pragma once

#include <cstdint>

// The host headers come before windows.h: GDI's OBJ_BITMAP macro would otherwise rewrite the
// host's object kind of the same name.
#include "host/services.h"
#include "windows.h"

namespace drawtools {

// Binding type of HostBindDialogControl for a 16-bit integer field.
constexpr int16_t kBindShort = 0x0103;

// One edit control bound to a module variable, kept within [minimum, maximum] by the host.
struct NumericField {
  int16_t control;
  int16_t minimum;
  int16_t maximum;
  int16_t* variable;
};

struct NumericDialogSetup {
  const NumericField* fields = nullptr;
  int fieldCount = 0;
  // The module whose string table holds `captionString`.
  HINSTANCE instance = 0;
  // A string that replaces the template's caption (0 keeps it).
  UINT captionString = 0;
};

// The body of a module's LATTICERDLGPROC: on WM_INITDIALOG the host's set-up and the bindings
// (and the caption), OK ends the dialog with 1 and Cancel with 0. Every message answers 0; the
// host's dialog class does the rest (Help included).
BOOL NumericDialogMessage(const NumericDialogSetup& setup, HWND dialog, UINT msg, WPARAM wParam,
                          LPARAM lParam);

// Runs the module's template `templateName` modally with `proc`, owned by the host's dialog
// owner window; true when the user pressed OK.
bool RunNumericDialog(HINSTANCE instance, const char* templateName, DLGPROC proc);

}  // namespace drawtools
