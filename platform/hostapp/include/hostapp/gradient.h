// Test and front-end controls of what the gradient fill meets on output: the answers of
// DrawProcTable slots 24 and 26 (the kinds of the current output).
#pragma once

#include <cstdint>
#include <vector>

#include "hostapp/host.h"

namespace hostapp {

// Slot 24 and slot 26 answer these until changed; 1 and 1 when the host starts. Output to a
// metafile or to a clip-path device answers 5.
void SetOutputKinds(Host& host, int16_t slot24, int16_t slot26);

// The host's cursors shown through HostSetCursor since the host started, in order.
std::vector<int16_t> CursorsShown(Host& host);

}  // namespace hostapp
