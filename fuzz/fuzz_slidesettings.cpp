// Arbitrary bytes as the slide tool's stored settings: the reader must take only a record the
// dialog could have written, and the tool, reading the record through the host's store, must
// open its dialog, save, show its palette wherever the record puts it, play a show, and print
// the slides of a three-layer deck with any master position, leaving the layer table as it was.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "host/document.h"
#include "host/object.h"
#include "host/services.h"
#include "slide_core.h"

namespace {

// The input's document: three layers with a shape on each, the first current.
void MakeLayers(hostapp::Host* h) {
  for (const char* name : {"Layer 2", "Layer 3"}) h->AddLayer(name);
  const LongRect shapes[] = {{10 << 16, 10 << 16, 60 << 16, 60 << 16}, {20 << 16, 20 << 16, 30 << 16, 30 << 16},
                             {40 << 16, 40 << 16, 50 << 16, 50 << 16}};
  for (int16_t i = 0; i < 3; ++i) {
    HostSelectLayer(i);
    h->CreateObject(OBJ_RECT, shapes[i]);
  }
  HostSelectLayer(0);
}

hostapp::Host* TheHost() {
  static hostapp::Host* host = [] {
    hostapp::Host* h = fuzz::StartHost("fuzz_slidesettings", nullptr, DX_TOOL_DIR);
    std::string out, error;
    const char* home = std::getenv("DXHOST_HOME");
    h->RunScript("printer raster " + std::string(home ? home : "/tmp") + "/page.png 72 72\n", &out, &error);
    return h;
  }();
  return host;
}

void Store(const uint8_t* data, size_t size) {
  const HostHandle h = HostAllocHandle(static_cast<int32_t>(size), 2);
  if (!h) return;
  if (size) std::memcpy(HostLockHandle(h), data, size);
  HostStorePut(slide::kSignature, slide::kSettingsType, h, slide::kSettingsId, nullptr);
  HostFreeHandle(h);
}

std::vector<uint8_t> Table(hostapp::Host* host) {
  const uint8_t* d = host->Document();
  const auto table = DocGet<uint32_t>(d, doc::kLayerTable);
  const auto* p = static_cast<const uint8_t*>(HostLockHandle(table));
  return std::vector<uint8_t>(p, p + HostGetHandleSize(table));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  slide::Settings s;
  if (slide::ReadSettings(data, size, &s)) {
    uint8_t back[slide::kSettingsSize];
    slide::WriteSettings(s, back);
    if (std::memcmp(back, data, sizeof back) != 0) std::abort();  // a record read is written back the same
  }
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  MakeLayers(host);
  std::string out, error;
  Store(data, size);
  host->RunScript("click 101\nchoose \"Slides...\\tF12\"\n", &out, &error);
  // A show played from the dialog with the record's smoothness and pointer, stepped by hand.
  Store(data, size);
  host->RunScript("check 104 0\nclick 103\nkey RIGHT\nkey UP\nkey LEFT\nchoose \"Slides...\\tF12\"\n", &out, &error);
  Store(data, size);
  const std::vector<uint8_t> before = Table(host);
  host->RunScript("click 1\nchoose \"Slides...\"\n", &out, &error);
  if (Table(host) != before) std::abort();  // the print put the layers back
  return 0;
}
