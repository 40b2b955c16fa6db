// The DOS directory search and rename over a scratch folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "win/kernel.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty scratch folder holding Tools. The process id in its name keeps test
// processes that run at once apart, and SetUp clears what an earlier run may have left. TearDown
// resets the current directory first, because a test may have set it to the folder being removed.
class Dos : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dx_dos_test_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Tools");
  }
  void TearDown() override {
    dxwin::ResetCurrentDir();
    fs::remove_all(dir_);
  }
  void Make(const std::string& name, const std::string& bytes = "x") { std::ofstream(dir_ / name) << bytes; }
  // Runs one search to its end. The record f carries the search from call to call, so the same one
  // must go to each _dos_findnext. A pattern that finds nothing gives an empty list.
  std::vector<std::string> Find(const std::string& pattern, unsigned attributes = _A_NORMAL) {
    std::vector<std::string> out;
    find_t f;
    for (unsigned r = _dos_findfirst(pattern.c_str(), attributes, &f); r == 0; r = _dos_findnext(&f)) out.push_back(f.name);
    return out;
  }
  fs::path dir_;
};

TEST_F(Dos, FindsShortNamesByPatternIgnoringCase) {
  // Three of these must never be found: "longername" has 10 characters before the dot,
  // "two.dots.dxt" has two dots, and "dxtx" is a 4-character extension.
  for (const char* n : {"Tools/b.dxt", "Tools/A.DXT", "Tools/c.dxd", "Tools/longername.dxt", "Tools/two.dots.dxt",
                        "Tools/d.dxtx", "Tools/noext"}) {
    Make(n);
  }
  fs::create_directories(dir_ / "Tools/sub.dxt");
  // The folder on disk is "Tools", so these searches also need the folder part to be matched
  // ignoring case.
  const std::string tools = (dir_ / "TOOLS").string();
  EXPECT_EQ(Find(tools + "\\*.dxt"), (std::vector<std::string>{"A.DXT", "b.dxt"}));
  EXPECT_EQ(Find(tools + "/*.DX?"), (std::vector<std::string>{"A.DXT", "b.dxt", "c.dxd"}));
  EXPECT_EQ(Find(tools + "/*.*"), (std::vector<std::string>{"A.DXT", "b.dxt", "c.dxd", "noext"}));
  EXPECT_EQ(Find(tools + "/*.dxt", _A_SUBDIR), (std::vector<std::string>{"A.DXT", "b.dxt", "sub.dxt"}));
  EXPECT_TRUE(Find(tools + "/*.zip").empty());
  find_t f;
  EXPECT_EQ(_dos_findfirst((dir_ / "none/*.*").c_str(), 0, &f), 2u);
  // Relative to the current directory.
  ASSERT_TRUE(dxwin::SetCurrentDir(dir_.string()));
  EXPECT_EQ(Find("tools\\c.*"), (std::vector<std::string>{"c.dxd"}));
}

TEST_F(Dos, StampsSizeAndTheEndOfASearch) {
  Make("Tools/a.dxt", "12345");
  tm when{};
  when.tm_year = 1994 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 17;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 31;
  // Lets mktime decide on daylight saving, so that the local time read back is again 13:45.
  when.tm_isdst = -1;
  const time_t t = mktime(&when);
  utimbuf times{t, t};
  ASSERT_EQ(utime((dir_ / "Tools/a.dxt").c_str(), &times), 0);
  find_t f;
  ASSERT_EQ(_dos_findfirst((dir_ / "Tools/A.DXT").c_str(), 0, &f), 0u);
  EXPECT_EQ(f.size, 5u);
  // Years count from 1980, so 1994 is stored as 14, and tm_mon 2 is month 3.
  EXPECT_EQ(f.wr_date, (14 << 9) | (3 << 5) | 17);
  // Seconds are kept in units of two: 31 / 2 is stored as 15.
  EXPECT_EQ(f.wr_time, (13 << 11) | (45 << 5) | 15);
  // A search with a single match leaves no entry in the table, so the very next call already
  // answers 18, and so does a repeated one.
  EXPECT_EQ(_dos_findnext(&f), 18u);
  EXPECT_EQ(_dos_findnext(&f), 18u);
}

TEST_F(Dos, RenameFindsTheOldNameAndNeverReplaces) {
  Make("Tools/a.dxt", "a");
  Make("Tools/b.dxd", "b");
  const std::string tools = (dir_ / "Tools").string();
  EXPECT_EQ(DosRename((tools + "\\A.DXT").c_str(), (tools + "\\A.DXD").c_str()), 0);
  EXPECT_TRUE(fs::exists(dir_ / "Tools/A.DXD"));
  EXPECT_FALSE(fs::exists(dir_ / "Tools/a.dxt"));
  // The new name exists (in another letter case): refused, both files kept.
  EXPECT_EQ(DosRename((tools + "/A.DXD").c_str(), (tools + "/B.DXD").c_str()), -1);
  EXPECT_EQ(DosRename((tools + "/missing.dxt").c_str(), (tools + "/m.dxd").c_str()), -1);
  std::ifstream b(dir_ / "Tools/b.dxd");
  std::string kept;
  b >> kept;
  EXPECT_EQ(kept, "b");
}

}  // namespace
