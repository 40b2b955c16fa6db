// Colour sets of 2,000, 8,000 and 32,000 colours: an old-form file read into a set
// (ReadColorSetFile through the host's file and memory services) and the clipboard's records
// pasted onto a set (AppendColorRecords), beside the standard library reading the same file and
// swapping its records into a std::vector. After the runs: each one's time per colour at every
// size (flat when the time grows in proportion to the count) and the set's time as a multiple of
// the vector's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "color_set_file.h"
#include "host/services.h"

namespace {

std::unique_ptr<hostapp::Host> g_host;

std::string OldFile(int n) { return "/tmp/bench_colorset_" + std::to_string(::getpid()) + "_" + std::to_string(n) + ".pal"; }

// n 50-byte records, big-endian words, names "colour N".
std::vector<uint8_t> OldBytes(int n) {
  std::vector<uint8_t> bytes(size_t(n) * 50, 0);
  for (int i = 0; i < n; ++i) {
    uint8_t* r = bytes.data() + size_t(i) * 50;
    r[1] = 0x01;  // RGB
    r[2] = uint8_t(i);
    r[4] = uint8_t(i >> 8);
    std::string name = "colour " + std::to_string(i);
    r[16] = uint8_t(name.size());
    std::memcpy(r + 17, name.data(), name.size());
  }
  return bytes;
}

std::vector<uint8_t> PastedBytes(int n) {
  std::vector<uint8_t> bytes(size_t(n) * sizeof(ColorRecord), 0);
  for (int i = 0; i < n; ++i) {
    ColorRecord r{};
    r.red = uint16_t(i * 257);
    r.nameLength = 5;
    std::memcpy(r.name, "paste", 5);
    std::memcpy(bytes.data() + size_t(i) * sizeof r, &r, sizeof r);
  }
  return bytes;
}

void ReadSet(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string path = OldFile(n);
  {
    std::vector<uint8_t> bytes = OldBytes(n);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  ColorSet set{};
  HostNewColorSet(&set);
  for (auto _ : state) {
    int16_t file = -1;
    HostFileOpen(path.c_str(), 0, &file);
    bool ok = huebook::ReadColorSetFile(file, &set);
    HostFileClose(file);
    if (!ok || set.count != n) state.SkipWithError("the set did not read");
  }
  HostDisposeColorSet(&set);
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * n);
}

void PasteSet(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::vector<uint8_t> bytes = PastedBytes(n);
  for (auto _ : state) {
    state.PauseTiming();
    ColorSet set{};
    HostNewColorSet(&set);
    state.ResumeTiming();
    int appended = huebook::AppendColorRecords(bytes.data(), bytes.size(), &set);
    state.PauseTiming();
    if (appended != n) state.SkipWithError("the paste did not append every colour");
    HostDisposeColorSet(&set);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The same file read by the standard library and its records swapped into a vector.
void ReadVector(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string path = OldFile(n);
  {
    std::vector<uint8_t> bytes = OldBytes(n);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<ColorRecord> records(bytes.size() / 50);
    for (size_t i = 0; i < records.size(); ++i) {
      std::memcpy(&records[i], bytes.data() + i * 50, sizeof(ColorRecord));
      uint16_t* w = reinterpret_cast<uint16_t*>(&records[i]);
      for (int k = 0; k < 8; ++k) w[k] = uint16_t((w[k] >> 8) | (w[k] << 8));
    }
    benchmark::DoNotOptimize(records.data());
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * n);
}

class Reporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const {
    std::printf("\nTime per colour (ns; flat across sizes = linear) and the set's time as a multiple of the vector's:\n");
    std::printf("%-8s %12s %12s %12s %10s %10s\n", "colours", "read", "paste", "vector", "read/vec", "paste/vec");
    for (int n : {2000, 8000, 32000}) {
      std::string suffix = "/" + std::to_string(n);
      auto r = times_.find("ReadSet" + suffix), p = times_.find("PasteSet" + suffix), v = times_.find("ReadVector" + suffix);
      if (r == times_.end() || p == times_.end() || v == times_.end() || v->second <= 0) continue;
      double k = 1e3 / n;  // microseconds for n colours to nanoseconds a colour
      std::printf("%-8d %12.1f %12.1f %12.1f %10.2f %10.2f\n", n, r->second * k, p->second * k, v->second * k,
                  r->second / v->second, p->second / v->second);
    }
  }
};

}  // namespace

BENCHMARK(ReadSet)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PasteSet)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadVector)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  g_host = dxbench::StartBenchHost("bench_colorset");
  if (!g_host) return 1;
  Reporter reporter;
  int status = dxbench::RunAndPrintRatios(argc, argv, reporter);
  g_host->Shutdown();
  return status;
}
