// Search & Replace's match over the texts of a drawing (200 text objects of generated words, made
// in the real host and read back as the tool reads them), every occurrence of a word counted:
// without Match Case beside Boost's ifind_first on the same texts, with Match Case beside the
// standard library's Boyer-Moore-Horspool searcher.
#include <benchmark/benchmark.h>

#include <boost/algorithm/string/find.hpp>
#include <functional>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "findswap_core.h"
#include "hostapp/text.h"
#include "text_tools.h"

namespace {

hostapp::Host* g_host = nullptr;
std::vector<std::string> g_texts;
const std::string kFind = "draxel";

// Texts of words from a small vocabulary, one in forty the find text in some case.
void MakeDrawing(int objects, int words) {
  static const char* kVocabulary[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "drawing",
                                      "text", "layer", "group", "Draxel", "DRAXEL", "draxels", "raxel"};
  uint32_t seed = 12345;
  for (int o = 0; o < objects; ++o) {
    const ObjectNumber t = hostapp::CreateTextObject(*g_host, LongRect{0, 0, 10 << 16, 400 << 16});
    std::string s;
    for (int w = 0; w < words; ++w) {
      seed = seed * 1103515245u + 12345u;
      s += kVocabulary[(seed >> 16) % 16];
      s += (seed >> 8) % 9 == 0 ? ". " : " ";
    }
    hostapp::EditTextObject(*g_host, t);
    hostapp::TypeText(*g_host, s);
    hostapp::EndTextEdit(*g_host);
  }
  texttools::ObjectList list;
  texttools::CollectDocument(&list);
  for (int32_t i = 0; i < list.count; ++i) g_texts.push_back(texttools::StoredText(list.at(i)));
  texttools::FreeList(&list);
}

int CountFindIn(int options) {
  int n = 0;
  for (const std::string& t : g_texts) {
    const auto* p = reinterpret_cast<const uint8_t*>(t.data());
    for (int32_t at = 0;;) {
      const int32_t hit = findswap::FindIn(p, static_cast<int32_t>(t.size()), at,
                                           reinterpret_cast<const uint8_t*>(kFind.data()), static_cast<int>(kFind.size()), options);
      if (hit < 0) break;
      ++n;
      at = hit + static_cast<int32_t>(kFind.size());
    }
  }
  return n;
}

void FindInFolded(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CountFindIn(0));
  state.counters["found"] = CountFindIn(0);
}

void BoostIFind(benchmark::State& state) {
  auto count = [] {
    int n = 0;
    for (const std::string& t : g_texts) {
      auto from = t.begin();
      for (;;) {
        const boost::iterator_range<std::string::const_iterator> rest(from, t.end());
        const boost::iterator_range<std::string::const_iterator> r = boost::algorithm::ifind_first(rest, kFind);
        if (r.empty()) break;
        ++n;
        from = r.end();
      }
    }
    return n;
  };
  for (auto _ : state) benchmark::DoNotOptimize(count());
  state.counters["found"] = count();
}

void FindInCase(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CountFindIn(findswap::kMatchCase));
  state.counters["found"] = CountFindIn(findswap::kMatchCase);
}

void StdHorspool(benchmark::State& state) {
  const std::boyer_moore_horspool_searcher searcher(kFind.begin(), kFind.end());
  auto count = [&] {
    int n = 0;
    for (const std::string& t : g_texts) {
      for (auto from = t.begin();;) {
        auto hit = std::search(from, t.end(), searcher);
        if (hit == t.end()) break;
        ++n;
        from = hit + static_cast<std::ptrdiff_t>(kFind.size());
      }
    }
    return n;
  };
  for (auto _ : state) benchmark::DoNotOptimize(count());
  state.counters["found"] = count();
}

BENCHMARK(FindInFolded)->Name("FindIn/folded")->Unit(benchmark::kMicrosecond);
BENCHMARK(BoostIFind)->Name("Library/folded")->Unit(benchmark::kMicrosecond);
BENCHMARK(FindInCase)->Name("FindIn/case")->Unit(benchmark::kMicrosecond);
BENCHMARK(StdHorspool)->Name("Library/case")->Unit(benchmark::kMicrosecond);

class Reporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const { PrintPairedRatios("FindIn time / library time", "FindIn", "Library"); }
};

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<hostapp::Host> host = dxbench::StartBenchHost("bench_findswap");
  if (!host) return 2;
  g_host = host.get();
  MakeDrawing(200, 200);
  Reporter reporter;
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
