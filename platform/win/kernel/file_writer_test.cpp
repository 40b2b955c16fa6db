// The replacing writer: the old file survives every failed write, racing writers leave one whole
// file, and the targets no writer may take are refused before anything is written.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dxwin/file_writer.h"
#include "dxwin/kernel_hooks.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

class FileWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dx_writer_test_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    dxwin::ResetFileTable();
    dxwin::ClearProtectedInputs();
    dxwin::TakeWriteFailures();
    fs::remove_all(dir_);
  }
  std::string P(const std::string& name) { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The names in the folder: nothing temporary may be left.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Runs `write` in a child whose files may not grow past 100 bytes; answers its exit status.
  static int UnderSizeLimit(const std::function<bool()>& write) {
    pid_t child = fork();
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {100, 100};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      _exit(write() ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path dir_;
};

// Every way of writing, under a size limit standing in for a full disk: the old file stays
// byte for byte and no temporary file is left.
TEST_F(FileWriter, AFailedWriteKeepsTheOldFile) {
  const std::string old = "the user's old file\n";
  const std::string big(4000, 'x');
  std::ofstream(P("kept.pal")) << old;
  struct Way {
    const char* what;
    std::function<bool()> write;
  };
  const Way ways[] = {
      {"whole", [&] { return dxwin::WriteFileReplacing(P("kept.pal"), big); }},
      {"kernel handle", [&] {
         HFILE h = dxwin::FileOpen(P("kept.pal"), dxwin::FileMode::ReadWrite, true);
         if (h == HFILE_ERROR) return true;  // refused: a failure too, but not the one wanted
         dxwin::FileWrite(h, big.data(), big.size());
         bool closed = dxwin::FileClose(h) == 0;
         return closed || dxwin::TakeWriteFailures().empty();
       }},
      {"opened for writing, written in place", [&] {
         HFILE h = _lopen(P("kept.pal").c_str(), OF_READWRITE);
         _llseek(h, 4, 0);
         _lwrite(h, big.data(), UINT(big.size()));
         return _lclose(h) == 0;
       }},
      {"_lcreat and _lwrite", [&] {
         HFILE h = _lcreat(P("kept.pal").c_str(), 0);
         _lwrite(h, big.data(), UINT(big.size()));
         return _lclose(h) == 0;
       }},
      // The writes are gathered: the full disk is met at the write that empties the buffer, and
      // that write and the close both fail.
      {"small writes past the buffer", [&] {
         HFILE h = dxwin::FileOpen(P("kept.pal"), dxwin::FileMode::ReadWrite, true);
         if (h == HFILE_ERROR) return true;
         bool failed = false;
         for (size_t done = 0; done < 3 * dxwin::FileReplacement::kBufferSize && !failed; done += 10)
           failed = dxwin::FileWrite(h, "0123456789", 10) < 0;
         const bool closed = dxwin::FileClose(h) == 0;
         return !failed || closed || dxwin::TakeWriteFailures().empty();
       }},
  };
  for (const Way& w : ways) {
    EXPECT_EQ(UnderSizeLimit(w.write), 1) << w.what;
    EXPECT_EQ(Read(P("kept.pal")), old) << w.what;
    EXPECT_EQ(Names(), std::vector<std::string>{"kept.pal"}) << w.what;
  }
  // A short write the caller saw (a tool told of a full disk) keeps the old file too, and the
  // reason is there for the host to fail the line.
  HFILE h = dxwin::FileOpen(P("kept.pal"), dxwin::FileMode::ReadWrite, true);
  ASSERT_NE(h, HFILE_ERROR);
  dxwin::FileWrite(h, "new", 3);
  dxwin::FileMarkFailed(h);
  EXPECT_EQ(dxwin::FileClose(h), HFILE_ERROR);
  EXPECT_EQ(dxwin::TakeWriteFailures().size(), 1u);
  EXPECT_EQ(Read(P("kept.pal")), old);
  // Until the handle is closed the old file is what others read; closing replaces it whole.
  h = dxwin::FileOpen(P("kept.pal"), dxwin::FileMode::ReadWrite, true);
  dxwin::FileWrite(h, "new", 3);
  EXPECT_EQ(Read(P("kept.pal")), old);
  EXPECT_EQ(dxwin::FileClose(h), 0);
  EXPECT_EQ(Read(P("kept.pal")), "new");
  // A file patched in place reads as before until it is closed, and as patched afterwards.
  h = _lopen(P("kept.pal").c_str(), OF_READWRITE);
  char head[2] = {};
  EXPECT_EQ(_lread(h, head, 2), 2u);
  EXPECT_EQ(std::string(head, 2), "ne");
  EXPECT_EQ(_lwrite(h, "W", 1), 1u);
  EXPECT_EQ(Read(P("kept.pal")), "new");
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(Read(P("kept.pal")), "neW");
  // Abandoned (a failed export) or left open at a reset: the file stays as it was.
  h = dxwin::FileOpen(P("kept.pal"), dxwin::FileMode::ReadWrite, true);
  dxwin::FileWrite(h, "lost", 4);
  EXPECT_EQ(dxwin::FileAbandon(h), 0);
  h = dxwin::FileOpen(P("kept.pal"), dxwin::FileMode::ReadWrite, true);
  dxwin::FileWrite(h, "lost", 4);
  dxwin::ResetFileTable();
  EXPECT_EQ(Read(P("kept.pal")), "neW");
  EXPECT_EQ(Names(), std::vector<std::string>{"kept.pal"});
}

// Two processes writing one file at once, 50 rounds: it is always one of their two files, whole.
TEST_F(FileWriter, RacingWritersLeaveOneWholeFile) {
  const std::string a(300000, 'a'), b(200000, 'b');
  for (int round = 0; round < 50; ++round) {
    pid_t children[2];
    for (int k = 0; k < 2; ++k) {
      children[k] = fork();
      if (children[k] == 0) _exit(dxwin::WriteFileReplacing(P("race.png"), k ? b : a) ? 0 : 1);
    }
    for (pid_t c : children) {
      int status = -1;
      waitpid(c, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    std::string got = Read(P("race.png"));
    ASSERT_TRUE(got == a || got == b) << "round " << round << ": " << got.size() << " bytes";
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"race.png"});
}

// The targets no writer takes, each with its own reason; nothing is written or removed.
TEST_F(FileWriter, RefusedTargetsSayWhy) {
  std::ofstream(P("script.dxs")) << "echo hi\n";
  std::ofstream(P("locked.pal")) << "locked";
  ::chmod(P("locked.pal").c_str(), 0444);
  fs::create_directory(P("folder"));
  fs::create_symlink(P("missing"), P("dangling.png"));
  fs::create_symlink(P("script.dxs"), P("alias.png"));
  fs::create_hard_link(P("script.dxs"), P("hard.png"));
  dxwin::ProtectInput(P("script.dxs"), "the script script.dxs");
  struct Case {
    std::string path;
    const char* says;
  };
  const Case cases[] = {
      {P("folder"), "it is a folder"},
      {"/dev/full", "it is a device, not a file"},
      {P("locked.pal"), "it is read-only"},
      {P("dangling.png"), "a link to a file that does not exist"},
      {P("script.dxs"), "it is the script script.dxs, which this run reads"},
      {P("alias.png"), "it is the script script.dxs"},
      {P("hard.png"), "it is the script script.dxs"},
      {P("no/such/x.png"), "no such folder"},
      {P("line\nbreak.png"), "the name holds a control character"},
      {"", "no file name given"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(dxwin::WriteFileReplacing(c.path, "new", &why)) << c.path;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.path << ": " << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_EQ(dxwin::FileOpen(c.path, dxwin::FileMode::ReadWrite, true), HFILE_ERROR) << c.path;
  }
  EXPECT_EQ(dxwin::TakeWriteFailures().size(), std::size(cases) - 1);  // "" is no file at all
  EXPECT_EQ(Read(P("script.dxs")), "echo hi\n");
  EXPECT_EQ(Read(P("locked.pal")), "locked");
  EXPECT_FALSE(fs::exists(P("missing")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"alias.png", "dangling.png", "folder", "hard.png", "locked.pal",
                                               "script.dxs"}));
}

// A replaced file keeps its permissions; through a link, the file it names is replaced and the
// link stays.
TEST_F(FileWriter, ReplacingKeepsPermissionsAndLinks) {
  std::ofstream(P("real.pal")) << "old";
  ::chmod(P("real.pal").c_str(), 0640);
  fs::create_symlink(P("real.pal"), P("link.pal"));
  ASSERT_TRUE(dxwin::WriteFileReplacing(P("link.pal"), "new"));
  EXPECT_TRUE(fs::is_symlink(P("link.pal")));
  EXPECT_EQ(Read(P("real.pal")), "new");
  struct stat st;
  ASSERT_EQ(::stat(P("real.pal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// While an export runs, its target by name is the export's own file: a tool that closes the
// driver's handle, writes the file again and reopens it changes what will be put in place;
// deleting it by name drops the export's files, and the user's old file stays whatever happens.
TEST_F(FileWriter, AnExportsTargetByNameIsTheExportsFile) {
  const std::string target = P("out.wmf");
  { std::ofstream(target) << "old"; }
  auto write = [](HFILE f, const std::string& text) {
    return _lwrite(f, text.data(), static_cast<UINT>(text.size())) == text.size();
  };
  auto readAll = [](HFILE f) {
    char buffer[64] = {};
    _llseek(f, 0, 0);
    const UINT n = _lread(f, buffer, sizeof buffer);
    return std::string(buffer, n > sizeof buffer ? 0 : n);
  };
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    dxwin::DeferFilesFor(target);
    HFILE driver = _lcreat(target.c_str(), 0);
    ASSERT_NE(driver, HFILE_ERROR);
    // Open beside the driver's handle, the name already gives the export's (empty) file.
    HFILE early = _lopen(target.c_str(), OF_READWRITE);
    ASSERT_NE(early, HFILE_ERROR);
    EXPECT_EQ(readAll(early), "");
    _lclose(early);
    _lclose(driver);
    HFILE again = _lcreat(target.c_str(), 0);
    ASSERT_TRUE(write(again, "new"));
    _lclose(again);
    HFILE reopened = _lopen(target.c_str(), OF_READWRITE);
    ASSERT_NE(reopened, HFILE_ERROR);
    EXPECT_EQ(readAll(reopened), "new");
    _llseek(reopened, 0, 2);
    ASSERT_TRUE(write(reopened, "er"));
    _lclose(reopened);
    EXPECT_EQ(Read(target), "old");
    if (!keep) {
      OFSTRUCT info{};
      EXPECT_EQ(OpenFile(target.c_str(), &info, OF_DELETE), 1);
      EXPECT_EQ(Read(target), "old");
      EXPECT_EQ(_lopen(target.c_str(), OF_READ), HFILE_ERROR) << "the export's file is gone";
    }
    std::string why;
    EXPECT_TRUE(dxwin::FinishDeferredFiles(keep, &why)) << why;
    EXPECT_EQ(Read(target), keep ? "newer" : "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.wmf"});
    { std::ofstream(target) << "old"; }
  }
}

// Files an export writes beside its target (the separation plates) are held back with it: put in
// place when the export succeeds, none when it fails, and meanwhile their names open what was
// written for them; deleting one drops it.
TEST_F(FileWriter, FilesBesideAnExportGoInPlaceWithIt) {
  const std::string target = P("art.sep"), plate = P("art.C"), dropped = P("art.K");
  { std::ofstream(plate) << "old plate"; }
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    dxwin::DeferFilesFor(target);
    HFILE driver = _lcreat(target.c_str(), 0);
    _lclose(driver);
    for (const std::string& name : {plate, dropped}) {
      HFILE f = _lcreat(name.c_str(), 0);
      ASSERT_NE(f, HFILE_ERROR);
      _lclose(f);
      // Opened again by name: the file made for it, written by the handle.
      HFILE again = _lopen(name.c_str(), OF_READWRITE);
      ASSERT_NE(again, HFILE_ERROR);
      ASSERT_EQ(_lwrite(again, "plate", 5), 5u);
      _lclose(again);
    }
    OFSTRUCT info{};
    OpenFile(dropped.c_str(), &info, OF_DELETE);
    EXPECT_EQ(Read(plate), "old plate");
    std::string why;
    EXPECT_TRUE(dxwin::FinishDeferredFiles(keep, &why)) << why;
    EXPECT_EQ(Read(plate), keep ? "plate" : "old plate");
    EXPECT_EQ(Names(), keep ? (std::vector<std::string>{"art.C", "art.sep"}) : std::vector<std::string>{"art.C"});
  }
}

TEST_F(FileWriter, TemporaryNamesAreNewEmptyFilesOfTheirOwn) {
  char a[256] = {}, b[256] = {};
  const UINT first = GetTempFileName(0, "SCRATCH", 0, a);
  const UINT second = GetTempFileName(0, "SC", 0, b);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(std::string(a), std::string(b));
  EXPECT_NE(std::string(a).find("/SCR"), std::string::npos);
  EXPECT_EQ(std::string(a).substr(std::string(a).size() - 4), ".TMP");
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_EQ(std::filesystem::file_size(a), 0u);
  char named[256] = {};
  EXPECT_EQ(GetTempFileName(0, "XX", 0x1234, named), 0x1234u);
  EXPECT_NE(std::string(named).find("XX1234.TMP"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(named));
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

}  // namespace
