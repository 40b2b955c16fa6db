// The host the import benchmarks run: the filter bridge and one filter in a tool folder of their
// own, on a home folder of its own, and the bridge's tool index.
#pragma once

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "bench_host.h"
#include "host/fourcc.h"
#include "hostapp/fileio.h"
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

// Imports `bytes` (written once to `file`) into a new document per iteration through the bridge,
// and reports the time per object of `objects` (flat across sizes when adds are amortised O(1)).
inline void ImportEachIteration(benchmark::State& state, BridgeSetup& s, const std::string& file,
                                std::string_view bytes, int64_t objects) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  for (auto _ : state) {
    state.PauseTiming();
    s.host->NewDocument();
    state.ResumeTiming();
    hostapp::FileIoOutcome r = hostapp::ImportFile(*s.host, s.bridge, file);
    if (!r.ok()) state.SkipWithError(hostapp::DescribeFailure(r).c_str());
  }
  state.counters["per_object"] = benchmark::Counter(
      static_cast<double>(objects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace dxbench
