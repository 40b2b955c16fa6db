// Host pieces of a tool's question dialogs and a few answers tests set (docs/host.md, "Name
// alerts, the 556-558 switches and window coordinates").
#pragma once

#include <cstdint>

#include "hostapp/host.h"

namespace hostapp {

// What HostTestState556, 557 or 558 (`service`) answers from now on for this host: 0 (the host's
// own answer, nothing in progress) unless a test sets it. Other service numbers are ignored.
void SetTestStateAnswer(Host& host, int service, int16_t answer);

}  // namespace hostapp
