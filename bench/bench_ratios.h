// The console reporter the benchmarks that compare an engine with a well-known library share: it
// prints as usual and keeps each benchmark's adjusted real time by name, so the program can print
// the engine's time as a multiple of the library's once every run is done.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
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
  // Under `title`: each benchmark "ENGINE/ARGS" as a multiple of "LIBRARY/ARGS", by ARGS.
  void PrintPairedRatios(const char* title, const std::string& engine, const std::string& library) const {
    std::printf("\n%-40s %12s\n", title, "ratio");
    const std::string prefix = engine + "/";
    for (const auto& [name, t] : times_) {
      if (name.rfind(prefix, 0) != 0) continue;
      auto it = times_.find(library + "/" + name.substr(prefix.size()));
      if (it == times_.end() || it->second <= 0) continue;
      std::printf("%-40s %12.2f\n", name.substr(prefix.size()).c_str(), t / it->second);
    }
  }

  std::map<std::string, double> times_;  // by benchmark name, in the benchmark's time unit
};

// A reporter whose ratios are one engine's benchmarks against one library's, pair by pair.
class PairedReporter : public TimingReporter {
 public:
  PairedReporter(const char* title, std::string engine, std::string library)
      : title_(title), engine_(std::move(engine)), library_(std::move(library)) {}
  void PrintRatios() const { PrintPairedRatios(title_, engine_, library_); }

 private:
  const char* title_;
  std::string engine_, library_;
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
