/*
 * Runs a modal dialog in which a one-bit item is edited through an enlarged grid. ToolMain fetches
 * the document and starts the dialog, whose messages DialogMessage sends either to the Editor or
 * to the manager's hooks. The Editor holds no bits itself: it asks CurrentItem for them at each
 * operation, changes them in place, then redraws grid and palette cell and sets the changed mark.
 * Open has to come before drawing, since every control position is looked up through dialog_, and
 * Close ends the cycle at WM_DESTROY.
 */
#include "item_editor.h"

#include <algorithm>
#include <cstdlib>

#include "host/palette.h"
#include "host/services.h"
#include "host/values.h"

namespace itemedit {

namespace {

// The system's arrow bitmaps: up, down, left, right, then their pressed forms.
constexpr int kArrowBitmaps[8] = {OBM_UPARROW, OBM_DNARROW, OBM_LFARROW, OBM_RGARROW,
                                  OBM_UPARROWD, OBM_DNARROWD, OBM_LFARROWD, OBM_RGARROWD};
// The palette window's id in the dialog (no control of the three dialogs has it).
constexpr int16_t kPaletteId = 0x7F00;

}  // namespace

// Places the palette at the top-left corner of the origin control, in client coordinates. False
// means the palette window could not be made; dialog_ is set first because ControlRect searches
// it. An arrow that fails to load stays 0 and DrawArrow skips it.
bool Editor::Open(HWND dialog, int paletteOrigin, PaletteProc proc) {
  dialog_ = dialog;
  black_ = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  white_ = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  for (int i = 0; i < 8; ++i) arrows_[i] = LoadBitmap(0, MAKEINTRESOURCE(kArrowBitmaps[i]));
  RECT origin = ControlRect(paletteOrigin);
  palette_ = HostCreatePaletteWindow(proc, origin.left, origin.top, dialog, kPaletteId);
  return palette_ != 0;
}

// Zeroes each handle as it goes, so a second call finds nothing to delete, and RedrawCell returns
// early once palette_ is 0. The brushes are stock objects and are left alone.
void Editor::Close() {
  for (HBITMAP& b : arrows_) {
    if (b) DeleteObject(b);
    b = 0;
  }
  palette_ = 0;
  dialog_ = 0;
}

// GetWindowRect answers in screen coordinates, so both corners are converted to the dialog's
// client area. An id without a control gives an empty rectangle at 0, 0.
RECT Editor::ControlRect(int id) const {
  RECT r{};
  HWND control = GetDlgItem(dialog_, id);
  if (!control) return r;
  GetWindowRect(control, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(dialog_, &a);
  ScreenToClient(dialog_, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

// Cells start 3 pixels inside the grid control, which leaves room for the frame. With pitch 4 and
// cell 3, column 2 starts at 3 + 2 * 4 = 11 and fills pixels 11 to 13; pixel 14 stays as the gap.
void Editor::PaintCell(HDC dc, const Item& item, int column, int row) {
  RECT grid = ControlRect(design_.grid);
  const int x = grid.left + 3 + column * design_.pitch, y = grid.top + 3 + row * design_.pitch;
  RECT r{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + design_.cell),
         static_cast<int16_t>(y + design_.cell)};
  // Equality covers both polarities: a set bit is black when setIsBlack is true, a clear bit is
  // black when it is false.
  FillRect(dc, &r, GetBit(item, column, row) == design_.setIsBlack ? black_ : white_);
}

void Editor::PaintGrid(HDC dc) {
  Item item;
  if (!CurrentItem(&item)) return;
  // The grid shows as much of the item as its area holds (a nozzle of a document may be larger).
  const int fit = design_.area / design_.pitch;
  // An area of 132 at pitch 4 fits 33 cells, so a 40-pixel-wide item shows its first 33 columns.
  const int columns = std::min(item.width, fit), rows = std::min(item.height, fit);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) PaintCell(dc, item, column, row);
  }
  RECT grid = ControlRect(design_.grid);
  // The frame follows the cells shown, not the control's size. For 33 columns at pitch 4 its right
  // bound is 3 + 132 = 135, which is exclusive, so the line falls on pixel 134, right after the
  // last cell's 131 to 133.
  RECT frame{static_cast<int16_t>(grid.left + 1), static_cast<int16_t>(grid.top + 1),
             static_cast<int16_t>(grid.left + 3 + columns * design_.pitch),
             static_cast<int16_t>(grid.top + 3 + rows * design_.pitch)};
  FrameRect(dc, &frame, black_);
}

// The pressed forms lie four places after the normal ones, so index must be 0 to 3. The bitmap
// keeps its own size and is centred in the control.
void Editor::DrawArrow(HDC dc, int index, bool pressed) {
  HBITMAP bitmap = arrows_[index + (pressed ? 4 : 0)];
  if (!bitmap) return;
  BITMAP b{};
  GetObject(bitmap, sizeof b, &b);
  RECT r = ControlRect(design_.arrows[index]);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(dc, r.left + (r.right - r.left - b.bmWidth) / 2, r.top + (r.bottom - r.top - b.bmHeight) / 2, b.bmWidth,
         b.bmHeight, memory, 0, 0, SRCCOPY);
  // The arrow bitmap has to leave the memory DC, because Close deletes it later and a selected
  // bitmap must not be deleted.
  SelectObject(memory, old);
  DeleteDC(memory);
}

// BeginPaint validates the update region; without it Windows would keep sending WM_PAINT.
void Editor::Paint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(dialog_, &ps);
  PaintGrid(dc);
  for (int id : design_.dividers) {
    if (!id) continue;
    // A divider is a static of no width (a vertical line) or of no height (a horizontal one).
    RECT r = ControlRect(id);
    if (r.right <= r.left) r.right = static_cast<int16_t>(r.left + 1);
    if (r.bottom <= r.top) r.bottom = static_cast<int16_t>(r.top + 1);
    FillRect(dc, &r, black_);
  }
  for (int i = 0; i < 4; ++i) DrawArrow(dc, i, false);
  EndPaint(dialog_, &ps);
}

