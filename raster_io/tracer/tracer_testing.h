// What the tracer's tool tests share: 1-bit bitmap objects drawn from text rows.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host/bitmap.h"
#include "host/services.h"
#include "hostapp/testing/kit.h"

namespace tracertest {

// Rows of `w` x `h` with black rectangles [x0, x1) x [y0, y1) ('#' black, '.' white).
inline std::vector<std::string> Rows(int w, int h, const std::vector<std::array<int, 4>>& boxes) {
  std::vector<std::string> rows(h, std::string(w, '.'));
  for (auto [x0, y0, x1, y1] : boxes)
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) rows[y][x] = '#';
  return rows;
}

// The 1-bit bitmap object `made` (as large as the rows) painted with the text rows ('#' black, top row first).
inline ObjectNumber Paint(ObjectNumber made, const std::vector<std::string>& rows) {
  const auto w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
  auto* block = static_cast<PaintObjectData*>(HostGetObjectData(made));
  uint8_t* bytes = reinterpret_cast<uint8_t*>(block) + block->rowsOffset;
  std::memset(bytes, 0, size_t(block->rowStride) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (rows[y][x] == '#') bytes[size_t(h - 1 - y) * block->rowStride + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
  return made;
}

}  // namespace tracertest
