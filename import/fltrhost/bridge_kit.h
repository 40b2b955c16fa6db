// The filter bridge's test kit: the bridge in a tool folder of its own with the test filters,
// imports as the host's Import command makes them, dxhost as a user runs it, and the lines of a
// test filter's token script.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "host/fileio.h"
#include "host/services.h"
#include "host/tool.h"
#include "hostapp/host.h"
#include "hostapp/testing/kit.h"
#include "qxm/tokens.h"

namespace bridgekit {

namespace fs = std::filesystem;
using dxtest::FreshDir;

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The bridge in a tool folder of its own (tools_), with the test filters each case copies into
// filters_ (named in WIN.INI) or beside the bridge. The home is made before the host starts, so
// that the TOOLDIR a test writes is there when the bridge scans.
inline int RunDxhost(const std::string& home, const std::string& args, std::string* output);

class BridgeTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    tools_ = FreshDir("tools");
    filters_ = FreshDir("filters");
    data_ = FreshDir("data");
    fs::copy_file(DX_TEST_TOOL_DIR "/fltrhost.dxt", tools_ + "/fltrhost.dxt");
    PrepareHome();
  }
  // Copies test filter `file` into `dir` as `as`.
  void AddFilter(const std::string& file, const std::string& as, const std::string& dir = "") {
    fs::copy_file(DX_TEST_TOOL_DIR "/" + file, (dir.empty() ? filters_ : dir) + "/" + as,
                  fs::copy_options::overwrite_existing);
  }
  void SetToolDir(const std::string& value) { WriteProfileString("DRAXEL", "TOOLDIR", value.c_str()); }
  void Start() {
    StartHost(tools_);
    ASSERT_TRUE(host_);
    bridge_ = ToolIndex("BRDG");
    ASSERT_GE(bridge_, 0);
  }
  struct Format {
    std::string name, extension, code;
    bool operator==(const Format&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Format& f) {
      return os << "{" << f.name << ", " << f.extension << ", " << f.code << "}";
    }
  };
  std::vector<Format> Formats() {
    std::vector<Format> out;
    uint32_t list = host_->Params(bridge_)->toolData;
    if (!list) return out;
    auto* head = static_cast<FileFormatList*>(GlobalLock(list));
    auto* entries = head->entries ? static_cast<FileFormatEntry*>(GlobalLock(head->entries)) : nullptr;
    for (uint16_t i = 0; entries && i < head->count; ++i) {
      EXPECT_EQ(std::memcmp(entries[i].fileType, "\0\0\0\0", 4), 0);
      EXPECT_EQ(entries[i].reserved, 0);
      out.push_back({entries[i].formatName, entries[i].extension,
                     std::string(reinterpret_cast<char*>(entries[i].formatCode), 4)});
    }
    if (entries) GlobalUnlock(head->entries);
    GlobalUnlock(list);
    return out;
  }
  // Opens the file as the host's Import command does and sends the bridge TM_IMPORT.
  int32_t Import(const std::string& path, bool* leftOpen = nullptr) {
    HFILE file = dxwin::FileOpen(path, dxwin::FileMode::Read, false);
    EXPECT_NE(file, HFILE_ERROR) << path;
    FileIoRecord record{};
    record.fileHandle = record.outputHandle = static_cast<int16_t>(file);
    std::strcpy(record.path, path.c_str());
    int32_t reply = host_->SendMessage(bridge_, TM_IMPORT, reinterpret_cast<intptr_t>(&record));
    bool open = dxwin::IsOpenFile(file);
    if (open) dxwin::FileClose(file);
    if (leftOpen) *leftOpen = open;
    return reply;
  }
  // Imports the stream into a new document, with no message shown before it.
  int32_t ImportFresh(const std::string& body, const std::string& name = "fresh.qts") {
    EXPECT_TRUE(host_->NewDocument());
    dxwin::ClearShown();
    return Import(Script(name, body));
  }
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = data_ + "/" + name;
    WriteFile(path, "QXMTEST\n" + body);
    return path;
  }
  static bool Loaded(const std::string& module) {
    for (const dxwin::ModuleInfo& m : dxwin::LoadedModules()) {
      if (m.name == module) return true;
    }
    return false;
  }
  std::vector<std::string> MessageTexts() {
    std::vector<std::string> t;
    for (const dxwin::MessageBoxRecord& m : dxwin::Shown().messageBoxes) t.push_back(m.caption + ": " + m.text);
    return t;
  }

  // `dxhost convert` of a script that sets a zoomed, scrolled view, imports a gallery drawing
  // (the test's tool folder: the bridge, the test filter, the exporter, the envelope tool), dumps
  // the objects and runs `more`: what it printed. The plot is `plot_`.
  std::string ConvertGallery(const std::string& file, const std::string& more = "") {
    const std::string script = data_ + "/convert.dxs";
    plot_ = data_ + "/out.plt";
    WriteFile(script, "view 1.5 -10 -10\nimport " DX_SOURCE_DIR "/examples/gallery/" + file + "\ndump\n" + more);
    std::string out;
    EXPECT_EQ(RunDxhost(home_, "--tooldir '" DX_TEST_TOOL_DIR "' convert '" + script + "' '" + plot_ + "' --dump", &out), 0)
        << out;
    EXPECT_TRUE(fs::exists(plot_));
    return out;
  }

  // The k-th allocation from the import's start fails, for every k the import reaches: the
  // import completes or fails with the bridge's message, and leaves one group or none and a sound
  // document. Answers the first k the import did not reach.
  int SweepImportFailures(const std::string& file) {
    int k = 1;
    for (; k < 3000; ++k) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(host_->NewDocument());
      dxwin::ClearShown();
      host_->FailAllocation(k);
      const int32_t reply = Import(file);
      const bool reached = !host_->FailAllocationPending();
      host_->FailAllocation(0);
      EXPECT_TRUE(reply == IO_DONE || reply == IO_ERROR_SHOWN) << reply;
      EXPECT_LE(host_->LayerObjects().size(), 1u) << host_->DumpObjects();
      ExpectSoundDocument(std::to_string(k));
      if (!reached) {
        EXPECT_EQ(reply, IO_DONE);
        break;
      }
    }
    return k;
  }

  std::string tools_, filters_, data_, plot_;
  int bridge_ = -1;
};

