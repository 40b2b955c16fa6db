// Swatches: one 65 x 33 picture per named fill of a list, drawn once into an offscreen port and
// kept as bitmap bits, so that repainting a palette only copies bits.
//
// The cache is a zero-filled host block of 4 x n bytes for a list of n fills: entry i - 1 holds
// the handle of the bits of swatch i, or 0 when that swatch is missing (no memory, no port, no
// such fill). A missing swatch leaves its cell empty; nothing is ever shown to the user.
#pragma once

#include <cstdint>

#include "host/port.h"
#include "host/services.h"
#include "win/types.h"

namespace fills {

constexpr int16_t kSwatchWidth = 65;
constexpr int16_t kSwatchHeight = 33;

// DrawProcTable slots the swatch code uses: the drawing scale (two Fixed factors, horizontal
// then vertical) and the drawing origin (the document point at the device's top-left corner).
constexpr int kDrawSetScale = 27;   // (Fixed h, Fixed v)
constexpr int kDrawGetScale = 28;   // (Fixed* h, Fixed* v)
constexpr int kDrawSetOrigin = 31;  // (const LongPt*)
constexpr int kDrawGetOrigin = 32;  // (LongPt*)

using SetScaleProc = void (*)(Fixed h, Fixed v);
using GetScaleProc = void (*)(Fixed* h, Fixed* v);
using SetOriginProc = void (*)(const LongPt* origin);
using GetOriginProc = void (*)(LongPt* origin);

// Draws one fill's preview. Called between begin and end drawing of the port, after the swatch
// rectangle of the port's device context was filled white; `item` is the fetched list item (the
// caller frees it), `port` the host's port as it now is (drawing into the swatch bitmap).
class SwatchPreview {
 public:
  virtual ~SwatchPreview() = default;
  virtual void Draw(HostHandle item, PortRecord* port, const RECT& swatch) = 0;
};

// Builds the cache of list (`signature`, `list`); 0 when not even the cache block could be had.
// The port's failure leaves the cache all zero (and still returned). Calls HostBusyTick once per
// swatch.
HostHandle BuildSwatchCache(uint32_t signature, uint32_t list, SwatchPreview& preview);

// Draws swatch `item` (1-based) with its top-left pixel at (left, top) of the drawing in force
// (a palette cell inside the host's palette drawing bracket). Nothing for no cache, an item
// outside 1..n, a missing swatch, or a port that cannot be made.
void DrawSwatch(HostHandle cache, int16_t item, int16_t left, int16_t top);

// Frees every swatch and the cache block; 0 does nothing.
void FreeSwatchCache(HostHandle cache);

// The number of entries of a cache (its size / 4).
int32_t SwatchCount(HostHandle cache);

}  // namespace fills
