// One headless host per fuzzing process, started on first use with a home folder of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "dxwin/gdi_record.h"
#include "fuzz_temp.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/fileio.h"
#include "hostapp/host.h"
#include "windows.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace fuzz {

// The input read a field at a time; past its end every byte reads 0. Words are little-endian,
// longs big-endian (the seeds of the targets that use it are written that way).
struct ByteReader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  int16_t Word() { return static_cast<int16_t>(Byte() | Byte() << 8); }
  int32_t Long() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return static_cast<int32_t>(v);
  }
};

// `name` names the home folder; `before` runs once before the host starts, for settings that
// must be in place at start; `toolDir` is the tool folder (none: no tools).
inline hostapp::Host* StartHost(const char* name, void (*before)() = nullptr, const char* toolDir = nullptr) {
  static std::unique_ptr<hostapp::Host> host = [&] {
    const std::string home = TempPath(name);
    ::setenv("DXHOST_HOME", home.c_str(), 1);
    if (before) before();
    hostapp::HostOptions options;
    options.homeDir = home;
    if (toolDir) options.toolDir = toolDir;
    std::string error;
    auto h = hostapp::Host::Start(options, &error);
    if (!h) std::abort();
    // A misuse the host reports (an unimplemented service, a bad argument a tool passed) is a
    // finding like a crash: what the input made a tool or the host do is wrong.
    h->SetFailureHook([](int, const std::string& what) {
      std::fprintf(stderr, "host failure: %s\n", what.c_str());
      std::abort();
    });
    dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
    return h;
  }();
  return host.get();
}

// Shrinks the host's drawing window so that drawing an input costs a few thousand pixels, not a
// whole window's: the walk, the tables and the geometry run the same, the rasteriser on less.
inline void SmallDrawingWindow(hostapp::Host* host) {
#if DX_HAVE_USER
  HWND window = static_cast<HWND>(host->GetValueInt(HV_DRAW_WINDOW));
  MoveWindow(window, 0, 0, 96, 64, FALSE);
#else
  (void)host;
#endif
}

// StartHost with the small drawing window, for targets that draw.
inline hostapp::Host* StartDrawingHost(const char* name) {
  static hostapp::Host* host = [&] {
    hostapp::Host* h = StartHost(name);
    SmallDrawingWindow(h);
    return h;
  }();
  return host;
}

// Drops what the Windows layer recorded for the input just run (drawing calls, dialogs shown,
// queued answers). Kept, the records grow with every input, and the leak check that runs after
// an input scans all of them: the targets would slow to a few inputs a second.
inline void ForgetRecords() {
  dxwin::ClearGdiCalls();
#if DX_HAVE_USER
  dxwin::ScriptClear();
  dxwin::ClearShown();
#endif
}

// The document one input works on: a fresh one when the input starts, closed when it ends,
// together with what the Windows layer recorded. Nothing the input made outlives it, so every
// input starts from the same state; and an input that frees all it allocated ends with as many
// frees as allocations, which lets the fuzzer skip its leak recheck (the input run a second
// time and the whole heap scanned). A fresh document left open after the input would cost every
// input that recheck.
class InputDocument {
 public:
  explicit InputDocument(hostapp::Host* host) : host_(host) {
    if (!host_->NewDocument()) std::abort();
  }
  ~InputDocument() {
    host_->CloseDocument();
    ForgetRecords();
  }
  InputDocument(const InputDocument&) = delete;
  InputDocument& operator=(const InputDocument&) = delete;

 private:
  hostapp::Host* host_;
};

// The input as a file of this process's own in the temporary folder, named `stem` with the
// extension `ext` (a file tool looks at it): its path, or "" when it cannot be written.
inline std::string InputFile(const char* stem, const char* ext, const uint8_t* data, size_t size) {
  const std::string path = TempPath(stem, std::string(".") + ext);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  const bool whole = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && whole ? path : "";
}

// The file imported by the tool with `signature` as the user's import does; what it made is drawn,
// then disposed of.
inline void ImportAndDraw(hostapp::Host* host, uint32_t signature, const std::string& path) {
  const int tool = host->FindTool(signature);
  if (tool < 0) return;
  hostapp::FileIoOutcome r = hostapp::ImportFile(*host, tool, path);
  if (!r.made.empty()) host->Call(HostDrawDocument.kNumber, {0, 0});
  for (int16_t n : r.made) host->Call(HostDisposeObject.kNumber, {n});
}

}  // namespace fuzz
