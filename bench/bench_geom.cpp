// Crossing search and inside tests of the effects' geometry engines beside well-known libraries
// doing the same jobs on the same outlines in the same run: GEOS's noding of the two outlines
// (Debian's libgeos-dev ships only its C interface, so the peer is GEOSNode, a segment-
// intersection sweep that also splits the lines at what it finds: more work than the search)
// and Clipper's point-in-polygon test. Bezier paths go to the peers as the polylines the host's
// walker makes of them. After the runs a table gives each engine's time as a multiple of its
// peer's.
//
// The engines run on the real headless host: every multiply, conversion, allocation and walk is
// a call through the host's dispatcher, as in the product. A last group combines two outlines of
// n segments with the combine tool itself (Add, chosen from the menu as a user does) against
// Clipper's union of the same two polygons: round outlines crossing twice, random star polygons
// (many crossings; beyond the walk's 400 pieces the tool refuses, counted as "refused"), and
// subdivided squares that share half an edge (they meet on an edge: combined with B nudged off
// it, after the first attempt).
#include <benchmark/benchmark.h>

#include "bench_host.h"
#include "bench_ratios.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include <filesystem>

#include "geom/crossings.h"
#include "geom/inside.h"
#include "geom/lists.h"
#include "host/services.h"
#include "hostapp/host.h"
#include "shapes.h"
#include "dxwin/script.h"
#include "win/kernel.h"

namespace {

using dx::geom::Handle;
namespace shapes = dx::geom::shapes;

hostapp::Host* g_host = nullptr;
int g_fuser = -1;

// A point-list handle of the host's holding `pts`.
Handle NewPointList(const std::vector<LongPt>& pts) {
  const Handle h = HostAllocHandle(static_cast<int32_t>(8 + 8 * pts.size()), 0x42);
  auto* list = static_cast<PointList*>(HostLockHandle(h));
  list->count = static_cast<int32_t>(pts.size());
  std::memcpy(list->Points(), pts.data(), 8 * pts.size());
  return h;
}

void CollectPoint(int32_t h, int32_t v, void* data) {
  static_cast<std::vector<LongPt>*>(data)->push_back(LongPt{v, h});
}

struct Outlines {
  std::vector<LongPt> a, b;                 // closed polygons (first point repeated) or curves
  ClipperLib::Paths clipA, clipB;           // the same outlines as Clipper paths
  std::vector<LongPt> probes;               // points for the inside tests
  std::vector<uint8_t> recordA;             // A as a point-list record
};

ClipperLib::Path ToClipper(const std::vector<LongPt>& pts) {
  ClipperLib::Path path;
  path.reserve(pts.size());
  for (const LongPt& p : pts) path.emplace_back(p.h, p.v);
  if (path.size() > 1 && path.front() == path.back()) path.pop_back();
  return path;
}

std::vector<LongPt> Walked(const std::vector<LongPt>& curve) {
  std::vector<LongPt> out;
  for (size_t s = 0; s + 3 < curve.size(); s += 4) {
    std::vector<LongPt> w;
    HostWalkPathPoints(&curve[s], 0, 1, CollectPoint, &w);
    out.insert(out.end(), w.begin() + (s == 0 ? 0 : 1), w.end());
  }
  return out;
}

std::vector<uint8_t> Record(const std::vector<LongPt>& pts) {
  std::vector<uint8_t> bytes(8 + 8 * pts.size());
  const int32_t count = static_cast<int32_t>(pts.size());
  std::memcpy(bytes.data() + 4, &count, 4);
  std::memcpy(bytes.data() + 8, pts.data(), 8 * pts.size());
  return bytes;
}

const Outlines& Shapes(bool curve, int n) {
  static std::map<std::pair<bool, int>, Outlines> cache;
  auto it = cache.find({curve, n});
  if (it != cache.end()) return it->second;
  std::mt19937 rng(static_cast<unsigned>(n) * 2 + curve);
  Outlines o;
  if (curve) {
    o.a = shapes::StarCurve(rng, n, 0, 0, 1000, 0.3, 0.3);
    o.b = shapes::StarCurve(rng, n, 37, 23, 950, 0.3, 0.3);
    o.clipA = {ToClipper(Walked(o.a))};
    o.clipB = {ToClipper(Walked(o.b))};
    o.recordA = Record(o.a);
  } else {
    o.a = shapes::StarPolygon(rng, n, 0, 0, 1000, 0.3);
    o.b = shapes::StarPolygon(rng, n, 37, 23, 950, 0.3);
    o.clipA = {ToClipper(o.a)};
    o.clipB = {ToClipper(o.b)};
    std::vector<LongPt> open(o.a.begin(), o.a.end() - 1);  // the polygon test closes itself
    o.recordA = Record(open);
  }
  std::uniform_real_distribution<double> coord(-1000, 1000);
  for (int i = 0; i < 16; ++i) o.probes.push_back(shapes::Pt(coord(rng), coord(rng)));
  return cache.emplace(std::make_pair(curve, n), std::move(o)).first->second;
}

void Crossings(benchmark::State& state, bool curve) {
  const Outlines& o = Shapes(curve, static_cast<int>(state.range(0)));
  const Handle a = NewPointList(o.a), b = NewPointList(o.b);
  int64_t found = 0;
  for (auto _ : state) {
    int16_t error = 0;
    const Handle list = curve ? dx::geom::FindCurveCrossings(a, b, error)
                              : dx::geom::FindPolygonCrossings(a, b, error);
    found = dx::geom::UnitCount(list) / 2;
    if (list != 0) HostFreeHandle(list);
  }
  state.counters["crossings"] = static_cast<double>(found);
  HostFreeHandle(a);
  HostFreeHandle(b);
}

GEOSGeometry* GeosLine(GEOSContextHandle_t g, const ClipperLib::Path& path) {
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g, static_cast<unsigned>(path.size() + 1), 2);
  for (size_t i = 0; i <= path.size(); ++i) {
    const ClipperLib::IntPoint& p = path[i % path.size()];
    GEOSCoordSeq_setXY_r(g, seq, static_cast<unsigned>(i), p.X / 65536.0, p.Y / 65536.0);
  }
  return GEOSGeom_createLineString_r(g, seq);
}

