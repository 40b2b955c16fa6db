// Dashes, rulers and the host's own palettes, as tests and scripts reach them
// (platform/hostapp/src/services_dash.cpp; docs/host.md "Dashes and rulers").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/dash.h"
#include "host/object.h"
#include "hostapp/host.h"

namespace hostapp {

// The open document's dash table, 348 bytes.
std::vector<uint8_t> DashTableBytes(Host& host);
// The object's own dash; false when it carries none.
bool ObjectDashOf(Host& host, ObjectNumber object, DashRecord* out);
// Every HostSetStatusMode so far, in order.
std::vector<int16_t> StatusModes(Host& host);

// The host's palettes: Colors 260, Patterns 261, Pens 262, Dashes 263, Brushes 272.
// HostPaletteId answers the id a script word names (the title, any case, or the number), 0 for
// none; OpenHostPalette opens it (or brings it to the front) and answers its window.
int HostPaletteId(const std::string& word);
uint16_t OpenHostPalette(Host& host, int id, std::string* error);
// How often HostPaletteRefresh reached the palette with this id.
int PaletteRefreshes(Host& host, int id);

}  // namespace hostapp
