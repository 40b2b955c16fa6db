// The scale tool ("SclM"): the command "Scale..." with its dialog "Scale Specifications", which
// resizes the selected objects by a percentage or a ratio, on both axes or each, with pen and text
// sizes following or not. Each object is fitted about its own top-left corner (or the selection
// about its top-left when the host says so through HV_245); the settings stay for next time.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "edit_helpers.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "host_value.h"
#include "menu_update.h"
#include "scale_settings.h"
#include "windows.h"

using namespace scale;
using dxws::SetValue;
using dxws::Value;

DX_EXPORT BOOL SCALEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr uint32_t kSignature = FourCC("SclM");
constexpr UINT kMenuText = 200;
constexpr int16_t kMenuKind = 13;
constexpr int16_t kMenuPosition = 5;
constexpr int16_t kScaleCursor = 12;
constexpr int kDialog = 100;
constexpr int kFormShift = 25;   // the edits of rows 1 to 3 in the percentage form
constexpr int kAway = 100;       // a control the form does not use, beyond the dialog's right edge
constexpr int kTextLimit = 9;    // characters read from an edit

// Each name starting with kFirst is the first of three consecutive ids, one per row, so row i is
// reached by adding i: the value edits are 10 to 12 and the denominators 13 to 15. Command relies
// on those six ids being contiguous.
enum : int {
  kPercentage = 3, kRatio = 4, kScalePen = 5, kScaleText = 6, kRowBoth = 7, kRowH = 8, kRowV = 9,
  kFirstValue = 10, kFirstDenominator = 13, kFirstSlash = 16, kFirstPercentSign = 22,
};

HINSTANCE g_instance = 0;
ScaleSettings g_settings = InitialSettings();
// Set at the start of InitDialog and cleared when DialogBox returns; the small helpers below all
// go through it, so they work only while the dialog is up.
HWND g_dialog = 0;

HWND Item(int id) { return GetDlgItem(g_dialog, id); }
bool Checked(int id) { return IsDlgButtonChecked(g_dialog, id) != 0; }
void Check(int id, bool on) { CheckDlgButton(g_dialog, id, on ? 1 : 0); }

void ShowValue(int id, Fixed v) {
  char text[32] = {};
  HostFixedToText(v, text, 1000);
  SetDlgItemText(g_dialog, id, text);
}

// Empty text and text the host cannot parse both come back as 0, which InRange rejects, so
// Validate reports them like any other bad value.
Fixed ReadValue(int id) {
  char text[kTextLimit + 1] = {};
  GetDlgItemText(g_dialog, id, text, sizeof text);
  Fixed v = 0;
  if (HostTextToNumber(text[0] ? text : "0", &v) != 0) v = 0;
  return v;
}

void SelectAll(int id) { SendDlgItemMessage(g_dialog, id, EM_SETSEL, 0, 0x7FFF); }

