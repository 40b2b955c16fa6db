// The scan tool's entry: the Scan pop-up under its menu item, and the commands.
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "scan.h"
#include "windows.h"

namespace {

constexpr UINT kMenuText = 300;
constexpr int16_t kMenuKind = 13;
constexpr int16_t kAtEnd = 32000;
constexpr int kMenuResource = 162;

HINSTANCE g_instance = 0;
HMENU g_menu = 0;
// Set only if the insertion left the popup's handle unchanged; Quit reads it to decide whether the
// popup must be detached first.
bool g_popupHandedOver = false;

void Init() {
  scan::Init(g_instance, static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)));
  g_menu = LoadMenu(g_instance, MAKEINTRESOURCE(kMenuResource));
  const HMENU popup = g_menu ? GetSubMenu(g_menu, 0) : 0;
  char text[64] = {};
  LoadString(g_instance, kMenuText, text, sizeof text);
  uint16_t handed = popup;
  HostInsertMenuItem(text, kMenuKind, scan::kSignature, kAtEnd, &handed);
  g_popupHandedOver = popup != 0 && handed == popup;
}

void Quit() {
  scan::Quit();
  // DestroyMenu also destroys submenus, so a popup handed to the host is detached first;
  // RemoveMenu leaves its handle valid.
  if (g_menu && g_popupHandedOver) RemoveMenu(g_menu, 0, MF_BYPOSITION);
  if (g_menu) DestroyMenu(g_menu);
  g_menu = 0;
  g_popupHandedOver = false;
}

void UpdateMenu(uint32_t menuTable, int16_t index) {
  const auto* table = static_cast<const MenuEntry*>(HostLockHandle(menuTable));
  // The whole entry must lie inside the handle: index 2 needs room for three entries.
  if (!table || index < 0 || (index + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(menuTable)) return;
  const MenuEntry& e = table[index];
  // Entry positions count from 1 and MF_BYPOSITION from 0, so position 1 becomes 0.
  EnableMenuItem(static_cast<HMENU>(e.menu & 0xFFFF), e.position - 1u,
                 MF_BYPOSITION | (scan::MenuEnabled() ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  // Installed on every message, before the handlers below make their host calls.
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_INIT:
      Init();
      break;
    case TM_QUIT:
      Quit();
      break;
    case TM_MENU_UPDATE:
      UpdateMenu(static_cast<uint32_t>(pb->msgData), msgArgLo(pb));
      break;
    case TM_MENU_COMMAND:
      // Once the source is enabled, this returns only after the acquisition loop ends; menu
      // updates arriving meanwhile find the item greyed while the source stays enabled.
      if (msgArgHi(pb) == scan::kAcquire) scan::AcquireImages();
      if (msgArgHi(pb) == scan::kSelectSource) scan::SelectSource();
      break;
    default:
      break;
  }
}
