// The pattern manager ("PEdt"): the document's 8 x 8 fill patterns edited in the common item
// editor, loaded from and saved to `.pat` files (pat_file.h).
//
// The palette has a cell for every entry of the working copy: item 1 is "N" (no pattern, never
// edited) and item e + 1 is entry e, up to capacity + 1, with rows enough for all of them, so a
// set loaded past 120 patterns can be reached to its last pattern.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/document.h"
#include "host/palette.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "item_editor.h"
#include "pat_file.h"
#include "windows.h"

// TilebookPalProc is declared ahead of its body because Init hands its address to the editor.
DX_EXPORT BOOL TILEBOOKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT intptr_t TilebookPalProc(HostWinHandle palette, uint16_t msg, uintptr_t wParam, intptr_t lParam);

namespace {

using tilebook::Working;

constexpr int kOk = 3001, kCancel = 3002, kInvert = 3003, kRestore = 3004, kGrid = 3009, kOrigin = 3010;
constexpr int kDivider = 3011, kLoad = 3012, kSave = 3013;
// String resource ids, read by Text; they share numbers with the control ids above but not their
// meaning.
constexpr int kDefaultName = 3002, kFilter = 3003;
constexpr int kColumns = 10, kCell = 20;
constexpr int16_t kPatternsPalette = 261;
constexpr COLORREF kSelectedFrame = 0x00FF0000;

// Controls 3005 to 3008 are the arrows that roll the pattern up, down, left and right, in that
// order.
constexpr itemedit::Design kDesign{kGrid, {3005, 3006, 3007, 3008}, {kDivider, 0}, 12, 11, 96, true, true};

HINSTANCE g_instance = 0;
// ToolMain is given this pointer's address. The helpers below read the count and table through it
// on each call, so they follow whichever document it points to.
uint8_t* g_document = nullptr;
Working g_work;
int g_current = 0;  // the current entry (palette item - 1); 0 none

int HostCount() { return DocGet<int16_t>(g_document, doc::kPatternCount); }
HGLOBAL HostTable() { return static_cast<HGLOBAL>(DocGet<uint32_t>(g_document, doc::kPatternTable)); }

// Host pattern p's 8 bytes copied out; false when the table does not hold it.
bool HostPattern(int p, uint8_t* out) {
  HGLOBAL table = HostTable();
  // Checks the block's real size as well as the count, so a count larger than the table cannot
  // cause a read past its end. Patterns start after a 2-byte header: pattern 29 needs 2 + 8 * 30 =
  // 242 bytes.
  if (!table || p < 0 || p >= HostCount() || GlobalSize(table) < static_cast<DWORD>(2 + 8 * (p + 1))) return false;
  auto* base = static_cast<const uint8_t*>(GlobalLock(table));
  if (!base) return false;
  std::memcpy(out, base + 2 + 8 * p, 8);
  GlobalUnlock(table);
  return true;
}

// Connects the common editor to the working copy: it is given the entry's own bytes, so nothing
// reaches the document before Store.
class PatternEditor : public itemedit::Editor {
 public:
  PatternEditor() : Editor(kDesign) {}
  bool CurrentItem(itemedit::Item* item) override {
    // Entry 0 exists in the block but is "no pattern", so it is kept from the editor here, as is
    // the state before the first click.
    uint8_t* e = g_current >= 1 ? tilebook::Entry(g_work, g_current) : nullptr;
    if (!e) return false;
    *item = itemedit::Item{e, 8, 8, 1};
    return true;
  }
  int CurrentNumber() const override { return g_current + 1; }
  void SetChanged(bool changed) override {
    if (uint8_t* e = tilebook::Entry(g_work, g_current)) {
      // The two bytes form the 16-bit changed word, low byte first; Store copies an entry if
      // either is nonzero.
      e[8] = changed ? 1 : 0;
      e[9] = 0;
    }
  }
};

PatternEditor g_editor;

// Sends PM_LAYOUT again so that TilebookPalProc works out the cells and rows from the present
// capacity. Needed after a load that grew the copy, or the new patterns would have no cells.
void Relayout() {
  PaletteRecord rec{};
  SendMessage(g_editor.palette(), PM_LAYOUT, 0, reinterpret_cast<LPARAM>(&rec));
  HostPaletteChanged(g_editor.palette(), 1);
}

std::string Text(int id) {
  char buf[64] = {};
  int n = LoadString(g_instance, static_cast<UINT>(id), buf, sizeof buf);
  // Built from the length and not up to the first zero byte, so zeros inside a string resource
  // survive. A missing string gives an empty result.
  return std::string(buf, static_cast<size_t>(std::max(n, 0)));
}

// Order matters: the working copy is made and filled before Open brings up the palette, whose
// layout and cells are taken from it, and the closing click needs both.
void Init(HWND dialog) {
  int16_t main = 0;
  HostGetSetValue(HV_MAIN_WINDOW, &main, kValueGet);
  itemedit::CentreDialog(dialog, static_cast<HWND>(main));
  const int count = HostCount();
  if (!tilebook::MakeWorking(&g_work, count)) {
    EndDialog(dialog, 0);
    return;
  }
  // Filled entries keep a changed word of zero, so OK without edits rewrites none of them. A
  // pattern the table does not hold stays blank.
  for (int p = 0; p < count; ++p) {
    uint8_t bits[8];
    uint8_t* e = tilebook::Entry(g_work, p + 1);
    if (e && HostPattern(p, bits)) std::memcpy(e, bits, 8);
  }
  g_current = 0;
  g_editor.Open(dialog, kOrigin, &TilebookPalProc);
  const int current = DocGet<int16_t>(g_document, doc::kCurrentPattern);
  // Selecting through a click message sets g_current and repaints the grid just as a user's click
  // does. Current pattern 6 is item 7; with none current, item 2, the first real pattern, is taken
  // because item 1 would be refused.
  SendMessage(g_editor.palette(), PM_CLICK, static_cast<WPARAM>(current != 0 ? current + 1 : 2), 0);
}

void Load(HWND dialog) {
  char name[256] = {};
  std::strncpy(name, Text(kDefaultName).c_str(), sizeof name - 1);
  std::string filter = Text(kFilter);
  int16_t file = HostFileDialog(dialog, name, filter.c_str(), 0, nullptr);
  if (file == -1) return;
  const int before = g_work.capacity;
  // The result is not needed: ReadPatternFile beeps for itself, and capacity shows whether it
  // grew. The repaints below run in any case, since a read that stopped short has still replaced
  // some entries.
  tilebook::ReadPatternFile(file, &g_work);
  HostFileClose(file);
  if (g_work.capacity != before) Relayout();
  InvalidateRect(g_editor.palette(), nullptr, FALSE);
  g_editor.RepaintGrid();
}

void Save(HWND dialog) {
  char name[256] = {};
  std::strncpy(name, Text(kDefaultName).c_str(), sizeof name - 1);
  std::string filter = Text(kFilter);
  int16_t file = HostFileDialog(dialog, name, filter.c_str(), 4, nullptr);
  if (file == -1) return;
  tilebook::WritePatternFile(file, g_work);
  HostFileClose(file);
}

// Takes the pattern back from the document's table, which holds the values from before the dialog
// until Store runs. With 30 document patterns, entry 30 can be restored, while entry 39, though
// editable, only beeps.
void Restore() {
  uint8_t bits[8];
  uint8_t* e = tilebook::Entry(g_work, g_current);
  if (!e || g_current < 1 || g_current > HostCount() || !HostPattern(g_current - 1, bits)) {
    MessageBeep(0);
    return;
  }
  std::memcpy(e, bits, 8);
  g_editor.Changed(false);
}

// The table grown to the working copy's capacity (new patterns zero) and the changed entries
// copied in. When the table cannot grow it keeps its handle and count: the changed entries that
// fit are copied and the user hears a beep.
void Store(HWND dialog) {
  HGLOBAL table = HostTable();
  int count = HostCount();
  // The table only ever grows here. Thirty patterns and a capacity of 120 give a block of 962
  // bytes and a count of 120, even when nothing was edited.
  if (count < g_work.capacity) {
    const DWORD size = static_cast<DWORD>(8 * g_work.capacity + 2);
    const DWORD old = table ? GlobalSize(table) : 0;
    HGLOBAL grown = table ? GlobalReAlloc(table, size, GMEM_MOVEABLE | GMEM_ZEROINIT)
                          : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (grown) {
      if (auto* base = static_cast<uint8_t*>(GlobalLock(grown))) {
        // Clears from the old size on, so patterns beyond the old table are blank unless a changed
        // entry is copied over them below.
        if (old < size) std::memset(base + old, 0, size - old);
        GlobalUnlock(grown);
      }
      table = grown;
      count = g_work.capacity;
      // Reallocation may answer a different handle, so the document must be given the new one
      // together with its count.
      DocSet<uint32_t>(g_document, doc::kPatternTable, static_cast<uint32_t>(grown));
      DocSet<int16_t>(g_document, doc::kPatternCount, static_cast<int16_t>(count));
    } else {
      MessageBeep(0);
    }
  }
  if (table) {
    // Patterns that really fit, whatever the count says: 242 bytes hold 30. Taking off at most the
    // block's own size keeps the unsigned subtraction from wrapping when the block is smaller than
    // its header.
    const int fit = std::min<int>(count, static_cast<int>((GlobalSize(table) - std::min<DWORD>(GlobalSize(table), 2)) / 8));
    if (auto* base = static_cast<uint8_t*>(GlobalLock(table))) {
      for (int e = 1; e <= std::min(g_work.capacity, fit); ++e) {
        const uint8_t* w = tilebook::Entry(g_work, e);
        // Loaded patterns are copied as well as edited ones, since ReadPatternFile marks them
        // changed.
        if (w && (w[8] || w[9])) std::memcpy(base + 2 + 8 * (e - 1), w, 8);
      }
      GlobalUnlock(table);
    }
  }
  // Asked before EndDialog, while the palette is still there to answer. Item 7 is stored as 6, and
  // item 1 or no item as 0.
  const int item = static_cast<int>(SendMessage(g_editor.palette(), PM_CURRENT_CELL, 0, 0));
  DocSet<int16_t>(g_document, doc::kCurrentPattern, static_cast<int16_t>(std::max(item - 1, 0)));
  EndDialog(dialog, 1);
  if (HWND patterns = HostFindPaletteWindow(kPatternsPalette)) {
    HWND child = GetWindow(patterns, GW_CHILD);
    // The refresh goes to the palette's child window if it has one, otherwise to the window
    // itself. It comes after the table is written, so the redraw finds the new patterns.
    SendMessage(child ? child : patterns, PM_REFRESH, 0, 0);
  }
  int16_t attributes = 0;
  HostGetSetValue(HV_PALETTE_WINDOW, &attributes, kValueGet);
  if (attributes) {
    for (int control : {4, 3}) {
      if (HWND c = GetDlgItem(static_cast<HWND>(attributes), control)) HostReleaseControl(c);
    }
  }
}

// Moves each edge outward by `by`, or inward when it is negative; 16-bit coordinates are kept.
RECT Grown(RECT r, int by) {
  return RECT{static_cast<int16_t>(r.left - by), static_cast<int16_t>(r.top - by), static_cast<int16_t>(r.right + by),
              static_cast<int16_t>(r.bottom + by)};
}

void FrameCell(HWND palette, int item, bool selected) {
  RECT r{};
  SendMessage(palette, PM_CELL_RECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
  // PM_CELL_RECT answers a rectangle widened by one pixel in TilebookPalProc; this takes that
  // pixel off again. The second frame lies one pixel further in, so the mark is two pixels thick
  // and both states cover the same pixels, which lets one replace the other without redrawing the
  // pattern.
  r = Grown(r, -1);
  HDC dc = GetDC(palette);
  if (selected) {
    HBRUSH blue = CreateSolidBrush(kSelectedFrame);
    FrameRect(dc, &r, blue);
    r = Grown(r, -1);
    FrameRect(dc, &r, blue);
    DeleteObject(blue);
  } else {
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    r = Grown(r, -1);
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  ReleaseDC(palette, dc);
}

void DrawItem(int item, const PaletteCellDraw& draw) {
  HDC dc = static_cast<HDC>(draw.dc);
  // Widened by one pixel to match what PM_CELL_RECT answers.
  RECT r = Grown(RECT{draw.rect[0], draw.rect[1], draw.rect[2], draw.rect[3]}, 1);
  if (item == 1) {
    HGDIOBJ font = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    HostDrawTextInRect(dc, &r, "N", 1);
    SelectObject(dc, font);
    return;
  }
  const uint8_t* bits = tilebook::Entry(g_work, item - 1);
  if (!bits) return;
  HBRUSH brush = static_cast<HBRUSH>(HostPatternToBrush(bits));
  if (!brush) return;
  // Makes Windows set the brush origin afresh when the brush is next selected, so it must come
  // before SelectObject.
  UnrealizeObject(brush);
  HGDIOBJ old = SelectObject(dc, brush);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  // The brush has to be out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(brush);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  // Kept for Text and _toolmain, which need the module's instance to reach its resources.
  g_instance = instance;
  return 1;
}

DX_EXPORT intptr_t TilebookPalProc(HostWinHandle palette, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case PM_LAYOUT: {
      auto* rec = reinterpret_cast<PaletteRecord*>(lParam);
      if (rec) {
        // One cell more than the capacity, for "N". Rows round up: 121 cells take 13 rows of 10,
        // and 150 take 15. The default procedure then lays out from the filled record.
        const int cells = g_work.capacity + 1;
        const int16_t words[6] = {21, static_cast<int16_t>(cells), kColumns,
                                  static_cast<int16_t>((cells + kColumns - 1) / kColumns), kCell, kCell};
        std::copy(words, words + 6, rec->words);
      }
      return HostDefPaletteProc(palette, msg, wParam, lParam);
    }
    case PM_DRAW_CELL:
      if (lParam) DrawItem(static_cast<int>(wParam), *reinterpret_cast<const PaletteCellDraw*>(lParam));
      return 0;
    case PM_CLICK: {
      const int item = static_cast<int>(wParam);
      if (item == 0) return 0;
      if (item == 1) {
        MessageBeep(0);
        return 0;
      }
      // The last row can have room for more cells than there are entries; a click there changes
      // nothing.
      if (item > g_work.capacity + 1) return 0;
      // The default procedure handles the click first; then g_current moves, and only then is the
      // grid repainted, because it draws the entry g_current names.
      intptr_t r = HostDefPaletteProc(palette, msg, wParam, lParam);
      g_current = item - 1;
      g_editor.RepaintGrid();
      return r;
    }
    case PM_MARK_CELL:
    case PM_ACTIVATE:
      FrameCell(palette, static_cast<int>(wParam), true);
      return 0;
    case PM_UNMARK_CELL:
    case PM_DEACTIVATE:
      FrameCell(palette, static_cast<int>(wParam), false);
      return 0;
    case PM_CELL_RECT: {
      intptr_t r = HostDefPaletteProc(palette, msg, wParam, lParam);
      if (auto* rect = reinterpret_cast<RECT*>(lParam)) *rect = Grown(*rect, 1);
      return r;
    }
    default:
      return HostDefPaletteProc(palette, msg, wParam, lParam);
  }
}

DX_EXPORT BOOL TILEBOOKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  static const itemedit::DialogHooks kHooks = {
      kOk, kCancel, kInvert, kRestore, [](HWND dialog, LPARAM) { Init(dialog); }, &Store, &Restore,
      [] {
        // With the handle gone and g_current at 0, CurrentItem answers false, so a late repaint
        // finds no freed bytes.
        tilebook::FreeWorking(&g_work);
        g_current = 0;
      },
      [](HWND dialog, WPARAM wParam, LPARAM) -> BOOL {
        // Load and Save are this tool's own buttons; FALSE reports that a command was not handled
        // here.
        switch (static_cast<int>(wParam)) {
          case kLoad: Load(dialog); return TRUE;
          case kSave: Save(dialog); return TRUE;
          default: return FALSE;
        }
      }};
  return itemedit::DialogMessage(g_editor, kHooks, dialog, msg, wParam, lParam);
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  static const FARPROC kProcs[1] = {reinterpret_cast<FARPROC>(&TilebookPalProc)};
  itemedit::ToolMain(msg, pb, result, g_instance, "TILEBOOK", &TILEBOOKDLGPROC, kProcs, 1, &g_document);
}
