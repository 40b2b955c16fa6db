// The grid manager ("GrdM"): the command "&Grids..." with its dialog "Grid Specifications", where
// the user sets the grid's divisions of the ruler's unit (a whole number or a fraction such as
// 1/8), snapping in x and in y, and whether the grid is shown. The settings are host values; the
// host turns the divisions text into the spacing.
#include <cstdint>
#include <cstring>
#include <string>

#include "divisions.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "menu_update.h"
#include "windows.h"

using gridbook::kDivisionsMax;

DX_EXPORT BOOL GRIDBOOKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr uint32_t kSignature = FourCC("GrdM");
constexpr int16_t kMenuKind = 0x812;
constexpr UINT kMenuText = 14;
constexpr UINT kFirstChoice = 2, kLastChoice = 13;
constexpr UINT kComboExtendedUi = 1045;  // CB_SETEXTENDEDUI
enum : int { kSnapX = 3001, kSnapY = 3002, kShowGrid = 3003, kDivisions = 3004 };
// Only these ten bytes of a real are copied between buffers; the rest of each zeroed 16-byte
// buffer stays zero.
constexpr size_t kRealBytes = 10;

struct Values {
  HWND drawWindow = 0;
  int16_t snapFlags = 0;
  uint8_t inForce[16] = {};  // HV_140
  // A length byte, then up to 19 characters without a terminator: "1/8" is 3, '1', '/', '8'.
  uint8_t divisions[kDivisionsMax + 1] = {};
  uint8_t shown = 0;
  uint8_t spacing[16] = {};  // HV_143
};

HINSTANCE g_instance = 0;
// Refreshed when the dialog opens; Ok compares against it and takes the drawing window from it, so
// it must stay untouched while the dialog is up.
Values g_values;

void Get(int32_t selector, void* p) { HostGetSetValue(selector, p, kValueGet); }
void Set(int32_t selector, const void* p) { HostGetSetValue(selector, const_cast<void*>(p), kValueSet); }

void ReadValues(Values* v) {
  Get(HV_DRAW_WINDOW, &v->drawWindow);
  Get(HV_141, &v->snapFlags);
  Get(HV_140, v->inForce);
  Get(HV_147, v->divisions);
  Get(HV_148, &v->shown);
  Get(HV_143, v->spacing);
}

// Copies the bytes out because the buffer need not be aligned for a long double; v starts at zero,
// so its padding does too.
bool IsZero(const uint8_t* real) {
  long double v = 0;
  std::memcpy(&v, real, kRealBytes);
  return v == 0;
}

void InitDialog(HWND dialog) {
  ReadValues(&g_values);
  // A length byte of 200 is cut to 19, which keeps the string inside the array.
  const uint8_t n = g_values.divisions[0] > kDivisionsMax ? kDivisionsMax : g_values.divisions[0];
  const std::string text(reinterpret_cast<const char*>(g_values.divisions + 1), n);
  for (UINT id = kFirstChoice; id <= kLastChoice; ++id) {
    char choice[16] = {};
    LoadString(g_instance, id, choice, sizeof choice);
    SendDlgItemMessage(dialog, kDivisions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice));
  }
  SetDlgItemText(dialog, kDivisions, text.c_str());
  SendDlgItemMessage(dialog, kDivisions, kComboExtendedUi, 10, 0);
  // The boxes need a spacing in force as well as their flag: flags 3 with a zero spacing opens
  // both clear.
  const bool snapping = !IsZero(g_values.inForce);
  CheckDlgButton(dialog, kSnapX, snapping && (g_values.snapFlags & 1) ? 1 : 0);
  CheckDlgButton(dialog, kSnapY, snapping && (g_values.snapFlags & 2) ? 1 : 0);
  CheckDlgButton(dialog, kShowGrid, g_values.shown ? 1 : 0);
}

