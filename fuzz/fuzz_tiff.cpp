// TIFF files from bytes: the library opens them, and for each image reads its geometry, builds
// its palette and decodes its rows; then the TIFF tool imports the file into the host, and the
// objects it made are drawn and disposed of.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_host.h"
#include "hostapp/fileio.h"
#include "tiff_lib.h"

namespace {

int16_t Ignore(uint8_t*, int16_t, int32_t) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hostapp::Host* host = fuzz::StartHost("fuzz_tiff", nullptr, FUZZ_TIFF_TOOLS);
  fuzz::SmallDrawingWindow(host);
  static const std::string path = "/tmp/fuzz_tiff_" + std::to_string(::getpid()) + ".tif";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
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
  const int tool = host->FindTool(FourCC("TIFF"));
  if (tool >= 0) {
    hostapp::FileIoOutcome r = hostapp::ImportFile(*host, tool, path);
    if (!r.made.empty()) host->Call(HostDrawDocument.kNumber, {0, 0});
    for (int16_t n : r.made) host->Call(HostDisposeObject.kNumber, {n});
  }
  fuzz::ForgetRecords();
  return 0;
}
