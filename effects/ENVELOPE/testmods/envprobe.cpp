// A stand-in text-to-Bezier tool for the envelope's tests of the conversion's failures: it signs
// itself 'bztx' and answers TM_TEXT_TO_BEZIER with the object number the test put into its tool
// data (-1, 0 or an object it made), leaving the text as it was.
#include "host/object.h"
#include "host/services.h"
#include "host/tool.h"
#include "windows.h"

DX_EXPORT int LibMain(HINSTANCE instance, WORD dataSegment, WORD heapSize, LPSTR commandLine) { return 1; }

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg == TM_INIT) {
    *result = 1;
    return;
  }
  if (msg != TM_TEXT_TO_BEZIER) return;
  if (auto* request = MsgArgAs<TextToBezierRequest>(pb)) request->result = static_cast<int16_t>(pb->toolData & 0xFFFF);
}
