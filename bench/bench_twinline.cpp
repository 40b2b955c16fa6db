// The lines of a parallel-line object: every line's offset polyline (segment offsets through the
// host's 16.16 and 2.30 arithmetic, mitre points in extended reals) for 2, 10 and 50 lines over
// open and closed polylines of 10, 100 and 1,000 points, beside the same work done plainly: a
// one-sided per-segment mitre offset in doubles (each segment moved by the line's distance to its
// side, neighbours joined at the crossing of their offset lines, the ends of an open polyline
// moved square), one offset per line. (Clipper's ClipperOffset does more: it offsets both sides
// and unions the result, so it is no peer for one line's polyline.) The engine runs on the real
// headless host: every multiply, angle and conversion is a service call, as in the product.
// After the runs a table gives the engine's time as a multiple of the plain offset's.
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

// One line's offset polyline: every segment moved by `d` to its left (d > 0) or right, and the
// neighbours joined at the crossing of their offset lines (parallel neighbours at the moved point).
void PlainMitreOffset(const std::vector<std::pair<double, double>>& xy, bool closed, double d,
                      std::vector<std::pair<double, double>>* out) {
  const size_t n = xy.size();
  out->clear();
  if (n < 2) return;
  const size_t segments = closed ? n : n - 1;
  auto normal = [&](size_t i, double* nx, double* ny) {
    const auto& a = xy[i];
    const auto& b = xy[(i + 1) % n];
    const double dx = b.first - a.first, dy = b.second - a.second, len = std::hypot(dx, dy);
    *nx = len > 0 ? -dy / len : 0;
    *ny = len > 0 ? dx / len : 0;
  };
  for (size_t v = 0; v < n; ++v) {
    const bool first = v == 0, last = v == n - 1;
    if (!closed && (first || last)) {
      double nx = 0, ny = 0;
      normal(first ? 0 : segments - 1, &nx, &ny);
      out->emplace_back(xy[v].first + d * nx, xy[v].second + d * ny);
      continue;
    }
    double ax = 0, ay = 0, bx = 0, by = 0;
    normal((v + segments - 1) % segments, &ax, &ay);
    normal(v % segments, &bx, &by);
    const double cosine = ax * bx + ay * by;
    // The mitre point lies along the bisector of the two normals, d / cos(half the turn) out.
    const double k = cosine > -0.999999 ? d / (1 + cosine) : d;
    out->emplace_back(xy[v].first + k * (ax + bx), xy[v].second + k * (ay + by));
  }
}

void PlainMitre_(benchmark::State& state) {
  int count = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  bool closed = state.range(2) != 0;
  std::vector<std::pair<double, double>> xy;
  for (const LongPt& p : Polyline(n)) xy.emplace_back(p.h / 65536.0, p.v / 65536.0);
  std::vector<LineRecord> lines = Lines(count);
  std::vector<std::pair<double, double>> out;
  std::vector<LongPt> fixed;
  for (auto _ : state) {
    for (const LineRecord& line : lines) {
      const double d = (line.side ? 1 : -1) * line.offset / 65536.0;
      PlainMitreOffset(xy, closed, d, &out);
      fixed.clear();
      for (const auto& [x, y] : out) fixed.push_back(LongPt{static_cast<Fixed>(std::lround(y * 65536)), static_cast<Fixed>(std::lround(x * 65536))});
      benchmark::DoNotOptimize(fixed.data());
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
BENCHMARK(PlainMitre_)->Apply(Args)->Name("PlainMitre");


}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<hostapp::Host> host = dxbench::StartBenchHost("bench_twinline");
  if (!host) return 2;
  dxbench::PairedReporter reporter("twinline time / plain mitre offset time", "Twinline", "PlainMitre");
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
