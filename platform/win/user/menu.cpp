// Menus: building and editing them, menu templates, and pop-up menus answered by the script.
#include <algorithm>
#include <cstring>

#include "user_internal.h"

namespace dxwin::detail {

// Keeps menus as entries in one shared table, U().menus, keyed by handle, and answers the menu
// calls from it. A pop-up item holds its submenu's handle in its id field, so Locate, Describe,
// ReadLevel and DestroyMenu walk a menu tree by recursion through that table. Calls such as
// ModifyMenu and CheckMenuItem first turn an item into its owning menu and index with Locate.
// Templates are parsed into the same table, and a scripted choice is checked with FindCommand
// before it is posted as WM_COMMAND.
MenuObj* Menu(HMENU h) {
  auto& m = U().menus;
  auto it = m.find(h);
  return it == m.end() ? nullptr : &it->second;
}

namespace {

HMENU NewMenu(bool popup) {
  HMENU h = AllocHandle(HKind::Menu);
  if (!h) return 0;
  U().menus[h].popup = popup;
  return h;
}

// Finds an item by position or by command (searching pop-ups too).
bool Locate(HMENU menu, UINT item, UINT flags, HMENU* owner, size_t* index) {
  MenuObj* m = Menu(menu);
  if (!m) return false;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *owner = menu;
    *index = item;
    return true;
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (it.flags & MF_POPUP) {
      // The id of a pop-up item is a submenu handle, so it is never compared with the command. The
      // submenu is searched in place, which makes the first match in display order win.
      if (Locate(HMENU(it.id), item, flags, owner, index)) return true;
    } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
      *owner = menu;
      *index = i;
      return true;
    }
  }
  return false;
}

MenuItem MakeItem(UINT flags, UINT id, LPCSTR text) {
  MenuItem it;
  it.flags = flags & ~UINT(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE);
  it.id = id;
  // The argument is copied only when it is a string: with MF_BITMAP or MF_OWNERDRAW it carries a
  // handle or an application value, and a small integer is not a pointer.
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text && !IS_INTRESOURCE(text))
    it.text = text;
  return it;
}

// Writes one line per item, depth first, two spaces deeper per submenu: a pop-up File holding a
// checked Open with id 101 gives "File>" and then "  Open=101 checked".
void Describe(HMENU menu, std::vector<std::string>* out, const std::string& prefix) {
  MenuObj* m = Menu(menu);
  if (!m) return;
  for (const MenuItem& it : m->items) {
    if (it.flags & MF_SEPARATOR) {
      out->push_back(prefix + "-");
    } else if (it.flags & MF_POPUP) {
      out->push_back(prefix + it.text + ">");
      Describe(HMENU(it.id), out, prefix + "  ");
    } else {
      std::string s = prefix + it.text + "=" + std::to_string(it.id);
      if (it.flags & MF_GRAYED) s += " grayed";
      else if (it.flags & MF_DISABLED) s += " disabled";
      if (it.flags & MF_CHECKED) s += " checked";
      out->push_back(s);
    }
  }
}

struct MenuReader {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  int depth = 0;
};

