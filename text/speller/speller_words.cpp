// The checker tool's word-character table (speller_tool.h).
#include "speller_tool.h"

#include <initializer_list>

namespace speller {
namespace {

struct Table {
  uint8_t v[256];
};

// Word characters: 31, 34, 39, 44 to 46, the digits, 63, the letters, 95, 128 to 159 and the
// letters of the upper half; the backspace (8) maps to 2, so that it never ends a word.
constexpr Table MakeTable() {
  Table t{};
  auto set = [&t](int from, int to) {
    for (int c = from; c <= to; ++c) t.v[c] = static_cast<uint8_t>(c);
  };
  for (int c : {31, 34, 39, 44, 45, 46, 63, 95, 174, 175, 187, 188, 190, 191, 211, 213, 216}) set(c, c);
  set('0', '9');
  set('A', 'Z');
  set('a', 'z');
  set(128, 159);
  set(167, 170);
  set(203, 209);
  t.v[8] = 2;
  return t;
}

constexpr Table kTable = MakeTable();

}  // namespace

const uint8_t (&kWordCharacters)[256] = kTable.v;

}  // namespace speller
