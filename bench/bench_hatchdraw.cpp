// A hatch as the user gets it: a star polygon of 1,000 and 10,000 vertices (the outlines of
// hatch_shapes.h) hatched with rows from the attribute palette's pattern pop-up through the hatch
// tool and the real host (the tool cuts the lines and stores the pieces), then the document drawn
// into a 1000 x 1000 picture (the outline and its hatch); beside an edge-bucket scanline cutting
// the same family of lines from the same outline, with cairo stroking the pieces and the outline
// on a 1000 x 1000 image surface. The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hatch_bench_host.h"
#include "bench_ratios.h"
#include "hatch_records.h"
#include "hatch_shapes.h"
#include "host/object.h"
#include "host/services.h"
#include "hostapp/drawing.h"
#include "hostapp/host.h"
#include "windows.h"

namespace {

dxbench::HatchBench g_bench{"bench_hatchdraw", {}, {}};

hostapp::Host& TheHost() { return g_bench.Host(); }
bool Run(const std::string& script) { return g_bench.Run(script); }

// The star as a polygon object of the document (what the script's `polygon` makes).
void MakeStar(hostapp::Host& host, const hatch::Shape& star) {
  const size_t n = star.points.size() + 1;  // closed: the first point again at the end
  std::vector<uint8_t> data(8 + 8 * n, 0);
  const auto count = static_cast<int32_t>(n);
  std::memcpy(data.data() + 4, &count, sizeof count);
  for (size_t i = 0; i < n; ++i) std::memcpy(data.data() + 8 + 8 * i, &star.points[i % star.points.size()], sizeof(LongPt));
  const ObjectNumber object = host.CreateObject(OBJ_POLYGON, star.box);
  host.SetObjectData(object, data.data(), data.size());
}

// The store's second pattern, the one `popup 11 2` applies: read back from the fill record the
// tool made, so the scanline cuts the very same family.
struct Family {
  hatch::HatchGeometry geometry{};
  int pieces = 0;
};
Family g_family;

Family FamilyOfTheFill() {
  Family f;
  for (ObjectNumber o = 1; o < 64; ++o) {
    const ObjectHeader* h = HostGetObjectHeader(o);
    const auto* data = static_cast<const uint8_t*>(HostGetObjectData(o));
    if (!h || !data || h->kind != OBJ_TOOL || h->kindLong < static_cast<int32_t>(hatch::kFillHeadSize)) continue;
    hatch::HatchFillHead head;
    std::memcpy(&head, data, sizeof head);
    f.geometry = head.geometry;
    f.pieces = head.count;
  }
  return f;
}

void HostHatch(benchmark::State& state) {
  hostapp::Host& host = TheHost();
  const hatch::Shape star = hatch::shapes::Star(static_cast<int>(state.range(0)), 42);
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bitmap = CreateBitmap(1000, 1000, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (auto _ : state) {
    state.PauseTiming();
    if (!Run("document\nview 1 0 0\n")) return state.SkipWithError("set-up failed");
    MakeStar(host, star);
    if (!Run("pick 3\n")) return state.SkipWithError("set-up failed");
    state.ResumeTiming();
    PatBlt(dc, 0, 0, 1000, 1000, WHITENESS);  // as cairo paints its surface white
    if (!Run("popup 11 2\n")) return state.SkipWithError("the hatch was not applied");
    hostapp::DrawDocumentInDc(host, dc);
    benchmark::DoNotOptimize(GetPixel(dc, 500, 500));
  }
  g_family = FamilyOfTheFill();
  state.counters["pieces"] = g_family.pieces;
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// The peer: the family's lines as level sets of one linear function of the point, the edges
// sorted by their lowest level and kept in an active list while the lines pass over them, each
// line's crossings sorted and paired, the pieces stroked by cairo in one path with the outline.
void ScanlineCairo(benchmark::State& state) {
  if (g_family.geometry.hSpacing == 0 && g_family.geometry.vSpacing == 0) {
    return state.SkipWithError("run HostHatch first: it reads the family the tool applies");
  }
  const hatch::Shape star = hatch::shapes::Star(static_cast<int>(state.range(0)), 42);
  // The family's lines as the level sets level(x, y) = k (k whole) of one linear function, as the
  // module lays them: rows v = Q + k B when the across spacing A is 0, columns h = P + k A when B
  // is 0, else the lines v + Q = m (h + P) + k B with m = -B / A.
  const double A = g_family.geometry.hSpacing / 65536.0, B = g_family.geometry.vSpacing / 65536.0;
  const double P = g_family.geometry.hOffset / 65536.0, Q = g_family.geometry.vOffset / 65536.0;
  double cx = 0, cy = 0, c0 = 0;  // level = cx x + cy y + c0
  if (A == 0) {
    cy = 1 / B, c0 = -Q / B;
  } else if (B == 0) {
    cx = 1 / A, c0 = -P / A;
  } else {
    const double m = -B / A;
    cy = 1 / B, cx = -m / B, c0 = (Q - m * P) / B;
  }
  // The place of a point along a line: across the level's gradient.
  const double ux = -cy, uy = cx;
  struct Edge {
    double x0, y0, x1, y1, low, high;
  };
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 1000);
  cairo_t* cr = cairo_create(surface);
  cairo_set_line_width(cr, 1.0);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);  // the host's lines are one-pixel, unsmoothed
  int pieces = 0;
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    std::vector<Edge> edges;
    const size_t n = star.points.size();
    edges.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const LongPt& p = star.points[(i + n - 1) % n];
      const LongPt& q = star.points[i];
      Edge e{p.h / 65536.0, p.v / 65536.0, q.h / 65536.0, q.v / 65536.0, 0, 0};
      const double l0 = cx * e.x0 + cy * e.y0 + c0, l1 = cx * e.x1 + cy * e.y1 + c0;
      e.low = std::min(l0, l1);
      e.high = std::max(l0, l1);
      edges.push_back(e);
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.low < y.low; });
    const double last = std::max_element(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.high < y.high; })->high;
    std::vector<const Edge*> active;
    struct Crossing {
      double place, x, y;
    };
    std::vector<Crossing> along;
    size_t next = 0;
    pieces = 0;
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (double level = std::ceil(edges.front().low); level < last; level += 1) {
      while (next < edges.size() && edges[next].low <= level) active.push_back(&edges[next++]);
      active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge* e) { return e->high < level; }), active.end());
      along.clear();
      for (const Edge* e : active) {
        const double l0 = cx * e->x0 + cy * e->y0 + c0, l1 = cx * e->x1 + cy * e->y1 + c0;
        if ((l0 > level) == (l1 > level)) continue;
        const double t = (level - l0) / (l1 - l0);
        const double x = e->x0 + (e->x1 - e->x0) * t, y = e->y0 + (e->y1 - e->y0) * t;
        along.push_back({ux * x + uy * y, x, y});
      }
      std::sort(along.begin(), along.end(), [](const Crossing& p, const Crossing& q) { return p.place < q.place; });
      for (size_t i = 0; i + 1 < along.size(); i += 2) {
        cairo_move_to(cr, along[i].x, along[i].y);
        cairo_line_to(cr, along[i + 1].x, along[i + 1].y);
        ++pieces;
      }
    }
    // The outline the hatch fills, as the host draws the object under its hatch.
    cairo_move_to(cr, star.points[0].h / 65536.0, star.points[0].v / 65536.0);
    for (const LongPt& p : star.points) cairo_line_to(cr, p.h / 65536.0, p.v / 65536.0);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[2000 * 500 + 2000]);
  }
  state.counters["pieces"] = pieces;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

BENCHMARK(HostHatch)->Arg(1000)->Arg(10000)->Name("HostHatch")->Unit(benchmark::kMillisecond);
BENCHMARK(ScanlineCairo)->Arg(1000)->Arg(10000)->Name("ScanlineCairo")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  dxbench::PairedReporter reporter("hatch tool through the host / scanline and cairo (star vertices)", "HostHatch",
                                   "ScanlineCairo");
  const int status = dxbench::RunAndPrintRatios(argc, argv, reporter);
  g_bench.host.reset();
  return status;
}