void GeosNoding(benchmark::State& state, bool curve) {
  const Outlines& o = Shapes(curve, static_cast<int>(state.range(0)));
  GEOSContextHandle_t g = GEOS_init_r();
  GEOSGeometry* lines[2] = {GeosLine(g, o.clipA[0]), GeosLine(g, o.clipB[0])};
  GEOSGeometry* both = GEOSGeom_createCollection_r(g, GEOS_MULTILINESTRING, lines, 2);
  int pieces = 0;
  for (auto _ : state) {
    GEOSGeometry* noded = GEOSNode_r(g, both);
    pieces = noded ? GEOSGetNumGeometries_r(g, noded) : 0;
    if (noded) GEOSGeom_destroy_r(g, noded);
    benchmark::DoNotOptimize(pieces);
  }
  state.counters["noded_lines"] = pieces;
  GEOSGeom_destroy_r(g, both);
  GEOS_finish_r(g);
}

void Inside(benchmark::State& state, bool curve) {
  const Outlines& o = Shapes(curve, static_cast<int>(state.range(0)));
  const auto* record = reinterpret_cast<const PointList*>(o.recordA.data());
  int inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (const LongPt& p : o.probes) {
      inside += (curve ? dx::geom::PointInBezierPathTest(&p, record)
                       : dx::geom::PointInPolygonTest(&p, record)) == dx::geom::kInside;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.counters["inside_of_16"] = inside;
}

void ClipperInside(benchmark::State& state, bool curve) {
  const Outlines& o = Shapes(curve, static_cast<int>(state.range(0)));
  int inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (const LongPt& p : o.probes)
      inside += ClipperLib::PointInPolygon(ClipperLib::IntPoint(p.h, p.v), o.clipA[0]) == 1;
    benchmark::DoNotOptimize(inside);
  }
  state.counters["inside_of_16"] = inside;
}

// Two round outlines of n segments (radius 1000, the second shifted by half the radius) that
// cross twice, as the shapes a user combines do. Curves go to Clipper as the host's walker's
// polylines.
std::vector<LongPt> RoundOutline(int n, double ch) {
  std::vector<LongPt> pts;
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * M_PI * (i % n) / n + 0.1;
    pts.push_back(shapes::Pt(ch + 1000 * std::cos(a), 1000 * std::sin(a)));
  }
  return pts;
}

