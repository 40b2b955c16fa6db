// dxspelldict: writes a speller dictionary from a plain word list (UTF-8, one word a line), and
// optionally an empty user environment that no dictionary is bound to yet.
//
//   dxspelldict [--identity N] [--user-env FILE] WORDLIST DICTIONARY
//
// Words are converted to Macintosh Roman (a word with a character it cannot hold is skipped,
// and so are words using the bytes the format reserves: 0..30, 240..255, a final 238 or 239);
// possessive forms are dropped (the word check trims them); a word with a capital A..Z first is
// stored with a lower-case first letter and the mark 239, one with a final period (an
// abbreviation) without it and with the period mark. Words equal under the
// collation are told apart by variant bytes 31. The sorted words are front-coded into groups,
// coded into entries, cut into 512-byte blocks and keyed by an index.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "speller_format.h"

namespace {

using speller::DictionaryHeader;
using Bytes = std::vector<uint8_t>;

// Unicode of the Macintosh Roman bytes 0x80..0xFF.
constexpr char32_t kMacRoman[128] = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,
    0x2020, 0xB0, 0xA2, 0xA3, 0xA7, 0x2022, 0xB6, 0xDF, 0xAE, 0xA9, 0x2122, 0xB4, 0xA8, 0x2260, 0xC6, 0xD8,
    0x221E, 0xB1, 0x2264, 0x2265, 0xA5, 0xB5, 0x2202, 0x2211, 0x220F, 0x3C0, 0x222B, 0xAA, 0xBA, 0x3A9, 0xE6, 0xF8,
    0xBF, 0xA1, 0xAC, 0x221A, 0x192, 0x2248, 0x2206, 0xAB, 0xBB, 0x2026, 0xA0, 0xC0, 0xC3, 0xD5, 0x152, 0x153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0xF7, 0x25CA, 0xFF, 0x178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0xB7, 0x201A, 0x201E, 0x2030, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,
    0xF8FF, 0xD2, 0xDA, 0xDB, 0xD9, 0x131, 0x2C6, 0x2DC, 0xAF, 0x2D8, 0x2D9, 0x2DA, 0xB8, 0x2DD, 0x2DB, 0x2C7};

// The base letter (lower case) of a Macintosh Roman letter, 0 for a non-letter.
uint8_t BaseLetter(uint8_t c) {
  if (c >= 'a' && c <= 'z') return c;
  if (c >= 'A' && c <= 'Z') return uint8_t(c + 32);
  if (c < 0x80) return 0;
  char32_t u = kMacRoman[c - 0x80];
  struct Fold {
    char32_t from, to;
    char base;
  };
  static const Fold kFolds[] = {{0xC0, 0xC5, 'a'}, {0xC6, 0xC6, 'a'}, {0xC7, 0xC7, 'c'}, {0xC8, 0xCB, 'e'},
                                {0xCC, 0xCF, 'i'}, {0xD1, 0xD1, 'n'}, {0xD2, 0xD6, 'o'}, {0xD8, 0xD8, 'o'},
                                {0xD9, 0xDC, 'u'}, {0xDF, 0xDF, 's'}, {0xE0, 0xE5, 'a'}, {0xE6, 0xE6, 'a'},
                                {0xE7, 0xE7, 'c'}, {0xE8, 0xEB, 'e'}, {0xEC, 0xEF, 'i'}, {0xF1, 0xF1, 'n'},
                                {0xF2, 0xF6, 'o'}, {0xF8, 0xF8, 'o'}, {0xF9, 0xFC, 'u'}, {0xFF, 0xFF, 'y'},
                                {0x131, 0x131, 'i'}, {0x152, 0x153, 'o'}, {0x178, 0x178, 'y'}, {0x192, 0x192, 'f'},
                                {0xFB01, 0xFB02, 'f'}};
  for (const Fold& f : kFolds) {
    if (u >= f.from && u <= f.to) return uint8_t(f.base);
  }
  return 0;
}

// Punctuation and digits in ASCII order, then the letters (case and accents folded), then every
// other byte in byte order (the ellipsis 0xC9 and the no-break space 0xCA among them).
void MakeCollation(DictionaryHeader* h) {
  uint8_t weight = 0;
  for (int c = 0; c < 128; ++c) {
    if (!BaseLetter(uint8_t(c))) h->collation[c] = weight++;
  }
  const uint8_t letters = weight;
  weight = uint8_t(letters + 26);
  for (int c = 0; c < 256; ++c) {
    if (uint8_t b = BaseLetter(uint8_t(c))) h->collation[c] = uint8_t(letters + (b - 'a'));
    else if (c >= 128) h->collation[c] = weight++;
  }
}

