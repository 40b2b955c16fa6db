// The text-to-outline tool's entry: the "Create Béziers" menu with its Hollow and Filled
// commands, the requests of other tools (TM_TEXT_TO_BEZIER) and of the host
// (TM_DRAW_TEXT_OUTLINE), and undo.
#include "glyphcrv.h"

namespace {

constexpr UINT kMenuText = 200;
constexpr int16_t kMenuKind = 6;
constexpr int16_t kMenuPosition = 256;

HMENU g_menu = 0;
bool g_menuHandedOver = false;  // the host's menu owns the pop-up now

void Init(ToolParams* pb) {
  using glyphcrv::g;
  char text[256] = {};
  LoadString(g.instance, kMenuText, text, sizeof text);
  g_menu = LoadMenu(g.instance, "GLYPHCRVMENU");
  uint16_t popup = g_menu;
  HostInsertMenuItem(text, kMenuKind, glyphcrv::kSignature, kMenuPosition, &popup);
  g_menuHandedOver = g_menu != 0 && popup == g_menu;
  pb->toolData = 0;
  g.atmUp = glyphcrv::BindAtm();
}

void Quit() {
  // The undo step still held belongs to the document; what it removed goes with it.
  glyphcrv::ForgetUndo();
  glyphcrv::ForgetAtm();
  if (g_menu && !g_menuHandedOver) DestroyMenu(g_menu);
  g_menu = 0;
  g_menuHandedOver = false;
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD dataSegment, WORD heapSize, LPSTR commandLine) {
  glyphcrv::g.instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  using glyphcrv::g;
  if (result) *result = 0;
  if (!pb) return;
  // The host calls in again while a conversion runs (it draws the object being converted).
  ToolParams* previous = g.pb;
  g.pb = pb;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_INIT:
      Init(pb);
      break;
    case TM_QUIT:
      Quit();
      break;
    case TM_MENU_UPDATE:
      glyphcrv::MenuUpdate(static_cast<uint32_t>(pb->msgData), msgArgLo(pb));
      break;
    case TM_MENU_COMMAND:
      glyphcrv::MenuCommand(msgArgHi(pb));
      break;
    case TM_UNDO:
      glyphcrv::Undo();
      break;
    case TM_FORGET_UNDO:
      glyphcrv::ForgetUndo();
      break;
    case TM_TEXT_TO_BEZIER:
      glyphcrv::TextToBezier(reinterpret_cast<TextToBezierRequest*>(pb->msgArg));
      break;
    case TM_DRAW_TEXT_OUTLINE:
      glyphcrv::DrawTextOutline(reinterpret_cast<void*>(pb->msgArg));
      break;
    default:
      break;
  }
  g.pb = previous;
}