// The same circles as n cubics each.
std::vector<LongPt> RoundCurve(int n, double ch) {
  std::vector<LongPt> pts;
  const double step = 2 * M_PI / n, k = 4.0 / 3.0 * std::tan(step / 4) * 1000;
  for (int i = 0; i < n; ++i) {
    const double a0 = step * i + 0.1, a1 = a0 + step;
    pts.push_back(shapes::Pt(ch + 1000 * std::cos(a0), 1000 * std::sin(a0)));
    pts.push_back(shapes::Pt(ch + 1000 * std::cos(a0) - k * std::sin(a0), 1000 * std::sin(a0) + k * std::cos(a0)));
    pts.push_back(shapes::Pt(ch + 1000 * std::cos(a1) + k * std::sin(a1), 1000 * std::sin(a1) - k * std::cos(a1)));
    pts.push_back(shapes::Pt(ch + 1000 * std::cos(a1), 1000 * std::sin(a1)));
  }
  pts.back() = pts.front();
  return pts;
}

ObjectNumber PathObject(uint8_t kind, const std::vector<LongPt>& pts) {
  const ObjectNumber n = g_host->CreateObject(kind, LongRect{});
  std::vector<uint8_t> bytes(8 + 8 * pts.size());
  const int32_t count = static_cast<int32_t>(pts.size());
  std::memcpy(bytes.data() + 4, &count, 4);
  std::memcpy(bytes.data() + 8, pts.data(), 8 * pts.size());
  g_host->SetObjectData(n, bytes.data(), bytes.size());
  g_host->Call(HostObjectChanged.kNumber, {n});
  g_host->Header(n)->fillPattern = 1;
  return n;
}

// The pairs the combine benchmarks add: round outlines crossing twice, random star polygons,
// subdivided squares sharing half an edge.
enum Pairing { kRound, kStars, kTouching };

// A square of side 1,000 at (ch, cv) with n vertices along its outline.
std::vector<LongPt> SquareOutline(int n, double ch, double cv) {
  std::vector<LongPt> pts;
  const int side = std::max(1, n / 4);
  const double corners[5][2] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}};
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < side; ++i) {
      const double t = static_cast<double>(i) / side;
      pts.push_back(shapes::Pt(ch + corners[k][0] + t * (corners[k + 1][0] - corners[k][0]),
                               cv + corners[k][1] + t * (corners[k + 1][1] - corners[k][1])));
    }
  }
  pts.push_back(pts.front());
  return pts;
}

std::pair<std::vector<LongPt>, std::vector<LongPt>> PairFor(Pairing pairing, bool curve, int n) {
  switch (pairing) {
    case kStars:
      return {Shapes(false, n).a, Shapes(false, n).b};
    case kTouching:
      return {SquareOutline(n, 0, 0), SquareOutline(n, 1000, 500)};
    default:
      return curve ? std::make_pair(RoundCurve(n, 0), RoundCurve(n, 500))
                   : std::make_pair(RoundOutline(n, 0), RoundOutline(n, 500));
  }
}

void Combine(benchmark::State& state, bool curve, Pairing pairing) {
  const int n = static_cast<int>(state.range(0));
  const uint8_t kind = curve ? OBJ_CURVE : OBJ_POLYGON;
  const auto [ptsA, ptsB] = PairFor(pairing, curve, n);
  const ObjectNumber a = PathObject(kind, ptsA);
  const ObjectNumber b = PathObject(kind, ptsB);
  int64_t rounds = 0, refused = 0;
  for (auto _ : state) {
    g_host->Select({a, b});
    std::string error;
    if (!g_host->ChooseMenuCommand("Combine", &error, 3)) state.SkipWithError(error.c_str());
    const size_t results = g_host->LayerObjects().size();
    state.PauseTiming();
    ++rounds;
    // A refusal leaves the drawing as it was; a result is undone for the next round.
    if (results == 1) {
      g_host->SendMessage(g_fuser, TM_UNDO);
    } else {
      ++refused;
    }
    dxwin::ClearShown();
    state.ResumeTiming();
  }
  if (pairing == kRound && refused != 0) state.SkipWithError("the outlines were not added into one");
  state.counters["refused"] = rounds ? static_cast<double>(refused) / static_cast<double>(rounds) : 0;
  g_host->SendMessage(g_fuser, TM_FORGET_UNDO);
  g_host->Call(HostDisposeObject.kNumber, {a});
  g_host->Call(HostDisposeObject.kNumber, {b});
}