// Moves the control by dx pixels, in the dialog's client coordinates.
void Shift(int id, int dx) {
  // GetWindowRect answers in screen coordinates while MoveWindow places a child in its parent's
  // client area, hence the conversion between them.
  HWND w = Item(id);
  if (!w || dx == 0) return;
  RECT r{};
  GetWindowRect(w, &r);
  dxtext::RectScreenToClient(g_dialog, &r);
  MoveWindow(w, r.left + dx, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void ShiftRows(int first, int dx) {
  for (int i = 0; i < 3; ++i) Shift(first + i, dx);
}

// Shows the stored settings, not what was typed: after a change of form, anything entered but not
// confirmed with OK is replaced.
void FillEdits() {
  for (int i = 0; i < 3; ++i) {
    if (g_settings.percentForm) {
      ShowValue(kFirstValue + i, g_settings.percent[i]);
    } else {
      ShowValue(kFirstValue + i, g_settings.numerator[i]);
      ShowValue(kFirstDenominator + i, g_settings.denominator[i]);
    }
  }
  SelectAll(kFirstValue);
}

// The resource lays the ratio form out with "%" showing too: the first layout moves what the form
// does not use away; a change of form moves both ways.
void Layout(bool first) {
  // The moves are relative to where the controls stand now, so each change of form must run this
  // exactly once; a repeated call would push the rows further out.
  const bool percent = g_settings.percentForm != 0;
  if (percent) {
    ShiftRows(kFirstValue, kFormShift);
    ShiftRows(kFirstDenominator, kAway);
    ShiftRows(kFirstSlash, kAway);
    if (!first) ShiftRows(kFirstPercentSign, -kAway);
  } else if (first) {
    ShiftRows(kFirstPercentSign, kAway);
  } else {
    ShiftRows(kFirstValue, -kFormShift);
    ShiftRows(kFirstDenominator, -kAway);
    ShiftRows(kFirstPercentSign, kAway);
    ShiftRows(kFirstSlash, -kAway);
  }
  FillEdits();
}

void InitDialog(HWND dialog, LPARAM lParam) {
  // Must come first: Check, Layout and Item all look controls up through g_dialog.
  g_dialog = dialog;
  HostInitDialog(static_cast<HostWinHandle>(dialog), lParam);
  Check(kPercentage, g_settings.percentForm != 0);
  Check(kRatio, g_settings.percentForm == 0);
  Check(kScalePen, g_settings.scalePen != 0);
  Check(kScaleText, g_settings.scaleText != 0);
  Check(kRowBoth, g_settings.axes == 0);
  Check(kRowH, g_settings.axes != 0 && (g_settings.axes & 1));
  Check(kRowV, g_settings.axes != 0 && (g_settings.axes & 2));
  Layout(true);
  SetFocus(Item(kFirstValue));
}

void ReadControls() {
  g_settings.percentForm = Checked(kPercentage) ? 1 : 0;
  g_settings.scalePen = Checked(kScalePen) ? 1 : 0;
  g_settings.scaleText = Checked(kScaleText) ? 1 : 0;
  // Bits 1 and 2 combine, so both per-axis boxes give 3. RowClicked keeps one of them checked
  // while the first row is clear, so 0 keeps its meaning of both axes.
  g_settings.axes = Checked(kRowBoth) ? 0 : static_cast<int16_t>((Checked(kRowH) ? 1 : 0) | (Checked(kRowV) ? 2 : 0));
  for (int i = 0; i < 3; ++i) {
    // Only the form on screen is read; the other form's stored numbers survive for a later switch.
    if (g_settings.percentForm) {
      g_settings.percent[i] = ReadValue(kFirstValue + i);
    } else {
      g_settings.numerator[i] = ReadValue(kFirstValue + i);
      g_settings.denominator[i] = ReadValue(kFirstDenominator + i);
    }
  }
}

void OutOfRange(int edit, bool showLimit) {
  MessageBox(Value<HWND>(HV_DRAW_WINDOW), "Scaling factor out of range.", "Scale Error", MB_OK);
  // A percentage is replaced by 1000 even when it was too small. Ratios leave the edits as typed.
  if (showLimit) ShowValue(edit, kMaxFactor);
  SetFocus(Item(edit));
  SendDlgItemMessage(g_dialog, edit, EM_SETSEL, 0, 0);
}

// The first value out of range gets the message and the caret; false then.
bool Validate() {
  const ScaleSettings& s = g_settings;
  if (s.percentForm) {
    for (int i = 0; i < 3; ++i) {
      if (!InRange(s.percent[i])) return OutOfRange(kFirstValue + i, true), false;
    }
    return true;
  }
  // Zero denominators are looked for in every row before any ratio is formed, and the caret then
  // goes to the denominator; a ratio out of range sends it to the numerator.
  for (int i = 0; i < 3; ++i) {
    if (s.denominator[i] == 0) return OutOfRange(kFirstDenominator + i, false), false;
  }
  for (int i = 0; i < 3; ++i) {
    if (!InRange(RatioOf(s.numerator[i], s.denominator[i]))) return OutOfRange(kFirstValue + i, false), false;
  }
  return true;
}

void Ok() {
  // The form buttons have already changed percentForm by now, so restoring this copy undoes the
  // values, boxes and axes but keeps the form that is on screen.
  const ScaleSettings before = g_settings;
  ReadControls();
  const bool valid = Validate();
  // Tested after Validate, so a bad value in another row still shows its message before the dialog
  // closes. HV_163 is not written on this path.
  if (g_settings.axes == 0 && g_settings.percentForm && g_settings.percent[0] == kHundred) {
    EndDialog(g_dialog, 0);  // 100 % of everything: nothing to do (the values read stay)
    return;
  }
  SetValue<int32_t>(HV_163, g_settings.scaleText);
  if (!valid) {
    g_settings = before;
    return;
  }
  EndDialog(g_dialog, 1);
}

void RowClicked(int id) {
  if (id == kRowBoth) {
    Check(kRowBoth, true);
    Check(kRowH, false);
    Check(kRowV, false);
    return;
  }
  // The clicked box has already toggled itself. If the first row was checked, it gives way;
  // otherwise, if the other axis is clear too, this click cleared the last box and it is checked
  // again.
  const int other = id == kRowH ? kRowV : kRowH;
  if (Checked(kRowBoth)) {
    Check(kRowBoth, false);
  } else if (!Checked(other)) {
    Check(id, true);  // rows 2 and 3 are never both clear
  }
}

void ValueChanged(int id) {
  char text[32] = {};
  GetDlgItemText(g_dialog, id, text, sizeof text);
  Fixed v = 0;
  if (HostTextToNumber(text[0] ? text : "0", &v) != 0) return;
  // Only the upper limit is enforced while typing, since a number such as 0.5 begins with a 0 that
  // is too small. This return also ends the nested call when ShowValue below changes the edit
  // again.
  if (v <= kMaxFactor) return;
  MessageBeep(0);
  ShowValue(id, kMaxFactor);
  SelectAll(id);
}

void Command(int id, int code) {
  switch (id) {
    case kPercentage:
    case kRatio:
      // A click on the form already showing must not reach Layout, which would shift the controls
      // a second time.
      if ((id == kPercentage) == (g_settings.percentForm != 0)) return;
      g_settings.percentForm = id == kPercentage ? 1 : 0;
      Layout(false);
      return;
    case kRowBoth:
    case kRowH:
    case kRowV:
      if (code == BN_CLICKED) RowClicked(id);
      return;
    case IDOK: Ok(); return;
    case IDCANCEL: EndDialog(g_dialog, 0); return;
    default:
      if (id >= kFirstValue && id < kFirstValue + 6 && code == EN_CHANGE) ValueChanged(id);
      return;
  }
}

// ---- The scaling

// A size times a percentage, in extended reals through the host's conversions.
Fixed PercentOf(int64_t size, Fixed percent) {
  // The size is clamped because the host converts a 32-bit Fixed. For a size of 60 and 50 percent
  // the result is 60 x 0.5 = 30.
  const long double s = HostFixedToReal(static_cast<Fixed>(std::clamp<int64_t>(size, INT32_MIN, INT32_MAX)));
  return HostRealToFixed(s * (HostFixedToReal(percent) / 100.0L));
}

struct Factors {
  Fixed width, height;  // the new size
  Fixed penH, penV;     // the pen factors (0: the axis keeps its pens)
};

// Starts from the present size with pen factors of 0, so an axis no row touches keeps both. With
// axes 3, 50 % across and 200 % down, a 60 x 30 object gets 30 x 60 and pen factors 0.5 and 2.
Factors FactorsOf(const ScaleSettings& s, int64_t width, int64_t height) {
  Factors f{static_cast<Fixed>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX)),
            static_cast<Fixed>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX)), 0, 0};
  auto row = [&](int i, bool horizontal, bool vertical) {
    Fixed pen = 0;
    if (s.percentForm) {
      if (horizontal) f.width = PercentOf(width, s.percent[i]);
      if (vertical) f.height = PercentOf(height, s.percent[i]);
      pen = HostFixedDivide(s.percent[i], kHundred);
    } else {
      if (horizontal) f.width = RatioSize(width, s.numerator[i], s.denominator[i]);
      if (vertical) f.height = RatioSize(height, s.numerator[i], s.denominator[i]);
      pen = HostFixedDivide(s.numerator[i], s.denominator[i]);
    }
    if (horizontal) f.penH = pen;
    if (vertical) f.penV = pen;
  };
  if (s.axes == 0) {
    row(0, true, true);
  } else {
    if (s.axes & 1) row(1, true, false);
    if (s.axes & 2) row(2, false, true);
  }
  return f;
}

