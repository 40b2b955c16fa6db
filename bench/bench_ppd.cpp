// A separation job's screen queries: the file read whole, then the angles and the procedures of
// the four process plates for one screen option (eight queries), by the separations tool's PPD
// reader through the host, and by libcups's PPD interface (ppdOpenFile, then ppdFindAttr with the
// keyword and the option) on the same file. The files: the Color LaserJet 5 of Debian's hp-ppd,
// and a 1 MB PPD generated here whose screen entries stand at its end, after 16,000 other
// options. After the runs a table gives the reader's time as a multiple of libcups's.
#include <benchmark/benchmark.h>
#include <cups/ppd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_host.h"
#include "bench_ratios.h"
#include "ppd_reader.h"

namespace {

const char* const kHpFile = "/usr/share/ppd/hp-ppd/HP/HP_ColorLaserJet_5-5M.ppd";
const char* const kColors[4] = {"ProcessCyan", "ProcessMagenta", "ProcessYellow", "ProcessBlack"};

std::string GeneratedFile() {
  const std::string path = (std::filesystem::temp_directory_path() / "bench_ppd_1mb.ppd").string();
  std::ofstream out(path, std::ios::binary);
  out << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
         "*PCFileName: \"BENCH.PPD\"\n*Manufacturer: \"Bench\"\n*Product: \"(Bench)\"\n*ModelName: \"Bench\"\n"
         "*ShortNickName: \"Bench\"\n*NickName: \"Bench\"\n*PSVersion: \"(2017.000) 0\"\n*ColorDevice: True\n"
         "*OpenUI *MediaType/Media Type: PickOne\n*DefaultMediaType: Plain0\n";
  size_t written = 0;
  for (int i = 0; written < 1000000; ++i) {
    const std::string line = "*MediaType Plain" + std::to_string(i) + "/Plain Paper " + std::to_string(i) +
                             ": \"<</MediaType (Plain" + std::to_string(i) + ")>>setpagedevice\"\n";
    out << line;
    written += line.size();
  }
  out << "*CloseUI: *MediaType\n";
  const char* angles[4] = {"15", "75", "0", "45"};
  for (int i = 0; i < 4; ++i) {
    out << "*ColorSepScreenAngle " << kColors[i] << ".60lpi.300dpi/60 lpi / 300 dpi: \"" << angles[i] << "\"\n";
    out << "*ColorSepScreenProc " << kColors[i] << ".60lpi.300dpi/60 lpi / 300 dpi: \"{ dup mul exch dup mul add 1 exch sub }\"\n";
  }
  return path;
}

const std::string& FileFor(int which) {
  static const std::string generated = GeneratedFile();
  static const std::string hp = kHpFile;
  return which == 0 ? hp : generated;
}

void Reader_(benchmark::State& state) {
  const std::string& path = FileFor(static_cast<int>(state.range(0)));
  if (!std::filesystem::exists(path)) return state.SkipWithError("no such PPD file");
  int64_t found = 0;
  for (auto _ : state) {
    const HostHandle ppd = sep::LoadPpdFile(path.c_str());
    Fixed angles[4] = {};
    Fixed* const out[4] = {&angles[0], &angles[1], &angles[2], &angles[3]};
    sep::ReadScreenAngles(ppd, "60 lpi / 300 dpi", out);
    char procs[4][256];
    char* const procOut[4] = {procs[0], procs[1], procs[2], procs[3]};
    int32_t lengths[4] = {256, 256, 256, 256};
    sep::ReadScreenProcs(ppd, "60 lpi / 300 dpi", procOut, lengths);
    HostFreeHandle(ppd);
    found += angles[1] + lengths[0];
  }
  benchmark::DoNotOptimize(found);
}

void Cups_(benchmark::State& state) {
  const std::string& path = FileFor(static_cast<int>(state.range(0)));
  if (!std::filesystem::exists(path)) return state.SkipWithError("no such PPD file");
  int64_t found = 0;
  for (auto _ : state) {
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    if (!ppd) {
      state.SkipWithError("libcups did not open the file");
      return;
    }
    for (const char* c : kColors) {
      const std::string option = std::string(c) + ".60lpi.300dpi";
      if (ppd_attr_t* a = ppdFindAttr(ppd, "ColorSepScreenAngle", option.c_str())) found += a->value ? a->value[0] : 0;
      if (ppd_attr_t* p = ppdFindAttr(ppd, "ColorSepScreenProc", option.c_str())) found += p->value ? p->value[0] : 0;
    }
    ppdClose(ppd);
  }
  benchmark::DoNotOptimize(found);
}

BENCHMARK(Reader_)->Name("Reader/hp_color_laserjet_5")->Arg(0);
BENCHMARK(Reader_)->Name("Reader/generated_1mb")->Arg(1);
BENCHMARK(Cups_)->Name("Cups/hp_color_laserjet_5")->Arg(0);
BENCHMARK(Cups_)->Name("Cups/generated_1mb")->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<hostapp::Host> host = dxbench::StartBenchHost("bench_ppd");
  if (!host) return 2;
  dxbench::PairedReporter reporter("PPD screen queries / libcups's", "Reader", "Cups");
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
