// The speller's storage layer against the real host: entry coding, boundaries, the header and
// its refusals, the search on file and in memory over the system word list, the user list's
// insertion and removal, locating library files, and injected failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "host/values.h"
#include "speller_test_kit.h"
#include "windows.h"

namespace {

using speller::DictionaryHeader;
using speller::ListKind;
using spellertest::B;
using spellertest::Bytes;
using spellertest::ReadBytes;
using spellertest::WriteBytes;

const std::string kSystemDictionary = std::string(DX_TOOL_DIR) + "/DRAXEL.DIC";

class SpellerStorageTest : public spellertest::SpellerKit {
 protected:
  // A dictionary file's header in the host's order.
  static DictionaryHeader HeaderOf(const Bytes& file) {
    DictionaryHeader h;
    std::memcpy(&h, file.data(), sizeof h);
    speller::ToStoredOrder(&h, speller::kHeaderSwapTemplate);
    return h;
  }
  static void PutHeader(Bytes* file, DictionaryHeader h) {
    speller::ToStoredOrder(&h, speller::kHeaderSwapTemplate);
    std::memcpy(file->data(), &h, sizeof h);
  }
  // A dictionary of one block holding `data` under the header `h` (sizes set here), keyed so
  // that the whole block is searched; opened.
  void OpenMainList(DictionaryHeader h, const Bytes& data) {
    Bytes file(1024);
    h.wordDataSize = uint32_t(data.size());
    h.indexSize = 4;
    PutHeader(&file, h);
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), {'z', 'z', 'z', 'z'});  // the block's last entry is above every word
    const std::string path = dxtest::FreshDir("main") + "/MAIN.DIC";
    WriteBytes(path, file);
    ASSERT_TRUE(engine_.Reset());
    ASSERT_EQ(engine_.OpenDictionary(path.c_str()), 0);
  }
  static Bytes Coded(const DictionaryHeader& h, const Bytes& chars) {
    uint8_t entry[speller::kMaxEntryBytes];
    int n = speller::EncodeEntry(h, chars.data(), int(chars.size()), entry);
    EXPECT_GT(n, 0);
    return Bytes(entry, entry + std::max(n, 0));
  }
};

TEST_F(SpellerStorageTest, HeaderTemplateCoversExactlyTheHeader) {
  EXPECT_EQ(speller::TemplateBytes(speller::kHeaderSwapTemplate), 1024);
  EXPECT_EQ(speller::TemplateBytes(speller::kUserWordsSwapTemplate), 32);
  EXPECT_EQ(speller::TemplateBytes(speller::kUserSizeSwapTemplate), 4);
  // The host's conversion turns the stored (big-endian) fields into this machine's order.
  Bytes raw(1024, 0);
  raw[3] = 0x10;          // wordDataSize 16
  raw[7] = 0x08;          // indexSize 8
  raw[28] = 0x12, raw[29] = 0x34;  // identity
  raw[47] = 10;           // digitBase
  raw[64] = 0xFF, raw[65] = 0xFE;  // mainTagDigits -2
  raw[226 + 'a'] = 77;    // collation: bytes as they are
  Call(HostSwapRecord.kNumber, {reinterpret_cast<intptr_t>(raw.data()), reinterpret_cast<intptr_t>(speller::kHeaderSwapTemplate)});
  DictionaryHeader h;
  std::memcpy(&h, raw.data(), sizeof h);
  EXPECT_EQ(h.wordDataSize, 16u);
  EXPECT_EQ(h.indexSize, 8u);
  EXPECT_EQ(h.identity, 0x1234);
  EXPECT_EQ(h.digitBase, 10u);
  EXPECT_EQ(h.mainTagDigits, -2);
  EXPECT_EQ(h.collation['a'], 77);
}

TEST_F(SpellerStorageTest, HostSwapRecordRefusesAKindItDoesNotKnow) {
  ExpectHostFailures();
  uint8_t record[4] = {1, 2, 3, 4};
  const uint8_t unknown[] = {3, 1, 0, 0, 0, 0x7F};
  Call(HostSwapRecord.kNumber, {reinterpret_cast<intptr_t>(record), reinterpret_cast<intptr_t>(unknown)});
  ASSERT_FALSE(failures_.empty());
  EXPECT_EQ(record[0], 1);
}

