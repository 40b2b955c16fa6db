/*
 * Array and text work on layer records that the caller owns. Names are a length byte followed by
 * characters; LayerName and SetLayerName convert them, and LargestLayerNumber reads every name
 * through LayerName. ColumnsFor turns a resolution into the pixel offsets that ColumnAt tests a
 * press against.
 */
#include "layer_table.h"

#include <algorithm>
#include <cstring>

namespace strata {

void ReverseLayers(LayerRecord* rows, int count) {
  if (rows && count > 1) std::reverse(rows, rows + count);
}

std::string LayerName(const LayerRecord& r) {
  // Capping the stored length at the field's room keeps a bad length byte from reading past the
  // name.
  const size_t n = std::min<size_t>(r.name[0], sizeof r.name - 1);
  return std::string(reinterpret_cast<const char*>(r.name + 1), n);
}

void SetLayerName(LayerRecord* r, const std::string& name) {
  const size_t n = std::min(name.size(), sizeof r->name - 1);
  r->name[0] = static_cast<uint8_t>(n);
  std::memcpy(r->name + 1, name.data(), n);
}

namespace {

// The signed decimal at the start of `text`, wrapped to 16 bits as the number is read.
int16_t ReadSigned16(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Each step wraps modulo 65536, so "65537" gives 1 and "40000" ends as -25536, which never
    // beats the caller's starting 0.
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  }
  return static_cast<int16_t>(negative ? static_cast<uint16_t>(0u - value) : value);
}

}  // namespace

int16_t LargestLayerNumber(const LayerRecord* rows, int count, const std::string& prefix) {
  int16_t largest = 0;
  for (int i = 0; i < count; ++i) {
    const std::string name = LayerName(rows[i]);
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    largest = std::max(largest, ReadSigned16(name.substr(prefix.size())));
  }
  return largest;
}

Columns ColumnsFor(int dpi) {
  const double d = dpi > 0 ? dpi : 96;
  return Columns{1.6 * d, 1.9 * d, 2.2 * d, d};
}

Column ColumnAt(const Columns& c, int x, int left) {
  const double lo = 0.15 * c.dpi, hi = 0.25 * c.dpi;
  for (auto [offset, column] : {std::pair{c.visible, kVisibleColumn}, std::pair{c.grayed, kGrayedColumn},
                                std::pair{c.color, kColorColumn}}) {
    // Neighbouring ranges overlap, so order decides: at 96 dpi, 170 pixels from the left fits both
    // visible (139.2 to 177.6) and grayed (from 168), and visible wins.
    if (x > left + offset - lo && x < left + offset + hi) return column;
  }
  return kNoColumn;
}

void MoveLayer(LayerRecord* rows, int count, int from, int to) {
  if (!rows || from == to || from < 0 || to < 0 || from >= count || to >= count) return;
  if (from < to) {
    // Moving 1 to 3 turns A B C D into A C D B.
    std::rotate(rows + from, rows + from + 1, rows + to + 1);
  } else {
    std::rotate(rows + to, rows + from, rows + from + 1);
  }
}

}  // namespace strata
