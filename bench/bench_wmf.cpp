// The import of a metafile of n records (a line every four records: a move, a line, a background
// colour and a raster operation) through the real host (the driver, the tool's reader, the object
// builder), beside libwmf scanning the same file (reading every record and working out the
// picture's bounds, its first pass before any drawing). The document is emptied between runs,
// outside the timing.
#include <benchmark/benchmark.h>

#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "host/fourcc.h"
#include "hostapp/fileio.h"
#include "hostapp/host.h"

namespace {

using Setup = dxbench::ToolBench;

Setup& TheSetup() {
  static Setup s = dxbench::StartToolBench("bench_wmf", WMFPORT_FILE, "wmfport.dxt", FourCC("wmft"));
  return s;
}

void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<int>(v & 0xFFFF));
  Put16(out, static_cast<int>(v >> 16));
}
void Record(std::vector<uint8_t>& out, int function, std::initializer_list<int> words) {
  Put32(out, static_cast<uint32_t>(3 + words.size()));
  Put16(out, function);
  for (int w : words) Put16(out, w);
}

// A placeable metafile of `records` records at 72 units per inch.
std::string MetafileOf(const std::string& dir, int64_t records) {
  std::vector<uint8_t> body;
  for (int64_t i = 0; i < records; ++i) {
    const int x = static_cast<int>(i / 4 % 200) * 10, y = static_cast<int>(i / 800) * 10 % 7000;
    switch (i % 4) {
      case 0: Record(body, 0x0214, {y, x}); break;                      // MOVETO
      case 1: Record(body, 0x0213, {y + 8, x + 8}); break;              // LINETO
      case 2: Record(body, 0x0201, {static_cast<int>(i & 0xFF), 0}); break;  // SETBKCOLOR
      default: Record(body, 0x0104, {13}); break;                       // SETROP2
    }
  }
  Record(body, 0, {});
  std::vector<uint8_t> out;
  const int box[4] = {0, 0, 2000, 7000};
  Put32(out, 0x9AC6CDD7);
  Put16(out, 0);
  for (int b : box) Put16(out, b);
  Put16(out, 72);
  Put32(out, 0);
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(out[i] | out[i + 1] << 8);
  Put16(out, sum);
  Put16(out, 1);
  Put16(out, 9);
  Put16(out, 0x0300);
  Put32(out, static_cast<uint32_t>(9 + body.size() / 2));
  Put16(out, 0);
  Put32(out, 5);
  Put16(out, 0);
  out.insert(out.end(), body.begin(), body.end());
  const std::string file = dir + "/records" + std::to_string(records) + ".wmf";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return file;
}

void BM_WmfImport(benchmark::State& state) {
  Setup& s = TheSetup();
  const std::string file = MetafileOf(s.dir, state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    s.host->CloseDocument();
    s.host->NewDocument();
    state.ResumeTiming();
    hostapp::FileIoOutcome r = hostapp::ImportFile(*s.host, s.tool, file);
    if (r.reply != 0) state.SkipWithError("the import failed");
  }
  state.counters["per_record_us"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_LibwmfScan(benchmark::State& state) {
  Setup& s = TheSetup();
  const std::string file = MetafileOf(s.dir, state.range(0));
  for (auto _ : state) {
    wmfAPI* api = nullptr;
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    // The scan needs a device layer set up, though it draws nothing: the SVG one.
    options.function = wmf_svg_function;
    if (wmf_api_create(&api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL, &options) != wmf_E_None) {
      state.SkipWithError("libwmf did not start");
      break;
    }
    wmfD_Rect bounds;
    if (wmf_file_open(api, file.c_str()) != wmf_E_None || wmf_scan(api, 0, &bounds) != wmf_E_None)
      state.SkipWithError("libwmf did not read the file");
    benchmark::DoNotOptimize(bounds);
    wmf_file_close(api);
    wmf_api_destroy(api);
  }
}

BENCHMARK(BM_WmfImport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibwmfScan)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

class WmfReporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const { PrintPairedRatios("metafile import / libwmf's scan", "BM_WmfImport", "BM_LibwmfScan"); }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  WmfReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
