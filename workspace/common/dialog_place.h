// Three small dialog routines: a window centred over another (or the desktop), a control's
// rectangle in its dialog's client coordinates, and the black line a dialog draws along a
// control of no height (or no width) to divide its parts.
#pragma once

#include "windows.h"

namespace dxws {

// Moves `window` (size kept, not repainted) so that its centre lies on the centre of `over`, or
// of the desktop when `over` is 0.
void CenterWindowOver(HWND window, HWND over);
// The control's window rectangle in the dialog's client coordinates; all 0 without the control.
void GetDlgItemClientRect(HWND dialog, int control, RECT* rect);
// Along the control's top edge, or its left edge when it has no width, in the stock black pen.
void DrawItemEdgeLine(HWND dialog, HDC dc, int control);

}  // namespace dxws
