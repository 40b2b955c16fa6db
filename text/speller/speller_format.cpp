// Header templates and entry coding of the speller's dictionary format.
#include "speller_format.h"

#include <algorithm>

namespace speller {

namespace {

constexpr uint8_t kLong = 2, kWord = 9, kKeep = 12, kEnd = 0x7F;
#define SPELLER_ENTRY(kind, count) kind, uint8_t((count) & 0xFF), uint8_t((count) >> 8), 0, 0

}  // namespace

const uint8_t kHeaderSwapTemplate[] = {
    SPELLER_ENTRY(kLong, 3),    SPELLER_ENTRY(kWord, 16),   SPELLER_ENTRY(kLong, 1),
    SPELLER_ENTRY(kKeep, 16),   SPELLER_ENTRY(kWord, 1),    SPELLER_ENTRY(kWord, 1),
    SPELLER_ENTRY(kWord, 1),    SPELLER_ENTRY(kWord, 1),    SPELLER_ENTRY(kWord, 1),
    SPELLER_ENTRY(kWord, 1),    SPELLER_ENTRY(kWord, 1),    SPELLER_ENTRY(kWord, 1),
    SPELLER_ENTRY(kKeep, 146),  SPELLER_ENTRY(kKeep, 256),  SPELLER_ENTRY(kKeep, 30),
    SPELLER_ENTRY(kKeep, 256),  SPELLER_ENTRY(kKeep, 256),  kEnd};
const uint8_t kUserWordsSwapTemplate[] = {SPELLER_ENTRY(kWord, 16), kEnd};
const uint8_t kUserSizeSwapTemplate[] = {SPELLER_ENTRY(kLong, 1), kEnd};

#undef SPELLER_ENTRY

int TemplateBytes(const uint8_t* t) {
  int total = 0;
  for (;; t += 5) {
    if (t[0] == kEnd) return total;
    int count = t[1] | (t[2] << 8);
    switch (t[0]) {
      case kLong: total += 4 * count; break;
      case kWord: total += 2 * count; break;
      case kKeep: total += count; break;
      default: return -1;
    }
  }
}

void ToStoredOrder(void* record, const uint8_t* t) {
  auto* p = static_cast<uint8_t*>(record);
  for (; t[0] != kEnd; t += 5) {
    int count = t[1] | (t[2] << 8);
    int width = t[0] == kLong ? 4 : t[0] == kWord ? 2 : 1;
    for (int i = 0; i < count; ++i, p += width) std::reverse(p, p + width);
  }
}

UserEnvironmentHeader EmptyUserEnvironment() {
  UserEnvironmentHeader u{};
  u.resultSign = 1;
  u.identity = kUnboundIdentity;
  ToStoredOrder(reinterpret_cast<uint8_t*>(&u) + 4, kUserWordsSwapTemplate);
  ToStoredOrder(&u, kUserSizeSwapTemplate);
  return u;
}

int EncodeEntry(const DictionaryHeader& h, const uint8_t* chars, int n, uint8_t* out) {
  uint8_t nibbles[kMaxNibbles + 8];
  int count = 0;
  auto put = [&](uint8_t v) {
    if (count < kMaxNibbles + 4) nibbles[count] = v;
    ++count;
  };
  for (int i = 0; i < n; ++i) {
    uint8_t c = chars[i];
    if (c < kFirstCodable) return -1;
    if (uint8_t f = h.oneNibbleCode[c]; f >= 1 && f <= 15) {
      put(f);
    } else if (uint8_t g = h.twoNibbleCode[c]; g >= 1 && g <= 15 && g != kEndMarkNibble) {
      put(0);
      put(g);
    } else {
      put(0);
      put(0);
      put(uint8_t((c - 31) / 15 + 1));
      put(uint8_t((c - 31) % 15 + 1));
    }
    if (count > kMaxNibbles) return -2;
  }
  put(0);
  put(kEndMarkNibble);
  if (count > kMaxNibbles) return -2;
  if (count % 2) put(kPadNibble);
  for (int i = 0; i < count; i += 2) out[i / 2] = uint8_t(nibbles[i] << 4 | nibbles[i + 1]);
  return count / 2;
}

Decoded DecodeEntry(const DictionaryHeader& h, const uint8_t* bytes, int size, bool firstWord,
                    uint8_t* out, int room) {
  Decoded d;
  const int limit = std::min(size, kMaxEntryBytes) * 2;
  auto at = [bytes](int k) { return k & 1 ? bytes[k >> 1] & 0x0F : bytes[k >> 1] >> 4; };
  int nibble = 0;
  while (nibble < limit) {
    int c;
    const int f = at(nibble);
    if (f != 0) {
      c = h.decodeTable[f - 1];
      nibble += 1;
    } else if (nibble + 1 >= limit) {
      nibble = limit;
      break;
    } else if (const int g = at(nibble + 1); g != 0) {
      c = h.decodeTable[g + 14];
      nibble += 2;
    } else if (nibble + 3 >= limit) {
      nibble = limit;
      break;
    } else {
      // A zero nibble here is no valid code: it decodes to a byte below 31, as written.
      c = ((at(nibble + 2) - 1) * 15 + (at(nibble + 3) - 1) + 31) & 0xFF;
      nibble += 4;
    }
    if (c == 0 || (firstWord && c >= kGroupBase)) break;
    if (d.length >= room) {
      d.cut = true;
      break;
    }
    out[d.length++] = uint8_t(c);
  }
  d.bytes = (nibble + 1) / 2;
  return d;
}

int WriteTag(const DictionaryHeader& h, uint32_t value, int digits, uint8_t* out, int room) {
  uint32_t base = h.digitBase;
  if (base < 1 || base > 16 || digits > room || digits < 0) return 0;
  for (int i = 0; i < digits; ++i) {
    out[i] = h.digitChars[value % base];
    value /= base;
  }
  return digits;
}

int DigitValue(const DictionaryHeader& h, uint8_t c) {
  for (uint32_t i = 0; i < h.digitBase && i < 16; ++i) {
    if (h.digitChars[i] == c) return int(i);
  }
  return -1;
}

}  // namespace speller
