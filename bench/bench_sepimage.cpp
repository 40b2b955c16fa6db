// A picture separated onto one plate: the separations tool's single-file export of a drawing
// holding one 24-bit picture, with the black plate alone, through the real host (the dialog
// answered, the job written to a file), and Little CMS's sRGB-to-gray transform of the same
// pixels row by row with the levels written as hex text to a file. After the runs a table gives
// the export's time as a multiple of the library's.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "host/bitmap.h"
#include "hostapp/bitmaps.h"
#include "hostapp/host.h"
#include "sep_settings.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  std::string dir;
  std::unique_ptr<hostapp::Host> host;
};

Setup& TheSetup() {
  static Setup s = [] {
    Setup s;
    s.host = dxbench::StartBenchHostWithTools("bench_sepimage", {{SEPARATOR_FILE, "separatr.dxt"}}, &s.dir);
    return s;
  }();
  return s;
}

// The picture's block: n x n pixels of a colour ramp, bottom row first.
std::vector<uint8_t> Picture(int n) {
  const int64_t stride = BitmapRowStride(n, 24);
  std::vector<uint8_t> block(static_cast<size_t>(BitmapBlockSize(n, n, 24, 0)));
  auto* head = reinterpret_cast<PaintObjectData*>(block.data());
  head->rowsOffset = static_cast<uint32_t>(BitmapRowsOffset(0));
  head->rowStride = static_cast<uint16_t>(stride);
  head->info.biSize = 40;
  head->info.biWidth = n;
  head->info.biHeight = n;
  head->info.biPlanes = 1;
  head->info.biBitCount = 24;
  for (int y = 0; y < n; ++y) {
    uint8_t* row = block.data() + head->rowsOffset + stride * y;
    for (int x = 0; x < n; ++x) {
      row[3 * x] = static_cast<uint8_t>(x * 255 / n);
      row[3 * x + 1] = static_cast<uint8_t>(y * 255 / n);
      row[3 * x + 2] = static_cast<uint8_t>((x + y) * 127 / n);
    }
  }
  return block;
}

void Export_(benchmark::State& state) {
  Setup& s = TheSetup();
  const int n = static_cast<int>(state.range(0));
  s.host->CloseDocument();
  s.host->NewDocument();
  const std::vector<uint8_t> block = Picture(n);
  const LongRect dest{0, 0, static_cast<Fixed>(n) << 16, static_cast<Fixed>(n) << 16};
  hostapp::MakeBitmapObject(*s.host, dest, reinterpret_cast<const PaintObjectData*>(block.data()),
                            static_cast<int64_t>(block.size()));
  std::string out, error;
  if (!s.host->RunScript("printer postscript " + s.dir + "/printer.ps\n", &out, &error)) return state.SkipWithError(error.c_str());
  // The black plate alone.
  dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  sep::CreateDefaultSeparationSettings();
  if (!sep::StorePlates({"Process Black"})) return state.SkipWithError("the plate table was not stored");
  const std::string path = s.dir + "/job.sep";
  for (auto _ : state) {
    if (!s.host->RunScript("click 1\nexport " + path + "\n", &out, &error)) return state.SkipWithError(error.c_str());
  }
  state.SetBytesProcessed(state.iterations() * int64_t{n} * n * 3);
}

void Lcms_(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<uint8_t> block = Picture(n);
  const auto* head = reinterpret_cast<const PaintObjectData*>(block.data());
  cmsHPROFILE rgb = cmsCreate_sRGBProfile();
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsHPROFILE gray = cmsCreateGrayProfile(cmsD50_xyY(), linear);
  cmsHTRANSFORM t = cmsCreateTransform(rgb, TYPE_BGR_8, gray, TYPE_GRAY_8, INTENT_PERCEPTUAL, 0);
  const std::string path = (fs::temp_directory_path() / "bench_sepimage_lcms.hex").string();
  static const char kHex[] = "0123456789ABCDEF";
  std::vector<uint8_t> levels(static_cast<size_t>(n));
  std::string text;
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    for (int y = 0; y < n; ++y) {
      cmsDoTransform(t, block.data() + head->rowsOffset + head->rowStride * y, levels.data(), static_cast<cmsUInt32Number>(n));
      text.clear();
      for (int x = 0; x < n; ++x) {
        text += kHex[levels[static_cast<size_t>(x)] >> 4];
        text += kHex[levels[static_cast<size_t>(x)] & 0xF];
        if ((x + 1) % 126 == 0) text += "\r\n";
      }
      text += "\r\n";
      std::fwrite(text.data(), 1, text.size(), f);
    }
    std::fclose(f);
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(gray);
  cmsCloseProfile(rgb);
  cmsFreeToneCurve(linear);
  fs::remove(path);
  state.SetBytesProcessed(state.iterations() * int64_t{n} * n * 3);
}

BENCHMARK(Export_)->Name("Export/256")->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(Export_)->Name("Export/1024")->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(Lcms_)->Name("Lcms/256")->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(Lcms_)->Name("Lcms/1024")->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  dxbench::PairedReporter reporter("Separated picture / Little CMS's", "Export", "Lcms");
  const int status = dxbench::RunAndPrintRatios(argc, argv, reporter);
  std::error_code ec;
  if (!TheSetup().dir.empty()) fs::remove_all(TheSetup().dir, ec);
  return status;
}
