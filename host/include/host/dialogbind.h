// Dialog controls bound to tool variables (`HostBindDialogControl`, service 380).
//
// A tool's dialog procedure calls `HostInitDialog(dialog, lParam)` first on WM_INITDIALOG, then
// binds each control to a variable of its own. From then on the host shows the variable in the
// control, moves what the user enters back into the variable, keeps numbers within the bound
// range, and tells the dialog of every change with WM_COMMAND (wParam the control id, the high
// word of lParam `HCN_CHANGED`). The dialog reacts only to those changes.
#pragma once

#include <cstdint>

// The dialog class the host provides for tool dialogs.
constexpr const char kFancyDialogClass[] = "FancyDialogBoxClass";

// Binding types (the third argument of HostBindDialogControl).
constexpr int16_t kBindButtonGroup = 0x0100;  // buttons from the control on; the variable is the
                                              // 16-bit index of the checked one (picture id in
                                              // the fourth argument, or 0)
constexpr int16_t kBindPictureStatic = 0x0101;  // a static showing the picture (bitmap id) given as
                                              // fourth argument; no variable
constexpr int16_t kBindCheckBox = 0x0200;     // a check box on a 16-bit flag
constexpr int16_t kBindSeparator = 0x0201;    // a separator line; no variable
constexpr int16_t kBindInteger = 0x0103;      // an edit of a 16-bit integer within [minimum, maximum]
constexpr int16_t kBindLong = 0x0203;         // an edit of a 32-bit integer within [minimum, maximum]
constexpr int16_t kBindFixed = 0x0303;        // an edit of a Fixed number within [minimum, maximum]
constexpr int16_t kKeepTypedText = 1;         // fourth argument of a kBindFixed edit: text that
                                              // is not a number stays as typed (on leaving the
                                              // edit and on OK) for the dialog to judge
constexpr int16_t kKeepTypedNumbers = 2;      // the same, and a number past +-32767 stays as
                                              // typed too (not held at the edge)
constexpr int16_t kBindLength = 0x0603;       // an edit of a Fixed length in document units, shown
                                              // in the document's current unit
constexpr int16_t kBindUnitLabel = 5;         // a static that shows the unit of the control given
                                              // as fourth argument; next to an edit of any other
                                              // number type it is that edit's spin (arrows)
constexpr int16_t kBindChannel = 0x0703;      // an edit of a 32-bit colour channel within
                                              // [minimum, maximum], shown in per cent of 65535
constexpr int16_t kBindAngle = 0x0803;        // an edit of a 32-bit angle in 1/65536 of a turn
                                              // within [minimum, maximum], shown in degrees
constexpr int16_t kBindPopupList = 2;        // HostBindPopupControl: a drop-down list; the
                                              // variable (or none) is the 16-bit 1-based index
                                              // of the chosen entry
constexpr int16_t kBindPositionH = 0x0403;    // an edit of a horizontal position (Fixed, document
                                              // units) shown in the document's current unit
constexpr int16_t kBindPositionV = 0x0503;    // the same, vertical
constexpr int16_t kBindNumberDisplay = 0x0104;  // a static showing a 16-bit integer
constexpr int16_t kBindNumberCombo = 0x0102;  // HostBindPopupControl: a combo box with an edit of a
                                              // 16-bit integer within [minimum, maximum]; its
                                              // entries are numbers to pick
constexpr int16_t kBindText = 0x1003;         // an edit of a zero-terminated text of at most
                                              // `maximum` characters
constexpr int16_t kBindValueText = 0x0204;    // a static that shows a 32-bit number in place of
                                              // the "^?" of its text; shown again on HCM_REBIND

// Notification code of a changed bound value (high word of WM_COMMAND's lParam).
constexpr uint16_t HCN_CHANGED = 0x1300;

// Messages to a bound control.
constexpr unsigned HCM_REBIND = 1524;   // wParam 1; lParam a new variable's address, or 0 to show
                                        // the bound variable again
// Sent by HostInitDialog to the dialog before it returns: a dialog made of pages builds them.
constexpr unsigned HDM_BUILDPAGES = 1531;
constexpr unsigned HCM_SETTYPE = 1528;  // wParam the new binding type; or wParam 0 and the type in
                                        // lParam; wParam 1 with lParam 0 shows the value again
constexpr unsigned HCM_SETMIN = 1529;   // lParam the new minimum
constexpr unsigned HCM_SETMAX = 1530;   // lParam the new maximum

// A spin (a type 5 static next to a number edit): the notification its press sends the dialog
// (wParam the spin's id), and the messages sent to the dialog around a held repeat (wParam the
// edit's id, lParam the spin window).
constexpr uint16_t HCN_SPIN_PRESSED = 256;
constexpr unsigned HDM_SPIN_REPEAT_START = 1532;
constexpr unsigned HDM_SPIN_REPEAT_END = 1533;

// The Help button of tool dialogs; the host answers it, the dialog procedure never sees it.
constexpr int kHelpButton = 998;
