// The host the hatch benchmarks run on: started at first use with the hatch tool and the
// gallery's store of hatches (what the pattern pop-up offers), and scripts run on it.
// HATCH_FILE and HATCH_STORE come from the benchmark's cmake fragment.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "bench_host.h"
#include "host/services.h"
#include "hostapp/host.h"

namespace dxbench {

struct HatchBench {
  const char* program;
  std::string dir;
  std::unique_ptr<hostapp::Host> host;

  hostapp::Host& Host() {
    if (!host) {
      host = StartBenchHostWithTools(program, {{HATCH_FILE, "hatch.dxt"}}, &dir, {{HATCH_STORE, "settings.db"}});
      dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
    }
    return *host;
  }
  // False, with the host's error on standard error, when the script fails.
  bool Run(const std::string& script) {
    std::string out, error;
    if (Host().RunScript(script, &out, &error)) return true;
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return false;
  }
};

}  // namespace dxbench
