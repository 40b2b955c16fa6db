#include "raster_pictures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host/bitmap.h"

namespace rastertest {

bool Shell(const std::string& dir, const std::string& command) {
  std::string full = "cd '" + dir + "' && (" + command + ")";
  if (std::system(full.c_str()) == 0) return true;
  ADD_FAILURE() << "failed: " << command;
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Rgb ReadPnm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Rgb out;
  size_t at = 0;
  auto token = [&]() -> std::string {
    while (at < data.size()) {
      if (data[at] == '#') {
        while (at < data.size() && data[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(data[at]))) {
        ++at;
      } else {
        break;
      }
    }
    size_t start = at;
    while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
    return data.substr(start, at - start);
  };
  std::string magic = token();
  if (magic != "P4" && magic != "P5" && magic != "P6") return {};
  int w = std::atoi(token().c_str()), h = std::atoi(token().c_str());
  int maxval = magic == "P4" ? 1 : std::atoi(token().c_str());
  ++at;  // the one whitespace before the raster
  if (w <= 0 || h <= 0 || maxval <= 0 || maxval > 255) return {};
  out.width = w;
  out.height = h;
  out.px.resize(static_cast<size_t>(w) * h);
  const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + at;
  size_t left = data.size() - at;
  size_t need = magic == "P4" ? static_cast<size_t>((w + 7) / 8) * h : static_cast<size_t>(w) * h * (magic == "P6" ? 3 : 1);
  if (left < need) return {};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      if (magic == "P4") {
        bool black = (p[static_cast<size_t>(y) * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
        v = black ? 0 : 0xFFFFFF;
      } else if (magic == "P5") {
        uint32_t g = p[static_cast<size_t>(y) * w + x] * 255u / maxval;
        v = g * 0x010101;
      } else {
        const uint8_t* q = p + (static_cast<size_t>(y) * w + x) * 3;
        v = (q[0] * 255u / maxval) << 16 | (q[1] * 255u / maxval) << 8 | q[2] * 255u / maxval;
      }
      out.px[static_cast<size_t>(y) * w + x] = v;
    }
  }
  return out;
}

Rgb ObjectPicture(const std::vector<uint8_t>& data) {
  Rgb out;
  if (data.size() < sizeof(PaintObjectData)) return out;
  const auto* b = reinterpret_cast<const PaintObjectData*>(data.data());
  if (!BitmapBlockValid(b, static_cast<int64_t>(data.size()))) return out;
  out.width = b->info.biWidth, out.height = b->info.biHeight;
  const uint8_t* pal = data.data() + kPaintPaletteOffset;
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* row = data.data() + b->rowsOffset + size_t(out.height - 1 - y) * b->rowStride;
    for (int x = 0; x < out.width; ++x) {
      uint32_t index = 0;
      switch (b->info.biBitCount) {
        case 1: out.px.push_back((row[x / 8] >> (7 - x % 8)) & 1 ? 0x000000 : 0xFFFFFF); continue;
        case 4: index = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4; break;
        case 8: index = row[x]; break;
        default: out.px.push_back(uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]); continue;
      }
      const uint8_t* e = pal + 4 * index;
      out.px.push_back(uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]);
    }
  }
  return out;
}

}  // namespace rastertest
