// The host the import benchmarks run: the filter bridge and one filter in a tool folder of their
// own, on a home folder of its own, and the bridge's tool index.
#pragma once

#include <memory>
#include <string>

#include "bench_host.h"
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
  BridgeSetup s;
  s.host = StartBenchHostWithTools(program, {{bridgeFile, "fltrhost.dxt"}, {filterFile, filterName}}, &s.dir);
  s.tools = s.dir + "/tools";
  s.bridge = s.host->FindTool(FourCC("BRDG"));
  return s;
}

}  // namespace dxbench
