// Hatch generation (one line family cut to an outline) and Clipper clipping the same lines as
// open paths against the same outline: random star polygons of 100, 1,000 and 10,000 vertices
// and Bezier paths of as many pieces (given to Clipper as 16-point polylines per piece). A table
// after the runs gives the generation's time as a multiple of Clipper's.
#include <benchmark/benchmark.h>

#include "bench_ratios.h"
#include <polyclipping/clipper.hpp>

#include <cstdio>
#include <map>
#include <string>

#include "hatch_shapes.h"

namespace {

using hatch::HatchGeometry;
using hatch::HatchSegment;

const HatchGeometry kFamily{5 << 16, 3 << 16, 0, 0};  // about 170 lines over the 1000-unit box

// Generate and Clip both get their outline here from the same arguments, so a given size and kind
// is meant to give both sides the same shape to cut.
hatch::Shape ShapeFor(int n, bool curve) {
  return curve ? hatch::shapes::StarCurve(n, 42) : hatch::shapes::Star(n, 42);
}

// Coordinates stay in the shape's own 16.16 units, so Clipper works on the same integers as the
// generator. A polygon's vertices are copied as they are; any other kind is read as cubic pieces.
ClipperLib::Path Outline(const hatch::Shape& s) {
  ClipperLib::Path path;
  if (s.kind == hatch::ShapeKind::kPolygon) {
    for (const LongPt& p : s.points) path.push_back(ClipperLib::IntPoint(p.h, p.v));
    return path;
  }
  // Each piece takes four points of its own: start, two controls, end. An incomplete group at the
  // end is dropped.
  for (size_t k = 0; k + 3 < s.points.size(); k += 4) {
    const LongPt* q = &s.points[k];
    // t runs from 0 to 15/16. The piece's end is left out because the next piece's start, or the
    // closing edge, supplies it. At i = 8 the weights are 1/8, 3/8, 3/8 and 1/8.
    for (int i = 0; i < 16; ++i) {
      double t = i / 16.0, u = 1 - t;
      double a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
      path.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(a * q[0].h + b * q[1].h + c * q[2].h + d * q[3].h),
                                          static_cast<ClipperLib::cInt>(a * q[0].v + b * q[1].v + c * q[2].v + d * q[3].v)));
    }
  }
  return path;
}

// The shape is built before the loop; the timing covers the cutting and the result vector's
// allocation and release.
void Generate(benchmark::State& state, bool curve) {
  hatch::Shape s = ShapeFor(static_cast<int>(state.range(0)), curve);
  size_t pieces = 0;
  for (auto _ : state) {
    std::vector<HatchSegment> out = hatch::GeneratePieces(kFamily, s);
    pieces = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pieces"] = static_cast<double>(pieces);
}

void Clip(benchmark::State& state, bool curve) {
  hatch::Shape s = ShapeFor(static_cast<int>(state.range(0)), curve);
  ClipperLib::Path outline = Outline(s);
  // Keeps the star's bounds but changes the kind to a rectangle, so the generator yields whole
  // chords across the box for Clipper to cut. This happens outside the timing.
  hatch::Shape box = s;
  box.kind = hatch::ShapeKind::kRect;
  std::vector<HatchSegment> chords = hatch::GeneratePieces(kFamily, box);
  size_t pieces = 0;
  for (auto _ : state) {
    // A fresh Clipper each pass, so loading the paths is timed along with the clipping.
    ClipperLib::Clipper c;
    c.AddPath(outline, ClipperLib::ptClip, true);
    for (const HatchSegment& ch : chords) {
      c.AddPath(ClipperLib::Path{ClipperLib::IntPoint(ch.h1, ch.v1), ClipperLib::IntPoint(ch.h2, ch.v2)},
                ClipperLib::ptSubject, false);
    }
    // Clipper accepts open paths only as subjects and returns them only through a PolyTree;
    // executing into plain Paths would throw.
    ClipperLib::PolyTree tree;
    c.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    ClipperLib::Paths open;
    ClipperLib::OpenPathsFromPolyTree(tree, open);
    pieces = open.size();
    benchmark::DoNotOptimize(open.data());
  }
  state.counters["pieces"] = static_cast<double>(pieces);
}

class RatioReporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const {
    std::printf("\nHatch generation's time as a multiple of Clipper's on the same lines (lower is faster):\n");
    std::printf("%-10s %10s %14s %14s %8s\n", "outline", "size", "hatch us", "clipper us", "ratio");
    for (const char* kind : {"Polygon", "Curve"}) {
      // These sizes and the name parts must match the registrations below, as the lookup key is
      // the full run name, such as "HatchCurve/1000".
      for (int n : {100, 1000, 10000}) {
        std::string suffix = "/" + std::to_string(n);
        auto e = times_.find(std::string("Hatch") + kind + suffix);
        auto c = times_.find(std::string("Clipper") + kind + suffix);
        // A pair left out by a filter gets no row, and a zero time never becomes a divisor.
        if (e == times_.end() || c == times_.end() || c->second <= 0) continue;
        std::printf("%-10s %10d %14.1f %14.1f %8.2f\n", kind, n, e->second, c->second, e->second / c->second);
      }
    }
  }
};

}  // namespace

BENCHMARK_CAPTURE(Generate, , false)->Name("HatchPolygon")->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Clip, , false)->Name("ClipperPolygon")->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Generate, , true)->Name("HatchCurve")->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Clip, , true)->Name("ClipperCurve")->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  RatioReporter reporter;
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
