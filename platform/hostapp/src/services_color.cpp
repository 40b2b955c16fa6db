// The host's colour services: conversions between the colour systems the tools show (RGB, CMY,
// CMYK, HSL), the GDI colour of a channel triple and back, the nearest colour a device shows,
// and colour records made from RGB or CMYK words.
//
// Channels are unsigned 16-bit, 0..65535 (hue too: 65536 is a whole turn). Every conversion is
// computed in double and rounded to nearest, so a value converted to another system and back
// comes home within a unit or two (docs/fills-core.md gives the bounds the tests hold them to).
// RGB to CMYK takes all the grey out as black (full undercolour removal): K = min(C, M, Y) and
// each of C, M, Y is what is left of it, scaled to the non-black part, so CMYK to RGB inverts it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bind.h"
#include "host/color.h"
#include "windows.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr double kMax = 65535.0;

uint16_t Channel(double v) {
  if (!(v > 0)) return 0;  // NaN too
  if (v >= kMax) return 65535;
  return static_cast<uint16_t>(std::lround(v));
}

void CmykToRgbWords(const uint16_t* cmyk, uint16_t* rgb) {
  double white = (kMax - cmyk[3]) / kMax;
  for (int i = 0; i < 3; ++i) rgb[i] = Channel((kMax - cmyk[i]) * white);
}

// HSL with hue as a fraction of a turn; the usual hexcone model.
void RgbToHslWords(const uint16_t* rgb, uint16_t* hsl) {
  double r = rgb[0] / kMax, g = rgb[1] / kMax, b = rgb[2] / kMax;
  double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  double l = (hi + lo) / 2, d = hi - lo;
  double h = 0, sat = 0;
  if (d > 0) {
    sat = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
    if (hi == r) {
      h = (g - b) / d + (g < b ? 6 : 0);
    } else if (hi == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h /= 6;
  }
  // A whole turn is hue 0 again: 65536 does not fit the word.
  long hue = std::lround(h * 65536.0);
  hsl[0] = static_cast<uint16_t>(hue & 0xFFFF);
  hsl[1] = Channel(sat * kMax);
  hsl[2] = Channel(l * kMax);
}

double HueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

void HslToRgbWords(const uint16_t* hsl, uint16_t* rgb) {
  double h = hsl[0] / 65536.0, sat = hsl[1] / kMax, l = hsl[2] / kMax;
  if (sat <= 0) {
    rgb[0] = rgb[1] = rgb[2] = Channel(l * kMax);
    return;
  }
  double q = l < 0.5 ? l * (1 + sat) : l + sat - l * sat;
  double p = 2 * l - q;
  rgb[0] = Channel(HueToChannel(p, q, h + 1.0 / 3) * kMax);
  rgb[1] = Channel(HueToChannel(p, q, h) * kMax);
  rgb[2] = Channel(HueToChannel(p, q, h - 1.0 / 3) * kMax);
}

uint32_t GdiColorOf(const uint16_t* rgb) { return RGB(rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8); }

// The device decides what it can show; without a device context every colour is shown.
uint32_t Nearest(HostWinHandle dc, uint32_t color) {
  color &= 0x00FFFFFF;
  return dc ? (GetNearestColor(dc, color) & 0x00FFFFFF) : color;
}

uint8_t Byte(int16_t v) { return static_cast<uint8_t>(std::clamp<int>(v, 0, 255)); }

}  // namespace

void RgbToCmykWords(const uint16_t* rgb, uint16_t* cmyk) {
  double c = kMax - rgb[0], m = kMax - rgb[1], y = kMax - rgb[2];
  double k = std::min({c, m, y});
  double rest = kMax - k;
  if (rest <= 0) {
    cmyk[0] = cmyk[1] = cmyk[2] = 0;
    cmyk[3] = 65535;
    return;
  }
  cmyk[0] = Channel((c - k) * kMax / rest);
  cmyk[1] = Channel((m - k) * kMax / rest);
  cmyk[2] = Channel((y - k) * kMax / rest);
  cmyk[3] = Channel(k);
}

