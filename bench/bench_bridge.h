// The host the import benchmarks run: the filter bridge and one filter in a tool folder of their
// own, on a home folder of its own, and the bridge's tool index.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/fourcc.h"
#include "hostapp/host.h"

namespace dxbench {

struct BridgeSetup {
  std::string dir, tools;
  std::unique_ptr<hostapp::Host> host;
  int bridge = -1;
};

// `filterFile` is copied beside the bridge as `filterName`; exits when the host does not start.
inline BridgeSetup StartBridgeHost(const char* program, const char* bridgeFile, const char* filterFile,
                                   const char* filterName) {
  namespace fs = std::filesystem;
  BridgeSetup s;
  s.dir = (fs::temp_directory_path() / ("dx_" + std::string(program) + "_" + std::to_string(::getpid()))).string();
  s.tools = s.dir + "/tools";
  fs::create_directories(s.tools);
  fs::create_directories(s.dir + "/home");
  fs::copy_file(bridgeFile, s.tools + "/fltrhost.dxt", fs::copy_options::overwrite_existing);
  fs::copy_file(filterFile, s.tools + "/" + filterName, fs::copy_options::overwrite_existing);
  ::setenv("DXHOST_HOME", (s.dir + "/home").c_str(), 1);
  hostapp::HostOptions options;
  options.toolDir = s.tools;
  options.homeDir = s.dir + "/home";
  std::string error;
  s.host = hostapp::Host::Start(options, &error);
  if (!s.host) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    std::exit(1);
  }
  s.bridge = s.host->FindTool(FourCC("BRDG"));
  return s;
}

}  // namespace dxbench
