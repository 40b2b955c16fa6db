#include "pump.h"

#include "win/user.h"

namespace lineup {
namespace {

UINT g_last = 0;
DWORD g_lastTime = 0;

bool IsLeftButton(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK || m == WM_NCLBUTTONDOWN ||
         m == WM_NCLBUTTONUP || m == WM_NCLBUTTONDBLCLK;
}

}  // namespace

int16_t PumpUntilMouseOrEscape(int16_t* result) {
  g_last = 0;
  MSG m{};
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
    if (IsLeftButton(m.message)) {
      g_last = m.message;
      g_lastTime = m.time;
      *result = 1;
      return 0;
    }
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      g_last = m.message;
      g_lastTime = m.time;
      *result = 2;
      return 0;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return 1;
}

UINT LastPumpMessage() { return g_last; }
DWORD LastPumpTime() { return g_lastTime; }

}  // namespace lineup
