// The run-length codes of Windows bitmaps: RLE8 (8 bits a pixel) and RLE4 (4 bits, two pixels a
// byte), rows bottom row first as they lie in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmpport {

// Encodes `height` rows of `stride` bytes (`width` pixels of `depth` 8 or 4 bits) into `out`:
// runs of three or more equal bytes as (count, byte), other bytes in absolute stretches
// (00, count, bytes, a pad to an even length); each row ends with 00 00, the bitmap with 00 01.
void BmpEncodeRows(const uint8_t* rows, size_t stride, int32_t width, int32_t height, int depth,
                   std::vector<uint8_t>& out);

// Where the decoder takes its bytes: `count` bytes into `to`, false when they are not there.
class RleSource {
 public:
  virtual ~RleSource() = default;
  virtual bool Read(uint8_t* to, size_t count) = 0;
};

// Decodes into rows cleared beforehand, while `budget` bytes last and the bitmap has not ended;
// pixels are cut at the row's width, and a move or a row past the last row ends the bitmap.
// False when the source ends first.
bool BmpDecodeRle(RleSource& in, int64_t budget, uint8_t* rows, size_t stride, int32_t width, int32_t height,
                  int depth);

}  // namespace bmpport
