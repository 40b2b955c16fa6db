/*
 * Brings PNM files and bitmap blocks to one top-down RGB form, so that pictures from either source
 * compare pixel by pixel. Both readers answer an empty picture for input they reject; only the
 * shell helper records a test failure.
 */
#include "raster_pictures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host/bitmap.h"
#include "twain/pnm.h"

namespace rastertest {

bool Shell(const std::string& dir, const std::string& command) {
  // The parentheses keep all of a command such as `a; b` behind the `cd`; without them b would run
  // even if `cd` failed.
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
  pnm::Image pic;
  std::string why;
  if (!pnm::ReadFile(path, &pic, &why)) return {};
  Rgb out;
  out.width = pic.width;
  out.height = pic.height;
  out.px.resize(static_cast<size_t>(pic.width) * pic.height);
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) out.px[static_cast<size_t>(y) * pic.width + x] = pic.Rgb(x, y);
  return out;
}

Rgb ObjectPicture(const std::vector<uint8_t>& data) {
  Rgb out;
  // Tested before the cast, so that the header lies wholly inside the data.
  if (data.size() < sizeof(PaintObjectData)) return out;
  const auto* b = reinterpret_cast<const PaintObjectData*>(data.data());
  if (!BitmapBlockValid(b, static_cast<int64_t>(data.size()))) return out;
  out.width = b->info.biWidth, out.height = b->info.biHeight;
  const uint8_t* pal = data.data() + kPaintPaletteOffset;
  for (int y = 0; y < out.height; ++y) {
    // Rows are stored bottom up: at height 3, y = 0 reads stored row 2.
    const uint8_t* row = data.data() + b->rowsOffset + size_t(out.height - 1 - y) * b->rowStride;
    for (int x = 0; x < out.width; ++x) {
      uint32_t index = 0;
      switch (b->info.biBitCount) {
        case 1: out.px.push_back((row[x / 8] >> (7 - x % 8)) & 1 ? 0x000000 : 0xFFFFFF); continue;
        // The high half comes first: x = 4 and x = 5 share byte 2.
        case 4: index = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4; break;
        case 8: index = row[x]; break;
        default: out.px.push_back(uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]); continue;
      }
      // Palette entries are 4 bytes, blue first; the fourth is ignored.
      const uint8_t* e = pal + 4 * index;
      out.px.push_back(uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]);
    }
  }
  return out;
}

}  // namespace rastertest
