// The text binding tool (`CvTe`): its bound text objects are drawn by the tool, their frame
// where the host asks for one and their characters turned along the path.
#include "host/services.h"
#include "host/tool.h"
#include "pathtype_core.h"
#include "windows.h"

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  pathtype::setInstance(static_cast<uint16_t>(instance));
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  dx::host::SetHostDispatch(pb->hostDispatch);
  *result = 0;
  switch (msg) {
    case TM_DRAW_OUTLINE:
      pathtype::drawBoundFrame(reinterpret_cast<const ObjectRequest*>(pb->msgArg));
      break;
    case TM_DRAW_FILL:
      pathtype::drawBoundText(reinterpret_cast<const ObjectRequest*>(pb->msgArg), 0);
      break;
    default:
      break;
  }
}
