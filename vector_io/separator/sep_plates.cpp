// The plates by name and the gray level of a colour on a plate (sep_plates.h).
#include "sep_plates.h"

#include <algorithm>
#include <cstdio>

#include "sep_settings.h"

namespace sep {

int16_t PlateKindOf(const std::string& name) {
  for (int16_t i = 0; i < 4; ++i)
    if (name == kProcessPlates[i]) return static_cast<int16_t>(i + 1);
  return name == kCompositePlate ? kPlateComposite : kPlateSpot;
}

std::string TitleOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string BaseName(const std::string& exportPath) {
  const std::string name = TitleOf(exportPath);
  return name.substr(0, name.find('.'));
}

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
  if (c == m && m == y) {
    k = c;
    c = m = y = 0;
  } else {
    k = std::max(std::min({c, m, y}) - 0.5L, 0.0L);
    c -= k;
    m -= k;
    y -= k;
    k *= 1.25L;
  }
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

}  // namespace sep
