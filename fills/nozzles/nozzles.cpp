// The spray manager ("SprM"): the document's twenty spray nozzles edited in the common item
// editor (nozzle_record.h), and the spray flow rate.
//
// A nozzle gets a working copy the first time it is selected; only copies marked changed reach
// the document at OK, trimmed to their ink, so a nozzle never selected keeps its handle.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/document.h"
#include "host/palette.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "item_editor.h"
#include "nozzle_record.h"
#include "windows.h"

DX_EXPORT BOOL NOZZLESDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT intptr_t NozzlesPalProc(HostWinHandle palette, uint16_t msg, uintptr_t wParam, intptr_t lParam);
DX_EXPORT LRESULT EDITFILTERPROC(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr int kOk = 3001, kCancel = 3002, kInvert = 3003, kRestore = 3004, kGrid = 3009, kOrigin = 3010;
constexpr int kFlow = 3013;
// A string resource id, which may equal kOk because controls and strings are numbered separately.
constexpr int kTitle = 3001;
constexpr int kCount = doc::kNozzleCount;
constexpr int kMaxFlow = 10;
constexpr int kTextChanged = 0x300;

// Pitch 4 with cell 3 leaves one-pixel gaps, and 132 pixels hold the 33 cells of the smallest
// working copy. The two flags choose HostButtonStillDown for the drag and show clear bits black.
constexpr itemedit::Design kDesign{kGrid, {3005, 3006, 3007, 3008}, {3011, 3012}, 4, 3, 132, false, false};

HINSTANCE g_instance = 0;
// Set by ToolMain each time the dialog is opened; the hooks below read and write through it.
uint8_t* g_document = nullptr;
HostHandle g_table = 0;  // 20 working handles, 0 until the nozzle is first selected
int g_current = 0;       // the current nozzle (palette item - 1)
// The flow field's procedure from before the filter was installed, to which the filter passes
// messages on.
WNDPROC g_editProc = nullptr;

// Null when there is no table or i is out of range. A valid slot may itself hold 0, so callers
// test both the pointer and the handle.
HostHandle* Working(int i) {
  if (!g_table || i < 0 || i >= kCount) return nullptr;
  return static_cast<HostHandle*>(HostLockHandle(g_table)) + i;
}
// Handles lie 4 bytes apart: index 3 is at kNozzles + 12. The caller keeps i within 0 to 19.
HostHandle DocumentNozzle(int i) { return DocGet<uint32_t>(g_document, doc::kNozzles + 4 * static_cast<size_t>(i)); }

// Gives the shared editor the working copy instead of the document's nozzle, so edits that end in
// Cancel do not reach the document.
class NozzleEditor : public itemedit::Editor {
 public:
  NozzleEditor() : Editor(kDesign) {}
  bool CurrentItem(itemedit::Item* item) override {
    HostHandle* w = Working(g_current);
    if (!w || !*w) return false;
    nozzles::Nozzle n = nozzles::ReadNozzle(*w);
    *item = itemedit::Item{const_cast<uint8_t*>(n.bits), n.width, n.height, n.rowBytes};
    // For a damaged record ReadNozzle answers with its constant white pixel, whose address is not
    // 8 bytes into this block. Returning false then keeps the editor from writing to that
    // constant.
    return HostGetHandleSize(*w) >= 8 && n.bits == static_cast<const uint8_t*>(HostLockHandle(*w)) + 8;
  }
  int CurrentNumber() const override { return g_current + 1; }
  // Sets the word at offset 6, which Store reads to decide whether the nozzle goes to the
  // document.
  void SetChanged(bool changed) override {
    HostHandle* w = Working(g_current);
    if (w && *w && HostGetHandleSize(*w) >= 8) DocSet<int16_t>(HostLockHandle(*w), 6, changed ? 1 : 0);
  }
};

NozzleEditor g_editor;

// An empty field counts as 0.
int FlowText(HWND dialog) {
  char text[4] = {};
  GetDlgItemText(dialog, kFlow, text, sizeof text);
  return std::atoi(text);
}

// Selects the whole text, so the next digit typed replaces it.
void ShowFlow(HWND dialog, int flow) {
  char text[8];
  std::snprintf(text, sizeof text, "%d", flow);
  SetDlgItemText(dialog, kFlow, text);
  SendDlgItemMessage(dialog, kFlow, EM_SETSEL, 0, MAKELONG(0, -1));
}

// The table has to exist before the closing PM_CLICK, which puts the first working copy into it,
// and Open has to come before that click because it makes the palette.
void Init(HWND dialog, LPARAM lParam) {
  itemedit::CentreDialog(dialog, 0);
  HWND edit = GetDlgItem(dialog, kFlow);
  // Index 1 is EDITFILTERPROC's place in _toolmain's kProcs.
  if (FARPROC filter = itemedit::InitProc(lParam, 1)) {
    g_editProc = reinterpret_cast<WNDPROC>(
        SetWindowLong(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(reinterpret_cast<WNDPROC>(filter))));
  }
  char text[8];
  std::snprintf(text, sizeof text, "%d", DocGet<int16_t>(g_document, doc::kFlowRate));
  SetDlgItemText(dialog, kFlow, text);
  // Two characters are enough for the highest rate, 10.
  SendMessage(edit, EM_LIMITTEXT, 2, 0);
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, -1));
  g_table = HostAllocHandle(4 * kCount, kHandleZeroed);
  if (!g_table) {
    EndDialog(dialog, 0);
    return;
  }
  g_current = 0;
  g_editor.Open(dialog, kOrigin, &NozzlesPalProc);
  const int current = DocGet<int16_t>(g_document, doc::kCurrentNozzle);
  // A stored number outside 1 to 20 is brought to the nearest end, 0 to 1 and 25 to 20. The click
  // runs through NozzlesPalProc, which sets g_current and draws the grid.
  SendMessage(g_editor.palette(), PM_CLICK, static_cast<WPARAM>(std::clamp(current, 1, kCount)), 0);
}

