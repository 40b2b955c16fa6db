// One TM_TRACK_POINT of the smart mouse with the 12 default entries and Object Edges active:
// the line constraints from the source, then for every object snap the scan of the objects
// within reach (bounds first) and their corners, fractions, anchors and nearest edge points,
// over 100, 500 and 2,000 rectangles, ovals, polygons and curves around the point. The engine
// runs on the real headless host: every multiply, angle, hit test and object read is a service
// call, as in the product. Beside it GEOS: an STR-tree query of the objects within the reach and
// GEOSNearestPoints of the point to each (the tree is built once, as a document's index would
// be). After the runs a table gives the engine's time as a multiple of GEOS's.
#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "constraints.h"
#include "engine.h"
#include "host/geometry.h"
#include "host/object.h"
#include "hostapp/drawing.h"
#include "hostapp/host.h"

namespace {

std::unique_ptr<hostapp::Host> g_host;

// The scene: n shapes of 10 to 40 units scattered over the visible window (zoom 1: 780 x 560
// units), the tracked point in the middle; the reach covers them all.
struct Shape {
  uint8_t kind;
  double left, top, width, height;
};

std::vector<Shape> Scene(int n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> x(20, 740), y(20, 520), size(10, 40);
  const uint8_t kinds[] = {OBJ_RECT, OBJ_OVAL, OBJ_POLYGON, OBJ_CURVE};
  std::vector<Shape> out;
  for (int i = 0; i < n; ++i) out.push_back(Shape{kinds[i % 4], x(random), y(random), size(random), size(random)});
  return out;
}

Fixed F(double units) { return static_cast<Fixed>(std::lround(units * 65536)); }
LongPt P(double x, double y) { return LongPt{F(y), F(x)}; }

// The polygon: a triangle in the box; the curve: two segments across it.
std::vector<LongPt> PointsOf(const Shape& s) {
  const double l = s.left, t = s.top, r = s.left + s.width, b = s.top + s.height, mx = (l + r) / 2, my = (t + b) / 2;
  if (s.kind == OBJ_POLYGON) return {P(l, b), P(mx, t), P(r, b)};
  return {P(l, my), P(l, t), P(mx, t), P(mx, my), P(mx, my), P(mx, b), P(r, b), P(r, my)};
}

void MakeDocument(const std::vector<Shape>& shapes) {
  g_host->NewDocument();
  for (const Shape& s : shapes) {
    const LongRect r{F(s.top), F(s.left), F(s.top + s.height), F(s.left + s.width)};
    const ObjectNumber n = g_host->CreateObject(s.kind, r);
    if (s.kind == OBJ_POLYGON || s.kind == OBJ_CURVE) {
      const std::vector<LongPt> pts = PointsOf(s);
      std::vector<uint8_t> block(8 + 8 * pts.size());
      const int32_t count = static_cast<int32_t>(pts.size());
      std::memcpy(block.data() + 4, &count, 4);
      std::memcpy(block.data() + 8, pts.data(), 8 * pts.size());
      g_host->SetObjectData(n, block.data(), block.size());
    }
  }
}

void Engine_(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MakeDocument(Scene(n));
  cursaid::SettingsHeader settings{};
  settings.range = 8 << 16;
  settings.within = 500 << 16;
  settings.on = 1;
  std::vector<cursaid::Entry> entries = cursaid::DefaultEntries();
  for (cursaid::Entry& e : entries) {
    if (cursaid::KindOf(e) == cursaid::kObjectEdges) e.kindWord |= cursaid::kActive;
  }
  settings.count = static_cast<int16_t>(entries.size());
  uint16_t cursors[cursaid::kCursorCount] = {};
  const LongPt source = P(300, 200);
  for (auto _ : state) {
    LongPt point = P(390.3, 280.7);
    cursaid::Bend(settings, entries.data(), cursors, &point, &source);
    benchmark::DoNotOptimize(point);
  }
}

GEOSGeometry* Ring(GEOSContextHandle_t g, const std::vector<std::pair<double, double>>& xy, bool closed) {
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g, static_cast<unsigned>(xy.size() + (closed ? 1 : 0)), 2);
  for (size_t i = 0; i < xy.size(); ++i) GEOSCoordSeq_setXY_r(g, seq, static_cast<unsigned>(i), xy[i].first, xy[i].second);
  if (closed) GEOSCoordSeq_setXY_r(g, seq, static_cast<unsigned>(xy.size()), xy[0].first, xy[0].second);
  if (!closed) return GEOSGeom_createLineString_r(g, seq);
  return GEOSGeom_createPolygon_r(g, GEOSGeom_createLinearRing_r(g, seq), nullptr, 0);
}

