// The IGES export of a drawing of n objects, half lines and half arcs, through the real host
// (the driver, the dispatcher, the tool's sections in host memory, one file write a section),
// beside Open CASCADE's IGES writer turning as many edges (lines and elliptic arcs) into a file.
// Object numbers are 16-bit, so a drawing holds at most 32,767 objects: the largest size is
// 30,000.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Controller.hxx>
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

struct Setup {
  std::string dir;
  std::unique_ptr<hostapp::Host> host;
  int tool = -1;
};

Setup& TheSetup() {
  static Setup s = [] {
    Setup s;
    s.host = dxbench::StartBenchHostWithTools("bench_iges", {{IGESOUT_FILE, "igesout.dxt"}}, &s.dir);
    s.tool = s.host->FindTool(FourCC("IGES"));
    return s;
  }();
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

BENCHMARK(BM_Igesout)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCascade)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  dxbench::PairedReporter reporter("igesout / Open CASCADE", "BM_Igesout", "BM_OpenCascade");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