void BindColor() {
  Bind<HostColorEntryToRgb>([](S& s, const uint16_t* rgb) -> uint32_t {
    if (!rgb) {
      s.Fail(HostColorEntryToRgb.kNumber, "null channel triple");
      return 0;
    }
    return GdiColorOf(rgb);
  });
  // 255 becomes 65535: each byte is repeated into both halves of the word.
  Bind<HostRgbToColorEntry>([](S& s, uint32_t color, uint16_t* rgb) {
    if (!rgb) return s.Fail(HostRgbToColorEntry.kNumber, "null channel triple");
    rgb[0] = static_cast<uint16_t>(GetRValue(color) * 257);
    rgb[1] = static_cast<uint16_t>(GetGValue(color) * 257);
    rgb[2] = static_cast<uint16_t>(GetBValue(color) * 257);
  });
  Bind<HostHslToRgb>([](S& s, const uint16_t* hsl, uint16_t* rgb) {
    if (!hsl || !rgb) return s.Fail(HostHslToRgb.kNumber, "null channel triple");
    uint16_t in[3] = {hsl[0], hsl[1], hsl[2]};
    HslToRgbWords(in, rgb);
  });
  Bind<HostRgbToHsl>([](S& s, const uint16_t* rgb, uint16_t* hsl) {
    if (!hsl || !rgb) return s.Fail(HostRgbToHsl.kNumber, "null channel triple");
    uint16_t in[3] = {rgb[0], rgb[1], rgb[2]};
    RgbToHslWords(in, hsl);
  });
  Bind<HostCmyToRgb>([](S& s, const uint16_t* cmy, uint16_t* rgb) {
    if (!cmy || !rgb) return s.Fail(HostCmyToRgb.kNumber, "null channel triple");
    uint16_t in[3] = {cmy[0], cmy[1], cmy[2]};
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint16_t>(65535 - in[i]);
  });
  Bind<HostRgbToCmy>([](S& s, const uint16_t* rgb, uint16_t* cmy) {
    if (!cmy || !rgb) return s.Fail(HostRgbToCmy.kNumber, "null channel triple");
    uint16_t in[3] = {rgb[0], rgb[1], rgb[2]};
    for (int i = 0; i < 3; ++i) cmy[i] = static_cast<uint16_t>(65535 - in[i]);
  });
  Bind<HostCmykToRgb>([](S& s, const uint16_t* cmyk, uint16_t* rgb) {
    if (!cmyk || !rgb) return s.Fail(HostCmykToRgb.kNumber, "null channel quadruple");
    uint16_t in[4] = {cmyk[0], cmyk[1], cmyk[2], cmyk[3]};
    CmykToRgbWords(in, rgb);
  });
  Bind<HostRgbToCmyk>([](S& s, const uint16_t* rgb, uint16_t* cmyk) {
    if (!cmyk || !rgb) return s.Fail(HostRgbToCmyk.kNumber, "null channel triple");
    uint16_t in[3] = {rgb[0], rgb[1], rgb[2]};
    RgbToCmykWords(in, cmyk);
  });
  // Channels outside 0..255 are clamped rather than spilling into the next byte.
  Bind<HostRgbToColor>([](S& s, int16_t red, int16_t green, int16_t blue) -> uint32_t {
    return RGB(Byte(red), Byte(green), Byte(blue));
  });
  Bind<HostNearestColor>([](S& s, HostWinHandle dc, uint32_t color) -> uint32_t { return Nearest(dc, color); });
  // A whole record from RGB words: defined in RGB, CMYK derived, no name.
  Bind<HostRgbWordsToColorEntry>([](S& s, const uint16_t* rgb, ColorRecord* color) {
    if (!rgb || !color) return s.Fail(HostRgbWordsToColorEntry.kNumber, "null triple or record");
    uint16_t in[3] = {rgb[0], rgb[1], rgb[2]};
    ColorRecord r{};
    r.flags = COLOR_RGB;
    r.red = in[0];
    r.green = in[1];
    r.blue = in[2];
    uint16_t cmyk[4];
    RgbToCmykWords(in, cmyk);
    r.cyan = cmyk[0];
    r.magenta = cmyk[1];
    r.yellow = cmyk[2];
    r.black = cmyk[3];
    std::memcpy(color, &r, sizeof r);
  });
  // The same from CMYK words: defined in CMYK, RGB derived.
  Bind<HostColorOp141>([](S& s, const uint16_t* cmyk, ColorRecord* color) {
    if (!cmyk || !color) return s.Fail(HostColorOp141.kNumber, "null quadruple or record");
    uint16_t in[4] = {cmyk[0], cmyk[1], cmyk[2], cmyk[3]};
    ColorRecord r{};
    r.flags = COLOR_CMYK;
    r.cyan = in[0];
    r.magenta = in[1];
    r.yellow = in[2];
    r.black = in[3];
    uint16_t rgb[3];
    CmykToRgbWords(in, rgb);
    r.red = rgb[0];
    r.green = rgb[1];
    r.blue = rgb[2];
    std::memcpy(color, &r, sizeof r);
  });
}

}  // namespace hostapp
