// The pen extension library, loaded by name while it is missing, and the pressure of a message.
#pragma once

#include <cstdint>

#include "windows.h"

namespace inkflow {

// Tries to load the library when it is not loaded (no error box when it is missing; freed again
// on a Windows older than 3.10).
void LoadPenLibrary();
void UnloadPenLibrary();
bool PenLibraryLoaded();
int16_t PenPressureIndex();
// The usable pressure of the message just taken (0: not a pen event, or no library).
int16_t PressureOf(const MSG& message);

}  // namespace inkflow
