// The text-on-path layout on the real headless host, beside Boost.Geometry on the same work:
// a text of 50 to 700 characters laid along an open polygon of 64 points (each character on a
// chord as long as its advance, never across a vertex), beside line_interpolate placing as many
// points at the characters' distances along the same line. The layout also measures each
// character, stores its record and turns its box; the library only walks the line.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/algorithms/line_interpolate.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "host/services.h"
#include "hostapp/host.h"
#include "hostapp/text.h"
#include "pathtype_core.h"

namespace {

namespace bg = boost::geometry;
using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Line = bg::model::linestring<Point>;

hostapp::Host* g_host = nullptr;

Fixed U(double v) { return static_cast<Fixed>(v * 65536.0); }

// A zigzag of 64 points, 40 units a step across and 30 up or down: long enough for 700 characters.
std::vector<LongPt> Zigzag() {
  std::vector<LongPt> pts;
  for (int i = 0; i < 64; ++i) pts.push_back(LongPt{U(i % 2 ? 100 : 130), U(40.0 * i)});
  return pts;
}

struct Scene {
  ObjectNumber text = 0, path = 0;
};

Scene MakeScene(int chars) {
  g_host->CloseDocument();
  g_host->NewDocument();
  Scene s;
  s.text = hostapp::CreateTextObject(*g_host, LongRect{0, 0, U(20), U(40000)});
  std::string text;
  for (int i = 0; i < chars; ++i) text += static_cast<char>('a' + i % 26);
  if (hostapp::EditTextObject(*g_host, s.text)) {
    hostapp::TypeText(*g_host, text);
    hostapp::EndTextEdit(*g_host);
  }
  const std::vector<LongPt> pts = Zigzag();
  s.path = g_host->CreateObject(OBJ_POLYGON, LongRect{U(100), 0, U(130), U(40.0 * 63)});
  std::vector<uint8_t> data(8 + 8 * pts.size(), 0);
  const int32_t count = static_cast<int32_t>(pts.size());
  std::memcpy(data.data() + 4, &count, 4);
  std::memcpy(data.data() + 8, pts.data(), 8 * pts.size());
  g_host->SetObjectData(s.path, data.data(), data.size());
  return s;
}

void Layout_(benchmark::State& state) {
  const Scene s = MakeScene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const int16_t r = pathtype::layoutAlongPath(s.text, s.path, 0, 0, pathtype::kPlain, 0, 0, 0, pathtype::kDefaultStart, 0);
    if (r <= 0) {
      state.SkipWithError("the layout failed");
      break;
    }
    HostDisposeObject(r);
  }
}

void Interpolate_(benchmark::State& state) {
  Line line;
  for (const LongPt& p : Zigzag()) bg::append(line, Point(p.h / 65536.0, p.v / 65536.0));
  // The characters' distances along the line: an advance of 6 units each (12-point Arial's mean).
  std::vector<double> at;
  for (int i = 0; i < state.range(0); ++i) at.push_back(6.0 * i + 3.0);
  const double length = bg::length(line);
  for (auto _ : state) {
    double sum = 0;
    for (double d : at) {
      Point p(0, 0);
      bg::line_interpolate(line, std::fmod(d, length), p);
      sum += bg::get<0>(p);
    }
    benchmark::DoNotOptimize(sum);
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {50, 200, 700}) b->Arg(n);
}

BENCHMARK(Layout_)->Apply(Sizes)->Name("PathLayout")->Unit(benchmark::kMicrosecond);
BENCHMARK(Interpolate_)->Apply(Sizes)->Name("LineInterpolate")->Unit(benchmark::kMicrosecond);

class Reporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const { PrintPairedRatios("layout time / line_interpolate time", "PathLayout", "LineInterpolate"); }
};

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<hostapp::Host> host = dxbench::StartBenchHost("bench_pathtype");
  if (!host) return 2;
  g_host = host.get();
  Reporter reporter;
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
