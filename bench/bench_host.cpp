// The host itself, through its own start and scripts (bench/host.cmake):
// - StartUp: a host started on the product's tool folder and stopped, beside the floor of
//   reading every tool file and mapping its cached object (LoadFloor).
// - Render: a busy page (144 hatched shapes and six spirals at zoom 2) rendered into a
//   2000 x 2000 PNG by the script's `render`, beside cairo drawing the same grid without
//   antialiasing and writing its PNG.
// - Busy: a page of every kind of drawing at zoom 2 (hatched shapes, gradient fills, stars, a
//   line of text in every gap, spirals) rendered into a 2000 x 2000 PNG, beside cairo drawing
//   the same page without antialiasing and writing its PNG.
// - Convert: a drawing of 1,000 / 10,000 / 30,000 rectangles and ovals exported to HPGL/2 by the
//   script's `export`, beside a plain writer printing the same figures as HPGL/2 text.
// - Drag: the polygon tool dragged past the window's edge (the view auto-scrolls), beside the
//   same drag inside the window.
// - Group: `group` of 2,000, 8,000 and 12,000 selected rectangles; the note under the ratios
//   gives the time per member, which stays flat when grouping is linear.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "host/services.h"
#include "hostapp/host.h"
#include "hostapp/unseen.h"

namespace {

namespace fs = std::filesystem;

const std::string& Home() {
  static const std::string home = (fs::temp_directory_path() / ("bench_host_" + std::to_string(::getpid()))).string();
  return home;
}

std::unique_ptr<hostapp::Host> Start(bool tools) {
  ::setenv("DXHOST_HOME", Home().c_str(), 1);
  hostapp::HostOptions options;
  options.homeDir = Home();
  if (tools) options.toolDir = DX_TOOL_DIR;
  std::string error;
  std::unique_ptr<hostapp::Host> host = hostapp::Host::Start(options, &error);
  if (!host) {
    std::fprintf(stderr, "bench_host: the host did not start: %s\n", error.c_str());
    return nullptr;
  }
  dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  hostapp::SetScreenUnseen(*host, true);  // as in dxhost's runs: its pictures are drawn afresh
  return host;
}

bool Run(hostapp::Host& host, const std::string& script) {
  std::string out, error;
  if (host.RunScript(script, &out, &error)) return true;
  std::fprintf(stderr, "bench_host: %s\n", error.c_str());
  return false;
}

void StartUp(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<hostapp::Host> host = Start(true);
    if (!host) {
      state.SkipWithError("the host did not start");
      return;
    }
    host.reset();
  }
}

// What no start can go below: every tool file read once, every cached object mapped.
void LoadFloor(benchmark::State& state) {
  { Start(true); }  // the cache holds every object
  std::vector<std::string> files, objects;
  for (const fs::directory_entry& e : fs::directory_iterator(DX_TOOL_DIR))
    if (e.path().extension() == ".dxt") files.push_back(e.path().string());
  for (const fs::directory_entry& e : fs::directory_iterator(Home() + "/cache"))
    if (e.path().extension() == ".so") objects.push_back(e.path().string());
  std::vector<char> bytes;
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& f : files) {
      std::ifstream in(f, std::ios::binary | std::ios::ate);
      bytes.resize(size_t(in.tellg()));
      in.seekg(0);
      in.read(bytes.data(), std::streamsize(bytes.size()));
      total += bytes.size();
    }
    std::vector<void*> maps;
    for (const std::string& o : objects) maps.push_back(dlopen(o.c_str(), RTLD_NOW | RTLD_LOCAL));
    for (void* m : maps)
      if (m) dlclose(m);
    benchmark::DoNotOptimize(total);
  }
}

constexpr int kCells = 12, kPitch = 80, kSize = 60, kSpirals = 6;

