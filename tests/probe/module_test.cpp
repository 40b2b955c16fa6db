// LoadLibrary and the resource calls on the packed probe modules.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "hostapp/testing/kit.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

using ToolMain = void (*)(int32_t, void*, int32_t*);
using IntFn = int (*)();

// GCC's -Wcast-function-type accepts a cast through void (*)() only.
template <typename T>
T As(FARPROC p) {
  return reinterpret_cast<T>(reinterpret_cast<void (*)()>(p));
}

std::string Probe(const char* file) { return std::string(DX_TEST_TOOL_DIR) + "/" + file; }

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(U16(p)) | (uint32_t(U16(p + 2)) << 16); }

// The KERNEL stand-in on its own, without a host: a fresh home folder (WIN.INI) per test, and
// every module the test left loaded freed.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dxtest::FreshDir("home");
    setenv("DXHOST_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    for (const dxwin::ModuleInfo& m : dxwin::LoadedModules()) {
      for (int i = 0; i < m.usage; ++i) FreeLibrary(m.instance);
    }
    dxwin::ResetKernelState();
    fs::remove_all(home_);
  }
  fs::path home_;
};

TEST_F(ModuleTest, OrdinalAndNameGiveTheSameEntry) {
  HINSTANCE h = LoadLibrary(Probe("probe.dxt").c_str());
  ASSERT_GE(h, HINSTANCE_ERROR) << dxwin::LastLoadLibraryError();
  FARPROC byOrdinal = GetProcAddress(h, MAKEINTRESOURCE(1));
  ASSERT_NE(byOrdinal, nullptr);
  EXPECT_EQ(GetProcAddress(h, "_toolmain"), byOrdinal);
  EXPECT_EQ(GetProcAddress(h, "_TOOLMAIN"), byOrdinal);  // names ignore case
  EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(9)), nullptr);
  EXPECT_EQ(GetProcAddress(h, "LibMain"), nullptr);      // not an export of the container
  EXPECT_EQ(GetProcAddress(h, "nothing"), nullptr);

  // The entry runs with the module's own instance and resources.
  auto toolmain = As<ToolMain>(byOrdinal);
  int32_t reply = -1;
  toolmain(1001, nullptr, &reply);
  EXPECT_EQ(reply, int32_t(std::strlen("&Probe Tool...")));
  auto instance = As<HINSTANCE (*)()>(GetProcAddress(h, "ProbeInstance"));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance(), h);
}

TEST_F(ModuleTest, TwoToolModuleBindsEntriesByOrdinal) {
  HINSTANCE h = LoadLibrary(Probe("probe2.dxt").c_str());
  ASSERT_GE(h, HINSTANCE_ERROR) << dxwin::LastLoadLibraryError();
  auto a = As<ToolMain>(GetProcAddress(h, MAKEINTRESOURCE(1)));
  auto b = As<ToolMain>(GetProcAddress(h, MAKEINTRESOURCE(2)));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a, As<ToolMain>(GetProcAddress(h, "_ngonmain")));
  EXPECT_EQ(b, As<ToolMain>(GetProcAddress(h, "_starmain")));
  int32_t reply = 0;
  a(0, nullptr, &reply);
  a(1000, nullptr, &reply);
  EXPECT_EQ(reply, 2);
  b(1000, nullptr, &reply);
  EXPECT_EQ(reply, 1);
  for (int id : {1, 2}) {
    HRSRC r = FindResource(h, MAKEINTRESOURCE(id), "TLST");
    ASSERT_NE(r, 0) << id;
    EXPECT_EQ(SizeofResource(h, r), 256u);
  }
}

