// The word check: one word of running text trimmed of its punctuation, quotes and possessive,
// numbers with their suffixes, rows of one repeated mark, the user list then the main list (a
// main-list hit cached in the user list as learned), capitals, abbreviation periods and letter
// case against the stored form with the search for stored variants, and compounds split at a
// separator. Also the trim of a word to its core for the suggestions and the user words.
//
// The check works on a bounded copy of the caller's word (at most 255 bytes, variant bytes and
// re-attached periods included), so the caller's buffer is never written. Nested checks (the
// parts of a compound, a number's letters) run on copies of their own and share one budget per
// top-level check: a word of many failing parts would otherwise take exponential time.
#include <algorithm>
#include <cstring>

#include "speller_engine.h"

namespace speller {

namespace {

constexpr uint8_t kDoubleQuote = 34;
constexpr uint8_t kRightDoubleQuote = 211;
constexpr uint8_t kApostrophe = 39;
constexpr uint8_t kRightSingleQuote = 213;
constexpr uint8_t kEnDash = 208;
constexpr uint8_t kEmDash = 209;
constexpr uint8_t kEllipsis = 201;
constexpr int kWordRoom = 255;
constexpr int32_t kLearnedLimit = 100000;
constexpr int32_t kLearnedMargin = 1000;
// Nested checks one top-level check may run before further parts count as not found.
constexpr int kNestedBudget = 400;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(uint8_t c) { return c >= 'a' && c <= 'z'; }
bool IsLetter(uint8_t c) { return IsUpper(c) || IsLower(c); }
bool IsQuote(uint8_t c) { return c == kDoubleQuote || c == kRightDoubleQuote; }
bool IsApostrophe(uint8_t c) { return c == kApostrophe || c == kRightSingleQuote; }
bool IsBang(uint8_t c) { return c == '!' || c == '?'; }
bool IsNumeric(uint8_t c) { return IsDigit(c) || c == '.' || c == '-' || c == kEnDash || c == ','; }

bool Pair(const uint8_t* w, int at, int end, uint8_t a, uint8_t b) {
  return at >= 0 && at + 1 < end && w[at] == a && w[at + 1] == b;
}

// Two-letter suffixes after a number of `digits` bytes ending in `last` (the one before it
// `before`): ordinals, am/pm on a two-digit number (a four-byte word), 2WD and 4WD.
bool SuffixFits(uint8_t a, uint8_t b, int digits, uint8_t last, uint8_t before, int wordLength) {
  const bool teen = digits > 1 && before == '1';
  auto is = [&](char x, char y) { return (a == x && b == y) || (a == x - 32 && b == y - 32); };
  if (is('s', 't')) return last == '1' && !teen;
  if (is('n', 'd')) return last == '2' && !teen;
  if (is('r', 'd')) return last == '3' && !teen;
  if (is('t', 'h')) return last == '0' || (last >= '4' && last <= '9') || teen;
  if ((a == 'a' || a == 'A' || a == 'p' || a == 'P') && (b == 'm' || b == 'M')) return wordLength == 4;
  if (a == 'W' && b == 'D') return last == '2' || last == '4';
  return false;
}

}  // namespace

int32_t Engine::Check(const uint8_t* word, int length) {
  if (!word || length <= 1) return 0;
  uint8_t w[kWordRoom + 1];
  const int len = std::min(length, kWordRoom);
  std::memcpy(w, word, size_t(len));
  nestedLeft_ = kNestedBudget;
  const int32_t result = CheckInner(w, len);
  const DictionaryHeader* h = Header();
  // The user environment sets the factor; only its sign counts, so a stored value other than
  // 1 or -1 cannot overflow the result.
  if (!h || h->resultSign > 0) return result;
  if (h->resultSign == 0) return 0;
  return result == INT32_MIN ? INT32_MAX : -result;
}

int32_t Engine::CheckPart(const uint8_t* part, int len, bool period, bool capital) {
  if (nestedLeft_ <= 0) return -1;
  --nestedLeft_;
  uint8_t w[kWordRoom + 1];
  len = std::min(len, kWordRoom - 1);
  std::memcpy(w, part, size_t(len));
  if (capital && len > 0 && IsLower(w[0])) w[0] = uint8_t(w[0] - 32);
  if (period) w[len++] = '.';
  return CheckInner(w, len);
}

int32_t Engine::SearchBoth(uint8_t* w, int len) {
  SelectList(ListKind::User);
  const int32_t userPlace = Search(w, len);
  if (userPlace >= 0) return userPlace;
  SelectList(ListKind::Main);
  const int32_t found = Search(w, len);
  DictionaryHeader* h = Header();
  if (found < 0 || !h || h->userListFull || memoryShort_) return found;
  // Cache the hit as learned; the flags the caller reads stay those of the hit.
  uint8_t stored[sizeof decoded_];
  const int storedLength = decodedLength_;
  std::memcpy(stored, decoded_, size_t(storedLength));
  const bool capital = capital_, period = period_;
  const uint32_t tag = tag_;
  const int rawDiff = rawDiff_;
  const int32_t start = entryStart_, end = entryEnd_;
  if (h->userDataSize <= uint32_t(kLearnedLimit)) {
    if (Insert(stored, storedLength, TAG_LEARNED, capital, period, userPlace) == 0)
      h->userDataSize = uint32_t(userSize_);
  } else {
    RemoveTagRange(TAG_LEARNED, TAG_LEARNED);
    if (h->userDataSize + kLearnedMargin > uint32_t(kLearnedLimit)) h->userListFull = 1;
  }
  std::memcpy(decoded_, stored, size_t(storedLength));
  decodedLength_ = storedLength;
  capital_ = capital;
  period_ = period;
  tag_ = tag;
  rawDiff_ = rawDiff;
  entryStart_ = start;
  entryEnd_ = end;
  current_ = ListKind::Main;
  return found;
}

int32_t Engine::CheckInner(uint8_t* word, int len) {
  // 1.
  if (len <= 1) return 0;
  const int given = len;
  CacheDictionary();
  // 2. Leading trim.
  int s = 0, e = len;
  while (s < e && word[s] == ' ') ++s;
  if (s < e && word[s] == kDoubleQuote) ++s;
  if (s < e && word[s] == kApostrophe) ++s;
  if (Pair(word, s, e, '-', '-') || Pair(word, s, e, kEnDash, kEnDash)) {
    s += 2;
  } else if (s < e && word[s] == kEmDash) {
    ++s;
    if (s < e && (word[s] == '-' || word[s] == kEnDash)) ++s;
  }
  if (e - s <= 1) return 0;
  // 3. Trailing trim.
  bool hadPeriod = false;
  do {
    if (word[e - 1] == ' ') --e;
    int d = e;
    while (d > s && IsDigit(word[d - 1])) --d;
    if (d < e) {
      if (d > s && (IsQuote(word[d - 1]) || word[d - 1] == '.' || IsBang(word[d - 1]))) e = d;
      else break;  // digits after anything else belong to the word
    }
    bool bang = false;
    if (e > s && IsBang(word[e - 1])) {
      --e;
      bang = true;
    }
    if (e > s && IsQuote(word[e - 1])) --e;
    if (e > s && IsApostrophe(word[e - 1])) --e;
    if (e > s && word[e - 1] == ',') --e;
    if (e > s && word[e - 1] == '.') {
      if (e - s >= 3 && word[e - 2] == '.' && word[e - 3] == '.') {
        e -= 3;
      } else {
        --e;
        hadPeriod = true;
      }
    } else if (!bang && e > s && IsBang(word[e - 1])) {
      --e;
    }
    if (e > s && word[e - 1] == kEmDash) e -= 1;
    else if (Pair(word, e - 2, e, '-', '-') || Pair(word, e - 2, e, kEnDash, kEnDash)) e -= 2;
    if (e - s >= 2 && IsApostrophe(word[e - 2]) && (word[e - 1] == 's' || word[e - 1] == 'S')) e -= 2;
    else if (e - s >= 2 && word[e - 2] == 's' && IsApostrophe(word[e - 1])) e -= 1;
  } while (false);
  // 4.
  if (e - s <= 1) return 0;
  uint8_t* w = word + s;
  len = e - s;

  // 5. Numbers.
  int32_t pending = 0;
  if (IsDigit(w[0]) || (w[0] == '-' && len > 1 && IsDigit(w[1]))) {
    int i = 0;
    while (i < len && IsNumeric(w[i])) ++i;
    if (i == len) return 0;
    const int rest = len - i;
    bool decide = rest > 2;
    if (rest == 1) {
      uint8_t c = w[i];
      if (c == 'k' || c == 'K' || c == 's' || IsApostrophe(c) || IsQuote(c)) return 0;
      pending = CHECK_NUMBER_LETTER;
      decide = true;
    } else if (rest == 2) {
      if (SuffixFits(w[i], w[i + 1], i, w[i - 1], i >= 2 ? w[i - 2] : 0, len)) return 0;
      pending = CHECK_BAD_SUFFIX;
      decide = true;
    }
    if (decide) {
      if (IsUpper(w[i]) && numberGuard_) {
        numberGuard_ = false;
        // The whole word again, as it was given (nothing has been written into it yet).
        int32_t again = nestedLeft_-- > 0 ? [&] {
          uint8_t copy[kWordRoom + 1];
          std::memcpy(copy, word, size_t(given));
          return CheckInner(copy, given);
        }() : -1;
        numberGuard_ = true;
        if (again >= 0) return again;
        w += i;
        len = rest;
      } else if (w[i - 1] != '-' && !(i + 1 < len && w[i + 1] == '-')) {
        pending = CHECK_NUMBER_GLUED;
      }
    }
  }

  // 6.
  if (len <= 1) return 0;
  if (!IsLetter(w[0]) && w[0] == w[len - 1] && std::all_of(w, w + len, [&](uint8_t c) { return c == w[0]; }))
    return 0;

  // 7. The word is a copy of its own here, so nothing after it needs saving.
  const bool capitalFirst = IsUpper(w[0]);
  if (capitalFirst) w[0] = uint8_t(w[0] + 32);
  const bool lowerAfterFirst = std::any_of(w + 1, w + len, IsLower);

  // 8. Search, then stored variants (a byte 31 more each time) while a code applies.
  int32_t result = 0;
  int32_t variantCode = 0;
  for (;;) {
    int32_t r = SearchBoth(w, len);
    if (r < 0) {
      if (variantCode) result = variantCode;
      else if (pending) result = pending;
      else result = CheckCompound(w, len, hadPeriod, capitalFirst, r);
      break;
    }
    int32_t code = 0;
    if (capital_ && !capitalFirst) code = CHECK_NEEDS_CAPITAL;
    else if (period_ && !hadPeriod) code = CHECK_NEEDS_PERIOD;
    else if (rawDiff_ > 0 && rawDiff_ <= len && w[rawDiff_ - 1] != kRightSingleQuote && lowerAfterFirst)
      code = CHECK_WRONG_CASE;
    if (code == 0) {
      result = r;
      break;
    }
    variantCode = code;
    if (w + len >= word + kWordRoom) {
      result = code;
      break;
    }
    w[len++] = kVariantByte;
  }
  return result;
}

int32_t Engine::CheckCompound(uint8_t* w, int len, bool hadPeriod, bool capitalFirst, int32_t notFound) {
  // a. An ellipsis inside the word.
  for (int p = 1; p <= len - 5; ++p) {
    if (w[p] != '.' || w[p + 1] != '.' || w[p + 2] != '.') continue;
    int q = p;
    while (q < len && w[q] == '.') ++q;
    int32_t r = len - q < 3 ? 0 : CheckPart(w + q, len - q, hadPeriod, false);
    if (r >= 0 && p > 1) r = CheckPart(w, p, false, capitalFirst);
    return r;
  }
  // b. The first single separator.
  for (int p = 1; p <= len - 2; ++p) {
    const uint8_t c = w[p];
    int sep = 0;
    if (c == '-' || c == ' ' || c == kEmDash || c == '_' || c == kEnDash || c == kEllipsis) sep = 1;
    else if (c == '.' && p + 2 < len - 3 && w[p + 1] == '.' && w[p + 2] == '.') sep = 3;
    if (!sep || (sep == 1 && (w[p - 1] == c || w[p + 1] == c))) continue;
    const int after = len - p - sep;
    int32_t second;
    if (sep + after <= 2) {
      second = 0;
    } else {
      second = CheckPart(w + p + sep, after, hadPeriod, false);
      if (second < 0 && sep == 1) second = CheckPart(w + p, after + 1, hadPeriod, false);
    }
    if (second < 0 || p <= 1) return second;
    int32_t first = CheckPart(w, p, false, capitalFirst);
    if (first < 0 && c == '-') first = CheckPart(w, p + 1, false, capitalFirst);
    return first;
  }
  return notFound;
}

int Engine::TrimToCore(uint8_t* buffer, int length, int* leading, int* trailing) {
  capital_ = period_ = false;
  auto edge = [](uint8_t c, bool trailingSide) {
    if (c <= 30) return true;
    switch (c) {
      case kApostrophe: case ',': case '-': case '.': case kEnDash: case kEmDash:
      case kRightSingleQuote: case kDoubleQuote: case kRightDoubleQuote:
        return true;
      case 212: case 210: return !trailingSide;
      case '!': case '?': return trailingSide;
      default: return false;
    }
  };
  int s = 0;
  while (s < length && edge(buffer[s], false)) ++s;
  std::memmove(buffer, buffer + s, size_t(length - s));
  int len = length - s;
  if (len > 0 && IsUpper(buffer[0])) {
    buffer[0] = uint8_t(buffer[0] + 32);
    capital_ = true;
  }
  int end = len;
  while (end > 0 && edge(buffer[end - 1], true)) {
    if (buffer[end - 1] == '.') period_ = true;
    --end;
  }
  if (end >= 2 && IsApostrophe(buffer[end - 2]) && (buffer[end - 1] == 's' || buffer[end - 1] == 'S')) end -= 2;
  if (end > 0 && buffer[end - 1] == kCapitalMark) {
    --end;
    capital_ = true;
  }
  if (leading) *leading = s;
  if (trailing) *trailing = len - end;
  return end;
}

}  // namespace speller