std::string BusyPage() {
  std::string s = "view 2 0 0\n";
  for (int i = 0; i < kCells; ++i) {
    for (int j = 0; j < kCells; ++j) {
      int x = j * kPitch, y = i * kPitch;
      std::string box = std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + kSize) + " " +
                        std::to_string(y + kSize);
      switch ((i * kCells + j) % 4) {
        case 0: s += "create rect " + box + "\n"; break;
        case 1: s += "create oval " + box + "\n"; break;
        case 2: s += "create roundrect " + box + "\n"; break;
        default:
          s += "polygon " + std::to_string(x) + " " + std::to_string(y + kSize) + " " + std::to_string(x + kSize / 2) +
               " " + std::to_string(y) + " " + std::to_string(x + kSize) + " " + std::to_string(y + kSize) + "\n";
      }
    }
  }
  s += "pick all\npopup 11 3\npick none\ntool Spir\n";
  for (int i = 0; i < kSpirals; ++i)
    s += "draw " + std::to_string(i * 150 + 10) + " 980 " + std::to_string(i * 150 + 140) + " 1110\n";
  return s;
}

// Renders the page the script made into a 2000 x 2000 PNG, again and again, through the host.
void RenderPage(benchmark::State& state, const std::string& page, const std::string& png) {
  fs::create_directories(Home());
  std::error_code ec;
  fs::copy_file(std::string(DX_GALLERY_DIR) + "/hatch.db", Home() + "/settings.db",
                fs::copy_options::overwrite_existing, ec);
  std::unique_ptr<hostapp::Host> host = Start(true);
  if (!host || !Run(*host, page)) {
    state.SkipWithError("the page was not made");
    return;
  }
  const std::string render = "render " + Home() + "/" + png + " 2000 2000\n";
  for (auto _ : state) {
    if (!Run(*host, render)) {
      state.SkipWithError("render failed");
      return;
    }
  }
}

void Render_Host(benchmark::State& state) { RenderPage(state, BusyPage(), "busy.png"); }

// Hatch lines 45 degrees apart by eight pixels over the box of side w at (x, y), cut to the
// current path, which stays.
void CairoHatch(cairo_t* cr, double x, double y, double w) {
  cairo_save(cr);
  cairo_clip_preserve(cr);
  cairo_new_sub_path(cr);
  for (double k = -w; k < w; k += 8) {
    cairo_move_to(cr, x + k, y + w);
    cairo_line_to(cr, x + k + w, y);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

// A spiral of six turns about (cx, cy) out to radius r.
void CairoSpiral(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_path(cr);
  for (int step = 0; step <= 6 * 72; ++step) {
    const double a = step * 2 * M_PI / 72, d = r * step / (6.0 * 72);
    const double px = cx + d * std::cos(a), py = cy + d * std::sin(a);
    if (step == 0) cairo_move_to(cr, px, py); else cairo_line_to(cr, px, py);
  }
  cairo_stroke(cr);
}

// The same grid at zoom 2: outlines one pixel wide, hatch lines 45 degrees apart by eight
// pixels inside each shape, spirals of six turns, no antialiasing, then the PNG.
void Render_Cairo(benchmark::State& state) {
  const std::string out = Home() + "/busy-cairo.png";
  fs::create_directories(Home());
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2000, 2000);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    for (int i = 0; i < kCells; ++i) {
      for (int j = 0; j < kCells; ++j) {
        double x = 2.0 * j * kPitch + 0.5, y = 2.0 * i * kPitch + 0.5, w = 2.0 * kSize;
        cairo_new_path(cr);
        switch ((i * kCells + j) % 4) {
          case 0: cairo_rectangle(cr, x, y, w, w); break;
          case 1:
            cairo_save(cr);
            cairo_translate(cr, x + w / 2, y + w / 2);
            cairo_arc(cr, 0, 0, w / 2, 0, 2 * M_PI);
            cairo_restore(cr);
            break;
          case 2: {
            double r = 16;
            cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
            cairo_arc(cr, x + w - r, y + w - r, r, 0, M_PI / 2);
            cairo_arc(cr, x + r, y + w - r, r, M_PI / 2, M_PI);
            cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
            break;
          }
          default:
            cairo_move_to(cr, x, y + w);
            cairo_line_to(cr, x + w / 2, y);
            cairo_line_to(cr, x + w, y + w);
            cairo_close_path(cr);
        }
        CairoHatch(cr, x, y, w);
      }
    }
    for (int i = 0; i < kSpirals; ++i) CairoSpiral(cr, 2.0 * (i * 150 + 75), 2.0 * 1045, 130);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, out.c_str());
    cairo_surface_destroy(surface);
  }
}

