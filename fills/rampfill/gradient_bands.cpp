/*
 * Decides how many bands a gradient gets and sets each band's colour, while the drawing methods
 * place the geometry. A method starts with a fresh BandState and a zero position, then calls
 * NextBand before each band until it returns false. The first call that gets past the abort check
 * fixes the band size and increment for the device. Later calls turn the position into a distance,
 * bend it by the rate and mix a colour, which goes to the host's fill and pen slots.
 */
#include "gradient_bands.h"

#include <algorithm>
#include <cstdlib>

#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace rampfill {
namespace {

// A null palette gives the colour of RGB 0, 0, 0, and an index outside 0 to 255 takes the nearest
// end entry.
ColorRecord PaletteColor(const uint16_t* palette, int index) {
  uint16_t rgb[3] = {0, 0, 0};
  if (palette) {
    index = std::clamp(index, 0, 255);
    for (int k = 0; k < 3; ++k) rgb[k] = palette[3 * index + k];
  }
  ColorRecord c{};
  HostRgbWordsToColorEntry(rgb, &c);
  return c;
}

void SetBandColor(const BandOutput& out, const ColorRecord& c) {
  if (!out.drawProcs) return;
  using ColorSlot = void (*)(int16_t, const ColorRecord*, const ColorRecord*);
  ProcSlot<ColorSlot>(out.drawProcs, DP_SET_FILL_ATTRS)(1, &c, &c);
  ProcSlot<ColorSlot>(out.drawProcs, DP_SET_PEN_ATTRS)(1, &c, &c);
}

int32_t Ink(const ColorRecord& c, int k) {
  switch (k) {
    case 0: return c.cyan;
    case 1: return c.magenta;
    case 2: return c.yellow;
    default: return c.black;
  }
}

}  // namespace

int BandTechnology(uint16_t dc) {
  // Tested before host value 315, so without a device context the result is -1 even while that
  // value is set.
  if (!dc) return -1;
  if (HostGetValueShort(HV_315) != 0) return 5;
  return GetDeviceCaps(dc, TECHNOLOGY);
}

