// The brush manager ("BshM"): the host's forty 16 x 16 brush shapes edited in the common item
// editor. Each entry is 34 bytes: 16 rows of 2 bytes (set bit white) and a word, which the
// working copy uses as the entry's changed mark.
#include <algorithm>
#include <cstring>

#include "host/document.h"
#include "host/palette.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "item_editor.h"
#include "windows.h"

// Edits the host's brush shapes in a private copy, so that nothing reaches the host before OK.
// Init fills the copy and opens the editor; a click in the palette picks the current entry, which
// the common editor reads and changes through BrushEditor. Each edit marks its entry, and Store
// writes back just the marked ones. Entries count from 0 here, while palette items and the
// document's current brush count from 1.
DX_EXPORT BOOL BRISTLESDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT intptr_t BristlesPalProc(HostWinHandle palette, uint16_t msg, uintptr_t wParam, intptr_t lParam);

namespace {

constexpr int kInvert = 11, kRestore = 12, kGrid = 17, kOrigin = 18, kDivider = 19;
// An entry is 16 rows of 2 bytes plus the mark word, 34 in all; kBits is the size of the rows and
// so also the mark's offset.
constexpr int kBrushes = 40, kEntry = 34, kBits = 32;
constexpr int16_t kBrushesPalette = 272;

constexpr itemedit::Design kDesign{kGrid, {13, 14, 15, 16}, {kDivider, 0}, 6, 5, 96, false, false};

HINSTANCE g_instance = 0;
uint8_t* g_document = nullptr;
// 0 whenever no dialog has a working copy; WorkEntry then answers null, and its callers have
// nothing to draw or change.
HostHandle g_work = 0;
int g_current = 0;  // the current entry (palette item - 1)

// Entry 39, the last, starts at byte 1326 and ends at 1360, the size of the whole block. An index
// outside 0 ... 39 gives null.
uint8_t* WorkEntry(int i) {
  if (!g_work || i < 0 || i >= kBrushes) return nullptr;
  return static_cast<uint8_t*>(HostLockHandle(g_work)) + i * kEntry;
}

class BrushEditor : public itemedit::Editor {
 public:
  BrushEditor() : Editor(kDesign) {}
  // Hands the editor a pointer into the working copy, so its edits land there directly; a row of
  // 16 pixels takes 2 bytes.
  bool CurrentItem(itemedit::Item* item) override {
    uint8_t* e = WorkEntry(g_current);
    if (!e) return false;
    *item = itemedit::Item{e, 16, 16, 2};
    return true;
  }
  int CurrentNumber() const override { return g_current + 1; }
  void SetChanged(bool changed) override {
    if (uint8_t* e = WorkEntry(g_current)) DocSet<uint16_t>(e, kBits, changed ? 1 : 0);
  }
};

BrushEditor g_editor;

void Init(HWND dialog, LPARAM lParam) {
  HostInitDialog(dialog, lParam);
  itemedit::CentreDialog(dialog, 0);
  g_work = HostAllocHandle(kBrushes * kEntry, kHandleRelocatable);
  if (!g_work) {
    // Ends with 0, as Cancel does, before the editor is opened on a copy that doesn't exist.
    EndDialog(dialog, 0);
    return;
  }
  for (int i = 0; i < kBrushes; ++i) {
    const void* host = HostGetBrushEntry(static_cast<int16_t>(i));
    // The mark word is copied along with the rows, so an entry whose host word is 0 starts as
    // unchanged.
    if (host) std::memcpy(WorkEntry(i), host, kEntry);
  }
  g_current = 0;
  g_editor.Open(dialog, kOrigin, &BristlesPalProc);
  const int current = DocGet<int16_t>(g_document, doc::kCurrentBrush);
  // A click is sent instead of setting g_current, so that the palette's own selection and the grid
  // follow too; the palette exists only after Open. The clamp keeps the click acceptable to
  // PM_CLICK: a stored 0 selects item 1, a stored 50 item 40.
  SendMessage(g_editor.palette(), PM_CLICK, static_cast<WPARAM>(std::clamp(current, 1, kBrushes)), 0);
}

// Takes back all edits to the current brush since the dialog opened, as the host's entry is
// untouched until OK. Clearing the mark keeps Store from writing it and reporting it to the host.
void Restore() {
  uint8_t* e = WorkEntry(g_current);
  const void* host = HostGetBrushEntry(static_cast<int16_t>(g_current));
  if (!e || !host) return;
  std::memcpy(e, host, kEntry);
  g_editor.Changed(false);
}

void Store(HWND dialog) {
  for (int i = 0; i < kBrushes; ++i) {
    const uint8_t* e = WorkEntry(i);
    if (!e || DocGet<uint16_t>(e, kBits) == 0) continue;
    void* host = HostGetBrushEntry(static_cast<int16_t>(i));
    if (!host) continue;
    std::memcpy(host, e, kEntry);
    HostBrushRect(&host);
  }
  // Asked before EndDialog, while the palette is still there to answer. The cell number already
  // counts from 1, so entry 39 is stored as brush 40.
  const int item = static_cast<int>(SendMessage(g_editor.palette(), PM_CURRENT_CELL, 0, 0));
  DocSet<int16_t>(g_document, doc::kCurrentBrush, static_cast<int16_t>(item));
  HostBristlesOp261();
  EndDialog(dialog, 1);
  // The brush palette may not be open, and then there is nothing to repaint. When it has a child
  // window, that is the one invalidated.
  if (HWND brushes = HostFindPaletteWindow(kBrushesPalette)) {
    HWND child = GetWindow(brushes, GW_CHILD);
    HostInvalidateRect(child ? child : brushes, nullptr, 0);
  }
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT intptr_t BristlesPalProc(HostWinHandle palette, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case PM_LAYOUT:
      if (auto* rec = reinterpret_cast<PaletteRecord*>(lParam)) {
        // 5 columns by 8 rows hold the 40 brushes, in cells of 28 by 28 pixels.
        const int16_t words[6] = {21, kBrushes, 5, 8, 28, 28};
        std::copy(words, words + 6, rec->words);
      }
      return HostDefPaletteProc(palette, msg, wParam, lParam);
    case PM_DRAW_CELL: {
      const auto* draw = reinterpret_cast<const PaletteCellDraw*>(lParam);
      const uint8_t* bits = WorkEntry(static_cast<int>(wParam) - 1);
      if (!draw || !bits) return 0;
      HDC dc = static_cast<HDC>(draw->dc);
      // A monochrome bitmap made straight from the entry's first 32 bytes; the mark word behind
      // them is not read.
      HBITMAP bitmap = CreateBitmap(16, 16, 1, 1, bits);
      HDC memory = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(memory, bitmap);
      BitBlt(dc, draw->rect[0] + 4, draw->rect[1] + 4, 16, 16, memory, 0, 0, SRCCOPY);
      // GDI won't delete a bitmap that is still selected into a device context, so the old one
      // goes back first.
      SelectObject(memory, old);
      DeleteDC(memory);
      DeleteObject(bitmap);
      return 0;
    }
    case PM_CLICK: {
      // Refused before the default handling, so g_current stays within 0 ... 39 and agrees with
      // the palette's selection.
      if (wParam == 0 || wParam > kBrushes) return 0;
      intptr_t r = HostDefPaletteProc(palette, msg, wParam, lParam);
      g_current = static_cast<int>(wParam) - 1;
      // Has to follow the change of g_current, from which CurrentItem finds the entry to show.
      g_editor.RepaintGrid();
      return r;
    }
    default:
      return HostDefPaletteProc(palette, msg, wParam, lParam);
  }
}

DX_EXPORT BOOL BRISTLESDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  static const itemedit::DialogHooks kHooks = {
      IDOK, IDCANCEL, kInvert, kRestore, &Init, &Store, &Restore,
      [] {
        if (g_work) HostFreeHandle(g_work);
        // Zeroed after the free so that a late cell drawing gets null from WorkEntry and not a
        // pointer into freed memory.
        g_work = 0;
        g_current = 0;
      },
      nullptr};
  return itemedit::DialogMessage(g_editor, kHooks, dialog, msg, wParam, lParam);
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  static const FARPROC kProcs[1] = {reinterpret_cast<FARPROC>(&BristlesPalProc)};
  itemedit::ToolMain(msg, pb, result, g_instance, "BRISTLES", &BRISTLESDLGPROC, kProcs, 1, &g_document);
}
