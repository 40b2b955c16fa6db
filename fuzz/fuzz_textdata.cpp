// Feeds arbitrary bytes to the host as the stored data of a text object, then opens, lays out,
// edits, measures and stores the text as a tool would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "host/services.h"
#include "hostapp/host.h"
#include "fuzz_host.h"
#include "hostapp/text.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_textdata"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65535) return 0;
  hostapp::Host* host = TheHost();
  ObjectNumber t = hostapp::CreateTextObject(*host, LongRect{0, 0, 10 << 16, 200 << 16});
  if (!t) return 0;
  host->SetObjectData(t, data, size);
  TextLayoutInfo info;
  HostGetTextLayout(t, &info);
  if (hostapp::EditTextObject(*host, t)) {
    hostapp::SelectText(*host, 1, 3);
    hostapp::TypeText(*host, "x\ry");
    hostapp::EndTextEdit(*host);
  }
  hostapp::TextRuns(*host, t);
  HostRenderObject(t);
  host->NewDocument();
  return 0;
}
