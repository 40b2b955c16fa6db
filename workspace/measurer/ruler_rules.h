// The arithmetic of the ruler settings: the power-of-two levels of the minor divisions, the scale
// the two edits may hold, and the major division the marker's place gives. Fixed values through
// the host's arithmetic services.
#pragma once

#include <cstdint>

#include "host/geometry.h"

namespace measurer {

constexpr int32_t kMaxUnitsPerInch = 20000;  // y / x of a scale at most
constexpr int32_t kMaxInchesPerUnit = 445;   // x / y at most

struct Levels {
  int16_t a, b;
};
Levels LevelsOf(int16_t minorDivisions);

// A scale x in. = y units out of range gets the edited field mended: true then, with *x or *y
// (the edited one: `editedX`) brought to the limit; false when x and y (both above 0) fit.
bool MendScale(bool editedX, Fixed* x, Fixed* y);

// The major division for a marker `pixels` right of the ruler's zero, with `unitLength` the
// pixels of one unit at the start of the drag: whole and half units from three quarters of a
// unit on, 1/2, 1/4, ... below; `current` when the unit length is 0 or no fraction is reached.
Fixed MajorFromMarker(int16_t pixels, Fixed unitLength, Fixed current);

}  // namespace measurer
