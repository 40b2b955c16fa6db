// String helpers: the collation the picker sorts by, and wsprintf.
#include <gtest/gtest.h>

#include <string>

#include "win/kernel.h"

namespace {

TEST(Strings, CollationIsAlphabeticalThenLowerCaseFirst) {
  struct Case {
    const char* a;
    const char* b;
    int cmp;
    int cmpi;
  };
  const Case cases[] = {
      {"apple", "Apple", -1, 0},
      {"Apple", "banana", -1, -1},
      {"Zebra", "apple", 1, 1},
      {"abc", "abcd", -1, -1},
      {"same", "same", 0, 0},
      {"\xC9t\xE9", "\xE9t\xE9", 1, 0},  // accented capitals fold too
      {"", "a", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(lstrcmp(c.a, c.b), c.cmp);
    EXPECT_EQ(lstrcmpi(c.a, c.b), c.cmpi);
  }
}

TEST(Strings, CopyConcatLength) {
  char buf[16];
  lstrcpy(buf, "abc");
  lstrcat(buf, "def");
  EXPECT_EQ(lstrlen(buf), 6);
  lstrcpyn(buf, "truncated", 5);
  EXPECT_STREQ(buf, "trun");
  EXPECT_EQ(lstrlen(nullptr), 0);
}

TEST(Strings, AnsiUpperRaisesCodePage1252InPlaceAndSingleCharacters) {
  char text[] = "dark red \xE9t\xE9 \xFF \x9A 1-2";
  EXPECT_EQ(AnsiUpper(text), text);
  EXPECT_STREQ(text, "DARK RED \xC9T\xC9 \x9F \x8A 1-2");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(AnsiUpper(reinterpret_cast<LPSTR>(uintptr_t{'q'}))), uintptr_t{'Q'});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(AnsiUpper(reinterpret_cast<LPSTR>(uintptr_t{0xF7}))), uintptr_t{0xF7});  // division sign
}

TEST(Strings, Wsprintf) {
  struct Case {
    std::string expect;
    std::string got;
  };
  char b[1100];
  std::vector<Case> cases;
  auto f = [&](const std::string& expect, int n) { cases.push_back({expect, std::string(b, size_t(n))}); };
  f("x=-12 y=0042", wsprintf(b, "x=%d y=%04u", -12, 42));
  f("[ab   ][  cd]", wsprintf(b, "[%-5s][%4s]", "ab", "cd"));
  f("ff FF 7f", wsprintf(b, "%x %X %lx", 255, 255, LONG(127)));
  f("c=Q 100%", wsprintf(b, "c=%c 100%%", 'Q'));
  f("abc", wsprintf(b, "%.3s", "abcdef"));
  f("-007", wsprintf(b, "%.3d", -7));
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expect);
  std::string longText(2000, 'a');
  EXPECT_EQ(wsprintf(b, "%s", longText.c_str()), 1023);  // at most 1024 bytes with the zero
  EXPECT_EQ(GetVersion(), 0x05000A03u);
  EXPECT_EQ(SetErrorMode(SEM_NOOPENFILEERRORBOX), 0u);
  EXPECT_EQ(SetErrorMode(0), UINT(SEM_NOOPENFILEERRORBOX));
}

}  // namespace
