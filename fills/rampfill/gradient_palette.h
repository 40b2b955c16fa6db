// The "Gradients" palette (GradPaletteProc): a first cell "No Gradient" and one swatch per saved
// gradient, also the pop-up of control 10 of the attribute palette; and its swatch cache.
#pragma once

#include <cstdint>

#include "gradient_record.h"
#include "host/services.h"
#include "windows.h"

DX_EXPORT intptr_t GradPaletteProc(HostWinHandle window, uint16_t message, uintptr_t wParam, intptr_t lParam);

namespace rampfill {

constexpr uint32_t kSavedList = FourCC("FLDF");
constexpr uint32_t kOtherList = FourCC("DFLD");

// The module's instance (strings and the "No Gradient" bitmap), set at LibMain.
void SetModuleInstance(HINSTANCE instance);
HINSTANCE ModuleInstance();

// TM_INIT: the pop-up in control 10 of the attribute palette, when there is one.
void InstallPalette();
// TM_ATTRIBUTE_POPUP: control 10's value through HostSendPopupValue; 0 without a palette.
uint16_t AttributePopupValue(int16_t a, int16_t b);
// The swatches of `list` made afresh (after Save and Delete in the manager) or when missing or
// when host values 59 or 293 changed since they were made. The current settings are kept.
void EnsureSwatches(uint32_t list, bool forced);
// How many times the swatches were made (tests).
int SwatchBuilds();
// TM_QUIT, TM_RELEASE_CACHES, TM_RELEASE_ALL.
void ReleaseSwatches();

// A preview of the settings into a box of pixels of the drawing in force.
void PreviewInBox(const Settings& settings, const RECT& box);

// A saved item's record (its first 126 bytes); false for an item shorter than a record.
bool SavedItemRecord(HostHandle item, GradientRecord* record);

// The 1-based number of the first saved gradient equal to `settings` (the comparison of the
// saved items), 0 when none is; items shorter than a record never match.
int16_t MatchingSaved(const Settings& settings);

}  // namespace rampfill
