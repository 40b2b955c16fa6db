// Duplication runs: one rectangle copied N times (10 to 10,000) by the duplication tool through the
// real host's dispatcher (TM_RUN_DUPLICATION, as the host asks for a run), beside as many copies
// made by the host's own `duplicate`, one after the other. Each run starts from a fresh document;
// the time per copy is a counter, and a table after the runs gives the tool's time as a multiple
// of the host's and the time per copy at each size against that at 10 copies.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench_host.h"
#include "bench_ratios.h"
#include "host/fourcc.h"
#include "host/tool.h"
#include "windows.h"

namespace {

std::string g_dir;
std::unique_ptr<hostapp::Host> g_host;

hostapp::Host& TheHost() {
  if (!g_host) g_host = dxbench::StartBenchHostWithTools("bench_repeater", {{REPEATER_FILE, "repeater.dxt"}}, &g_dir);
  return *g_host;
}

bool Run(hostapp::Host& host, const std::string& script) {
  std::string out, error;
  if (host.RunScript(script, &out, &error)) return true;
  std::fprintf(stderr, "bench_repeater: %s\n", error.c_str());
  return false;
}

// The tool's settings: `copies` copies 10 units apart, nothing else stepped.
void SetCopies(hostapp::Host& host, int tool, int copies) {
  const auto h = static_cast<HGLOBAL>(host.Params(tool)->toolData);
  auto* settings = static_cast<uint8_t*>(GlobalLock(h));
  const int16_t n = static_cast<int16_t>(copies);
  std::memcpy(settings, &n, sizeof n);
  GlobalUnlock(h);
}

void Repeater(benchmark::State& state) {
  hostapp::Host& host = TheHost();
  const int tool = host.FindTool(FourCC("DupM"));
  const int copies = static_cast<int>(state.range(0));
  if (tool < 0) return state.SkipWithError("no duplication tool");
  SetCopies(host, tool, copies);
  for (auto _ : state) {
    state.PauseTiming();
    if (!Run(host, "document\ncreate rect 0 0 8 8\npick all\n")) return state.SkipWithError("set-up failed");
    state.ResumeTiming();
    host.SendMessage(tool, TM_RUN_DUPLICATION, 0, 0);
  }
  if (host.Selection().size() != static_cast<size_t>(copies)) state.SkipWithError("the run made a different number of copies");
  state.counters["per_copy"] = benchmark::Counter(static_cast<double>(copies), benchmark::Counter::kIsIterationInvariantRate |
                                                                                 benchmark::Counter::kInvert);
}

void HostDuplicate(benchmark::State& state) {
  hostapp::Host& host = TheHost();
  const int copies = static_cast<int>(state.range(0));
  std::string script;
  for (int i = 0; i < copies; ++i) script += "duplicate\n";
  for (auto _ : state) {
    state.PauseTiming();
    if (!Run(host, "document\ncreate rect 0 0 8 8\npick all\n")) return state.SkipWithError("set-up failed");
    state.ResumeTiming();
    if (!Run(host, script)) return state.SkipWithError("duplicate failed");
  }
  state.counters["per_copy"] = benchmark::Counter(static_cast<double>(copies), benchmark::Counter::kIsIterationInvariantRate |
                                                                                 benchmark::Counter::kInvert);
}

class Reporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() {
    PrintPairedRatios("duplication run / host duplicate", "Repeater", "HostDuplicate");
    std::printf("\n%-40s %12s\n", "time per copy / at 10 copies", "ratio");
    const double base = times_["Repeater/10"] / 10;
    for (int n : {10, 100, 1000, 10000}) {
      const double t = times_["Repeater/" + std::to_string(n)] / n;
      if (base > 0) std::printf("%-40s %12.2f\n", std::to_string(n).c_str(), t / base);
    }
  }
};

}  // namespace

BENCHMARK(Repeater)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(HostDuplicate)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  Reporter reporter;
  const int status = dxbench::RunAndPrintRatios(argc, argv, reporter);
  g_host.reset();
  return status;
}