// Reads items into menu until one carries MF_END, recursing for each pop-up. On failure it returns
// at once and leaves what was read in the table, for MenuFromTemplate to destroy.
bool ReadLevel(MenuReader& r, HMENU menu, std::string* error) {
  // The top level counts as 1, so sixteen levels are accepted and the seventeenth fails, which
  // bounds the recursion.
  if (++r.depth > 16) {
    *error = "menu nested too deeply";
    return false;
  }
  for (;;) {
    if (r.at + 2 > r.n) {
      *error = "menu template truncated";
      return false;
    }
    // Words are little-endian and can fall on an odd offset after a text, so they are built from
    // bytes: 10 00 gives 0x0010, MF_POPUP.
    uint16_t flags = uint16_t(r.p[r.at] | (r.p[r.at + 1] << 8));
    r.at += 2;
    uint16_t id = 0;
    if (!(flags & MF_POPUP)) {
      if (r.at + 2 > r.n) {
        *error = "menu template truncated";
        return false;
      }
      id = uint16_t(r.p[r.at] | (r.p[r.at + 1] << 8));
      r.at += 2;
    }
    std::string text;
    for (;;) {
      if (r.at >= r.n) {
        *error = "menu text not terminated";
        return false;
      }
      char c = char(r.p[r.at++]);
      if (c == 0) break;
      text += c;
    }
    // Kept until after the recursion: a pop-up that is last here ends this level only once its own
    // items have been read. The bit marks the template's end of level and is not stored with the
    // item.
    bool last = flags & MF_END;
    UINT itemFlags = flags & ~UINT(MF_END);
    if (flags & MF_POPUP) {
      HMENU sub = NewMenu(true);
      if (!sub) {
        *error = "out of menu handles";
        return false;
      }
      // The submenu is attached before its items are read, so after a failure further down
      // DestroyMenu can still reach and free it.
      U().menus[menu].items.push_back(MenuItem{itemFlags, sub, text});
      if (!ReadLevel(r, sub, error)) return false;
    } else {
      // An entry with id 0, no text and no other flag stands for a separator; the bit is added so
      // that Locate and Describe treat it as one.
      if (id == 0 && text.empty() && !(itemFlags & ~UINT(MF_SEPARATOR))) itemFlags |= MF_SEPARATOR;
      U().menus[menu].items.push_back(MenuItem{itemFlags, id, text});
    }
    if (last) break;
  }
  --r.depth;
  return true;
}

bool FindCommand(HMENU menu, UINT id, bool* enabled) {
  HMENU owner;
  size_t index;
  if (!Locate(menu, id, MF_BYCOMMAND, &owner, &index)) return false;
  *enabled = !(Menu(owner)->items[index].flags & (MF_GRAYED | MF_DISABLED));
  return true;
}

}  // namespace

// The person opens the menu bar of the dialog on top and chooses a command: the dialog hears
// WM_INITMENU first (it sets the items' states then), and a grey item is not chosen: the action
// is reported and skipped. The choice is posted as WM_COMMAND with lParam 0.
void ChooseDialogMenu(HWND dlg, const Action& a) {
  UserState& u = U();
  HMENU menu = GetMenu(dlg);
  if (!menu) return;
  SendMessage(dlg, WM_INITMENU, menu, 0);
  // The WM_INITMENU handler may have destroyed the window or the menu, so both are looked up
  // again.
  if (!Win(dlg) || !Menu(menu)) return;
  MenuRecord rec;
  // Taken after WM_INITMENU, so the record shows the states the dialog has just set.
  Describe(menu, &rec.items, "");
  bool enabled = false;
  if (a.value == 0) {
    // Dismissed: nothing chosen.
  } else if (!FindCommand(menu, UINT(a.value), &enabled)) {
    ScriptError(a, DescribeAction(a) + ": the dialog's menu has no such command");
  } else if (!enabled) {
    ScriptError(a, DescribeAction(a) + ": that command is grayed; skipped");
  } else {
    rec.chosen = UINT(a.value);
    PostMessage(dlg, WM_COMMAND, rec.chosen, 0);
  }
  KeepShown(u.shown.menus, rec);
}

HMENU MenuFromTemplate(const uint8_t* data, size_t size, std::string* error) {
  if (!data || size < 4) {
    *error = "menu template truncated";
    return 0;
  }
  uint16_t headerSize = uint16_t(data[2] | (data[3] << 8));
  // The second word gives the number of extra header bytes before the items: with 0 they start at
  // offset 4, with 4 at offset 8.
  MenuReader r{data, size, size_t(4) + headerSize};
  if (r.at > size) {
    *error = "menu header out of range";
    return 0;
  }
  HMENU m = NewMenu(false);
  if (!m) {
    *error = "out of menu handles";
    return 0;
  }
  if (!ReadLevel(r, m, error)) {
    DestroyMenu(m);
    return 0;
  }
  return m;
}

void DestroyAllMenus() {
  std::vector<HMENU> all;
  // The handles are copied first because erasing inside this loop would invalidate it. Submenus
  // have entries of their own, so no recursion is needed.
  for (const auto& [h, m] : U().menus) all.push_back(h);
  for (HMENU h : all) {
    U().menus.erase(h);
    FreeHandle(h);
  }
}

}  // namespace dxwin::detail

