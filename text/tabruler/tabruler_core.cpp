/*
 * Decodes a text object's stored bytes into a Paragraph and turns its values into what the ruler
 * shows: selected buttons, default tick positions and button rectangles. ReadStoredParagraph walks
 * the variable-length parts in order to reach the tab block, and StopsHeld then bounds that
 * block's stop count. The functions keep no state between calls.
 */
#include "tabruler_core.h"

#include <cstring>

#include "host/text.h"

namespace tabruler {
namespace {

template <typename T>
T At(const uint8_t* p, size_t offset) {
  // Copying the bytes lets a field be read at any offset, with no alignment requirement on p.
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

constexpr int kButtonLeft[kButtonCount] = {5, 31, 57, 83, 124, 150, 176, 217, 232, 262, 288, 314, 340, 381};

}  // namespace

size_t StopsHeld(const uint8_t* block, size_t length) {
  // Also keeps the unsigned subtraction below from wrapping on a block shorter than its header.
  if (!block || length < sizeof(TabBlock)) return 0;
  // Whole stops only: an 18-byte block has room for (18 - 6) / 6 = 2, so a count of 65535 yields
  // 2.
  const size_t room = (length - sizeof(TabBlock)) / sizeof(TabStop);
  const size_t count = At<uint16_t>(block, offsetof(TabBlock, count));
  return count < room ? count : room;
}

bool ReadStoredParagraph(const uint8_t* data, size_t size, Paragraph* out) {
  *out = Paragraph{};
  if (!data || size < sizeof(TextObjectData)) return false;
  // Every length is checked before it moves the offset, in 64 bits: no sum wraps.
  const int32_t textLength = At<int32_t>(data, offsetof(TextObjectData, textLength));
  const int32_t blocks[3] = {At<int32_t>(data, offsetof(TextObjectData, block1Length)),
                             At<int32_t>(data, offsetof(TextObjectData, block2Length)),
                             At<int32_t>(data, offsetof(TextObjectData, block3Length))};
  if (textLength < 0) return false;
  // Characters are padded to an even length: 5 of them take 6 bytes.
  int64_t at = static_cast<int64_t>(sizeof(TextObjectData)) + textLength + (textLength & 1);
  for (int32_t b : blocks) {
    if (b < 0) return false;
    at += b;
  }
  const int64_t total = static_cast<int64_t>(size);
  // The extension must fit whole before its own lengths can be read.
  if (at + static_cast<int64_t>(sizeof(TextObjectExtension)) > total) return false;
  const uint8_t* ext = data + at;
  int64_t tabs = at + static_cast<int64_t>(sizeof(TextObjectExtension));
  for (int i = 0; i < 4; ++i) {
    const int32_t part = At<int32_t>(ext, offsetof(TextObjectExtension, partLength) + 4 * static_cast<size_t>(i));
    if (part < 0) return false;
    tabs += part;
  }
  const int32_t tabLength = At<int32_t>(ext, offsetof(TextObjectExtension, tabLength));
  if (tabLength < 0 || tabs + tabLength > total) return false;
  // Filled only after the last check, so a false return leaves the defaults. The pointer borrows
  // from data and lasts no longer than that buffer.
  out->tabs = data + tabs;
  out->tabLength = static_cast<size_t>(tabLength);
  out->leading = At<Fixed>(ext, offsetof(TextObjectExtension, leading)) != 0;
  out->spacing = At<Fixed>(ext, offsetof(TextObjectExtension, spacing));
  out->justification = At<int16_t>(data, offsetof(TextObjectData, justification));
  return true;
}

int SpacingButton(const Paragraph& p) {
  if (p.leading) return 0;
  switch (p.spacing) {
    // Spacing is 16.16 fixed point, matched exactly: 0x18000 is 1.5, and 1.25 selects nothing.
    case 0x00010000: return 5;
    case 0x00018000: return 6;
    case 0x00020000: return 7;
    default: return 0;
  }
}

int JustifyButton(int16_t justification) {
  switch (justification) {
    case TEXT_JUSTIFY_LEFT: return 10;
    case TEXT_JUSTIFY_CENTER: return 11;
    case TEXT_JUSTIFY_RIGHT: return 12;
    case TEXT_JUSTIFY_FULL: return 13;
    default: return 0;
  }
}

std::vector<int> DefaultTicks(int largestX, int step, int limit) {
  std::vector<int> out;
  if (step < 1) return out;
  const int n = largestX / step;
  for (int k = 1;; ++k) {
    // With largestX 100, step 36 and limit 200, n is 2 and the ticks are 105, 141, 177 and 213;
    // the one reaching the limit is kept.
    const long x = static_cast<long>(n + k) * step - 3;
    out.push_back(static_cast<int>(x));
    if (x >= limit) break;
  }
  return out;
}

RECT ButtonRect(int n) {
  if (n < 1 || n > kButtonCount) return RECT{0, 0, 0, 0};
  const int left = kButtonLeft[n - 1];
  const int width = n == 8 || n == 9 ? 15 : n == 14 ? 90 : 26;
  return RECT{static_cast<int16_t>(left), 3, static_cast<int16_t>(left + width), 18};
}

}  // namespace tabruler
