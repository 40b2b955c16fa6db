// Importing a DRW drawing of n objects (filled rectangles, outlined ellipses and triangles in
// turn, made by the project's DRW writer) through drwread and the filter bridge, on the real
// host: the reader reads each record, posts the object's group, attributes and shape, and the
// bridge builds it. The time per object should stay flat from 1,000 to 30,000 objects.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "drwwriter.h"
#include "bench_bridge.h"
#include "hostapp/fileio.h"
#include "hostapp/host.h"

namespace {

using Setup = dxbench::BridgeSetup;

Setup& TheSetup() {
  static Setup s = dxbench::StartBridgeHost("bench_drwread", FLTRHOST_FILE, DRWREAD_FILE, "drwread.FLT");
  return s;
}

// The drawing: n objects, a third of each kind, in a grid.
std::vector<uint8_t> Drawing(int64_t n) {
  const int64_t third = n / 3;
  const std::string description = "grid rect 200 " + std::to_string(third / 200) + "\ngrid rect " +
                                  std::to_string(third % 200) + " 1\ngrid ellipse 200 " + std::to_string(third / 200) +
                                  "\ngrid ellipse " + std::to_string(third % 200) + " 1\ngrid polygon 200 " +
                                  std::to_string((n - 2 * third) / 200) + "\ngrid polygon " +
                                  std::to_string((n - 2 * third) % 200) + " 1\n";
  std::vector<uint8_t> bytes;
  std::string error;
  if (!drwwrite::WriteDescription(description, &bytes, &error)) {
    std::fprintf(stderr, "bench_drwread: %s\n", error.c_str());
    std::exit(1);
  }
  return bytes;
}

void BM_ImportDrw(benchmark::State& state) {
  Setup& s = TheSetup();
  const int64_t n = state.range(0);
  const std::string file = s.dir + "/drawing" + std::to_string(n) + ".drw";
  const std::vector<uint8_t> bytes = Drawing(n);
  dxbench::ImportEachIteration(state, s, file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), n);
}
BENCHMARK(BM_ImportDrw)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Drawings of n objects of one kind: Bezier paths (flattened by the bridge's curves), compounds
// of two members (collected by the reader into one outline) and simple texts (a text object
// each).
std::vector<uint8_t> DrawingOf(const std::string& kind, int64_t n) {
  const std::string description = "grid " + kind + " 200 " + std::to_string(n / 200) + "\ngrid " + kind + " " +
                                  std::to_string(n % 200) + " 1\n";
  std::vector<uint8_t> bytes;
  std::string error;
  if (!drwwrite::WriteDescription(description, &bytes, &error)) {
    std::fprintf(stderr, "bench_drwread: %s\n", error.c_str());
    std::exit(1);
  }
  return bytes;
}

void ImportKind(benchmark::State& state, const char* kind) {
  Setup& s = TheSetup();
  const int64_t n = state.range(0);
  const std::string file = s.dir + "/" + kind + std::to_string(n) + ".drw";
  const std::vector<uint8_t> bytes = DrawingOf(kind, n);
  dxbench::ImportEachIteration(state, s, file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), n);
}
void BM_ImportDrwCurves(benchmark::State& state) { ImportKind(state, "bezier"); }
void BM_ImportDrwCompounds(benchmark::State& state) { ImportKind(state, "compound"); }
void BM_ImportDrwText(benchmark::State& state) { ImportKind(state, "text"); }
BENCHMARK(BM_ImportDrwCurves)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDrwCompounds)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDrwText)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