int NearestPaletteIndex(const uint16_t* palette, const ColorRecord& color) {
  if (!palette) return 0;
  int best = 0;
  uint32_t bestDistance = UINT32_MAX;
  for (int i = 0; i < 256; ++i) {
    uint32_t d = static_cast<uint32_t>(std::abs(int32_t(palette[3 * i]) - color.red)) +
                 static_cast<uint32_t>(std::abs(int32_t(palette[3 * i + 1]) - color.green)) +
                 static_cast<uint32_t>(std::abs(int32_t(palette[3 * i + 2]) - color.blue));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

ColorRecord Interpolate(const ColorRecord& p, const ColorRecord& q, Fixed t) {
  uint16_t cmyk[4];
  for (int k = 0; k < 4; ++k) {
    int32_t diff = Ink(q, k) - Ink(p, k);
    // The difference is signed, so falling channels work too: 40000 to 20000 at t 0x8000 gives
    // 30000. Clamping comes before the narrowing, which would otherwise wrap.
    cmyk[k] = static_cast<uint16_t>(std::clamp<int32_t>(Ink(p, k) + HostFixedMultiply(t, diff), 0, 65535));
  }
  ColorRecord c{};
  HostColorOp141(cmyk, &c);
  return c;
}

// A plain cast would wrap: 40,000 units in 16.16 exceed INT32_MAX and become the largest Fixed
// instead.
Fixed SaturatedFixed(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Keep `n` the same for a whole run, since the increment is computed only once. Directional calls
// this once to learn the increment, then sets the position back to 0 and carries on with the same
// state.
bool NextBand(BandState& st, Settings& s, const BandOutput& out, int32_t n, int64_t* position) {
  // Also protects the divisions by `n` below.
  if (n < 1) return false;
  if (n < 2 && s.rate == kDualBlend) n = 3;
  const int64_t d64 = *position >> 16;
  // Offset 0 counts as a multiple of 4, so a run can be cancelled before its first band.
  if (d64 % 4 == 0) {
    HostBusyTick();
    if (HostCheckAbort() != 0) {
      HostBusyTick();
      st.cancelled = true;
      return false;
    }
  }
  ColorRecord a = s.start, b = s.end;
  int iA, iB;
  if (s.usingMode == kStoredPalette) {
    iA = std::clamp<int>(s.startIndex, 0, 255);
    iB = std::clamp<int>(s.endIndex, 0, 255);
    if (out.palette) {
      s.start.red = out.palette[3 * iA];
      s.start.green = out.palette[3 * iA + 1];
      s.start.blue = out.palette[3 * iA + 2];
      s.end.red = out.palette[3 * iB];
      s.end.green = out.palette[3 * iB + 1];
      s.end.blue = out.palette[3 * iB + 2];
    }
    a = s.start;
    b = s.end;
  } else if (s.usingMode == kPaletteColors) {
    iA = NearestPaletteIndex(out.palette, a);
    iB = NearestPaletteIndex(out.palette, b);
  } else {
    iA = iB = 0;  // the palette's entries are for palette colours only
  }
  if (st.firstBand) {
    int tech = BandTechnology(out.dc);
    int steps = std::clamp<int>(s.steps, 1, 255);
    if (tech == DT_RASDISPLAY || tech == 5 || out.swatches) {
      // The size rounds up while the increment stays exact: 100 units in 30 steps give size 4 and
      // increment 3.33.
      st.bandSize = (n + steps - 1) / steps;
      st.increment = (static_cast<int64_t>(n) << 16) / steps;
    } else {
      int32_t k = 0;
      // One band per 1/256 step of the ink that changes most: 0xC000 against 0x4000 gives 128, so
      // 1280 units get an increment of 10.
      for (int c = 0; c < 4; ++c) k = std::max(k, std::abs(Ink(a, c) / 256 - Ink(b, c) / 256));
      k = std::min(k, n);
      if (k == 0) {
        // Both ends are one colour on this device: one band over the whole extent.
        st.increment = static_cast<int64_t>(n) << 16;
        st.bandSize = n;
      } else {
        st.increment = (static_cast<int64_t>(n) << 16) / k;
        st.bandSize = st.increment > 0x10000 ? static_cast<int32_t>(st.increment >> 16) : 1;
      }
    }
    if (st.bandSize < 1) st.bandSize = 1;
    if (n / st.bandSize > kMaxBands) {
      st.bandSize = n / kMaxBands;
      st.increment = (static_cast<int64_t>(n) << 16) / kMaxBands;
    }
    st.firstBand = false;
    // The record's band size is 16 bits: an extent past the 16-bit range keeps the largest.
    s.bandSize = static_cast<int16_t>(std::min<int32_t>(st.bandSize, INT16_MAX));
    if (out.drawProcs) {
      bool linear = s.method >= kTopBottom && s.method <= kRightLeft;
      const Fixed pen = SaturatedFixed(st.increment);
      DrawProc<DP_SET_PEN_SIZE>(out.drawProcs)(linear ? 0 : pen, linear ? 0 : pen);
    }
  }
  // Runs past the extent so the far edge is covered: with n 100 and size 10, offsets 0 to 100 draw
  // and 110 stops.
  if (d64 > static_cast<int64_t>(n) + st.bandSize - 1) {
    if (s.usingMode == kStoredPalette) s.usingMode = kPaletteColors;
    return false;
  }
  int32_t d = static_cast<int32_t>(std::min<int64_t>(d64, n - 1));
  if (s.rate == kDualBlend) {
    // Out and back: with n 100, offset 25 becomes 50, and offset 75 becomes 50 with the ends
    // swapped.
    int32_t half = (n + 1) / 2;
    if (d >= half) {
      std::swap(a, b);
      std::swap(iA, iB);
      d %= half;
    }
    d *= 2;
  } else if (s.rate == kAccelerating) {
    // Squaring holds the start colour longer: with n 100, offset 50 becomes 25. The product needs
    // 64 bits.
    d = static_cast<int32_t>(static_cast<int64_t>(d) * d / n);
  }
  if (s.usingMode == kPaletteColors) {
    ColorRecord c;
    if (iA == iB) {
      // Both ends nearest to one entry: every band is that entry.
      c = PaletteColor(out.palette, iA);
    } else {
      // The distance is shared among the entries between the two indices. For n 100 and entries 10
      // to 14 the span is 25, so offset 60 mixes entries 12 and 13 at t 0.4.
      int64_t span = (static_cast<int64_t>(n) << 16) / std::abs(iB - iA);
      if (span < 1) span = 1;
      int64_t dd = static_cast<int64_t>(d) << 16;
      int64_t step = dd / span;
      int i, j;
      if (iA < iB) {
        i = static_cast<int>(std::min<int64_t>(iA + step, 256));
        j = i + 1;
        if (i >= iB) i = j = iB;
      } else {
        i = static_cast<int>(std::max<int64_t>(iA - step, -1));
        j = i - 1;
        if (i <= iB) i = j = iB;
      }
      Fixed t = static_cast<Fixed>(((dd % span) << 16) / span);
      c = Interpolate(PaletteColor(out.palette, i), PaletteColor(out.palette, j), t);
    }
    SetBandColor(out, c);
  } else if (s.usingMode == kRgbColors) {
    // `d` stays below `n`, so t stays below 1.0.
    Fixed t = static_cast<Fixed>((static_cast<int64_t>(d) << 16) / n);
    SetBandColor(out, Interpolate(a, b, t));
  }
  *position += st.increment;
  return true;
}

}  // namespace rampfill
