// dxhost as a user meets it with bad input: each case's exit status and message, and every file
// that was there before the run byte for byte the same after it, with nothing left beside them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
  int status = -1;
  std::string out;  // standard output and standard error together
};

// Runs dxhost with `args` in `dir`. With `fullFile`, the disk is full for files whose name ends
// so (they take 16 bytes, then every write fails with ENOSPC).
Result Dxhost(const std::string& dir, const std::string& home, const std::vector<std::string>& args,
              const std::string& fullFile = "") {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    if (::chdir(dir.c_str()) != 0) _exit(127);
    ::setenv("DXHOST_HOME", home.c_str(), 1);
    ::setenv("DXHOST_TOOLDIR", DX_TOOL_DIR, 1);
    if (!fullFile.empty()) {
      ::setenv("LD_PRELOAD", DXTEST_FULL_DISK, 1);
      ::setenv("DXTEST_FULL_SUFFIXES", fullFile.c_str(), 1);
      // Under the address sanitizer the shim comes before its runtime; that is intended here.
      std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
      ::setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
    }
    std::vector<char*> argv;
    std::string program = DXHOST_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    _exit(127);
  }
  ::close(fds[1]);
  Result r;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class DxhostBadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / ("dxhost_bad_input_" + std::to_string(::getpid()))).string();
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/work");
    fs::create_directories(dir_ + "/home");
    work_ = dir_ + "/work";
    home_ = dir_ + "/home";
  }
  void TearDown() override {
    ::chmod((work_ + "/locked.png").c_str(), 0644);
    if (!HasFailure()) fs::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(work_ + "/" + name, std::ios::binary) << text; }
  // Every file of the work folder (links as their targets' names) and its bytes.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(work_)) {
      std::string name = e.path().filename().string();
      if (e.is_symlink()) out[name] = "-> " + fs::read_symlink(e.path()).string();
      else if (e.is_directory()) out[name] = "(folder)";
      else if (e.path().filename() != "big.dxs") out[name] = Read(e.path());
      else out[name] = std::to_string(fs::file_size(e.path()));
    }
    return out;
  }
  std::string dir_, work_, home_;
};

