// Macro set files of 100, 400 and 1,000 masters (each a rectangle with its 16 bytes of data)
// read back: the macro tool's ReadMacroSetFile through the host's file and memory services, then
// HostMacroFileOp322 building the masters into a group (disposed again), beside the standard
// library reading the same file and copying its blocks into vectors. After the runs: the time
// per master and the set's time as a multiple of the vector's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "dxwin/kernel_hooks.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "macro_set.h"
#include "shapehub/element_list.h"

namespace {

std::unique_ptr<hostapp::Host> g_host;

std::string SetFile(int n) { return "/tmp/bench_macroset_" + std::to_string(::getpid()) + "_" + std::to_string(n) + ".mcr"; }

// A document whose set holds n rectangles, written to the file.
bool WriteSet(int n) {
  g_host->CloseDocument();
  g_host->NewDocument();
  dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  const auto list = static_cast<int16_t>(HostGetValueShort(HV_MACRO_LIST));
  for (int i = 0; i < n; ++i) {
    const int16_t m = HostNewObject();
    if (m <= 2) return false;
    HostGetObjectHeader(m)->kind = OBJ_RECT;
    const LongRect r{0, 0, (10 + i) << 16, 40 << 16};
    HostSetObjectData(m, &r, sizeof r);
    HostSetObjectBounds(&r, m);
    HostUnlinkObject(m);
    HostInsertIntoGroup(list, m, 1);
  }
  HostHandle a = HostNewHandle(0);
  const HostHandle b = HostNewHandle(0);
  HostSetValueLong(HV_274, static_cast<int32_t>(b));
  bool ok = HostMacroFileOp323(list, &a) == 0;
  const HFILE file = dxwin::FileOpen(SetFile(n), dxwin::FileMode::ReadWrite, true);
  ok = ok && file != HFILE_ERROR &&
       macros::WriteMacroSetToFile(static_cast<int16_t>(file), a, reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT))) == 0;
  HostFreeHandle(static_cast<HostHandle>(HostGetValueLong(HV_274)));
  HostSetValueLong(HV_274, 0);
  HostFreeHandle(a);
  return ok;
}

void LoadSet(benchmark::State& state) {
  const int n = int(state.range(0));
  if (!WriteSet(n)) {
    state.SkipWithError("the set was not written");
    return;
  }
  for (auto _ : state) {
    int16_t file = -1;
    HostFileOpen(SetFile(n).c_str(), 0, &file);
    HostHandle names = 0;
    HostElementList* pending = nullptr;
    const HostHandle a = macros::ReadMacroSetFile(file, &names, &pending);
    const int16_t g = HostNewObject();
    HostSetObjectKind(OBJ_GROUP, g);
    HostUnlinkObject(g);
    int16_t added = 0;
    if (!a || HostMacroFileOp322(a, g, &added) != 0 || added != n) state.SkipWithError("the set did not load");
    state.PauseTiming();
    HostDisposeObject(g);
    if (a) HostFreeHandle(a);
    if (names) HostFreeHandle(names);
    if (const auto b = static_cast<HostHandle>(HostGetValueLong(HV_274))) HostFreeHandle(b);
    HostSetValueLong(HV_274, 0);
    if (pending) ElementCall<HEL_DESTROY>(pending)(pending);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The same file read by the standard library, its blocks and names copied into vectors.
void ReadVector(benchmark::State& state) {
  const int n = int(state.range(0));
  if (!WriteSet(n)) {
    state.SkipWithError("the set was not written");
    return;
  }
  for (auto _ : state) {
    std::ifstream in(SetFile(n), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    int32_t lengths[2] = {};
    std::memcpy(lengths, bytes.data(), 8);
    std::vector<uint8_t> a(bytes.begin() + 8, bytes.begin() + 8 + lengths[0]);
    std::vector<uint8_t> b(bytes.begin() + 8 + lengths[0], bytes.begin() + 8 + lengths[0] + lengths[1]);
    std::vector<uint8_t> names(bytes.begin() + 8 + lengths[0] + lengths[1], bytes.end() - 4);
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::DoNotOptimize(names.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

class Reporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const {
    std::printf("\nTime per master (ns) and the set's time as a multiple of the vector's:\n");
    std::printf("%-8s %12s %12s %10s\n", "masters", "load", "vector", "load/vec");
    for (int n : {100, 400, 1000}) {
      std::string suffix = "/" + std::to_string(n);
      auto l = times_.find("LoadSet" + suffix), v = times_.find("ReadVector" + suffix);
      if (l == times_.end() || v == times_.end() || v->second <= 0) continue;
      double k = 1e3 / n;
      std::printf("%-8d %12.1f %12.1f %10.2f\n", n, l->second * k, v->second * k, l->second / v->second);
    }
  }
};

}  // namespace

BENCHMARK(LoadSet)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadVector)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  g_host = dxbench::StartBenchHost("bench_macroset");
  if (!g_host) return 1;
  Reporter reporter;
  int status = dxbench::RunAndPrintRatios(argc, argv, reporter);
  for (int n : {100, 400, 1000}) std::remove(SetFile(n).c_str());
  g_host->Shutdown();
  return status;
}
