// Converting a stored list of style sets of the other byte order (10, 100 and 1,000 sets):
// through the style-set reader and the real host's HostSwapRecord with the entry template, beside
// Boost.Endian reversing the same fields of the same bytes in place, each name turned from a
// counted string into a zero-terminated one by both. A table after the runs gives the reader's
// time as a multiple of Boost.Endian's.
#include <benchmark/benchmark.h>
#include <boost/endian/conversion.hpp>

#include <cstring>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "style_core.h"

namespace {

using style::StyleSetEntry;
using style::StyleSetListHeader;

// A list of `n` sets as a document of the other byte order stores it.
std::vector<uint8_t> BigEndianList(int n) {
  std::vector<uint8_t> list(sizeof(StyleSetListHeader) + static_cast<size_t>(n) * sizeof(StyleSetEntry), 0);
  list[1] = 1;
  list[2] = static_cast<uint8_t>(n >> 8), list[3] = static_cast<uint8_t>(n);
  for (int i = 0; i < n; ++i) {
    uint8_t* e = list.data() + sizeof(StyleSetListHeader) + static_cast<size_t>(i) * sizeof(StyleSetEntry);
    e[0] = static_cast<uint8_t>((i + 1) >> 8), e[1] = static_cast<uint8_t>(i + 1);
    for (size_t b = 8; b < 68; ++b) e[b] = static_cast<uint8_t>(b * 7 + i);
    e[72] = 9;
    std::memcpy(e + 73, "Heading 1", 9);
  }
  return list;
}

template <typename T>
void Reverse(uint8_t* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  boost::endian::endian_reverse_inplace(v);
  std::memcpy(at, &v, sizeof v);
}

// The same conversion written with Boost.Endian, field by field.
void BoostConvert(uint8_t* list, size_t size) {
  for (size_t at = 0; at < 8; at += 2) Reverse<uint16_t>(list + at);
  uint16_t count;
  std::memcpy(&count, list + 2, 2);
  const size_t held = std::min<size_t>(count, (size - 8) / sizeof(StyleSetEntry));
  for (size_t i = 0; i < held; ++i) {
    uint8_t* e = list + 8 + i * sizeof(StyleSetEntry);
    Reverse<uint16_t>(e), Reverse<uint16_t>(e + 2), Reverse<uint32_t>(e + 4);
    uint8_t* r = e + 8;
    for (size_t at : {0, 2, 4, 6, 10, 12, 14, 16, 22, 24, 26, 28, 46, 48, 54}) Reverse<uint16_t>(r + at);
    for (size_t at : {18, 30, 34, 38, 42, 50, 56}) Reverse<uint32_t>(r + at);
    Reverse<uint32_t>(e + 68);
    uint8_t* name = e + 72;
    const size_t n = std::min<size_t>(name[0], style::kNameMax);
    std::memmove(name, name + 1, n);
    name[n] = 0;
  }
}

std::unique_ptr<hostapp::Host>& TheHost() {
  static std::unique_ptr<hostapp::Host> host = dxbench::StartBenchHost("bench_style");
  return host;
}

void Reader(benchmark::State& state) {
  if (!TheHost()) return state.SkipWithError("no host");
  const std::vector<uint8_t> master = BigEndianList(static_cast<int>(state.range(0)));
  std::vector<uint8_t> work = master;
  for (auto _ : state) {
    std::memcpy(work.data(), master.data(), master.size());
    style::ConvertStoredList(work.data(), work.size());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BoostEndian(benchmark::State& state) {
  const std::vector<uint8_t> master = BigEndianList(static_cast<int>(state.range(0)));
  std::vector<uint8_t> work = master;
  for (auto _ : state) {
    std::memcpy(work.data(), master.data(), master.size());
    BoostConvert(work.data(), work.size());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

class Reporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() { PrintPairedRatios("converting a stored list (sets)", "Reader", "BoostEndian"); }
};

}  // namespace

BENCHMARK(Reader)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BoostEndian)->Arg(10)->Arg(100)->Arg(1000);

int main(int argc, char** argv) {
  Reporter reporter;
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
