// The attribute palette's two colour controls (1 and 2 of HV_PALETTE_WINDOW): what each shows
// (330 HostShowColorInControl) and reading it back (332 HostGetPaletteControlColor); and the
// record of HostCall602, which this host only notes.
//
// A control shows one ColorRecord, kept whole (a named colour stays named); control 1 starts
// black and control 2 white, the fore and back colours of a new object. A control handle of 0
// is what a tool gets from GetDlgItem while no palette window is open: 330 does nothing then
// and 332 leaves the caller's record as it was. Any other window is not a colour control.
#include <cstring>

#include "bind.h"
#include "host/values.h"
#include "hostapp/mouseover.h"
#include "state.h"
#include "user_shim.h"
#if DX_HAVE_USER
#include "win/gdi.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

ColorRecord Default(int control) {
  ColorRecord c{};
  c.flags = COLOR_RGB;
  const uint16_t v = control == 2 ? 0xFFFF : 0;
  c.red = c.green = c.blue = v;
  c.black = static_cast<uint16_t>(0xFFFF - v);
  return c;
}

// 1 or 2 for the palette's colour controls, else 0.
int ColorControl(S& s, HostWinHandle control) {
#if DX_HAVE_USER
  bool known = false;
  HWND palette = static_cast<HWND>(ReadValue(s, HV_PALETTE_WINDOW, &known));
  if (!palette || !control) return 0;
  for (int id : {1, 2}) {
    if (GetDlgItem(palette, id) == static_cast<HWND>(control)) return id;
  }
#else
  (void)s;
  (void)control;
#endif
  return 0;
}

ColorRecord Shown(S& s, int control) {
  auto it = s.controlColors.find(control);
  return it != s.controlColors.end() ? it->second : Default(control);
}

#if DX_HAVE_USER
// The control's face: its colour inside a one-pixel black frame.
void PaintControl(HWND control, const ColorRecord& c) {
  RECT r{};
  GetClientRect(control, &r);
  HDC dc = GetDC(control);
  HBRUSH face = CreateSolidBrush(RGB(c.red >> 8, c.green >> 8, c.blue >> 8));
  FillRect(dc, &r, face);
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  DeleteObject(face);
  ReleaseDC(control, dc);
}
#endif

}  // namespace

std::vector<Call602> Calls602(Host&) { return CurrentState().calls602; }

void BindSwatches() {
  Bind<HostShowColorInControl>([](S& s, HostWinHandle control, int16_t, const ColorRecord* color) {
    if (!control) return;
    if (!color) return s.Fail(HostShowColorInControl.kNumber, "null colour record");
    const int id = ColorControl(s, control);
    if (!id) return s.Fail(HostShowColorInControl.kNumber, "window " + std::to_string(control) + " is not a colour control of the attribute palette");
    s.controlColors[id] = *color;
#if DX_HAVE_USER
    PaintControl(static_cast<HWND>(control), *color);
#endif
  });
  Bind<HostGetPaletteControlColor>([](S& s, HostWinHandle control, int16_t, ColorRecord* color) {
    if (!control) return;
    if (!color) return s.Fail(HostGetPaletteControlColor.kNumber, "null colour record");
    const int id = ColorControl(s, control);
    if (!id) return s.Fail(HostGetPaletteControlColor.kNumber, "window " + std::to_string(control) + " is not a colour control of the attribute palette");
    const ColorRecord c = Shown(s, id);
    std::memcpy(color, &c, sizeof c);
  });
  Bind<HostCall602>([](S& s, int16_t a, int32_t b, int32_t c) { s.calls602.push_back(Call602{a, b, c}); });
}

}  // namespace hostapp
