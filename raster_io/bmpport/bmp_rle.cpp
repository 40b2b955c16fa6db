// RLE8 and RLE4 both ways. The encoder compares whole bytes (an RLE4 byte is two pixels), as the
// file's runs repeat bytes; the decoder places pixels one at a time, so an RLE4 run or stretch
// that starts at an odd column shifts by a nibble and keeps the row's other nibbles.
#include "bmp_rle.h"

#include <algorithm>

namespace bmpport {
namespace {

void SetPixel(uint8_t* row, int32_t x, uint8_t v, int depth) {
  if (depth == 8) {
    row[x] = v;
    return;
  }
  uint8_t& b = row[x / 2];
  b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
}

}  // namespace

void BmpEncodeRows(const uint8_t* rows, size_t stride, int32_t width, int32_t height, int depth,
                   std::vector<uint8_t>& out) {
  const int perByte = depth == 4 ? 2 : 1;
  const size_t bytes = static_cast<size_t>((static_cast<int64_t>(width) * depth + 7) / 8);
  const size_t maxBytes = depth == 4 ? 127 : 255;  // 254 or 255 pixels
  const bool oddWidth = depth == 4 && (width & 1);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = rows + static_cast<size_t>(y) * stride;
    // The pixels of `n` bytes ending at `end`: one less for the last byte of an odd RLE4 row.
    auto pixels = [&](size_t n, size_t end) { return static_cast<uint8_t>(n * perByte - (oddWidth && end == bytes ? 1 : 0)); };
    auto runAt = [&](size_t i) {
      size_t n = 1;
      while (i + n < bytes && n < maxBytes && row[i + n] == row[i]) ++n;
      return n;
    };
    size_t i = 0;
    while (i < bytes) {
      size_t run = runAt(i);
      if (run >= 3) {
        out.push_back(pixels(run, i + run));
        out.push_back(row[i]);
        i += run;
        continue;
      }
      // An absolute stretch, up to where three equal bytes begin.
      size_t j = i;
      while (j < bytes && j - i < maxBytes && !(j + 2 < bytes && row[j] == row[j + 1] && row[j] == row[j + 2])) ++j;
      const size_t len = j - i;
      const uint8_t count = pixels(len, j);
      if (count <= 2) {
        // Too short for a stretch (00 01 and 00 02 are escapes): runs instead.
        if (depth == 4) {
          out.push_back(count);
          out.push_back(row[i]);
        } else {
          for (size_t k = i; k < j; ++k) {
            out.push_back(1);
            out.push_back(row[k]);
          }
        }
      } else {
        out.push_back(0);
        out.push_back(count);
        out.insert(out.end(), row + i, row + j);
        if (len & 1) out.push_back(0);
      }
      i = j;
    }
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(1);
}

bool BmpDecodeRle(RleSource& in, int64_t budget, uint8_t* rows, size_t stride, int32_t width, int32_t height,
                  int depth) {
  int32_t row = 0, col = 0;
  auto take = [&](uint8_t* to, size_t n) {
    budget -= static_cast<int64_t>(n);
    return in.Read(to, n);
  };
  while (budget >= 2 && row < height) {
    uint8_t pair[2];
    if (!take(pair, 2)) return false;
    uint8_t* line = rows + static_cast<size_t>(row) * stride;
    if (pair[0] != 0) {
      // n pixels of v; at 4 bits its two nibbles alternate, the high one first.
      for (int k = 0; k < pair[0]; ++k, ++col) {
        if (col >= width) continue;
        uint8_t v = depth == 4 ? static_cast<uint8_t>((k & 1) ? pair[1] & 0x0F : pair[1] >> 4) : pair[1];
        SetPixel(line, col, v, depth);
      }
      continue;
    }
    switch (pair[1]) {
      case 0:
        ++row;
        col = 0;
        break;
      case 1:
        return true;
      case 2: {
        uint8_t delta[2];
        if (!take(delta, 2)) return false;
        col += delta[0];
        row += delta[1];
        if (col >= width) {
          ++row;
          col = 0;
        }
        break;
      }
      default: {
        const int n = pair[1];
        const size_t count = static_cast<size_t>((n * depth + 15) / 16) * 2;
        uint8_t data[256];
        if (!take(data, count)) return false;
        for (int k = 0; k < n; ++k, ++col) {
          if (col >= width) continue;
          uint8_t v = depth == 4 ? static_cast<uint8_t>((k & 1) ? data[k / 2] & 0x0F : data[k / 2] >> 4) : data[k];
          SetPixel(line, col, v, depth);
        }
        break;
      }
    }
  }
  return true;
}

}  // namespace bmpport
