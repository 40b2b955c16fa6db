// Feeds arbitrary bytes to the dxhost script reader of a host with no tools.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "hostapp/host.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace {

hostapp::Host* TheHost() {
  static std::unique_ptr<hostapp::Host> host = [] {
    std::string home = "/tmp/fuzz_hostscript_" + std::to_string(::getpid());
    ::setenv("DXHOST_HOME", home.c_str(), 1);
    hostapp::HostOptions options;
    options.homeDir = home;
    std::string error;
    auto h = hostapp::Host::Start(options, &error);
    if (!h) std::abort();
    // A misuse the host reports is a finding only if it crashes; the report itself is fine.
    h->SetFailureHook([](int, const std::string&) {});
    return h;
  }();
  return host.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  hostapp::Host* host = TheHost();
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find("render") != std::string::npos) return 0;  // it writes a picture wherever the input says
  std::string out, error;
  host->RunScript(text, &out, &error);
  host->NewDocument();
#if DX_HAVE_USER
  dxwin::ScriptClear();
#endif
  return 0;
}
