// The hatch palette's procedure and its installation in the attribute palette.
#pragma once

#include <cstdint>

#include "host/services.h"
#include "windows.h"

DX_EXPORT intptr_t HatchPaletteProc(HostWinHandle window, uint16_t message, uintptr_t wParam, intptr_t lParam);

namespace hatch {

// TM_INIT: the procedure goes into control 11 of the attribute palette, when one is open.
void InstallPalette();
// TM_ATTRIBUTE_POPUP: the value of control 11's pop-up (HostSendPopupValue), 0 without a palette.
uint16_t AttributePopupValue(int16_t a, int16_t b);
// TM_RELEASE_CACHES, TM_RELEASE_ALL and TM_QUIT: the palette's swatches go.
void ReleasePaletteCaches();

// The Hatch Manager's swatches of the working list 'DPAT', which its pop-up's cells show: built
// (afresh) when the manager opens and after each save or delete, freed on Cancel, and on OK put
// in the place of the library's swatches (the working list has become the library).
void BuildWorkingCache();
void FreeWorkingCache();
void AdoptWorkingCache();
// The module's instance (its dialogs and strings).
HINSTANCE ModuleInstance();

}  // namespace hatch
