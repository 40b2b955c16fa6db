// The attribute palette's pop-ups as tests see them (docs/host.md, "Attribute palette").
#pragma once

#include <cstdint>

#include "host/services.h"
#include "hostapp/host.h"

namespace hostapp {

// The procedure a tool installed in control `control` of the attribute palette, or nullptr.
PaletteProc InstalledPopup(Host& host, uint16_t control);

}  // namespace hostapp
