// The connector tool's two hot paths on the real headless host, beside Boost on the same data:
// - the object search TM_CURSOR runs on every mouse move (the frontmost object and attachment
//   code under the mouse) over 100 to 5,000 rectangles, ovals and two-member groups, beside a
//   Boost.Geometry R-tree point query of the same objects followed by the tool's own hit test of
//   the candidates (the R-tree built beforehand, so its building is not counted);
// - settling after one object moved, in a ring and in a grid of 500 objects joined by Locked
//   connectors (every object moves once), beside a Boost.Graph breadth-first walk of that graph.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "host/services.h"
#include "linkline_host.h"
#include "linkline_records.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;

hostapp::Host* g_host = nullptr;

Fixed U(double v) { return static_cast<Fixed>(v * 65536.0); }

// A fresh document of n objects on a grid of 20-unit boxes 30 units apart: rectangles, ovals and
// (every fifth place) a group of two rectangles; answers each place's bounds.
std::vector<LongRect> MakeScene(int n) {
  g_host->CloseDocument();
  g_host->NewDocument();
  std::vector<LongRect> boxes;
  int columns = 1;
  while (columns * columns < n) ++columns;
  for (int i = 0; i < n; ++i) {
    const double x = 30.0 * (i % columns), y = 30.0 * (i / columns);
    const LongRect r{U(y), U(x), U(y + 20), U(x + 20)};
    if (i % 5 == 4) {
      const ObjectNumber a = g_host->CreateObject(OBJ_RECT, LongRect{r.top, r.left, r.bottom, U(x + 9)});
      const ObjectNumber b = g_host->CreateObject(OBJ_RECT, LongRect{r.top, U(x + 11), r.bottom, r.right});
      std::string out, error;
      g_host->RunScript("pick " + std::to_string(a) + " " + std::to_string(b) + "\ngroup\npick none\n", &out, &error);
    } else {
      g_host->CreateObject(i % 2 ? OBJ_OVAL : OBJ_RECT, r);
    }
    boxes.push_back(r);
  }
  return boxes;
}

std::vector<LongPt> Probes(const std::vector<LongRect>& boxes, int count) {
  std::mt19937 random(7);
  Fixed bottom = 0, right = 0;
  for (const LongRect& r : boxes) bottom = std::max(bottom, r.bottom), right = std::max(right, r.right);
  std::uniform_int_distribution<Fixed> v(0, bottom), h(0, right);
  std::vector<LongPt> out;
  for (int i = 0; i < count; ++i) out.push_back({v(random), h(random)});
  return out;
}

void Search_(benchmark::State& state) {
  const std::vector<LongRect> boxes = MakeScene(static_cast<int>(state.range(0)));
  const std::vector<LongPt> probes = Probes(boxes, 256);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const linkline::Hit hit = linkline::ObjectUnder(probes[i++ % probes.size()]);
    hits += hit.object != 0;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit%"] = 100.0 * static_cast<double>(hits) / static_cast<double>(std::max<size_t>(i, 1));
}

