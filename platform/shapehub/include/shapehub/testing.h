// What tests see of the offscreen port stand-in: failure injection and the count of live ports.
#pragma once

#include "shapehub/offscreen_port.h"

namespace shapehub {

// The k-th port creation from now (1 = the next) fails as if no bitmap could be had; 0 cancels.
DX_SHAPEHUB_API_CPP void FailCreate(int k);
// The k-th call from now (1 = the next) of slot 15, 21, 83, 69, 4 or 71 fails; 0 cancels.
DX_SHAPEHUB_API_CPP void FailSlot(int slot, int k);
// Rendered blocks not yet released.
DX_SHAPEHUB_API_CPP int LiveBlocks();
// Ports created and not yet destroyed.
DX_SHAPEHUB_API_CPP int LivePorts();
// Ports created since the program started (each successful create counts once).
DX_SHAPEHUB_API_CPP int PortsCreated();

// A paint selection of `rect` (document units) over the bitmap object `picture`, as the paint
// tools leave one: the selection port's address at doc::kPaintSelection of the current document
// and host value 29 at 30. False when there is no document. ClearPaintSelection() ends it (value
// 29 back to 0); a test that made one clears it before its host goes.
DX_SHAPEHUB_API_CPP bool MakePaintSelection(int16_t picture, const LongRect& rect);
DX_SHAPEHUB_API_CPP void ClearPaintSelection();
// Calls of slot 93 since the program started.
DX_SHAPEHUB_API_CPP int SelectionsTaken();

}  // namespace shapehub
