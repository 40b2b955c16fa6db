// The palette windows of palettes.cpp, for the services that work on them from other files
// (services_floatwin.cpp: float windows, pop-up menus of a cell, the scripted long press).
#pragma once

#include <string>
#include <vector>

#include "host/services.h"
#include "state.h"
#include "user_shim.h"

namespace hostapp {

// A float window (HostCreateFloatWindow) has the host's own title strip of this height; the
// first layout word is the palette's and the host does not read it.
constexpr int kFloatTitleHeight = 12;

#if DX_HAVE_USER
// Makes a palette window for the procedure: set-up, layout, shown. 0 when the window cannot be made.
// A float window whose set-up gives its size (FloatWindowSetup) is put at screen (x, y) instead.
HWND MakePaletteWindow(Host::State& s, PaletteProc proc, int32_t value, int16_t kind, int tool, bool floating,
                       int x = 0, int y = 0);
#endif
HWND PaletteOfProc(PaletteProc proc);
bool PaletteCellRect(HWND window, int cell, RECT* out);
int PaletteCellCount(HWND window);
// Sends the palette its layout message again and sizes it to the new cells.
bool RelayoutPalette(Host::State& s, HWND window);
std::vector<HWND> PaletteWindows();
// The cell frame a palette procedure asks for while it draws a cell at (x, y).
void FramePaletteCell(HDC dc, int x, int y);
// services_floatwin.cpp: the user presses cell `cell` and holds the button through the actions
// queued before (a `wait`, the answer of the pop-up menu), then lets go.
bool PressPaletteCell(Host& host, HWND window, int cell, std::string* error);
// Script `floatwin SIG`: the mouse and key actions queued before the line are made over the float
// window of the tool (positions in its client pixels), its procedure taking them.
bool FloatWindowScriptCommand(Host& host, const std::vector<std::string>& words, std::string* error);

}  // namespace hostapp
