// Bytes as one row of a bitmap the separations tool writes on a plate: the depth, the width, the
// plate, a palette and the row, through the level table and the row's hex samples.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sep_plates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  static const int kDepths[] = {1, 2, 4, 8, 16, 24, 32};
  const int bits = kDepths[data[0] % 7];
  const int32_t width = 1 + ((data[1] | (data[2] << 8)) % 2048);
  const int16_t plate = static_cast<int16_t>(data[3] % 7);
  const int count = data[4];
  data += 5;
  size -= 5;
  const size_t palette = static_cast<size_t>(count) * 4;
  if (size < palette) return 0;
  uint8_t levels[256];
  sep::PlateLevelTable(data, count, plate, levels);
  const size_t need = bits <= 8 ? (static_cast<size_t>(width) * bits + 7) / 8 : static_cast<size_t>(width) * (bits / 8);
  if (size - palette < need) return 0;
  // The row in a block of its own size, so that a read past it is seen.
  std::vector<uint8_t> row(data + palette, data + palette + need);
  const std::string hex = sep::PlateImageRow(row.data(), width, bits, levels, plate);
  if (hex.size() < static_cast<size_t>(width) * 2 + 2) __builtin_trap();
  return 0;
}