// Coding needs a header's tables: the builder's from a small list.
TEST_F(SpellerStorageTest, EntryCodingRoundTrips) {
  Open(BuildFrom(std::string(DX_TEST_DATA_DIR) + "/checkwords.txt", dxtest::FreshDir("d")));
  const DictionaryHeader& h = *engine_.Header();
  uint8_t one = h.decodeTable[0], two = h.decodeTable[15];
  ASSERT_NE(h.oneNibbleCode[one], 0);
  ASSERT_NE(h.twoNibbleCode[two], 0);
  const uint8_t four = 0xA5;  // no short code in this list
  ASSERT_EQ(h.oneNibbleCode[four] | h.twoNibbleCode[four], 0);
  struct Case {
    Bytes chars;
    int bytes;     // coded length
    uint8_t last;  // the end byte: 0x0C (end mark on a high nibble) or 0xCF (on a low one)
  } cases[] = {
      {{one}, 2, 0xCF},                    // f 0 | C F
      {{one, one}, 2, 0x0C},               // f f | 0 C
      {{two}, 2, 0x0C},                    // 0 g | 0 C
      {{two, one}, 3, 0xCF},               // 0 g | f 0 | C F
      {{four}, 3, 0x0C},                   // 0 0 | b a | 0 C
      {{one, four, two, '7', '3', '2'}, 0, 0},  // a variable-length tag's digits
      {{'w', 'o', 'r', 'd', '.', speller::kCapitalMark, '9'}, 0, 0},  // marks and a tag digit
      {{'w', 'o', 'r', 'd', speller::kVariantByte}, 0, 0},
      {{0xF3, 'a', 0xFF}, 0, 0},          // 240..255 decode unchanged in full-entry mode
  };
  for (const Case& c : cases) {
    uint8_t entry[speller::kMaxEntryBytes];
    int n = speller::EncodeEntry(h, c.chars.data(), int(c.chars.size()), entry);
    ASSERT_GT(n, 0);
    if (c.bytes) {
      EXPECT_EQ(n, c.bytes);
      EXPECT_EQ(entry[n - 1], c.last);
    }
    EXPECT_TRUE(speller::IsEndByte(n > 1 ? entry[n - 2] : 0, entry[n - 1]));
    uint8_t out[600];
    speller::Decoded d = speller::DecodeEntry(h, entry, n, false, out, sizeof out);
    EXPECT_EQ(Bytes(out, out + d.length), c.chars);
    EXPECT_EQ(d.bytes, n);
  }
  // First-word mode stops at the first byte of 240 or more.
  const Bytes group = {'a', 'b', 0xF1, 'c'};
  uint8_t entry[speller::kMaxEntryBytes], out[64];
  int n = speller::EncodeEntry(h, group.data(), 4, entry);
  EXPECT_EQ(speller::DecodeEntry(h, entry, n, true, out, 64).length, 2);
  EXPECT_EQ(speller::DecodeEntry(h, entry, n, false, out, 64).length, 4);
  // Bytes 0..30 cannot be coded; 127 four-nibble characters fit in 510 nibbles, 128 do not.
  const Bytes control = {'a', 30, 'b'};
  EXPECT_EQ(speller::EncodeEntry(h, control.data(), 3, entry), -1);
  Bytes fits(127, four), over(128, four);
  EXPECT_EQ(speller::EncodeEntry(h, fits.data(), 127, entry), 255);
  EXPECT_EQ(speller::EncodeEntry(h, over.data(), 128, entry), -2);
}

// Main lists whose words end in tags: a fixed number of digits, or as many as the number needs
// with a length character after them (least significant digit first).
TEST_F(SpellerStorageTest, MainListTagsOfFixedAndVariableLength) {
  const Bytes built = ReadBytes(Build({"cat", "dog", "hello"}));
  struct Case {
    int16_t digits;
    std::vector<std::string> stored;  // sorted
    std::vector<std::pair<std::string, uint32_t>> expect;
  } cases[] = {
      {2, {"cat21", "dog70", "emu99"}, {{"cat", 12}, {"dog", 7}, {"emu", 99}}},
      {-1, {"cat211", "dog70", "emu0342"}, {{"cat", 12}, {"dog", 7}, {"emu", 430}}},
      {-1, {"cat.\xEF" "50", "dog10"}, {{"cat", 5}, {"dog", 1}}},  // marks before the tag
  };
  for (const Case& c : cases) {
    DictionaryHeader h = HeaderOf(built);
    h.mainTagDigits = c.digits;
    Bytes data;
    for (const std::string& w : c.stored) {
      Bytes entry = Coded(h, B(w));
      data.insert(data.end(), entry.begin(), entry.end());
    }
    OpenMainList(h, data);
    for (auto [word, tag] : c.expect) {
      ASSERT_GT(Search(ListKind::Main, word), 0) << word;
      EXPECT_EQ(Decoded(), word);
      EXPECT_EQ(engine_.Tag(), tag) << word;
    }
    engine_.Close(true);
  }
}

