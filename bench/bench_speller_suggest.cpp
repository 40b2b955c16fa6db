// Suggestions per second: 300 one-edit misspellings (a letter changed, dropped, doubled or two
// swapped) of words of the system word list that neither speller accepts, suggested by the
// speller's passes on the dictionary built from that list (main list in memory) and by
// Hunspell's suggest() with its en_US dictionary on the same words. Before the runs it prints,
// for both, how often the intended word is among the first five suggestions; after them the
// speller's time as a multiple of Hunspell's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <hunspell/hunspell.hxx>

#include "bench_host.h"
#include "bench_ratios.h"
#include "speller_suggest.h"

namespace {

struct Misspelling {
  std::string wrong, intended;
};

Hunspell& TheHunspell() {
  static Hunspell hunspell("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
  return hunspell;
}

struct Speller {
  speller::Engine engine;
  HostHandle list = 0;
  bool open = false;
  Speller() {
    open = engine.Reset() && engine.OpenDictionary(SPELLER_DICTIONARY) == 0 &&
           engine.OpenUserEnvironment(SPELLER_USER_ENV) == 0 && engine.LoadMainList();
    list = speller::Allocate(256);
  }
  ~Speller() {
    if (list) HostFreeHandle(list);
    engine.Close(true);
  }
  std::vector<std::string> Suggest(const std::string& w) {
    speller::Suggester s(engine);
    s.Suggest(reinterpret_cast<const uint8_t*>(w.data()), int(w.size()), list);
    std::vector<std::string> out;
    const char* b = static_cast<const char*>(HostLockHandle(list));
    std::string current;
    for (int32_t i = 0; i + 1 < HostGetHandleSize(list); ++i) {
      if (b[i] == '\r') out.push_back(std::move(current)), current.clear();
      else current += b[i];
    }
    return out;
  }
};

std::vector<Misspelling> Make(Speller& sp) {
  std::ifstream in(SPELLER_WORDLIST);
  std::vector<std::string> list;
  for (std::string w; std::getline(in, w);) {
    bool plain = w.size() > 3;
    for (char c : w) plain = plain && c >= 'a' && c <= 'z';
    if (plain) list.push_back(w);
  }
  std::mt19937 random(70);
  std::vector<Misspelling> words;
  while (words.size() < 300 && !list.empty()) {
    const std::string w = list[random() % list.size()];
    std::string m = w;
    const size_t at = 1 + random() % (w.size() - 2);
    switch (words.size() % 4) {
      case 0: m[at] = char('a' + (m[at] - 'a' + 1 + random() % 25) % 26); break;
      case 1: m.erase(at, 1); break;
      case 2: m.insert(at, 1, m[at]); break;
      default: std::swap(m[at], m[at + 1]); break;
    }
    if (m == w || TheHunspell().spell(m) ||
        sp.engine.Check(reinterpret_cast<const uint8_t*>(m.data()), int(m.size())) > 0)
      continue;
    words.push_back({m, w});
  }
  return words;
}

// Made on first use, ended before the host stops.
std::unique_ptr<Speller>& SpellerSlot() {
  static std::unique_ptr<Speller> sp;
  return sp;
}
Speller& TheSpeller() {
  if (!SpellerSlot()) SpellerSlot() = std::make_unique<Speller>();
  return *SpellerSlot();
}

const std::vector<Misspelling>& TheWords() {
  static const std::vector<Misspelling> words = Make(TheSpeller());
  return words;
}

bool InFirstFive(const std::vector<std::string>& s, const std::string& w) {
  for (size_t i = 0; i < s.size() && i < 5; ++i)
    if (s[i] == w) return true;
  return false;
}

void Speller_(benchmark::State& state) {
  Speller& sp = TheSpeller();
  if (!sp.open) {
    state.SkipWithError("the speller's dictionary did not open");
    return;
  }
  int64_t found = 0;
  for (auto _ : state)
    for (const Misspelling& m : TheWords()) found += int64_t(sp.Suggest(m.wrong).size());
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * int64_t(TheWords().size()));
}

void Hunspell_(benchmark::State& state) {
  int64_t found = 0;
  for (auto _ : state)
    for (const Misspelling& m : TheWords()) found += int64_t(TheHunspell().suggest(m.wrong).size());
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * int64_t(TheWords().size()));
}

BENCHMARK(Speller_)->Name("Speller/suggest")->Unit(benchmark::kMillisecond);
BENCHMARK(Hunspell_)->Name("Hunspell/suggest")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<hostapp::Host> host = dxbench::StartBenchHost("bench_speller_suggest");
  if (!host) return 2;
  int speller = 0, hunspell = 0;
  for (const Misspelling& m : TheWords()) {
    speller += InFirstFive(TheSpeller().Suggest(m.wrong), m.intended);
    hunspell += InFirstFive(TheHunspell().suggest(m.wrong), m.intended);
  }
  std::printf("%zu misspellings; intended word among the first five: speller %d, Hunspell %d\n",
              TheWords().size(), speller, hunspell);
  dxbench::PairedReporter reporter("speller suggestions / Hunspell's", "Speller", "Hunspell");
  const int result = dxbench::RunAndPrintRatios(argc, argv, reporter);
  SpellerSlot().reset();
  return result;
}
