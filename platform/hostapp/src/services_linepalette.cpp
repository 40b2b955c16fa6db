// Line palettes: floating palettes of a row of item pictures, one of them current, that a tool
// offers for one of its settings (the kind of line it draws). The tool registers an ordinary
// palette (HostRegisterPaletteProc) whose procedure hands everything it does not handle to
// HostLinePaletteDefProc; the host lays the items out, draws each from the picture the
// procedure gives (PM_LINE_PICTURE), marks the current one (PM_LINE_CURRENT) and reports a
// click (PM_LINE_CHOSEN). docs/host.md, "Line palettes".
#include <algorithm>
#include <initializer_list>

#include "bind.h"
#include "host/palette.h"
#include "user_shim.h"
#if DX_HAVE_USER
#include "win/gdi.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

// An item's cell: the 25 x 17 picture with a 2-pixel margin; the title strip above the row.
constexpr int16_t kLineTitle = 12;
constexpr int16_t kLineCellWidth = 29;
constexpr int16_t kLineCellHeight = 21;

intptr_t Call(int number, std::initializer_list<intptr_t> args) {
  return Dispatch(number, args.begin(), static_cast<int>(args.size()));
}

#if DX_HAVE_USER
// The item's picture centred in its cell; the current item inverted.
void DrawItem(HWND window, int item, const RECT& cell) {
  HDC dc = GetDC(window);
  if (!dc) return;
  FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (HBITMAP bits = static_cast<HBITMAP>(SendMessage(window, PM_LINE_PICTURE, static_cast<WPARAM>(item), 0))) {
    BITMAP info{};
    GetObject(bits, sizeof info, &info);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bits);
    const int x = cell.left + std::max(0, (cell.right - cell.left - info.bmWidth) / 2);
    const int y = cell.top + std::max(0, (cell.bottom - cell.top - info.bmHeight) / 2);
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bits);
  }
  if (SendMessage(window, PM_LINE_CURRENT, 0, 0) == item) InvertRect(dc, &cell);
  ReleaseDC(window, dc);
}
#endif

}  // namespace

void BindLinePalettes() {
  Bind<HostLinePaletteDefProc>([](S& s, HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) -> intptr_t {
    switch (msg) {
      case PM_LAYOUT: {
        // The cell size and the title strip; the procedure says how many items, across and down.
        if (auto* rec = reinterpret_cast<PaletteRecord*>(lParam)) {
          rec->words[kPaletteLayoutTitle] = kLineTitle;
          rec->words[kPaletteLayoutCellWidth] = kLineCellWidth;
          rec->words[kPaletteLayoutCellHeight] = kLineCellHeight;
        }
        return 0;
      }
#if DX_HAVE_USER
      case PM_DRAW_CELL:
        if (lParam) DrawItem(window, static_cast<int>(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
      case PM_CLICK:
        SendMessage(window, PM_LINE_CHOSEN, wParam, 0);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
#endif
      case PM_LINE_CURRENT:
      case PM_LINE_CHOSEN:
      case PM_LINE_PICTURE:
        return 0;
      default:
        return Call(HostDefPaletteProc.kNumber, {static_cast<intptr_t>(window), msg, static_cast<intptr_t>(wParam), lParam});
    }
  });
  // The tool's private block (its toolData) by its signature, 0 when no such tool is loaded: a
  // line palette finds the setting it shows there.
  Bind<HostGetLinePaletteData>([](S& s, uint32_t signature) -> HostHandle {
    const int tool = s.self->FindTool(signature);
    if (tool < 0) return 0;
    const ToolParams* pb = s.tools[static_cast<size_t>(tool)].params.get();
    return pb ? pb->toolData : 0;
  });
  // The attribute palette asks for the tool's line palette: the palette is opened (or brought
  // to the front) as TM_OPEN_PALETTE would open it; the answer is its window.
  Bind<HostAttachPaletteProc>([](S& s, PaletteProc proc, intptr_t msgArg) -> intptr_t {
    if (!proc) {
      s.Fail(HostAttachPaletteProc.kNumber, "null palette procedure");
      return 0;
    }
    return Call(HostRegisterPaletteProc.kNumber, {reinterpret_cast<intptr_t>(proc), 0, -3, 0});
  });
}

}  // namespace hostapp
