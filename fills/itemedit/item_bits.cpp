#include "item_bits.h"

#include <cstring>
#include <vector>

namespace itemedit {

namespace {
bool Inside(const Item& item, int x, int y) {
  return item.bits && x >= 0 && y >= 0 && x < item.width && y < item.height && x < item.rowBytes * 8;
}
}  // namespace

bool GetBit(const Item& item, int x, int y) {
  if (!Inside(item, x, y)) return false;
  return (item.bits[y * item.rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

void PutBit(Item& item, int x, int y, bool on) {
  if (!Inside(item, x, y)) return;
  uint8_t& b = item.bits[y * item.rowBytes + x / 8];
  const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
  b = on ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
}

void RollItem(Item& item, Roll roll) {
  if (!item.bits || item.width <= 0 || item.height <= 0 || item.rowBytes <= 0) return;
  const size_t row = static_cast<size_t>(item.rowBytes);
  switch (roll) {
    case Roll::kUp:
    case Roll::kDown: {
      std::vector<uint8_t> keep(row);
      uint8_t* first = item.bits;
      uint8_t* last = item.bits + (static_cast<size_t>(item.height) - 1) * row;
      if (roll == Roll::kUp) {
        std::memcpy(keep.data(), first, row);
        std::memmove(first, first + row, (static_cast<size_t>(item.height) - 1) * row);
        std::memcpy(last, keep.data(), row);
      } else {
        std::memcpy(keep.data(), last, row);
        std::memmove(first + row, first, (static_cast<size_t>(item.height) - 1) * row);
        std::memcpy(first, keep.data(), row);
      }
      return;
    }
    case Roll::kLeft:
    case Roll::kRight: {
      // Pixel by pixel over the item's width, so a width that is not a multiple of 8 wraps at
      // the width and the bits past it stay as they were.
      const int w = item.width < item.rowBytes * 8 ? item.width : item.rowBytes * 8;
      std::vector<bool> line(static_cast<size_t>(w));
      for (int y = 0; y < item.height; ++y) {
        for (int x = 0; x < w; ++x) line[static_cast<size_t>(x)] = GetBit(item, x, y);
        for (int x = 0; x < w; ++x) {
          int from = roll == Roll::kLeft ? (x + 1) % w : (x + w - 1) % w;
          PutBit(item, x, y, line[static_cast<size_t>(from)]);
        }
      }
      return;
    }
  }
}

void InvertItem(Item& item) {
  if (!item.bits || item.height <= 0 || item.rowBytes <= 0) return;
  const size_t n = static_cast<size_t>(item.height) * static_cast<size_t>(item.rowBytes);
  for (size_t i = 0; i < n; ++i) item.bits[i] = static_cast<uint8_t>(~item.bits[i]);
}

}  // namespace itemedit
