// The message pump of the mouse-picking loops.
#pragma once

#include <cstdint>

#include "win/types.h"

namespace lineup {

// Takes messages (remove, no yield) until the queue is empty and then answers 1, translating and
// dispatching all but a left-button press, release or double-click (client or non-client) and
// Escape. When one of those is taken it is not dispatched: *result becomes 1 for the mouse
// message and 2 for Escape, and the answer is 0.
int16_t PumpUntilMouseOrEscape(int16_t* result);

// The message that ended the last pump (0 when none did), and the time it was posted.
UINT LastPumpMessage();
DWORD LastPumpTime();

}  // namespace lineup
