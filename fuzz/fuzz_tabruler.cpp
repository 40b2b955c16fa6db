// Arbitrary bytes as a text object's stored data: the ruler's paragraph reader must find the tab
// block, spacing and justification inside the data or refuse it, never reading past it, and the
// tool reading a selected text of that data (its window open, so it draws what it read) must do
// the same.
#include <cstring>
#include <string>

#include "fuzz_host.h"
#include "host/object.h"
#include "host/tool.h"
#include "hostapp/text.h"
#include "tabruler_core.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_tabruler", nullptr, DX_TOOL_DIR); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  tabruler::Paragraph p;
  if (tabruler::ReadStoredParagraph(data, size, &p)) {
    const size_t n = tabruler::StopsHeld(p.tabs, p.tabLength);
    int sum = tabruler::SpacingButton(p) + tabruler::JustifyButton(p.justification);
    for (size_t i = 0; i < n; ++i) sum += p.tabs[sizeof(tabruler::TabBlock) + 6 * i + 4];
    (void)sum;
  }
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  const int tool = host->FindTool(tabruler::kSignature);
  if (tool < 0) return 0;
  std::string out, error;
  const ObjectNumber text = hostapp::CreateTextObject(*host, LongRect{40 << 16, 40 << 16, 120 << 16, 300 << 16});
  if (!text) return 0;
  host->SetObjectData(text, data, size);
  host->Select({text});
  host->SetValueInt(HV_SELECTION_LIST, 1);
  // The window stays open from the first input on: each notice reads the data again and draws
  // the stops it found on the strip.
  static bool open = false;
  if (!open) host->SendMessage(tool, TM_MENU_COMMAND, 0, 0);
  open = true;
  host->SendMessage(tool, TM_NOTIFY_99, 0, 0);
  host->RunScript("pick all\ndelete\n", &out, &error);
  return 0;
}
