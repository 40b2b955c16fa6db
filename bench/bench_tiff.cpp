// Decoding TIFF files: the TIFF tool's library (its strip reader and codecs, through the real
// host's memory) beside libtiff's TIFFReadEncodedStrip over every strip of the same file. The
// files are made at start by netpbm and tiffcp (Compression 2 through libtiff's API): an A4 page
// at 300 dpi (2480 x 3508, 1 bit) as modified Huffman, G3 1-D and 2-D, G4, PackBits and LZW, and
// 2000 x 2000 pictures at 8 and 24 bits as LZW with and without the predictor, PackBits and
// uncompressed. Ratios (ours / libtiff's time) are printed at the end.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_ratios.h"
#include "tiff_lib.h"

namespace {

std::string g_dir;

bool Shell(const std::string& command) {
  std::string full = "cd '" + g_dir + "' && (" + command + ") >/dev/null 2>&1";
  return std::system(full.c_str()) == 0;
}

// Modified Huffman: tiffcp offers no such choice, so the page is copied row by row through the API.
bool WriteModifiedHuffman(const std::string& from, const std::string& to) {
  TIFF* in = TIFFOpen(from.c_str(), "r");
  if (!in) return false;
  uint32_t w = 0, h = 0;
  TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(in, TIFFTAG_IMAGELENGTH, &h);
  TIFF* out = TIFFOpen(to.c_str(), "w");
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 64);
  std::vector<uint8_t> row(TIFFScanlineSize(in));
  for (uint32_t y = 0; y < h; ++y) {
    TIFFReadScanline(in, row.data(), y, 0);
    TIFFWriteScanline(out, row.data(), y, 0);
  }
  TIFFClose(in);
  TIFFClose(out);
  return true;
}

struct Input {
  const char* name;
  const char* make;
};

const Input kInputs[] = {
    {"page_mh", ""},
    {"page_g3_1d", "tiffcp -r 64 -c g3:1d page.tif page_g3_1d.tif"},
    {"page_g3_2d", "tiffcp -r 64 -c g3:2d page.tif page_g3_2d.tif"},
    {"page_g4", "tiffcp -r 64 -c g4 page.tif page_g4.tif"},
    {"page_packbits", "tiffcp -r 64 -c packbits page.tif page_packbits.tif"},
    {"page_lzw", "tiffcp -r 64 -c lzw page.tif page_lzw.tif"},
    {"grey_none", "tiffcp -r 16 -c none grey.tif grey_none.tif"},
    {"grey_packbits", "tiffcp -r 16 -c packbits grey.tif grey_packbits.tif"},
    {"grey_lzw", "tiffcp -r 16 -c lzw grey.tif grey_lzw.tif"},
    {"grey_lzw_predictor", "tiffcp -r 16 -c lzw:2 grey.tif grey_lzw_predictor.tif"},
    {"rgb_none", "tiffcp -r 8 -c none rgb.tif rgb_none.tif"},
    {"rgb_packbits", "tiffcp -r 8 -c packbits rgb.tif rgb_packbits.tif"},
    {"rgb_lzw", "tiffcp -r 8 -c lzw rgb.tif rgb_lzw.tif"},
    {"rgb_lzw_predictor", "tiffcp -r 8 -c lzw:2 rgb.tif rgb_lzw_predictor.tif"},
};

bool MakeInputs() {
  char tmpl[] = "/tmp/bench_tiff_XXXXXX";
  if (!::mkdtemp(tmpl)) return false;
  g_dir = tmpl;
  bool ok = Shell("pbmtext -builtin bdf 'Bitmap objects and TIFF import: every readable image of a TIFF file' | "
                  "pnmtile 2480 3508 | pnmtotiff -miniswhite > page.tif") &&
            Shell("ppmpat -camo -color red,green,blue,yellow,white,black 2000 2000 > camo.ppm") &&
            Shell("pnmtotiff -truecolor camo.ppm > rgb.tif") && Shell("ppmtopgm camo.ppm | pnmtotiff > grey.tif") &&
            WriteModifiedHuffman(g_dir + "/page.tif", g_dir + "/page_mh.tif");
  for (const Input& in : kInputs) ok = ok && (!*in.make || Shell(in.make));
  return ok;
}

int16_t Discard(uint8_t* row, int16_t, int32_t) {
  benchmark::DoNotOptimize(row[0]);
  return 0;
}

void Ours(benchmark::State& state, std::string path) {
  for (auto _ : state) {
    HostHandle file = dxtiff::OpenTiffFile(path.c_str(), dxtiff::T_READ);
    if (!file || !dxtiff::ReadTiffImage(file, 0, 0, 0, 0, &Discard)) {
      state.SkipWithError("decode failed");
      if (file) dxtiff::CloseTiffFile(file);
      return;
    }
    dxtiff::CloseTiffFile(file);
  }
}

void Libtiff(benchmark::State& state, std::string path) {
  for (auto _ : state) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) {
      state.SkipWithError("open failed");
      return;
    }
    std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(t)));
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
      if (TIFFReadEncodedStrip(t, s, strip.data(), static_cast<tmsize_t>(strip.size())) < 0) {
        state.SkipWithError("decode failed");
        break;
      }
      benchmark::DoNotOptimize(strip[0]);
    }
    TIFFClose(t);
  }
}

}  // namespace

int main(int argc, char** argv) {
  TIFFSetWarningHandler(nullptr);
  auto host = dxbench::StartBenchHost("bench_tiff");
  if (!host) return 1;
  if (!MakeInputs()) {
    std::fprintf(stderr, "bench_tiff: the input files could not be made (netpbm, libtiff-tools)\n");
    return 1;
  }
  for (const Input& in : kInputs) {
    std::string path = g_dir + "/" + in.name + ".tif";
    benchmark::RegisterBenchmark((std::string("Ours/") + in.name).c_str(), Ours, path)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Libtiff/") + in.name).c_str(), Libtiff, path)->Unit(benchmark::kMillisecond);
  }
  dxbench::PairedReporter reporter("TIFF decode (ours / libtiff)", "Ours", "Libtiff");
  int status = dxbench::RunAndPrintRatios(argc, argv, reporter);
  Shell("rm -f *.tif *.ppm");
  ::rmdir(g_dir.c_str());
  return status;
}