TEST_F(ModuleTest, FreeLibraryReallyUnloads) {
  HINSTANCE h = LoadLibrary(Probe("probe.dxt").c_str());
  ASSERT_GE(h, HINSTANCE_ERROR) << dxwin::LastLoadLibraryError();
  auto counter = As<IntFn>(GetProcAddress(h, "ProbeCounter"));
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter(), 1);
  EXPECT_EQ(counter(), 2);
  std::string code = dxwin::LoadedModules().at(0).codePath;
  FreeLibrary(h);
  EXPECT_EQ(GetModuleHandle("probe"), 0);
  EXPECT_EQ(dlopen(code.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the code is still mapped";

  h = LoadLibrary(Probe("probe.dxt").c_str());
  ASSERT_GE(h, HINSTANCE_ERROR);
  counter = As<IntFn>(GetProcAddress(h, "ProbeCounter"));
  EXPECT_EQ(counter(), 1);
}

TEST_F(ModuleTest, SecondLoadRaisesTheUseCountEvenUnderAnotherName) {
  HINSTANCE h = LoadLibrary(Probe("probe.dxt").c_str());
  ASSERT_GE(h, HINSTANCE_ERROR);
  // A disabled copy (.dxd) is the same module: same instance, one more use.
  fs::path disabled = home_ / "probe.dxd";
  fs::copy_file(Probe("probe.dxt"), disabled);
  EXPECT_EQ(LoadLibrary(disabled.c_str()), h);
  EXPECT_EQ(GetModuleUsage(h), 2);
  EXPECT_EQ(GetModuleHandle("PROBE"), h);
  EXPECT_EQ(GetModuleHandle("c:\\tools\\probe.dxt"), h);
  FreeLibrary(h);
  EXPECT_EQ(GetModuleUsage(h), 1);
  ASSERT_NE(GetProcAddress(h, MAKEINTRESOURCE(1)), nullptr);
  char path[512];
  ASSERT_GT(GetModuleFileName(h, path, sizeof path), 0);
  EXPECT_EQ(fs::path(path), fs::path(Probe("probe.dxt")));
}

TEST_F(ModuleTest, ARenamedDisabledFileLoadsByPath) {
  fs::path disabled = home_ / "probe.dxd";
  fs::copy_file(Probe("probe.dxt"), disabled);
  HINSTANCE h = LoadLibrary(disabled.c_str());
  ASSERT_GE(h, HINSTANCE_ERROR) << dxwin::LastLoadLibraryError();
  char name[40];
  EXPECT_EQ(LoadString(h, 1, name, sizeof name), 5);
  EXPECT_STREQ(name, "Probe");
  // Bare names are found in the Windows directory, ignoring case.
  EXPECT_EQ(LoadLibrary("PROBE.DXD"), h);
}

TEST_F(ModuleTest, CodeIsCachedUnderItsHash) {
  HINSTANCE h = LoadLibrary(Probe("probe.dxt").c_str());
  ASSERT_GE(h, HINSTANCE_ERROR);
  dxwin::ModuleInfo m = dxwin::LoadedModules().at(0);
  EXPECT_EQ(fs::path(m.codePath).parent_path(), home_ / "cache");
  EXPECT_EQ(fs::path(m.codePath).filename().string().rfind("probe-", 0), 0u);
  std::ifstream elf(PROBE_ELF, std::ios::binary), cached(m.codePath, std::ios::binary);
  std::string a((std::istreambuf_iterator<char>(elf)), {}), b((std::istreambuf_iterator<char>(cached)), {});
  EXPECT_EQ(a, b);
  cached.close();

  // A copy written over since (same size, other bytes) is not trusted: the next load puts the
  // file's own object back before mapping it.
  FreeLibrary(h);
  {
    std::fstream over(m.codePath, std::ios::binary | std::ios::in | std::ios::out);
    over.seekp(std::streamoff(a.size() / 2));
    over.put(char(a[a.size() / 2] ^ 0x55));
  }
  h = LoadLibrary(Probe("probe.dxt").c_str());
  ASSERT_GE(h, HINSTANCE_ERROR) << dxwin::LastLoadLibraryError();
  std::ifstream again(m.codePath, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), a);
  auto counter = As<IntFn>(GetProcAddress(h, "ProbeCounter"));
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter(), 1);
}

