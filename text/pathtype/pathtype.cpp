// The text binding tool (`CvTe`): "&Bind Text" and "&Bind Group", the Bind Text Manager, undo of
// a binding, and the bound text objects it makes, which it draws and keeps up with the host's
// changes to them.
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "pathtype_core.h"
#include "windows.h"

namespace pathtype {
// Connects the host to the binding tool: the library entry keeps the instance, one export serves
// the dialog, and _toolmain sends each tool message to the engine function that handles it. Every
// message first installs the host's dispatch and clears the result, and the message arguments are
// cast here to what each handler expects.
BOOL managerDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);  // manager.cpp
}

// The instance kept here is the one openManager later passes to DialogBoxParam to find the dialog.
DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  pathtype::setInstance(static_cast<uint16_t>(instance));
  return 1;
}

DX_EXPORT BOOL TEXTBINDDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return pathtype::managerDialogProc(dialog, msg, wParam, lParam);
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  // Installed ahead of the first Host call below.
  dx::host::SetHostDispatch(pb->hostDispatch);
  *result = 0;
  // Refreshed before the switch so that handlers see the current value; TM_INIT goes straight to
  // startModule.
  if (msg != TM_INIT) pathtype::moduleState().twoByte = HostGetValueShort(HV_301);
  switch (msg) {
    case TM_DRAW_OUTLINE:
      pathtype::drawBoundFrame(reinterpret_cast<const ObjectRequest*>(pb->msgArg));
      break;
    case TM_DRAW_FILL:
      pathtype::drawBoundText(reinterpret_cast<const ObjectRequest*>(pb->msgArg), 0);
      break;
    case TM_OBJECT_RESHAPED:
      pathtype::objectReshaped(reinterpret_cast<const void*>(pb->msgArg));
      break;
    case TM_OPEN_OBJECT:
      // Opens for the object only while this host value is 0; otherwise the message does nothing.
      if (HostGetValueShort(HV_197) == 0) pathtype::openManager(true);
      break;
    case TM_INIT:
      pb->toolData = static_cast<uint32_t>(pathtype::startModule());
      break;
    case TM_OPEN_MANAGER:
      pathtype::openManager(false);
      break;
    case TM_MENU_UPDATE:
      pathtype::updateMenu(pb);
      break;
    case TM_MENU_COMMAND:
      pathtype::bindSelection();
      break;
    case TM_TRANSFORM:
      pathtype::transformBound(reinterpret_cast<const void*>(pb->msgArg), pb->msgData);
      break;
    case TM_UNDO:
      pathtype::undoBinding();
      break;
    case TM_TEXT_EDITED:
      pathtype::textEdited(msgArgLo(pb), reinterpret_cast<void*>(pb->msgData));
      break;
    case TM_NOTIFY_132:
      // The object is the low 16 bits of msgData, so 0x00050012 names object 18.
      pathtype::recolourBound(msgArgLo(pb), static_cast<int16_t>(pb->msgData & 0xFFFF));
      break;
    case TM_FONT_REMAP:
      pathtype::remapFonts(reinterpret_cast<const void*>(pb->msgArg));
      break;
    default:
      break;
  }
}
