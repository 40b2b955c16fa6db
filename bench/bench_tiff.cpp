// Decoding and encoding TIFF files: the TIFF tool's library (its strip reader, writer and codecs,
// through the real host's memory) beside libtiff's TIFFReadEncodedStrip and TIFFWriteEncodedStrip
// over every strip of the same images. The files are made at start by netpbm and tiffcp
// (Compression 2 through libtiff's API): an A4 page at 300 dpi (2480 x 3508, 1 bit) as modified
// Huffman, G3 1-D and 2-D, G4, PackBits and LZW, and 2000 x 2000 pictures at 8 and 24 bits as LZW
// with and without the predictor, PackBits and uncompressed. The encoders write the same pixels
// with the same codec and rows per strip to a file each run. Ratios (ours / libtiff's time) are
// printed at the end.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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
  // What the encoders write: the source picture, its codec and rows per strip.
  const char* source;
  uint16_t compression;
  uint16_t optionTag;
  uint32_t option;
  uint32_t rowsPerStrip;
};

const Input kInputs[] = {
    {"page_mh", "", "page", 2, 0, 0, 64},
    {"page_g3_1d", "tiffcp -r 64 -c g3:1d page.tif page_g3_1d.tif", "page", 3, TIFFTAG_GROUP3OPTIONS, 0, 64},
    {"page_g3_2d", "tiffcp -r 64 -c g3:2d page.tif page_g3_2d.tif", "page", 3, TIFFTAG_GROUP3OPTIONS, 1, 64},
    {"page_g4", "tiffcp -r 64 -c g4 page.tif page_g4.tif", "page", 4, TIFFTAG_GROUP4OPTIONS, 0, 64},
    {"page_packbits", "tiffcp -r 64 -c packbits page.tif page_packbits.tif", "page", 32773, 0, 0, 64},
    {"page_lzw", "tiffcp -r 64 -c lzw page.tif page_lzw.tif", "page", 5, 0, 0, 64},
    {"grey_none", "tiffcp -r 16 -c none grey.tif grey_none.tif", "grey", 1, 0, 0, 16},
    {"grey_packbits", "tiffcp -r 16 -c packbits grey.tif grey_packbits.tif", "grey", 32773, 0, 0, 16},
    {"grey_lzw", "tiffcp -r 16 -c lzw grey.tif grey_lzw.tif", "grey", 5, 0, 0, 16},
    {"grey_lzw_predictor", "tiffcp -r 16 -c lzw:2 grey.tif grey_lzw_predictor.tif", "grey", 5, TIFFTAG_PREDICTOR, 2, 16},
    {"rgb_none", "tiffcp -r 8 -c none rgb.tif rgb_none.tif", "rgb", 1, 0, 0, 8},
    {"rgb_packbits", "tiffcp -r 8 -c packbits rgb.tif rgb_packbits.tif", "rgb", 32773, 0, 0, 8},
    {"rgb_lzw", "tiffcp -r 8 -c lzw rgb.tif rgb_lzw.tif", "rgb", 5, 0, 0, 8},
    {"rgb_lzw_predictor", "tiffcp -r 8 -c lzw:2 rgb.tif rgb_lzw_predictor.tif", "rgb", 5, TIFFTAG_PREDICTOR, 2, 8},
};

// A source picture as rows, for the encoders.
struct Picture {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, photometric = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> pixels;
};

std::map<std::string, Picture> g_pictures;

bool LoadPicture(const std::string& name) {
  TIFF* t = TIFFOpen((g_dir + "/" + name + ".tif").c_str(), "r");
  if (!t) return false;
  Picture p;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p.bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &p.photometric);
  p.rowBytes = static_cast<size_t>(TIFFScanlineSize(t));
  p.pixels.resize(p.rowBytes * p.height);
  bool ok = true;
  for (uint32_t y = 0; y < p.height && ok; ++y) ok = TIFFReadScanline(t, p.pixels.data() + y * p.rowBytes, y, 0) == 1;
  TIFFClose(t);
  g_pictures[name] = std::move(p);
  return ok;
}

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
  return ok && LoadPicture("page") && LoadPicture("grey") && LoadPicture("rgb");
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

