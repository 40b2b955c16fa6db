// The dialog of a bitmap item editor: an enlarged grid of the current item painted with the
// mouse, four arrow buttons rolling it, the palette of the set's items (a child palette of the
// host) and the module entry that runs the dialog. Each manager derives from Editor and tells it
// where the current item's bits are; everything the three dialogs do alike is here.
#pragma once

#include <cstdint>

#include "host/services.h"
#include "host/tool.h"
#include "item_bits.h"
#include "windows.h"

namespace itemedit {

// A manager's dialog: its control ids and grid sizes.
struct Design {
  int grid;           // the grid static
  int arrows[4];      // up, down, left, right
  int dividers[2];    // statics drawn as lines (0: none)
  int pitch;          // pixels from one cell to the next
  int cell;           // a cell's side
  int area;           // the grid's pixels that take the mouse
  bool asyncButton;   // the drag is polled with GetAsyncKeyState rather than HostButtonStillDown
  bool setIsBlack;    // a set bit shows black (patterns) or white (brushes, nozzles)
};

class Editor {
 public:
  explicit Editor(const Design& design) : design_(design) {}
  virtual ~Editor() = default;

  // The current item's bits; false when there is none to edit.
  virtual bool CurrentItem(Item* item) = 0;
  // The current item's palette number (1-based).
  virtual int CurrentNumber() const = 0;
  virtual void SetChanged(bool changed) = 0;

  // WM_INITDIALOG: the stock brushes and the arrow bitmaps; the palette at the origin control.
  bool Open(HWND dialog, int paletteOrigin, PaletteProc proc);
  // WM_DESTROY: the arrow bitmaps go (the palette goes with the dialog).
  void Close();

  HWND dialog() const { return dialog_; }
  HWND palette() const { return palette_; }

  // WM_PAINT: the grid, the dividers and the arrows.
  void Paint();
  void RepaintGrid();
  // The current item's cell of the palette drawn again.
  void RedrawCell() const;
  // WM_LBUTTONDOWN and WM_LBUTTONDBLCLK: TRUE when the editor took the press.
  BOOL ButtonDown(LPARAM point, bool doubleClick);
  // After a roll, Invert or Restore: grid and cell drawn again, the item marked.
  void Changed(bool changed);
  void Invert();

 private:
  RECT ControlRect(int id) const;
  void PaintGrid(HDC dc);
  void DrawArrow(HDC dc, int index, bool pressed);
  bool StillDown() const;
  POINT Cursor() const;
  bool CellAt(POINT p, int* column, int* row) const;
  void PaintCell(HDC dc, const Item& item, int column, int row);
  BOOL Paint(POINT p);
  BOOL TrackArrow(int index);

  Design design_;
  HWND dialog_ = 0;
  HWND palette_ = 0;
  HBRUSH black_ = 0;
  HBRUSH white_ = 0;
  HBITMAP arrows_[8] = {};
};

// What one manager's dialog adds to the shared editor: its button ids and what OK, Restore, set-up
// and teardown do there. Escape (IDCANCEL) is Cancel also where Cancel has an id of its own.
struct DialogHooks {
  int okId, cancelId, invertId, restoreId;
  void (*init)(HWND dialog, LPARAM lParam);
  void (*store)(HWND dialog);
  void (*restore)();
  // WM_DESTROY: the manager's working copies go; the editor closes after it.
  void (*destroy)();
  // The manager's other commands (0: none); answers TRUE when it took the command.
  BOOL (*command)(HWND dialog, WPARAM wParam, LPARAM lParam);
};

// The body of the three managers' dialog procedures: painting and the mouse go to `editor`,
// OK, Cancel, Invert and Restore are handled alike, the rest goes to the hooks.
BOOL DialogMessage(Editor& editor, const DialogHooks& hooks, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Moves the dialog so that its centre is the centre of `over` (the desktop when 0).
void CentreDialog(HWND dialog, HWND over);

// The module entry the three managers share: TM_OPEN_MANAGER and TM_MENU_COMMAND run the dialog
// `name` owned by HV_DIALOG_OWNER's window with the procedure instances made before and freed
// after (the init parameter points at the far addresses of `procs`), and answer its result. The
// document is read when the dialog opens; with none the dialog does not open. `document` gets it.
void ToolMain(int32_t msg, ToolParams* pb, int32_t* result, HINSTANCE instance, const char* name, DLGPROC dialogProc,
              FARPROC const* procs, int procCount, uint8_t** document);

// The rows of a dialog's far procedure addresses (the init parameter).
inline FARPROC InitProc(LPARAM lParam, int index) {
  return lParam ? reinterpret_cast<const FARPROC*>(lParam)[index] : nullptr;
}

}  // namespace itemedit