using namespace dxwin;
using namespace dxwin::detail;

extern "C" {

HMENU CreateMenu(void) { return NewMenu(false); }
HMENU CreatePopupMenu(void) { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  MenuObj* m = Menu(menu);
  if (!m) return FALSE;
  std::vector<HMENU> subs;
  for (const MenuItem& it : m->items)
    if (it.flags & MF_POPUP) subs.push_back(HMENU(it.id));
  // The submenu handles were copied out above because the item list dies here. Erasing before the
  // recursion also means that a handle met again further down finds nothing and stops.
  U().menus.erase(menu);
  FreeHandle(menu);
  for (HMENU s : subs) DestroyMenu(s);
  return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT id, LPCSTR text) {
  MenuObj* m = Menu(menu);
  if (!m) return FALSE;
  m->items.push_back(MakeItem(flags, id, text));
  return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, LPCSTR text) {
  MenuObj* m = Menu(menu);
  if (!m) return FALSE;
  if (flags & MF_BYPOSITION) {
    // A position past the end appends: with 3 items, 7 becomes 3.
    size_t at = position >= m->items.size() ? m->items.size() : position;
    m->items.insert(m->items.begin() + std::ptrdiff_t(at), MakeItem(flags, id, text));
    return TRUE;
  }
  HMENU owner;
  size_t index;
  // A command found in a submenu puts the new item before it there, not in the menu passed in. A
  // command found nowhere makes the item the last one of the top menu, and the call still
  // succeeds.
  if (!Locate(menu, position, flags, &owner, &index)) {
    m->items.push_back(MakeItem(flags, id, text));
    return TRUE;
  }
  auto& items = Menu(owner)->items;
  items.insert(items.begin() + std::ptrdiff_t(index), MakeItem(flags, id, text));
  return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT id, LPCSTR text) {
  HMENU owner;
  size_t index;
  if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
  // The whole item is replaced, so earlier check and gray bits are lost unless flags repeats them.
  Menu(owner)->items[index] = MakeItem(flags, id, text);
  return TRUE;
}

// Only detaches the item: its submenu stays alive under its own handle, where DeleteMenu destroys
// it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  HMENU owner;
  size_t index;
  if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
  auto& items = Menu(owner)->items;
  items.erase(items.begin() + std::ptrdiff_t(index));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  HMENU owner;
  size_t index;
  if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
  // Copied because erase invalidates the item, while its submenu handle is still needed
  // afterwards.
  MenuItem it = Menu(owner)->items[index];
  auto& items = Menu(owner)->items;
  items.erase(items.begin() + std::ptrdiff_t(index));
  if (it.flags & MF_POPUP) DestroyMenu(HMENU(it.id));
  return TRUE;
}

// Answers the item's previous state (MF_ENABLED, MF_GRAYED or MF_DISABLED), -1 for no item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  HMENU owner;
  size_t index;
  if (!Locate(menu, item, flags, &owner, &index)) return -1;
  MenuItem& it = Menu(owner)->items[index];
  UINT old = it.flags & (MF_GRAYED | MF_DISABLED);
  it.flags = (it.flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return BOOL(old);
}

BOOL CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  HMENU owner;
  size_t index;
  if (!Locate(menu, item, flags, &owner, &index)) return -1;
  MenuItem& it = Menu(owner)->items[index];
  UINT old = it.flags & MF_CHECKED;
  it.flags = (it.flags & ~UINT(MF_CHECKED)) | (flags & MF_CHECKED);
  return BOOL(old);
}

