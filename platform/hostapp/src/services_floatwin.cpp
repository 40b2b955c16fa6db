// Float windows: palettes a tool opens and closes itself (HostCreateFloatWindow and
// HostDestroyFloatWindow, not TM_OPEN_PALETTE), the services their procedures call while
// drawing and while the user presses a cell, the pop-up menu of a cell, and the scripted long
// press (`palette press N`).
//
// A float window is a palette window of palettes.cpp with the host's own title strip: its
// cells, their numbering, the hit test (PM_CELL_AT) and the active marks (PM_MARK_CELL,
// PM_UNMARK_CELL) are those of every palette.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bind.h"
#include "host/values.h"
#include "hostapp/workspace.h"
#include "dxwin/script.h"
#include "host/palette.h"
#include "palette_window.h"
#include "pipeline.h"
#include "user_shim.h"
#if DX_HAVE_USER
#include "win/gdi.h"
#endif

namespace hostapp {

#if DX_HAVE_USER
namespace {

// Dispatches until the script's actions are made. The queue may look empty once after the hand
// moved (the hand is slower than the loop), so only a second empty look in a row with actions
// left ends it: those are not the mouse's (a `menu` no pop-up took), and the script runner
// reports them.
void Pump() {
  MSG m{};
  int idle = 0;
  while (idle < 2) {
    if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      DispatchMessage(&m);
      idle = 0;
    } else if (dxwin::ScriptRemaining() == 0) {
      return;
    } else {
      ++idle;
    }
  }
}

}  // namespace

bool PressPaletteCell(Host&, HWND window, int cell, std::string* error) {
  RECT r{};
  if (!PaletteCellRect(window, cell, &r)) {
    if (error) *error = "the palette has " + std::to_string(PaletteCellCount(window)) + " cells";
    return false;
  }
  // The press comes first, the actions queued before the command are made while the button is
  // held (the palette's procedure polls the mouse through them), and the release comes last.
  std::vector<dxwin::Action> held = dxwin::ScriptPending();
  dxwin::Action press;
  press.kind = dxwin::ActionKind::Press;
  press.window = window;
  press.x = (r.left + r.right) / 2;
  press.y = (r.top + r.bottom) / 2;
  dxwin::Action release = press;
  release.kind = dxwin::ActionKind::Release;
  release.hasPoint = true;
  dxwin::ScriptClear();
  dxwin::ScriptAdd(press);
  for (const dxwin::Action& a : held) dxwin::ScriptAdd(a);
  dxwin::ScriptAdd(release);
  Pump();
  // An action that took the release (a pop-up answered with a mouse action) leaves the button
  // down: the user lets go all the same.
  if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) {
    dxwin::ScriptAdd(release);
    Pump();
  }
  return true;
}
bool FloatWindowScriptCommand(Host& host, const std::vector<std::string>& w, std::string* error) {
  if (w.size() != 2 || w[1].size() != 4) {
    *error = "floatwin SIGNATURE";
    return false;
  }
  uint32_t signature = 0;
  for (int i = 0; i < 4; ++i) signature |= static_cast<uint32_t>(static_cast<uint8_t>(w[1][static_cast<size_t>(i)])) << (8 * i);
  const int tool = host.FindTool(signature);
  HWND window = 0;
  for (const PaletteInfo& p : Palettes(host)) {
    if (p.tool == tool && tool >= 0) window = p.window;
  }
  if (!window) {
    *error = "no float window of " + w[1] + " is open";
    return false;
  }
  // The actions queued before the line are the user's hand over that window: its positions are
  // the window's client pixels while they are made.
  bool known = false;
  HWND drawing = static_cast<HWND>(ReadValue(CurrentState(), HV_DRAW_WINDOW, &known));
  dxwin::SetMouseReferenceWindow(window);
  Pump();
  dxwin::SetMouseReferenceWindow(drawing);
  return true;
}
#else
bool FloatWindowScriptCommand(Host&, const std::vector<std::string>&, std::string* error) {
  *error = "no windows in this build";
  return false;
}
bool PressPaletteCell(Host&, HWND, int, std::string* error) {
  if (error) *error = "no windows in this build";
  return false;
}
#endif

namespace {

using S = Host::State;

}  // namespace

