// The host's side of text drawn as outlines, for tests and scripts: the request the host sends
// the text-to-outline tool, the outline font engine it loads at start, and the switches tests
// use (docs/glyph-outlines.md).
#pragma once

#include <cstdint>
#include <string>

#include "host/geometry.h"
#include "hostapp/host.h"

namespace hostapp {

// One styled string to be drawn as outlines.
struct OutlineTextRequest {
  std::string text;
  LongPt pen{};                // start of the string on its baseline, document units
  std::string face = "Arial";  // the face selected into the port's device context
  int16_t font = -1;           // host font number for the run's measure; -1: the face's, else 1
  int16_t size = 12;           // points
  uint8_t style = 0;           // TEXT_STYLE_... bits
  int16_t mode = 1;            // 1 hollow, 2 filled
  uint16_t rgb[3] = {0, 0, 0};
};

// Sends TM_DRAW_TEXT_OUTLINE to the tool with signature 'bztx', with the face selected into the
// port's device context at the view's scale, and answers the object the tool made (out of every
// layer: the caller owns it), 0 when none, -1 with `error` when no such tool is loaded.
int16_t DrawTextAsOutlines(Host& host, const OutlineTextRequest& request, std::string* error);

// Whether a host loads the outline font engine (atm.dll) when it starts; on by default. A test
// that wants the engine absent turns it off before starting its host.
void SetOutlineFontEngine(bool present);
bool OutlineFontEngineLoaded();

// What HostGetWindowsVersion answers until the host stops (default 0x030A).
void SetWindowsVersion(Host& host, uint16_t version);

// Makes HostOpenObjectBuilder answer 0 (no builder) until turned off again or the host stops.
void FailObjectBuilder(Host& host, bool fail);

}  // namespace hostapp
