// The test filter against the QXM entry-point contract: information selectors, identification
// blocks, the mode matrix, deletion, the exact information blob, token export and preferences,
// and the sink calls a script makes. The filter bridge's tests rely on all of it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "hostapp/testing/kit.h"
#include "memvault/memvault.h"
#include "qxmfw/entries.h"
#include "qxm/qxm.h"
#include "qxm/tokens.h"
#include "script.h"
#include "windows.h"

namespace {

using Entries = QxmEntries;

// One sink call as the recording sink saw it.
struct SinkCall {
  std::string what;
  uint16_t token = 0;
  uint32_t value = 0;
  std::vector<uint8_t> data = {};
};

struct Recorder {
  std::vector<SinkCall> calls;
  uint16_t answer = 0;  // what every procedure answers
  std::vector<uint8_t> block = std::vector<uint8_t>(0x10000);
  uint16_t pendingToken = 0;
};

Recorder& R(intptr_t cd) { return *reinterpret_cast<Recorder*>(cd); }

QxmTokenSink RecordingSink(Recorder* r) {
  QxmTokenSink s{};
  s.clientData = reinterpret_cast<intptr_t>(r);
  s.postTokenNoData = [](intptr_t cd, uint16_t t) -> uint16_t {
    R(cd).calls.push_back({"nodata", t});
    return R(cd).answer;
  };
  s.postTokenWordData = [](intptr_t cd, uint16_t t, uint16_t v) -> uint16_t {
    R(cd).calls.push_back({"word", t, v});
    return R(cd).answer;
  };
  s.postTokenDwordData = [](intptr_t cd, uint16_t t, uint32_t v) -> uint16_t {
    R(cd).calls.push_back({"dword", t, v});
    return R(cd).answer;
  };
  s.postTokenStructData = [](intptr_t cd, uint16_t t, uint16_t n, const void* d) -> uint16_t {
    auto* b = static_cast<const uint8_t*>(d);
    R(cd).calls.push_back({"struct", t, n, std::vector<uint8_t>(b, b + n)});
    return R(cd).answer;
  };
  s.getBuffSize = [](intptr_t cd, uint16_t* a, uint16_t* l) -> uint16_t {
    *a = 0x8000;
    *l = 0xFFFF;
    R(cd).calls.push_back({"buffsize"});
    return R(cd).answer;
  };
  s.beginPostTokenVarData = [](intptr_t cd, uint16_t t, uint16_t n, void** out) -> uint16_t {
    R(cd).calls.push_back({"begin", t, n});
    R(cd).pendingToken = t;
    *out = R(cd).block.data();
    return R(cd).answer;
  };
  s.endPostTokenVarData = [](intptr_t cd, uint16_t count, uint16_t bytes) -> uint16_t {
    Recorder& r = R(cd);
    r.calls.push_back({"end", r.pendingToken, count, std::vector<uint8_t>(r.block.begin(), r.block.begin() + bytes)});
    return r.answer;
  };
  s.abortPostTokenVarData = [](intptr_t cd) -> uint16_t {
    R(cd).calls.push_back({"abort"});
    return R(cd).answer;
  };
  s.flushBuffer = [](intptr_t cd) -> uint16_t {
    R(cd).calls.push_back({"flush"});
    return R(cd).answer;
  };
  return s;
}

QxmIdBlock IdBlock(uint32_t code, uint16_t version = QXM_INTERFACE_VERSION) {
  return QxmIdBlock{0x000E, version, code, QXM_OBJECT_KIND, 0};
}

// The filter loaded by hand from the test's tool folder, as the bridge loads it, while a host runs
// on a fresh home; the files the cases read and write lie in a folder of the test's own.
class TestFilterTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    ASSERT_TRUE(host_);
    dir_ = dxtest::FreshDir("files");
    Load("qxtest.FLT");
  }
  void TearDown() override {
    if (lib_ >= HINSTANCE_ERROR) FreeLibrary(lib_);
    EXPECT_EQ(VaultOpenWriterCount(), 0u);
    VaultCloseAllWriters();
    HostKit::TearDown();
    std::filesystem::remove_all(dir_);
  }
  void Load(const std::string& file) {
    std::string path = std::string(DX_TEST_TOOL_DIR) + "/" + file;
    lib_ = LoadLibrary(path.c_str());
    ASSERT_GE(lib_, HINSTANCE_ERROR) << path << ": " << dxwin::LastLoadLibraryError();
    auto bind = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddress(lib_, name));
      EXPECT_NE(slot, nullptr) << name;
    };
    bind(e_.getInfo, QXM_FLTGETINFO);
    bind(e_.create, QXM_FLTNEW);
    bind(e_.destroy, QXM_FLTDELETE);
    bind(e_.isExpectedFormat, QXM_FLTISEXPECTEDFORMAT);
    bind(e_.importTokens, QXM_FLTIMPORTTOKENS);
    bind(e_.getPrefs, QXM_FLTGETPREFS);
    bind(e_.setPrefs, QXM_FLTSETPREFS);
    bind(e_.beginExport, QXM_FLTBEGINTOKENEXPORT);
    bind(e_.postToken, QXM_FLTPOSTTOKEN);
    bind(e_.endExport, QXM_FLTENDTOKENEXPORT);
  }
  QxmFilter* New(uint32_t mode) {
    QxmIdBlock id = IdBlock(kCode);
    QxmClientBlock client{7, nullptr};
    QxmFilter* f = nullptr;
    EXPECT_EQ(e_.create(&f, &id, &client, mode), QXM_OK);
    return f;
  }
  QxmFileSpec FileBlock(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    QxmFileSpec fileSpec{};
    std::memcpy(fileSpec.path, path.c_str(), path.size() + 1);
    return fileSpec;
  }

  static constexpr uint32_t kCode = QxmFormatCode(".QTS");
  std::string dir_;
  HINSTANCE lib_ = 0;
  Entries e_;
};

