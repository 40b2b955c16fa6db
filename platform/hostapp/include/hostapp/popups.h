// The attribute palette's pop-ups as tests see them (docs/host.md, "Attribute palette").
#pragma once

#include <cstdint>

#include "dxwin/gdi_record.h"
#include "host/services.h"
#include "hostapp/host.h"

namespace hostapp {

// The procedure a tool installed in control `control` of the attribute palette, or nullptr.
PaletteProc InstalledPopup(Host& host, uint16_t control);
// The last pop-up opened (`popup N M`) as it was on the screen when the cell was picked.
dxwin::Picture LastPopupPicture(Host& host);
// The button (control window) of control `control`, 0 when the palette has none.
HostWinHandle PopupButton(Host& host, uint16_t control);

}  // namespace hostapp
