// What the spelling checker and the search-and-replace tool ask of the host: typed characters
// told to the tools that take keys, the text child of another object opened and closed for
// editing, and the calls around the open text this host has nothing to do for.
// docs/host.md, "Typed keys, the speller's and search-and-replace's services".
#include <cstring>

#include "bind.h"
#include "host/document.h"
#include "host/text.h"
#include "host/tool.h"
#include "host/values.h"
#include "text_model.h"
#if DX_HAVE_USER
#include "win/user.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

constexpr uint32_t kTakesKeys = 0x00000020;    // kindFlags: the tool takes TM_KEY
constexpr uint32_t kHearsTyping = 0x00000001;  // flagsB: the tool wants typed characters
constexpr uint32_t kDeafToTyping = 0x00040000;  // flagsB: ... unless this is set
constexpr int32_t kTypedCharacter = 7;         // msgArg of a typed character

// flagsB of a tool as its entry in the live tool table has it (tools change their own entry).
uint32_t LiveFlagsB(S& s, size_t tool) {
  const ToolTableEntry* entry = nullptr;
  if (s.toolTableHandle) {
    auto* table = static_cast<const uint8_t*>(MemLock(s.toolTableHandle));
    if (table && static_cast<int64_t>((tool + 1) * sizeof(ToolTableEntry)) <= MemSize(s.toolTableHandle)) {
      entry = reinterpret_cast<const ToolTableEntry*>(table + tool * sizeof(ToolTableEntry));
    }
  } else if (tool < s.toolTable.size()) {
    entry = &s.toolTable[tool];
  }
  if (!entry) return 0;
  uint32_t flags = 0;
  std::memcpy(&flags, reinterpret_cast<const uint8_t*>(entry) + offsetof(ToolDescriptor, flagsB), sizeof flags);
  return flags;
}

uint32_t LiveKindFlags(S& s, size_t tool) {
  if (!s.toolTableHandle) return tool < s.toolTable.size() ? s.toolTable[tool].descriptor.kindFlags : 0;
  auto* table = static_cast<const uint8_t*>(MemLock(s.toolTableHandle));
  if (!table || static_cast<int64_t>((tool + 1) * sizeof(ToolTableEntry)) > MemSize(s.toolTableHandle)) return 0;
  uint32_t kind = 0;
  std::memcpy(&kind, table + tool * sizeof(ToolTableEntry) + offsetof(ToolDescriptor, kindFlags), sizeof kind);
  return kind;
}

// The character now standing before the caret, told to every tool that takes keys and listens
// to typing: TM_KEY, msgArg 7, the character in the event's message field.
void TellTyped(S& s, uint8_t ch) {
  for (size_t i = 0; i < s.tools.size(); ++i) {
    const uint32_t b = LiveFlagsB(s, i);
    if (!(LiveKindFlags(s, i) & kTakesKeys) || !(b & kHearsTyping) || (b & kDeafToTyping)) continue;
    ToolEvent event{};
    event.message = ch;
    if (uint8_t* current = ValueStorage(s, HV_17)) std::memcpy(current, &event, sizeof event);
    SendToTool(s, static_cast<int>(i), TM_KEY, kTypedCharacter, reinterpret_cast<intptr_t>(&event));
    if (text::EditedObject(s) < 0) return;  // a tool ended the edit: nothing more is typed into it
  }
}

// Backspace: the selection goes, or the character before the caret.
bool Backspace(S& s) {
  uint32_t h = 0;
  if (!s.document.empty()) std::memcpy(&h, s.document.data() + doc::kTextEdit, sizeof h);
  auto* r = h && MemSize(h) >= static_cast<int64_t>(sizeof(TextEditRecord)) ? static_cast<const uint8_t*>(MemLock(h)) : nullptr;
  if (!r || text::EditedObject(s) < 0) return false;
  int32_t start = 0, end = 0;
  std::memcpy(&start, r + offsetof(TextEditRecord, selStart), sizeof start);
  std::memcpy(&end, r + offsetof(TextEditRecord, selEnd), sizeof end);
  if (start == end) {
    if (start <= 0) return true;
    if (!text::OpenTextSelect(s, start - 1, start)) return false;
  }
  return text::OpenTextReplace(s, "");
}

// A tool object carrying its text at +38: its owner, or -1.
int OwnerOf(S& s, int16_t object) {
  HostObject* o = object > 2 ? FindObject(s, object) : nullptr;
  if (!o || o->header->kind == OBJ_TEXT || !o->header->owner) return -1;
  return s.self->FindTool(o->header->owner);
}

}  // namespace

bool TypeCharacters(S& s, const std::string& chars) {
  ForgetStaleChainCopies(s);
  bool listening = false;
  for (size_t i = 0; i < s.tools.size(); ++i) {
    const uint32_t b = LiveFlagsB(s, i);
    listening = listening || ((LiveKindFlags(s, i) & kTakesKeys) && (b & kHearsTyping) && !(b & kDeafToTyping));
  }
  if (!listening && chars.find('\b') == std::string::npos) return text::OpenTextReplace(s, chars);
  // Key by key, as a person types: each character stands in the text before the tools hear it.
  for (char c : chars) {
    const bool ok = c == '\b' ? Backspace(s) : text::OpenTextReplace(s, std::string(1, c));
    if (!ok) return false;
    TellTyped(s, static_cast<uint8_t>(c));
    if (text::EditedObject(s) < 0) break;
  }
  return true;
}

void BindSpellingServices() {
  // The host keeps no undo or screen state of the open text that these would bring up to date;
  // the text-edit services store every change into the object as they make it.
  Bind<HostCall55>([](S& s, HostHandle handle) {});
  Bind<HostCall842>([](S& s, HostHandle* edit) {});
  Bind<HostTextEditOp945>([](S& s, HostHandle* edit, const void* view) {});
  Bind<HostGetListItemHeight>([](S& s, HostWinHandle control) -> int16_t {
#if DX_HAVE_USER
    char name[32] = {};
    GetClassName(control, name, sizeof name);
    const bool combo = std::strcmp(name, "ComboBox") == 0 || std::strcmp(name, "COMBOBOX") == 0;
    const LRESULT h = SendMessage(control, combo ? CB_GETITEMHEIGHT : LB_GETITEMHEIGHT, 0, 0);
    return static_cast<int16_t>(h > 0 ? h : 0);
#else
    return 0;
#endif
  });
  Bind<HostBeginTextEditChild>([](S& s, int16_t object, int16_t zero) {
    const int owner = OwnerOf(s, object);
    if (owner >= 0) SendToTool(s, owner, TM_NOTIFY_186, static_cast<uint16_t>(object), 0);
  });
  Bind<HostEndTextEditChild>([](S& s, int16_t object, int16_t child) {
    const int owner = OwnerOf(s, object);
    if (owner >= 0 && FindObject(s, object)) SendToTool(s, owner, TM_TEXT_EDITED, static_cast<uint16_t>(object), 0);
  });
}

}  // namespace hostapp