void ScaleSelection() {
  UpdateWindow(Value<HWND>(HV_DRAW_WINDOW));
  HostUpdateObjectBounds(1);
  if (Value<int16_t>(HV_SELECTION_LIST) != 1) return;
  HostRestoreCursor();
  HostSetCursor(kScaleCursor);
  // Taken after the early return above, so every path that changes HV_164 also reaches the line
  // that puts it back.
  const uint8_t saved = Value<uint8_t>(HV_164);
  SetValue<uint8_t>(HV_164, 1);
  HostBeginObjectChange(1);
  HostCall189();
  HostBusyTick();
  const ScaleSettings& s = g_settings;
  const int16_t count = HostGetListItem(1, -1);
  for (int16_t i = 0; i < count; ++i) {
    HostBusyTick();
    int16_t object = HostGetListItem(1, i);
    const bool whole = Value<uint8_t>(HV_245) != 0;
    // Object 1 then stands for the selection as one, and the break at the end of the pass stops it
    // being scaled once per selected object.
    if (whole) object = 1;
    LongRect b{};
    HostGetObjectBounds(&b, object);
    // Cleared on every pass, so with scalePen off the fit sees 0 for both pen factors.
    SetValue<int32_t>(HV_232, 0);
    SetValue<int32_t>(HV_162, 0);
    // The differences are taken in 64 bits: an object from -30000 to 30000 is 60000 units wide,
    // more than a Fixed can hold.
    const Factors f = FactorsOf(s, int64_t{b.right} - b.left, int64_t{b.bottom} - b.top);
    if (s.scalePen) {
      SetValue<int32_t>(HV_232, f.penH);
      SetValue<int32_t>(HV_162, f.penV);
    }
    HostBusyTick();
    const LongRect to = KeepTopLeft(b, f.width, f.height);
    LongPt a{}, z{};
    HostRectToPoints(&to, &a, &z);
    HostFitObjectToPoints(object, &a, &z, 1);
    if (whole) break;
  }
  SetValue<uint8_t>(HV_164, saved);
  HostUpdateObjectBounds(1);
  HostEndObjectChange(1);
  HostUpdateObjectBounds(1);
}

