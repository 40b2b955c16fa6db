// The Color menu's blends and complements over the selected run of a colour set (first..last);
// names are left alone.
#pragma once

#include <cstdint>

#include "host/color.h"

namespace huebook {

// Fills the inner colours with steps from the first to the last in 17.15 fixed point, the
// divisor being the number of colours (the last inner one stops a step short of the end). All
// seven channels move; the inner colours' flags become exactly `flags` (COLOR_RGB or COLOR_CMYK).
// Nothing happens for fewer than three colours.
void BlendChannels(ColorSet* set, uint16_t flags);
// The same steps in hue, saturation and lightness through the host (the hue not wrapping); the
// inner colours become RGB colours with CMYK derived.
void BlendHsl(ColorSet* set);
// Red, green, blue, cyan, magenta and yellow of every selected colour turned to 65535 - v.
void Complement(ColorSet* set);
// True when the selection lies within the set and holds at least three colours.
bool CanBlend(const ColorSet& set);

}  // namespace huebook