void Editor::RepaintGrid() {
  HDC dc = GetDC(dialog_);
  PaintGrid(dc);
  ReleaseDC(dialog_, dc);
}

// The palette first fills in the cell's place, and the DC is added to that same record before the
// draw request. A zero answer to PM_CELL_PLACE ends the work with nothing drawn.
void Editor::RedrawCell() const {
  if (!palette_) return;
  const int item = CurrentNumber();
  PaletteCellDraw draw{};
  if (!SendMessage(palette_, PM_CELL_PLACE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&draw))) return;
  HDC dc = GetDC(palette_);
  draw.dc = static_cast<uint16_t>(dc);
  SendMessage(palette_, PM_DRAW_CELL, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&draw));
  ReleaseDC(palette_, dc);
  // The cell is the selected one: it shows the mark again.
  SendMessage(palette_, PM_MARK_CELL, static_cast<WPARAM>(item), 0);
}

void Editor::Changed(bool changed) {
  RepaintGrid();
  RedrawCell();
  SetChanged(changed);
}

// Padding bits past the item's width flip too, since whole bytes are complemented; the grid does
// not show them.
void Editor::Invert() {
  Item item;
  if (!CurrentItem(&item)) return;
  InvertItem(item);
  Changed(true);
}

bool Editor::StillDown() const {
  if (!design_.asyncButton) return HostButtonStillDown() != 0;
  // The mouse messages of the drag are the loop's own: taking one lets the hand go on.
  MSG m;
  PeekMessage(&m, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE);
  // The top bit tells whether the button is down at this moment; the rest of the answer is masked
  // off.
  return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
}

POINT Editor::Cursor() const {
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(dialog_, &p);
  return p;
}

