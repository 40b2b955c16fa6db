// TIFF files from bytes: the library opens them, and for each image reads its geometry, builds
// its palette and decodes its rows; then the TIFF tool imports the file into the host, and the
// objects it made are drawn and disposed of; last, an image is appended to the bytes as a file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_host.h"
#include "hostapp/fileio.h"
#include "tiff_lib.h"

namespace {

int16_t Ignore(uint8_t*, int16_t, int32_t) { return 0; }

int16_t Fill(uint8_t* row, int16_t index, int32_t width) {
  for (int32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(index + x);
  return 0;
}

// The bytes as the existing file a small image is appended to (T_APPEND): the chain is read, the
// image written at its end and linked from the last directory.
void Append(const std::string& path) {
  HostHandle file = dxtiff::OpenTiffFile(path.c_str(), dxtiff::T_APPEND);
  if (!file) return;
  int16_t i = dxtiff::AddTiffImage(file);
  if (i >= 0) {
    dxtiff::SetTiffTagValue(file, i, dxtiff::kImageWidth, dxtiff::kLong, 5);
    dxtiff::SetTiffTagValue(file, i, dxtiff::kImageLength, dxtiff::kShort, 3);
    dxtiff::SetTiffTagValue(file, i, dxtiff::kBitsPerSample, dxtiff::kShort, 8);
    dxtiff::SetTiffTagValue(file, i, dxtiff::kPhotometric, dxtiff::kShort, 1);
    dxtiff::WriteTiffImage(file, i, 5, &Fill);
  }
  dxtiff::CloseTiffFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hostapp::Host* host = fuzz::StartHost("fuzz_tiff", nullptr, FUZZ_TIFF_TOOLS);
  fuzz::InputDocument document(host);
  fuzz::SmallDrawingWindow(host);
  const std::string path = fuzz::InputFile("fuzz_tiff", "tif", data, size);
  if (path.empty()) return 0;
  if (HostHandle file = dxtiff::OpenTiffFile(path.c_str(), dxtiff::T_READ)) {
    const int16_t images = dxtiff::TiffImageCount(file);
    for (int16_t i = 0; i < images && i < 8; ++i) {
      DibInfoHeader h;
      dxtiff::GetTiffImageInfo(file, i, &h);
      if (HostHandle dib = dxtiff::BuildTiffDibHeader(file, i)) HostFreeHandle(dib);
      // A hostile height could ask for billions of rows: a few thousand show every codec's path.
      dxtiff::ReadTiffImage(file, i, 0, 4096, 0, &Ignore);
      dxtiff::UnloadTiffImage(file, i);
    }
    dxtiff::CloseTiffFile(file);
  }
  fuzz::ImportAndDraw(host, FourCC("TIFF"), path);
  Append(path);
  return 0;
}
