// The look of an intermediate object: pen size, pen and fill patterns, fore and back colours,
// each a fraction of the way from A's to B's through the colour rate curve.
#include <algorithm>
#include <cstring>

#include "host/color.h"
#include "host/object.h"
#include "host/services.h"
#include "inks/inks.h"
#include "morpher.h"

namespace morpher {
namespace {

constexpr uint8_t kLastPattern = 153;
constexpr uint8_t kClearCode = 154;  // the pattern of eight 0x00 rows
constexpr uint8_t kSolidCode = 254;  // the pattern of eight 0xFF rows

using dx::inks::InterpolateChannel;

// An index beyond the host's patterns, or one of the two plain patterns.
bool IsSpecial(uint8_t pattern, uint8_t* code) {
  *code = pattern;
  if (pattern > kLastPattern) return true;
  uint8_t rows[8] = {};
  HostGetPaletteColor(rows, pattern);
  const bool clear = std::all_of(rows, rows + 8, [](uint8_t r) { return r == 0x00; });
  const bool solid = std::all_of(rows, rows + 8, [](uint8_t r) { return r == 0xFF; });
  if (clear) *code = kClearCode;
  if (solid) *code = kSolidCode;
  return clear || solid;
}

// A pen size as 16.16: the signed integer byte and the fraction byte above it.
Fixed PenSize(int8_t whole, uint8_t fraction) {
  return static_cast<Fixed>(static_cast<uint32_t>(static_cast<int32_t>(whole)) << 16 | uint32_t{fraction} << 8);
}

void SetPenSize(Fixed v, int8_t& whole, uint8_t& fraction) {
  if (v < 0) v = 0;  // a pen extrapolated past nothing has no size
  whole = static_cast<int8_t>((v >> 16) & 0xFF);
  fraction = static_cast<uint8_t>((v >> 8) & 0xFF);
}

Fixed Lerp(Fixed a, Fixed b, Fixed t) {
  return static_cast<Fixed>(a + static_cast<int64_t>(HostFixedMultiply(static_cast<Fixed>(int64_t{b} - a), t)));
}

// Rounds t x d to the nearest whole number (the product's high word plus its bit 15).
int32_t RoundedStep(Fixed t, int32_t d) {
  const int64_t product = static_cast<int64_t>(t) * d;
  return static_cast<int32_t>((product >> 16) + ((product >> 15) & 1));
}

// One ink (fill or pen) of the result, or false when A and B do not both have one, or neither has
// an extended one.
bool BlendInk(int16_t a, int16_t b, Fixed t, bool fill, ColorRecord& out) {
  ColorRecord ia{}, ib{};
  if (fill) {
    HostGetObjectFillInk(a, &ia);
    HostGetObjectFillInk(b, &ib);
  } else {
    HostGetObjectPenInk(a, &ia);
    HostGetObjectPenInk(b, &ib);
  }
  const ObjectHeader* ha = HostGetObjectHeader(a);
  const ObjectHeader* hb = HostGetObjectHeader(b);
  const dx::inks::InkClass ca = dx::inks::ClassifyInk(ia, fill ? ha->foreColor : ha->backColor);
  const dx::inks::InkClass cb = dx::inks::ClassifyInk(ib, fill ? hb->foreColor : hb->backColor);
  if (ca == dx::inks::kNoInk || cb == dx::inks::kNoInk) return false;
  if (ca != dx::inks::kExtendedInk && cb != dx::inks::kExtendedInk) return false;
  HostInitInkRecord(&out);
  out.flags = dx::inks::kInkRecordFlags;
  dx::inks::InterpolateInk(ia, ib, t, out);
  return true;
}

void BlendInks(int16_t result, int16_t a, int16_t b, Fixed t) {
  ColorRecord fill{}, pen{};
  const bool hasFill = BlendInk(a, b, t, true, fill);
  const bool hasPen = BlendInk(a, b, t, false, pen);
  if (hasFill || hasPen) HostSetObjectInks(result, hasFill ? &fill : nullptr, hasPen ? &pen : nullptr);
}

}  // namespace

uint8_t BlendPattern(uint8_t a, uint8_t b, Fixed t) {
  if (a == b) return a;
  uint8_t ca = a, cb = b;
  if (IsSpecial(a, &ca) && IsSpecial(b, &cb)) {
    a = ca;
    b = cb;
  }
  const int32_t lo = std::min(a, b), hi = std::max(a, b);
  const int64_t tt = b >= a ? t : kFixedOne - static_cast<int64_t>(t);
  // Beyond 0 ... 100 % the pattern stays the nearer of the two.
  const int32_t v = static_cast<int32_t>(std::clamp<int64_t>(lo + ((tt * (hi - lo)) >> 16), lo, hi));
  if (v == kClearCode || v == kSolidCode) {
    uint8_t rows[8];
    std::memset(rows, v == kClearCode ? 0x00 : 0xFF, sizeof rows);
    return static_cast<uint8_t>(HostCall50(rows));
  }
  return static_cast<uint8_t>(v);
}

void BlendColor(const ColorRecord& a, const ColorRecord& b, Fixed t, int16_t method, ColorRecord& out) {
  switch (method) {
    case 1:
      out.red = InterpolateChannel(a.red, b.red, t);
      out.green = InterpolateChannel(a.green, b.green, t);
      out.blue = InterpolateChannel(a.blue, b.blue, t);
      break;
    case 2: {
      uint16_t ha[3], hb[3], h[3];
      HostRgbToHsl(&a.red, ha);
      HostRgbToHsl(&b.red, hb);
      for (int i = 0; i < 3; ++i) h[i] = InterpolateChannel(ha[i], hb[i], t);
      uint16_t rgb[3];
      HostHslToRgb(h, rgb);
      out.red = rgb[0];
      out.green = rgb[1];
      out.blue = rgb[2];
      break;
    }
    case 3: {
      ColorSet* set = HostGetColorSet();
      const int32_t i = HostColorSetInfo(&a, set, 0), j = HostColorSetInfo(&b, set, 0);
      int32_t k = i + RoundedStep(t, j - i);
      if (k < 0) k = 0;
      HostGetColorSetEntry(set, k, &out, 0);
      break;
    }
    default:
      break;
  }
}

void BlendAttributes(int16_t result, int16_t a, int16_t b, Fixed u, Fixed s, Fixed e, int16_t method,
                     int16_t colourRate) {
  const Fixed t = MapByRate(u, s, e, colourRate);
  ObjectHeader* hr = HostGetObjectHeader(result);
  const ObjectHeader* ha = HostGetObjectHeader(a);
  const ObjectHeader* hb = HostGetObjectHeader(b);
  if (!hr || !ha || !hb) return;
  SetPenSize(Lerp(PenSize(ha->penWidth, ha->penWidthFraction), PenSize(hb->penWidth, hb->penWidthFraction), t),
             hr->penWidth, hr->penWidthFraction);
  SetPenSize(Lerp(PenSize(ha->penHeight, ha->penHeightFraction), PenSize(hb->penHeight, hb->penHeightFraction), t),
             hr->penHeight, hr->penHeightFraction);
  const uint8_t penPattern = BlendPattern(ha->penPattern, hb->penPattern, t);
  const uint8_t fillPattern = BlendPattern(ha->fillPattern, hb->fillPattern, t);
  hr = HostGetObjectHeader(result);
  hr->penPattern = penPattern;
  hr->fillPattern = fillPattern;

  ColorRecord ca{}, cb{}, cr{};
  HostGetObjectForeColor(a, &ca);
  HostGetObjectForeColor(b, &cb);
  HostGetObjectForeColor(result, &cr);
  BlendColor(ca, cb, t, method, cr);
  HostSetObjectForeColor(result, &cr);
  HostGetObjectBackColor(a, &ca);
  HostGetObjectBackColor(b, &cb);
  HostGetObjectBackColor(result, &cr);
  BlendColor(ca, cb, t, method, cr);
  HostSetObjectBackColor(result, &cr);
  HostGetObjectHeader(result)->host44 = 0;
  if (method == 1) BlendInks(result, a, b, t);
}

}  // namespace morpher
