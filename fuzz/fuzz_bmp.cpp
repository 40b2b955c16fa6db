// Windows and OS/2 bitmaps from bytes: the bitmap tool imports the file through the host's file
// services (headers, palettes, rows, RLE8 and RLE4), and the object it made is drawn and
// disposed of.
#include <cstdint>
#include <string>

#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hostapp::Host* host = fuzz::StartHost("fuzz_bmp", nullptr, FUZZ_BMP_TOOLS);
  fuzz::InputDocument document(host);
  fuzz::SmallDrawingWindow(host);
  const std::string path = fuzz::InputFile("fuzz_bmp", "bmp", data, size);
  if (!path.empty()) fuzz::ImportAndDraw(host, FourCC("WBmp"), path);
  return 0;
}
