// The headless host the benchmarks that draw through it start: on a home folder of their own
// (so a run leaves the user's settings alone), its dispatcher in force for the service calls.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/services.h"
#include "hostapp/host.h"

namespace dxbench {

// Null (with the reason on standard error) when the host does not start.
inline std::unique_ptr<hostapp::Host> StartBenchHost(const char* program) {
  std::string home = std::string("/tmp/") + program + "_" + std::to_string(::getpid());
  ::setenv("DXHOST_HOME", home.c_str(), 1);
  hostapp::HostOptions options;
  options.homeDir = home;
  std::string error;
  std::unique_ptr<hostapp::Host> host = hostapp::Host::Start(options, &error);
  if (!host) {
    std::fprintf(stderr, "%s: the host did not start: %s\n", program, error.c_str());
    return nullptr;
  }
  dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  return host;
}

}  // namespace dxbench
