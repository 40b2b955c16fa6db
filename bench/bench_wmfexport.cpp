// The metafile export of a drawing of n objects (rectangles, ovals and lines in turn, each with a
// pen) through the real host (the driver, LINKHOST rendering through the host's pipeline into the
// recording DC, the placeable header), beside cairo's SVG surface writing the same shapes, each
// stroked, to a file: both record vector shapes into a file format. The drawing is made once.
#include <benchmark/benchmark.h>

#include <cairo-svg.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench_host.h"
#include "bench_ratios.h"
#include "cairo_shapes.h"
#include "host/fourcc.h"
#include "hostapp/fileio.h"
#include "hostapp/host.h"

namespace {

struct Setup : dxbench::ToolBench {
  int64_t objects = -1;
};

Setup& TheSetup() {
  static Setup s{dxbench::StartToolBench("bench_wmfexport", WMFPORT_FILE, "wmfport.dxt", FourCC("wmft"))};
  return s;
}

// Object i's box.
void BoxOf(int64_t i, int* x, int* y) { dxbench::ShapeBox(i, 50, 7000, x, y); }

void MakeDrawing(Setup& s, int64_t n) {
  if (s.objects == n) return;
  dxbench::MakeShapeDrawing(*s.host, n, 50, 7000);
  s.objects = n;
}

void BM_WmfExport(benchmark::State& state) {
  Setup& s = TheSetup();
  MakeDrawing(s, state.range(0));
  const std::string file = s.dir + "/out.wmf";
  for (auto _ : state) {
    hostapp::FileIoOutcome r = hostapp::ExportFile(*s.host, s.tool, file);
    if (r.reply != 0) state.SkipWithError("the export failed");
  }
}

void BM_CairoSvg(benchmark::State& state) {
  Setup& s = TheSetup();
  const std::string file = s.dir + "/out.svg";
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_svg_surface_create(file.c_str(), 1000, 7000);
    cairo_t* cr = cairo_create(surface);
    dxbench::DrawCairoShapes(cr, state.range(0), BoxOf);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
}

BENCHMARK(BM_WmfExport)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoSvg)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

class WmfExportReporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const { PrintPairedRatios("metafile export / cairo's SVG", "BM_WmfExport", "BM_CairoSvg"); }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  WmfExportReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
