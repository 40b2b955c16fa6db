// Feeds arbitrary bytes to the host as the stored data of a text object, then opens, lays out,
// edits, measures and stores the text as a tool would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "host/services.h"
#include "hostapp/host.h"
#include "hostapp/text.h"

namespace {

hostapp::Host* TheHost() {
  static std::unique_ptr<hostapp::Host> host = [] {
    std::string home = "/tmp/fuzz_textdata_" + std::to_string(::getpid());
    ::setenv("DXHOST_HOME", home.c_str(), 1);
    hostapp::HostOptions options;
    options.homeDir = home;
    std::string error;
    auto h = hostapp::Host::Start(options, &error);
    if (!h) std::abort();
    h->SetFailureHook([](int, const std::string&) {});
    dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
    return h;
  }();
  return host.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65535) return 0;
  hostapp::Host* host = TheHost();
  ObjectNumber t = hostapp::CreateTextObject(*host, LongRect{0, 0, 10 << 16, 200 << 16});
  if (!t) return 0;
  host->SetObjectData(t, data, size);
  TextLayoutInfo info;
  HostGetTextLayout(t, &info);
  if (hostapp::EditTextObject(*host, t)) {
    hostapp::SelectText(*host, 1, 3);
    hostapp::TypeText(*host, "x\ry");
    hostapp::EndTextEdit(*host);
  }
  hostapp::TextRuns(*host, t);
  HostRenderObject(t);
  host->NewDocument();
  return 0;
}
