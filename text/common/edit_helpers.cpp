/*
 * Stateless helpers for dialog code: one checks a finished text, one converts a rectangle corner
 * by corner, and one screens typed characters before the edit's earlier procedure gets them.
 */
#include "edit_helpers.h"

namespace dxtext {

bool HasAtMostOneDot(const char* text) {
  int dots = 0;
  for (const char* p = text; p && *p; ++p) dots += *p == '.';
  return dots < 2;
}

void RectScreenToClient(HWND window, RECT* rect) {
  if (!rect) return;
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  ScreenToClient(window, &a);
  ScreenToClient(window, &b);
  *rect = RECT{static_cast<decltype(rect->left)>(a.x), static_cast<decltype(rect->top)>(a.y),
               static_cast<decltype(rect->right)>(b.x), static_cast<decltype(rect->bottom)>(b.y)};
}

bool IsNumericKey(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '\b'; }

LRESULT FilterNumericKey(WNDPROC previous, HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Each key is judged alone, so a second '.' passes here; HasAtMostOneDot judges the whole text.
  if (msg == WM_CHAR && !IsNumericKey(static_cast<char>(wParam))) {
    MessageBeep(0);
    return 0;
  }
  return CallWindowProc(previous, edit, msg, wParam, lParam);
}

}  // namespace dxtext
