// Loading and resolving a tool file: the container reader alone, LoadLibrary with FreeLibrary
// (the code comes from the cache), and name, ordinal and string look-ups on a loaded module.
// The plain dlopen/dlclose of the same ELF object runs beside them as the floor that the
// container's cost adds to.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dxne/container.h"
#include "dxwin/kernel_hooks.h"
#include "windows.h"

namespace {

const std::string kProbe = std::string(DX_TEST_TOOL_DIR) + "/probe.dxt";

// Copies the file's bytes unchanged through a binary stream. A path that cannot be opened gives an
// empty vector, with no exception.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string t = s.str();
  return std::vector<uint8_t>(t.begin(), t.end());
}

// Points DXHOST_HOME at a scratch directory. The static initialiser creates it once, at the first
// call; setenv runs at each call and replaces an inherited value. The benchmarks that load the
// probe call this before LoadLibrary.
void UseScratchHome() {
  static const std::string home = [] {
    std::string h = (std::filesystem::temp_directory_path() / "dx_bench_toolfile").string();
    std::filesystem::create_directories(h);
    return h;
  }();
  setenv("DXHOST_HOME", home.c_str(), 1);
}

void BM_ReadContainer(benchmark::State& state) {
  // Read once, before the loop, so that the timing leaves out disk access.
  std::vector<uint8_t> file = ReadFile(kProbe);
  for (auto _ : state) {
    dxne::Container c;
    benchmark::DoNotOptimize(dxne::ReadContainer(file, c, true));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_ReadContainer);

void BM_LoadLibraryFreeLibrary(benchmark::State& state) {
  UseScratchHome();
  for (auto _ : state) {
    HINSTANCE h = LoadLibrary(kProbe.c_str());
    // A failed load returns an error code below HINSTANCE_ERROR, so a test against zero would let
    // a code such as 2 pass as a handle.
    if (h < HINSTANCE_ERROR) {
      state.SkipWithError(dxwin::LastLoadLibraryError().c_str());
      break;
    }
    FreeLibrary(h);
  }
}
BENCHMARK(BM_LoadLibraryFreeLibrary);

void BM_DlopenDlcloseBaseline(benchmark::State& state) {
  UseScratchHome();
  HINSTANCE h = LoadLibrary(kProbe.c_str());
  // The path is taken and the file copied while the module is still loaded. The copy is a file of
  // its own, so dlopen maps a separate object, not one already in the process.
  std::string code = h >= HINSTANCE_ERROR ? dxwin::LoadedModules().at(0).codePath : std::string();
  std::string copy = code + ".bench.so";
  std::filesystem::copy_file(code, copy, std::filesystem::copy_options::overwrite_existing);
  FreeLibrary(h);
  for (auto _ : state) {
    void* dl = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
      state.SkipWithError("dlopen failed");
      break;
    }
    dlclose(dl);
  }
}
BENCHMARK(BM_DlopenDlcloseBaseline);

void BM_GetProcAddress(benchmark::State& state) {
  UseScratchHome();
  HINSTANCE h = LoadLibrary(kProbe.c_str());
  // Argument 0 times the look-up by name, 1 the look-up by ordinal.
  bool byName = state.range(0) == 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(byName ? GetProcAddress(h, "_TOOLMAIN") : GetProcAddress(h, MAKEINTRESOURCE(1)));
  FreeLibrary(h);
  state.SetLabel(byName ? "by name" : "by ordinal");
}
BENCHMARK(BM_GetProcAddress)->Arg(0)->Arg(1);

void BM_FindResourceAndLoadString(benchmark::State& state) {
  UseScratchHome();
  HINSTANCE h = LoadLibrary(kProbe.c_str());
  char buf[64];
  for (auto _ : state) {
    // A pass makes three look-ups, so the reported time is their sum.
    benchmark::DoNotOptimize(FindResource(h, "PROBEDLG", RT_DIALOG));
    benchmark::DoNotOptimize(FindResource(h, MAKEINTRESOURCE(1), "TLST"));
    benchmark::DoNotOptimize(LoadString(h, 100, buf, sizeof buf));
  }
  FreeLibrary(h);
}
BENCHMARK(BM_FindResourceAndLoadString);

}  // namespace

BENCHMARK_MAIN();
