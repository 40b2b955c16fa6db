// Importing a CDR drawing of n objects (filled rectangles, outlined ellipses and closed curves in
// turn, each with its own matrix, made by the project's CDR writer) through cdrread and the
// filter bridge, on the real host: the reader walks the chunks into its token buffer, replays
// it, and the bridge builds each object. The time per object should stay flat from 1,000 to
// 30,000 objects.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_bridge.h"
#include "cdrwriter.h"

namespace {

using Setup = dxbench::BridgeSetup;
using namespace cdrwrite;

Setup& TheSetup() {
  static Setup s = dxbench::StartBridgeHost("bench_cdrread", FLTRHOST_FILE, CDRREAD_FILE, "cdrread.FLT");
  return s;
}

Bytes Drawing(int64_t n) {
  std::vector<Chunk> objects;
  objects.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    Record r = i % 3 == 0   ? Rect(40, 30)
               : i % 3 == 1 ? cdrwrite::Ellipse(40, 30)
                            : Curve({{0, 0, 0x08}, {40, 0, 0x40}, {20, 30, 0x48}});
    r.At(static_cast<int16_t>(-4000 + (i % 200) * 40), static_cast<int16_t>(5000 - (i / 200) * 60 % 10000));
    r.outline.width = 2;
    if (i % 3 != 1) r.fill = Fill::Solid(Color::Cmyk(0, 60, 90, 0));
    objects.push_back(Object(r));
  }
  return File({Doc(), Page({Layer(std::move(objects))})});
}

void BM_ImportCdr(benchmark::State& state) {
  Setup& s = TheSetup();
  const int64_t n = state.range(0);
  const std::string file = s.dir + "/drawing" + std::to_string(n) + ".cdr";
  const Bytes bytes = Drawing(n);
  dxbench::ImportEachIteration(state, s, file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), n);
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ImportCdr)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
