// Hidden lines of a plot (hpglout's hpgl::PlotList) against Clipper doing the same cutting: a
// scene of overlapping filled shapes (rectangles and 12-point stars) drawn back to front, each
// fill hiding what was plotted under it before its frame is plotted. Clipper takes, for every
// fill, the open paths kept so far whose box meets the fill's (the same box test the plot list
// makes) and keeps their difference with the fill's polygon. A table after the runs gives the
// plot list's time as a multiple of Clipper's.
#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "hidden_lines.h"

namespace {

using hpgl::PlotXY;

struct Shape {
  std::vector<PlotXY> outline;  // closed, plot coordinates
};

std::vector<Shape> Scene(int count) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> at(0, 10000), size(200, 1200);
  std::vector<Shape> out;
  for (int i = 0; i < count; ++i) {
    const double x = at(rng), y = at(rng), s = size(rng);
    Shape sh;
    if (i % 2 == 0) {
      sh.outline = {{x, y}, {x + s, y}, {x + s, y + s * 0.7}, {x, y + s * 0.7}};
    } else {
      for (int k = 0; k < 12; ++k) {
        const double r = (k % 2 ? 0.45 : 1.0) * s / 2, a = k * M_PI / 6;
        sh.outline.push_back({x + r * std::cos(a), y + r * std::sin(a)});
      }
    }
    // Two decimals, as the plot writes its coordinates.
    for (PlotXY& p : sh.outline) p = {std::round(p.x * 100) / 100, std::round(p.y * 100) / 100};
    out.push_back(sh);
  }
  return out;
}

std::string Text(const PlotXY& p) { return hpgl::Coord(p.x) + "," + hpgl::Coord(p.y); }

void PlotList(benchmark::State& state) {
  const std::vector<Shape> scene = Scene(static_cast<int>(state.range(0)));
  std::vector<std::vector<std::string>> frames;
  for (const Shape& s : scene) {
    std::vector<std::string> run;
    for (const PlotXY& p : s.outline) run.push_back(Text(p));
    run.push_back(run.front());
    frames.push_back(run);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    hpgl::PlotList list;
    hpgl::PlottedEdges drawn;
    for (size_t i = 0; i < scene.size(); ++i) {
      hpgl::Area area;
      area.contours = {scene[i].outline};
      area.margin = 14;
      list.Cover(area, &drawn);
      list.Run(1, frames[i]);
    }
    bytes = 0;
    list.Emit([&](const std::string& text, bool) { bytes += text.size(); });
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

ClipperLib::IntPoint Int(const PlotXY& p) {
  return ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(p.x * 100)),
                              static_cast<ClipperLib::cInt>(std::llround(p.y * 100)));
}

struct Kept {
  ClipperLib::Path path;
  ClipperLib::IntRect box;
};

Kept KeptOf(ClipperLib::Path path) {
  Kept k{std::move(path), {0, 0, 0, 0}};
  k.box = {k.path[0].X, k.path[0].Y, k.path[0].X, k.path[0].Y};
  for (const auto& p : k.path) {
    k.box.left = std::min(k.box.left, p.X);
    k.box.right = std::max(k.box.right, p.X);
    k.box.top = std::min(k.box.top, p.Y);
    k.box.bottom = std::max(k.box.bottom, p.Y);
  }
  return k;
}

void Clipper(benchmark::State& state) {
  const std::vector<Shape> scene = Scene(static_cast<int>(state.range(0)));
  std::vector<ClipperLib::Path> polygons, frames;
  for (const Shape& s : scene) {
    ClipperLib::Path poly;
    for (const PlotXY& p : s.outline) poly.push_back(Int(p));
    polygons.push_back(poly);
    poly.push_back(poly.front());
    frames.push_back(poly);
  }
  size_t pieces = 0;
  for (auto _ : state) {
    std::vector<Kept> kept;
    for (size_t i = 0; i < scene.size(); ++i) {
      const Kept fill = KeptOf(polygons[i]);
      std::vector<Kept> next;
      ClipperLib::Clipper c;
      bool any = false;
      for (Kept& k : kept) {
        if (k.box.right < fill.box.left || fill.box.right < k.box.left || k.box.bottom < fill.box.top ||
            fill.box.bottom < k.box.top) {
          next.push_back(std::move(k));
          continue;
        }
        c.AddPath(k.path, ClipperLib::ptSubject, false);
        any = true;
      }
      if (any) {
        c.AddPath(polygons[i], ClipperLib::ptClip, true);
        ClipperLib::PolyTree tree;
        c.Execute(ClipperLib::ctDifference, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        ClipperLib::Paths open;
        ClipperLib::OpenPathsFromPolyTree(tree, open);
        for (auto& p : open) {
          if (p.size() >= 2) next.push_back(KeptOf(std::move(p)));
        }
      }
      next.push_back(KeptOf(frames[i]));
      kept = std::move(next);
    }
    pieces = kept.size();
    benchmark::DoNotOptimize(kept.data());
  }
  state.counters["pieces"] = static_cast<double>(pieces);
}

class RatioReporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const {
    PrintPairedRatios("Hidden lines' time as a multiple of Clipper's (lower is faster):", "PlotList", "Clipper");
  }
};

}  // namespace

BENCHMARK(PlotList)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Clipper)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  RatioReporter reporter;
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
