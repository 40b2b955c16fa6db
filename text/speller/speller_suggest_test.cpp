// Suggestions on dictionaries the builder makes, through the real host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "speller_suggest.h"
#include "speller_test_kit.h"

namespace {

using namespace speller;

class SuggestTest : public spellertest::SpellerKit {
 protected:
  void TearDown() override {
    if (list_) HostFreeHandle(list_);
    SpellerKit::TearDown();
  }
  // The suggestions as strings; the list's closing zero byte checked.
  std::vector<std::string> Suggest(const std::string& word) {
    if (!list_) list_ = Allocate(16);
    Suggester s(engine_);
    s.Suggest(reinterpret_cast<const uint8_t*>(word.data()), int(word.size()), list_);
    const char* bytes = static_cast<const char*>(HostLockHandle(list_));
    const int32_t size = HostGetHandleSize(list_);
    EXPECT_GT(size, 0);
    EXPECT_EQ(bytes[size - 1], 0);
    std::vector<std::string> out;
    std::string current;
    for (int32_t i = 0; i + 1 < size; ++i) {
      if (bytes[i] == '\r') {
        out.push_back(current);
        current.clear();
      } else {
        current += bytes[i];
      }
    }
    EXPECT_TRUE(current.empty());
    lastPass_ = s.LastPass();
    return out;
  }
  HostHandle list_ = 0;
  int lastPass_ = 0;
};

using Words = std::vector<std::string>;

TEST_F(SuggestTest, RewriteTableIsTheListedDataSortedByTheCollation) {
  Open(Build({"apple"}));
  EXPECT_EQ(kRewriteCount, 211);
  EXPECT_EQ(std::memcmp(kRewriteRows[0], "!\t!  \0\0\0\0\0\0", kRewriteRowSize), 0);
  EXPECT_EQ(std::memcmp(kRewriteRows[4], "-vs-\t\xD1vs\xD1\0\0", kRewriteRowSize), 0);
  EXPECT_EQ(std::memcmp(kRewriteRows[kRewriteCount - 1], "\xCA\t \0\0\0\0\0\0\0\0", kRewriteRowSize), 0);
  const uint8_t empty[kRewriteRowSize] = {};
  EXPECT_EQ(std::memcmp(kRewriteRows[kRewriteCount], empty, kRewriteRowSize), 0);
  auto find = [](int i) {
    const uint8_t* row = kRewriteRows[i];
    return std::string(reinterpret_cast<const char*>(row), size_t(std::find(row, row + kRewriteRowSize, '\t') - row));
  };
  for (int i = 0; i + 1 < kRewriteCount; ++i) {
    std::string a = find(i), b = find(i + 1);
    EXPECT_LE(engine_.Compare(reinterpret_cast<const uint8_t*>(a.data()), int(a.size()),
                              reinterpret_cast<const uint8_t*>(b.data()), int(b.size())),
              0)
        << i << ": " << a << " before " << b;
  }
  EXPECT_EQ(PairScore('q', 'u'), 0);
  EXPECT_EQ(PairScore('Q', 'E'), 3);
  EXPECT_EQ(PairScore('q', 'z'), 25);
  EXPECT_EQ(PairScore('1', 'a'), 25);
}

TEST_F(SuggestTest, SuggestionTable) {
  Open(Build({"apple", "banana", "cherry", "Paris", "grape", "lemon", "mango", "melon", "orange", "peach", "pear",
              "plum", "the", "table"}));
  struct Case {
    const char* word;
    Words expected;
  } cases[] = {
      {"apple", {"apple"}},
      {"paris", {"Paris"}},
      {"APPEL", {"APPLE"}},
      {"banan", {"banana"}},
      {"appple", {"apple"}},
      {"3ST", {"3RD"}},
      {"2TH", {"2ND", "2WD"}},
      {"11ST", {"11AM", "11PM", "11TH"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Suggest(c.word), c.expected) << c.word;
  EXPECT_EQ(Suggest(std::string(61, 'a')), Words{});
  EXPECT_EQ(Suggest(""), Words{});
}

TEST_F(SuggestTest, NothingElseFoundGivesTheFourWordsAroundItsPlace) {
  Open(Build({"apple", "banana", "cherry", "grape", "lemon", "mango", "melon", "orange", "peach", "pear", "plum"}));
  // Two words back from the place, then four in order; "peach" and "pear" share a group.
  EXPECT_EQ(Suggest("mqxzv"), (Words{"mango", "melon", "orange", "peach"}));
  EXPECT_EQ(lastPass_, 9);
  // Inside the group, back across its start into the entry before.
  EXPECT_EQ(Suggest("peaqxzq"), (Words{"orange", "peach", "pear", "plum"}));
  // Past the group's last word, back into it; the word data ends after three.
  EXPECT_EQ(Suggest("pexqzq"), (Words{"peach", "pear", "plum"}));
  // All capitals, and the capital of the written word, carry over.
  EXPECT_EQ(Suggest("MQXZV"), (Words{"MANGO", "MELON", "ORANGE", "PEACH"}));
  EXPECT_EQ(Suggest("Mqxzv"), (Words{"Mango", "Melon", "Orange", "Peach"}));
}

TEST_F(SuggestTest, AHeldModifierStopsAfterTheCurrentPass) {
  Open(Build({"apple", "banana", "cherry"}));
  EXPECT_EQ(Suggest("banan"), Words{"banana"});
  QueueUser("keydown 17");
  ASSERT_TRUE(dxwin::PollInput());
  // Control held: the search stops after the rewrites, before the passes that find "banana".
  EXPECT_EQ(Suggest("banan"), Words{});
  EXPECT_EQ(lastPass_, 1);
  QueueUser("keyup 17");
  ASSERT_TRUE(dxwin::PollInput());
  EXPECT_EQ(Suggest("banan"), Words{"banana"});
}

TEST_F(SuggestTest, CommonSlipsOnTheSystemDictionary) {
  Open(DX_TOOL_DIR "/DRAXEL.DIC");
  struct Case {
    const char* word;
    const char* first;
  } cases[] = {{"recieve", "receive"}, {"teh", "the"},     {"speling", "spelling"},
               {"Londn", "London"},    {"HELLLO", "HELLO"}, {"wierd", "weird"}};
  for (const Case& c : cases) {
    Words got = Suggest(c.word);
    ASSERT_FALSE(got.empty()) << c.word;
    EXPECT_EQ(got[0], c.first) << c.word;
  }
}

}  // namespace
