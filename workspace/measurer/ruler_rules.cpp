#include "ruler_rules.h"

#include <cstdint>

#include "host/services.h"

namespace measurer {

Levels LevelsOf(int16_t minor) {
  return Levels{static_cast<int16_t>(minor == 2 ? 3 : minor == 4 ? 2 : minor == 8 ? 1 : 0),
                static_cast<int16_t>(minor == 4 ? 1 : minor == 8 ? 2 : minor == 16 ? 3 : 0)};
}

bool MendScale(bool editedX, Fixed* x, Fixed* y) {
  if (*x <= 0 || *y <= 0) return false;
  const Fixed unitsLimit = HostLongToFixed(kMaxUnitsPerInch);
  const Fixed inchesLimit = HostLongToFixed(kMaxInchesPerUnit);
  if (HostFixedDivide(*y, *x) > unitsLimit) {
    if (editedX) *x = HostFixedDivide(*y, unitsLimit);
    else *y = HostFixedMultiply(*x, unitsLimit);
    return true;
  }
  if (HostFixedDivide(*x, *y) > inchesLimit) {
    // To the limit on this side, not to the far end of the other one.
    if (editedX) *x = HostFixedMultiply(*y, inchesLimit);
    else *y = HostFixedDivide(*x, inchesLimit);
    return true;
  }
  return false;
}

Fixed MajorFromMarker(int16_t pixels, Fixed unitLength, Fixed current) {
  if (unitLength <= 0) return current;  // nothing to measure the marker by
  if (pixels > HostFixedToShort(unitLength - unitLength / 4)) {
    // The nearest whole number of units: (floor(2x / L) + 1) / 2.
    const int64_t halves = 2 * (static_cast<int64_t>(pixels) << 16) / unitLength + 1;
    return HostLongToFixed(static_cast<int32_t>(halves / 2));
  }
  for (int16_t k = 2; k > 0 && k <= 16384; k = static_cast<int16_t>(k * 2)) {
    const Fixed v = unitLength / k;
    if (v == 0) break;
    if (pixels > HostFixedToShort(v - v / 4)) return HostFixedRatio(1, k);
  }
  return current;
}

}  // namespace measurer
