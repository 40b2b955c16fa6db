// The host services the geometry engines call: the module's typed stubs, plus the one memory
// test every allocation and resize is followed by.
#pragma once

#include "host/services.h"

namespace dx::geom::host {

// Host value 266 is nonzero after an allocation or resize that failed.
inline bool MemoryFailed() { return HostGetValueShort(HV_266) != 0; }

}  // namespace dx::geom::host
