// DOS-style files over one handle table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dxwin/file_writer.h"
#include "dxwin/kernel_hooks.h"

namespace fs = std::filesystem;

namespace {

// Exercises the DOS-style file calls and the dxwin functions beneath them against real files,
// checking results through handles, error codes and what ends up on disk. Each test works in its
// own new folder tree, which is removed afterwards together with every entry left in the shared
// handle table. The handle counter and the current directory are also process-wide but outlive
// that cleanup, so tests compare handles instead of expecting fixed numbers, and a test that
// changes a directory must put it back itself.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder;
    // clearing it first removes what an earlier run with the same id left behind.
    dir_ = fs::temp_directory_path() / ("dx_files_test_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Sub");
    setenv("DXHOST_HOME", (dir_ / "home").c_str(), 1);
  }
  void TearDown() override {
    // Runs before the folder goes: a test that stopped early may leave files open or an export
    // pending, and the reset closes or abandons them.
    dxwin::ResetFileTable();
    fs::remove_all(dir_);
  }
  std::string P(const std::string& name) { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(Files, CreateWriteSeekRead) {
  HFILE h = _lcreat(P("data.bin").c_str(), 0);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_lwrite(h, "hello world", 11), 11u);
  EXPECT_EQ(_llseek(h, 5, 0), 5);
  EXPECT_EQ(_lwrite(h, nullptr, 0), 0u);  // cuts the file here
  EXPECT_EQ(_llseek(h, 0, 2), 5);
  EXPECT_EQ(_llseek(h, 0, 0), 0);
  char buf[16] = {};
  // Asks for 16 bytes but gets 5, because reading stops at the end of the file; the zeroed buffer
  // supplies the terminator for the string comparison.
  EXPECT_EQ(_lread(h, buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "hello");
  // The read left the position at 5, so this byte lands at offset 5 and the file ends up 6 bytes
  // long.
  EXPECT_EQ(_hwrite(h, "!", 1), 1);
  EXPECT_EQ(_lclose(h), 0);
  // Checked after the close, since a created file takes its final name only then.
  EXPECT_EQ(fs::file_size(P("data.bin")), 6u);
}

// Writes are gathered before they reach the file: every way of reading, seeking, cutting and
// opening the file by name sees each byte written, however the writes fall about the buffer.
TEST_F(Files, GatheredWritesAreSeenByEveryReader) {
  const size_t buffer = dxwin::FileReplacement::kBufferSize;
  std::string expected;
  HFILE h = _lcreat(P("big.bin").c_str(), 0);
  ASSERT_NE(h, HFILE_ERROR);
  // Piece lengths run from 1 to 97 and start over, so pieces straddle the buffer's end instead of
  // lining up with it.
  for (size_t i = 0; expected.size() < 2 * buffer + 7; ++i) {
    const std::string piece(1 + i % 97, char('a' + i % 26));
    ASSERT_EQ(_lwrite(h, piece.data(), UINT(piece.size())), piece.size());
    expected += piece;
    ASSERT_EQ(_llseek(h, 0, 1), LONG(expected.size())) << "the position counts the gathered bytes";
  }
  const std::string large(buffer + 3, 'L');  // larger than the buffer: written straight through
  ASSERT_EQ(_hwrite(h, large.data(), LONG(large.size())), LONG(large.size()));
  ASSERT_EQ(_lwrite(h, "tail", 4), 4u);
  expected += large + "tail";
  EXPECT_EQ(_llseek(h, 0, 2), LONG(expected.size()));
  // A byte written over one in the middle, then read back with its neighbours.
  ASSERT_EQ(_llseek(h, LONG(buffer), 0), LONG(buffer));
  ASSERT_EQ(_lwrite(h, "#", 1), 1u);
  expected[buffer] = '#';
  ASSERT_EQ(_llseek(h, LONG(buffer - 1), 0), LONG(buffer - 1));
  char three[3] = {};
  ASSERT_EQ(_lread(h, three, 3), 3u);
  EXPECT_EQ(std::string(three, 3), expected.substr(buffer - 1, 3));
  // Written, then cut where the file stands.
  ASSERT_EQ(_llseek(h, 0, 2), LONG(expected.size()));
  ASSERT_EQ(_lwrite(h, "cut", 3), 3u);
  // Goes back to where "cut" began; the empty write then drops those three bytes, which is why
  // expected never gains them.
  ASSERT_EQ(_llseek(h, LONG(expected.size()), 0), LONG(expected.size()));
  ASSERT_EQ(_lwrite(h, nullptr, 0), 0u);
  // Opened by name while an export holds it back, it holds every byte written to it so far.
  dxwin::DeferFilesFor(P("big.bin"));
  // The first handle is still open, so the name is matched to its unfinished file, which is
  // flushed and opened through a second descriptor with its own position.
  HFILE other = _lopen(P("big.bin").c_str(), OF_READ);
  ASSERT_NE(other, HFILE_ERROR);
  EXPECT_EQ(_llseek(other, 0, 2), LONG(expected.size()));
  _lclose(other);
  // Reading through the other handle did not move this one: it still stands at the cut, so the
  // byte is appended.
  ASSERT_EQ(_lwrite(h, "!", 1), 1u);
  expected += "!";
  // With an export pending, closing only flushes the file and queues it; FinishDeferredFiles puts
  // it in place.
  ASSERT_EQ(_lclose(h), 0);
  std::string why;
  ASSERT_TRUE(dxwin::FinishDeferredFiles(true, &why)) << why;
  std::ifstream in(P("big.bin"), std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST_F(Files, StaleOrDoubleCloseNeverHitsAnotherFile) {
  HFILE a = _lcreat(P("a").c_str(), 0);
  ASSERT_EQ(_lclose(a), 0);
  HFILE b = _lcreat(P("b").c_str(), 0);
  // Handles are issued in rising order and a closed number is not reused until the counter wraps,
  // so b differs although a is free again.
  ASSERT_NE(b, a);
  EXPECT_EQ(_lclose(a), HFILE_ERROR);
  EXPECT_EQ(_lwrite(a, "x", 1), UINT(HFILE_ERROR));
  EXPECT_EQ(_llseek(a, 0, 0), LONG(HFILE_ERROR));
  EXPECT_TRUE(dxwin::IsOpenFile(b));
  EXPECT_EQ(_lwrite(b, "y", 1), 1u);
  EXPECT_EQ(_lclose(12345), HFILE_ERROR);
  // The host's file services share the table.
  EXPECT_EQ(dxwin::FileWrite(b, "z", 1), 1);
  EXPECT_EQ(dxwin::FileClose(b), 0);
  EXPECT_EQ(_lclose(b), HFILE_ERROR);
}

TEST_F(Files, NamesMatchIgnoringCase) {
  std::ofstream(P("Sub/Report.TXT")) << "abc";
  EXPECT_EQ(dxwin::ResolveDosPath(P("SUB\\report.txt")), P("Sub/Report.TXT"));
  HFILE h = _lopen(P("sub/REPORT.txt").c_str(), READ);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(dxwin::FilePath(h), P("Sub/Report.TXT"));
  ASSERT_EQ(dxwin::OpenFiles().size(), 1u);
  char buf[4] = {};
  EXPECT_EQ(_lread(h, buf, 3), 3u);
  EXPECT_EQ(_lwrite(h, "x", 1), UINT(HFILE_ERROR));  // opened for reading
  _lclose(h);
}

TEST_F(Files, OpenFileStyles) {
  OFSTRUCT of;
  HFILE h = OpenFile(P("new.ini").c_str(), &of, OF_CREATE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, 0u);
  EXPECT_EQ(std::string(of.szPathName), P("new.ini"));
  EXPECT_EQ(_lwrite(h, "k", 1), 1u);
  _lclose(h);
  HFILE exist = OpenFile(P("NEW.INI").c_str(), &of, OF_EXIST);
  EXPECT_NE(exist, HFILE_ERROR);
  EXPECT_FALSE(dxwin::IsOpenFile(exist));  // OF_EXIST closes again
  // A missing file gives 2 when its folder exists and 3, as below, when the folder is missing too.
  EXPECT_EQ(OpenFile(P("none.ini").c_str(), &of, OF_READ), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, 2u);
  EXPECT_EQ(OpenFile(P("nodir/none.ini").c_str(), &of, OF_READ), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, 3u);
  EXPECT_EQ(OpenFile(P("Sub").c_str(), &of, OF_READ), HFILE_ERROR);  // a folder is no file
  EXPECT_EQ(of.nErrCode, 5u);
  EXPECT_EQ(OpenFile(P("x.ini").c_str(), &of, OF_PARSE), 0);
  EXPECT_FALSE(fs::exists(P("x.ini")));
  // OF_REOPEN takes the name from the structure.
  OpenFile(P("new.ini").c_str(), &of, OF_PARSE);
  // No name is passed: the path left in the structure by the OF_PARSE call is opened.
  h = OpenFile(nullptr, &of, OF_REOPEN | OF_READ);
  EXPECT_NE(h, HFILE_ERROR);
  _lclose(h);
  EXPECT_EQ(OpenFile(P("new.ini").c_str(), &of, OF_DELETE), 1);
  EXPECT_FALSE(fs::exists(P("new.ini")));
}

TEST_F(Files, BareNamesAreFoundInTheWindowsDirectory) {
  std::string home = dxwin::HomeDir();
  std::ofstream(home + "/TOOLSIFT.INI") << "sets";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The lookup tries the working directory first, and this folder has no such file, so it falls
  // through to the Windows directory. The change affects the whole process and is undone below.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  OFSTRUCT of;
  HFILE h = OpenFile("toolsift.ini", &of, OF_READ);
  EXPECT_NE(h, HFILE_ERROR);
  EXPECT_EQ(std::string(of.szPathName), home + "/TOOLSIFT.INI");
  _lclose(h);
  EXPECT_EQ(chdir(cwd), 0);
  char win[4096];
  EXPECT_EQ(GetWindowsDirectory(win, sizeof win), home.size());
  EXPECT_EQ(std::string(win), home);
  EXPECT_EQ(GetWindowsDirectory(win, 3), home.size() + 1);  // too small: the size needed
}

TEST_F(Files, RelativeNamesResolveAgainstTheCurrentDirectoryItSets) {
  std::ofstream(P("Sub/Words.DIC")) << "list";
  char before[4096];
  ASSERT_GT(DosGetCurrentDir(before, sizeof before), 0);
  ASSERT_TRUE(DosSetCurrentDir(P("sub").c_str()));  // names match ignoring case
  char now[4096];
  EXPECT_EQ(DosGetCurrentDir(now, sizeof now), int(P("Sub").size()));
  EXPECT_EQ(std::string(now), P("Sub"));
  EXPECT_EQ(DosGetCurrentDir(now, 3), 0);  // does not fit
  HFILE h = _lopen("words.dic", READ_WRITE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(dxwin::FilePath(h), P("Sub/Words.DIC"));
  _lclose(h);
  OFSTRUCT of{};
  h = OpenFile("words.dic", &of, OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(std::string(of.szPathName), P("Sub/Words.DIC"));
  _lclose(h);
  h = OpenFile("new.ini", &of, OF_CREATE);
  ASSERT_NE(h, HFILE_ERROR);
  _lclose(h);
  EXPECT_TRUE(fs::exists(P("Sub/new.ini")));
  EXPECT_FALSE(DosSetCurrentDir(P("missing").c_str()));
  EXPECT_FALSE(DosSetCurrentDir(P("Sub/Words.DIC").c_str()));  // a file, not a directory
  // Sub joined with ".." normalizes to the parent with a trailing slash, which is stripped before
  // storing, so the comparison below matches exactly.
  ASSERT_TRUE(DosSetCurrentDir(".."));                         // relative to the current one
  EXPECT_EQ(dxwin::CurrentDir(), dir_.string());
  EXPECT_EQ(_lopen("words.dic", READ), HFILE_ERROR);
  ASSERT_TRUE(DosSetCurrentDir(before));
  // Setting the old directory by name still leaves one stored; clearing it lets relative names
  // follow the process's working directory again, as the test using chdir needs.
  dxwin::ResetCurrentDir();
}

}  // namespace
