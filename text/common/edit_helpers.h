// Small routines the dialogs of the text tools and of the scale tool share: a number's text with
// at most one '.', a rectangle from screen to a window's client coordinates, and the key filter of
// an edit that takes only a positive decimal number.
#pragma once

#include "windows.h"

namespace dxtext {

// The text holds fewer than two '.' characters (a null text counts as empty).
bool HasAtMostOneDot(const char* text);

// The rectangle's corners from screen to the window's client coordinates.
void RectScreenToClient(HWND window, RECT* rect);

// A character a positive decimal edit takes: a digit, '.' or backspace.
bool IsNumericKey(char c);

// The numeric edit's subclass: WM_CHAR of any other character beeps and is dropped; everything
// else goes to `previous`, the edit's procedure before the subclass.
LRESULT FilterNumericKey(WNDPROC previous, HWND edit, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace dxtext
