// Tool menu items: one Windows pop-up menu per item kind, the items inserted at their 1-based
// positions, and the MenuEntry table (12 bytes a row, in registration order) whose handle
// TM_MENU_UPDATE and TM_MENU_COMMAND carry in msgData.
//
// Items start enabled. When a command is chosen the host greys every tool item and sends
// TM_MENU_UPDATE for each item of the chosen item's menu, as a menu dropping down: a tool
// enables its item (through the host services or EnableMenuItem on the entry's menu) when it can
// run, and a command is chosen only while its item is enabled.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "host_steps.h"
#include "line_request.h"
#include "host/values.h"
#include "state.h"
#include "win/kernel.h"
#include "user_shim.h"

namespace hostapp {
namespace {

uint16_t MenuForKind(Host::State& s, uint16_t kind) {
  auto it = s.menuByKind.find(kind);
  if (it != s.menuByKind.end()) return it->second;
  HMENU m = CreatePopupMenu();
  s.menuByKind[kind] = m;
  return m;
}

int ItemsIn(Host::State& s, uint16_t menu) {
  int n = 0;
  for (const MenuRow& r : s.menus) n += r.info.menu == menu ? 1 : 0;
  return n;
}

void WriteTable(Host::State& s) {
  int64_t size = static_cast<int64_t>(s.menus.size()) * sizeof(MenuEntry);
  if (!MemResizeHost(&s.menuTable, size > 0 ? size : 1)) return;
  auto* rows = static_cast<MenuEntry*>(MemLock(s.menuTable));
  for (size_t i = 0; i < s.menus.size(); ++i) {
    const MenuItemInfo& m = s.menus[i].info;
    rows[i].host0 = static_cast<uint32_t>(m.tool + 1);
    rows[i].menu = m.menu;
    rows[i].kind = m.kind;
    rows[i].position = m.position;
  }
}

std::string Normalise(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') break;
    if (c == '&') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string WithoutDots(std::string s) {
  while (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Reads the item's state back from its menu (a tool may have used EnableMenuItem directly).
void RefreshStates(Host::State& s) {
  for (MenuRow& r : s.menus) {
    UINT state = GetMenuState(r.info.menu, r.info.position - 1u, MF_BYPOSITION);
    if (state == static_cast<UINT>(-1)) continue;
    r.info.enabled = (state & (MF_GRAYED | MF_DISABLED)) == 0;
  }
}

}  // namespace

int16_t InsertMenuItem(Host::State& s, const std::string& text, uint16_t kind, uint32_t signature,
                       int16_t position) {
  uint16_t menu = MenuForKind(s, kind);
  int count = ItemsIn(s, menu);
  int at = (position < 1 || position > count + 1) ? count + 1 : position;
  for (MenuRow& r : s.menus) {
    if (r.info.menu == menu && r.info.position >= at) ++r.info.position;
  }
  MenuRow row;
  row.info.tool = s.CurrentTool();
  row.info.text = text;
  row.info.kind = kind;
  row.info.position = static_cast<uint16_t>(at);
  row.info.menu = menu;
  row.signature = signature;
  // Command ids: 1000 + the row, so a pop-up's own ids (from 1) never collide.
  InsertMenu(menu, static_cast<UINT>(at - 1), MF_BYPOSITION | MF_STRING,
             static_cast<UINT>(1000 + s.menus.size()), text.c_str());
  s.menus.push_back(row);
  WriteTable(s);
  return static_cast<int16_t>(at);
}

// A kind for a tool's pop-up whose low 10 bits no kind in use has (tools tell kinds apart by them).
uint16_t NewPopupKind(Host::State& s) {
  for (uint16_t k = 0x300;; ++k) {
    bool taken = false;
    for (const auto& [kind, menu] : s.menuByKind) taken = taken || (kind & 0x3FF) == (k & 0x3FF);
    if (!taken) return k;
  }
}

int16_t InsertPopupItem(Host::State& s, const std::string& text, uint16_t kind, uint32_t signature,
                        int16_t position, uint16_t popup) {
  const uint16_t menu = MenuForKind(s, kind);
  const int count = ItemsIn(s, menu);
  bool hung = false;
  if (s.popupKinds.count(kind) && position >= 1 && position <= GetMenuItemCount(menu)) {
    // Into a tool's own pop-up at an item it already holds: that item takes the pop-up.
    hung = ModifyMenu(menu, static_cast<UINT>(position - 1), MF_BYPOSITION | MF_POPUP, popup, text.c_str()) != 0;
  }
  if (!hung) {
    const int16_t at = InsertMenuItem(s, text, kind, signature, position);
    ModifyMenu(menu, static_cast<UINT>(at - 1), MF_BYPOSITION | MF_POPUP, popup, text.c_str());
  }
  (void)count;
  const uint16_t newKind = NewPopupKind(s);
  s.menuByKind[newKind] = popup;
  s.popupKinds.insert(newKind);
  const int items = GetMenuItemCount(popup);
  for (int i = 0; i < items; ++i) {
    char name[256] = {};
    GetMenuString(popup, static_cast<UINT>(i), name, sizeof name, MF_BYPOSITION);
    const UINT state = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
    if (state & MF_SEPARATOR) continue;
    MenuRow row;
    row.info.tool = s.CurrentTool();
    row.info.text = name;
    row.info.kind = newKind;
    row.info.position = static_cast<uint16_t>(i + 1);
    row.info.menu = popup;
    row.signature = signature;
    row.command = static_cast<uint16_t>(GetMenuItemID(popup, i));
    row.inPopup = true;
    s.menus.push_back(row);
  }
  WriteTable(s);
  return static_cast<int16_t>(newKind);
}

void DeletePopupItem(Host::State& s, uint16_t menu, int16_t position) {
  if (!DeleteMenu(menu, static_cast<UINT>(position - 1), MF_BYPOSITION)) return;
  for (size_t i = 0; i < s.menus.size();) {
    MenuItemInfo& m = s.menus[i].info;
    if (m.menu == menu && m.position == position) {
      s.menus.erase(s.menus.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (m.menu == menu && m.position > position) --m.position;
    ++i;
  }
  WriteTable(s);
}

void AppendPopupItem(Host::State& s, uint16_t menu, uint16_t command, const std::string& text) {
  uint16_t kind = 0;
  int tool = s.CurrentTool();
  bool found = false;
  for (const auto& [k, m] : s.menuByKind) {
    if (m == menu && s.popupKinds.count(k)) kind = k, found = true;
  }
  if (!found) return;  // only a pop-up the host hung for a tool
  if (!AppendMenu(menu, MF_STRING, command, text.c_str())) return;
  MenuRow row;
  row.info.tool = tool;
  row.info.text = text;
  row.info.kind = kind;
  row.info.position = static_cast<uint16_t>(GetMenuItemCount(menu));
  row.info.menu = menu;
  row.command = row.info.position;  // a rebuilt list is chosen by position
  row.inPopup = true;
  s.menus.push_back(row);
  WriteTable(s);
}

void SetMenuItemEnabled(Host::State& s, uint32_t menu, int16_t position, bool enabled) {
  uint16_t m = static_cast<uint16_t>(menu & 0xFFFF);
  EnableMenuItem(m, static_cast<UINT>(position - 1), MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
  for (MenuRow& r : s.menus) {
    if (r.info.menu == m && r.info.position == position) r.info.enabled = enabled;
  }
}

// The menu loop's WM_MENUSELECT through the message-filter hooks (MSGF_MENU), as a real menu
// loop shows it to them: the item highlighted (its position, no flags, the menu), or the menu
// closing (0xFFFF, 0).
void PassMenuSelect(Host::State& s, uint16_t item, uint16_t menu, bool closing) {
#if DX_HAVE_USER
  bool ok = false;
  MSG m{};
  m.hwnd = static_cast<HWND>(ReadValue(s, HV_MAIN_WINDOW, &ok));
  m.message = WM_MENUSELECT;
  m.wParam = closing ? 0 : item;
  m.lParam = closing ? MAKELONG(0xFFFF, 0) : MAKELONG(0, menu);
  CallMsgFilter(&m, MSGF_MENU);
#endif
}

namespace {

// The row of the item with that text (in `menu` only, when given): the text as given first, then
// with trailing dots left out; -1 when none.
// The text with its shortcut, '&' left out and case folded; "\\t" in a script's word is the tab.
std::string WithShortcut(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') continue;
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
      out += '\t';
      ++i;
      continue;
    }
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  return out;
}

int FindRow(Host::State& s, const std::string& text, uint16_t menu = 0) {
  // Two items may differ only by their shortcut (one tool's command in two menus): the item
  // whose whole text is the one asked for comes first.
  const std::string exact = WithShortcut(text);
  for (size_t i = 0; i < s.menus.size(); ++i) {
    if (menu && s.menus[i].info.menu != menu) continue;
    if (WithShortcut(s.menus[i].info.text) == exact) return static_cast<int>(i);
  }
  const std::string want = Normalise(text);
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < s.menus.size(); ++i) {
      if (menu && s.menus[i].info.menu != menu) continue;
      const std::string have = Normalise(s.menus[i].info.text);
      if (pass == 0 ? have == want : WithoutDots(have) == WithoutDots(want)) return static_cast<int>(i);
    }
  }
  return -1;
}

// The menu drops down: TM_MENU_UPDATE for each of its items to the item's tool. Its tool may
// rebuild the menu as it goes (a list of names), so the items are found again by position.
void DropDown(Host::State& s, uint16_t menu) {
  std::vector<uint16_t> positions;
  for (const MenuRow& r : s.menus) {
    if (r.info.menu == menu) positions.push_back(r.info.position);
  }
  for (uint16_t p : positions) {
    for (size_t i = 0; i < s.menus.size(); ++i) {
      const int owner = s.menus[i].info.tool;
      if (s.menus[i].info.menu != menu || s.menus[i].info.position != p || owner < 0 ||
          owner >= static_cast<int>(s.tools.size()))
        continue;
      SendToTool(s, owner, TM_MENU_UPDATE, MakeMsgArg(static_cast<uint16_t>(i), 0), s.menuTable);
      break;
    }
  }
  RefreshStates(s);
}

bool SendCommand(Host::State& s, int index, uint16_t commandId, const std::string& text, std::string* error) {
  if (!s.menus[index].info.enabled) {
    if (error) *error = "menu item \"" + text + "\" is greyed: its tool does not offer it for the drawing as it is";
    return false;
  }
  const int tool = s.menus[index].info.tool;
  const ReplaceWatch watch = WatchReplacement(s);
  const UndoGroupWatch group = OpenUndoGroup(s);
  const uint16_t command = commandId ? commandId : s.menus[index].command;
  SendToTool(s, tool, TM_MENU_COMMAND, MakeMsgArg(static_cast<uint16_t>(index), command), s.menuTable);
  CommitUndoGroup(s, group);
  NoteLineRequest(s, tool);  // the tool may wait for the user's line now (docs/host.md, "Duplication")
  CommitReplacement(s, watch, tool);
  FollowGuideDrag(s);  // a command that started a guide drag (HostCall30) has the mouse now
  return true;
}

// Opens the menu of the item at `index` as the user does: every tool item greyed but those of
// tools' pop-ups (their tools set them), then the menu dropped down. False when the item's tool
// is not loaded.
bool OpenMenuOf(Host::State& s, int index, const std::string& text, std::string* error) {
  int tool = s.menus[index].info.tool;
  if (tool < 0 || tool >= static_cast<int>(s.tools.size())) {
    if (error) *error = "menu item \"" + text + "\" belongs to no loaded tool";
    return false;
  }
  WriteTable(s);
  for (MenuRow& r : s.menus) {
    if (!r.inPopup) SetMenuItemEnabled(s, r.info.menu, static_cast<int16_t>(r.info.position), false);
  }
  const uint16_t menu = s.menus[index].info.menu;
  PassMenuSelect(s, s.menus[index].info.position, menu, false);
  DropDown(s, menu);
  PassMenuSelect(s, 0, 0, true);  // the menu closes, whether or not the item can be chosen
  return true;
}

}  // namespace

bool ChooseMenu(Host::State& s, const std::string& text, uint16_t commandId, std::string* error) {
  int index = FindRow(s, text);
#if DX_HAVE_USER
  // Not an item's own text: an entry of the pop-up hung under an item, chosen as that item with
  // the entry's command id.
  const std::string want = Normalise(text);
  for (size_t i = 0; i < s.menus.size() && index < 0; ++i) {
    const HMENU popup = GetSubMenu(s.menus[i].info.menu, static_cast<int>(s.menus[i].info.position) - 1);
    for (int k = 0; popup && k < GetMenuItemCount(popup) && index < 0; ++k) {
      char entry[256] = {};
      GetMenuString(popup, static_cast<UINT>(k), entry, sizeof entry, MF_BYPOSITION);
      const std::string have = Normalise(entry);
      if (have.empty() || (have != want && WithoutDots(have) != WithoutDots(want))) continue;
      index = static_cast<int>(i);
      commandId = static_cast<uint16_t>(GetMenuItemID(popup, k));
    }
  }
#endif
  if (index < 0) {
    if (error) *error = "no menu item \"" + text + "\"";
    return false;
  }
  if (s.menus[index].inPopup) {
    // An item of a tool's pop-up is reached through the item the pop-up hangs under: that item's
    // menu drops down first, and a greyed parent offers nothing under it.
    for (size_t p = 0; p < s.menus.size(); ++p) {
      const MenuRow& r = s.menus[p];
      if (r.inPopup && r.info.menu == s.menus[index].info.menu) continue;
      if (GetSubMenu(r.info.menu, static_cast<int>(r.info.position) - 1) != s.menus[index].info.menu) continue;
      if (!OpenMenuOf(s, static_cast<int>(p), r.info.text, error)) return false;
      if (!s.menus[p].info.enabled) {
        if (error) *error = "menu item \"" + text + "\" is greyed: its tool does not offer it for the drawing as it is";
        return false;
      }
      DropDown(s, s.menus[index].info.menu);
      return SendCommand(s, index, commandId, text, error);
    }
  }
  if (!OpenMenuOf(s, index, text, error)) return false;
#if DX_HAVE_USER
  // A command of the pop-up hung under the item: the pop-up drops down (its tool updates its
  // entries) and an entry greyed there is not chosen.
  if (commandId) {
    const HMENU sub = GetSubMenu(s.menus[index].info.menu, static_cast<int>(s.menus[index].info.position) - 1);
    if (sub) DropDown(s, static_cast<uint16_t>(sub));
    const UINT state = sub ? GetMenuState(sub, commandId, MF_BYCOMMAND) : static_cast<UINT>(-1);
    if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) != 0) {
      if (error) *error = "menu item \"" + text + "\" is greyed: its tool does not offer it for the drawing as it is";
      return false;
    }
  }
#endif
  return SendCommand(s, index, commandId, text, error);
}

bool ChooseSubmenuItem(Host::State& s, const std::string& parent, const std::string& text, std::string* error) {
  const int p = FindRow(s, parent);
  if (p < 0) {
    if (error) *error = "no menu item \"" + parent + "\"";
    return false;
  }
  if (!OpenMenuOf(s, p, parent, error)) return false;
  const HMENU sub = GetSubMenu(s.menus[p].info.menu, s.menus[p].info.position - 1);
  if (!sub) {
    if (error) *error = "menu item \"" + parent + "\" has no submenu";
    return false;
  }
  if (!s.menus[p].info.enabled) {
    if (error) *error = "menu item \"" + parent + "\" is greyed: its tool does not offer it for the drawing as it is";
    return false;
  }
  DropDown(s, static_cast<uint16_t>(sub));
  const int index = FindRow(s, text, static_cast<uint16_t>(sub));
  if (index < 0) {
    if (error) *error = "no item \"" + text + "\" under \"" + parent + "\"";
    return false;
  }
  return SendCommand(s, index, 0, text, error);
}

void FreeMenus(Host::State& s) {
  // A pop-up hung under an item goes with the menu that holds it.
  for (auto& [kind, menu] : s.menuByKind) {
    if (!s.popupKinds.count(kind)) DestroyMenu(menu);
  }
  s.menuByKind.clear();
  s.popupKinds.clear();
  s.menus.clear();
  if (s.menuTable) GlobalFree(s.menuTable);
  s.menuTable = 0;
}

}  // namespace hostapp
