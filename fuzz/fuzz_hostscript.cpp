// Feeds arbitrary bytes to the dxhost script reader of a host with no tools.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "hostapp/host.h"
#include "fuzz_host.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace {

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_hostscript"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  hostapp::Host* host = TheHost();
  std::string text(reinterpret_cast<const char*>(data), size);
  // These write a picture wherever the input says.
  if (text.find("render") != std::string::npos || text.find("shown") != std::string::npos) return 0;
  std::string out, error;
  host->RunScript(text, &out, &error);
  fuzz::InputDocument document(host);
#if DX_HAVE_USER
  dxwin::ScriptClear();
#endif
  return 0;
}