const Picture* g_encoding = nullptr;

int16_t SourceRow(uint8_t* row, int16_t index, int32_t) {
  std::memcpy(row, g_encoding->pixels.data() + size_t(uint16_t(index)) * g_encoding->rowBytes, g_encoding->rowBytes);
  return 0;
}

void OursEncode(benchmark::State& state, const Input* in, std::string path) {
  const Picture& p = g_pictures[in->source];
  g_encoding = &p;
  for (auto _ : state) {
    HostHandle file = dxtiff::OpenTiffFile(path.c_str(), dxtiff::T_CREAT);
    int16_t i = file ? dxtiff::AddTiffImage(file) : -1;
    uint16_t bits[3] = {p.bits, p.bits, p.bits};
    bool ok = i >= 0 && dxtiff::SetTiffTagValue(file, i, dxtiff::kImageWidth, dxtiff::kLong, p.width) &&
              dxtiff::SetTiffTagValue(file, i, dxtiff::kImageLength, dxtiff::kLong, p.height) &&
              dxtiff::SetTiffTag(file, i, dxtiff::kBitsPerSample, dxtiff::kShort, p.samples, bits) &&
              dxtiff::SetTiffTagValue(file, i, dxtiff::kSamplesPerPixel, dxtiff::kShort, p.samples) &&
              dxtiff::SetTiffTagValue(file, i, dxtiff::kCompression, dxtiff::kShort, in->compression) &&
              dxtiff::SetTiffTagValue(file, i, dxtiff::kPhotometric, dxtiff::kShort, p.photometric) &&
              dxtiff::SetTiffTagValue(file, i, dxtiff::kRowsPerStrip, dxtiff::kLong, in->rowsPerStrip) &&
              (!in->optionTag || dxtiff::SetTiffTagValue(file, i, in->optionTag,
                                                         in->optionTag == TIFFTAG_PREDICTOR ? dxtiff::kShort : dxtiff::kLong,
                                                         in->option)) &&
              dxtiff::WriteTiffImage(file, i, 0, &SourceRow) == 1;
    if (file) dxtiff::CloseTiffFile(file);
    if (!ok) {
      state.SkipWithError("encode failed");
      return;
    }
  }
}

void LibtiffEncode(benchmark::State& state, const Input* in, std::string path) {
  const Picture& p = g_pictures[in->source];
  for (auto _ : state) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) {
      state.SkipWithError("open failed");
      return;
    }
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, in->compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, in->rowsPerStrip);
    if (in->optionTag) TIFFSetField(t, in->optionTag, in->option);
    for (uint32_t row = 0, s = 0; row < p.height; row += in->rowsPerStrip, ++s) {
      uint32_t rows = std::min(in->rowsPerStrip, p.height - row);
      if (TIFFWriteEncodedStrip(t, s, const_cast<uint8_t*>(p.pixels.data()) + row * p.rowBytes,
                                static_cast<tmsize_t>(rows * p.rowBytes)) < 0) {
        state.SkipWithError("encode failed");
        break;
      }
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
  for (const Input& in : kInputs) {
    std::string ours = g_dir + "/out_ours_" + in.name + ".tif", theirs = g_dir + "/out_libtiff_" + in.name + ".tif";
    benchmark::RegisterBenchmark((std::string("Ours/encode_") + in.name).c_str(), OursEncode, &in, ours)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Libtiff/encode_") + in.name).c_str(), LibtiffEncode, &in, theirs)
        ->Unit(benchmark::kMillisecond);
  }
  dxbench::PairedReporter reporter("TIFF decode and encode (ours / libtiff)", "Ours", "Libtiff");
  int status = dxbench::RunAndPrintRatios(argc, argv, reporter);
  Shell("rm -f *.tif *.ppm");
  ::rmdir(g_dir.c_str());
  return status;
}
