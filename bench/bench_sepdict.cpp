// A printed job separated into its four process plates by Ghostscript at 72 dpi: through the
// separations tool's procedure sets (the job four times, each time after the sets and a plate's
// setup, as four pages of 8-bit gray), beside Ghostscript's own separating device (tiffsep, four
// uncompressed plates and its composite) on the job alone. The job is the real host's print of a
// drawing of n filled shapes in CMYK. Both sides start one interpreter a run. After the runs a
// table gives the procedure sets' time as a multiple of tiffsep's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_host.h"
#include "bench_ratios.h"
#include "host/color.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "hostapp/print.h"
#include "sep_procsets.h"
#include "windows.h"

namespace {

struct Setup {
  std::unique_ptr<hostapp::Host> host;
  std::string dir;
  std::string sets;
  int64_t objects = -1;
  std::string plain, plates;  // the job files
};

Setup& TheSetup() {
  static Setup s = [] {
    Setup s;
    s.host = dxbench::StartBenchHostWithTools("bench_sepdict", {{SEPARATOR_FILE, "separatr.dxt"}}, &s.dir);
    dx::host::SetHostDispatch(hostapp::Host::Dispatcher());  // the drawing's colours are set by service
    const int tool = s.host->FindTool(FourCC("Sepp"));
    if (tool >= 0) {
      const HINSTANCE module = LoadLibrary(s.host->Tool(tool).file.c_str());
      s.sets = sep::ProcedureSetText(module);
      if (module) FreeLibrary(module);
    }
    return s;
  }();
  return s;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream b;
  b << in.rdbuf();
  return b.str();
}

// The drawing printed, and the four plates' job made of it.
bool MakeJobs(Setup& s, int64_t n, std::string* error) {
  if (s.objects == n) return true;
  dxbench::MakeShapeDrawing(*s.host, n, 30, 780);
  int64_t i = 0;
  for (ObjectNumber o : s.host->LayerObjects()) {
    ColorRecord c{};
    c.flags = COLOR_CMYK;
    c.cyan = static_cast<uint16_t>((i * 7919) & 0xFFFF), c.magenta = static_cast<uint16_t>((i * 104729) & 0xFFFF);
    c.yellow = static_cast<uint16_t>((i * 1299709) & 0xFFFF), c.black = static_cast<uint16_t>((i * 15485863) & 0x7FFF);
    HostSetObjectBackColor(o, &c);
    s.host->Header(o)->fillPattern = 1;
    ++i;
  }
  s.plain = s.dir + "/plain.ps";
  if (!hostapp::SetPrinter(*s.host, "postscript", s.plain, 612, 792, error)) return false;
  std::string out;
  if (!s.host->RunScript("click 1\nprint\n", &out, error)) return false;
  const std::string job = Read(s.plain);
  const char* const plates[4] = {"60 15 CurrentProc (Process Cyan) processcyan",
                                 "60 75 CurrentProc (Process Magenta) processmagenta",
                                 "60 0 CurrentProc (Process Yellow) processyellow",
                                 "60 45 CurrentProc (Process Black) processblack"};
  s.plates = s.dir + "/plates.ps";
  std::ofstream f(s.plates, std::ios::binary);
  for (const char* plate : plates) {
    f << s.sets << "Quorla_Separations /initialize get exec\r\nQuorla_SeparationSetup /initialize get exec\r\n"
      << "F F F F F F T SepSetup\r\n0.25 tp\r\n" << plate << "\r\n" << job
      << "Quorla_SeparationSetup /terminate get exec\r\nQuorla_Separations /terminate get exec\r\n";
  }
  s.objects = n;
  return static_cast<bool>(f);
}

void Ghostscript(benchmark::State& state, const std::string& device, bool plates) {
  Setup& s = TheSetup();
  std::string error;
  if (s.sets.empty()) return state.SkipWithError("the separations tool has no procedure sets");
  if (!MakeJobs(s, state.range(0), &error)) return state.SkipWithError(error.c_str());
  const std::string command = std::string(SEPDICT_GS) + " -q -dSAFER -dBATCH -dNOPAUSE -r72 " + device +
                              " -sOutputFile='" + s.dir + "/out-%d.tif' '" + (plates ? s.plates : s.plain) +
                              "' > /dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("Ghostscript failed");
  }
}

void Sets_(benchmark::State& state) { Ghostscript(state, "-sDEVICE=pgmraw", true); }
void Tiffsep_(benchmark::State& state) { Ghostscript(state, "-sDEVICE=tiffsep -sCompression=none", false); }

BENCHMARK(Sets_)->Name("Sets")->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(Tiffsep_)->Name("Tiffsep")->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TheSetup();
  dxbench::PairedReporter reporter("four plates: procedure sets / tiffsep", "Sets", "Tiffsep");
  const int status = dxbench::RunAndPrintRatios(argc, argv, reporter);
  std::filesystem::remove_all(TheSetup().dir);
  return status;
}