// Buffers the header and the entries would overrun: a group whose expansion passes 1792 bytes
// is searched as far as it was expanded; an entry with no end is cut at 256 bytes.
TEST_F(SpellerStorageTest, OverlongGroupsAndEntriesAreCutWithTheirAlerts) {
  const DictionaryHeader h = HeaderOf(ReadBytes(Build({"cat", "dog", "hello"})));
  // "l", then each word the one before it and one more "l" (240: keep it all).
  Bytes group = {'l'};
  for (int i = 0; i < 90; ++i) group.insert(group.end(), {speller::kGroupBase, 'l'});
  Bytes data = Coded(h, B("a"));
  Bytes coded = Coded(h, group);
  data.insert(data.end(), coded.begin(), coded.end());
  OpenMainList(h, data);
  dxwin::ClearShown();
  EXPECT_GT(Search(ListKind::Main, std::string(10, 'l')), 0);
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "overflow building buffer");
  EXPECT_LT(Search(ListKind::Main, std::string(80, 'l')), 0);  // past what was expanded
  engine_.Close(true);
  // 300 bytes without an end byte (0x11: two one-nibble codes).
  OpenMainList(h, Bytes(300, 0x11));
  dxwin::ClearShown();
  EXPECT_LT(Search(ListKind::Main, "cat"), 0);
  ASSERT_FALSE(dxwin::Shown().messageBoxes.empty());
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text, "\\the dictionary files are corrupted.");
}

TEST_F(SpellerStorageTest, EveryByteNamesTheEntryTheBoundaryRuleGives) {
  std::string dic = BuildFrom(std::string(DX_TEST_DATA_DIR) + "/checkwords.txt", dxtest::FreshDir("d"));
  Open(dic);
  const DictionaryHeader& h = *engine_.Header();
  Bytes file = ReadBytes(dic);
  Bytes data(file.begin() + 1024, file.begin() + 1024 + h.wordDataSize);
  // The entries by decoding one after another.
  std::vector<int32_t> starts;
  for (int32_t at = 0; at < int32_t(data.size());) {
    starts.push_back(at);
    uint8_t out[600];
    at += speller::DecodeEntry(h, data.data() + at, int(data.size()) - at, false, out, sizeof out).bytes;
  }
  ASSERT_GE(starts.size(), 3u);
  starts.push_back(int32_t(data.size()));
  for (ListKind list : {ListKind::Main}) {
    engine_.SelectList(list);
    for (int32_t p = 0; p + 1 < int32_t(data.size()); ++p) {
      // Byte p belongs to the entry after the nearest end byte at or before it: an entry's end
      // byte is the first byte the next entry holds.
      size_t i = 0;
      while (i + 1 < starts.size() && starts[i + 1] - 1 <= p) ++i;
      int32_t start, end;
      engine_.EntryBounds(p, &start, &end);
      ASSERT_EQ(start, starts[i]) << "byte " << p;
      ASSERT_EQ(end, starts[i + 1]) << "byte " << p;
    }
  }
}