bool ToMacRoman(const std::string& utf8, Bytes* out) {
  out->clear();
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t u;
    int n;
    if (b < 0x80) u = b, n = 1;
    else if ((b & 0xE0) == 0xC0) u = b & 0x1F, n = 2;
    else if ((b & 0xF0) == 0xE0) u = b & 0x0F, n = 3;
    else if ((b & 0xF8) == 0xF0) u = b & 0x07, n = 4;
    else return false;
    if (i + n > utf8.size()) return false;
    for (int k = 1; k < n; ++k) {
      unsigned char c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      u = (u << 6) | (c & 0x3F);
    }
    i += n;
    if (u < 0x80) {
      out->push_back(uint8_t(u));
      continue;
    }
    const char32_t* at = std::find(std::begin(kMacRoman), std::end(kMacRoman), u);
    if (at == std::end(kMacRoman)) return false;
    out->push_back(uint8_t(0x80 + (at - kMacRoman)));
  }
  return true;
}

struct Word {
  Bytes letters;  // as stored: lower-case first letter, variant bytes 31
  bool capital = false;
  bool period = false;
  Bytes Stored() const {
    Bytes s = letters;
    if (period) s.push_back('.');
    if (capital) s.push_back(speller::kCapitalMark);
    return s;
  }
};