// The busy page: ten rows of twelve cells cycling through a hatched rectangle, a gradient
// rectangle, a hatched oval, a gradient oval, a five-pointed star and a hatched triangle, a line
// of text in the gap under every row, and six spirals below; everything within the 1000 units
// that a 2000-pixel render at zoom 2 shows.
constexpr int kBusyRows = 10, kBusyTextSize = 12;
const char* const kBusyText = "Draxel draws hatches, gradients, stars and spirals";

std::string BusyDocument() {
  // Two gradients saved in the manager, as the gallery's gradients scene does: the first,
  // "Sunset" (red at the top, blue at the bottom), is the pop-up's second cell.
  std::string s =
      "view 2 0 0\ntool ObFl\nclick 106\ntype 102 \"Sunset\"\nclick 1\nselect 101 4\nclick 110\nmenu 8\n"
      "click 106\ntype 102 \"Rings\"\nclick 1\nclick 1\nmanager\n";
  std::string hatched, graded;
  int next = 3;  // the number of the next object made (the first drawn object is #3)
  auto box = [](int x, int y) {
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + kSize) + " " + std::to_string(y + kSize);
  };
  std::string stars;
  for (int i = 0; i < kBusyRows; ++i) {
    for (int j = 0; j < kCells; ++j) {
      const int x = j * kPitch, y = i * kPitch;
      switch ((i * kCells + j) % 6) {
        case 0: s += "create rect " + box(x, y) + "\n"; hatched += " " + std::to_string(next++); break;
        case 1: s += "create rect " + box(x, y) + "\n"; graded += " " + std::to_string(next++); break;
        case 2: s += "create oval " + box(x, y) + "\n"; hatched += " " + std::to_string(next++); break;
        case 3: s += "create oval " + box(x, y) + "\n"; graded += " " + std::to_string(next++); break;
        case 4: stars += "draw " + box(x, y) + "\n"; break;
        default:
          s += "polygon " + std::to_string(x) + " " + std::to_string(y + kSize) + " " + std::to_string(x + kSize / 2) + " " +
               std::to_string(y) + " " + std::to_string(x + kSize) + " " + std::to_string(y + kSize) + "\n";
          hatched += " " + std::to_string(next++);
      }
    }
    s += "text new 0 " + std::to_string(i * kPitch + kSize + 2) + " 940 " + std::to_string(i * kPitch + kPitch) + "\n";
    s += "text type \"" + std::string(kBusyText) + "\"\ntext select 0 " + std::to_string(std::string(kBusyText).size()) +
         "\ntext style font \"Arial\" size " + std::to_string(kBusyTextSize) + "\ntext end\n";
    ++next;
  }
  s += "pick" + hatched + "\npopup 11 3\npick" + graded + "\npopup 10 2\npick none\n";
  // Drawn at a zoom that shows the whole page, so that no drag reaches the window's edge and
  // scrolls; the render is at zoom 2 again.
  s += "view 0.5 0 0\ntool STAR\n" + stars + "tool Spir\n";
  for (int i = 0; i < kSpirals; ++i)
    s += "draw " + std::to_string(i * 150 + 10) + " 830 " + std::to_string(i * 150 + 140) + " 960\n";
  return s + "view 2 0 0\n";
}

void Busy_Host(benchmark::State& state) { RenderPage(state, BusyDocument(), "busy-page.png"); }

