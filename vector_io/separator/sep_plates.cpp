// The plates by name and the gray level of a colour on a plate (sep_plates.h).
#include "sep_plates.h"

#include <algorithm>
#include <cstdio>

#include "sep_settings.h"

namespace sep {

// The kind is the name's index in kProcessPlates plus one, so PlateFilePath can index its suffixes
// with kind - 1. The order of that table must match the kPlate constants. A name that is neither
// there nor the composite counts as a spot plate.
int16_t PlateKindOf(const std::string& name) {
  for (int16_t i = 0; i < 4; ++i)
    if (name == kProcessPlates[i]) return static_cast<int16_t>(i + 1);
  return name == kCompositePlate ? kPlateComposite : kPlateSpot;
}

std::string TitleOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the first dot: "a.b.eps" gives "a", and a name without a dot stays whole.
std::string BaseName(const std::string& exportPath) {
  const std::string name = TitleOf(exportPath);
  return name.substr(0, name.find('.'));
}

// Only a spot plate reads and advances *counter, so asking twice for one spot plate gives two
// paths. With *counter at 1, "out/job.eps" becomes "out/job.S1".
std::string PlateFilePath(const std::string& exportPath, const std::string& plate, int* counter) {
  if (plate == kCompositePlate) return exportPath;
  const std::string folder = exportPath.substr(0, exportPath.size() - TitleOf(exportPath).size());
  std::string suffix;
  const int16_t kind = PlateKindOf(plate);
  if (kind <= kPlateBlack) {
    static const char* const kSuffixes[4] = {".C", ".M", ".Y", ".K"};
    suffix = kSuffixes[kind - 1];
  } else {
    suffix = ".S" + std::to_string((*counter)++);
  }
  return folder + BaseName(exportPath) + suffix;
}

std::string DscText(const std::string& name) {
  std::string out;
  // Unsigned, so that bytes from 128 up stay positive and take three octal digits: 233 becomes
  // \351.
  for (unsigned char c : name) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
  return out;
}

int RgbToPlateLevel(uint16_t red, uint16_t green, uint16_t blue, int16_t plateKind) {
  long double c = 1.0L - red / 65536.0L, m = 1.0L - green / 65536.0L, y = 1.0L - blue / 65536.0L, k;
  // An exact grey goes wholly to black, leaving the other three plates without ink.
  if (c == m && m == y) {
    k = c;
    c = m = y = 0;
  } else {
    // In other colours, only the part shared by all three inks above one half moves to black.
    k = std::max(std::min({c, m, y}) - 0.5L, 0.0L);
    c -= k;
    m -= k;
    y -= k;
    k *= 1.25L;
  }
  // Yellow must be corrected first, as it needs magenta before its own reduction. For red 0xFF00
  // with green and blue 0, y is 1 - 0.48 = 0.52, and the yellow level 122.
  y = std::max(y - 0.48L * m, 0.0L);
  m = std::max(m - 0.31L * c, 0.0L);
  long double v;
  switch (plateKind) {
    case kPlateCyan: v = 1 - c; break;
    case kPlateMagenta: v = 1 - m; break;
    case kPlateYellow: v = 1 - y; break;
    case kPlateBlack: v = 1 - k; break;
    default: return 0;
  }
  const long double level = v * 255.0L;
  if (level <= 0) return 0;
  return std::min(255, static_cast<int>(level));
}


void PlateLevelTable(const uint8_t* palette, int count, int16_t plateKind, uint8_t levels[256]) {
  std::fill(levels, levels + 256, uint8_t{255});  // entries past the palette: no ink
  count = std::clamp(count, 0, 256);
  for (int i = 0; i < count; ++i) {
    const uint8_t* q = palette + 4 * i;  // blue, green, red, 0
    // A byte of 255 becomes 0xFF00, not 0xFFFF, so palette white gives 254 on the black plate and
    // 255 on the other three.
    levels[i] = static_cast<uint8_t>(RgbToPlateLevel(static_cast<uint16_t>(q[2] << 8), static_cast<uint16_t>(q[1] << 8),
                                                     static_cast<uint16_t>(q[0] << 8), plateKind));
  }
}

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void Hex(std::string& out, int level) {
  out += kHex[(level >> 4) & 0xF];
  out += kHex[level & 0xF];
}

}  // namespace

std::string PlateImageRow(const uint8_t* row, int32_t width, int bits, const uint8_t levels[256], int16_t plateKind) {
  std::string out;
  // Two digits per pixel, at most two characters per 126 pixels for breaks, and the final line
  // end.
  out.reserve(static_cast<size_t>(width) * 2 + static_cast<size_t>(width) / 63 + 2);
  if (bits == 1 || bits == 2 || bits == 4 || bits == 8) {
    // Whole bytes of the row: a row of 4-bit pixels of odd width ends in half a byte.
    const int64_t rowBytes = (int64_t{width} * bits + 7) / 8;
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    int32_t pixel = 0;
    for (int64_t b = 0; b < rowBytes; ++b) {
      // The leftmost pixel sits in the highest bits. The width test drops the padding bits of the
      // last byte.
      for (int i = 0; i < perByte && pixel < width; ++i, ++pixel) Hex(out, levels[(row[b] >> (8 - bits * (i + 1))) & mask]);
      if ((b + 1) % 126 == 0) out += "\r\n";
    }
  } else if (bits == 16 || bits == 24 || bits == 32) {
    // The levels of the colours met last, by colour: pictures repeat their colours, and each
    // level costs an extended-precision conversion.
    constexpr size_t kSlots = 4096;
    // The cache outlives the call, so the key must hold everything the level depends on.
    static thread_local uint32_t keys[kSlots] = {};  // 0: empty
    static thread_local uint8_t cached[kSlots];
    const int bytes = bits / 8;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + static_cast<int64_t>(x) * bytes;
      const uint32_t color = bits == 16 ? static_cast<uint32_t>(p[0] | (p[1] << 8)) & 0x7FFF
                                        : static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
      // Colour fills the low 24 bits, then the 16-bit flag, then the plate kind. Adding 1 keeps 0
      // free for empty slots.
      const uint32_t key = ((static_cast<uint32_t>(plateKind & 7) << 1 | (bits == 16)) << 24 | color) + 1;
      // The top 12 bits of the product pick one of 4096 slots; a colliding colour simply
      // overwrites the earlier one.
      const size_t slot = (key * 2654435761u) >> 20 & (kSlots - 1);
      if (keys[slot] != key) {
        uint16_t red, green, blue;
        if (bits == 16) {
          // Each five-bit component moves to the top of 16 bits, so full red is 0xF800.
          red = static_cast<uint16_t>((color & 0x7C00) << 1);
          green = static_cast<uint16_t>((color & 0x03E0) << 6);
          blue = static_cast<uint16_t>((color & 0x1F) << 11);
        } else {  // blue, green, red (and a fourth byte that is not read)
          blue = static_cast<uint16_t>(p[0] << 8);
          green = static_cast<uint16_t>(p[1] << 8);
          red = static_cast<uint16_t>(p[2] << 8);
        }
        keys[slot] = key;
        cached[slot] = static_cast<uint8_t>(RgbToPlateLevel(red, green, blue, plateKind));
      }
      Hex(out, cached[slot]);
      if ((x + 1) % 126 == 0) out += "\r\n";
    }
  }
  out += "\r\n";
  return out;
}

}  // namespace sep