// Text that already keeps the rule is not written back, so ordinary typing leaves the caret alone.
// Filtered text passes the filter unchanged, so a further notification would stop at the early
// return.
void DivisionsTyped(HWND dialog) {
  char text[kDivisionsMax + 1] = {};
  GetDlgItemText(dialog, kDivisions, text, sizeof text);
  if (!gridbook::KeepDivisionCharacters(text)) return;
  MessageBeep(0);
  SetDlgItemText(dialog, kDivisions, text);
  // Replacing the text puts the caret at the start; the End key moves it behind the last character
  // so that typing goes on there.
  SendDlgItemMessage(dialog, kDivisions, WM_KEYDOWN, VK_END, 0);
}

void Ok(HWND dialog) {
  const uint8_t shown = IsDlgButtonChecked(dialog, kShowGrid) ? 1 : 0;
  // Compared with the value read at opening, since g_values is not updated by the Set below.
  const bool displayChanged = (shown != 0) != (g_values.shown != 0);
  Set(HV_148, &shown);
  char text[kDivisionsMax + 1] = {};
  // The buffer holds 19 characters and a terminator, so longer text is cut and its length always
  // fits the counted copy.
  GetDlgItemText(dialog, kDivisions, text, sizeof text);
  uint8_t counted[kDivisionsMax + 1] = {};
  counted[0] = static_cast<uint8_t>(std::strlen(text));
  std::memcpy(counted + 1, text, counted[0]);
  Set(HV_147, counted);
  HostCall56(counted);
  HostCall57();
  uint8_t spacing[16] = {};
  // Read only after the new divisions have been handed over, because the host derives the spacing
  // from them. With "1/4" it becomes 18; a refused "1/0" leaves the earlier spacing.
  Get(HV_143, spacing);
  int16_t flags = IsDlgButtonChecked(dialog, kSnapX) ? 1 : 0;
  Set(HV_141, &flags);
  // Bit 1 is x and bit 2 is y, so both boxes give 3; this second write is the one that stands.
  flags = static_cast<int16_t>(flags | (IsDlgButtonChecked(dialog, kSnapY) ? 2 : 0));
  Set(HV_141, &flags);
  uint8_t inForce[16] = {};
  // With both boxes clear the spacing in force is written as zero, which is what InitDialog reads
  // as not snapping.
  if (flags) std::memcpy(inForce, spacing, kRealBytes);
  Set(HV_140, inForce);
  int16_t changes = 0;
  Get(HV_58, &changes);
  changes = static_cast<int16_t>(changes + 2);
  Set(HV_58, &changes);
  // A change of the divisions alone does not repaint. UpdateWindow paints at once instead of
  // waiting for the message loop.
  if (displayChanged) {
    HostInvalidateRect(static_cast<HostWinHandle>(g_values.drawWindow), nullptr, 0);
    UpdateWindow(g_values.drawWindow);
  }
  EndDialog(dialog, 1);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL GRIDBOOKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitDialog(dialog);
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: Ok(dialog); break;
        case IDCANCEL: EndDialog(dialog, 0); break;
        case kDivisions:
          // The 16-bit message layout: the notification code is in the high word of lParam, and
          // wParam holds the control's id.
          if (HIWORD(lParam) == CBN_EDITCHANGE) DivisionsTyped(dialog);
          break;
        default: break;
      }
      return 0;
    default:
      return 0;
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  switch (msg) {
    case TM_INIT: {
      // Must come before the first host call, which here is HostAppendMenuItem.
      dx::host::SetHostDispatch(pb->hostDispatch);
      char text[51] = {};
      LoadString(g_instance, kMenuText, text, sizeof text);
      HostAppendMenuItem(text, kMenuKind, kSignature, 0);
      pb->toolData = 0;
      return;
    }
    case TM_MENU_UPDATE:
      dxws::UpdateToolMenuItem(pb);
      return;
    case TM_MENU_COMMAND: {
      ReadValues(&g_values);
      HWND owner = 0;
      Get(HV_DIALOG_OWNER, &owner);
      *result = DialogBox(g_instance, "GRIDBOOK", owner, reinterpret_cast<DLGPROC>(GRIDBOOKDLGPROC));
      // DialogBox gives -1 when the dialog cannot be created; the caller then sees 0, the same as
      // Cancel.
      if (*result < 0) *result = 0;
      return;
    }
    default:
      return;
  }
}