// The same search through an index: a Boost.Geometry R-tree of the layer's objects (their host
// bounds grown by the tool's eight pixels, built beforehand as a document's index would be),
// queried at the point, and the candidates tried front to back with the tool's own hit test.
void RTree_(benchmark::State& state) {
  MakeScene(static_cast<int>(state.range(0)));
  const std::vector<ObjectNumber> layer = g_host->LayerObjects();
  std::vector<LongRect> bounds;
  for (ObjectNumber n : layer) bounds.push_back(g_host->Bounds(n));
  const std::vector<LongPt> probes = Probes(bounds, 256);
  const double padV = HostPixelsToDocV(8) / 65536.0, padH = HostPixelsToDocH(8) / 65536.0;
  bgi::rtree<std::pair<Box, int>, bgi::quadratic<16>> tree;
  for (size_t k = 0; k < bounds.size(); ++k) {
    const LongRect& r = bounds[k];
    tree.insert({Box(Point(r.left / 65536.0 - padH, r.top / 65536.0 - padV), Point(r.right / 65536.0 + padH, r.bottom / 65536.0 + padV)),
                 static_cast<int>(k)});
  }
  size_t i = 0, hits = 0;
  std::vector<std::pair<Box, int>> found;
  for (auto _ : state) {
    const LongPt& p = probes[i++ % probes.size()];
    found.clear();
    tree.query(bgi::intersects(Point(p.h / 65536.0, p.v / 65536.0)), std::back_inserter(found));
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    linkline::Hit hit{};
    for (const auto& [box, k] : found) {
      hit = linkline::HitOne(static_cast<int16_t>(layer[static_cast<size_t>(k)]), p);
      if (hit.object) break;
    }
    hits += hit.object != 0;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit%"] = 100.0 * static_cast<double>(hits) / static_cast<double>(std::max<size_t>(i, 1));
}

// ---- settling

struct Graph {
  std::vector<ObjectNumber> objects;
  std::vector<std::pair<int, int>> edges;
};

LongPt CentreOf(ObjectNumber n) {
  const LongRect b = g_host->Bounds(n);
  return {b.top + (b.bottom - b.top) / 2, b.left + (b.right - b.left) / 2};
}

void Join(ObjectNumber a, ObjectNumber b) {
  const int16_t line = HostNewObject();
  linkline::MakeToolObject(line, linkline::kSmartLine);
  linkline::SmartLineData d{};
  d.start = CentreOf(a);
  d.end = CentreOf(b);
  d.self = line;
  d.startObject = static_cast<int16_t>(a);
  d.endObject = static_cast<int16_t>(b);
  d.linkKind = linkline::kLocked;
  HostSetObjectData(line, &d, sizeof d);
  linkline::AttachLineEnd(static_cast<int16_t>(a), line, 0, linkline::kCentreCode);
  linkline::AttachLineEnd(static_cast<int16_t>(b), line, 1, linkline::kCentreCode);
  linkline::ComputeLineBounds(line);
}

// 500 rectangles joined in a ring (kind 0) or as a 20 x 25 grid with its right and down
// neighbours (kind 1).
Graph MakeGraph(int kind) {
  g_host->CloseDocument();
  g_host->NewDocument();
  Graph g;
  constexpr int kColumns = 20, kCount = 500;
  for (int i = 0; i < kCount; ++i) {
    const double x = 40.0 * (i % kColumns), y = 40.0 * (i / kColumns);
    g.objects.push_back(g_host->CreateObject(OBJ_RECT, LongRect{U(y), U(x), U(y + 20), U(x + 20)}));
  }
  for (int i = 0; i < kCount; ++i) {
    if (kind == 0) {
      g.edges.push_back({i, (i + 1) % kCount});
    } else {
      if (i % kColumns + 1 < kColumns) g.edges.push_back({i, i + 1});
      if (i + kColumns < kCount) g.edges.push_back({i, i + kColumns});
    }
  }
  for (auto [a, b] : g.edges) Join(g.objects[a], g.objects[b]);
  return g;
}

void Settle_(benchmark::State& state) {
  const Graph g = MakeGraph(static_cast<int>(state.range(0)));
  linkline::HostLinkDocument doc;
  linkline::Propagator prop(&doc);
  Fixed step = U(1);
  for (auto _ : state) {
    // The host moved the first object; settling it moves every other one by the same offset.
    prop.Open();
    doc.MoveObject(g.objects[0], step, 0);
    prop.AddToUpdateList(g.objects[0]);
    prop.SettleObject(g.objects[0]);
    prop.Close();
    doc.Finish();
    step = -step;
  }
  state.counters["moved"] = static_cast<double>(CentreOf(g.objects.back()).h) / 65536.0;
}

void Bfs_(benchmark::State& state) {
  const Graph g = MakeGraph(static_cast<int>(state.range(0)));
  using G = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
  G graph(g.objects.size());
  for (auto [a, b] : g.edges) boost::add_edge(a, b, graph);
  std::vector<int> order;
  order.reserve(g.objects.size());
  struct Visitor : boost::default_bfs_visitor {
    std::vector<int>* out;
    void discover_vertex(G::vertex_descriptor v, const G&) const { out->push_back(static_cast<int>(v)); }
  } visitor;
  visitor.out = &order;
  for (auto _ : state) {
    order.clear();
    boost::breadth_first_search(graph, boost::vertex(0, graph), boost::visitor(visitor));
    benchmark::DoNotOptimize(order.data());
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {100, 500, 1000, 5000}) b->Arg(n);
  b->ArgName("objects");
}
void Shapes(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(1);
  b->ArgName("grid");
}

BENCHMARK(Search_)->Apply(Sizes)->Name("CursorSearch");
BENCHMARK(RTree_)->Apply(Sizes)->Name("RTreeQuery");
BENCHMARK(Settle_)->Apply(Shapes)->Name("Settle")->Unit(benchmark::kMicrosecond);
BENCHMARK(Bfs_)->Apply(Shapes)->Name("GraphBFS")->Unit(benchmark::kMicrosecond);

class Reporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const {
    PrintPairedRatios("cursor search time / R-tree query time", "CursorSearch", "RTreeQuery");
    PrintPairedRatios("settling time / breadth-first walk time", "Settle", "GraphBFS");
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<hostapp::Host> host = dxbench::StartBenchHost("bench_linkline");
  if (!host) return 2;
  g_host = host.get();
  Reporter reporter;
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
