// The IGES export and import of a drawing of n objects, half lines and half arcs, and the import
// of n notes, through the real host
// (the driver, the dispatcher, the tool's sections in host memory, one file write a section),
// beside Open CASCADE's IGES writer turning as many edges (lines and elliptic arcs) into a file.
// Object numbers are 16-bit, so a drawing holds at most 32,767 objects: the largest size is
// 30,000.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESControl_Writer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Elips.hxx>
#include <gp_Pnt.hxx>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_host.h"
#include "bench_ratios.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "hostapp/fileio.h"
#include "hostapp/host.h"

namespace {

namespace fs = std::filesystem;

using Setup = dxbench::ToolBench;

Setup& TheSetup() {
  static Setup s = dxbench::StartToolBench("bench_iges", IGESOUT_FILE, "igesout.dxt", FourCC("IGES"));
  return s;
}

constexpr Fixed F(int points) { return static_cast<Fixed>(points) << 16; }

// Object i of the drawing: a line or a quarter arc in a cell of a 200-wide grid (points).
void Cell(int64_t i, int* x, int* y) {
  *x = static_cast<int>(i % 200) * 12;
  *y = static_cast<int>(i / 200) * 12;
}

void MakeDrawing(hostapp::Host& host, int64_t n) {
  host.CloseDocument();
  host.NewDocument();
  for (int64_t i = 0; i < n; ++i) {
    int x, y;
    Cell(i, &x, &y);
    if (i % 2 == 0) {
      LongRect b{F(y), F(x), F(y + 10), F(x + 10)};
      ObjectNumber o = host.CreateObject(OBJ_LINE, b);
      LongPt ends[2] = {{F(y), F(x)}, {F(y + 10), F(x + 10)}};
      host.SetObjectData(o, ends, sizeof ends);
    } else {
      // The quarter from the top to the right of the oval (x, y) to (x + 20, y + 10): its bounds
      // are that quarter.
      LongRect cut{F(y), F(x + 10), F(y + 5), F(x + 20)};
      ObjectNumber o = host.CreateObject(OBJ_ARC, cut);
      host.SetObjectData(o, &cut, sizeof cut);
      host.Header(o)->param1 = 0;
      host.Header(o)->param2 = 90;
    }
  }
}

void BM_Igesout(benchmark::State& state) {
  Setup& s = TheSetup();
  const int64_t n = state.range(0);
  MakeDrawing(*s.host, n);
  const std::string file = s.dir + "/drawing.igs";
  for (auto _ : state) {
    hostapp::FileIoOutcome r = hostapp::ExportFile(*s.host, s.tool, file);
    if (!r.ok()) state.SkipWithError(hostapp::DescribeFailure(r).c_str());
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}

void BM_OpenCascade(benchmark::State& state) {
  Setup& s = TheSetup();
  const int64_t n = state.range(0);
  IGESControl_Controller::Init();
  BRep_Builder builder;
  TopoDS_Compound edges;
  builder.MakeCompound(edges);
  for (int64_t i = 0; i < n; ++i) {
    int x, y;
    Cell(i, &x, &y);
    // The same edges in inches, y up, as igesout writes them.
    const double h = x / 72.0, v = 10 - y / 72.0, d = 10 / 72.0;
    if (i % 2 == 0) {
      builder.Add(edges, BRepBuilderAPI_MakeEdge(gp_Pnt(h, v, 0), gp_Pnt(h + d, v - d, 0)).Edge());
    } else {
      gp_Elips e(gp_Ax2(gp_Pnt(h + d, v - d / 2, 0), gp_Dir(0, 0, 1)), d, d / 2);
      builder.Add(edges, BRepBuilderAPI_MakeEdge(e, 0, M_PI / 2).Edge());
    }
  }
  const std::string file = s.dir + "/occt.igs";
  for (auto _ : state) {
    IGESControl_Writer writer("IN", 0);
    writer.AddShape(edges);
    writer.ComputeModel();
    if (!writer.Write(file.c_str())) state.SkipWithError("the writer failed");
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}

// The import of the file igesout writes for a drawing of n objects (a line or an arc each),
// through the host's import driver, beside Open CASCADE's reader reading the same file and
// transferring its entities to shapes. The document is emptied between runs, outside the timing.
std::string ExportedDrawing(Setup& s, int64_t n) {
  MakeDrawing(*s.host, n);
  const std::string file = s.dir + "/import" + std::to_string(n) + ".igs";
  hostapp::ExportFile(*s.host, s.tool, file);
  return file;
}

// The file imported into an empty document each time (emptied outside the timing).
void ImportEach(benchmark::State& state, Setup& s, const std::string& file) {
  for (auto _ : state) {
    state.PauseTiming();
    s.host->CloseDocument();
    s.host->NewDocument();
    state.ResumeTiming();
    hostapp::FileIoOutcome r = hostapp::ImportFile(*s.host, s.tool, file);
    if (r.reply != 0) state.SkipWithError("the import failed");
  }
}

// The library's reader reading the file and transferring what it can each time.
void ReadEachWithOpenCascade(benchmark::State& state, const std::string& file) {
  IGESControl_Controller::Init();
  for (auto _ : state) {
    IGESControl_Reader reader;
    if (reader.ReadFile(file.c_str()) != IFSelect_RetDone) state.SkipWithError("the reader failed");
    reader.TransferRoots();
    benchmark::DoNotOptimize(reader.NbShapes());
  }
}

void BM_IgesImport(benchmark::State& state) {
  Setup& s = TheSetup();
  ImportEach(state, s, ExportedDrawing(s, state.range(0)));
  state.counters["per_entity_us"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_OpenCascadeRead(benchmark::State& state) {
  Setup& s = TheSetup();
  ReadEachWithOpenCascade(state, ExportedDrawing(s, state.range(0)));
}

// A file of n general notes of one string each (eight characters, on a grid), written here in
// the form igesout writes notes: the import makes a text object of each through the host's text
// entry; Open CASCADE's reader loads the same entities (it transfers no note to a shape).
std::string NotesFile(Setup& s, int64_t n) {
  auto pad = [](std::string data, char letter, int64_t seq) {
    data.resize(72, ' ');
    char b[32];
    std::snprintf(b, sizeof b, "%c%07lld", letter, static_cast<long long>(seq));
    return data + b + "\r\n";
  };
  auto field = [](int64_t v) {
    char b[32];
    std::snprintf(b, sizeof b, "%8lld", static_cast<long long>(v));
    return std::string(b);
  };
  const std::string global =
      "1H,,1H;,5Hbench,9Hnotes.igs,5Hbench,5Hbench,32,38,6,308,15,5Hbench,1.0,1,2HIN,32767,1.7639,"
      "15H20261227.123000,0.0001,10.0,5Hbench,5Hbench,11,0;";
  std::string out = pad("bench notes", 'S', 1), d, p;
  int64_t g = 0, dl = 0, pl = 0;
  for (size_t at = 0; at < global.size(); at += 72) out += pad(global.substr(at, 72), 'G', ++g);
  for (int64_t i = 0; i < n; ++i) {
    int x, y;
    Cell(i, &x, &y);
    char params[160];
    std::snprintf(params, sizeof params, "212,1,8,0.9,0.1667,1,,0.0,0,0,%.4f,%.4f,0.0,8HNote%04lld;", x / 72.0,
                  10 - y / 72.0, static_cast<long long>(i % 10000));
    const int64_t pointer = 2 * i + 1;
    d += pad(field(212) + field(pl + 1) + field(0) + field(1) + field(1) + field(0) + field(0) + field(0) +
                 "00000100",
             'D', ++dl);
    d += pad(field(212) + field(0) + field(1) + field(1) + field(0) + std::string(24, ' ') + field(0), 'D', ++dl);
    std::string line = params;
    line.resize(64, ' ');
    p += pad(line + field(pointer), 'P', ++pl);
  }
  out += d + p + pad("S      1G" + field(g).substr(1) + "D" + field(dl).substr(1) + "P" + field(pl).substr(1), 'T', 1);
  const std::string file = s.dir + "/notes" + std::to_string(n) + ".igs";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f) {
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
  }
  return file;
}

void BM_IgesNotesImport(benchmark::State& state) {
  Setup& s = TheSetup();
  ImportEach(state, s, NotesFile(s, state.range(0)));
}

void BM_OpenCascadeReadNotes(benchmark::State& state) {
  Setup& s = TheSetup();
  ReadEachWithOpenCascade(state, NotesFile(s, state.range(0)));
}

BENCHMARK(BM_IgesImport)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IgesNotesImport)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCascadeReadNotes)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCascadeRead)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Igesout)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCascade)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// The export's ratios and the import's.
class IgesReporter : public dxbench::TimingReporter {
 public:
  void PrintRatios() const {
    PrintPairedRatios("igesout / Open CASCADE", "BM_Igesout", "BM_OpenCascade");
    PrintPairedRatios("IGES import / Open CASCADE's reader", "BM_IgesImport", "BM_OpenCascadeRead");
    PrintPairedRatios("IGES notes import / Open CASCADE's reader", "BM_IgesNotesImport", "BM_OpenCascadeReadNotes");
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  IgesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