int Collate(const DictionaryHeader& h, const Bytes& a, const Bytes& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (h.collation[a[i]] != h.collation[b[i]]) return h.collation[a[i]] < h.collation[b[i]] ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The 15 most frequent characters get one-nibble codes, the next 14 two-nibble codes (12, the
// end mark, left out).
void MakeCodes(DictionaryHeader* h, const std::vector<Bytes>& entries) {
  uint64_t count[256] = {};
  for (const Bytes& e : entries) {
    for (uint8_t c : e) ++count[c];
  }
  std::vector<int> order;
  for (int c = speller::kFirstCodable; c < 256; ++c) {
    if (count[c]) order.push_back(c);
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return count[a] > count[b]; });
  size_t next = 0;
  for (int f = 1; f <= 15 && next < order.size(); ++f, ++next) {
    h->oneNibbleCode[order[next]] = uint8_t(f);
    h->decodeTable[f - 1] = uint8_t(order[next]);
  }
  for (int g = 1; g <= 15 && next < order.size(); ++g) {
    if (g == speller::kEndMarkNibble) continue;
    h->twoNibbleCode[order[next]] = uint8_t(g);
    h->decodeTable[g + 14] = uint8_t(order[next]);
    ++next;
  }
  h->decodeTable[speller::kEndMarkNibble + 14] = 0;
}

size_t Common(const Bytes& a, const Bytes& b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// The holder of byte p under the boundary rule: one after the nearest end byte at or before p.
size_t Holder(const Bytes& data, size_t p) {
  for (size_t i = p; i >= 1; --i) {
    if (speller::IsEndByte(data[i - 1], data[i])) return i + 1;
  }
  return 0;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "dxspelldict: %s\n", what.c_str());
  return 1;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

bool WriteUserEnvironment(const std::string& path) {
  const speller::UserEnvironmentHeader u = speller::EmptyUserEnvironment();
  const auto* p = reinterpret_cast<const uint8_t*>(&u);
  return WriteFile(path, Bytes(p, p + sizeof u));
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t identity = 0x4458;
  std::string userEnv;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--identity" && i + 1 < argc) identity = uint16_t(std::strtoul(argv[++i], nullptr, 0));
    else if (a == "--user-env" && i + 1 < argc) userEnv = argv[++i];
    else files.push_back(a);
  }
  if (files.size() != 2 || identity == 0 || identity == speller::kUnboundIdentity)
    return Fail("usage: dxspelldict [--identity N (not 0, not 11164)] [--user-env FILE] WORDLIST DICTIONARY");

  static DictionaryHeader h{};
  h.resultSign = 1;
  h.identity = identity;
  h.digitBase = 10;
  std::memcpy(h.digitChars, "0123456789", 10);
  MakeCollation(&h);

  std::ifstream in(files[0]);
  if (!in) return Fail("cannot read " + files[0]);
  std::vector<Word> words;
  std::string line;
  size_t skipped = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Bytes b;
    if (line.empty()) continue;
    if (!ToMacRoman(line, &b) || b.size() > 200) {
      ++skipped;
      continue;
    }
    const size_t n = b.size();
    if (n >= 2 && (b[n - 2] == '\'' || b[n - 2] == 0xD5) && (b[n - 1] == 's' || b[n - 1] == 'S')) continue;
    Word w;
    if (b.size() > 1 && b.back() == '.') {
      w.period = true;
      b.pop_back();
    }
    bool reserved = b.back() == '.' || b.back() == speller::kMark238 || b.back() == speller::kCapitalMark;
    for (uint8_t c : b) reserved = reserved || c < speller::kFirstCodable || c >= speller::kGroupBase;
    if (reserved) {
      ++skipped;
      continue;
    }
    w.capital = b[0] >= 'A' && b[0] <= 'Z';
    if (w.capital) b[0] = uint8_t(b[0] + 32);
    w.letters = std::move(b);
    words.push_back(std::move(w));
  }
  // Sorted by the collation; among words equal under it, the plain ones first, then by bytes.
  std::sort(words.begin(), words.end(), [&](const Word& a, const Word& b) {
    if (int c = Collate(h, a.letters, b.letters)) return c < 0;
    if (a.capital != b.capital) return !a.capital;
    if (a.period != b.period) return !a.period;
    return a.letters < b.letters;
  });
  words.erase(std::unique(words.begin(), words.end(),
                          [](const Word& a, const Word& b) {
                            return a.capital == b.capital && a.period == b.period && a.letters == b.letters;
                          }),
              words.end());
  for (size_t i = 0; i < words.size();) {
    size_t j = i + 1;
    while (j < words.size() && Collate(h, words[i].letters, words[j].letters) == 0) ++j;
    for (size_t k = i + 1; k < j; ++k) words[k].letters.insert(words[k].letters.end(), k - i, speller::kVariantByte);
    i = j;
  }

  // Groups: a word joins the previous entry while it shares at least three leading characters
  // with the word before, drops at most 15, and the entry stays well inside its limits.
  std::vector<Bytes> groups;
  Bytes previous;
  size_t expanded = 0;
  for (const Word& w : words) {
    Bytes s = w.Stored();
    size_t common = Common(previous, s);
    size_t drop = previous.size() - common;
    if (!groups.empty() && common >= 3 && drop <= 15 && groups.back().size() + s.size() - common < 120 &&
        expanded + s.size() + 1 < 1200) {
      groups.back().push_back(uint8_t(speller::kGroupBase + drop));
      groups.back().insert(groups.back().end(), s.begin() + long(common), s.end());
      expanded += s.size() + 1;
    } else {
      groups.push_back(s);
      expanded = s.size() + 1;
    }
    previous = s;
  }
  MakeCodes(&h, groups);

  Bytes data;
  std::vector<size_t> starts;
  for (const Bytes& g : groups) {
    uint8_t entry[speller::kMaxEntryBytes];
    int n = speller::EncodeEntry(h, g.data(), int(g.size()), entry);
    if (n < 0) return Fail("a group could not be coded");
    starts.push_back(data.size());
    data.insert(data.end(), entry, entry + n);
  }
  Bytes index;
  for (size_t block = 0; block * speller::kBlockSize < data.size(); ++block) {
    size_t last = std::min(block * speller::kBlockSize + speller::kBlockSize - 1, data.size() - 1);
    size_t start = Holder(data, last);
    if (start >= data.size()) start = starts.back();
    uint8_t first[speller::kMaxEntryBytes] = {};
    speller::Decoded d = speller::DecodeEntry(h, data.data() + start, int(data.size() - start), true, first,
                                              speller::kMaxEntryBytes - 1);
    int length = d.length;
    if (length > 0 && first[length - 1] == speller::kCapitalMark) --length;
    if (length > 0 && first[length - 1] == '.') --length;
    for (int k = 0; k < speller::kKeySize; ++k) index.push_back(k < length ? first[k] : 0);
  }
  h.wordDataSize = uint32_t(data.size());
  h.indexSize = uint32_t(index.size());
  DictionaryHeader stored = h;
  speller::ToStoredOrder(&stored, speller::kHeaderSwapTemplate);
  Bytes file(reinterpret_cast<const uint8_t*>(&stored), reinterpret_cast<const uint8_t*>(&stored) + sizeof stored);
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), index.begin(), index.end());
  if (!WriteFile(files[1], file)) return Fail("cannot write " + files[1]);
  if (!userEnv.empty() && !WriteUserEnvironment(userEnv)) return Fail("cannot write " + userEnv);
  std::fprintf(stderr, "dxspelldict: %zu words in %zu entries, %zu bytes (%zu skipped)\n", words.size(),
               groups.size(), file.size(), skipped);
  return 0;
}
