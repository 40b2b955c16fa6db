// Switches of the stroke services for tests (docs/host.md, "Strokes: bounds, curve fitting,
// solid feedback").
#pragma once

#include "hostapp/host.h"

namespace hostapp {

// HostTestState825 answers -1 (curve fitting refused) while this is on; 0 otherwise. Off when a
// host starts.
void SetCurveFittingRefused(Host& host, bool refused);
// The k-th HostFitCurves from now (1: the next) fails as out of memory: the list is left as it
// was and HostMemError answers -108. 0 cancels; a host starts with none pending.
void FailCurveFit(Host& host, int k);

}  // namespace hostapp
