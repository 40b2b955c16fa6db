// Arbitrary bytes up to 131072 as a file for the textport tool: imported through the host's driver
// into text blocks, drawn, and disposed of.
#include <cstdint>
#include <string>

#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 131072) return 0;
  hostapp::Host* host = fuzz::StartHost("fuzz_text", nullptr, FUZZ_TEXT_TOOLS);
  fuzz::InputDocument document(host);
  fuzz::SmallDrawingWindow(host);
  const std::string path = fuzz::InputFile("fuzz_text", "txt", data, size);
  if (!path.empty()) fuzz::ImportAndDraw(host, FourCC("txtt"), path);
  return 0;
}
