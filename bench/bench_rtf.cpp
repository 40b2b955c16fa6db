// The import of an RTF file of 16 KB and 128 KB (paragraphs of plain words with bold, italic and
// coloured groups) through the real host (the driver, the tool's reader, the host's text editor
// laying out every run), beside unrtf writing the same file as text (the program started once a
// run: no RTF library is packaged for C or C++). The document is emptied between runs, outside
// the timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench_host.h"
#include "bench_ratios.h"
#include "host/fourcc.h"
#include "hostapp/fileio.h"
#include "hostapp/host.h"

namespace {

using Setup = dxbench::ToolBench;

Setup& TheSetup() {
  static Setup s = dxbench::StartToolBench("bench_rtf", RTFPORT_FILE, "rtfport.dxt", FourCC("rtft"));
  return s;
}

std::string RtfOf(const std::string& dir, int64_t bytes) {
  std::string body = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}\r\n"
                     "{\\colortbl;\\red200\\green30\\blue30;}\r\n\\pard\\plain ";
  for (int i = 0; static_cast<int64_t>(body.size()) < bytes - 40; ++i) {
    body += "The tide came in at " + std::to_string(i) + " past the hour, ";
    if (i % 3 == 0) body += "{\\b over the reef} ";
    if (i % 5 == 0) body += "{\\i\\f1 and the sand} ";
    if (i % 7 == 0) body += "{\\cf1 red} ";
    if (i % 4 == 0) body += "\\par\r\n";
  }
  body += "}";
  const std::string file = dir + "/text" + std::to_string(bytes) + ".rtf";
  std::ofstream(file, std::ios::binary) << body;
  return file;
}

void BM_RtfImport(benchmark::State& state) {
  Setup& s = TheSetup();
  const std::string file = RtfOf(s.dir, state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    s.host->CloseDocument();
    s.host->NewDocument();
    state.ResumeTiming();
    hostapp::FileIoOutcome r = hostapp::ImportFile(*s.host, s.tool, file);
    if (r.reply != 0) state.SkipWithError("the import failed");
  }
}

void BM_UnrtfText(benchmark::State& state) {
  Setup& s = TheSetup();
  const std::string file = RtfOf(s.dir, state.range(0));
  const std::string command = std::string(UNRTF) + " --text " + file + " > /dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("unrtf failed");
  }
}

BENCHMARK(BM_RtfImport)->Arg(16384)->Arg(131072)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnrtfText)->Arg(16384)->Arg(131072)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  dxbench::PairedReporter reporter("RTF import / unrtf --text", "BM_RtfImport", "BM_UnrtfText");
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
