// Profile strings on a real WIN.INI in the home folder.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dxwin/kernel_hooks.h"

namespace fs = std::filesystem;

namespace {

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("dx_profile_test_" + std::to_string(getpid()));
    fs::remove_all(home_);
    setenv("DXHOST_HOME", home_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(home_); }
  std::string WinIni() {
    std::ifstream in(home_ / "WIN.INI");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path home_;
};

TEST_F(Profile, WriteReadAndDelete) {
  EXPECT_EQ(dxwin::HomeDir(), home_.string());
  ASSERT_TRUE(WriteProfileString("Draxel", "ToolDir", "/opt/tools"));
  ASSERT_TRUE(WriteProfileString("draxel", "UserDir", "/home/u"));
  ASSERT_TRUE(WriteProfileString("Other", "Count", "12"));
  char buf[64];
  EXPECT_EQ(GetProfileString("DRAXEL", "tooldir", "", buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "/opt/tools");
  EXPECT_EQ(GetProfileString("Draxel", "Missing", "dflt", buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "dflt");
  EXPECT_EQ(GetProfileString("Draxel", "ToolDir", "", buf, 5), 4);  // cut to the buffer
  EXPECT_STREQ(buf, "/opt");
  EXPECT_EQ(GetProfileInt("Other", "Count", 5), 12u);
  EXPECT_EQ(GetProfileInt("Other", "None", 5), 5u);
  EXPECT_EQ(WinIni(), "[Draxel]\nToolDir=/opt/tools\nUserDir=/home/u\n\n[Other]\nCount=12\n");

  // Key list: each name zero-terminated, a second zero at the end.
  int n = GetProfileString("Draxel", nullptr, "", buf, sizeof buf);
  EXPECT_EQ(std::string(buf, size_t(n) + 1), std::string("ToolDir\0UserDir\0\0", 17));

  ASSERT_TRUE(WriteProfileString("Draxel", "ToolDir", "/new"));  // replaced in place
  ASSERT_TRUE(WriteProfileString("Draxel", "UserDir", nullptr));
  ASSERT_TRUE(WriteProfileString("Other", nullptr, nullptr));
  EXPECT_EQ(WinIni(), "[Draxel]\nToolDir=/new\n\n");
}

TEST_F(Profile, KeepsLinesItDoesNotTouch) {
  fs::create_directories(home_);
  std::ofstream(home_ / "WIN.INI") << "; comment\r\n[windows]\r\nload=\r\n\r\n[Draxel]\r\n ToolDir = /t \r\n";
  char buf[32];
  EXPECT_EQ(GetProfileString("Draxel", "ToolDir", "", buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "/t");
  ASSERT_TRUE(WriteProfileString("Draxel", "AppDir", "/a"));
  EXPECT_EQ(WinIni(), "; comment\n[windows]\nload=\n\n[Draxel]\n ToolDir = /t \nAppDir=/a\n");
}

TEST_F(Profile, PrivateFilesLiveInTheWindowsDirectory) {
  ASSERT_TRUE(WritePrivateProfileString("Filter", "Scale", "3", "DRWREAD.INI"));
  EXPECT_TRUE(fs::exists(home_ / "DRWREAD.INI"));
  EXPECT_EQ(GetPrivateProfileInt("filter", "scale", 0, "drwread.ini"), 3u);
  fs::path elsewhere = home_ / "sub" / "my.ini";
  fs::create_directories(elsewhere.parent_path());
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", elsewhere.c_str()));
  char buf[8];
  EXPECT_EQ(GetPrivateProfileString("S", "K", "", buf, sizeof buf, elsewhere.c_str()), 1);
  ASSERT_TRUE(WritePrivateProfileString("S", "Neg", "-4", elsewhere.c_str()));
  EXPECT_EQ(GetPrivateProfileInt("S", "Neg", 9, elsewhere.c_str()), 0u);
}

// Names are compared as the file holds them, without surrounding blanks: what is written under a
// name with a trailing blank is read back under the same name.
TEST_F(Profile, NamesWithBlanksReadBackWhatTheyWrote) {
  ASSERT_TRUE(WriteProfileString("Tabbed\v", " Key ", "v1"));
  char buf[16];
  EXPECT_EQ(GetProfileString("Tabbed\v", " Key ", "", buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "v1");
  EXPECT_EQ(GetProfileString("tabbed", "key", "", buf, sizeof buf), 2);
  EXPECT_EQ(WinIni(), "[Tabbed]\nKey=v1\n");
}

// Processes sharing one home each write their own keys at the same time: every key survives, and
// the file stays one well-formed section.
TEST_F(Profile, ConcurrentWritersKeepEveryKey) {
  fs::create_directories(home_);
  constexpr int kWriters = 6, kKeys = 50;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
        if (!WriteProfileString("Shared", key.c_str(), std::to_string(w * 1000 + k).c_str())) _exit(1);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int kept = 0;
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeys; ++k) {
      std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
      kept += GetProfileInt("Shared", key.c_str(), -1) == UINT(w * 1000 + k);
    }
  }
  EXPECT_EQ(kept, kWriters * kKeys);
  std::istringstream lines(WinIni());
  std::string line;
  int sections = 0, keys = 0;
  while (std::getline(lines, line)) {
    if (line == "[Shared]") {
      ++sections;
    } else if (!line.empty()) {
      EXPECT_NE(line.find('='), std::string::npos) << line;
      ++keys;
    }
  }
  EXPECT_EQ(sections, 1);
  EXPECT_EQ(keys, kWriters * kKeys);
  for (const fs::directory_entry& e : fs::directory_iterator(home_)) {
    EXPECT_EQ(e.path().filename(), "WIN.INI") << "left behind: " << e.path();
  }
}

}  // namespace

namespace {

// A profile past 1 MB is refused: it reads as empty and a write never replaces it. A profile
// changed behind the kernel's back (same size, a new time) is read again. A write that fills
// the disk leaves the profile as it was.
TEST_F(Profile, AnOversizedProfileOrAFullDiskNeverCostsItAndEditsAreSeen) {
  fs::create_directories(home_);
  std::string huge = "[Draxel]\nKey=1\n" + std::string(size_t(1) << 20, ';') + "\n";
  std::ofstream(home_ / "WIN.INI", std::ios::binary) << huge;
  char buf[64];
  EXPECT_EQ(GetProfileString("Draxel", "Key", "none", buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "none");
  EXPECT_FALSE(WriteProfileString("Draxel", "Other", "2"));
  EXPECT_EQ(WinIni(), huge);

  std::ofstream(home_ / "WIN.INI", std::ios::binary | std::ios::trunc) << "[Draxel]\nKey=1\n";
  EXPECT_EQ(GetProfileInt("Draxel", "Key", 0), 1u);
  ASSERT_TRUE(WriteProfileString("Draxel", "Other", "2"));
  EXPECT_EQ(GetProfileInt("Draxel", "Other", 0), 2u);
  // Another program's edit of the same length: seen on the next call.
  fs::file_time_type before = fs::last_write_time(home_ / "WIN.INI");
  std::ofstream(home_ / "WIN.INI", std::ios::binary | std::ios::trunc) << "[Draxel]\nKey=7\nOther=2\n";
  fs::last_write_time(home_ / "WIN.INI", before + std::chrono::seconds(1));
  EXPECT_EQ(GetProfileInt("Draxel", "Key", 0), 7u);

  // A write on a disk that fills up (a file size limit) fails and leaves the profile as it was.
  const std::string kept = WinIni();
  pid_t child = fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    _exit(WriteProfileString("Draxel", "Long", std::string(200, 'v').c_str()) ? 1 : 0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail";
  EXPECT_EQ(WinIni(), kept);
  for (const auto& e : fs::directory_iterator(home_)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

}  // namespace