// A file much larger than its container is read without its object's body while the cached copy
// is trusted; a damaged body is still found whenever that copy would have to be made again.
TEST_F(ModuleTest, ALargeFileIsVerifiedWheneverItsCopyIsNotTrusted) {
  fs::path largest;
  for (const fs::directory_entry& e : fs::directory_iterator(DX_TOOL_DIR)) {
    if (e.path().extension() == ".dxt" && (largest.empty() || e.file_size() > fs::file_size(largest))) largest = e.path();
  }
  ASSERT_GT(fs::file_size(largest), 1u << 20) << largest;
  const fs::path big = home_ / largest.filename();
  fs::copy_file(largest, big);
  HINSTANCE h = LoadLibrary(big.c_str());
  ASSERT_GE(h, HINSTANCE_ERROR) << dxwin::LastLoadLibraryError();
  const std::string code = dxwin::LoadedModules().at(0).codePath;
  std::string name(64, 0);
  ASSERT_GT(LoadString(h, 1, name.data(), int(name.size())), 0);  // resources are all there
  FreeLibrary(h);
  struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  ASSERT_EQ(::utimensat(AT_FDCWD, code.c_str(), now, 0), 0);  // the copy loses its stamp
  h = LoadLibrary(big.c_str());  // so the whole object is read, verified and stamped again
  ASSERT_GE(h, HINSTANCE_ERROR) << dxwin::LastLoadLibraryError();
  FreeLibrary(h);

  std::string bytes;
  {
    std::ifstream in(big, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  bytes[bytes.size() - bytes.size() / 8] ^= 0x55;  // inside the object, far past its magic
  std::ofstream(big, std::ios::binary | std::ios::trunc) << bytes;
  h = LoadLibrary(big.c_str());  // the stamped copy is the verified object the file names
  ASSERT_GE(h, HINSTANCE_ERROR) << dxwin::LastLoadLibraryError();
  FreeLibrary(h);

  ASSERT_EQ(::utimensat(AT_FDCWD, code.c_str(), now, 0), 0);
  EXPECT_EQ(LoadLibrary(big.c_str()), 11);
  EXPECT_NE(dxwin::LastLoadLibraryError().find("damaged"), std::string::npos);
  fs::remove(code);
  EXPECT_EQ(LoadLibrary(big.c_str()), 11);
  EXPECT_TRUE(dxwin::LoadedModules().empty());
}

TEST_F(ModuleTest, FailuresAnswerWindowsCodes) {
  EXPECT_EQ(LoadLibrary((home_ / "missing.dxt").c_str()), 2);
  EXPECT_EQ(LoadLibrary(nullptr), 2);

  fs::path text = home_ / "notes.dxt";
  std::ofstream(text) << "not a module";
  EXPECT_EQ(LoadLibrary(text.c_str()), 11);

  // A damaged code object is refused by its hash before it is ever mapped.
  std::ifstream in(Probe("probe.dxt"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  bytes[bytes.size() - 100] ^= 0x55;
  fs::path damaged = home_ / "damaged.dxt";
  std::ofstream(damaged, std::ios::binary) << bytes;
  EXPECT_EQ(LoadLibrary(damaged.c_str()), 11);
  EXPECT_NE(dxwin::LastLoadLibraryError().find("damaged"), std::string::npos);

  // LibMain answering 0: code 20, and nothing stays loaded.
  ASSERT_TRUE(WriteProfileString("probe", "FailLibMain", "1"));
  EXPECT_EQ(LoadLibrary(Probe("probe.dxt").c_str()), 20);
  EXPECT_TRUE(dxwin::LoadedModules().empty());
  ASSERT_TRUE(WriteProfileString("probe", "FailLibMain", nullptr));
  EXPECT_GE(LoadLibrary(Probe("probe.dxt").c_str()), HINSTANCE_ERROR);
}

TEST_F(ModuleTest, StringsAreCountedAndKeepEmbeddedZeros) {
  HINSTANCE h = LoadLibrary(Probe("probe.dxt").c_str());
  ASSERT_GE(h, HINSTANCE_ERROR);
  char buf[64];
  EXPECT_EQ(LoadString(h, 100, buf, sizeof buf), 14);
  EXPECT_STREQ(buf, "&Probe Tool...");
  EXPECT_EQ(LoadString(h, 2, buf, sizeof buf), 39);
  EXPECT_STREQ(buf, "Tab\there, \"quoted\", back\\slash\nnew line");
  ASSERT_EQ(LoadString(h, 3, buf, sizeof buf), 12);
  EXPECT_EQ(std::string(buf, 12), std::string("before\0after", 12));
  EXPECT_EQ(LoadString(h, 4, buf, sizeof buf), 0);     // a gap in block 1
  EXPECT_EQ(LoadString(h, 17, buf, sizeof buf), 0);    // a block that does not exist
  EXPECT_EQ(LoadString(h, 100, buf, 6), 5);            // cut to the buffer, zero-terminated
  EXPECT_STREQ(buf, "&Prob");
}

TEST_F(ModuleTest, DialogTemplateHoldsEveryControlKind) {
  HINSTANCE h = LoadLibrary(Probe("probe.dxt").c_str());
  ASSERT_GE(h, HINSTANCE_ERROR);
  HRSRC r = FindResource(h, "probedlg", RT_DIALOG);  // names ignore case
  ASSERT_NE(r, 0);
  HGLOBAL g = LoadResource(h, r);
  ASSERT_NE(g, 0u);
  EXPECT_EQ(LoadResource(h, r), g);  // loaded once, counted
  const uint8_t* t = static_cast<const uint8_t*>(LockResource(g));
  ASSERT_NE(t, nullptr);
  std::span<const uint8_t> raw = dxwin::ResourceBytes(h, RT_DIALOG, "PROBEDLG");
  ASSERT_EQ(raw.size(), SizeofResource(h, r));
  EXPECT_EQ(std::memcmp(raw.data(), t, raw.size()), 0);

  EXPECT_EQ(U32(t), 0x80C800C0u);  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
  ASSERT_EQ(t[4], 11);
  EXPECT_EQ(U16(t + 5), 10);
  EXPECT_EQ(U16(t + 11), 140);
  const uint8_t* p = t + 13;
  EXPECT_EQ(*p++, 0);  // no menu
  EXPECT_EQ(*p++, 0);  // default class
  std::string caption(reinterpret_cast<const char*>(p));
  EXPECT_EQ(caption, "Probe Settings");
  p += caption.size() + 1;
  EXPECT_EQ(U16(p), 8);
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 2), "Helv");
  p += 2 + 5;
  struct Expect {
    uint16_t id;
    uint8_t cls;
    uint32_t style;
    const char* text;
  };
  const Expect items[] = {
      {0xFFFF, 0x82, 0x50020000, "&Name:"},
      {101, 0x81, 0x50810080, ""},
      {102, 0x80, 0x50010003, "&Enabled"},
      {0xFFFF, 0x80, 0x50000007, "Mode"},
      {103, 0x80, 0x50030009, "&Fast"},
      {104, 0x80, 0x50000009, "&Slow"},
      {105, 0x83, 0x50A00003, ""},
      {106, 0x85, 0x50210003, ""},
      {107, 0x80, 0x5001000B, ""},
      {1, 0x80, 0x50010001, "OK"},
      {2, 0x80, 0x50010000, "Cancel"},
  };
  for (const Expect& e : items) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(U16(p + 8), e.id);
    EXPECT_EQ(U32(p + 10), e.style);
    EXPECT_EQ(p[14], e.cls);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 15), e.text);
    p += 15 + std::strlen(e.text) + 1;
    EXPECT_EQ(*p++, 0);  // no creation data
  }
  EXPECT_LE(size_t(p - t), raw.size());
  EXPECT_EQ(FreeResource(g), FALSE);
  EXPECT_EQ(FreeResource(g), FALSE);
  EXPECT_FALSE(dxwin::IsLiveGlobal(g));
  EXPECT_EQ(FreeResource(g), TRUE);  // nothing left to free
}

