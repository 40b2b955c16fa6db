// The hooks that guard a handle object while an envelope is edited: the message hook swallows
// the keys and modified clicks that would delete, nudge or break the handles while they are the
// only selection and turns the right button into a pop-up of the modes; the menu hook switches
// the document's selection-list number while a menu of the host is open. docs/envelope.md,
// "Hooks".
#include <cstring>

#include "envelope.h"
#include "envelope_arith.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace envelope {
namespace {

constexpr uint16_t kNewHooks = 0x030A;  // from Windows 3.10 on
constexpr int kSelectionListWord = 190;
constexpr UINT kFirstModeString = 354;
constexpr UINT kFirstModeCommand = 210;
const char* const kModeNames[4] = {"&Straight Line", "Single &Cusp", "&Two Cusps", "&Bezier Mode"};

bool NewWindows() { return HostGetWindowsVersion() >= kNewHooks; }

// The open document's record, read at every call: a document closed since the last message must
// not be read through a kept pointer.
uint8_t* Document() { return reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT)); }

int16_t ListWord(const uint8_t* doc) {
  int16_t w;
  std::memcpy(&w, doc + kSelectionListWord, 2);
  return w;
}
void SetListWord(uint8_t* doc, int16_t w) { std::memcpy(doc + kSelectionListWord, &w, 2); }

HookProc Procedure(const char* name) { return reinterpret_cast<HookProc>(GetProcAddress(m.instance, name)); }

bool Down(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

bool Arrow(WPARAM key) { return key >= VK_LEFT && key <= VK_DOWN; }

intptr_t PassOn(uint32_t hook, int code, uintptr_t wParam, intptr_t lParam) {
  if (NewWindows()) return CallNextHookEx(hook, code, wParam, lParam);
  HHOOK h = hook;
  return DefHookProc(code, wParam, lParam, &h);
}

void Swallow(MSG* msg) {
  msg->message = WM_NULL;
  msg->wParam = 0;
}

}  // namespace

void ForceSetHook(const char* name, int16_t type, uint32_t* hook, int16_t* count) {
  const HookProc proc = Procedure(name);
  if (*count == 0 && *hook == 0 && proc) {
    m.mainWindow = static_cast<uint16_t>(HostGetValueShort(HV_MAIN_WINDOW));
    HostSetHook(proc, type, hook);
  }
  if (!NewWindows() || *hook != 0) ++*count;
}

void ForceFreeHook(const char* name, int16_t type, uint32_t* hook, int16_t* count) {
  if (NewWindows() && *hook == 0) return;
  if (*count == 1) {
    if (const HookProc proc = Procedure(name)) HostRemoveHook(proc, type, hook);
    *count = 0;
    *hook = 0;
  } else if (*count > 0) {  // a removal with nothing installed must not go below 0
    --*count;
  }
}

void ForceSetHookNoCount(const char* name, int16_t type, uint32_t* hook) {
  if (const HookProc proc = Procedure(name)) {
    m.mainWindow = static_cast<uint16_t>(HostGetValueShort(HV_MAIN_WINDOW));
    HostSetHook(proc, type, hook);
  }
}

void ForceFreeHookNoCount(const char* name, int16_t type, uint32_t* hook) {
  if (const HookProc proc = Procedure(name)) HostRemoveHook(proc, type, hook);
  *hook = 0;
}

void InstallHooks() {
  ForceSetHook(kMsgFilterName, kMessageHookType, &m.hooks[0], &m.hookUses[0]);
  ForceSetHook(kMenuFilterName, kMenuHookType, &m.hooks[1], &m.hookUses[1]);
}

void RemoveHooks() {
  ForceFreeHook(kMenuFilterName, kMenuHookType, &m.hooks[1], &m.hookUses[1]);
  ForceFreeHook(kMsgFilterName, kMessageHookType, &m.hooks[0], &m.hookUses[0]);
}

int16_t TestSelection() {
  uint8_t* doc = Document();
  if (!doc) return 0;
  const int16_t list = ListWord(doc);
  if (list != 1 && list != 97) return 0;
  SetListWord(doc, 1);
  int16_t answer = 0;
  if (HostGetListItem(1, -1) == 1) {
    const int16_t first = HostGetListItem(1, 0);
    const ObjectHeader* h = first >= 2 ? HostGetObjectHeader(first) : nullptr;
    answer = h && (h->flags & kHandleObjectFlag) ? 1 : 0;
  }
  SetListWord(Document(), list);
  return answer;
}