TEST_F(DxhostBadInput, EveryBadInputIsAnsweredPlainlyAndNoFileIsTouched) {
  Write("a.dxs", "create rect 0 0 30 20\n");
  Write("empty.dxs", "");
  Write("nul.dxs", std::string(1000, '\0'));
  Write("binary.dxs", std::string("\x89PNG\r\n\x1a\n\x01\x02\xff", 11));
  Write("picture.xyz", "x");
  Write("readonly.dxs", "create rect 0 0 30 20\n");
  ::chmod((work_ + "/readonly.dxs").c_str(), 0444);
  Write("old.png", "the old picture");
  Write("locked.png", "locked");
  ::chmod((work_ + "/locked.png").c_str(), 0444);
  Write("self.plt", "create rect 0 0 30 20\nexport self.plt\n");
  Write("in.dxs", "create rect 0 0 30 20\nexport alias.plt\n");
  Write("pick.dxs", "create rect 0 0 30 20\npick 65539\n");
  Write("choose.dxs", "choose \"Make Square\" 70000\n");
  Write("cell.dxs", "palette Colors\npalette click 99999999999\n");
  Write("quote.dxs", "echo \"no end\n");
  Write("quote2.dxs", "type 103 \"12\n");
  Write("shadow.dxs", "import /etc/hostname\n");
  Write("export-folder.dxs", "create rect 0 0 30 20\nexport sub\n");
  Write("answers.txt", "click 1\n");
  Write("truncated.pal", "JASC");  // a colour set cut short
  Write("import-truncated.dxs", "import truncated.pal\n");
  fs::create_directory(work_ + "/sub");
  fs::create_symlink("a.dxs", work_ + "/to-script.png");
  fs::create_symlink("in.dxs", work_ + "/alias.plt");
  fs::create_symlink("missing.png", work_ + "/dangling.png");
  fs::create_symlink("answers.txt", work_ + "/to-answers.plt");
  fs::create_symlink("a.dxs", work_ + "/link.dxs");
  { std::ofstream big(work_ + "/big.dxs"); }
  fs::resize_file(work_ + "/big.dxs", 17u << 20);

  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      // Control characters in every path argument.
      {"newline in OUT", {"render", "a.dxs", "x.png\nclick 1\nexport other.PLT\necho"}, 2, "holds a control character"},
      {"tab in OUT", {"render", "a.dxs", "x\t.png"}, 2, "holds a control character"},
      {"escape in SCRIPT", {"run", "a\x1b.dxs"}, 2, "holds a control character"},
      {"newline in IN", {"convert", "a\n.dxs", "x.plt"}, 2, "holds a control character"},
      {"DEL in convert's OUT", {"convert", "a.dxs", "x\x7f.plt"}, 2, "holds a control character"},
      {"newline in --tooldir", {"--tooldir", "t\nx", "tools"}, 2, "holds a control character"},
      {"newline in render's SCRIPT", {"render", "a\n.dxs", "x.png"}, 2, "holds a control character"},
      {"newline in --answers", {"convert", "a.dxs", "x.plt", "--answers", "a\nb"}, 2,
       "the name holds a control character"},
      {"empty OUT", {"render", "a.dxs", ""}, 2, "render needs a picture's path"},
      {"empty SCRIPT", {"run", ""}, 2, "no file name given"},
      {"read-only script", {"run", "readonly.dxs"}, 0, ""},
      // Missing, empty, huge, binary, truncated, wrong-extension inputs.
      {"missing script", {"run", "none.dxs"}, 2, "cannot read none.dxs: no such file"},
      {"empty script", {"run", "empty.dxs"}, 0, ""},
      {"huge script", {"run", "big.dxs"}, 2, "cannot read big.dxs: it is larger than 16 MB"},
      {"NUL bytes", {"run", "nul.dxs"}, 1, "line 1: the line holds a control character (0x00)"},
      {"binary script", {"render", "binary.dxs", "x.png"}, 1, "line 1: unknown command"},
      {"truncated colour set", {"run", "import-truncated.dxs"}, 1, "line 1: "},
      {"wrong extension", {"convert", "picture.xyz", "x.plt"}, 1, "no loaded tool reads .xyz files"},
      {"folder as IN", {"convert", "sub", "x.plt"}, 2, "cannot read sub: it is a folder"},
      {"device as script", {"run", "/dev/zero"}, 2, "cannot read /dev/zero: it is a device, not a file"},
      {"a file without extension", {"run", "shadow.dxs"}, 1, "no loaded tool reads files without an extension"},
      {"symlinked script", {"run", "link.dxs"}, 0, ""},
      // Outputs that are inputs, read-only, folders, devices, dangling links.
      {"OUT = script", {"render", "a.dxs", "a.dxs"}, 2, "cannot write a.dxs: it is the script a.dxs, which this run reads"},
      {"OUT a link to the script", {"render", "a.dxs", "to-script.png"}, 2, "it is the script a.dxs"},
      {"a script exporting over itself", {"run", "self.plt"}, 1, "line 2: cannot write self.plt: it is the script self.plt"},
      {"IN exporting over IN", {"convert", "in.dxs", "x.plt"}, 1, "cannot write alias.plt: it is the input in.dxs"},
      {"OUT = the answers file", {"convert", "a.dxs", "to-answers.plt", "--answers", "answers.txt"}, 2,
       "it is the answers file answers.txt"},
      {"read-only OUT (render)", {"render", "a.dxs", "locked.png"}, 1, "cannot write locked.png: it is read-only"},
      {"read-only OUT (convert)", {"convert", "a.dxs", "locked.png"}, 1, "cannot write locked.png: it is read-only"},
      {"folder as OUT", {"render", "a.dxs", "sub"}, 1, "cannot write sub: it is a folder"},
      {"folder as convert's OUT", {"convert", "a.dxs", "sub"}, 1, "cannot write sub: it is a folder"},
      {"device as OUT", {"render", "a.dxs", "/dev/full"}, 1, "cannot write /dev/full: it is a device, not a file"},
      {"device as convert's OUT", {"convert", "a.dxs", "/dev/full"}, 1, "it is a device, not a file"},
      {"folder as export", {"run", "export-folder.dxs"}, 1, "line 2: cannot write sub: it is a folder"},
      {"dangling link as OUT", {"render", "a.dxs", "dangling.png"}, 1, "a link to a file that does not exist"},
      {"no such folder", {"render", "a.dxs", "no/such/x.png"}, 1, "cannot write no/such/x.png: no such folder"},
      // Bad option values.
      {"negative size", {"render", "a.dxs", "x.png", "--size", "-5x10"}, 2, "--size takes WIDTHxHEIGHT"},
      {"zero size", {"render", "a.dxs", "x.png", "--size", "0x0"}, 2, "not \"0x0\""},
      {"size too large", {"render", "a.dxs", "x.png", "--size", "9000x10"}, 2, "--size takes WIDTHxHEIGHT"},
      {"size with a tail", {"render", "a.dxs", "x.png", "--size", "10x10y"}, 2, "--size takes WIDTHxHEIGHT"},
      {"--answers a folder", {"convert", "a.dxs", "x.plt", "--answers", "sub"}, 2, "--answers: cannot read sub: it is a folder"},
      {"--answers missing", {"convert", "a.dxs", "x.plt", "--answers", "none.txt"}, 2, "no such file"},
      {"--answer without value", {"convert", "a.dxs", "x.plt", "--answer"}, 2, "--answer needs a value"},
      {"--tooldir without value", {"--tooldir"}, 2, "--tooldir needs a directory"},
      // Out-of-range numbers and unterminated quotes.
      {"object number beyond 32767", {"run", "pick.dxs"}, 1, "line 2: not an object number (1 to 32767): 65539"},
      {"command id beyond 65535", {"run", "choose.dxs"}, 1, "line 1: not a command id (0 to 65535): 70000"},
      {"palette cell out of range", {"run", "cell.dxs"}, 1, "line 2: not a palette cell"},
      {"unterminated quote", {"run", "quote.dxs"}, 1, "line 1: unterminated quote"},
      {"unterminated quote in an action", {"run", "quote2.dxs"}, 1, "line 1: unterminated quote"},
  };
  const std::map<std::string, std::string> before = Snapshot();
  for (const Case& c : cases) {
    Result r = Dxhost(work_, home_, c.args);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.what << ": " << r.out;
    // One line of error, said once (a failed line does not repeat its text).
    if (c.status != 0) {
      std::string first = r.out.substr(0, r.out.find('\n'));
      EXPECT_EQ(r.out.find(first, first.size()), std::string::npos) << c.what << ": " << r.out;
    }
    std::map<std::string, std::string> after = Snapshot();
    for (const auto& [name, bytes] : before) {
      ASSERT_TRUE(after.count(name)) << c.what << ": " << name << " is gone";
      EXPECT_EQ(after[name], bytes) << c.what << ": " << name << " changed";
    }
    for (const auto& [name, bytes] : after) {
      // A case that succeeded may have made its own output; nothing else is new.
      if (!before.count(name)) ADD_FAILURE() << c.what << ": " << name << " was left behind";
    }
  }
}

