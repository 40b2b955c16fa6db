// Importing a drawing of n rectangles through the filter bridge, on the real host: the test
// filter posts the stream, the bridge builds each shape through the object builder into the
// stream's group level, and the level's group is made at the end. The time per object should
// stay flat from 1,000 to 30,000 objects (adding to the document, to a group and to the build
// list is amortised constant time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_bridge.h"
#include "hostapp/fileio.h"
#include "hostapp/host.h"

namespace {

using Setup = dxbench::BridgeSetup;

Setup& TheSetup() {
  static Setup s = dxbench::StartBridgeHost("bench_import", FLTRHOST_FILE, QXTEST_FILE, "qxtest.FLT");
  return s;
}

// The stream: its header group holding n rectangles in a row of rows.
std::string Drawing(int64_t n) {
  std::string s = "QXMTEST\nstruct 256 01000100000000000000\n";
  char line[96];
  for (int64_t i = 0; i < n; ++i) {
    const int32_t x = static_cast<int32_t>(i % 200) * 5 << 16, y = static_cast<int32_t>(i / 200) * 5 << 16;
    const int32_t v[4] = {x, y, x + (4 << 16), y + (4 << 16)};
    std::string hex;
    for (int32_t w : v) {
      for (int b = 0; b < 4; ++b) {
        std::snprintf(line, sizeof line, "%02x", static_cast<unsigned>(w >> (8 * b)) & 0xFF);
        hex += line;
      }
    }
    s += "struct 339 " + hex + "\n";
  }
  return s + "nodata 257\n";
}

void BM_ImportObjects(benchmark::State& state) {
  Setup& s = TheSetup();
  const int64_t n = state.range(0);
  const std::string file = s.dir + "/drawing" + std::to_string(n) + ".qts";
  const std::string bytes = Drawing(n);
  dxbench::ImportEachIteration(state, s, file, bytes, n);
}
BENCHMARK(BM_ImportObjects)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