void BindFloatWindows() {
  Bind<HostCreateFloatWindow>([](S& s, PaletteProc proc, int16_t x, int16_t y) -> HostWinHandle {
    if (!proc) {
      s.Fail(HostCreateFloatWindow.kNumber, "null window procedure");
      return 0;
    }
#if DX_HAVE_USER
    // One float window per procedure; asking again brings it to the front.
    if (HWND w = PaletteOfProc(proc)) {
      ShowWindow(w, SW_SHOWNORMAL);
      BringWindowToTop(w);
      return w;
    }
    return MakePaletteWindow(s, proc, 0, 0, s.CurrentTool(), true, x, y);
#else
    return 0;
#endif
  });
  Bind<HostDestroyFloatWindow>([](S& s, PaletteProc proc) {
#if DX_HAVE_USER
    if (HWND w = PaletteOfProc(proc)) DestroyWindow(w);
#endif
  });
  // Nothing to move or activate in the headless host: the window's default.
  Bind<HostDefFloatWindowProc>([](S& s, HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) -> intptr_t {
#if DX_HAVE_USER
    return DefWindowProc(window, msg, wParam, lParam);
#else
    return 0;
#endif
  });
  Bind<HostEraseBackground>([](S& s, HostWinHandle window, uintptr_t dc, int16_t zero) {
#if DX_HAVE_USER
    RECT r{};
    GetClientRect(window, &r);
    FillRect(static_cast<HDC>(dc), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
#endif
  });
  // A palette lays itself out again; any other window (the attribute palette a pop-up belongs
  // to, the main window): every palette window whose parent it is.
  Bind<HostPaletteRelayout>([](S& s, HostWinHandle window) {
#if DX_HAVE_USER
    if (RelayoutPalette(s, window)) return;
    for (HWND w : PaletteWindows()) {
      if (GetParent(w) == window) RelayoutPalette(s, w);
    }
#endif
  });
  // The headless host has no tool picker to bring forward; it checks the tool.
  Bind<HostPaletteToolNotify>([](S& s, int16_t tool) {
    if (tool < 0 || tool >= static_cast<int>(s.tools.size())) s.Fail(HostPaletteToolNotify.kNumber, "no tool " + std::to_string(tool));
  });
  // Cells in a square-ish grid: columns the rounded-up square root, rows what they need.
  Bind<HostPaletteGrid>([](S& s, int16_t count, int16_t* rows, int16_t* columns) {
    const int n = std::max<int>(count, 1);
    const int c = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
    const int r = (n + c - 1) / c;
    if (rows) *rows = static_cast<int16_t>(r);
    if (columns) *columns = static_cast<int16_t>(c);
  });
  Bind<HostPaletteMarkCell>([](S& s, HostWinHandle dc, int16_t y, int16_t x) { FramePaletteCell(dc, x, y); });
  // The mouse in screen pixels, x in the low word.
  Bind<HostGetMouseScreenPoint>([](S& s) -> int32_t {
#if DX_HAVE_USER
    POINT p{};
    GetCursorPos(&p);
    return static_cast<int32_t>(static_cast<uint16_t>(p.x) | static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16);
#else
    return 0;
#endif
  });
  // A palette cell's rectangle in screen pixels: left, top, right, bottom words.
  Bind<HostGetItemScreenRect>([](S& s, HostWinHandle window, int16_t item, void* rect) {
    if (!rect) {
      s.Fail(HostGetItemScreenRect.kNumber, "no rectangle");
      return;
    }
    RECT r{};
#if DX_HAVE_USER
    if (PaletteCellRect(window, item, &r)) {
      POINT a{r.left, r.top}, b{r.right, r.bottom};
      ClientToScreen(window, &a);
      ClientToScreen(window, &b);
      r = RECT{a.x, a.y, b.x, b.y};
    }
#endif
    std::memcpy(rect, &r, sizeof r);
  });
  // The pop-up at the point (x in the low word); the answer is the command chosen, 0 for none
  // (a script's `menu N` answers it).
  Bind<HostTrackPopupMenu>([](S& s, HostWinHandle menu, const void* point, const void* rect) -> int16_t {
#if DX_HAVE_USER
    int32_t at = 0;
    if (point) std::memcpy(&at, point, sizeof at);
    const size_t before = dxwin::Shown().menus.size();
    TrackPopupMenu(menu, 0, static_cast<int16_t>(at & 0xFFFF), static_cast<int16_t>((at >> 16) & 0xFFFF), 0, 0, nullptr);
    const auto& menus = dxwin::Shown().menus;
    // The record grows by the menu (or was trimmed to make room for it).
    return static_cast<int16_t>(menus.size() != before && !menus.empty() ? menus.back().chosen : 0);
#else
    return 0;
#endif
  });
  // HostClearFeedback: services_smartmouse.cpp (the tracked point's feedback lines).
  // Nothing to bring up to date in the headless host when the smart mouse goes off.
  Bind<HostCall730>([](S& s) {});
}

}  // namespace hostapp
