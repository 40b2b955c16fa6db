// PCX files from bytes: the file layer checks the header and reads the picture; then the PCX tool
// imports the file (named .pcx, so its messages are shown) into the host, and the object it made
// is drawn and disposed of.
#include <cstdint>
#include <string>

#include "fuzz_host.h"
#include "pcx_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hostapp::Host* host = fuzz::StartHost("fuzz_pcx", nullptr, FUZZ_PCX_TOOLS);
  fuzz::InputDocument document(host);
  fuzz::SmallDrawingWindow(host);
  const std::string path = fuzz::InputFile("fuzz_pcx", "pcx", data, size);
  if (path.empty()) return 0;
  pcxport::PcxHeader header{};
  UINT error = 0;
  if (HostHandle picture = pcxport::ReadPcxFile(path.c_str(), &header, &error)) HostFreeHandle(picture);
  fuzz::ImportAndDraw(host, FourCC("PCXt"), path);
  return 0;
}