TEST_F(ModuleTest, ResourcesByNameNumberAndNameTable) {
  HINSTANCE h = LoadLibrary(Probe("probe.dxt").c_str());
  ASSERT_GE(h, HINSTANCE_ERROR);
  // The descriptor type: by its name (through the name table) and by its number.
  HRSRC byName = FindResource(h, MAKEINTRESOURCE(1), "TLST");
  ASSERT_NE(byName, 0);
  EXPECT_EQ(FindResource(h, "#1", "#32513"), byName);
  EXPECT_EQ(FindResource(h, MAKEINTRESOURCE(1), MAKEINTRESOURCE(32513)), byName);
  EXPECT_EQ(FindResource(h, MAKEINTRESOURCE(1), "tlst"), byName);
  EXPECT_EQ(SizeofResource(h, byName), 256u);
  EXPECT_EQ(FindResource(h, MAKEINTRESOURCE(2), "TLST"), 0);
  EXPECT_EQ(FindResource(h, "NOSUCH", RT_DIALOG), 0);
  EXPECT_EQ(FindResource(0x7777, MAKEINTRESOURCE(1), "TLST"), 0);

  // Menu template: header, a pop-up, its items, MF_END on the last of each level.
  std::span<const uint8_t> menu = dxwin::ResourceBytes(h, RT_MENU, "ProbeMenu");
  const uint8_t expectMenu[] = {0, 0, 0, 0, 0x90, 0, '&', 'P', 'r', 'o', 'b', 'e', 0,
                                0x00, 0, 200, 0, '&', 'R', 'u', 'n', 0,
                                0, 0, 0, 0, 0,
                                0x88, 0, 201, 0, '&', 'O', 'p', 't', 'i', 'o', 'n', 's', '.', '.', '.', 0};
  ASSERT_GE(menu.size(), sizeof expectMenu);
  EXPECT_EQ(std::memcmp(menu.data(), expectMenu, sizeof expectMenu), 0);

  // Cursor: the group names the image, which starts with its hot spot.
  std::span<const uint8_t> group = dxwin::ResourceBytes(h, RT_GROUP_CURSOR, MAKEINTRESOURCE(1000));
  ASSERT_GE(group.size(), 20u);
  EXPECT_EQ(U16(group.data() + 2), 2);
  EXPECT_EQ(U16(group.data() + 4), 1);
  EXPECT_EQ(U16(group.data() + 6), 32);
  EXPECT_EQ(U16(group.data() + 8), 64);
  uint16_t image = U16(group.data() + 18);
  std::span<const uint8_t> cursor = dxwin::ResourceBytes(h, RT_CURSOR, MAKEINTRESOURCE(image));
  ASSERT_GE(cursor.size(), U32(group.data() + 14));
  EXPECT_EQ(U16(cursor.data()), 15);
  EXPECT_EQ(U16(cursor.data() + 2), 15);
  EXPECT_EQ(U32(cursor.data() + 4), 40u);

  // Bitmap: the file without its 14-byte file header.
  std::span<const uint8_t> bitmap = dxwin::ResourceBytes(h, RT_BITMAP, "PROBEBMP");
  ASSERT_GE(bitmap.size(), 40u);
  EXPECT_EQ(U32(bitmap.data()), 40u);
  EXPECT_EQ(U32(bitmap.data() + 4), 4u);
}