// Typing 12 beeps and shows 10. An emptied field reads as 0 and passes, so the user can clear it
// before typing.
void FlowChanged(HWND dialog) {
  const int flow = FlowText(dialog);
  if (flow >= 0 && flow <= kMaxFlow) return;
  MessageBeep(0);
  ShowFlow(dialog, std::clamp(flow, 0, kMaxFlow));
}

// Emptying the slot makes the PM_CLICK that follows build a new copy from the document. That
// copy's changed word is 0, so Store will pass it over unless it is edited again. The palette cell
// is redrawn last, from the new copy.
void Restore() {
  HostHandle* w = Working(g_current);
  if (!w) return;
  if (*w) HostFreeHandle(*w);
  *w = 0;
  SendMessage(g_editor.palette(), PM_CLICK, static_cast<WPARAM>(g_current + 1), 0);
  g_editor.RedrawCell();
}

// Trims each changed copy and hands it to the document, then stores flow rate and current nozzle.
// A copy that cannot be trimmed stays in its slot and is freed by Destroy.
void Store(HWND dialog) {
  for (int i = 0; i < kCount; ++i) {
    HostHandle* w = Working(i);
    if (!w || !*w || HostGetHandleSize(*w) < 8 || DocGet<int16_t>(HostLockHandle(*w), 6) == 0) continue;
    HostHandle h = *w;
    if (!nozzles::TrimNozzle(&h)) {
      MessageBeep(0);  // the document keeps its nozzle
      continue;
    }
    if (HostHandle old = DocumentNozzle(i)) HostFreeHandle(old);
    // The document now owns the handle; the slot is cleared so that Destroy does not free it as
    // well.
    DocSet<uint32_t>(g_document, doc::kNozzles + 4 * static_cast<size_t>(i), h);
    *w = 0;
  }
  DocSet<int16_t>(g_document, doc::kFlowRate, static_cast<int16_t>(std::clamp(FlowText(dialog), 0, kMaxFlow)));
  const int item = static_cast<int>(SendMessage(g_editor.palette(), PM_CURRENT_CELL, 0, 0));
  DocSet<int16_t>(g_document, doc::kCurrentNozzle, static_cast<int16_t>(item));
  HostNozzlesOp262();
  // EndDialog marks the dialog to end and returns, so the repaint below still runs. The result 1
  // tells OK from Cancel's 0.
  EndDialog(dialog, 1);
  char title[64] = {};
  LoadString(g_instance, kTitle, title, sizeof title);
  if (HWND palette = HostFindPaletteWindow(reinterpret_cast<intptr_t>(title))) {
    HWND child = GetWindow(palette, GW_CHILD);
    HostInvalidateRect(child ? child : palette, nullptr, 0);
  }
}

