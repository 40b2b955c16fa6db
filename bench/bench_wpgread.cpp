// Importing a WPG drawing of n objects (filled rectangles, outlined ellipses and triangles in
// turn, the drawing of the DRW and CDR benchmarks in WPG form, made by the project's WPG writer)
// through wpgread and the filter bridge, on the real host: the reader appends each record's
// tokens to its buffer, the replay posts them, and the bridge builds each object. Beside it,
// libwpg parses the same file into librevenge's SVG drawing generator. The time per object
// should stay flat from 1,000 to 30,000 objects. A drawing of large bitmaps times the decoding
// and the rows' tokens.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_bridge.h"
#include "wpgwriter.h"

#ifdef DX_HAVE_LIBWPG
#include <libwpg/libwpg.h>
#include <librevenge-generators/librevenge-generators.h>
#include <librevenge-stream/librevenge-stream.h>
#endif

namespace {

using Setup = dxbench::BridgeSetup;

Setup& TheSetup() {
  static Setup s = dxbench::StartBridgeHost("bench_wpgread", FLTRHOST_FILE, WPGREAD_FILE, "wpgread.FLT");
  return s;
}

std::vector<uint8_t> Made(const std::string& description) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!wpgwrite::WriteDescription(description, &bytes, &error)) {
    std::fprintf(stderr, "bench_wpgread: %s\n", error.c_str());
    std::exit(1);
  }
  return bytes;
}

// The drawing: n objects, a third of each kind, in a grid.
std::vector<uint8_t> Drawing(int64_t n) {
  const int64_t third = n / 3;
  std::string d = "page 9600 7200\n";
  for (const char* kind : {"rect", "ellipse", "polygon"}) {
    const int64_t count = kind[0] == 'p' ? n - 2 * third : third;
    d += std::string("grid ") + kind + " 200 " + std::to_string(count / 200) + "\n";
    d += std::string("grid ") + kind + " " + std::to_string(count % 200) + " 1\n";
  }
  return Made(d);
}

// Four 8-bit pictures of 1000 x 1000 pixels, placed side by side.
std::vector<uint8_t> Bitmaps() {
  std::string d = "page 9600 7200\n";
  for (int i = 0; i < 4; ++i) {
    d += "bitmap 8 1000 1000 " + std::to_string(i * 2400) + " 0 " + std::to_string(i * 2400 + 2000) + " 2000\n";
  }
  return Made(d);
}

void Ours(benchmark::State& state, const std::vector<uint8_t>& bytes, const std::string& name, int64_t objects) {
  Setup& s = TheSetup();
  dxbench::ImportEachIteration(state, s, s.dir + "/" + name,
                               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), objects);
}

void BM_ImportWpg(benchmark::State& state) {
  const int64_t n = state.range(0);
  Ours(state, Drawing(n), "drawing" + std::to_string(n) + ".wpg", n);
}
BENCHMARK(BM_ImportWpg)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_ImportWpgBitmaps(benchmark::State& state) { Ours(state, Bitmaps(), "bitmaps.wpg", 4); }
BENCHMARK(BM_ImportWpgBitmaps)->Unit(benchmark::kMillisecond);

#ifdef DX_HAVE_LIBWPG
void Peer(benchmark::State& state, const std::vector<uint8_t>& bytes, int64_t objects) {
  for (auto _ : state) {
    librevenge::RVNGStringStream input(bytes.data(), static_cast<unsigned>(bytes.size()));
    librevenge::RVNGStringVector svg;
    librevenge::RVNGSVGDrawingGenerator generator(svg, "");
    if (!libwpg::WPGraphics::parse(&input, &generator)) state.SkipWithError("libwpg did not parse the file");
    benchmark::DoNotOptimize(svg.size());
  }
  state.counters["per_object"] = benchmark::Counter(
      static_cast<double>(objects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LibwpgParse(benchmark::State& state) {
  const int64_t n = state.range(0);
  Peer(state, Drawing(n), n);
}
BENCHMARK(BM_LibwpgParse)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_LibwpgParseBitmaps(benchmark::State& state) { Peer(state, Bitmaps(), 4); }
BENCHMARK(BM_LibwpgParseBitmaps)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
