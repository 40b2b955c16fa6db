// Scripts on a host with every tool of the build loaded: the dialogs, menus, gestures and
// palettes a script reaches are the tools' own, so arbitrary lines drive the tools as a user
// at the keyboard could.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dxwin/script.h"
#include "fuzz_host.h"
#include "hostapp/host.h"

#ifndef DX_TOOL_DIR
#define DX_TOOL_DIR ""
#endif

namespace {

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_toolscript", nullptr, DX_TOOL_DIR); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  std::string text(reinterpret_cast<const char*>(data), size);
  // Files: a render, import or export goes wherever the input says.
  for (const char* verb : {"render", "import", "export"}) {
    if (text.find(verb) != std::string::npos) return 0;
  }
  std::string out, error;
  host->RunScript(text, &out, &error);
  return 0;
}