TEST_F(SpellerStorageTest, OnFileAndInMemorySearchesAgreeOverTheSystemWordList) {
  Open(kSystemDictionary);
  std::ifstream in(SPELLER_WORDLIST);
  std::vector<std::string> words;
  for (std::string w; std::getline(in, w);) {
    bool ascii = std::all_of(w.begin(), w.end(), [](char c) { return c > 32 && c < 127; });
    if (!ascii || w.size() < 1 || (w.size() > 2 && w.substr(w.size() - 2) == "'s")) continue;
    if (w[0] >= 'A' && w[0] <= 'Z') w[0] = char(w[0] + 32);
    words.push_back(w);
  }
  ASSERT_GT(words.size(), 50000u);
  for (const char* miss : {"zzqx", "qwrtp", "aaaaab", "hellox", "a", "zz", "teh", "zzzzzzzzzzzzzzzzzzzz", "'", "0"})
    words.push_back(miss);
  struct Result {
    int32_t position;
    std::string decoded;
    bool capital, period;
    uint32_t tag;
    int raw;
  };
  auto run = [&](std::vector<Result>* out) {
    for (const std::string& w : words) {
      int32_t r = Search(ListKind::Main, w);
      out->push_back({r, r > 0 ? Decoded() : "", engine_.CapitalFlag(), engine_.PeriodFlag(), engine_.Tag(),
                      engine_.RawDifference()});
    }
  };
  engine_.CacheDictionary();
  std::vector<Result> onFile, inMemory;
  engine_.ResetReadCount();
  int64_t outside = 0;
  for (const std::string& w : words) {
    engine_.ResetReadCount();
    int32_t r = Search(ListKind::Main, w);
    onFile.push_back({r, r > 0 ? Decoded() : "", engine_.CapitalFlag(), engine_.PeriodFlag(), engine_.Tag(),
                      engine_.RawDifference()});
    // Only the blocks the index bounds allow: from the block before the lower bound's to the
    // upper bound's (the entries at the two edges reach across).
    int32_t lowest = std::max(0, (engine_.LastLowerBound() + 1) / 512 - 1);
    if (engine_.BlockReads() > 0 &&
        (engine_.LowestBlockRead() < lowest || engine_.HighestBlockRead() > engine_.LastUpperBound() / 512))
      ++outside;
  }
  EXPECT_EQ(outside, 0);
  ASSERT_TRUE(engine_.LoadMainList());
  ASSERT_TRUE(engine_.MainInMemory());
  run(&inMemory);
  size_t found = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const Result &a = onFile[i], &b = inMemory[i];
    ASSERT_EQ(a.position, b.position) << words[i];
    ASSERT_EQ(a.decoded, b.decoded) << words[i];
    ASSERT_EQ(a.capital, b.capital) << words[i];
    ASSERT_EQ(a.period, b.period) << words[i];
    ASSERT_EQ(a.tag, b.tag) << words[i];
    ASSERT_EQ(a.raw, b.raw) << words[i];
    if (a.position > 0) ++found;
  }
  // Released, the list is read from the file again.
  engine_.ReleaseMainList();
  EXPECT_FALSE(engine_.MainInMemory());
  EXPECT_EQ(engine_.Header()->mainInMemory, 0);
  EXPECT_EQ(Search(ListKind::Main, "zebra"), onFile[std::find(words.begin(), words.end(), "zebra") - words.begin()].position);
  // Every word of the list is found; the made-up ones are not ("a" is a word).
  EXPECT_EQ(found, words.size() - 9);
  EXPECT_LT(Search(ListKind::Main, "zzqx"), 0);
  EXPECT_GT(Search(ListKind::Main, "a"), 0);  // a one-letter key, padded with zeros
  // A name is stored with the capital mark.
  ASSERT_GT(Search(ListKind::Main, "zurich"), 0);
  EXPECT_TRUE(engine_.CapitalFlag());
}

// The builder's input is UTF-8: words are stored in Macintosh Roman, a word it cannot hold and
// possessives are left out, names get the capital mark, abbreviations the period mark, and
// words equal under the collation are told apart by bytes 31.
TEST_F(SpellerStorageTest, TheBuilderStoresWordsInMacintoshRoman) {
  Open(Build({"caf\u00e9", "cafe", "na\u00efve", "\u65e5\u672c", "Z\u00fcrich", "Z\u00fcrich's", "dog's", "dog",
              "Mr.", "\u2014dash"}));
  const DictionaryHeader& h = *engine_.Header();
  EXPECT_NE(h.identity, 0);
  EXPECT_EQ(h.digitBase, 10u);
  EXPECT_EQ(h.decodeTable[26], 0);
  // Punctuation and digits before the letters, the ellipsis and the no-break space after them.
  EXPECT_LT(h.collation['-'], h.collation['a']);
  EXPECT_LT(h.collation['9'], h.collation['a']);
  EXPECT_GT(h.collation[0xC9], h.collation['z']);
  EXPECT_GT(h.collation[0xCA], h.collation['z']);
  EXPECT_EQ(h.collation['E'], h.collation['e']);
  EXPECT_EQ(h.collation[0x8E], h.collation['e']);  // é
  struct Case {
    std::string word;
    bool found;
    std::string stored;
    bool capital, period;
  } cases[] = {
      {"cafe", true, "cafe", false, false},
      {"caf\x8E", true, "cafe", false, false},  // equal under the collation: the plain one first
      {"caf\x8E\x1F", true, "caf\x8E\x1F", false, false},
      {"na\x95ve", true, "na\x95ve", false, false},
      {"z\x9Frich", true, "z\x9Frich", true, false},
      {"z\x9Frich's", false, "", false, false},
      {"dog's", false, "", false, false},
      {"mr", true, "mr", true, true},
      {"\xD1" "dash", true, "\xD1" "dash", false, false},
  };
  engine_.CacheDictionary();
  for (const Case& c : cases) {
    int32_t r = Search(ListKind::Main, c.word);
    ASSERT_EQ(r > 0, c.found) << c.word;
    if (!c.found) continue;
    EXPECT_EQ(Decoded(), c.stored) << c.word;
    EXPECT_EQ(engine_.CapitalFlag(), c.capital) << c.word;
    EXPECT_EQ(engine_.PeriodFlag(), c.period) << c.word;
  }
}

