// Arbitrary bytes up to 131072 as a file for the rtfport tool: imported through the host's driver
// into text blocks, drawn, and disposed of.
#include <cstdint>
#include <string>

#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 131072) return 0;
  hostapp::Host* host = fuzz::StartHost("fuzz_rtf", nullptr, FUZZ_RTF_TOOLS);
  fuzz::InputDocument document(host);
  fuzz::SmallDrawingWindow(host);
  const std::string path = fuzz::InputFile("fuzz_rtf", "rtf", data, size);
  if (!path.empty()) fuzz::ImportAndDraw(host, FourCC("rtft"), path);
  return 0;
}