// Runs dxhost with the arguments; its exit status, and what it printed (both streams).
inline int RunDxhost(const std::string& home, const std::string& args, std::string* output) {
  std::string command = "DXHOST_HOME='" + home + "' '" + DXHOST_EXE + "' " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buf[4096];
  size_t n;
  output->clear();
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output->append(buf, n);
  int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <typename T>
inline std::string Hex(const T& v) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  for (size_t i = 0; i < sizeof v; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

inline std::string GroupLine(uint32_t kind, uint32_t id = 0) { return "struct 256 " + Hex(QxmGroupHead{kind, id, 0}) + "\n"; }

inline std::string PointsLine(uint16_t token, const std::vector<QxmPoint>& pts) {
  std::string line = "struct " + std::to_string(token) + " " + Hex(static_cast<uint16_t>(pts.size()));
  for (const QxmPoint& p : pts) line += Hex(p);
  return line + "\n";
}

constexpr Fixed kUnit = 0x10000;

inline std::string ColorLine(uint16_t token, uint16_t model, uint16_t a, uint16_t b, uint16_t c, uint16_t d = 0) {
  return "struct " + std::to_string(token) + " " + Hex(QxmColor{model, 0, {a, b, c, d}}) + "\n";
}

inline std::string RectLine(int l, int t, int r, int b) {
  return "struct 339 " + Hex(QxmRect{l * kUnit, t * kUnit, r * kUnit, b * kUnit}) + "\n";
}

inline std::string Rgb(const uint16_t* c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// Makes objects until the document can number no more, then disposes `left` of them.
inline void FillDocument(hostapp::Host& host, size_t left) {
  std::vector<int16_t> made;
  for (;;) {
    const auto n = static_cast<int16_t>(host.Call(HostNewObject.kNumber, {}));
    if (n <= 0) break;
    made.push_back(n);
  }
  ASSERT_GT(made.size(), 30000u);
  for (size_t i = 0; i < left; ++i) {
    host.Call(HostDisposeObject.kNumber, {made.back()});
    made.pop_back();
  }
}

}  // namespace bridgekit
