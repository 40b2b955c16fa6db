// One headless host per fuzzing process, started on first use with a home folder of its own.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "host/services.h"
#include "hostapp/host.h"

namespace fuzz {

// `name` names the home folder; `before` runs once before the host starts, for settings that
// must be in place at start.
inline hostapp::Host* StartHost(const char* name, void (*before)() = nullptr) {
  static std::unique_ptr<hostapp::Host> host = [&] {
    std::string home = std::string("/tmp/") + name + "_" + std::to_string(::getpid());
    ::setenv("DXHOST_HOME", home.c_str(), 1);
    if (before) before();
    hostapp::HostOptions options;
    options.homeDir = home;
    std::string error;
    auto h = hostapp::Host::Start(options, &error);
    if (!h) std::abort();
    // A misuse the host reports is a finding only if it crashes; the report itself is fine.
    h->SetFailureHook([](int, const std::string&) {});
    dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
    return h;
  }();
  return host.get();
}

}  // namespace fuzz