// Runs after OK and Cancel alike. The copies go before the table, since their handles are read
// from it; if Init could not allocate the table, Working answers null and the loop does nothing.
void Destroy() {
  for (int i = 0; i < kCount; ++i) {
    HostHandle* w = Working(i);
    if (w && *w) HostFreeHandle(*w);
  }
  if (g_table) HostFreeHandle(g_table);
  g_table = 0;
  g_current = 0;
  g_editProc = nullptr;
}

}  // namespace

// Keeps the instance for the dialog template and the title string; a nonzero answer tells Windows
// that the library loaded.
DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

// The flow rate takes digits and backspace; anything else typed beeps.
DX_EXPORT LRESULT EDITFILTERPROC(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CHAR && !(wParam >= '0' && wParam <= '9') && wParam != 8) {
    MessageBeep(0);
    // Returning without passing the message on keeps the character out of the field.
    return 0;
  }
  return g_editProc ? CallWindowProc(g_editProc, edit, msg, wParam, lParam) : DefWindowProc(edit, msg, wParam, lParam);
}

// Palette items count from 1 and working slots from 0, so each case converts before using the
// table.
DX_EXPORT intptr_t NozzlesPalProc(HostWinHandle palette, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case PM_LAYOUT:
      if (auto* rec = reinterpret_cast<PaletteRecord*>(lParam)) {
        // The layout goes into the record before the default procedure receives it.
        const int16_t words[6] = {25, kCount, 5, 4, 41, 41};
        std::copy(words, words + 6, rec->words);
      }
      return HostDefPaletteProc(palette, msg, wParam, lParam);
    case PM_DRAW_CELL: {
      const auto* draw = reinterpret_cast<const PaletteCellDraw*>(lParam);
      const int i = static_cast<int>(wParam) - 1;
      if (!draw || i < 0 || i >= kCount) return 0;
      HostHandle* w = Working(i);
      // A nozzle with a working copy is drawn from it, so the palette shows edits before OK; the
      // others come from the document.
      nozzles::DrawNozzleCell(static_cast<HDC>(draw->dc), w && *w ? *w : DocumentNozzle(i), draw->rect[0],
                              draw->rect[1]);
      return 0;
    }
    case PM_CLICK: {
      const int item = static_cast<int>(wParam);
      if (item < 1 || item > kCount) return 0;
      intptr_t r = HostDefPaletteProc(palette, msg, wParam, lParam);
      g_current = item - 1;
      HostHandle* w = Working(g_current);
      // Made on the first selection; coming back to a nozzle keeps its edits. If memory runs out
      // the slot stays 0, CurrentItem answers false, and the next click tries again.
      if (w && !*w) *w = nozzles::MakeWorkingCopy(DocumentNozzle(g_current));
      g_editor.RepaintGrid();
      return r;
    }
    default:
      return HostDefPaletteProc(palette, msg, wParam, lParam);
  }
}

DX_EXPORT BOOL NOZZLESDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  static const itemedit::DialogHooks kHooks = {
      kOk, kCancel, kInvert, kRestore, &Init, &Store, &Restore, &Destroy,
      [](HWND dialog, WPARAM wParam, LPARAM lParam) -> BOOL {
        // Every notification of the flow field is taken, but just a change of text is checked. The
        // code is in the high word of lParam, the control id in wParam.
        if (static_cast<int>(wParam) != kFlow) return FALSE;
        if (HIWORD(lParam) == kTextChanged) FlowChanged(dialog);
        return TRUE;
      }};
  return itemedit::DialogMessage(g_editor, kHooks, dialog, msg, wParam, lParam);
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  // Init looks the filter up by its index here, so the order matters.
  static const FARPROC kProcs[2] = {reinterpret_cast<FARPROC>(&NozzlesPalProc), reinterpret_cast<FARPROC>(&EDITFILTERPROC)};
  itemedit::ToolMain(msg, pb, result, g_instance, "NOZZLES", &NOZZLESDLGPROC, kProcs, 2, &g_document);
}
