/*
 * Supplies the starting settings and the arithmetic that takes a duplication run from one copy to
 * the next; nothing here keeps state, so the caller passes each result back in as the next input.
 */
#include "repeat_settings.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace repeater {

DuplicationSettings DefaultSettings(const ColorRecord& black) {
  DuplicationSettings s{};
  s.copies = 5;
  s.offsetKind = kByLength;
  s.hDirection = 1;
  s.vDirection = 1;
  s.hOffset = 10 << 16;
  s.vOffset = 10 << 16;
  s.resizeKind = kResizeByLength;
  s.rotateCentre = 2;
  s.foreStep = kByPalette;
  s.backStep = kByPalette;
  s.foreStart = s.foreEnd = s.backStart = s.backEnd = black;
  s.fillStep = kFillByPalette;
  s.fillEndPercent = 100;
  return s;
}

int16_t NextPaletteIndex(int16_t index, int16_t start, int16_t end) {
  if (index == end) return start;
  return index >= 255 ? 0 : static_cast<int16_t>(index + 1);
}

int16_t NextFillPattern(int16_t pattern, int16_t start, int16_t end) {
  if (pattern == end) return start;
  // The remainder of a negative pattern is brought back to 0..119. Pattern 39 leads to 40, which
  // is passed over for 41, and 119 leads to 0 and so to 1.
  int next = (pattern + 1) % 120;
  if (next < 0) next += 120;
  if (next % 40 == 0) ++next;
  return static_cast<int16_t>(next);
}

int32_t ChannelStep(uint16_t start, uint16_t end, int copies) {
  if (copies < 2) return 0;
  // From 0 to 65535 over 5 copies the step is 16383, so the last copy gets 65532.
  return (static_cast<int32_t>(end) - static_cast<int32_t>(start)) / (copies - 1);
}

Fixed CopyMove(int32_t k, Fixed step, Fixed base) {
  const int64_t v = int64_t{k} * step + base;
  return static_cast<Fixed>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int16_t CopyAngle(int16_t angle, int32_t j, bool direction, bool documentSense) {
  int64_t a = int64_t{angle} * j;
  if (direction == documentSense) a = -a;
  a %= 360;
  if (a < 0) a += 360;
  return static_cast<int16_t>(a);
}

}  // namespace repeater