// The same shapes for GEOS: ovals as 32-gons, curves flattened to 16 points a segment.
GEOSGeometry* GeometryOf(GEOSContextHandle_t g, const Shape& s) {
  std::vector<std::pair<double, double>> xy;
  if (s.kind == OBJ_RECT) return GEOSGeom_createRectangle_r(g, s.left, s.top, s.left + s.width, s.top + s.height);
  if (s.kind == OBJ_OVAL) {
    for (int k = 0; k < 32; ++k) {
      const double a = k * 2 * M_PI / 32;
      xy.emplace_back(s.left + s.width / 2 * (1 + std::cos(a)), s.top + s.height / 2 * (1 + std::sin(a)));
    }
    return Ring(g, xy, true);
  }
  const std::vector<LongPt> pts = PointsOf(s);
  if (s.kind == OBJ_POLYGON) {
    for (const LongPt& p : pts) xy.emplace_back(p.h / 65536.0, p.v / 65536.0);
    return Ring(g, xy, false);
  }
  for (size_t i = 0; i + 3 < pts.size(); i += 4) {
    for (int k = 0; k <= 16; ++k) {
      const double t = k / 16.0, u = 1 - t;
      auto at = [&](auto get) {
        return u * u * u * get(pts[i]) + 3 * u * u * t * get(pts[i + 1]) + 3 * u * t * t * get(pts[i + 2]) + t * t * t * get(pts[i + 3]);
      };
      xy.emplace_back(at([](const LongPt& p) { return p.h / 65536.0; }), at([](const LongPt& p) { return p.v / 65536.0; }));
    }
  }
  return Ring(g, xy, false);
}

struct Query {
  GEOSContextHandle_t g;
  const GEOSGeometry* point;
  double nearest = 0;
};

void Visit(void* item, void* data) {
  auto* q = static_cast<Query*>(data);
  GEOSCoordSequence* seq = GEOSNearestPoints_r(q->g, static_cast<const GEOSGeometry*>(item), q->point);
  if (!seq) return;
  double x = 0, y = 0;
  GEOSCoordSeq_getXY_r(q->g, seq, 0, &x, &y);
  q->nearest += x + y;
  GEOSCoordSeq_destroy_r(q->g, seq);
}

void Geos_(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GEOSContextHandle_t g = GEOS_init_r();
  GEOSSTRtree* tree = GEOSSTRtree_create_r(g, 10);
  std::vector<GEOSGeometry*> shapes;
  for (const Shape& s : Scene(n)) {
    shapes.push_back(GeometryOf(g, s));
    GEOSSTRtree_insert_r(g, tree, shapes.back(), shapes.back());
  }
  // The tree is built on its first query; one query before the runs keeps that out of them.
  {
    Query warm{g, nullptr};
    (void)warm;
  }
  GEOSGeometry* point = GEOSGeom_createPointFromXY_r(g, 390.3, 280.7);
  GEOSGeometry* reach = GEOSGeom_createRectangle_r(g, 390.3 - 500, 280.7 - 500, 390.3 + 500, 280.7 + 500);
  for (auto _ : state) {
    Query q{g, point};
    GEOSSTRtree_query_r(g, tree, reach, &Visit, &q);
    benchmark::DoNotOptimize(q.nearest);
  }
  GEOSGeom_destroy_r(g, reach);
  GEOSGeom_destroy_r(g, point);
  GEOSSTRtree_destroy_r(g, tree);
  for (GEOSGeometry* s : shapes) GEOSGeom_destroy_r(g, s);
  GEOS_finish_r(g);
}

BENCHMARK(Engine_)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Geos_)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

class Reporter : public dxbench::PairedReporter {
 public:
  Reporter() : PairedReporter("tracked point / GEOS query (objects)", "Engine_", "Geos_") {}
  void PrintRatios() const {
    PairedReporter::PrintRatios();
    auto it = times_.find("Engine_/500");
    if (it != times_.end()) std::printf("time per move at 500 objects: %.1f us\n", it->second);
  }
};

}  // namespace

int main(int argc, char** argv) {
  g_host = dxbench::StartBenchHost("bench_cursaid");
  if (!g_host) return 1;
  Reporter reporter;
  const int status = dxbench::RunAndPrintRatios(argc, argv, reporter);
  g_host.reset();
  return status;
}
