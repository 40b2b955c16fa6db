// Word checks per second: 2,000 words of running text, half taken from the system word list
// (some capitalised, some with punctuation), half misspelt by a letter changed, dropped or
// doubled, checked by the speller's engine on the dictionary built from that list (the main list
// read through the block cache, or held in memory; with the learned-word cache as the engine
// keeps it, or with the user list marked full so every found word is searched in the main list
// again), and by Hunspell's spell() with its en_US dictionary on the same words. After the runs
// a table gives the engine's time as a multiple of Hunspell's.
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
#include "speller_engine.h"

namespace {

std::vector<std::string> Words() {
  std::ifstream in(SPELLER_WORDLIST);
  std::vector<std::string> list;
  for (std::string w; std::getline(in, w);) {
    bool ascii = w.size() > 2;
    for (char c : w) ascii = ascii && c > 32 && c < 127 && c != '\'';
    if (ascii) list.push_back(w);
  }
  std::mt19937 random(67);
  std::vector<std::string> words;
  for (int i = 0; i < 2000 && !list.empty(); ++i) {
    std::string w = list[random() % list.size()];
    if (i % 2) {
      size_t at = 1 + random() % (w.size() - 1);
      switch (random() % 3) {
        case 0: w[at] = char('a' + (w[at] - 'a' + 7) % 26); break;
        case 1: w.erase(at, 1); break;
        default: w.insert(at, 1, w[at]); break;
      }
    } else if (i % 10 == 4) {
      w += ",";
    } else if (i % 10 == 8 && w[0] >= 'a' && w[0] <= 'z') {
      w[0] = char(w[0] - 32);
    }
    words.push_back(w);
  }
  return words;
}

const std::vector<std::string>& TheWords() {
  static const std::vector<std::string> words = Words();
  return words;
}

void Speller_(benchmark::State& state, bool inMemory, bool learn) {
  speller::Engine engine;
  if (!engine.Reset() || engine.OpenDictionary(SPELLER_DICTIONARY) != 0 ||
      engine.OpenUserEnvironment(SPELLER_USER_ENV) != 0 || (inMemory && !engine.LoadMainList())) {
    state.SkipWithError("the speller's dictionary did not open");
    engine.Close(true);
    return;
  }
  if (!learn) engine.Header()->userListFull = 1;
  engine.ResetReadCount();
  int64_t accepted = 0;
  for (auto _ : state) {
    for (const std::string& w : TheWords())
      accepted += engine.Check(reinterpret_cast<const uint8_t*>(w.data()), int(w.size())) >= 0;
  }
  benchmark::DoNotOptimize(accepted);
  state.SetItemsProcessed(state.iterations() * int64_t(TheWords().size()));
  state.counters["accepted"] = double(accepted) / double(state.iterations());
  // Block reads through the one-block cache per check (each a seek and a read of the file).
  state.counters["reads"] = double(engine.BlockReads()) / double(state.iterations() * int64_t(TheWords().size()));
  engine.Close(true);
}

void Hunspell_(benchmark::State& state) {
  static Hunspell hunspell("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
  int64_t accepted = 0;
  for (auto _ : state) {
    for (const std::string& w : TheWords()) {
      // Hunspell takes the word without the punctuation of running text.
      std::string bare = w.back() == ',' ? w.substr(0, w.size() - 1) : w;
      accepted += hunspell.spell(bare);
    }
  }
  benchmark::DoNotOptimize(accepted);
  state.SetItemsProcessed(state.iterations() * int64_t(TheWords().size()));
  state.counters["accepted"] = double(accepted) / double(state.iterations());
}

BENCHMARK_CAPTURE(Speller_, file, false, true)->Name("Speller/file");
BENCHMARK_CAPTURE(Speller_, memory, true, true)->Name("Speller/memory");
BENCHMARK_CAPTURE(Speller_, file_nolearn, false, false)->Name("Speller/file_unlearned");
BENCHMARK_CAPTURE(Speller_, memory_nolearn, true, false)->Name("Speller/memory_unlearned");
BENCHMARK(Hunspell_)->Name("Hunspell/file");
BENCHMARK(Hunspell_)->Name("Hunspell/memory");
BENCHMARK(Hunspell_)->Name("Hunspell/file_unlearned");
BENCHMARK(Hunspell_)->Name("Hunspell/memory_unlearned");

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<hostapp::Host> host = dxbench::StartBenchHost("bench_speller");
  if (!host) return 2;
  dxbench::PairedReporter reporter("speller word checks / Hunspell's", "Speller", "Hunspell");
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
