/*
 * Keeps the two colour forms inside a record, the RGB words and the CMYK words, in step with each
 * other. A channel edit runs from LoadChannels through the caller's change to StoreChannels, which
 * writes one form and derives the other through the host. RGB is the master for CMY, HSL and RGB
 * edits, CMYK for CMYK and PANTONE ones. ApplyOffsets chains load, add and store on a copy, while
 * ConvertOffsets works on bare offsets with no record. The functions keep no state between calls.
 */
#include "color_model.h"

#include <algorithm>
#include <cstring>

namespace fills {
namespace {

// The record keeps its words unaligned inside a packed struct: copy through locals so the host
// is handed aligned triples, then write back.
struct Words {
  uint16_t w[4] = {0, 0, 0, 0};
};
Words RgbOf(const ColorRecord& r) { return Words{{r.red, r.green, r.blue, 0}}; }
Words CmykOf(const ColorRecord& r) { return Words{{r.cyan, r.magenta, r.yellow, r.black}}; }
void PutRgb(ColorRecord& r, const Words& w) {
  r.red = w.w[0];
  r.green = w.w[1];
  r.blue = w.w[2];
}
void PutCmyk(ColorRecord& r, const Words& w) {
  r.cyan = w.w[0];
  r.magenta = w.w[1];
  r.yellow = w.w[2];
  r.black = w.w[3];
}

// Overwrites the CMYK words from the RGB words and leaves the flags alone, so it has to run after
// PutRgb.
void DeriveCmyk(ColorRecord& r) {
  Words rgb = RgbOf(r), cmyk;
  HostRgbToCmyk(rgb.w, cmyk.w);
  PutCmyk(r, cmyk);
}
void DeriveRgb(ColorRecord& r) {
  Words cmyk = CmykOf(r), rgb;
  HostCmykToRgb(cmyk.w, rgb.w);
  PutRgb(r, rgb);
}

// Words past `count` stay 0.
Words ClampedWords(const Channels& ch, int count) {
  Words w;
  for (int i = 0; i < count; ++i) w.w[i] = ClampChannel(ch.c[i]);
  return w;
}

// PANTONE is a CMYK colour as far as channel values go.
ColorSystem AsConvertible(ColorSystem s) { return s == ColorSystem::kPantone ? ColorSystem::kCmyk : s; }

}  // namespace

ColorSystem SystemForRecord(uint16_t flags, ColorSystem current) {
  if (flags & COLOR_RGB) return ColorSystem::kRgb;
  if (flags & COLOR_CMYK) return ColorSystem::kCmyk;
  if (flags & COLOR_PANTONE) return ColorSystem::kPantone;
  return current;
}

// CMYK anywhere in the selection wins. PANTONE holds only without RGB: PANTONE | RGB gives CMYK,
// the form PANTONE channels are kept in. With no definition bit the answer is RGB.
ColorSystem SystemForSelection(uint16_t orFlags) {
  if (orFlags & COLOR_CMYK) return ColorSystem::kCmyk;
  if (orFlags & COLOR_PANTONE) return (orFlags & COLOR_RGB) ? ColorSystem::kCmyk : ColorSystem::kPantone;
  return ColorSystem::kRgb;
}

// The 64-bit parameter lets callers pass a sum of two 32-bit values without overflow: 40000 +
// 65535 arrives as 105535 and gives 65535.
uint16_t ClampChannel(int64_t value) { return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535)); }

bool IsThreeChannel(ColorSystem system) {
  return system == ColorSystem::kCmy || system == ColorSystem::kHsl || system == ColorSystem::kRgb;
}

Channels LoadChannels(const ColorRecord& record, ColorSystem system) {
  Channels ch;
  Words in = RgbOf(record), out;
  switch (system) {
    case ColorSystem::kCmy:
      HostRgbToCmy(in.w, out.w);
      break;
    case ColorSystem::kHsl:
      HostRgbToHsl(in.w, out.w);
      break;
    case ColorSystem::kRgb:
      out = in;
      break;
    case ColorSystem::kCmyk:
    case ColorSystem::kPantone:
      out = CmykOf(record);
      break;
  }
  int count = IsThreeChannel(system) ? 3 : 4;
  for (int i = 0; i < count; ++i) ch.c[i] = out.w[i];
  return ch;
}