intptr_t MessageFilter(int code, uintptr_t wParam, intptr_t lParam) {
  auto* msg = reinterpret_cast<MSG*>(lParam);
  uint8_t* doc = Document();
  if (msg && doc && code >= 0 && GetActiveWindow() == m.mainWindow && TestSelection() == 1) {
    const UINT what = msg->message;
    const WPARAM key = msg->wParam;
    bool swallow = false;
    if (what == WM_KEYDOWN || what == WM_KEYUP) {
      if ((key >= VK_F6 && key <= VK_F8) || key == 'D') {
        swallow = true;
      } else if ((key == VK_DELETE || Arrow(key)) && ListWord(doc) == 1) {
        swallow = true;
      } else if (key == VK_CONTROL && GetAsyncKeyState(VK_LBUTTON) != 0) {
        swallow = true;
      }
    } else if (what == WM_SYSKEYDOWN || what == WM_SYSKEYUP) {
      swallow = key == VK_DELETE || Arrow(key);
    } else if (what == WM_LBUTTONDOWN || what == WM_LBUTTONUP || what == WM_LBUTTONDBLCLK) {
      swallow = Down(VK_MENU) || Down(VK_CONTROL) || (Down(VK_SHIFT) && g.mode != kBezierMode);
    } else if (what == WM_RBUTTONDOWN) {
      Swallow(msg);
      if (NewWindows()) {
        CallNextHookEx(m.hooks[0], code, wParam, lParam);
        EnvelopePopUpMenu(static_cast<int32_t>(msg->lParam));
      } else {
        HHOOK h = m.hooks[0];
        DefHookProc(code, wParam, lParam, &h);
      }
    } else if (what == WM_RBUTTONUP || what == WM_RBUTTONDBLCLK) {
      swallow = true;
    }
    if (swallow) Swallow(msg);
  }
  return PassOn(m.hooks[0], code, wParam, lParam);
}

intptr_t MenuFilter(int code, uintptr_t wParam, intptr_t lParam) {
  auto* msg = reinterpret_cast<MSG*>(lParam);
  uint8_t* doc = Document();
  if (msg && doc && code == MSGF_MENU && GetActiveWindow() == m.mainWindow && TestSelection() == 1) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_F1 || msg->wParam == VK_RETURN)) {
      SetListWord(doc, 1);
    } else if (msg->message == WM_MENUSELECT) {
      const bool closing = LOWORD(msg->lParam) == 0xFFFF && HIWORD(msg->lParam) == 0;
      SetListWord(doc, closing ? 1 : 97);
    }
  }
  return PassOn(m.hooks[1], code, wParam, lParam);
}

void EnvelopePopUpMenu(int32_t position) {
  (void)position;  // the menu opens where the mouse is now
  ForceFreeHookNoCount(kMenuFilterName, kMenuHookType, &m.hooks[1]);
  ForceFreeHookNoCount(kMsgFilterName, kMessageHookType, &m.hooks[0]);
  if (HMENU menu = CreatePopupMenu()) {
    for (UINT i = 0; i < 4; ++i) {
      char text[64] = {};
      if (LoadString(m.instance, kFirstModeString + i, text, sizeof text) <= 0) std::strcpy(text, kModeNames[i]);
      AppendMenu(menu, MF_STRING, kFirstModeCommand + i, text);
    }
    const int32_t point = HostGetMouseScreenPoint();
    RECT rect{};
    HostGetItemScreenRect(static_cast<HostWinHandle>(HostGetValueShort(HV_DRAW_WINDOW)), 0, &rect);
    const int16_t answer = static_cast<int16_t>(HostTrackPopupMenu(menu, &point, &rect) & 0x3FFF);
    // The position of the item chosen; a host that answers the item's command is read by it.
    int16_t mode = answer >= 1 && answer <= 4 ? answer : 0;
    for (int i = 0; i < 4 && mode == 0 && answer != 0; ++i) {
      if (GetMenuItemID(menu, i) == static_cast<UINT>(answer)) mode = static_cast<int16_t>(i + 1);
    }
    RecordView rv;
    const ObjectHeader* h = ObjectOf(g.handle);
    if (mode != 0 && h && (h->flags & kHandleObjectFlag) && ReadRecord(g.handle, &rv) && rv.envelope > 1) {
      StoreMode(g.handle, mode);
    }
    DestroyMenu(menu);
  }
  ForceSetHookNoCount(kMsgFilterName, kMessageHookType, &m.hooks[0]);
  ForceSetHookNoCount(kMenuFilterName, kMenuHookType, &m.hooks[1]);
}

}  // namespace envelope
