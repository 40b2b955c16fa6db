// The fill palettes that are pop-ups of the attribute palette (hatch patterns, gradients): the
// messages their procedures hear, the cell request of 1036, and the answers the two give alike.
// A palette handles its own messages (set-up, refresh, layout, paint, cells, button, value,
// pick) and passes the rest to PopupPaletteDefault.
#pragma once

#include <cstdint>
#include <string>

#include "host/palette.h"
#include "host/services.h"
#include "windows.h"

namespace fills {
namespace popup {

constexpr uint16_t kPmSetup = 1024, kPmRefresh = 1026, kPmToolQuery = 1029, kPmActivate = 1030,
                   kPmLayout = 1034, kPmPaint = 1035, kPmDrawCell = 1036, kPmCurrentCell = 1045,
                   kPmCellFrame = 1047, kPmButton = 1052, kPmValue = 1055, kPmPick = 1056, kPmGetWord = 1057,
                   kPmSetWord = 1058;

#pragma pack(push, 1)
// 1036's lParam: the cell and the DC to draw it in.
struct CellRequest {
  RECT cell;
  uint16_t dc;
};
#pragma pack(pop)

}  // namespace popup

// Installs `proc` as the pop-up of control `control` of the attribute palette (nothing without
// one), for the host module; `descriptor` is the pop-up's four words.
void InstallPopupPalette(PaletteProc proc, const int16_t* descriptor, int16_t control);

// The value the pop-up of the attribute palette's control `control` answers; 0 without one.
uint16_t AttributePopupValue(int16_t control, int16_t a, int16_t b);

// The six layout words of a pop-up of `count` cells: cells 67 x 35, three a row (fewer when
// there are fewer cells) and rows enough for all.
void WritePopupLayout(int16_t* w, int16_t count);

// The set-up (1024) of a pop-up palette: the host's answer, then the palette's kind, its tool's
// signature and its title (at most 50 characters) in the record.
intptr_t PopupPaletteSetup(HostWinHandle window, uintptr_t wParam, intptr_t lParam, int16_t kind,
                           uint32_t signature, const std::string& title);

// What both pop-up palettes answer alike: the tool query and activation for the tool
// `signature`, the current cell's mark (a shadow along its bottom and right edges), the cell
// frame grown by a pixel, the word get and set; everything else goes to HostDefPaletteProc.
intptr_t PopupPaletteDefault(uint32_t signature, HostWinHandle window, uint16_t message, uintptr_t wParam,
                             intptr_t lParam);

}  // namespace fills