TEST_F(ModuleTest, AllocationsAreChargedToTheModule) {
  HINSTANCE h = LoadLibrary(Probe("probe.dxt").c_str());
  ASSERT_GE(h, HINSTANCE_ERROR);
  auto alloc = As<HGLOBAL (*)(DWORD)>(GetProcAddress(h, "ProbeAlloc"));
  ASSERT_NE(alloc, nullptr);
  HGLOBAL g = alloc(10);
  ASSERT_NE(g, 0u);
  std::vector<dxwin::GlobalBlockInfo> live = dxwin::LiveGlobalBlocks();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].handle, g);
  EXPECT_EQ(live[0].owner, h);
  EXPECT_EQ(live[0].tag, "GlobalAlloc");
  EXPECT_EQ(live[0].site.rfind("probe!ProbeAlloc", 0), 0u) << live[0].site;
}

// The probe's bytes with every counted occurrence of `from` replaced by `to` (of one length).
std::string Patched(const std::string& from, const std::string& to) {
  std::ifstream in(Probe("probe.dxt"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::string a = char(from.size()) + from, b = char(to.size()) + to;
  for (size_t at = bytes.find(a); at != std::string::npos; at = bytes.find(a, at + 1)) bytes.replace(at, a.size(), b);
  return bytes;
}

// What a tool file says about itself names nothing on disk unchecked: a module name that is no
// 8.3 name, a second file claiming a loaded module's name and a file too large to be a tool
// are each refused with their own message, and nothing is written outside the code cache.
TEST_F(ModuleTest, FilesThatCannotBeToolsAreRefusedWithTheirReason) {
  ASSERT_GE(LoadLibrary(Probe("probe.dxt").c_str()), HINSTANCE_ERROR);
  struct Case {
    const char* file;
    std::string bytes;  // empty: a sparse file of 100 MB
    std::string says;
  };
  const Case cases[] = {
      {"escape.dxt", Patched("probe", "../zz"), "not a tool file (the module name \"../zz\" is not an 8.3 name)"},
      {"nul.dxt", Patched("probe", std::string("pr\0be", 5)), "not a tool file (the module name \"pr\\x00be\""},
      {"space.dxt", Patched("probe", "pr be"), "is not an 8.3 name"},
      {"twin.dxt", Patched("Probe", "Twin!"), "module name \"probe\" is already that of " + fs::absolute(Probe("probe.dxt")).lexically_normal().string()},
      {"big.dxt", "", "larger than the 64 MB a tool file may have (100 MB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path path = home_ / "tools" / c.file;
    fs::create_directories(path.parent_path());
    if (c.bytes.empty()) {
      std::ofstream(path).close();
      fs::resize_file(path, uint64_t(100) << 20);
    } else {
      std::ofstream(path, std::ios::binary) << c.bytes;
    }
    EXPECT_EQ(LoadLibrary(path.c_str()), 11 - 9 * c.bytes.empty());
    std::string error = dxwin::LastLoadLibraryError();
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.rfind(path.string(), 0), 0u) << "the message starts with the file: " << error;
  }
  EXPECT_EQ(dxwin::LoadedModules().size(), 1u);
  // The cache holds the probe's code alone; nothing landed beside it or above it.
  std::vector<std::string> written;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(home_)) {
    if (e.is_regular_file() && e.path().parent_path() != home_ / "tools") written.push_back(e.path().lexically_relative(home_).string());
  }
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].rfind("cache/probe-", 0), 0u) << written[0];
}

}  // namespace

namespace {

// The host loads the packed probes from the test's own tool folder as it loads any tool, and a
// script picks each of them by its signature or its name.
class ProbeHostTest : public dxtest::HostKit {};

TEST_F(ProbeHostTest, AScriptPicksEachPackedProbe) {
  StartHost();
  ASSERT_EQ(host_->ToolCount(), 3) << "probe.dxt holds one tool, probe2.dxt two";
  Run("tool Prob\n"
      "tool PrbA\n"
      "tool PrbB\n"
      "tool probe\n");
  std::string out, error;
  EXPECT_FALSE(TryRun("tool Nope\n", &out, &error));
  EXPECT_NE(error.find("no tool Nope"), std::string::npos) << error;
}

}  // namespace
