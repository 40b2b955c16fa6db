// A stand-in for the text-to-curves tool in the extrusion's tests: its toolData says how it
// answers a conversion request: 0 refused (-1), 1 nothing made (0).
#include "host/object.h"
#include "host/services.h"
#include "host/tool.h"
#include "windows.h"

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg != TM_TEXT_TO_BEZIER) return;
  auto* request = MsgArgAs<TextToBezierRequest>(pb);
  if (request) request->result = pb->toolData == 1 ? 0 : -1;
}
