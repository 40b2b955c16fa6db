// Which services the tools called, in order: for tests that check a sequence of calls (a change
// bracket, a status mode before it) that leaves nothing else behind to look at.
#pragma once

#include <vector>

#include "hostapp/host.h"

namespace hostapp {

// Starts (on) or stops tracing; either way the trace so far is forgotten.
void TraceServices(Host& host, bool on);
// The service numbers called since tracing started.
std::vector<int> TracedServices(Host& host);

}  // namespace hostapp