// Tests against the mouse area, not the item's size, so callers still have to compare the cell
// with width and height. Negative offsets are refused before the division, which would round -1 /
// 4 to column 0. At pitch 4 an offset of 9 is column 2.
bool Editor::CellAt(POINT p, int* column, int* row) const {
  RECT grid = ControlRect(design_.grid);
  const int x = p.x - grid.left - 3, y = p.y - grid.top - 3;
  if (x < 0 || y < 0 || x >= design_.area || y >= design_.area) return false;
  *column = x / design_.pitch;
  *row = y / design_.pitch;
  return true;
}

// FALSE means the press was outside the grid, and ButtonDown then tries the arrows. A press on the
// grid but past the item is taken without painting.
BOOL Editor::Paint(POINT p) {
  int column = 0, row = 0;
  if (!CellAt(p, &column, &row)) return FALSE;
  Item item;
  if (!CurrentItem(&item)) return TRUE;
  if (column >= item.width || row >= item.height) return TRUE;
  // The first cell decides: the drag paints the opposite of its pixel over every cell it passes.
  const bool value = !GetBit(item, column, row);
  HDC dc = GetDC(dialog_);
  // No cell is at -1, so the first paintAt is not mistaken for a repeat.
  int lastColumn = -1, lastRow = -1;
  // Skips a cell equal to the last one painted, as many mouse places fall into one cell. The item
  // is fetched again for each new cell, so no bits pointer is carried across RedrawCell's messages
  // to the palette.
  auto paintAt = [&](POINT at) {
    int c = 0, r = 0;
    if (!CellAt(at, &c, &r) || (c == lastColumn && r == lastRow)) return;
    lastColumn = c;
    lastRow = r;
    if (!CurrentItem(&item) || c >= item.width || r >= item.height) return;
    PutBit(item, c, r, value);
    PaintCell(dc, item, c, r);
    RedrawCell();
  };
  paintAt(p);
  POINT last = p;
  while (StillDown()) {
    // The mouse moves faster than the loop polls: the cells between two places it was seen
    // are passed too.
    const POINT now = Cursor();
    const int dx = now.x - last.x, dy = now.y - last.y;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    // Walks one pixel at a time along the longer axis. From (10,10) to (14,12) there are 4 steps:
    // (11,10), (12,11), (13,11), (14,12). An unmoved mouse gives 0 steps, which also avoids
    // dividing by zero.
    for (int i = 1; i <= steps; ++i) {
      paintAt(POINT{static_cast<int16_t>(last.x + dx * i / steps), static_cast<int16_t>(last.y + dy * i / steps)});
    }
    last = now;
  }
  ReleaseDC(dialog_, dc);
  SetChanged(true);
  return TRUE;
}

// Polls until the button is up, redrawing the arrow just when the cursor crosses its edge.
BOOL Editor::TrackArrow(int index) {
  RECT r = ControlRect(design_.arrows[index]);
  HDC dc = GetDC(dialog_);
  bool inside = true;
  DrawArrow(dc, index, true);
  while (StillDown()) {
    bool now = PtInRect(&r, Cursor()) != 0;
    if (now != inside) DrawArrow(dc, index, now);
    inside = now;
  }
  // Where the button went up decides: a release outside the arrow rolls nothing.
  inside = PtInRect(&r, Cursor()) != 0;
  DrawArrow(dc, index, false);
  ReleaseDC(dialog_, dc);
  if (!inside) return TRUE;
  Item item;
  if (!CurrentItem(&item)) return TRUE;
  // The order must match Design::arrows and kArrowBitmaps, since one index serves all three: 2 is
  // the left arrow, its bitmaps 2 and 6, and Roll::kLeft.
  static constexpr Roll kRolls[4] = {Roll::kUp, Roll::kDown, Roll::kLeft, Roll::kRight};
  RollItem(item, kRolls[index]);
  Changed(true);
  return TRUE;
}