bool IsSpot(const ColorRecord& record) { return (record.flags & COLOR_SPOT) != 0; }

std::string ColorName(const ColorRecord& record) {
  // The length byte can hold up to 255, so it is capped before it decides how much of the name
  // field is read.
  size_t n = std::min<size_t>(record.nameLength, kColorNameMax);
  return std::string(record.name, n);
}

void StoreChannels(ColorRecord& record, ColorSystem system, const Channels& channels, StoreContext context,
                   bool spot) {
  // The manager ignores `spot` and carries over the bit the record already has.
  uint16_t spotBit = context == StoreContext::kManager ? (record.flags & COLOR_SPOT) : (spot ? COLOR_SPOT : 0);
  // CMY and HSL have no definition bit of their own, so a colour edited in either is marked RGB
  // and SystemForRecord shows it as RGB next time.
  uint16_t definition = COLOR_RGB;
  switch (system) {
    case ColorSystem::kCmy: {
      Words cmy = ClampedWords(channels, 3), rgb;
      HostCmyToRgb(cmy.w, rgb.w);
      PutRgb(record, rgb);
      DeriveCmyk(record);
      break;
    }
    case ColorSystem::kHsl: {
      Words hsl = ClampedWords(channels, 3), rgb;
      HostHslToRgb(hsl.w, rgb.w);
      PutRgb(record, rgb);
      DeriveCmyk(record);
      break;
    }
    case ColorSystem::kRgb:
      PutRgb(record, ClampedWords(channels, 3));
      DeriveCmyk(record);
      break;
    case ColorSystem::kCmyk:
      PutCmyk(record, ClampedWords(channels, 4));
      DeriveRgb(record);
      definition = COLOR_CMYK;
      break;
    case ColorSystem::kPantone:
      // The Color Info dialog shows PANTONE channels without letting them be edited.
      if (context == StoreContext::kManager) {
        PutCmyk(record, ClampedWords(channels, 4));
        DeriveRgb(record);
      }
      definition = COLOR_PANTONE;
      break;
  }
  // Old definition bits are cleared first so exactly one remains; unrelated flags survive. A CMYK
  // spot colour edited as RGB in the manager ends as COLOR_RGB | COLOR_SPOT.
  record.flags = static_cast<uint16_t>((record.flags & ~(kColorDefinitionBits | COLOR_SPOT)) | definition | spotBit);
}

bool SetColorName(ColorRecord& record, std::string_view name) {
  size_t n = std::min<size_t>(name.size(), kColorNameMax);
  // The whole field is zeroed because WriteColorRecord emits all of it; otherwise the tail of a
  // longer earlier name would reach the bytes.
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, name.data(), n);
  record.nameLength = static_cast<uint8_t>(n);
  return n == name.size();
}

ColorRecord ApplyOffsets(const ColorRecord& reference, ColorSystem system, const Channels& offsets) {
  Channels base = LoadChannels(reference, system);
  Channels sum;
  int count = IsThreeChannel(system) ? 3 : 4;
  for (int i = 0; i < count; ++i) sum.c[i] = ClampChannel(static_cast<int64_t>(base.c[i]) + offsets.c[i]);
  ColorRecord out = reference;
  // The manager context is what keeps the spot bit and lets PANTONE channels change.
  StoreChannels(out, system, sum, StoreContext::kManager);
  return out;
}

