// Repainting what the window shows of a hatch far larger than the window: a 30,000 x 20,000
// rectangle hatched from the attribute palette's pattern pop-up through the hatch tool and the
// real host, its line dashed {3, 2} (or left solid), rendered at zoom 0.4 scrolled into the middle
// (the window shows under 1% of it); beside cairo stroking the same pieces with the same dash
// over a surface of the window's size. The ratios are printed at the end: the dashed hatch against
// the solid one, and against cairo.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hatch_bench_host.h"
#include "bench_ratios.h"
#include "hatch_records.h"
#include "host/object.h"
#include "host/services.h"
#include "hostapp/drawing.h"
#include "hostapp/host.h"

namespace {

constexpr int kWidth = 780, kHeight = 560;
constexpr double kZoom = 0.4, kScrollH = 12000, kScrollV = 8000;

dxbench::HatchBench g_bench{"bench_hatchdash", {}, {}};

std::vector<hatch::HatchSegment> g_pieces;  // the fill's pieces, for the peer


hostapp::Host& TheHost() { return g_bench.Host(); }
bool Run(const std::string& script) { return g_bench.Run(script); }

// The rectangle hatched with the store's second pattern, its fill record's dash then set to
// {3, 2} or to none (the pieces do not depend on the dash). False when it could not be made.
bool MakeHatch(bool dashed) {
  char view[96];
  std::snprintf(view, sizeof view, "view %g %g %g\n", kZoom, kScrollH, kScrollV);
  if (!Run(std::string("document\n") + view + "create rect 0 0 30000 20000\npick 3\npopup 11 2\n")) return false;
  for (ObjectNumber o = 1; o < 64; ++o) {
    const ObjectHeader* h = HostGetObjectHeader(o);
    const auto* data = static_cast<const uint8_t*>(HostGetObjectData(o));
    if (!h || !data || h->kind != OBJ_TOOL || h->kindLong < static_cast<int32_t>(hatch::kFillHeadSize)) continue;
    std::vector<uint8_t> bytes(data, data + h->kindLong);
    hatch::HatchFillHead head;
    std::memcpy(&head, bytes.data(), sizeof head);
    head.dash = DashRecord{};
    if (dashed) {
      head.dash.count = 2;
      head.dash.lengths[0] = 3 * 65536;
      head.dash.lengths[1] = 2 * 65536;
    }
    std::memcpy(bytes.data(), &head, sizeof head);
    g_pieces.resize(static_cast<size_t>(hatch::SegmentsHeld(bytes.data(), bytes.size())));
    std::memcpy(g_pieces.data(), bytes.data() + hatch::kFillHeadSize, g_pieces.size() * sizeof(hatch::HatchSegment));
    TheHost().SetObjectData(o, bytes.data(), bytes.size());
    return true;
  }
  return false;
}

void Repaint(benchmark::State& state, bool dashed) {
  if (!MakeHatch(dashed)) return state.SkipWithError("the hatch was not applied");
  const std::string path = g_bench.dir + "/window.png";
  for (auto _ : state) {
    std::string error;
    if (!hostapp::RenderToPng(TheHost(), path, kWidth, kHeight, &error)) return state.SkipWithError(error.c_str());
  }
  state.counters["pieces"] = static_cast<double>(g_pieces.size());
}

void HostDashedHatch(benchmark::State& state) { Repaint(state, true); }
void HostSolidHatch(benchmark::State& state) { Repaint(state, false); }

// The peer: the same pieces, mapped to the window as the host maps them, stroked by cairo one
// path a piece with the dash {3, 2} in pixels of the zoom, on a white surface of the window's size.
void CairoDashedHatch(benchmark::State& state) {
  if (g_pieces.empty() && !MakeHatch(true)) return state.SkipWithError("the hatch was not applied");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_line_width(cr, 1.0);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);  // the host's lines are unsmoothed
  const double dash[2] = {3 * kZoom, 2 * kZoom};
  cairo_set_dash(cr, dash, 2, 0);
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const hatch::HatchSegment& s : g_pieces) {
      cairo_move_to(cr, (s.h1 / 65536.0 - kScrollH) * kZoom, (s.v1 / 65536.0 - kScrollV) * kZoom);
      cairo_line_to(cr, (s.h2 / 65536.0 - kScrollH) * kZoom, (s.v2 / 65536.0 - kScrollV) * kZoom);
      cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[4 * kWidth * (kHeight / 2) + 4 * (kWidth / 2)]);
  }
  state.counters["pieces"] = static_cast<double>(g_pieces.size());
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

BENCHMARK(HostSolidHatch)->Arg(40)->Name("HostSolidHatch")->Unit(benchmark::kMillisecond);
BENCHMARK(HostDashedHatch)->Arg(40)->Name("HostDashedHatch")->Unit(benchmark::kMillisecond);
BENCHMARK(CairoDashedHatch)->Arg(40)->Name("CairoDashedHatch")->Unit(benchmark::kMillisecond);

// Two tables: the dashed hatch against the solid one, and against cairo.
class Reporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const {
    PrintPairedRatios("dashed hatch / solid hatch (zoom x 100)", "HostDashedHatch", "HostSolidHatch");
    PrintPairedRatios("dashed hatch / cairo dashing the pieces", "HostDashedHatch", "CairoDashedHatch");
  }
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  const int status = dxbench::RunAndPrintRatios(argc, argv, reporter);
  g_bench.host.reset();
  return status;
}