TEST_F(SpellerStorageTest, TheHeaderIsCheckedAfterItsConversion) {
  std::string dir = dxtest::FreshDir("h");
  Bytes good = ReadBytes(Build({"cat", "dog", "hello"}));
  DictionaryHeader h = HeaderOf(good);
  struct Case {
    const char* what;
    void (*change)(DictionaryHeader*, Bytes*);
    int result;
  } cases[] = {
      {"as built", [](DictionaryHeader*, Bytes*) {}, 0},
      {"identity 0", [](DictionaryHeader* h, Bytes*) { h->identity = 0; }, speller::kErrHeader},
      {"data below index", [](DictionaryHeader* h, Bytes*) { h->indexSize = h->wordDataSize + 4; }, speller::kErrHeader},
      {"data past the file", [](DictionaryHeader* h, Bytes*) { h->wordDataSize += 1000; }, speller::kErrHeader},
      {"index past the file", [](DictionaryHeader* h, Bytes*) { h->indexSize += 4; }, speller::kErrHeader},
      {"index no multiple of 4", [](DictionaryHeader* h, Bytes* f) { h->indexSize -= 1; }, speller::kErrHeader},
      {"digit base 17", [](DictionaryHeader* h, Bytes*) { h->digitBase = 17; }, speller::kErrHeader},
      {"digit base 0", [](DictionaryHeader* h, Bytes*) { h->digitBase = 0; }, speller::kErrHeader},
      {"header cut short", [](DictionaryHeader*, Bytes* f) { f->resize(600); }, speller::kErrRead},
      // 65536 data bytes and a 512-byte index: read unconverted the sizes are 256 and 131072.
      {"64 KB of data", [](DictionaryHeader* h, Bytes* f) {
         h->wordDataSize = 65536;
         h->indexSize = 512;
         f->resize(1024 + 65536 + 512, 0x55);
       }, 0},
  };
  for (const Case& c : cases) {
    Bytes file = good;
    DictionaryHeader changed = h;
    c.change(&changed, &file);
    if (file.size() >= 1024) PutHeader(&file, changed);
    WriteBytes(dir + "/X.DIC", file);
    ASSERT_TRUE(engine_.Reset());
    EXPECT_EQ(engine_.OpenDictionary((dir + "/X.DIC").c_str()), c.result) << c.what;
    EXPECT_EQ(engine_.IsOpen(), c.result == 0) << c.what;
    engine_.Close(true);
  }
  EXPECT_TRUE(dxwin::OpenFiles().empty());
}

