// The word check on a small dictionary: trims, numbers, capitals, periods, case, compounds, the
// learned-word cache and its limit, resultSign, the caller's buffer, and the trim to a core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "speller_test_kit.h"

namespace {

using speller::ListKind;

class SpellerCheckTest : public spellertest::SpellerKit {
 protected:
  void OpenFixture() { Open(BuildFrom(std::string(DX_TEST_DATA_DIR) + "/checkwords.txt", dxtest::FreshDir("d"))); }
};

constexpr int32_t kAccepted = 0;  // any result of 0 or above
constexpr int32_t kMisspelt = -1;  // any negative result that is no code

TEST_F(SpellerCheckTest, WordsOfRunningText) {
  OpenFixture();
  struct Case {
    const char* word;
    int32_t expect;
  } cases[] = {
      {"", kAccepted}, {"x", kAccepted}, {"--a", kAccepted},
      {"hello", kAccepted}, {"\"hello,\"", kAccepted}, {"hello's", kAccepted}, {"hello!", kAccepted},
      {"'hello'", kAccepted}, {"--hello--", kAccepted}, {"hello...", kAccepted}, {"hello.\"12", kAccepted},
      {"helo", kMisspelt}, {"hello12", kMisspelt},
      // Numbers and their suffixes.
      {"1,000.50", kAccepted}, {"-12", kAccepted}, {"3.14", kAccepted}, {"10k", kAccepted},
      {"1990s", kAccepted}, {"80's", kAccepted}, {"21st", kAccepted}, {"2nd", kAccepted},
      {"13th", kAccepted}, {"11th", kAccepted}, {"4WD", kAccepted}, {"10am", kAccepted},
      {"12PM", kAccepted}, {"9am", speller::CHECK_NUMBER_GLUED}, {"11st", speller::CHECK_NUMBER_GLUED},
      {"9AM", kAccepted}, {"7x", speller::CHECK_NUMBER_GLUED}, {"12-cat", kAccepted},
      // Capitals, periods, case.
      {"etc.", kAccepted}, {"etc", speller::CHECK_NEEDS_PERIOD}, {"cat.", kAccepted},
      {"Paris", kAccepted}, {"paris", speller::CHECK_NEEDS_CAPITAL}, {"PARIS", kAccepted},
      {"HELLO", kAccepted}, {"Hello", kAccepted}, {"HeLLo", speller::CHECK_WRONG_CASE},
      // Compounds.
      {"well-known", kAccepted}, {"x-ray", kAccepted}, {"well-knwn", kMisspelt}, {"cat dog", kAccepted},
      {"cat...dog", kAccepted}, {"cat_dog", kAccepted}, {"Paris-cat", kAccepted}, {"paris-cat", kMisspelt},
      // Rows of one mark.
      {"*****", kAccepted}, {"......", kAccepted}, {"====", kAccepted}, {"aaaa", kMisspelt},
  };
  for (const Case& c : cases) {
    int32_t r = Check(c.word);
    if (c.expect == kAccepted) EXPECT_GE(r, 0) << c.word;
    else if (c.expect == kMisspelt) EXPECT_LT(r, 0) << c.word;
    else EXPECT_EQ(r, c.expect) << c.word;
  }
}

TEST_F(SpellerCheckTest, ACapitalSuffixWithoutItsWordIsABadSuffix) {
  Open(Build({"cat", "pm"}));
  EXPECT_EQ(Check("9AM"), speller::CHECK_BAD_SUFFIX);
  EXPECT_GE(Check("9PM"), 0);
  EXPECT_EQ(Check("5q"), speller::CHECK_NUMBER_GLUED);
  // A capital after the number: the letters alone decide, and one letter is a word.
  EXPECT_GE(Check("5Q"), 0);
}

TEST_F(SpellerCheckTest, MainListHitsAreLearnedAndThenFoundWithoutTheFile) {
  OpenFixture();
  EXPECT_LT(Search(ListKind::User, "hello"), 0);
  engine_.ResetReadCount();
  EXPECT_GE(Check("HELLO"), 0);
  EXPECT_GT(engine_.BlockReads(), 0);
  ASSERT_GT(Search(ListKind::User, "hello"), 0);
  EXPECT_EQ(engine_.Tag(), speller::TAG_LEARNED);
  EXPECT_EQ(engine_.Header()->userDataSize, uint32_t(engine_.UserListSize()));
  engine_.ResetReadCount();
  EXPECT_GE(Check("hello"), 0);
  EXPECT_EQ(engine_.BlockReads(), 0);
  // A learned name keeps its capital mark.
  EXPECT_EQ(Check("paris"), speller::CHECK_NEEDS_CAPITAL);
  ASSERT_GT(Search(ListKind::User, "paris"), 0);
  EXPECT_TRUE(engine_.CapitalFlag());
  EXPECT_EQ(Check("paris"), speller::CHECK_NEEDS_CAPITAL);
  EXPECT_GE(Check("Paris"), 0);
}

TEST_F(SpellerCheckTest, PastTheLimitLearnedWordsArePurgedAndTheListMarkedFull) {
  OpenFixture();
  // Learned words past the limit go, the list then has room again.
  int i = 0;
  auto fill = [&](uint32_t tag, int32_t until) {
    while (engine_.UserListSize() <= until) {
      std::string w = "w" + std::to_string(i++);
      ASSERT_EQ(Insert(w, tag), 0);
    }
  };
  fill(speller::TAG_LEARNED, 100000);
  EXPECT_GE(Check("cat"), 0);
  EXPECT_LT(Search(ListKind::User, "w1"), 0);
  EXPECT_LT(engine_.UserListSize(), 100);
  EXPECT_EQ(engine_.Header()->userListFull, 0);
  EXPECT_GE(Check("dog"), 0);
  EXPECT_GT(Search(ListKind::User, "dog"), 0);
  // The user's own words past it: nothing to purge, the list is full and caching stops.
  fill(speller::TAG_USER_ADDED, 100000);
  EXPECT_GE(Check("well"), 0);
  EXPECT_EQ(engine_.Header()->userListFull, 1);
  EXPECT_LT(Search(ListKind::User, "dog"), 0);  // the learned words went
  EXPECT_GE(Check("known"), 0);
  EXPECT_LT(Search(ListKind::User, "known"), 0);
}

TEST_F(SpellerCheckTest, AFailedUserListGrowthStopsCachingAndLeavesTheAnswer) {
  OpenFixture();
  host_->FailAllocation(1);
  EXPECT_GE(Check("hello"), 0);
  EXPECT_TRUE(engine_.MemoryShort());
  EXPECT_EQ(engine_.UserListSize(), 0);
  EXPECT_GE(Check("well"), 0);
  EXPECT_EQ(engine_.UserListSize(), 0);
  EXPECT_EQ(Check("paris"), speller::CHECK_NEEDS_CAPITAL);
  // A list that has a block already: its resize fails with the warning, the list as it was.
  engine_.Close(true);
  OpenFixture();
  EXPECT_GE(Check("hello"), 0);
  const int32_t size = engine_.UserListSize();
  ASSERT_GT(size, 0);
  dxwin::ClearShown();
  host_->FailAllocation(1);
  EXPECT_GE(Check("well"), 0);
  EXPECT_TRUE(engine_.MemoryShort());
  EXPECT_EQ(engine_.UserListSize(), size);
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "Warning: Memory was not properly allocated");
  EXPECT_GT(Search(ListKind::User, "hello"), 0);
}