TEST_F(TestFilterTest, InformationBlobBytes) {
  QxmGlobal h = 0;
  ASSERT_EQ(e_.getInfo(nullptr, QXM_INFO_FILTER, nullptr, &h), QXM_OK);
  ASSERT_NE(h, 0u);
  ASSERT_GE(GlobalSize(h), sizeof(QxmFilterInfo));
  std::vector<uint8_t> want(sizeof(QxmFilterInfo), 0);
  std::memcpy(want.data(), kQxmInfoConstant, sizeof kQxmInfoConstant);
  std::memcpy(want.data() + 0x22, ".QTS", 4);
  std::memcpy(want.data() + 0x28, "QXM Test Script", 15);
  QxmIdBlock id = IdBlock(kCode);
  std::memcpy(want.data() + 0x68, &id, sizeof id);
  const auto* got = static_cast<const uint8_t*>(GlobalLock(h));
  EXPECT_EQ(std::vector<uint8_t>(got, got + want.size()), want);
  EXPECT_EQ(std::memcmp(got + 0x68, "\x0E\x00\x03\x00STQ.\x01\x00\x00\x00\x00\x00", 14), 0)
      << "the format code reads \"STQ.\" in file order";
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), 0u) << "the client owns and frees the block";
}

TEST_F(TestFilterTest, SelectorsOfTheLibraryAndItsObjects) {
  QxmFilter* import = New(QXM_MODE_IMPORT_FULL);
  QxmFilter* exporter = New(QXM_MODE_TOKEN_EXPORT_FULL);
  ASSERT_TRUE(import && exporter);
  // A handle of no kind this filter makes.
  struct {
    uint32_t kind = 7, magic = 0;
  } other;
  QxmFilter* foreign = reinterpret_cast<QxmFilter*>(&other);

  struct Case {
    const char* what;
    QxmFilter* handle;
    uint32_t selector;
    uint16_t in;
    uint16_t want;
  } cases[] = {
      {"library, filter info", nullptr, 1, 0, QXM_OK},
      {"library, message with text", nullptr, 2, 0x7601, QXM_OK},
      {"library, message without text", nullptr, 2, 0x7602, QXM_ERR_NO_MESSAGE},
      {"library, message number out of range", nullptr, 2, 0x1234, QXM_ERR_NO_MESSAGE},
      {"library, capability", nullptr, 3, 7, QXM_ERR_BAD_SELECTOR},
      {"library, high word set", nullptr, 0x00010001, 0, QXM_ERR_BAD_SELECTOR},
      {"library, selector 0", nullptr, 0, 0, QXM_ERR_BAD_SELECTOR},
      {"library, selector 4", nullptr, 4, 0, QXM_ERR_BAD_SELECTOR},
      {"import object, filter info", import, 1, 0, QXM_OK},
      {"import object, message", import, 2, 0x7600, QXM_ERR_NO_MESSAGE},
      {"import object, capability", import, 3, 7, QXM_ERR_BAD_SELECTOR},
      {"import object, high word set", import, 0x00010001, 0, QXM_ERR_BAD_SELECTOR},
      {"export object, capability 7", exporter, 3, 7, QXM_OK},
      {"export object, capability 22", exporter, 3, 22, QXM_OK},
      {"export object, capability 23", exporter, 3, 23, QXM_ERR_UNSUPPORTED},
      {"export object, filter info", exporter, 1, 0, QXM_ERR_BAD_SELECTOR},
      {"export object, message", exporter, 2, 0x7601, QXM_ERR_BAD_SELECTOR},
      {"export object, high word set", exporter, 0x00010003, 7, QXM_ERR_BAD_SELECTOR},
      {"another kind", foreign, 1, 0, QXM_ERR_UNKNOWN_KIND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t out[512] = {};
    uint16_t in = c.in;
    EXPECT_EQ(e_.getInfo(c.handle, c.selector, &in, out), c.want);
    if (c.want == QXM_OK && c.selector == 1) GlobalFree(*reinterpret_cast<QxmGlobal*>(out));
    if (c.want == QXM_OK && c.selector == 2) {
      EXPECT_STREQ(reinterpret_cast<char*>(out), "Test filter message");
    }
  }
  uint8_t entry[8] = {};
  uint16_t id = 7;
  ASSERT_EQ(e_.getInfo(exporter, 3, &id, entry), QXM_OK);
  EXPECT_EQ(std::memcmp(entry, "\x07\x00\x02\x00\xFF\x17", 6), 0) << "the entry: id, size, bytes";
  EXPECT_EQ(e_.destroy(import), QXM_OK);
  EXPECT_EQ(e_.destroy(exporter), QXM_OK);
  EXPECT_EQ(e_.destroy(nullptr), QXM_OK) << "_FLTDELETE(NULL) does nothing";
}

TEST_F(TestFilterTest, IdentificationAndModeMatrix) {
  struct Case {
    const char* what;
    QxmIdBlock id;
    bool nullId;
    uint32_t mode;
    uint16_t want;
  } cases[] = {
      {"import", IdBlock(kCode), false, 0x00100001, QXM_OK},
      {"token export", IdBlock(kCode), false, 0x00100002, QXM_OK},
      {"version 2", IdBlock(kCode, 2), false, 0x00100001, QXM_ERR_WRONG_FORMAT},
      {"version 4", IdBlock(kCode, 4), false, 0x00100001, QXM_ERR_WRONG_FORMAT},
      {"another filter's format", IdBlock(QxmFormatCode(".DRW")), false, 0x00100001, QXM_ERR_WRONG_FORMAT},
      {"no identification block", {}, true, 0x00100001, QXM_ERR_WRONG_FORMAT},
      {"kind 1 without 0x0010 in the high word", IdBlock(kCode), false, 0x00000001, QXM_ERR_UNSUPPORTED},
      {"kind 2 without the flag", IdBlock(kCode), false, 0x00000002, QXM_ERR_UNSUPPORTED},
      {"another high word", IdBlock(kCode), false, 0x00200001, QXM_ERR_UNSUPPORTED},
      {"bits above the kind", IdBlock(kCode), false, 0x00101001, QXM_ERR_UNSUPPORTED},
      {"kind 3", IdBlock(kCode), false, 0x00100003, QXM_ERR_UNKNOWN_KIND},
      {"kind 0", IdBlock(kCode), false, 0x00100000, QXM_ERR_UNKNOWN_KIND},
      {"kind 0xFFF", IdBlock(kCode), false, 0x00100FFF, QXM_ERR_UNKNOWN_KIND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QxmClientBlock client{0, nullptr};
    QxmFilter* f = reinterpret_cast<QxmFilter*>(&client);  // the variable is cleared first
    EXPECT_EQ(e_.create(&f, c.nullId ? nullptr : &c.id, &client, c.mode), c.want);
    if (c.want != QXM_OK) {
      EXPECT_EQ(f, nullptr) << "the handle variable stays null";
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(e_.destroy(f), QXM_OK);
  }
}

TEST_F(TestFilterTest, ScriptBecomesSinkCalls) {
  QxmFilter* f = New(QXM_MODE_IMPORT_FULL);
  QxmFileSpec other = FileBlock("other.txt", "QXMTES");
  EXPECT_EQ(e_.isExpectedFormat(f, &other), QXM_ERR_WRONG_FORMAT);
  QxmFileSpec missing{};
  std::strcpy(missing.path, (dir_ + "/none").c_str());
  EXPECT_EQ(e_.isExpectedFormat(f, &missing), QXM_ERR_WRONG_FORMAT);

  QxmFileSpec fileSpec = FileBlock("a.qts",
                          "QXMTEST\r\n"
                          "# a comment\n"
                          "struct 256 01000100 00000000 0000\n"
                          "word 258 8192\n"
                          "dword 274 0x00020000\n"
                          "text 262 \"test v1\"\n"
                          "var 343 20 2 20 11000000010000000200\n"
                          "abort 343 10\n"
                          "buffsize\n"
                          "nodata 257\n"
                          "flush\n"
                          "bogus line\n"
                          "nodata 3\n");
  ASSERT_EQ(e_.isExpectedFormat(f, &fileSpec), QXM_OK);
  Recorder r;
  QxmTokenSink sink = RecordingSink(&r);
  EXPECT_EQ(e_.importTokens(f, &sink), QXM_ERR_BAD_DATA) << "a malformed line ends the import as bad data";
  std::vector<std::string> whats;
  for (const SinkCall& c : r.calls) whats.push_back(c.what + " " + std::to_string(c.token));
  EXPECT_EQ(whats, (std::vector<std::string>{"struct 256", "word 258", "dword 274", "struct 262", "begin 343",
                                             "end 343", "begin 343", "abort 0", "buffsize 0", "nodata 257",
                                             "flush 0"}));
  ASSERT_EQ(r.calls.size(), 11u);
  EXPECT_EQ(r.calls[0].data.size(), 10u);
  EXPECT_EQ(r.calls[2].value, 0x00020000u);
  EXPECT_EQ(r.calls[3].data, (std::vector<uint8_t>{7, 0, 't', 'e', 's', 't', ' ', 'v', '1'}));
  EXPECT_EQ(r.calls[4].value, 20u) << "bytes wanted";
  EXPECT_EQ(r.calls[5].value, 2u) << "item count";
  EXPECT_EQ(r.calls[5].data.size(), 20u);

  // A non-zero sink answer stops the filter, which answers it.
  Recorder stop;
  stop.answer = 0x1234;
  sink = RecordingSink(&stop);
  EXPECT_EQ(e_.importTokens(f, &sink), 0x1234);
  EXPECT_EQ(stop.calls.size(), 1u);
  EXPECT_EQ(e_.destroy(f), QXM_OK);
}

TEST_F(TestFilterTest, OnceFailsTheSecondTimeInOneLoad) {
  QxmFilter* f = New(QXM_MODE_IMPORT_FULL);
  QxmFileSpec fileSpec = FileBlock("once.qts", "QXMTEST\nonce\n");
  ASSERT_EQ(e_.isExpectedFormat(f, &fileSpec), QXM_OK);
  Recorder r;
  QxmTokenSink sink = RecordingSink(&r);
  EXPECT_EQ(e_.importTokens(f, &sink), QXM_OK);
  EXPECT_EQ(e_.importTokens(f, &sink), testflt::kStaleState);
  e_.destroy(f);
  // Unloaded and loaded again, the module starts fresh.
  FreeLibrary(lib_);
  lib_ = 0;
  Load("qxtest.FLT");
  f = New(QXM_MODE_IMPORT_FULL);
  ASSERT_EQ(e_.isExpectedFormat(f, &fileSpec), QXM_OK);
  EXPECT_EQ(e_.importTokens(f, &sink), QXM_OK);
  e_.destroy(f);
}

TEST_F(TestFilterTest, TokenExportWritesRecords) {
  QxmFilter* f = New(QXM_MODE_TOKEN_EXPORT_FULL);
  QxmFileSpec fileSpec{};
  ASSERT_EQ(VaultMakeSpec(&fileSpec, (dir_ + "/out.qxm").c_str(), 0), VAULT_OK);
  ASSERT_EQ(e_.beginExport(f, &fileSpec), QXM_OK);
  const uint8_t noData[] = {0x01, 0x01, 0x02, 0x00};                   // 257, length 2
  const uint8_t word[] = {0x02, 0x01, 0x03, 0x00, 0x00, 0x20};        // 258 = 8192
  const uint8_t bad[] = {0x02, 0x01, 0x01, 0x00};                      // length 1: shorter than its head
  EXPECT_EQ(e_.postToken(f, reinterpret_cast<const QxmTokenRecord*>(word)), QXM_OK);
  EXPECT_EQ(e_.postToken(f, reinterpret_cast<const QxmTokenRecord*>(noData)), QXM_OK);
  EXPECT_EQ(e_.postToken(f, reinterpret_cast<const QxmTokenRecord*>(bad)), QXM_ERR_BAD_DATA);
  EXPECT_EQ(e_.endExport(f), QXM_OK);
  EXPECT_EQ(e_.destroy(f), QXM_OK);
  std::ifstream in(dir_ + "/out.qxm", std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, std::string("\x02\x01\x03\x00\x00\x20\x01\x01\x02\x00", 10));

  // An import object refuses the export entries and the other way round.
  QxmFilter* import = New(QXM_MODE_IMPORT_FULL);
  EXPECT_EQ(e_.beginExport(import, &fileSpec), QXM_ERR_UNKNOWN_KIND);
  QxmFilter* exporter = New(QXM_MODE_TOKEN_EXPORT_FULL);
  Recorder r;
  QxmTokenSink sink = RecordingSink(&r);
  EXPECT_EQ(e_.importTokens(exporter, &sink), QXM_ERR_UNKNOWN_KIND);
  EXPECT_EQ(e_.isExpectedFormat(exporter, &fileSpec), QXM_ERR_UNKNOWN_KIND);
  e_.destroy(import);
  e_.destroy(exporter);
}

TEST_F(TestFilterTest, Preferences) {
  QxmFilter* f = New(QXM_MODE_IMPORT_FULL);
  QxmGlobal h = 0;
  ASSERT_EQ(e_.getPrefs(f, &h), QXM_OK);
  ASSERT_EQ(GlobalSize(h), 12u);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "QTSp\x01\x00\x00\x00", 8), 0);
  // The other byte order is swapped when set.
  std::memcpy(p, "pSTQ\x00\x00\x00\x01\x00\x00\x00\x05", 12);
  GlobalUnlock(h);
  ASSERT_EQ(e_.setPrefs(f, h), QXM_OK);
  GlobalFree(h);
  ASSERT_EQ(e_.getPrefs(f, &h), QXM_OK);
  EXPECT_EQ(std::memcmp(GlobalLock(h), "QTSp\x01\x00\x00\x00\x05\x00\x00\x00", 12), 0);
  GlobalUnlock(h);
  GlobalFree(h);
  HGLOBAL junk = GlobalAlloc(GMEM_MOVEABLE, 12);
  EXPECT_EQ(e_.setPrefs(f, junk), QXM_ERR_BAD_DATA);
  GlobalFree(junk);
  ASSERT_EQ(e_.setPrefs(f, 0), QXM_OK) << "handle 0 restores the defaults";
  ASSERT_EQ(e_.getPrefs(f, &h), QXM_OK);
  EXPECT_EQ(std::memcmp(GlobalLock(h), "QTSp\x01\x00\x00\x00\x00\x00\x00\x00", 12), 0);
  GlobalUnlock(h);
  GlobalFree(h);
  e_.destroy(f);
}

}  // namespace
