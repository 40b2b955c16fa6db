// What the raster tools' tests share: pictures as RGB to compare, read from the PPM files the
// field's own tools (netpbm, ImageMagick) write and from bitmap objects, and the shell those tools
// run in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rastertest {

// A picture as 0x00RRGGBB pixels, top row first.
struct Rgb {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
  bool operator==(const Rgb&) const = default;
};

// Runs `command` in `dir`; false (and a test failure naming it) when it fails.
bool Shell(const std::string& dir, const std::string& command);
std::string ReadFile(const std::string& path);
// A PNM file (P4, P5, P6; any maxval up to 255) as RGB; an empty picture when unreadable.
Rgb ReadPnm(const std::string& path);
// A bitmap object's data block as RGB: 1 bit as the object draws it (set bits black), other
// depths through the block's palette.
Rgb ObjectPicture(const std::vector<uint8_t>& data);

}  // namespace rastertest
