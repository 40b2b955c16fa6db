// The host's PostScript printer on a drawing of n objects (rectangles, ovals and lines in turn,
// each stroked, as the script's `create` makes them): the print dialog answered, the DSC job with the
// host's procedure set, every primitive as PostScript, the file written. Beside it cairo's
// PostScript surface writes the same shapes, stroked, into a file: both turn vector
// shapes into a PostScript page. The drawing is made once.
#include <benchmark/benchmark.h>

#include <cairo-ps.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench_host.h"
#include "bench_ratios.h"
#include "cairo_shapes.h"
#include "hostapp/host.h"
#include "hostapp/print.h"
#include "windows.h"

namespace {

struct Setup {
  std::unique_ptr<hostapp::Host> host;
  std::string dir;
  int64_t objects = -1;
};

Setup& TheSetup() {
  static Setup s = [] {
    Setup s;
    s.host = dxbench::StartBenchHost("bench_print");
    s.dir = std::string("/tmp/bench_print_out_") + std::to_string(::getpid());
    std::filesystem::create_directories(s.dir);
    return s;
  }();
  return s;
}

// Object i's box.
void BoxOf(int64_t i, int* x, int* y) { dxbench::ShapeBox(i, 30, 780, x, y); }

void MakeDrawing(Setup& s, int64_t n) {
  if (s.objects == n) return;
  dxbench::MakeShapeDrawing(*s.host, n, 30, 780);
  s.objects = n;
}

void BM_HostPostScript(benchmark::State& state) {
  Setup& s = TheSetup();
  MakeDrawing(s, state.range(0));
  std::string out, error;
  if (!hostapp::SetPrinter(*s.host, "postscript", s.dir + "/job.ps", 612, 792, &error)) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    out.clear();
    if (!s.host->RunScript("click 1\nprint\n", &out, &error)) state.SkipWithError(error.c_str());
  }
}

// The page procedure of the stream job: the document drawn through the tables in force.
void DrawPage(LongRect* area, int16_t, int16_t, int32_t*) { HostDrawDocument(area, 1); }

// The writer alone: the job's pages into an output stream the caller opened (as the separation
// writers print into their files), without the dialog and the printer's whole-file replacement.
void BM_HostPostScriptStream(benchmark::State& state) {
  Setup& s = TheSetup();
  MakeDrawing(s, state.range(0));
  std::string error;
  if (!hostapp::SetPrinter(*s.host, "postscript", s.dir + "/job.ps", 612, 792, &error)) state.SkipWithError(error.c_str());
  const std::string file = s.dir + "/stream.ps";
  for (auto _ : state) {
    HFILE f = _lcreat(file.c_str(), 0);
    HostBeginOutputToFile(static_cast<int16_t>(f));
    if (HostPrintPages(0, 0, 1, &DrawPage, 0) != 0) state.SkipWithError("the job failed");
    HostEndOutputToFile();
    _lclose(f);
  }
}

void BM_CairoPostScript(benchmark::State& state) {
  Setup& s = TheSetup();
  const std::string file = s.dir + "/cairo.ps";
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_ps_surface_create(file.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    dxbench::DrawCairoShapes(cr, state.range(0), BoxOf);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
}

BENCHMARK(BM_HostPostScript)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostPostScriptStream)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPostScript)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

class PrintReporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const {
    PrintPairedRatios("host print (dialog, job, file) / cairo", "BM_HostPostScript", "BM_CairoPostScript");
    PrintPairedRatios("host PostScript writer / cairo", "BM_HostPostScriptStream", "BM_CairoPostScript");
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PrintReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
