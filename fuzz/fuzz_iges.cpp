// Bytes as an IGES file, imported by the real igesout tool through the host's import driver:
// whatever the file says, the import answers with a reply, leaves a sound document and leaks
// nothing; the document is then thrown away.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_host.h"
#include "hostapp/fileio.h"
#include "hostapp/host.h"

#ifndef DX_TOOL_DIR
#define DX_TOOL_DIR ""
#endif

namespace {

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_iges", nullptr, DX_TOOL_DIR); }

int IgesTool(hostapp::Host* host) {
  static const int tool = [&] {
    for (const hostapp::FileFormat& f : hostapp::FileFormats(*host)) {
      if (f.extension == "igs" && f.imports) return f.tool;
    }
    std::abort();
  }();
  return tool;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  const int tool = IgesTool(host);
  static const std::string path = fuzz::TempPath("fuzz_iges", ".igs");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  hostapp::FileIoOutcome o = hostapp::ImportFile(*host, tool, path);
  if (o.reply != 0 && o.reply != 2 && o.reply != -1 && o.reply != -13579) std::abort();
  if (o.reply != 0 && !o.made.empty()) std::abort();  // a failed import leaves nothing
  // What the tool holds between imports (its file-type list) is all it holds after one.
  static const std::string held = host->LeakReport(tool);
  if (host->LeakReport(tool) != held) {
    std::fprintf(stderr, "leak: %s\n", host->LeakReport(tool).c_str());
    std::abort();
  }
  return 0;
}
