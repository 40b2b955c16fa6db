// The console reporter the benchmarks that compare an engine with a well-known library share: it
// prints as usual and keeps each benchmark's adjusted CPU time by name, so the program can print
// the engine's time as a multiple of the library's once every run is done. CPU time, not real
// time: on a machine shared with other work the wall clock counts their time too.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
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
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration) {
        times_.emplace(r.run_name.str(), r.GetAdjustedCPUTime());
      } else if (r.aggregate_name == "median") {
        // With --benchmark_repetitions the median of the repetitions stands for the benchmark.
        times_[r.run_name.str()] = r.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  // Under `title`: each benchmark "ENGINE/ARGS" as a multiple of "LIBRARY/ARGS", by ARGS, the
  // sizes in ARGS in numeric order (10 before 100 before 1000).
  void PrintPairedRatios(const char* title, const std::string& engine, const std::string& library) const {
    std::printf("\n%-40s %12s\n", title, "ratio");
    const std::string prefix = engine + "/";
    std::vector<std::pair<std::string, double>> rows;
    for (const auto& [name, t] : times_) {
      if (name.rfind(prefix, 0) != 0) continue;
      auto it = times_.find(library + "/" + name.substr(prefix.size()));
      if (it == times_.end() || it->second <= 0) continue;
      rows.emplace_back(name.substr(prefix.size()), t / it->second);
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return NumericLess(a.first, b.first); });
    for (const auto& [args, ratio] : rows) std::printf("%-40s %12.2f\n", args.c_str(), ratio);
  }

  // Compares runs of digits by their value and everything else by character.
  static bool NumericLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
      if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
        size_t ie = i, je = j;
        while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
        while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
        const std::string x = a.substr(i, ie - i), y = b.substr(j, je - j);
        if (x.size() != y.size()) return x.size() < y.size();  // no leading zeros in sizes
        if (x != y) return x < y;
        i = ie, j = je;
        continue;
      }
      if (a[i] != b[j]) return a[i] < b[j];
      ++i, ++j;
    }
    return a.size() - i < b.size() - j;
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
