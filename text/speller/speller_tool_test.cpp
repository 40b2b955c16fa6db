// The spelling checker tool through the real host.
#include <gtest/gtest.h>

#include "hostapp/testing/kit.h"
#include "speller_tool.h"

namespace {

TEST(SpellerWords, TableHasWordCharacters) {
  EXPECT_EQ(speller::kWordCharacters['a'], 'a');
  EXPECT_EQ(speller::kWordCharacters[' '], 0);
  EXPECT_EQ(speller::kWordCharacters[8], 2);
}

}  // namespace