int GetMenuItemCount(HMENU menu) {
  MenuObj* m = Menu(menu);
  return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  MenuObj* m = Menu(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return UINT(-1);
  const MenuItem& it = m->items[size_t(position)];
  // A pop-up has no command id, so it answers -1 like a bad position; a separator answers 0.
  if (it.flags & MF_POPUP) return UINT(-1);
  return it.flags & MF_SEPARATOR ? 0 : it.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  HMENU owner;
  size_t index;
  if (!Locate(menu, item, flags, &owner, &index)) return UINT(-1);
  const MenuItem& it = Menu(owner)->items[index];
  if (it.flags & MF_POPUP) {
    MenuObj* sub = Menu(HMENU(it.id));
    // The submenu's item count goes above the low byte of flags: a plain pop-up with 3 items gives
    // 0x310.
    return (UINT(sub ? sub->items.size() : 0) << 8) | (it.flags & 0xFF);
  }
  return it.flags;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  HMENU owner;
  size_t index;
  if (!Locate(menu, item, flags, &owner, &index)) return 0;
  const std::string& t = Menu(owner)->items[index].text;
  if (!buffer || size <= 0) return int(t.size());
  // One byte is kept for the terminator: Open with size 3 copies Op and returns 2. Without a
  // buffer, the line above returns the full length instead.
  int n = std::min(int(t.size()), size - 1);
  std::memcpy(buffer, t.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

HMENU GetSubMenu(HMENU menu, int position) {
  MenuObj* m = Menu(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return 0;
  const MenuItem& it = m->items[size_t(position)];
  return (it.flags & MF_POPUP) ? HMENU(it.id) : 0;
}

HMENU LoadMenuIndirect(const void* menuTemplate) {
  std::string error;
  return MenuFromTemplate(static_cast<const uint8_t*>(menuTemplate), 65536, &error);
}

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  // A missing resource returns 0 without a report; only one that fails to parse is reported to the
  // script.
  if (!ResourceData(instance, RT_MENU, name, &data, &size)) return 0;
  std::string error;
  HMENU m = MenuFromTemplate(data, size, &error);
  if (!m) ScriptError("menu " + ResourceName(name) + ": " + error);
  return m;
}

// The pop-up shows until the person chooses: the script's next action must be a menu answer.
// The choice is posted to the owner as WM_COMMAND, after WM_MENUSELECT for the item and for the
// menu closing, each offered to the message filter hooks (code MSGF_MENU) first.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    LPCRECT exclude) {
  UserState& u = U();
  if (!Menu(menu)) return FALSE;
  MenuRecord rec;
  Describe(menu, &rec.items, "");
  if (owner) SendMessage(owner, WM_INITMENUPOPUP, menu, MAKELPARAM(0, 0));
  Tick(10);
  UINT chosen = 0;
  if (!u.script.empty()) {
    const Action& a = u.script.front();
    if (a.kind == ActionKind::Menu) {
      bool enabled = false;
      if (a.value != 0 && !FindCommand(menu, UINT(a.value), &enabled)) {
        ScriptError(a, DescribeAction(a) + ": the pop-up menu has no such command");
      } else if (a.value != 0 && !enabled) {
        ScriptError(a, DescribeAction(a) + ": that command is grayed");
      } else {
        chosen = UINT(a.value);
      }
      // A menu action is used up even when its command was refused, and is removed only after the
      // messages have read it, since a refers to the front of the queue. An action of another kind
      // stays queued.
      u.script.pop_front();
    } else {
      ScriptError(a, "pop-up menu met " + DescribeAction(a) + "; dismissed");
    }
  }
  auto select = [&](WPARAM item, LPARAM lp) {
    MSG m{owner, WM_MENUSELECT, item, lp, u.clock, u.cursor};
    // A nonzero answer from the filter swallows the message. A hook may also change m, so the
    // fields are sent from m, and only while it is still WM_MENUSELECT.
    if (CallMsgFilter(&m, MSGF_MENU)) return;
    if (owner && m.message == WM_MENUSELECT) SendMessage(owner, m.message, m.wParam, m.lParam);
  };
  if (chosen) {
    HMENU itemOwner;
    size_t index;
    Locate(menu, chosen, MF_BYCOMMAND, &itemOwner, &index);
    select(chosen, MAKELPARAM(Menu(itemOwner)->items[index].flags | MF_MOUSESELECT, itemOwner));
  }
  // Flags 0xFFFF with menu 0 tell the owner that the menu has closed; this goes out after a
  // dismissal too.
  select(0, MAKELPARAM(0xFFFF, 0));
  if (chosen && owner) PostMessage(owner, WM_COMMAND, chosen, 0);
  rec.chosen = chosen;
  KeepShown(u.shown.menus, rec);
  return TRUE;
}

}  // extern "C"
