// The "Gradient Fill Manager" (dialog 100, FILLDLOGPROC) and "Save Setting" (dialog 101,
// SAVEDLOGPROC), and TM_OPEN_MANAGER: with a selection the manager's OK applies the settings to
// it; without one they become the manager's last settings.
#pragma once

#include <cstdint>

#include "windows.h"

DX_EXPORT BOOL FILLDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL SAVEDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace rampfill {

// The first time: method 1, using 2, rate 1, centre 1, red to blue, indices 1 and 10; also the
// manager's last settings.
void FirstTimeDefaults();
// Saved gradient `index` (1-based) into the current settings; false (the settings as they were)
// for no such item or one shorter than a record.
bool LoadSaved(int16_t index);
// TM_OPEN_MANAGER.
void OpenManager();

}  // namespace rampfill
