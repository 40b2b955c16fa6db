/*
 * Supplies the starting settings and the Fixed arithmetic for new sizes, working in 128-bit
 * integers and clamping to 32 bits only at the end.
 */
#include "scale_settings.h"

#include <algorithm>
#include <climits>

namespace scale {
namespace {

// num / den to nearest, halves away from zero (den != 0).
__int128 DivRound(__int128 num, __int128 den) {
  // The sign is set aside so that adding half the divisor rounds both signs alike: -5 / 2 becomes
  // (5 + 1) / 2 = 3, then -3.
  const bool negative = (num < 0) != (den < 0);
  const __int128 n = num < 0 ? -num : num, d = den < 0 ? -den : den;
  const __int128 q = (n + d / 2) / d;
  return negative ? -q : q;
}

Fixed Saturate(__int128 v) { return static_cast<Fixed>(std::clamp<__int128>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

ScaleSettings InitialSettings() {
  ScaleSettings s;
  for (int i = 0; i < 3; ++i) {
    s.percent[i] = kHundred;
    s.numerator[i] = kOne;
    s.denominator[i] = kOne;
  }
  return s;
}

Fixed RatioOf(Fixed numerator, Fixed denominator) {
  if (denominator == 0) return numerator < 0 ? INT32_MIN : INT32_MAX;
  return Saturate(DivRound(static_cast<__int128>(numerator) * kOne, denominator));
}

Fixed RatioSize(int64_t size, Fixed numerator, Fixed denominator) {
  if (denominator == 0) return size < 0 ? INT32_MIN : INT32_MAX;
  // Dividing first fixes the rounding: 300 at 2 / 3 gives 100, then 200. The quotient stays
  // unclamped because the numerator may bring it back into range.
  const __int128 quotient = DivRound(static_cast<__int128>(size) * kOne, denominator);
  return Saturate(DivRound(quotient * numerator, kOne));
}

LongRect KeepTopLeft(const LongRect& r, Fixed width, Fixed height) {
  LongRect out = r;
  out.right = Saturate(static_cast<__int128>(r.left) + width);
  out.bottom = Saturate(static_cast<__int128>(r.top) + height);
  return out;
}

}  // namespace scale