BOOL Editor::ButtonDown(LPARAM point, bool doubleClick) {
  POINT p{static_cast<int16_t>(LOWORD(point)), static_cast<int16_t>(HIWORD(point))};
  // A double click skips the grid, so its second press does not flip a cell back, but it still
  // reaches the arrows: two quick clicks there roll twice.
  if (!doubleClick && Paint(p)) return TRUE;
  for (int i = 0; i < 4; ++i) {
    RECT r = ControlRect(design_.arrows[i]);
    if (PtInRect(&r, p)) return TrackArrow(i);
  }
  return FALSE;
}

// Half the dialog's size is taken from the middle of `over`: 200 wide over 0 to 640 gives x = 320
// - 100 = 220.
void CentreDialog(HWND dialog, HWND over) {
  RECT d{}, o{};
  GetWindowRect(dialog, &d);
  GetWindowRect(over ? over : GetDesktopWindow(), &o);
  const int w = d.right - d.left, h = d.bottom - d.top;
  const int x = (o.left + o.right) / 2 - w / 2, y = (o.top + o.bottom) / 2 - h / 2;
  SetWindowPos(dialog, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// TRUE tells the dialog manager that the message was handled, FALSE leaves it to the default
// handling.
BOOL DialogMessage(Editor& editor, const DialogHooks& hooks, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      hooks.init(dialog, lParam);
      return TRUE;
    case WM_PAINT:
      editor.Paint();
      return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return editor.ButtonDown(lParam, msg == WM_LBUTTONDBLCLK);
    case WM_COMMAND: {
      const int id = static_cast<int>(wParam);
      if (id == hooks.okId) {
        // Ending the dialog is left to the store hook, unlike Cancel, which ends it here with
        // result 0.
        hooks.store(dialog);
        return TRUE;
      }
      if (id == hooks.cancelId || id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (id == hooks.invertId) {
        editor.Invert();
        return TRUE;
      }
      if (id == hooks.restoreId) {
        hooks.restore();
        return TRUE;
      }
      return hooks.command ? hooks.command(dialog, wParam, lParam) : FALSE;
    }
    case WM_DESTROY:
      hooks.destroy();
      editor.Close();
      return TRUE;
    default:
      return FALSE;
  }
}

// With no document the result stays 0. Otherwise it is the value given to EndDialog.
void ToolMain(int32_t msg, ToolParams* pb, int32_t* result, HINSTANCE instance, const char* name, DLGPROC dialogProc,
              FARPROC const* procs, int procCount, uint8_t** document) {
  *result = 0;
  switch (msg) {
    case TM_INIT:
      dx::host::SetHostDispatch(pb->hostDispatch);
      pb->toolData = 0;
      return;
    case TM_OPEN_MANAGER:
    case TM_MENU_COMMAND: {
      dx::host::SetHostDispatch(pb->hostDispatch);
      // The document of the moment: one opened since TM_INIT is the one the user edits.
      *document = nullptr;
      HostGetSetValue(HV_DOCUMENT, document, kValueGet);
      if (!*document) return;
      // Entries beyond procCount stay null, so InitProc answers null for them. The array can live
      // on the stack because DialogBoxParam returns after the dialog has ended; the instances are
      // freed after that.
      FARPROC instances[4] = {};
      const int n = std::min(procCount, 4);
      for (int i = 0; i < n; ++i) instances[i] = MakeProcInstance(procs[i], instance);
      FARPROC dialogInstance = MakeProcInstance(reinterpret_cast<FARPROC>(dialogProc), instance);
      int16_t owner = 0;
      HostGetSetValue(HV_DIALOG_OWNER, &owner, kValueGet);
      *result = static_cast<int16_t>(DialogBoxParam(instance, name, static_cast<HWND>(owner),
                                                    reinterpret_cast<DLGPROC>(dialogInstance),
                                                    reinterpret_cast<LPARAM>(instances)));
      FreeProcInstance(dialogInstance);
      for (int i = 0; i < n; ++i) FreeProcInstance(instances[i]);
      return;
    }
    default:
      return;  // TM_QUIT and the rest: nothing to do
  }
}

}  // namespace itemedit
