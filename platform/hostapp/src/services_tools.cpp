#include <cstring>

#include <string>

#include "bind.h"
#include "user_shim.h"

namespace hostapp {
namespace {
constexpr int16_t kPopupRecordKind = 23;
}  // namespace

void BindToolsAndMenus() {
  using S = Host::State;
  Bind<HostFindTool>([](S& s, uint32_t signature) -> int16_t {
    for (size_t i = 0; i < s.tools.size(); ++i) {
      if (s.tools[i].info.descriptor.signature == signature) return static_cast<int16_t>(i);
    }
    return -1;
  });
  Bind<HostIsToolLoaded>([](S& s, uint32_t signature) -> int16_t {
    for (size_t i = 0; i < s.tools.size(); ++i) {
      if (s.tools[i].info.descriptor.signature == signature) return static_cast<int16_t>(i + 1);
    }
    return 0;
  });
  // The reply is the receiving tool's, whether or not the caller asked for it through `reply`.
  Bind<HostSendToolMessage>([](S& s, int16_t tool, int32_t* reply, int32_t message, intptr_t argument) -> int32_t {
    if (tool < 0 || tool >= static_cast<int>(s.tools.size())) {
      if (reply) *reply = 0;
      return 0;  // refused: no tool there (HostFindTool answered -1)
    }
    int32_t r = SendToTool(s, tool, message, argument, 0);
    if (reply) *reply = r;
    return r;
  });
  Bind<HostInsertMenuItem>([](S& s, const char* text, int16_t kind, uint32_t signature, int16_t position,
                              uint16_t* out) -> int16_t {
    // An item given no text is named after its tool: the tool's name (string 1) and "...".
    // Kind 23 carries its title in the record at `out`, after the pop-up's 16-bit handle.
    std::string named;
    if (!text && kind == kPopupRecordKind && out) text = reinterpret_cast<const char*>(out + 1);
    if (!text) {
      const int tool = s.CurrentTool();
      if (tool < 0 || tool >= static_cast<int>(s.tools.size())) {
        s.Fail(HostInsertMenuItem.kNumber, "null text outside a tool");
        return 0;
      }
      named = s.tools[static_cast<size_t>(tool)].info.name + "...";
      text = named.c_str();
    }
    // A tool that passes its pop-up menu in *out has it hung under the item (the host's menu
    // then owns it) and gets the kind the host gives the pop-up: its items are rows of that kind.
#if DX_HAVE_USER
    if (out && *out) return InsertPopupItem(s, text, static_cast<uint16_t>(kind), signature, position, *out);
#endif
    int16_t at = InsertMenuItem(s, text, static_cast<uint16_t>(kind), signature, position);
    // Otherwise *out is 0: no pop-up hangs under a plain item.
    if (out) *out = 0;
    return at;
  });
  Bind<HostEnableMenuItem>([](S& s, uint32_t menu, int16_t position) {
    SetMenuItemEnabled(s, menu, position, true);
  });
  Bind<HostDisableMenuItem>([](S& s, uint32_t menu, int16_t position) {
    SetMenuItemEnabled(s, menu, position, false);
  });
}

}  // namespace hostapp
