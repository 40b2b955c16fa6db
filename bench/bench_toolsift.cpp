// The tool picker's reader on the probe tool files (descriptor, name, name table) beside the
// container library on the same work from the same file: read it, check it, find "TLST" 1 and
// string 1. Times per file.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "dxne/container.h"
#include "tool_reader.h"

namespace {

// Bare names: Probe adds the directory and extension, and main uses them as benchmark name
// suffixes.
const char* const kProbes[] = {"probe", "probe2"};

std::string Probe(const std::string& name) { return std::string(DX_TEST_TOOL_DIR) + "/" + name + ".dxt"; }

void Picker(benchmark::State& state, std::string path) {
  char name[toolsift::kNameBytes];
  uint16_t picture = 0;
  for (auto _ : state) {
    if (!toolsift::ReadToolFileDescriptor(path.c_str(), name, &picture)) {
      state.SkipWithError("not a tool file");
      break;
    }
    benchmark::DoNotOptimize(name);
  }
}

void Container(benchmark::State& state, std::string path) {
  for (auto _ : state) {
    // The file is opened and read in each pass because the picker's call is given only a path;
    // reading it once outside would favour this side.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dxne::Container c;
    if (dxne::ReadContainer(bytes, c, false) != dxne::Error::None) {
      state.SkipWithError("not a container");
      break;
    }
    benchmark::DoNotOptimize(dxne::FindResource(c, dxne::ResourceRef::Name("TLST"), dxne::ResourceRef::Number(1)));
    // Type 6 is RT_STRING, whose resources hold 16 strings each. String 1 lies in block 1 / 16 + 1
    // = 1, so this finds the block without extracting the string.
    benchmark::DoNotOptimize(dxne::FindResource(c, dxne::ResourceRef::Number(6), dxne::ResourceRef::Number(1)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto host = dxbench::StartBenchHost("bench_toolsift");
  if (!host) return 1;
  for (const char* p : kProbes) {
    // The part before the slash must match the names given to PairedReporter; "Picker/probe" and
    // "Container/probe" then share the rest.
    benchmark::RegisterBenchmark((std::string("Picker/") + p).c_str(), Picker, Probe(p))->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("Container/") + p).c_str(), Container, Probe(p))->Unit(benchmark::kMicrosecond);
  }
  dxbench::PairedReporter reporter("Tool file reading (picker / container)", "Picker", "Container");
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
