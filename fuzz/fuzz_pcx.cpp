// PCX files from bytes: the file layer checks the header and reads the picture; then the PCX tool
// imports the file (named .pcx, so its messages are shown) into the host, and the object it made
// is drawn and disposed of.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_host.h"
#include "hostapp/fileio.h"
#include "pcx_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hostapp::Host* host = fuzz::StartHost("fuzz_pcx", nullptr, FUZZ_PCX_TOOLS);
  fuzz::SmallDrawingWindow(host);
  static const std::string path = "/tmp/fuzz_pcx_" + std::to_string(::getpid()) + ".pcx";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  pcxport::PcxHeader header{};
  UINT error = 0;
  if (HostHandle picture = pcxport::ReadPcxFile(path.c_str(), &header, &error)) HostFreeHandle(picture);
  const int tool = host->FindTool(FourCC("PCXt"));
  if (tool >= 0) {
    hostapp::FileIoOutcome r = hostapp::ImportFile(*host, tool, path);
    if (!r.made.empty()) host->Call(HostDrawDocument.kNumber, {0, 0});
    for (int16_t n : r.made) host->Call(HostDisposeObject.kNumber, {n});
  }
  fuzz::ForgetRecords();
  return 0;
}
