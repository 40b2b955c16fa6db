// The PPD reader: keyword starts, comment lines, quoted values over several lines, prefix
// matches, values too long for the caller or for the work buffer, the three kinds of line end,
// the screen key, and the screens of a real printer's file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostapp/testing/kit.h"
#include "ppd_reader.h"

namespace {

struct Value {
  int16_t answer;
  std::string text;
};

Value Read(const std::string& file, const char* keyword, int32_t capacity = 256) {
  std::vector<char> out(static_cast<size_t>(std::max(capacity, 1)), '#');
  int32_t length = capacity;
  const int16_t answer =
      sep::ReadPpdValue(file.data(), static_cast<int32_t>(file.size()), keyword, out.data(), &length);
  return {answer, std::string(out.data(), static_cast<size_t>(std::max(length, 0)))};
}

TEST(PpdReader, KeywordsCommentsQuotesAndPrefixes) {
  struct Case {
    const char* what;
    std::string file;
    const char* keyword;
    int16_t answer;
    std::string text;
  } cases[] = {
      {"a keyword at offset 0 is no keyword start", "*Screen: \"1\"\n", "Screen", sep::kPpdNotFound, "{ }"},
      {"after a line end it is", "\n*Screen: \"1\"\n", "Screen", sep::kPpdFound, "1"},
      {"comment lines are skipped", "x\n*%Screen: \"1\"\n*Screen: \"2\"\n", "Screen", sep::kPpdFound, "2"},
      {"a comment that is the only mention", "x\n*% *Screen: \"1\"\n", "Screen", sep::kPpdNotFound, "{ }"},
      {"a quoted value hides its lines", "x\n*Proc: \"{\n*Screen: \"\n*Screen: \"real\"\n", "Screen",
       sep::kPpdFound, "real"},
      {"a prefix of the line's keyword matches", "x\n*ScreenAngle Cyan.85lpi/85 lpi: \"15\"\n", "ScreenAngle Cyan",
       sep::kPpdFound, "15"},
      {"the value may span lines", "x\n*Screen: \"{ a\nb }\"\n", "Screen", sep::kPpdFound, "{ a\nb }"},
      {"a keyword without a quote has an empty value", "x\n*Screen: none\n", "Screen", sep::kPpdFound, ""},
      {"an unclosed quote runs to the end", "x\n*Screen: \"abc", "Screen", sep::kPpdFound, "abc"},
      {"an empty file", "", "Screen", sep::kPpdNotFound, "{ }"},
  };
  for (const Case& c : cases) {
    const Value v = Read(c.file, c.keyword);
    EXPECT_EQ(v.answer, c.answer) << c.what;
    EXPECT_EQ(v.text, c.text) << c.what;
  }
}

TEST(PpdReader, LineEndsCrLfAndCrLf) {
  for (const std::string eol : {"\n", "\r", "\r\n"}) {
    const std::string file = "*PPD-Adobe: \"4.3\"" + eol + "*%Screen: \"0\"" + eol + "*Proc: \"{" + eol +
                             "*Screen: \"" + eol + "*Screen: \"7\"" + eol;
    const Value v = Read(file, "Screen");
    EXPECT_EQ(v.answer, sep::kPpdFound) << int(eol[0]) << eol.size();
    EXPECT_EQ(v.text, "7") << int(eol[0]) << eol.size();
  }
}

TEST(PpdReader, TooLongValuesAreRefusedWithoutWritingPastTheBuffers) {
  const std::string file = "x\n*Screen: \"abcd\"\n";
  EXPECT_EQ(Read(file, "Screen", 4).text, "abcd");
  Value v = Read(file, "Screen", 3);
  EXPECT_EQ(v.answer, sep::kPpdTooLong);
  EXPECT_EQ(v.text, "{ }");
  // A buffer too small for "{ }" gets nothing at all (the kit's buffer stays untouched).
  std::vector<char> two(2, '#');
  int32_t capacity = 2;
  EXPECT_EQ(sep::ReadPpdValue(file.data(), static_cast<int32_t>(file.size()), "Screen", two.data(), &capacity),
            sep::kPpdTooLong);
  EXPECT_EQ(capacity, 0);
  EXPECT_EQ(std::string(two.data(), 2), "##");
  capacity = 2;
  EXPECT_EQ(sep::ReadPpdValue(file.data(), static_cast<int32_t>(file.size()), "Other", two.data(), &capacity),
            sep::kPpdNotFound);
  EXPECT_EQ(std::string(two.data(), 2), "##");
  // Past the 2048-byte work buffer: refused even for a caller with room for it.
  const std::string huge = "x\n*Screen: \"" + std::string(5000, 'p') + "\"\n";
  v = Read(huge, "Screen", 8000);
  EXPECT_EQ(v.answer, sep::kPpdTooLong);
  EXPECT_EQ(v.text, "{ }");
  const std::string fits = "x\n*Screen: \"" + std::string(2048, 'p') + "\"\n";
  EXPECT_EQ(Read(fits, "Screen", 8000).text.size(), 2048u);
}

TEST(PpdReader, NormalizeScreenKey) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"85 lpi / 300 dpi", "85lpi.300dpi"}, {"60-lpi\t/ 300dpi\r\n", "60.lpi.300dpi"}, {"", ""}};
  for (const Case& c : cases) {
    std::string text = c.in;
    text.push_back('\0');
    sep::NormalizeScreenKey(text.data());
    EXPECT_STREQ(text.c_str(), c.out) << c.in;
  }
}

class PpdScreensTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
  HostHandle Load(const std::string& path) { return sep::LoadPpdFile(path.c_str()); }
};

TEST_F(PpdScreensTest, AnglesAndProceduresOfTheScreenOption) {
  const HostHandle ppd = Load(std::string(DX_TEST_DATA_DIR) + "/separator.ppd");
  ASSERT_NE(ppd, 0u);
  Fixed angles[4] = {-1, -1, -1, -1};
  Fixed* const out[4] = {&angles[0], &angles[1], &angles[2], &angles[3]};
  sep::ReadScreenAngles(ppd, "71 lpi / 600 dpi", out);
  EXPECT_EQ(angles[0], static_cast<Fixed>(71.5651 * 65536 + 0.5));
  EXPECT_EQ(angles[3], 45 << 16);
  // An option the file does not know leaves the angles.
  sep::ReadScreenAngles(ppd, "133 lpi / 600 dpi", out);
  EXPECT_EQ(angles[3], 45 << 16);

  char buffers[4][300];
  char* const procs[4] = {buffers[0], buffers[1], buffers[2], buffers[3]};
  int32_t lengths[4] = {300, 300, 300, 5};
  sep::ReadScreenProcs(ppd, "85 lpi / 600 dpi", procs, lengths);
  EXPECT_EQ(std::string(buffers[0], static_cast<size_t>(lengths[0])).substr(0, 6), "\n{ abs");
  EXPECT_EQ(std::string(buffers[1], static_cast<size_t>(lengths[1])), "{ dup mul exch dup mul add 1 exch sub }");
  EXPECT_EQ(std::string(buffers[2], static_cast<size_t>(lengths[2])), "CurrentProc");  // none in the file
  EXPECT_EQ(lengths[3], 0);  // room for neither the value nor "CurrentProc"
  HostFreeHandle(ppd);
  EXPECT_EQ(Load("/nonexistent/printer.ppd"), 0u);
}

TEST_F(PpdScreensTest, ARealColorLaserPrinter) {
  const std::string path = "/usr/share/ppd/hp-ppd/HP/HP_ColorLaserJet_5-5M.ppd";
  const HostHandle ppd = Load(path);
  if (!ppd) GTEST_SKIP() << path << " is not installed (scripts/setup.sh installs hp-ppd)";
  Fixed angles[4] = {};
  Fixed* const out[4] = {&angles[0], &angles[1], &angles[2], &angles[3]};
  sep::ReadScreenAngles(ppd, "60 lpi / 300 dpi", out);
  EXPECT_EQ(std::vector<Fixed>(angles, angles + 4), (std::vector<Fixed>{15 << 16, 75 << 16, 0, 45 << 16}));
  char buffers[4][64];
  char* const procs[4] = {buffers[0], buffers[1], buffers[2], buffers[3]};
  int32_t lengths[4] = {64, 64, 64, 64};
  sep::ReadScreenProcs(ppd, "60 lpi / 300 dpi", procs, lengths);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(buffers[i], static_cast<size_t>(lengths[i])), "CurrentProc");
  HostFreeHandle(ppd);
}

}  // namespace