// Every writer the user reaches on a disk that fills up during the write: the line that wrote
// fails, the old file stays byte for byte, no temporary file is left.
TEST_F(DxhostBadInput, AFullDiskNeverCostsTheOldFile) {
  Write("a.dxs", "create rect 0 0 30 20\n");
  Write("save-colours.dxs", "tool clrM\nmenu 261\nfile \"spring.pal\"\nclick 1\nmanager\n");
  Write("save-patterns.dxs", "tool PEdt\nclick 3013\nfile \"patterns.pat\"\nclick 3001\nmanager\n");
  Write("export.dxs", "create rect 0 0 30 20\nclick 1\nexport plot.PLT\n");
  Write("render.dxs", "create rect 0 0 30 20\nrender picture.png 40 30\n");
  Write("shown.dxs", "tool clrM\nclick 2\nmanager\nshown dialog.png\n");
  // A plot larger than the writer's buffer: the full disk is met at a write the exporter makes,
  // not only at the close.
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "create rect " + std::to_string(i % 100 * 6) + " " + std::to_string(i / 100 * 6) + " " +
                                         std::to_string(i % 100 * 6 + 4) + " " + std::to_string(i / 100 * 6 + 4) + "\n";
  Write("many.dxs", many);
  // The first run, without a limit, makes every file (and fills the code cache).
  struct Writer {
    const char* what;
    std::vector<std::string> args;
    const char* file;
    const char* says;
  };
  const Writer writers[] = {
      {"colour set save", {"run", "save-colours.dxs"}, "spring.pal", "line 5: cannot write spring.pal"},
      {"pattern save", {"run", "save-patterns.dxs"}, "patterns.pat", "line 5: cannot write patterns.pat"},
      {"export", {"run", "export.dxs"}, "plot.PLT", "line 3: "},
      {"convert", {"convert", "a.dxs", "plot.PLT"}, "plot.PLT", "cannot export plot.PLT"},
      {"convert of a large plot", {"convert", "many.dxs", "many.PLT"}, "many.PLT", "cannot export many.PLT"},
      {"script render", {"run", "render.dxs"}, "picture.png", "line 2: cannot write picture.png"},
      {"dxhost render", {"render", "a.dxs", "out.png"}, "out.png", "cannot write out.png"},
      {"dialog picture", {"run", "shown.dxs"}, "dialog.png", "line 4: cannot write dialog.png"},
  };
  for (const Writer& w : writers) {
    Result r = Dxhost(work_, home_, w.args);
    ASSERT_EQ(r.status, 0) << w.what << ": " << r.out;
    ASSERT_TRUE(fs::exists(work_ + "/" + w.file)) << w.what;
  }
  const std::map<std::string, std::string> before = Snapshot();
  for (const Writer& w : writers) {
    Result r = Dxhost(work_, home_, w.args, w.file);
    EXPECT_EQ(r.status, 1) << w.what << ": " << r.out;
    EXPECT_NE(r.out.find(w.says), std::string::npos) << w.what << ": " << r.out;
    EXPECT_EQ(Snapshot(), before) << w.what;
  }
  // The code cache of a fresh home on a full disk: the tools cannot load (said so), and no
  // temporary file is left in the cache.
  const std::string fresh = dir_ + "/fresh-home";
  Result r = Dxhost(work_, fresh, {"tools"}, ".so");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("cannot write the module's code"), std::string::npos) << r.out;
  if (fs::exists(fresh + "/cache")) {
    for (const auto& e : fs::recursive_directory_iterator(fresh + "/cache")) {
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
  }
}

