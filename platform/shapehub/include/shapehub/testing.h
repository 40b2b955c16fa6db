// What tests see of the offscreen port stand-in: failure injection and the count of live ports.
#pragma once

#include "shapehub/offscreen_port.h"

namespace shapehub {

// The k-th port creation from now (1 = the next) fails as if no bitmap could be had; 0 cancels.
DX_SHAPEHUB_API_CPP void FailCreate(int k);
// The k-th call from now (1 = the next) of slot 15, 21, 83 or 69 fails; 0 cancels.
DX_SHAPEHUB_API_CPP void FailSlot(int slot, int k);
// Rendered blocks not yet released.
DX_SHAPEHUB_API_CPP int LiveBlocks();
// Ports created and not yet destroyed.
DX_SHAPEHUB_API_CPP int LivePorts();
// Ports created since the program started (each successful create counts once).
DX_SHAPEHUB_API_CPP int PortsCreated();

}  // namespace shapehub
