// Arbitrary bytes as a stored list of style sets: converted from the other byte order in place
// (only the entries the block holds, every name ended inside its field), described as a record,
// and, stored as the document's list, read by the tool as it rebuilds its submenu, opens the Edit
// dialog (describing the first set) and converts an object holding them (TM_SWAP_TOOL_DATA).
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "host/tool.h"
#include "hostapp/text.h"
#include "style_core.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_style", nullptr, DX_TOOL_DIR); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  // The block sits in a larger buffer: a write past it shows as a changed guard byte.
  std::vector<uint8_t> buffer(size + 64, 0xA5);
  if (size) std::memcpy(buffer.data(), data, size);
  style::ConvertStoredList(buffer.data(), size);
  for (size_t i = size; i < buffer.size(); ++i) {
    if (buffer[i] != 0xA5) __builtin_trap();
  }
  const size_t n = style::EntriesHeld(buffer.data(), size);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* name = buffer.data() + 8 + i * sizeof(style::StyleSetEntry) + offsetof(style::StyleSetEntry, name);
    if (!std::memchr(name, 0, style::kNameMax + 1)) __builtin_trap();
  }
  TextAttributeRecord record{};
  std::memcpy(&record, data, std::min(size, sizeof record));
  if (HostHandle d = style::Describe(record, style::DescriptionTexts{"Font: ", "Plain "})) HostFreeHandle(d);

  const int tool = host->FindTool(style::kSignature);
  if (tool < 0) return 0;
  HostHandle h = HostAllocHandle(static_cast<int32_t>(size), 2);
  if (!h) return 0;
  if (size) std::memcpy(HostLockHandle(h), data, size);
  HostPutToolData(style::kSignature, h, 0);
  HostFreeHandle(h);
  std::string out, error;
  host->RunScript("click 2\nchoose \"Style Sets\" \"New...\"\n", &out, &error);
  host->RunScript("click 2\nchoose \"Style Sets\" \"Edit...\"\n", &out, &error);
  const ObjectNumber object = host->CreateObject(OBJ_RECT, LongRect{0, 0, 10 << 16, 10 << 16});
  if (object > 0) {
    host->SetObjectData(object, data, size);
    host->SendMessage(tool, TM_SWAP_TOOL_DATA, object, 0);
    host->RunScript("pick all\ndelete\n", &out, &error);
  }
  return 0;
}
