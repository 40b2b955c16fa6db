// The band iterator: how many bands a gradient gets on the output device, how far apart they lie
// and which colour each one has. The geometry of the bands is the method's (gradient_draw.h); the
// iterator is called once per band with the extent and the running position.
#pragma once

#include <cstdint>

#include "gradient_record.h"
#include "host/geometry.h"
#include "host/pen.h"
#include "host/procs.h"

namespace rampfill {

// What the iterator draws with, fetched by the caller for one rendering.
struct BandOutput {
  HostProc* drawProcs = nullptr;  // slots 3, 5 (colours) and 6 (pen)
  uint16_t dc = 0;                // the port's device context (0: none)
  const uint16_t* palette = nullptr;  // the document's 256 RGB triples, or null
  bool swatches = false;          // drawing palette swatches: banded as on the display
};

// Iterator state; a method resets it (firstBand) before its first band.
// The band size and increment are kept wider than the record's 16-bit band size and 16.16
// increment: an extent may reach the whole coordinate range (65,535 units), whose bands and
// positions do not fit 16 bits of whole units.
struct BandState {
  bool firstBand = true;
  int32_t bandSize = 0;
  int64_t increment = 0;  // 16.16
  bool cancelled = false;
};

// The most bands a gradient is drawn with.
constexpr int kMaxBands = 256;

// The technology the iterator bands for: -1 without a device context, 5 while host value 315 is
// set, else the device's.
int BandTechnology(uint16_t dc);

// Nearest palette entry by the sum of the absolute RGB differences; the lower index on a tie.
int NearestPaletteIndex(const uint16_t* palette, const ColorRecord& color);

// One band: false when the gradient is finished or was cancelled; otherwise the band colour is
// set (slots 5 and 3) and `position` (16.16 in 64 bits) advanced by the increment. `n` is the
// extent in whole units; the integer part of `position` is the band's offset.
bool NextBand(BandState& state, Settings& settings, const BandOutput& out, int32_t n, int64_t* position);

// A 16.16 value held in 64 bits, saturated to the 32 bits a Fixed argument holds.
Fixed SaturatedFixed(int64_t v);

// The colour of a two-colour interpolation at t (16.16), channel by channel in CMYK.
ColorRecord Interpolate(const ColorRecord& p, const ColorRecord& q, Fixed t);

}  // namespace rampfill
