// The scale tool's settings (kept from one use of the dialog to the next), the range a factor
// must lie in, and the arithmetic of a new size that does not overflow on the way.
#pragma once

#include <cstdint>

#include "host/geometry.h"

namespace scale {

struct ScaleSettings {
  int16_t axes = 0;         // 0 both axes by row 1; else bit 0 horizontal (row 2), bit 1 vertical (row 3)
  int16_t percentForm = 1;  // 1 percentages, 0 ratios
  int16_t scalePen = 1;
  int16_t scaleText = 1;
  Fixed percent[3];
  Fixed numerator[3];
  Fixed denominator[3];
};

constexpr Fixed kOne = 0x10000;
constexpr Fixed kHundred = 100 * kOne;
constexpr Fixed kMinFactor = 66;          // 66 / 65536
constexpr Fixed kMaxFactor = 1000 * kOne;  // 1000.0

ScaleSettings InitialSettings();

// A factor (a percentage as typed, or a ratio) lies within [66 / 65536, 1000.0].
inline bool InRange(Fixed v) { return v >= kMinFactor && v <= kMaxFactor; }

// numerator / denominator rounded to nearest as the host's Fixed division rounds; saturated.
Fixed RatioOf(Fixed numerator, Fixed denominator);

// (size / denominator) x numerator, the quotient rounded as the host's Fixed division rounds and
// the product as its Fixed multiplication, both in 64 bits: only the result saturates (a 500-unit
// width over 0.01 times 0.01 stays 500).
Fixed RatioSize(int64_t size, Fixed numerator, Fixed denominator);

// The rectangle with its top-left kept and the new width and height, its right and bottom held
// at the edge of the coordinate range.
LongRect KeepTopLeft(const LongRect& r, Fixed width, Fixed height);

}  // namespace scale
