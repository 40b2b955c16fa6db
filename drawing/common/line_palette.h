// The frame of a drawing tool's line palette: the set-up and layout answers every such palette
// gives (the host's default first, then the tool's signature and title, or its cells in one row).
#pragma once

#include <cstdint>

#include "host/palette.h"
#include "host/services.h"
#include "windows.h"

namespace drawtools {

struct LinePaletteFrame {
  HINSTANCE instance;
  uint32_t signature;
  UINT titleString;  // at most 50 characters
  int16_t cells;     // in one row
};

// True (with the answer) for PM_SETUP and PM_LAYOUT; false for every other message.
bool LinePaletteFrameMessage(const LinePaletteFrame& frame, HostWinHandle window, uint16_t msg, uintptr_t wParam,
                             intptr_t lParam, intptr_t* answer);

}  // namespace drawtools
