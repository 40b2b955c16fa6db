// A small monochrome bitmap as the managers keep it: rows top to bottom, each row a whole number
// of bytes, the leftmost pixel in the top bit. What a set bit means (black or white) is the
// manager's business; these routines only move bits.
#pragma once

#include <cstdint>

namespace itemedit {

struct Item {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int rowBytes = 0;
};

// Rolls move every pixel by one with wrap-around over the item's own width and height (not the
// row's bytes): a 5-pixel-wide item wraps at 5.
enum class Roll { kUp, kDown, kLeft, kRight };

bool GetBit(const Item& item, int x, int y);
void PutBit(Item& item, int x, int y, bool on);
void RollItem(Item& item, Roll roll);
// Complements every byte of the rows (height x bytes per row).
void InvertItem(Item& item);

}  // namespace itemedit