void ClipperUnion(benchmark::State& state, bool curve, Pairing pairing) {
  const int n = static_cast<int>(state.range(0));
  const auto [ptsA, ptsB] = PairFor(pairing, curve, n);
  const ClipperLib::Paths pa = {ToClipper(curve ? Walked(ptsA) : ptsA)};
  const ClipperLib::Paths pb = {ToClipper(curve ? Walked(ptsB) : ptsB)};
  size_t vertices = 0;
  for (auto _ : state) {
    ClipperLib::Clipper c;
    c.AddPaths(pa, ClipperLib::ptSubject, true);
    c.AddPaths(pb, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    vertices = out.empty() ? 0 : out[0].size();
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["result_vertices"] = static_cast<double>(vertices);
}

// Remembers each run's time, so that the ratios can be printed after the console report.
class RatioReporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const {
    std::printf("\nTime as a multiple of the peer's on the same outlines (lower is faster):\n");
    std::printf("%-34s %10s %14s %14s %8s\n", "job", "segments", "engine us", "peer us",
                "ratio");
    const char* jobs[][3] = {
        {"polygon crossings vs GEOS noding", "PolygonCrossings", "GeosPolygonNoding"},
        {"curve crossings vs GEOS noding", "CurveCrossings", "GeosCurveNoding"},
        {"polygon inside test x16", "PolygonInside", "ClipperPolygonInside"},
        {"curve inside test x16", "CurveInside", "ClipperCurveInside"},
        {"polygon combine (Add) vs union", "PolygonCombine", "ClipperPolygonUnion"},
        {"curve combine (Add) vs union", "CurveCombine", "ClipperCurveUnion"},
        {"star combine (Add) vs union", "StarCombine", "ClipperStarUnion"},
        {"touching combine (Add) vs union", "TouchingCombine", "ClipperTouchingUnion"},
    };
    for (const auto& job : jobs) {
      for (int n : {10, 100, 1000, 10000}) {
        const std::string suffix = "/" + std::to_string(n);
        auto e = times_.find(std::string(job[1]) + suffix);
        auto c = times_.find(std::string(job[2]) + suffix);
        if (e == times_.end() || c == times_.end() || c->second <= 0) continue;
        std::printf("%-34s %10d %14.1f %14.1f %8.2f\n", job[0], n, e->second, c->second,
                    e->second / c->second);
      }
    }
  }
};

}  // namespace

BENCHMARK_CAPTURE(Crossings, , false)->Name("PolygonCrossings")->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GeosNoding, , false)->Name("GeosPolygonNoding")->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Crossings, , true)->Name("CurveCrossings")->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GeosNoding, , true)->Name("GeosCurveNoding")->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Inside, , false)->Name("PolygonInside")->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ClipperInside, , false)->Name("ClipperPolygonInside")->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Inside, , true)->Name("CurveInside")->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ClipperInside, , true)->Name("ClipperCurveInside")->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(Combine, , false, kRound)->Name("PolygonCombine")->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ClipperUnion, , false, kRound)->Name("ClipperPolygonUnion")->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Combine, , true, kRound)->Name("CurveCombine")->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ClipperUnion, , true, kRound)->Name("ClipperCurveUnion")->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Combine, , false, kStars)->Name("StarCombine")->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ClipperUnion, , false, kStars)->Name("ClipperStarUnion")->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Combine, , false, kTouching)->Name("TouchingCombine")->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ClipperUnion, , false, kTouching)->Name("ClipperTouchingUnion")->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // The real host on a private home, with the combine tool alone in its tool folder.
  std::string dir;
  std::unique_ptr<hostapp::Host> host = dxbench::StartBenchHostWithTools("bench_geom", {{FUSER_TOOL_FILE, "fuser.dxt"}}, &dir);
  dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  g_host = host.get();
  g_fuser = host->FindTool(0x424D4F43);  // 'COMB'
  RatioReporter reporter;
  const int status = dxbench::RunAndPrintRatios(argc, argv, reporter);
  host->Shutdown();
  host.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}
