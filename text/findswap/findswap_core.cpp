// The match of search and replace (findswap_core.h).
#include "findswap_core.h"

#include <cstring>

namespace findswap {
namespace {

struct Table {
  bool v[256];
};

constexpr Table MakeTable() {
  Table t{};
  auto set = [&t](int from, int to) {
    for (int c = from; c <= to; ++c) t.v[c] = true;
  };
  set(8, 8);
  set('0', '9');
  set('A', 'Z');
  set('a', 'z');
  set(0x80, 0x9F);
  set(0xA7, 0xAA);
  set(0xAE, 0xAF);
  set(0xBB, 0xBC);
  set(0xBE, 0xBF);
  set(0xCB, 0xD1);
  set(0xD3, 0xD3);
  set(0xD5, 0xD5);
  set(0xD8, 0xD8);
  return t;
}

constexpr Table kWord = MakeTable();

uint8_t OtherCase(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 'a');
  return c;
}

}  // namespace

bool IsWordCharacter(uint8_t c) { return kWord.v[c]; }

int32_t FindIn(const uint8_t* text, int32_t length, int32_t start, const uint8_t* find, int n, int options) {
  if (!text || !find || n < 1 || n > 255 || start < 0 || start > length || length - n < start) return -1;
  uint8_t other[255];
  for (int k = 0; k < n; ++k) other[k] = (options & kMatchCase) ? find[k] : OtherCase(find[k]);
  const bool whole = (options & kWholeWord) != 0;
  const int32_t last = length - n;
  for (int32_t i = start; i <= last; ++i) {
    // To the next place the first byte matches: memchr when it has one form only.
    if (find[0] == other[0]) {
      const void* at = std::memchr(text + i, find[0], static_cast<size_t>(last - i + 1));
      if (!at) return -1;
      i = static_cast<int32_t>(static_cast<const uint8_t*>(at) - text);
    } else {
      while (i <= last && text[i] != find[0] && text[i] != other[0]) ++i;
      if (i > last) return -1;
    }
    int k = 1;
    while (k < n && (text[i + k] == find[k] || text[i + k] == other[k])) ++k;
    if (k < n) continue;
    if (whole && ((i + n < length && kWord.v[text[i + n]]) || (i > 0 && kWord.v[text[i - 1]]))) continue;
    return i;
  }
  return -1;
}

}  // namespace findswap
