// The Parallel Lines Manager: the dialog that edits a settings block (the lines, their pens,
// colours and dashes, the switches) with a live preview and the user's named settings.
#pragma once

#include <cstdint>

#include "windows.h"

namespace twinline {

// Runs the manager on `settings` (a block the dialog takes over; 0 loads the stored default item
// or the built defaults). OK answers the edited block, which the caller then owns (it may be
// another block than the one given, after a named setting was loaded); Cancel frees the block
// the dialog holds and answers 0.
uint32_t ManagerOpen(HINSTANCE instance, uint32_t settings);

}  // namespace twinline