Channels ConvertOffsets(ColorSystem from, ColorSystem to, const Channels& offsets) {
  from = AsConvertible(from);
  to = AsConvertible(to);
  if (from == to) return offsets;
  // Offsets become channel values around the middle of the range, as a colour of the old system.
  Words v;
  // Halving fits offsets of -65536..65535 into a word: the ends become 0 and 65535. Nothing clamps
  // here, so values outside that range would wrap.
  for (int i = 0; i < 4; ++i) v.w[i] = static_cast<uint16_t>((offsets.c[i] >> 1) + 32768);
  Words rgb, cmyk;
  switch (from) {
    case ColorSystem::kCmy:
      HostCmyToRgb(v.w, rgb.w);
      HostRgbToCmyk(rgb.w, cmyk.w);
      break;
    case ColorSystem::kCmyk:
      HostCmykToRgb(v.w, rgb.w);
      cmyk = v;
      break;
    case ColorSystem::kHsl:
      HostHslToRgb(v.w, rgb.w);
      HostRgbToCmyk(rgb.w, cmyk.w);
      break;
    default:
      rgb = v;
      // A zero fourth offset has become 32768 by now, which means nothing in RGB.
      rgb.w[3] = 0;
      HostRgbToCmyk(rgb.w, cmyk.w);
      break;
  }
  Words n;
  switch (to) {
    case ColorSystem::kCmy:
      HostRgbToCmy(rgb.w, n.w);
      n.w[3] = 0;
      break;
    case ColorSystem::kCmyk:
      n = cmyk;
      // The black from the conversion is dropped for the middle value, so the black offset comes
      // out as 0.
      n.w[3] = 32768;
      break;
    case ColorSystem::kHsl:
      HostRgbToHsl(rgb.w, n.w);
      n.w[3] = 0;
      break;
    default:
      n = rgb;
      n.w[3] = 0;
      break;
  }
  Channels out;
  // Undoes the halving. An RGB offset of 2000 becomes 33768, CMY 31767, then -2002. The zero
  // fourth word of a three-channel system gives -65536, which ApplyOffsets never reads in those
  // systems.
  for (int i = 0; i < 4; ++i) out.c[i] = (static_cast<int32_t>(n.w[i]) - 32768) * 2;
  return out;
}

void SnapToDisplayable(ColorRecord& record, HostWinHandle dc) {
  Words rgb = RgbOf(record), snapped;
  // The colour passes through 8 bits per channel, so low bytes are lost even where the device
  // shows every colour: 0x1234 comes back as 0x1212.
  HostRgbToColorEntry(HostNearestColor(dc, HostColorEntryToRgb(rgb.w)), snapped.w);
  PutRgb(record, snapped);
  DeriveCmyk(record);
}

// Flags sit at 0, the seven channel words at 2 to 15, the name length at 16 and the name from 17.
// ReadColorRecord must keep the same offsets.
void WriteColorRecord(const ColorRecord& record, uint8_t out[sizeof(ColorRecord)]) {
  auto put16 = [&](size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16(0, record.flags);
  const uint16_t words[7] = {record.red, record.green, record.blue, record.cyan,
                             record.magenta, record.yellow, record.black};
  for (int i = 0; i < 7; ++i) put16(2 + 2 * i, words[i]);
  out[16] = record.nameLength;
  std::memcpy(out + 17, record.name, sizeof record.name);
}

bool ReadColorRecord(const uint8_t* bytes, size_t size, ColorRecord* out, std::string* error) {
  if (!bytes || size < sizeof(ColorRecord)) {
    if (error) *error = "colour record of " + std::to_string(size) + " bytes; 46 expected";
    return false;
  }
  if (bytes[16] > kColorNameMax) {
    if (error) *error = "colour name of " + std::to_string(bytes[16]) + " characters; at most 29";
    return false;
  }
  auto get16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
  // Filled locally and copied to `out` last, after both checks have passed.
  ColorRecord r{};
  r.flags = get16(0);
  r.red = get16(2);
  r.green = get16(4);
  r.blue = get16(6);
  r.cyan = get16(8);
  r.magenta = get16(10);
  r.yellow = get16(12);
  r.black = get16(14);
  r.nameLength = bytes[16];
  std::memcpy(r.name, bytes + 17, sizeof r.name);
  *out = r;
  return true;
}

}  // namespace fills