// Two runs rendering one picture at once, 50 rounds: it is always one of the two pictures whole.
TEST_F(DxhostBadInput, TwoRunsWritingOnePictureLeaveOneWholePicture) {
  // No tools: the race is the host's own picture writer.
  fs::create_directory(dir_ + "/notools");
  const std::string tools = dir_ + "/notools";
  Write("small.dxs", "create rect 0 0 30 20\nview 2 5 5\n");
  Write("large.dxs", "create oval 0 0 300 200\npolygon 0 0 100 40 30 90\n");
  ASSERT_EQ(Dxhost(work_, home_, {"--tooldir", tools, "render", "small.dxs", "one.png", "--size", "60x40"}).status, 0);
  ASSERT_EQ(Dxhost(work_, home_, {"--tooldir", tools, "render", "large.dxs", "two.png", "--size", "400x300"}).status, 0);
  const std::string one = Read(work_ + "/one.png"), two = Read(work_ + "/two.png");
  for (int round = 0; round < 50; ++round) {
    pid_t a = ::fork();
    if (a == 0) _exit(Dxhost(work_, home_, {"--tooldir", tools, "render", "small.dxs", "race.png", "--size", "60x40"}).status);
    Result b = Dxhost(work_, home_, {"--tooldir", tools, "render", "large.dxs", "race.png", "--size", "400x300"});
    int status = 0;
    ::waitpid(a, &status, 0);
    EXPECT_EQ(b.status, 0) << b.out;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string got = Read(work_ + "/race.png");
    ASSERT_TRUE(got == one || got == two) << "round " << round << ": " << got.size() << " bytes";
  }
  for (const auto& e : fs::directory_iterator(work_)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

}  // namespace
