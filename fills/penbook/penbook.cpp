// The pen manager ("PnSz"): the "Pen Manager" dialog edits the document's ten preset pen sizes
// (1/256 point each at DocumentRecord +38) as a list of texts with one bound edit, and the
// "Custom Pen Manager" dialog asks for one pen size for other parts of the host.
//
// The list holds the sizes as the host formats them (service 340). The edit is bound to a
// 16.16 value the host keeps within 0.01 .. 127 points; what the list item takes from it is the
// bound value's text, so a size the binding has not clamped yet never reaches the table. At OK
// an item whose text does not parse keeps the table's entry.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/dialogbind.h"
#include "host/document.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "windows.h"

DX_EXPORT BOOL PENBOOKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL CUSTOMDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr int kPenDialog = 1;
constexpr int kCustomDialog = 2;
constexpr int kSizeEdit = 104;
constexpr int kSizeList = 105;
constexpr Fixed kMinSize = 655;        // 0.01 point
constexpr Fixed kMaxSize = 127 << 16;  // 127 points
constexpr int16_t kPensPalette = 262;
constexpr int kItemText = 32;          // the host's texts are at most 7 characters

HINSTANCE g_instance = 0;
uint8_t* g_document = nullptr;
Fixed g_bound = 0;             // the size the Pen Manager's edit shows
Fixed* g_custom = nullptr;     // the caller's value the Custom Pen Manager edits
Fixed g_customSaved = 0;

int16_t Entry(int i) { return DocGet<int16_t>(g_document, doc::kPenSizes + 2 * static_cast<size_t>(i)); }
void SetEntry(int i, int16_t v) { DocSet<int16_t>(g_document, doc::kPenSizes + 2 * static_cast<size_t>(i), v); }

void SizeText(Fixed value, char* text) {
  text[0] = 0;
  HostFixedToText340(value, text);
  text[kItemText - 1] = 0;
}

// The item's text parsed into `value`; false when there is no such item or it does not parse.
bool ItemValue(HWND dialog, int index, Fixed* value) {
  LRESULT length = SendDlgItemMessage(dialog, kSizeList, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0 || length >= kItemText) return false;
  char text[kItemText] = {};
  if (SendDlgItemMessage(dialog, kSizeList, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) < 0) {
    return false;
  }
  Fixed v = 0;
  if (HostTextToNumber(text, &v) != 0) return false;
  *value = v;
  return true;
}

void InitPenDialog(HWND dialog, LPARAM lParam) {
  HostInitDialog(dialog, lParam);
  for (int i = 0; i < doc::kPenSizeCount; ++i) {
    char text[kItemText];
    SizeText(static_cast<Fixed>(static_cast<int32_t>(Entry(i)) * 256), text);
    SendDlgItemMessage(dialog, kSizeList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendDlgItemMessage(dialog, kSizeList, LB_SETCURSEL, 0, 0);
  g_bound = static_cast<Fixed>(static_cast<int32_t>(Entry(0)) * 256);
  ItemValue(dialog, 0, &g_bound);
  HostBindDialogControl(dialog, kSizeEdit, kBindFixed, 0, kMinSize, kMaxSize, &g_bound);
}

// The bound value changed: the selected item shows it.
void SizeChanged(HWND dialog) {
  LRESULT index = SendDlgItemMessage(dialog, kSizeList, LB_GETCURSEL, 0, 0);
  if (index < 0) return;
  char text[kItemText];
  SizeText(std::clamp(g_bound, kMinSize, kMaxSize), text);
  SendDlgItemMessage(dialog, kSizeList, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  SendDlgItemMessage(dialog, kSizeList, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  SendDlgItemMessage(dialog, kSizeList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void SelectionChanged(HWND dialog) {
  LRESULT index = SendDlgItemMessage(dialog, kSizeList, LB_GETCURSEL, 0, 0);
  if (index < 0) return;
  ItemValue(dialog, static_cast<int>(index), &g_bound);
  SendDlgItemMessage(dialog, kSizeEdit, HCM_REBIND, 1, 0);
}

void StoreTable(HWND dialog) {
  for (int i = 0; i < doc::kPenSizeCount; ++i) {
    Fixed v = 0;
    if (!ItemValue(dialog, i, &v)) continue;
    SetEntry(i, static_cast<int16_t>(std::clamp<int32_t>(v >> 8, INT16_MIN, INT16_MAX)));
  }
  HostPaletteRefresh(HostFindPaletteWindow(kPensPalette));
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL PENBOOKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitPenDialog(dialog, lParam);
      return TRUE;
    case WM_COMMAND: {
      int id = static_cast<int>(wParam);
      int code = HIWORD(lParam);
      switch (id) {
        case IDOK:
          StoreTable(dialog);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case kSizeEdit:
          if (code == HCN_CHANGED) SizeChanged(dialog);
          return TRUE;
        case kSizeList:
          if (code == LBN_SELCHANGE) SelectionChanged(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

DX_EXPORT BOOL CUSTOMDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      HostInitDialog(dialog, lParam);
      g_custom = reinterpret_cast<Fixed*>(lParam);
      g_customSaved = *g_custom;
      HostBindDialogControl(dialog, kSizeEdit, kBindFixed, 0, kMinSize, kMaxSize, g_custom);
      SendDlgItemMessage(dialog, kSizeEdit, EM_SETSEL, 0, -1);
      return TRUE;
    case WM_COMMAND:
      switch (static_cast<int>(wParam)) {
        case IDOK:
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          *g_custom = g_customSaved;
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      return TRUE;
    default:
      return FALSE;
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  HostGetSetValue(HV_DOCUMENT, &g_document, kValueGet);
  switch (msg) {
    case TM_OPEN_MANAGER:
      if (!g_document) break;  // no document, no table to edit
      *result = static_cast<int16_t>(DialogBoxParam(g_instance, MAKEINTRESOURCE(kPenDialog), GetActiveWindow(),
                                                    &PENBOOKDLGPROC, 0));
      break;
    case TM_CUSTOM_PEN_DIALOG:
      if (!pb->msgArg) break;  // no value to edit
      *result = static_cast<int16_t>(DialogBoxParam(g_instance, MAKEINTRESOURCE(kCustomDialog), GetActiveWindow(),
                                                    &CUSTOMDLGPROC, static_cast<LPARAM>(pb->msgArg)));
      break;
    default:
      break;  // TM_QUIT and the rest: nothing to do
  }
}