TEST_F(SpellerStorageTest, UserListInsertsInOrderAndKeepsVariantsApart) {
  Open(Build({"cat", "dog", "hello"}));
  EXPECT_EQ(engine_.UserListSize(), 0);
  EXPECT_LT(Search(ListKind::User, "anything"), 0);
  ASSERT_EQ(Insert("mango", speller::TAG_USER_ADDED), 0);
  const int32_t first = engine_.UserListSize();
  EXPECT_GT(first, 0);
  // The first entry went to 0: its start is the list's start.
  int32_t start, end;
  engine_.SelectList(ListKind::User);
  engine_.EntryBounds(0, &start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, first);
  for (const char* w : {"apple", "zebra", "kiwi", "banana", "melon"}) ASSERT_EQ(Insert(w, speller::TAG_USER_ADDED), 0);
  // The word with its marks, and the same letters once more as a variant (one byte 31).
  ASSERT_EQ(Insert("word", speller::TAG_USER_ADDED, true, true), 0);
  ASSERT_EQ(Insert("word\x1f", speller::TAG_IGNORED), 0);
  EXPECT_EQ(engine_.Header()->userDataSize, uint32_t(engine_.UserListSize()));
  std::vector<std::string> order;
  for (int32_t p = 0; p < engine_.UserListSize(); p = end) {
    engine_.EntryBounds(p, &start, &end);
    uint8_t out[300];
    speller::Decoded d = speller::DecodeEntry(*engine_.Header(), engine_.UserListBytes() + start, end - start,
                                              false, out, sizeof out);
    order.push_back(std::string(out, out + d.length));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"apple9", "banana9", "kiwi9", "mango9", "melon9", "word.\xEF" "9",
                                              "word\x1f" "0", "zebra9"}));
  ASSERT_GT(Search(ListKind::User, "word"), 0);
  EXPECT_EQ(Decoded(), "word");
  EXPECT_TRUE(engine_.CapitalFlag());
  EXPECT_TRUE(engine_.PeriodFlag());
  EXPECT_EQ(engine_.Tag(), speller::TAG_USER_ADDED);
  ASSERT_GT(Search(ListKind::User, "word\x1f"), 0);
  EXPECT_FALSE(engine_.CapitalFlag());
  EXPECT_EQ(engine_.Tag(), speller::TAG_IGNORED);
  // Refusals: a control byte, a coding over 510 nibbles.
  EXPECT_EQ(Insert("ab\x05" "c", 9), speller::kErrBadChar);
  EXPECT_EQ(Insert(std::string(200, '\xA5'), 9), speller::kErrTooLong);
  // A found entry is removed.
  int32_t kiwi = Search(ListKind::User, "kiwi");
  ASSERT_GT(kiwi, 0);
  engine_.RemoveAt(kiwi);
  EXPECT_LT(Search(ListKind::User, "kiwi"), 0);
  EXPECT_GT(Search(ListKind::User, "melon"), 0);
  EXPECT_TRUE(engine_.Changed());
}

TEST_F(SpellerStorageTest, TagRangeRemovalTakesTheFirstAndTheLastEntry) {
  Open(Build({"cat", "dog", "hello"}));
  const std::pair<const char*, uint32_t> words[] = {
      {"alpha", 1}, {"bravo", 9}, {"charlie", 1}, {"delta", 0}, {"echo", 9}, {"foxtrot", 1}};
  for (auto [w, tag] : words) ASSERT_EQ(Insert(w, tag), 0);
  engine_.RemoveTagRange(1, 1);
  for (auto [w, tag] : words) EXPECT_EQ(Search(ListKind::User, w) > 0, tag != 1) << w;
  EXPECT_EQ(engine_.Header()->userDataSize, uint32_t(engine_.UserListSize()));
  engine_.RemoveTagRange(0, 9);
  EXPECT_EQ(engine_.UserListSize(), 0);
}

TEST_F(SpellerStorageTest, Mark238IsIgnoredInComparisonsAndKeptInStoredWords) {
  Open(Build({"cat", "dog", "hello"}));
  engine_.Header()->stripMark238 = 1;
  const Bytes a = B("caf\xEE" "e"), b = B("cafe");
  EXPECT_EQ(engine_.Compare(a.data(), 5, b.data(), 4), 0);
  ASSERT_EQ(Insert("caf\xEE" "e", 9), 0);
  EXPECT_GT(Search(ListKind::User, "cafe"), 0);
  uint8_t out[64];
  speller::Decoded d = speller::DecodeEntry(*engine_.Header(), engine_.UserListBytes(), engine_.UserListSize(),
                                            false, out, sizeof out);
  EXPECT_EQ(std::string(out, out + d.length), "caf\xEE" "e9");
  engine_.Header()->stripMark238 = 0;
  EXPECT_NE(engine_.Compare(a.data(), 5, b.data(), 4), 0);
  // Case differences compare equal under the builder's collation and are reported.
  const Bytes upper = B("CaFe");
  EXPECT_EQ(engine_.Compare(upper.data(), 4, b.data(), 4), 0);
  EXPECT_EQ(engine_.RawDifference(), 3);
}

