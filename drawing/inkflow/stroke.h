// The stroke of one TM_MOUSE_DOWN: the tool follows the pointer in its own message loop, shows
// each stretch at once and leaves the closed outline in the new object.
#pragma once

#include <cstdint>

#include "host/services.h"
#include "windows.h"

namespace inkflow {

constexpr int kStringLimit = 1003;  // "Pressure Pen Is Limited To 2000 Points"

// Draws the stroke into `object` with the settings in the block `settings` (its string 1003 from
// `instance`). A set-up that fails frees what it made and unloads the pen library.
// True when the object holds the stroke's outline; false when nothing was made of it (a click,
// or memory that ran out), and the object is to go.
bool DrawStroke(int16_t object, HostHandle settings, HINSTANCE instance);

}  // namespace inkflow
