// OrderFaces on the real headless host over the side faces of random star outlines and of
// compound sets of many small square contours (as a line of text gives), 100, 400 and 1,000
// faces, extruded to the right in a parallel run. Beside it GEOS: GEOSIntersects_r over every
// pair of the same faces flattened to polygons (the all-pairs overlap work the ordering's graph
// does). After the runs a table gives the engine's time as a multiple of GEOS's.
#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "extrude.h"
#include "host/object.h"
#include "hostapp/host.h"

namespace {

std::unique_ptr<hostapp::Host> g_host;
constexpr double kLength = 40;

struct Scene {
  std::vector<std::vector<LongPt>> faces;  // each in the side-face layout
  std::vector<int16_t> table;              // contour table (compound sets), else empty
  LongRect bounds{};
};

Fixed U(double x) { return static_cast<Fixed>(std::lround(x * 65536)); }

std::vector<LongPt> Face(LongPt a, LongPt e) {
  const Fixed l = U(kLength);
  auto back = [&](LongPt p) { return LongPt{p.v, p.h + l}; };
  return {a, a, e, e, e, e, back(e), back(e), back(e), back(e), back(a), back(a), back(a), back(a), a, a};
}

// A star of n/2 points: n edges, alternating radii, slightly jittered.
Scene Star(int n) {
  std::mt19937 rng(7 + n);
  std::uniform_real_distribution<double> jitter(0.9, 1.1);
  Scene s;
  std::vector<LongPt> corners;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * k / n, r = (k % 2 ? 120 : 300) * jitter(rng);
    corners.push_back(LongPt{U(400 - r * std::sin(a)), U(400 + r * std::cos(a))});
  }
  for (int k = 0; k < n; ++k) s.faces.push_back(Face(corners[static_cast<size_t>(k)], corners[static_cast<size_t>((k + 1) % n)]));
  s.bounds = LongRect{U(60), U(60), U(740), U(740)};
  return s;
}

// n/4 squares of 6 units in rows, as the glyphs of a line of text: four faces each.
Scene Compound(int n) {
  Scene s;
  s.table.push_back(0);
  const int squares = n / 4;
  for (int q = 0; q < squares; ++q) {
    const double x = 10 + 9.0 * (q % 80), y = 10 + 12.0 * (q / 80);
    const LongPt tl{U(y), U(x)}, tr{U(y), U(x + 6)}, br{U(y + 6), U(x + 6)}, bl{U(y + 6), U(x)};
    for (auto [a, e] : {std::pair{tl, tr}, std::pair{tr, br}, std::pair{br, bl}, std::pair{bl, tl}}) s.faces.push_back(Face(a, e));
    s.table.push_back(static_cast<int16_t>(0x8000 | (4 * (q + 1))));
  }
  s.bounds = LongRect{U(10), U(10), U(10 + 12.0 * (squares / 80 + 1)), U(10 + 9.0 * 80)};
  return s;
}

Scene Make(int kind, int n) { return kind == 0 ? Star(n) : Compound(n); }

void Order(benchmark::State& state, int kind) {
  const Scene s = Make(kind, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    g_host->NewDocument();
    std::vector<int16_t> numbers;
    for (const auto& f : s.faces) {
      const ObjectNumber o = g_host->CreateObject(OBJ_CURVE, s.bounds);
      std::vector<uint8_t> block(8 + 8 * f.size());
      const int32_t count = static_cast<int32_t>(f.size());
      std::memcpy(block.data() + 4, &count, 4);
      std::memcpy(block.data() + 8, f.data(), 8 * f.size());
      g_host->SetObjectData(o, block.data(), block.size());
      HostObjectChanged(o);
      numbers.push_back(o);
    }
    const HostHandle list = HostAllocHandle(static_cast<int32_t>(2 * numbers.size()), kHandleRelocatable);
    std::memcpy(HostLockHandle(list), numbers.data(), 2 * numbers.size());
    extrude::Run() = extrude::RunState{};
    extrude::Run().runBounds = s.bounds;
    state.ResumeTiming();
    const int16_t group = extrude::OrderFaces(list, static_cast<int16_t>(numbers.size()), 0, 1,
                                              static_cast<int16_t>(s.table.size()), s.table.empty() ? nullptr : s.table.data());
    benchmark::DoNotOptimize(group);
    state.PauseTiming();
    HostFreeHandle(list);
    state.ResumeTiming();
  }
}

void GeosPairs(benchmark::State& state, int kind) {
  const Scene s = Make(kind, static_cast<int>(state.range(0)));
  GEOSContextHandle_t g = GEOS_init_r();
  std::vector<GEOSGeometry*> polys;
  for (const auto& f : s.faces) {
    // The face's anchors (every fourth point) as a closed ring.
    std::vector<LongPt> ring;
    for (size_t k = 0; k < f.size(); k += 4) ring.push_back(f[k]);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g, static_cast<unsigned>(ring.size() + 1), 2);
    for (size_t k = 0; k <= ring.size(); ++k) {
      const LongPt& p = ring[k % ring.size()];
      GEOSCoordSeq_setXY_r(g, seq, static_cast<unsigned>(k), p.h / 65536.0, p.v / 65536.0);
    }
    polys.push_back(GEOSGeom_createPolygon_r(g, GEOSGeom_createLinearRing_r(g, seq), nullptr, 0));
  }
  for (auto _ : state) {
    int hits = 0;
    for (size_t a = 0; a < polys.size(); ++a)
      for (size_t b = a + 1; b < polys.size(); ++b) hits += GEOSIntersects_r(g, polys[a], polys[b]) == 1;
    benchmark::DoNotOptimize(hits);
  }
  for (GEOSGeometry* p : polys) GEOSGeom_destroy_r(g, p);
  GEOS_finish_r(g);
}

void StarOrder(benchmark::State& s) { Order(s, 0); }
void StarGeos(benchmark::State& s) { GeosPairs(s, 0); }
void TextOrder(benchmark::State& s) { Order(s, 1); }
void TextGeos(benchmark::State& s) { GeosPairs(s, 1); }

BENCHMARK(StarOrder)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(StarGeos)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(TextOrder)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(TextGeos)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);

class Reporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const {
    PrintPairedRatios("star outlines: OrderFaces / GEOS", "StarOrder", "StarGeos");
    PrintPairedRatios("compound sets: OrderFaces / GEOS", "TextOrder", "TextGeos");
  }
};

}  // namespace

int main(int argc, char** argv) {
  g_host = dxbench::StartBenchHost("bench_extrude");
  if (!g_host) return 1;
  Reporter reporter;
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
