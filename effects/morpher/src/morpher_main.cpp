// The blend tool's entry: a menu tool with one item, "Blend...", and its settings dialog.
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "morpher.h"
#include "windows.h"

namespace {

constexpr int16_t kMenuKind = 13;
constexpr int16_t kAtEnd = 32000;

HINSTANCE g_instance = 0;

void Init(ToolParams* pb) {
  morpher::BlendSettings* s = morpher::CreateSettings();
  pb->toolData = s ? static_cast<uint32_t>(GlobalHandle(s)) : 0;
  char text[64] = {};
  LoadString(g_instance, morpher::kStrMenu, text, sizeof text);
  HostInsertMenuItem(text, kMenuKind, morpher::kSignature, kAtEnd, nullptr);
}

void Quit(ToolParams* pb) {
  // What the last blend still holds for its undo goes with the tool.
  if (HostGetValueLong(HV_DOCUMENT)) morpher::ForgetBlendUndo();
  if (pb->toolData) morpher::FreeSettings();
  pb->toolData = 0;
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_INIT:
      Init(pb);
      break;
    case TM_QUIT:
      Quit(pb);
      break;
    case TM_MENU_UPDATE:
      morpher::UpdateBlendMenu(static_cast<uint32_t>(pb->msgData), msgArgLo(pb));
      break;
    case TM_MENU_COMMAND:
      morpher::RunBlendCommand(g_instance);
      break;
    case TM_UNDO:
      morpher::UndoBlend();
      break;
    case TM_FORGET_UNDO:
      morpher::ForgetBlendUndo();
      break;
    default:
      break;
  }
}
