// A Top - Bottom and a Circular gradient over a 1000 x 1000 rectangle drawn through the headless
// host into a 1000 x 1000 picture (a printer's device context: cyan 0 to full, 256 bands; the
// bands are masked by exclusive-or as on any raster device), beside cairo's linear and radial
// gradient fill of the same rectangle on an image surface. The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench_host.h"
#include "bench_ratios.h"
#include "dxwin/gdi_record.h"
#include "fill_objects.h"
#include "gradient_draw.h"
#include "gradient_record.h"
#include "host/services.h"
#include "hostapp/host.h"
#include "windows.h"

namespace {

hostapp::Host* g_host = nullptr;

// A rectangle of 1000 x 1000 units with a gradient of `method` from no cyan to full cyan.
int16_t GradientObject(int16_t method) {
  LongRect r{0, 0, 1000 << 16, 1000 << 16};
  ObjectNumber o = g_host->CreateObject(OBJ_RECT, r);
  int16_t f = fills::NewFillObject(o, rampfill::kSignature, fills::FillReference::kLinkedObject);
  HostSetObjectBounds(&r, f);
  rampfill::GradientRecord rec{};
  uint16_t from[4] = {0, 0, 0, 0}, to[4] = {65535, 0, 0, 0};
  HostColorOp141(from, &rec.start);
  HostColorOp141(to, &rec.end);
  rec.method = method;
  rec.usingMode = rampfill::kRgbColors;
  rec.centre = rampfill::kObjectCenter;
  rec.rate = rampfill::kConstant;
  HostSetObjectData(f, &rec, sizeof rec);
  return f;
}

void Host_(benchmark::State& state) {
  g_host->NewDocument();
  int16_t fill = GradientObject(static_cast<int16_t>(state.range(0)));
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bitmap = CreateBitmap(1000, 1000, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  dxwin::SetDeviceCaps(dc, TECHNOLOGY, DT_RASPRINTER);
  for (auto _ : state) {
    PatBlt(dc, 0, 0, 1000, 1000, WHITENESS);
    HostBeginDrawInDC(dc, 1, 1);
    rampfill::DrawFillObject(fill, false);
    HostEndDrawInDC(1);
    benchmark::DoNotOptimize(GetPixel(dc, 500, 500));
    dxwin::ClearGdiCalls();
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

void Cairo_(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 1000);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* pattern = state.range(0) == rampfill::kTopBottom
                                 ? cairo_pattern_create_linear(0, 0, 0, 1000)
                                 : cairo_pattern_create_radial(500, 500, 0, 500, 500, 707.1);
  cairo_pattern_add_color_stop_rgb(pattern, 0, 1, 1, 1);
  cairo_pattern_add_color_stop_rgb(pattern, 1, 0, 1, 1);
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_rectangle(cr, 0, 0, 1000, 1000);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[2000 * 1000 + 2000]);
  }
  cairo_pattern_destroy(pattern);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

BENCHMARK(Host_)->Arg(rampfill::kTopBottom)->Arg(rampfill::kCircular)->ArgName("method")->Name("HostGradient")->Unit(benchmark::kMillisecond);
BENCHMARK(Cairo_)->Arg(rampfill::kTopBottom)->Arg(rampfill::kCircular)->ArgName("method")->Name("CairoGradient")->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<hostapp::Host> host = dxbench::StartBenchHost("bench_gradient");
  if (!host) return 2;
  g_host = host.get();
  dxbench::PairedReporter reporter("host time / cairo time (1: Top - Bottom, 5: Circular)", "HostGradient", "CairoGradient");
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
