// The lines of a parallel-line object: every line's offset polyline (segment offsets through the
// host's 16.16 and 2.30 arithmetic, mitre points in extended reals) for 2, 10 and 50 lines over
// open and closed polylines of 10, 100 and 1,000 points, and Clipper's ClipperOffset with mitre
// joins on the same polylines and distances (one offset per line). The engine runs on the real
// headless host: every multiply, angle and conversion is a service call, as in the product.
// After the runs a table gives the engine's time as a multiple of Clipper's.
#include <benchmark/benchmark.h>

#include "bench_host.h"
#include "bench_ratios.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <polyclipping/clipper.hpp>

#include "host/services.h"
#include "hostapp/host.h"
#include "twinline_data.h"
#include "twinline_geom.h"

namespace {

using namespace twinline;

// A gentle wave with a slight zigzag, 10 units between points: every vertex turns, and the
// widest bundle (offset 50) stays clear of itself, so Clipper has no overlaps to merge.
std::vector<LongPt> Polyline(int n) {
  std::vector<LongPt> pts;
  for (int i = 0; i < n; ++i) {
    double x = 10.0 + 10.0 * i;
    double y = 500.0 + 200.0 * std::sin(i * 0.05) + (i % 2 ? 3.0 : -3.0);
    pts.push_back(LongPt{static_cast<Fixed>(y * 65536), static_cast<Fixed>(x * 65536)});
  }
  return pts;
}

std::vector<LineRecord> Lines(int count) {
  std::vector<LineRecord> lines(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    lines[i].side = i % 2 ? 0 : 1;
    lines[i].penPattern = 1;
    lines[i].penWidth = lines[i].penHeight = 1 << 16;
    lines[i].offset = (2 + 2 * (i / 2)) << 16;
  }
  return lines;
}

void Engine_(benchmark::State& state) {
  int count = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  bool closed = state.range(2) != 0;
  std::vector<LongPt> pts = Polyline(n);
  std::vector<LineRecord> lines = Lines(count);
  Engine engine;
  std::vector<LongPt> out;
  for (auto _ : state) {
    for (const LineRecord& line : lines) {
      engine.OffsetPolyline(line, pts.data(), n, closed, &out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * count * n);
}

void Clipper_(benchmark::State& state) {
  int count = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  bool closed = state.range(2) != 0;
  ClipperLib::Path path;
  for (const LongPt& p : Polyline(n)) path.push_back(ClipperLib::IntPoint(p.h, p.v));
  std::vector<LineRecord> lines = Lines(count);
  for (auto _ : state) {
    for (const LineRecord& line : lines) {
      ClipperLib::ClipperOffset offset(1000.0);  // a mitre limit far out, as the engine's
      offset.AddPath(path, ClipperLib::jtMiter, closed ? ClipperLib::etClosedLine : ClipperLib::etOpenButt);
      ClipperLib::Paths result;
      offset.Execute(result, static_cast<double>(line.offset));
      benchmark::DoNotOptimize(result.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * count * n);
}

void Args(benchmark::internal::Benchmark* b) {
  for (int closed : {0, 1})
    for (int n : {10, 100, 1000})
      for (int lines : {2, 10, 50}) b->Args({lines, n, closed});
  b->ArgNames({"lines", "points", "closed"});
}

BENCHMARK(Engine_)->Apply(Args)->Name("Twinline");
BENCHMARK(Clipper_)->Apply(Args)->Name("ClipperOffset");


}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<hostapp::Host> host = dxbench::StartBenchHost("bench_twinline");
  if (!host) return 2;
  dxbench::PairedReporter reporter("twinline time / ClipperOffset time", "Twinline", "ClipperOffset");
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
