// The host's DOS date and time (HostGetDosDateTime, docs/host.md "Number text, the dash table by
// index, the error report and the DOS clock").
#pragma once

#include <cstdint>

#include "hostapp/host.h"

namespace hostapp {

// From now on HostGetDosDateTime answers this date and time (DOS-packed) for this host, whatever
// the virtual clock says; date 0 lets the clock run again. Tests whose files carry a time stamp
// set it, so the file does not change when the host's start takes longer.
void SetDosClock(Host& host, uint16_t date, uint16_t time);

}  // namespace hostapp
