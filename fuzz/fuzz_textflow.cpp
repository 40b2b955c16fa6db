// Chains of linked text frames with link records the input writes: up to five text frames (and a
// rectangle, so that a `next` can name an object that is no text), each given a link record whose
// fields come from the input (objects that do not exist, the frame itself, a cycle), then the
// text utilities' hit test on each frame's handle, a drawing of every frame (the handle), and a
// change of each frame's text (a flow step on every frame); the repair pass of every layer runs
// first when the input says so, and each frame's holder word comes from the input too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "host/document.h"
#include "host/services.h"
#include "hostapp/host.h"
#include "hostapp/text.h"
#include "typespec_core.h"

namespace {

hostapp::Host* TheHost() {
  static hostapp::Host* host = [] {
    hostapp::Host* h = fuzz::StartHost("fuzz_textflow", nullptr, FUZZ_TEXTFLOW_TOOLS);
    fuzz::SmallDrawingWindow(h);
    return h;
  }();
  return host;
}

// An object number from a byte: one of the made objects, 0, the frame itself, or one that does
// not exist.
int16_t Pick(uint8_t b, const std::vector<ObjectNumber>& made, ObjectNumber self) {
  switch (b % 8) {
    case 0: return 0;
    case 1: return static_cast<int16_t>(self);
    case 2: return static_cast<int16_t>(200 + b);
    default: return static_cast<int16_t>(made[b % made.size()]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  fuzz::ByteReader in{data, size};
  const int frames = 1 + in.Byte() % 5;
  std::vector<ObjectNumber> made;
  for (int i = 0; i < frames; ++i) {
    ObjectNumber t = hostapp::CreateTextObject(*host, LongRect{(20 + 40 * i) << 16, 20 << 16, (50 + 40 * i) << 16, 200 << 16});
    if (!t) break;
    made.push_back(t);
    if (hostapp::EditTextObject(*host, t)) {
      const int words = in.Byte() % 40;
      std::string text;
      for (int w = 0; w < words; ++w) text += (in.Byte() & 1) ? "word\r" : "words ";
      hostapp::TypeText(*host, text);
      hostapp::EndTextEdit(*host);
    }
  }
  if (made.empty()) return 0;
  made.push_back(host->CreateObject(OBJ_RECT, LongRect{0, 0, 10 << 16, 10 << 16}));
  // Each frame's record, as the input has it.
  for (int i = 0; i < frames && i < static_cast<int>(made.size()) - 1; ++i) {
    const ObjectNumber t = made[static_cast<size_t>(i)];
    if (HostEditTextObject(static_cast<int16_t>(t)) != 0) continue;
    HostHandle edit;
    std::memcpy(&edit, host->Document() + doc::kTextEdit, sizeof edit);
    TextWrapRecord link{};
    link.extent = static_cast<int16_t>(in.Byte() % 2 ? in.Byte() : in.Word());
    link.prev = Pick(in.Byte(), made, t);
    link.next = Pick(in.Byte(), made, t);
    link.tail = static_cast<int16_t>(in.Byte() & 3);
    link.word10 = in.Word();
    typespec::AttachTextExtension(static_cast<int32_t>(edit), static_cast<int16_t>(t), &link);
    HostTextEditStep36();
    // A recorded `self` the input chooses, written into the stored record.
    TextLayoutInfo info;
    if ((in.Byte() & 1) && HostGetTextLayout(static_cast<int16_t>(t), &info) == 0 && info.extension) {
      if (TextWrapRecord* at = HostGetTextWrapRecord(const_cast<uint8_t*>(info.extension))) {
        at->self = Pick(in.Byte(), made, t);
      }
    }
    if (ObjectHeader* h = HostGetObjectHeader(static_cast<int16_t>(t))) {
      h->owner = kTextUtilitiesSignature;
      // A holder word the input chooses (a text, a rectangle, the frame itself, none).
      if (in.Byte() & 1) h->attachedObject2 = Pick(in.Byte(), made, t);
    }
  }
  const int tool = host->FindTool(kTextUtilitiesSignature);
  // The repair pass over every layer, before the handle and the flow see the records.
  if (tool >= 0 && (in.Byte() & 1)) host->SendMessage(tool, TM_NOTIFY_170);
  for (int i = 0; i < frames && i < static_cast<int>(made.size()) - 1; ++i) {
    const ObjectNumber t = made[static_cast<size_t>(i)];
    if (tool >= 0) {
      const uint32_t point = static_cast<uint16_t>(155) | (static_cast<uint32_t>(46 + 40 * i) << 16);
      host->SendMessage(tool, TM_NOTIFY_153, static_cast<uint16_t>(t), point);
      HostSelectTool(1, 0);
    }
    HostRenderObject(static_cast<int16_t>(t));
    if (hostapp::EditTextObject(*host, t)) {
      hostapp::SelectText(*host, in.Byte(), in.Byte());
      hostapp::TypeText(*host, (in.Byte() & 1) ? "more words\rand a line" : "");
      hostapp::EndTextEdit(*host);
    }
  }
  return 0;
}
