// The picture a button-group binding names (HostBindDialogControl type 0x0100, its fourth
// argument) drawn on its button: the bitmap of the dialog's module when it has one, else the
// host's, centred on a white face; the checked button of the group shows it inverted.
#include "bind.h"
#include "user_shim.h"
#include "win/gdi.h"

namespace hostapp {

bool PaintPictureButton(Host::State& s, HostWinHandle dialog, HostWinHandle button, int bitmap) {
  if (bitmap <= 0) return false;
  auto instance = static_cast<HINSTANCE>(GetWindowWord(dialog, GWW_HINSTANCE));
  HBITMAP picture = instance ? LoadBitmap(instance, MAKEINTRESOURCE(bitmap)) : 0;
  if (!picture && s.hostInstance) picture = LoadBitmap(static_cast<HINSTANCE>(s.hostInstance), MAKEINTRESOURCE(bitmap));
  if (!picture) return false;  // no such picture: the button draws itself as it is
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(button, &ps);
  RECT r{};
  GetClientRect(button, &r);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  BITMAP info{};
  GetObject(picture, sizeof info, &info);
  int x = (r.right - r.left - info.bmWidth) / 2, y = (r.bottom - r.top - info.bmHeight) / 2;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, picture);
  BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(picture);
  if (SendMessage(button, BM_GETCHECK, 0, 0)) InvertRect(dc, &r);
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EndPaint(button, &ps);
  return true;
}

}  // namespace hostapp