// Every allocation of an open and a few checks failed in turn: each step fails cleanly or goes
// on, the answers of an open engine stay right, and a close gives every block back.
TEST_F(SpellerCheckTest, AllocationFailuresSweptOverOpenAndCheck) {
  const std::string dic = BuildFrom(std::string(DX_TEST_DATA_DIR) + "/checkwords.txt", dxtest::FreshDir("d"));
  const std::string user = dic.substr(0, dic.find_last_of('/')) + "/USER.DIC";
  const size_t live = dxwin::LiveGlobalCount();
  for (int k = 1; k <= 12; ++k) {
    host_->FailAllocation(k);
    bool open = engine_.Reset() && engine_.OpenDictionary(dic.c_str()) == 0 &&
                engine_.OpenUserEnvironment(user.c_str()) == 0;
    if (open) {
      engine_.LoadMainList();
      EXPECT_GE(Check("hello"), 0) << k;
      EXPECT_GE(Check("Paris"), 0) << k;
      EXPECT_EQ(Check("etc"), speller::CHECK_NEEDS_PERIOD) << k;
      EXPECT_LT(Check("helo"), 0) << k;
    }
    host_->FailAllocation(0);
    engine_.Close(true);
    EXPECT_EQ(dxwin::LiveGlobalCount(), live) << k;
    EXPECT_TRUE(dxwin::OpenFiles().empty()) << k;
  }
}

