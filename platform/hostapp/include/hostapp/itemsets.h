// The bitmap item sets as tests see them: the host's brushes and what the managers told the host.
#pragma once

#include <cstdint>
#include <vector>

#include "hostapp/host.h"

namespace hostapp {

// Brush entry index (0 .. 39): 32 bytes of 16 x 16 bits (set bit white) and a word; null past them.
const uint8_t* BrushEntry(Host& host, int index);
// The brushes HostBrushRect was told about, in order.
std::vector<int> BrushRects(Host& host);
// Calls of HostBristlesOp261 and HostNozzlesOp262.
int BristlesOps(Host& host);
int NozzlesOps(Host& host);

}  // namespace hostapp
