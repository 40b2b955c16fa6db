// Netpbm pictures (P4 bitmaps, P5 grey maps, P6 pixel maps), read for the scanner stand-in's
// test images and for tests that compare pictures with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pnm {

struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;   // 1 for P4 and P5, 3 for P6
  bool bitmap = false;  // P4: each sample is 1 for black, 0 for white
  // Row by row from the top, `channels` bytes a pixel; grey and colour samples scaled to 0...255.
  std::vector<uint8_t> samples;

  // The pixel as 0x00RRGGBB.
  uint32_t Rgb(int x, int y) const;
};

// The largest picture read: a side of 16384 pixels and 64 million pixels in all.
constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t{64} << 20;

// False, with the reason, for anything but a whole P4, P5 (maxval 1 to 255) or P6 picture.
bool Read(const uint8_t* data, size_t size, Image* out, std::string* error);
bool ReadFile(const std::string& path, Image* out, std::string* error);

}  // namespace pnm