// The same page: outlines one pixel wide, hatch lines 45 degrees apart by eight pixels, gradients
// from red at the top to blue at the bottom, stars of five points, Arial-like text, spirals.
void Busy_Cairo(benchmark::State& state) {
  const std::string out = Home() + "/busy-page-cairo.png";
  fs::create_directories(Home());
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2000, 2000);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_t* fonts = cairo_font_options_create();
    cairo_font_options_set_antialias(fonts, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, fonts);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_line_width(cr, 1);
    const double w = 2.0 * kSize;
    for (int i = 0; i < kBusyRows; ++i) {
      for (int j = 0; j < kCells; ++j) {
        const double x = 2.0 * j * kPitch + 0.5, y = 2.0 * i * kPitch + 0.5;
        const int kind = (i * kCells + j) % 6;
        cairo_new_path(cr);
        if (kind == 0 || kind == 1) {
          cairo_rectangle(cr, x, y, w, w);
        } else if (kind == 2 || kind == 3) {
          cairo_save(cr);
          cairo_translate(cr, x + w / 2, y + w / 2);
          cairo_arc(cr, 0, 0, w / 2, 0, 2 * M_PI);
          cairo_restore(cr);
        } else if (kind == 4) {
          for (int k = 0; k < 10; ++k) {
            const double a = -M_PI / 2 + k * M_PI / 5, r = (k % 2 ? 0.38 : 1.0) * w / 2;
            cairo_line_to(cr, x + w / 2 + r * std::cos(a), y + w / 2 + r * std::sin(a));
          }
          cairo_close_path(cr);
        } else {
          cairo_move_to(cr, x, y + w);
          cairo_line_to(cr, x + w / 2, y);
          cairo_line_to(cr, x + w, y + w);
          cairo_close_path(cr);
        }
        if (kind == 1 || kind == 3) {
          cairo_pattern_t* ramp = cairo_pattern_create_linear(0, y, 0, y + w);
          cairo_pattern_add_color_stop_rgb(ramp, 0, 1, 0, 0);
          cairo_pattern_add_color_stop_rgb(ramp, 1, 0, 0, 1);
          cairo_set_source(cr, ramp);
          cairo_fill_preserve(cr);
          cairo_pattern_destroy(ramp);
        } else if (kind != 4) {
          cairo_set_source_rgb(cr, 0, 0, 0);
          CairoHatch(cr, x, y, w);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_stroke(cr);
      }
      cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr, 2.0 * kBusyTextSize);
      cairo_move_to(cr, 0, 2.0 * (i * kPitch + kSize + 2) + 2.0 * kBusyTextSize);
      cairo_show_text(cr, kBusyText);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int i = 0; i < kSpirals; ++i) CairoSpiral(cr, 2.0 * (i * 150 + 75), 2.0 * 895, 130);
    cairo_font_options_destroy(fonts);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, out.c_str());
    cairo_surface_destroy(surface);
  }
}

std::string Figures(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    int x = (i % 200) * 10, y = (i / 200) * 10;
    s += std::string(i % 2 ? "create oval " : "create rect ") + std::to_string(x) + " " + std::to_string(y) + " " +
         std::to_string(x + 5) + " " + std::to_string(y + 5) + "\n";
  }
  return s;
}

void Convert_Host(benchmark::State& state) {
  std::unique_ptr<hostapp::Host> host = Start(true);
  if (!host || !Run(*host, Figures(int(state.range(0))))) {
    state.SkipWithError("the drawing was not made");
    return;
  }
  const std::string file = Home() + "/figures.plt", exportLine = "click 1\nexport " + file + "\n";  // OK to the settings
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove(file, ec);  // an existing file would be a question to the user
    state.ResumeTiming();
    if (!Run(*host, exportLine)) {
      state.SkipWithError("export failed");
      return;
    }
  }
}

// The same figures as HPGL/2: a rectangle as an edge rectangle, an oval as an eight-point outline.
void Convert_Plain(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string out = Home() + "/figures-plain.plt";
  fs::create_directories(Home());
  for (auto _ : state) {
    std::FILE* f = std::fopen(out.c_str(), "w");
    if (!f) {
      state.SkipWithError("cannot write");
      return;
    }
    std::fputs("INIP100,100,7250,8800\nSC0,7350,-8900,0\n", f);
    for (int i = 0; i < n; ++i) {
      double x = (i % 200) * 10 * 0.7368, y = -(i / 200) * 10 * 0.7368, w = 5 * 0.7368;
      if (i % 2 == 0) {
        std::fprintf(f, "SP1\nPAPU%.2f,%.2f\nEA%.2f,%.2f\nPU\nSP0\n", x, y, x + w, y - w);
        continue;
      }
      std::fprintf(f, "SP1\nPAPU%.2f,%.2f\nPD", x + w, y - w / 2);
      for (int k = 1; k <= 8; ++k) {
        double a = k * M_PI / 4;
        std::fprintf(f, "%.2f,%.2f%s", x + w / 2 + w / 2 * std::cos(a), y - w / 2 + w / 2 * std::sin(a), k < 8 ? ",\n" : "");
      }
      std::fputs("PU\nSP0\n", f);
    }
    std::fclose(f);
  }
}

