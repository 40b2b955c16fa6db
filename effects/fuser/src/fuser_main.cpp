// The combine tool's entry: a menu tool whose item carries the Combine pop-up.
#include "fuser.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "undo_record.h"
#include "windows.h"

namespace {

constexpr UINT kMenuText = 200;
constexpr int16_t kMenuKind = 13;
constexpr int16_t kAtEnd = 32000;

HINSTANCE g_instance = 0;
HMENU g_menu = 0;   // the loaded menu resource
HMENU g_popup = 0;  // its pop-up, hung under the host's item
bool g_popupHandedOver = false;  // the host's menu owns the pop-up now

void Init() {
  g_menu = LoadMenu(g_instance, MAKEINTRESOURCE(1));
  g_popup = g_menu ? GetSubMenu(g_menu, 0) : 0;
  char text[64] = {};
  LoadString(g_instance, kMenuText, text, sizeof text);
  uint16_t popup = g_popup;  // the host hangs this pop-up under the item
  HostInsertMenuItem(text, kMenuKind, fuser::kSignature, kAtEnd, &popup);
  g_popupHandedOver = g_popup != 0 && popup == g_popup;
}

void Quit() {
  // Undo data still held belongs to the document: the removed operands are disposed with it.
  fuser::ForgetCombineUndo();
  // A pop-up the host took belongs to its menu and goes with it.
  if (g_menu && g_popupHandedOver) RemoveMenu(g_menu, 0, MF_BYPOSITION);
  if (g_menu) DestroyMenu(g_menu);
  g_popupHandedOver = false;
  g_menu = 0;
  g_popup = 0;
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD dataSegment, WORD heapSize, LPSTR commandLine) {
  g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_INIT:
      Init();
      break;
    case TM_QUIT:
      Quit();
      break;
    case TM_MENU_UPDATE:
      fuser::UpdateCombineMenu(static_cast<uint32_t>(pb->msgData), msgArgLo(pb), g_popup);
      break;
    case TM_MENU_COMMAND: {
      // Only the pop-up's entries are commands; the item itself chooses nothing.
      int16_t op = msgArgHi(pb);
      if (op != fuser::kOutline && op != fuser::kAdd && op != fuser::kIntersect && op != fuser::kSubtract &&
          op != fuser::kSlice) {
        break;
      }
      fuser::g.isCommand = 1;
      fuser::g.operation = op;
      fuser::RunCombineCommand(g_instance);
      break;
    }
    case TM_UNDO:
      fuser::UndoCombine();
      break;
    case TM_FORGET_UNDO:
      fuser::ForgetCombineUndo();
      break;
    case TM_INTERSECT_OBJECTS:
      *result = static_cast<int32_t>(fuser::IntersectObjectsForTool(msgArgHi(pb), msgArgLo(pb)));
      fuser::g.isCommand = 0;
      break;
    default:
      break;
  }
}
