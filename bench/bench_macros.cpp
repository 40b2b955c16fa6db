// Drawing macro instances: 1,000 instances of a master of 20 shapes (ten rectangles and ten
// ovals), with edit logs of 0, 10 and 100 records (flips, which compaction keeps), drawn through
// the macro tool and the real host into an 800 x 800 picture; the same 1,000 placements as plain
// copies of the master drawn by the host; and librsvg drawing an SVG of a 20-path <symbol> used
// 1,000 times into a picture of the same size. Both pictures are written as PNG. A table after
// the runs gives each time as a multiple of librsvg's and of the plain copies'.
#include <benchmark/benchmark.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/values.h"
#include "hostapp/drawing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kInstances = 1000;
constexpr int kSide = 800;
constexpr int kPerRow = 40;  // 40 x 25 placements, 20 units apart, at zoom 1

std::string g_dir;

// The master: ten frames and ten ovals inside a 16 x 16 square.
std::string MasterScript() {
  std::string s;
  for (int i = 0; i < 10; ++i) {
    const int a = i, b = 16 - i;
    s += "create rect " + std::to_string(a) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b) + "\n";
    s += "create oval " + std::to_string(a) + " " + std::to_string(a / 2) + " " + std::to_string(b) + " " +
         std::to_string(b - a / 2) + "\n";
  }
  return s + "pick all\ngroup\n";
}

std::string Placement(int i) { return std::to_string((i % kPerRow) * 20 + 2) + " " + std::to_string((i / kPerRow) * 20 + 2); }

bool Run(hostapp::Host& host, const std::string& script) {
  std::string out, error;
  if (host.RunScript(script, &out, &error)) return true;
  std::fprintf(stderr, "bench_macros: %s\n", error.c_str());
  return false;
}

std::unique_ptr<hostapp::Host> StartWithMacros() {
  return dxbench::StartBenchHostWithTools("bench_macros", {{MACROS_FILE, "macros.dxt"}}, &g_dir);
}

// Instances: the macro made, its source deleted, 1,000 clicks, and each instance's log set to
// `records` flips.
bool MakeInstances(hostapp::Host& host, int records) {
  std::string s = MasterScript() + "type 200 \"M\"\nclick 201\nchoose \"Add...\"\ndelete\n";
  for (int i = 0; i < kInstances; ++i) s += "draw " + Placement(i) + "\n";
  if (!Run(host, s)) return false;
  for (ObjectNumber n : host.LayerObjects()) {
    std::vector<uint8_t> data = host.ObjectData(n);
    for (int r = 0; r < records; ++r) {
      const uint8_t flip[6] = {0x9E, 0x2B, 2, 0, static_cast<uint8_t>(r & 1), 0};
      data.insert(data.end(), flip, flip + 6);
    }
    if (!host.SetObjectData(n, data.data(), data.size())) return false;
  }
  return static_cast<int>(host.LayerObjects().size()) == kInstances;
}

void Draw(benchmark::State& state, hostapp::Host& host) {
  const std::string path = g_dir + "/picture.png";
  std::string error;
  for (auto _ : state) {
    if (!hostapp::RenderToPng(host, path, kSide, kSide, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}

void Instances(benchmark::State& state) {
  std::unique_ptr<hostapp::Host> host = StartWithMacros();
  if (!MakeInstances(*host, static_cast<int>(state.range(0)))) {
    state.SkipWithError("the instances were not made");
    return;
  }
  Draw(state, *host);
}

void PlainCopies(benchmark::State& state) {
  std::unique_ptr<hostapp::Host> host = StartWithMacros();
  if (!Run(*host, MasterScript())) {
    state.SkipWithError("the master was not made");
    return;
  }
  // Copies of the group, each moved to its placement.
  const ObjectNumber group = host->LayerObjects().at(0);
  for (int i = 0; i < kInstances; ++i) {
    if (!Run(*host, "pick " + std::to_string(group) + "\nduplicate\noffset " + Placement(i) + "\n")) {
      state.SkipWithError("the copies were not made");
      return;
    }
  }
  Run(*host, "pick " + std::to_string(group) + "\ndelete\n");
  Draw(state, *host);
}

std::string Svg() {
  std::string s = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='800' height='800'>"
                  "<rect width='800' height='800' fill='white'/><defs><symbol id='m'>";
  for (int i = 0; i < 10; ++i) {
    const int a = i, b = 16 - i;
    s += "<path d='M" + std::to_string(a) + " " + std::to_string(a) + "H" + std::to_string(b) + "V" + std::to_string(b) + "H" +
         std::to_string(a) + "Z' fill='none' stroke='black' stroke-width='1'/>";
    const double rx = (b - a) / 2.0, ry = (b - a - a) / 2.0 + a / 2.0, cx = (a + b) / 2.0, cy = (a / 2 + b - a / 2) / 2.0;
    s += "<path d='M" + std::to_string(cx - rx) + " " + std::to_string(cy) + "a" + std::to_string(rx) + " " + std::to_string(ry) +
         " 0 1 0 " + std::to_string(2 * rx) + " 0a" + std::to_string(rx) + " " + std::to_string(ry) + " 0 1 0 " +
         std::to_string(-2 * rx) + " 0Z' fill='none' stroke='black' stroke-width='1'/>";
  }
  s += "</symbol></defs>";
  for (int i = 0; i < kInstances; ++i) {
    s += "<use xlink:href='#m' x='" + std::to_string((i % kPerRow) * 20 + 2) + "' y='" + std::to_string((i / kPerRow) * 20 + 2) +
         "'/>";
  }
  return s + "</svg>";
}

void Librsvg(benchmark::State& state) {
  const std::string svg = Svg();
  fs::create_directories("/tmp/bench_macros_rsvg");
  const std::string path = "/tmp/bench_macros_rsvg/picture.png";
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!handle) {
    state.SkipWithError("librsvg refused the drawing");
    return;
  }
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, kSide, kSide};
    rsvg_handle_render_document(handle, cr, &viewport, nullptr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  g_object_unref(handle);
}

class Reporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() {
    std::printf("\n%-44s %10s %10s\n", "drawing 1,000 instances", "/ librsvg", "/ copies");
    const double rsvg = times_["Librsvg"], plain = times_["PlainCopies"];
    for (int records : {0, 10, 100}) {
      const double t = times_["Instances/" + std::to_string(records)];
      std::printf("%-44s %10.2f %10.2f\n", ("log of " + std::to_string(records) + " records").c_str(), t / rsvg, t / plain);
    }
    std::printf("%-44s %10.2f %10.2f\n", "plain copies", plain / rsvg, 1.0);
  }
};

}  // namespace

BENCHMARK(Instances)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(Librsvg)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  Reporter reporter;
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