void Group(benchmark::State& state) {
  std::unique_ptr<hostapp::Host> host = Start(false);
  if (!host) {
    state.SkipWithError("the host did not start");
    return;
  }
  const int n = int(state.range(0));
  std::string make;
  for (int i = 0; i < n; ++i) {
    int x = (i % 100) * 10, y = (i / 100) * 10;
    make += "create rect " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 5) + " " +
            std::to_string(y + 5) + "\n";
  }
  make += "pick all\n";
  for (auto _ : state) {
    state.PauseTiming();
    host->NewDocument();
    bool made = Run(*host, make);
    state.ResumeTiming();
    if (!made || !Run(*host, "group\n")) {
      state.SkipWithError("group failed");
      return;
    }
  }
}

// A drag of the polygon tool that passes the window's right edge by 220 pixels, beside the same
// drag (the same 620 pixels of mouse way, the same document) inside the window: what the view's
// auto-scroll costs on top of the drag.
void DragScroll(benchmark::State& state, bool pastTheEdge) {
  std::unique_ptr<hostapp::Host> host = Start(true);
  if (!host) {
    state.SkipWithError("the host did not start");
    return;
  }
  std::string page = "tool NGON\n";
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 20; ++j) {
      const int x = j * 60, y = i * 45;
      page += "create " + std::string((i + j) % 2 ? "oval " : "rect ") + std::to_string(x) + " " + std::to_string(y) +
              " " + std::to_string(x + 40) + " " + std::to_string(y + 30) + "\n";
    }
  }
  const std::string drag = pastTheEdge ? "view 1 0 0\ndraw 380 200 1000 260\n" : "view 1 0 0\ndraw 20 200 640 260\n";
  for (auto _ : state) {
    state.PauseTiming();
    host->NewDocument();
    const bool made = Run(*host, page);
    state.ResumeTiming();
    if (!made || !Run(*host, drag)) {
      state.SkipWithError("the drag failed");
      return;
    }
  }
}
void Drag_PastTheEdge(benchmark::State& state) { DragScroll(state, true); }
void Drag_Inside(benchmark::State& state) { DragScroll(state, false); }

// Ratios of CPU times, so that writing a file out to the disk counts for neither side.
class HostReporter : public dxbench::TimingReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    dxbench::TimingReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
  }

  void PrintRatios() const {
    std::printf("\n%-40s %12s\n", "host against its peers", "ratio");
    Ratio("start-up / load floor (goal <= 2.0)", "StartUp", "LoadFloor");
    Ratio("busy render / cairo (goal <= 1.0)", "Render_Host", "Render_Cairo");
    Ratio("busy page / cairo (goal <= 1.0)", "Busy_Host", "Busy_Cairo");
    for (int n : {1000, 10000, 30000}) {
      const std::string args = "/" + std::to_string(n);
      Ratio(("convert of " + std::to_string(n) + " / plain writer (goal <= 2.0)").c_str(), "Convert_Host" + args,
            "Convert_Plain" + args);
    }
    Ratio("drag past the edge / inside (goal <= 1.5)", "Drag_PastTheEdge", "Drag_Inside");
    std::printf("\n%-40s %12s\n", "group: time per member", "us");
    for (int n : {2000, 8000, 12000}) {
      auto it = times_.find("Group/" + std::to_string(n) + "/iterations:3");
      if (it == times_.end()) continue;
      std::printf("%-40s %12.3f\n", ("group of " + std::to_string(n)).c_str(), it->second * 1000.0 / n);
    }
  }

 private:
  void Ratio(const char* label, const std::string& engine, const std::string& peer) const {
    auto a = times_.find(engine), b = times_.find(peer);
    if (a == times_.end() || b == times_.end() || b->second <= 0) return;
    std::printf("%-40s %12.2f\n", label, a->second / b->second);
  }
};

}  // namespace

BENCHMARK(StartUp)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(Render_Host)->Unit(benchmark::kMillisecond);
BENCHMARK(Render_Cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(Busy_Host)->Unit(benchmark::kMillisecond);
BENCHMARK(Busy_Cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(Convert_Host)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(Convert_Plain)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(Drag_PastTheEdge)->Unit(benchmark::kMillisecond);
BENCHMARK(Drag_Inside)->Unit(benchmark::kMillisecond);
BENCHMARK(Group)->Arg(2000)->Arg(8000)->Arg(12000)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  HostReporter reporter;
  int status = dxbench::RunAndPrintRatios(argc, argv, reporter);
  std::error_code ec;
  fs::remove_all(Home(), ec);
  return status;
}
