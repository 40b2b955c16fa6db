// Importing a drawing of n rectangles through the filter bridge, on the real host: the test
// filter posts the stream, the bridge builds each shape through the object builder into the
// stream's group level, and the level's group is made at the end. The time per object should
// stay flat from 1,000 to 30,000 objects (adding to the document, to a group and to the build
// list is amortised constant time). The same for texts, each laid out and stored at its group's
// end.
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

// The stream: n text groups of two runs each (a size, the characters, a line break, more
// characters), each text a host text object laid out and stored at its group's end. The time per
// text should stay flat from 100 to 3,000 texts.
std::string Texts(int64_t n) {
  std::string s = "QXMTEST\nstruct 256 01000100000000000000\ndword 294 786432\n";
  char line[160];
  for (int64_t i = 0; i < n; ++i) {
    const int32_t x = static_cast<int32_t>(i % 20) * 40 << 16, y = static_cast<int32_t>(i / 20) * 30 << 16;
    std::string hex;
    for (int32_t w : {x, y, x + (30 << 16), y + (20 << 16)}) {
      for (int b = 0; b < 4; ++b) {
        std::snprintf(line, sizeof line, "%02x", static_cast<unsigned>(w >> (8 * b)) & 0xFF);
        hex += line;
      }
    }
    s += "struct 256 00010108000000000000\nstruct 335 " + hex + "\n";
    s += "text 347 \"Text number\"\nstruct 347 01000d\ntext 347 \"" + std::to_string(i) + "\"\nnodata 257\n";
  }
  return s + "nodata 257\n";
}

void BM_ImportTexts(benchmark::State& state) {
  Setup& s = TheSetup();
  const int64_t n = state.range(0);
  const std::string file = s.dir + "/texts" + std::to_string(n) + ".qts";
  dxbench::ImportEachIteration(state, s, file, Texts(n), n);
}
BENCHMARK(BM_ImportTexts)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
