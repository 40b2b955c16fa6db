#include "inks/inks.h"

#include <algorithm>

namespace dx::inks {

uint16_t InterpolateChannel(uint16_t a, uint16_t b, Fixed t) {
  const int64_t lo = std::min(a, b);
  const int64_t range = static_cast<int64_t>(std::max(a, b)) - lo;
  const int64_t tt = b >= a ? t : kFixedOne - static_cast<int64_t>(t);
  if (tt >= 0 && tt <= kFixedOne) return static_cast<uint16_t>(lo + ((tt * range) >> 16));
  // Beyond the two colours: a coarser fraction so that the product stays small, then clamped.
  const int64_t v = (range * (tt >> 5) + lo * 2048) >> 11;
  return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

InkClass ClassifyInk(ColorRecord& ink, const uint16_t rgb[3]) {
  if (static_cast<int16_t>(ink.flags) >= 0) return kExtendedInk;
  const bool black = rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
  const bool white = rgb[0] == 0xFFFF && rgb[1] == 0xFFFF && rgb[2] == 0xFFFF;
  if (!black && !white) return kNoInk;
  ink = ColorRecord{};
  ink.flags = kInkRecordFlags;
  ink.red = rgb[0];
  ink.green = rgb[1];
  ink.blue = rgb[2];
  if (black) {
    ink.cyan = ink.magenta = ink.yellow = 0x8000;
    ink.black = 0xFFFF;
  }
  return kPlainInk;
}

void InterpolateInk(const ColorRecord& a, const ColorRecord& b, Fixed t, ColorRecord& out) {
  out.red = InterpolateChannel(a.red, b.red, t);
  out.green = InterpolateChannel(a.green, b.green, t);
  out.blue = InterpolateChannel(a.blue, b.blue, t);
  out.cyan = InterpolateChannel(a.cyan, b.cyan, t);
  out.magenta = InterpolateChannel(a.magenta, b.magenta, t);
  out.yellow = InterpolateChannel(a.yellow, b.yellow, t);
  out.black = InterpolateChannel(a.black, b.black, t);
}

}  // namespace dx::inks
