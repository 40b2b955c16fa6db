// The resource compiler, script text in, resource bytes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxne/format.h"
#include "rc.h"

namespace {

using Bytes = std::vector<uint8_t>;

dxrc::Result Compile(const std::string& text) {
  dxrc::Result r;
  EXPECT_TRUE(dxrc::CompileText(text, "/virtual/test.rc", {}, r)) << r.error;
  return r;
}

const dxne::ResourceData* Find(const dxrc::Result& r, uint16_t type, uint16_t id) {
  for (const dxne::ResourceData& d : r.resources) {
    if (d.type == (type | 0x8000) && d.id == (id | 0x8000)) return &d;
  }
  return nullptr;
}


TEST(ResourceCompiler, StringBlocksHoldSixteenCountedStrings) {
  dxrc::Result r = Compile(
      "STRINGTABLE BEGIN\n"
      "  1, \"One\"\n"
      "  15 \"q\"\"uote\"\n"
      "  16, \"a\\0b\\x41\\101\\t\" \"+joined\"\n"
      "  17, \"caf\xC3\xA9 \xE2\x82\xAC\"\n"  // UTF-8 source becomes ANSI bytes
      "END\n");
  const dxne::ResourceData* b1 = Find(r, 6, 1);
  ASSERT_NE(b1, nullptr);
  Bytes expect1 = {0, 3, 'O', 'n', 'e'};
  for (int i = 2; i < 15; ++i) expect1.push_back(0);
  Bytes q = {6, 'q', '"', 'u', 'o', 't', 'e'};
  expect1.insert(expect1.end(), q.begin(), q.end());
  EXPECT_EQ(b1->data, expect1);
  const dxne::ResourceData* b2 = Find(r, 6, 2);
  ASSERT_NE(b2, nullptr);
  Bytes expect2 = {13, 'a', 0, 'b', 'A', 'A', '\t', '+', 'j', 'o', 'i', 'n', 'e', 'd',
                   6, 'c', 'a', 'f', 0xE9, ' ', 0x80};
  for (int i = 2; i < 16; ++i) expect2.push_back(0);
  EXPECT_EQ(b2->data, expect2);
}

TEST(ResourceCompiler, NamedTypesAndNamesGoThroughTheNameTable) {
  dxrc::Result r = Compile(
      "#define IDD_TWO 7\n"
      "1 TLST BEGIN \"Sig1\", 1L END\n"
      "1 TKND BEGIN \"Spir\", 5, \"\\0\\0\\0\\0\", 0 END\n"
      "ALIGNSPECS DIALOG 0, 0, 10, 10 BEGIN END\n"
      "IDD_TWO DIALOG 0, 0, 10, 10 BEGIN END\n");
  ASSERT_FALSE(r.resources.empty());
  const dxne::ResourceData& table = r.resources.front();
  EXPECT_EQ(table.type, dxne::kNameTableType);
  Bytes expect = {12, 0, 0x01, 0xFF, 1, 0, 'T', 'L', 'S', 'T', 0, 0,
                  12, 0, 0x02, 0xFF, 1, 0, 'T', 'K', 'N', 'D', 0, 0,
                  18, 0, 5, 0, 0x01, 0xF0, 0, 'A', 'L', 'I', 'G', 'N', 'S', 'P', 'E', 'C', 'S', 0,
                  0, 0};
  EXPECT_EQ(table.data, expect);
  const dxne::ResourceData* tlst = Find(r, 0x7F01, 1);
  ASSERT_NE(tlst, nullptr);
  EXPECT_EQ(tlst->data.size(), 256u);  // descriptors are padded
  Bytes head = {'S', 'i', 'g', '1', 1, 0, 0, 0};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), tlst->data.begin()));
  const dxne::ResourceData* tknd = Find(r, 0x7F02, 1);
  ASSERT_NE(tknd, nullptr);
  EXPECT_EQ(tknd->data, (Bytes{'S', 'p', 'i', 'r', 5, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_NE(Find(r, 5, 0x7001), nullptr);
  EXPECT_NE(Find(r, 5, 7), nullptr);
}

TEST(ResourceCompiler, TypeNumberGivesANamedTypeItsNumber) {
  dxrc::Result r = Compile("TYPENUMBER TLST 28677\n1 TLST BEGIN 0 END\n");
  EXPECT_NE(Find(r, 28677, 1), nullptr);
  EXPECT_EQ(r.resources.front().data[2], 0x05);
  EXPECT_EQ(r.resources.front().data[3], 0xF0);
}

TEST(ResourceCompiler, DialogAndControlTemplates) {
  dxrc::Result r = Compile(
      "5 DIALOG 1, 2, 30, 40\n"
      "STYLE WS_POPUP | WS_BORDER\n"
      "CAPTION \"Hi\"\n"
      "MENU 9\n"
      "BEGIN\n"
      "  CONTROL \"x\", 10, \"MyClass\", WS_TABSTOP | NOT WS_VISIBLE, 1, 2, 3, 4\n"
      "  EDITTEXT 11, 5, 6, 7, 8, ES_MULTILINE | NOT WS_BORDER\n"
      "  ICON 3, -1, 9, 10\n"
      "END\n");
  const dxne::ResourceData* d = Find(r, 5, 5);
  ASSERT_NE(d, nullptr);
  Bytes expect = {0x00, 0x00, 0xC0, 0x80,  // WS_POPUP | WS_BORDER | WS_CAPTION
                  3, 1, 0, 2, 0, 30, 0, 40, 0,
                  0xFF, 9, 0,              // menu by number
                  0,                       // class
                  'H', 'i', 0,
                  1, 0, 2, 0, 3, 0, 4, 0, 10, 0, 0x00, 0x00, 0x01, 0x40,
                  'M', 'y', 'C', 'l', 'a', 's', 's', 0, 'x', 0, 0,
                  5, 0, 6, 0, 7, 0, 8, 0, 11, 0, 0x04, 0x00, 0x01, 0x50, 0x81, 0, 0,
                  9, 0, 10, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x50, 0x82, 0xFF, 3, 0, 0};
  EXPECT_EQ(d->data, expect);
}

TEST(ResourceCompiler, RawDataWordsLongsAndStrings) {
  dxrc::Result r = Compile("1000 1001 BEGIN 1, -1, 0x12345678L, \"ab\", 2 | 4 END\n");
  const dxne::ResourceData* d = Find(r, 1001, 1000);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->data, (Bytes{1, 0, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12, 'a', 'b', 6, 0}));
}

TEST(ResourceCompiler, ExportsKeepTheirOrdinals) {
  dxrc::Result r = Compile("EXPORTS BEGIN _ngonmain @1 _starmain @2 LISTBOXSUBCLASSPROC @3 END\n");
  ASSERT_EQ(r.exports.size(), 3u);
  EXPECT_EQ(r.exports[1].name, "_starmain");
  EXPECT_EQ(r.exports[1].ordinal, 2);
}

TEST(ResourceCompiler, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"STRINGTABLE BEGIN\n 1, \"open\nEND", "test.rc:2: unterminated string"},
      {"STRINGTABLE BEGIN 1 \"a\"\n 1 \"b\" END", "test.rc:2: string 1 is defined twice"},
      {"1 DIALOG 0,0,1,1 BEGIN\n  WIDGET 1, 2 END", "test.rc:2: unknown control statement WIDGET"},
      {"1 DXELF BEGIN 0 END", "test.rc:1: resource type DXELF is reserved"},
      {"1 TLST BEGIN 0 END\n1 TLST BEGIN 0 END", "test.rc:2: resource defined twice"},
      {"#include \"nowhere.h\"", "test.rc:1: cannot find include file 'nowhere.h'"},
      {"1 BITMAP \"missing.bmp\"", "test.rc:1: cannot find 'missing.bmp'"},
      {"STRINGTABLE BEGIN 1 \"\\q\" END", "test.rc:1: unknown escape \\q"},
      {"EXPORTS BEGIN f @0 END", "test.rc:1: ordinal must be 1..65535"},
      {"1 MENU BEGIN END", "test.rc:1: a menu level needs at least one item"},
  };
  for (const Case& c : cases) {
    dxrc::Result r;
    EXPECT_FALSE(dxrc::CompileText(c.text, "/virtual/test.rc", {}, r)) << c.text;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
  }
  dxrc::Result r;
  std::string tooLong = "STRINGTABLE BEGIN 1 \"" + std::string(256, 'x') + "\" END";
  EXPECT_FALSE(dxrc::CompileText(tooLong, "/virtual/test.rc", {}, r));
  EXPECT_NE(r.error.find("longer than 255"), std::string::npos);
}

}  // namespace
