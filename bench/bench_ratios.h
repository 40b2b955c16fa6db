// The console reporter the benchmarks that compare an engine with a well-known library share: it
// prints as usual and keeps each benchmark's adjusted real time by name, so the program can print
// the engine's time as a multiple of the library's once every run is done.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace dxbench {

class TimingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  std::map<std::string, double> times_;  // by benchmark name, in the benchmark's time unit
};

// Runs the benchmarks the command line names through `reporter`, then prints its ratios.
// Answers the program's exit status.
template <typename Reporter>
int RunAndPrintRatios(int argc, char** argv, Reporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace dxbench
