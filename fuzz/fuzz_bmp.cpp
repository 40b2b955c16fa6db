// Windows and OS/2 bitmaps from bytes: the bitmap tool imports the file through the host's file
// services (headers, palettes, rows, RLE8 and RLE4), and the object it made is drawn and
// disposed of.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_host.h"
#include "hostapp/fileio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hostapp::Host* host = fuzz::StartHost("fuzz_bmp", nullptr, FUZZ_BMP_TOOLS);
  fuzz::SmallDrawingWindow(host);
  static const std::string path = "/tmp/fuzz_bmp_" + std::to_string(::getpid()) + ".bmp";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  const int tool = host->FindTool(FourCC("WBmp"));
  if (tool >= 0) {
    hostapp::FileIoOutcome r = hostapp::ImportFile(*host, tool, path);
    if (!r.made.empty()) host->Call(HostDrawDocument.kNumber, {0, 0});
    for (int16_t n : r.made) host->Call(HostDisposeObject.kNumber, {n});
  }
  fuzz::ForgetRecords();
  return 0;
}