TEST_F(SpellerStorageTest, LibraryFilesAreFoundInTheApplicationAndUserDirectories) {
  // The application directory is the host module's: the build's tool folder, where the build
  // put the dictionary.
  char module[4096];
  HINSTANCE host = HINSTANCE(uint16_t(host_->GetValueInt(HV_HOST_MODULE)));
  ASSERT_GT(GetModuleFileName(host, module, sizeof module), 0);
  EXPECT_EQ(std::filesystem::path(module).parent_path(), std::filesystem::path(DX_TOOL_DIR));
  std::vector<std::string> found;
  engine_.onFoundElsewhere = [&](const std::string& path) { found.push_back(path); };
  char before[4096];
  ASSERT_GT(DosGetCurrentDir(before, sizeof before), 0);
  ASSERT_TRUE(engine_.Reset());
  ASSERT_EQ(engine_.OpenDictionary("DRAXEL.DIC"), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(dxwin::ResolveDosPath(found[0]), kSystemDictionary);
  char after[4096];
  DosGetCurrentDir(after, sizeof after);
  EXPECT_STREQ(after, before);
  // "AppDir" in WIN.INI comes first, "UserDir" after it (at most 79 characters: a short
  // folder); a path with a directory is opened there.
  const std::string dir = "/tmp/dxspel" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string dic = Build({"cat", "dog", "hello"}, "built");
  std::filesystem::copy_file(dic, dir + "/MINE.DIC");
  WriteProfileString("Draxel", "UserDir", dir.c_str());
  found.clear();
  engine_.Close(true);
  ASSERT_TRUE(engine_.Reset());
  ASSERT_EQ(engine_.OpenDictionary("C:\\somewhere\\mine.dic"), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(dxwin::ResolveDosPath(found[0]), dir + "/MINE.DIC");
  engine_.Close(true);
  ASSERT_TRUE(engine_.Reset());
  found.clear();
  EXPECT_EQ(engine_.OpenDictionary((dir + "/MINE.DIC").c_str()), 0);
  EXPECT_TRUE(found.empty());
  engine_.Close(true);
  ASSERT_TRUE(engine_.Reset());
  EXPECT_EQ(engine_.OpenDictionary("NOWHERE.DIC"), speller::kErrNotFound);
  DosGetCurrentDir(after, sizeof after);
  EXPECT_STREQ(after, before);
  std::filesystem::remove_all(dir);
}

TEST_F(SpellerStorageTest, AllocationFailuresFailWhatNeededTheBlock) {
  const std::string dic = Build({"cat", "dog", "hello"});
  // The index (the open fails, with the message box over the drawing window).
  ASSERT_TRUE(engine_.Reset());
  dxwin::ClearShown();
  host_->FailAllocation(1);
  EXPECT_EQ(engine_.OpenDictionary(dic.c_str()), speller::kErrMemory);
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  const dxwin::MessageBoxRecord& box = dxwin::Shown().messageBoxes[0];
  EXPECT_EQ(box.text, "Memory not properly allocated");
  EXPECT_EQ(box.caption, "Spell Checker Error");
  EXPECT_EQ(box.owner, HWND(host_->GetValueInt(HV_DRAW_WINDOW)));
  EXPECT_FALSE(engine_.IsOpen());
  EXPECT_TRUE(dxwin::OpenFiles().empty());
  // The main-list probe: the list stays on file and answers the same.
  Open(dic);
  host_->FailAllocation(1);
  EXPECT_FALSE(engine_.LoadMainList());
  EXPECT_FALSE(engine_.MainInMemory());
  EXPECT_EQ(engine_.Header()->mainInMemory, 1);
  EXPECT_GT(Search(ListKind::Main, "hello"), 0);
  EXPECT_LT(Search(ListKind::Main, "helo"), 0);
  // The work handles of a reset.
  engine_.Close(true);
  host_->FailAllocation(2);
  EXPECT_FALSE(engine_.Reset());
  EXPECT_EQ(engine_.Header(), nullptr);
}

TEST_F(SpellerStorageTest, ACacheReadErrorReadsAsAnEndMarkAndIsKept) {
  std::string dic = Build({"cat", "dog", "hello", "world"});
  Open(dic);
  // The file loses its word data under the open engine: the word is misspelt, the error kept.
  std::filesystem::resize_file(dic, 1030);
  EXPECT_LT(Check("world"), 0);
  EXPECT_EQ(engine_.LastError(), speller::kErrRead);
  EXPECT_LT(Search(ListKind::Main, "cat"), 0);
}

}  // namespace
