// Colour records the huebook tests build: an RGB or CMYK colour with the other side derived by
// the host, as the manager and the dialogs store them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "host/color.h"
#include "host/services.h"

namespace huebook_test {

inline ColorRecord Rgb(uint16_t r, uint16_t g, uint16_t b, const std::string& name = "") {
  ColorRecord c{};
  c.flags = COLOR_RGB;
  c.red = r;
  c.green = g;
  c.blue = b;
  HostRgbToCmyk(&c.red, &c.cyan);
  c.nameLength = static_cast<uint8_t>(name.size());
  std::memcpy(c.name, name.data(), name.size());
  return c;
}

inline ColorRecord Cmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k, const std::string& name = "") {
  ColorRecord r{};
  r.flags = COLOR_CMYK;
  r.cyan = c;
  r.magenta = m;
  r.yellow = y;
  r.black = k;
  HostCmykToRgb(&r.cyan, &r.red);
  r.nameLength = static_cast<uint8_t>(name.size());
  std::memcpy(r.name, name.data(), name.size());
  return r;
}

inline std::string NameOf(const ColorRecord& c) { return std::string(c.name, c.nameLength); }

}  // namespace huebook_test
