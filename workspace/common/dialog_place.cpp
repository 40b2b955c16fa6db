/*
 * Positions dialogs and draws divider lines in them; the drawing relies on the rectangle lookup,
 * which converts a control's screen corners to dialog coordinates.
 */
#include "dialog_place.h"

namespace dxws {

void CenterWindowOver(HWND window, HWND over) {
  RECT mine{}, other{};
  GetWindowRect(window, &mine);
  if (over) {
    GetWindowRect(over, &other);
  } else {
    GetWindowRect(GetDesktopWindow(), &other);
  }
  const int width = mine.right - mine.left, height = mine.bottom - mine.top;
  // Half the sum of two edges is their middle: over 100..500, a width of 200 gives (600 - 200) / 2
  // = 200, so 200..400.
  const int left = (other.left + other.right - width) / 2, top = (other.top + other.bottom - height) / 2;
  SetWindowPos(window, 0, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void GetDlgItemClientRect(HWND dialog, int control, RECT* rect) {
  *rect = RECT{};
  const HWND c = GetDlgItem(dialog, control);
  if (!c) return;
  GetWindowRect(c, rect);
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  ScreenToClient(dialog, &a);
  ScreenToClient(dialog, &b);
  *rect = RECT{a.x, a.y, b.x, b.y};
}

void DrawItemEdgeLine(HWND dialog, HDC dc, int control) {
  RECT r{};
  GetDlgItemClientRect(dialog, control, &r);
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveTo(dc, r.left, r.top);
  // A missing control leaves all zeros, so the line has no length and nothing is drawn.
  if (r.left != r.right) {
    LineTo(dc, r.right, r.top);
  } else {
    LineTo(dc, r.left, r.bottom);
  }
  SelectObject(dc, old);
}

}  // namespace dxws
