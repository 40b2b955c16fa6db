// One headless host per fuzzing process, started on first use with a home folder of its own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "host/services.h"
#include "hostapp/host.h"

namespace fuzz {

// `name` names the home folder; `before` runs once before the host starts, for settings that
// must be in place at start; `toolDir` is the tool folder (none: no tools).
inline hostapp::Host* StartHost(const char* name, void (*before)() = nullptr, const char* toolDir = nullptr) {
  static std::unique_ptr<hostapp::Host> host = [&] {
    std::string home = std::string("/tmp/") + name + "_" + std::to_string(::getpid());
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

}  // namespace fuzz