TEST_F(SpellerCheckTest, ResultSignIsAFactor) {
  OpenFixture();
  engine_.Header()->resultSign = 0;
  EXPECT_EQ(Check("zzqx"), 0);
  EXPECT_EQ(Check("paris"), 0);
  engine_.Header()->resultSign = -1;
  EXPECT_GT(Check("zzqx"), 0);
  EXPECT_LT(Check("hello"), 0);
}

TEST_F(SpellerCheckTest, TheCallersBufferStaysAsItWas) {
  OpenFixture();
  // A 255-byte word stored with the capital mark: written in lower case it needs a capital, and
  // the variant search appends bytes 31 until the word is full.
  const std::string longWord(255, 'e');
  ASSERT_EQ(Insert(longWord, speller::TAG_USER_ADDED, true), 0);
  std::vector<uint8_t> exact(longWord.begin(), longWord.end());  // no byte to spare after it
  EXPECT_EQ(engine_.Check(exact.data(), int(exact.size())), speller::CHECK_NEEDS_CAPITAL);
  EXPECT_EQ(std::string(exact.begin(), exact.end()), longWord);
  std::vector<uint8_t> abbreviation = {'e', 't', 'c', '.'};
  EXPECT_GE(engine_.Check(abbreviation.data(), 4), 0);
  EXPECT_EQ(std::string(abbreviation.begin(), abbreviation.end()), "etc.");
  // Words of many failing parts end (every part is tried a bounded number of times).
  std::string parts;
  while (parts.size() < 250) parts += "zq-";
  EXPECT_LT(Check(parts), 0);
}

TEST_F(SpellerCheckTest, TrimToCore) {
  OpenFixture();
  struct Case {
    const char* in;
    const char* core;
    int leading, trailing;
    bool capital, period;
  } cases[] = {
      {"\"Hello,\"", "hello", 1, 2, true, false}, {"--well.", "well", 2, 1, false, true},
      {"cat's", "cat", 0, 2, false, false}, {"\xD4quoted\xD5", "quoted", 1, 1, false, false},
      {"word\xEF", "word", 0, 1, true, false}, {"...", "", 3, 0, false, false}, {"\x05x!?", "x", 1, 2, false, false},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    std::vector<uint8_t> buffer(s.begin(), s.end());
    int leading = -1, trailing = -1;
    int n = engine_.TrimToCore(buffer.data(), int(buffer.size()), &leading, &trailing);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + n), c.core) << c.in;
    EXPECT_EQ(leading, c.leading) << c.in;
    EXPECT_EQ(trailing, c.trailing) << c.in;
    EXPECT_EQ(engine_.CapitalFlag(), c.capital) << c.in;
    EXPECT_EQ(engine_.PeriodFlag(), c.period) << c.in;
  }
}

}  // namespace
