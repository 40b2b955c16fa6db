// "Create Béziers" of a paragraph of 100, 1,000 and 4,000 characters (Arial, 12 points, wrapped in
// a frame) through the real host: the capture of the host's drawing, every glyph's outline from
// the font mapper, one path object per contour built through the host's object builder and
// compounded per letter, the undo step. Beside it FreeType loads and decomposes the same
// characters of the same font file at the same size into cubic segments placed at a pen (the
// face opened once, outside the timing). The document is made again between runs, outside the
// timing.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "host/fourcc.h"
#include "hostapp/host.h"

namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr int kSize = 12;

dxbench::ToolBench& TheSetup() {
  static dxbench::ToolBench s = dxbench::StartToolBench("bench_glyphcrv", GLYPHCRV_FILE, "glyphcrv.dxt", FourCC("bztx"));
  return s;
}

std::string Paragraph(int64_t n) {
  static const char* words[] = {"Pack", "my", "box", "with", "five", "dozen", "liquor", "jugs,", "then", "wrap",
                                "it", "quickly;", "Sphinx", "of", "black", "quartz", "judge", "vow."};
  std::string s;
  for (int i = 0; static_cast<int64_t>(s.size()) < n; ++i) {
    if (!s.empty()) s += ' ';
    s += words[i % (sizeof words / sizeof words[0])];
  }
  s.resize(static_cast<size_t>(n));
  if (s.back() == ' ') s.back() = 'x';
  return s;
}

// A new document holding the paragraph as a text object, picked.
bool MakeText(hostapp::Host& host, const std::string& text) {
  host.CloseDocument();
  host.NewDocument();
  std::string out, error;
  const std::string script = "view 1 0 0\ntext new 20 20 620 30\ntext type \"" + text + "\"\ntext select 0 " +
                             std::to_string(text.size()) + "\ntext style font \"Arial\" size " +
                             std::to_string(kSize) + "\ntext end\npick all\n";
  return host.RunScript(script, &out, &error);
}

void BM_CreateBeziers(benchmark::State& state) {
  dxbench::ToolBench& s = TheSetup();
  const std::string text = Paragraph(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    if (!MakeText(*s.host, text)) {
      state.SkipWithError("the text was not made");
      break;
    }
    state.ResumeTiming();
    std::string out, error;
    if (!s.host->RunScript("choose \"Create B\u00e9ziers\" 1\n", &out, &error)) {
      state.SkipWithError("the conversion failed");
      break;
    }
  }
}

// FreeType's decomposition into cubic segments, as the conversion collects them.
struct Sink {
  std::vector<FT_Vector> points;
  FT_Vector at{}, pen{};
  void Add(FT_Vector a, FT_Vector b, FT_Vector c, FT_Vector d) {
    for (FT_Vector p : {a, b, c, d}) points.push_back(FT_Vector{p.x + pen.x, p.y + pen.y});
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  static_cast<Sink*>(user)->at = *to;
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  auto* s = static_cast<Sink*>(user);
  FT_Vector a = s->at, d = *to;
  s->Add(a, FT_Vector{a.x + (d.x - a.x) / 3, a.y + (d.y - a.y) / 3},
         FT_Vector{a.x + 2 * (d.x - a.x) / 3, a.y + 2 * (d.y - a.y) / 3}, d);
  s->at = d;
  return 0;
}
int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* s = static_cast<Sink*>(user);
  FT_Vector a = s->at, d = *to;
  s->Add(a, FT_Vector{a.x + 2 * (c->x - a.x) / 3, a.y + 2 * (c->y - a.y) / 3},
         FT_Vector{d.x + 2 * (c->x - d.x) / 3, d.y + 2 * (c->y - d.y) / 3}, d);
  s->at = d;
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* s = static_cast<Sink*>(user);
  s->Add(s->at, *c1, *c2, *to);
  s->at = *to;
  return 0;
}

void BM_FreeTypeDecompose(benchmark::State& state) {
  const std::string text = Paragraph(state.range(0));
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kSans, 0, &face) != 0 ||
      FT_Set_Char_Size(face, 0, kSize * 64, 72, 72) != 0) {
    state.SkipWithError("FreeType could not open the font");
    return;
  }
  const FT_Outline_Funcs funcs{&MoveTo, &LineTo, &ConicTo, &CubicTo, 0, 0};
  Sink sink;
  for (auto _ : state) {
    sink.points.clear();
    sink.pen = FT_Vector{};
    for (unsigned char ch : text) {
      if (FT_Load_Char(face, ch, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
      if (ch > 32) FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink);
      sink.pen.x += face->glyph->advance.x;
    }
    benchmark::DoNotOptimize(sink.points.data());
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

BENCHMARK(BM_CreateBeziers)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeDecompose)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  dxbench::PairedReporter reporter("Create Beziers / FreeType decomposition", "BM_CreateBeziers",
                                   "BM_FreeTypeDecompose");
  int status = dxbench::RunAndPrintRatios(argc, argv, reporter);
  // The run's folder goes with the run.
  dxbench::ToolBench& s = TheSetup();
  s.host.reset();
  std::error_code ignored;
  std::filesystem::remove_all(s.dir, ignored);
  return status;
}
