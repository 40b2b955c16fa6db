// A stand-in owner of groups in the linked frames' tests: it counts the TM_TEXT_EDITED it hears in
// the low word of its toolData and keeps the last object named in the high word.
#include "host/object.h"
#include "host/services.h"
#include "host/tool.h"
#include "windows.h"

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg != TM_TEXT_EDITED) return;
  const uint32_t count = (pb->toolData & 0xFFFF) + 1;
  pb->toolData = (static_cast<uint32_t>(static_cast<uint16_t>(msgArgLo(pb))) << 16) | (count & 0xFFFF);
}