void MenuCommand() {
  const int result = DialogBox(g_instance, MAKEINTRESOURCE(kDialog), Value<HWND>(HV_DIALOG_OWNER),
                               reinterpret_cast<DLGPROC>(SCALEDLGPROC));
  g_dialog = 0;
  // Cancel and the 100 % shortcut give 0 and a dialog that could not be created gives -1; only a
  // valid OK gives 1.
  if (result > 0) {
    HostUpdateDocument();
    ScaleSelection();
    HostUpdateDocument();
  }
  // Runs however the dialog ended, so factors and the text choice from this command do not linger
  // in the host.
  SetValue<int32_t>(HV_232, 0);
  SetValue<int32_t>(HV_162, 0);
  SetValue<int32_t>(HV_163, 1);
}

void UpdateMenu(const ToolParams* pb) {
  if (Value<int16_t>(HV_DOCUMENT_COUNT) <= 0) return;
  // The same test ScaleSelection makes before it scales.
  dxws::SetToolMenuItem(pb, Value<int16_t>(HV_SELECTION_LIST) == 1);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL SCALEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitDialog(dialog, lParam);
      return FALSE;  // the focus is set
    case WM_COMMAND:
      // The notification code is taken from the high word of lParam, the control id from the low
      // word of wParam.
      Command(LOWORD(wParam), HIWORD(lParam));
      return TRUE;
    default:
      return FALSE;
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  // Must precede every host call below, since they go through this dispatch.
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_INIT: {
      pb->toolData = 0;
      g_settings = InitialSettings();
      char text[64] = {};
      LoadString(g_instance, kMenuText, text, sizeof text);
      HostInsertMenuItem(text, kMenuKind, kSignature, kMenuPosition, nullptr);
      return;
    }
    case TM_MENU_UPDATE:
      UpdateMenu(pb);
      return;
    case TM_MENU_COMMAND:
      MenuCommand();
      return;
    default:
      return;
  }
}
