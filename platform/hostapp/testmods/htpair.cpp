// Two tools in one module for the host's tests. Each keeps its own count of TM_INIT in the
// high word of toolData (its mark in the low word), and they draw differently: A builds a
// polygon on TM_MOUSE_DOWN, B leaves the new object as the host made it and stores a setting
// into it on TM_STORE_SETTINGS.
#include <cstring>

#include "host/services.h"
#include "windows.h"

namespace {

constexpr int32_t kAskToolData = 1000;  // reply: toolData
constexpr int32_t kCursorHandled = 55;

void Common(int32_t msg, ToolParams* pb, int32_t* result, uint16_t mark) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg == TM_INIT) {
    uint32_t inits = (pb->toolData >> 16) + 1;
    pb->toolData = inits << 16 | mark;
  } else if (msg == TM_CURSOR) {
    *result = kCursorHandled;
  } else if (msg == kAskToolData) {
    *result = static_cast<int32_t>(pb->toolData);
  }
}

}  // namespace

DX_EXPORT void _ngonmain(int32_t msg, ToolParams* pb, int32_t* result) {
  Common(msg, pb, result, 0xA);
  if (msg != TM_MOUSE_DOWN) return;
  // A unit square at the mouse point; the host sizes it to the drag.
  auto* req = MsgArgAs<ObjectRequest>(pb);
  int16_t n = req->object;
  Fixed v = req->bounds.top, h = req->bounds.left;
  const LongPt pts[5] = {{v, h}, {v, h + kFixedOne}, {v + kFixedOne, h + kFixedOne}, {v + kFixedOne, h}, {v, h}};
  uint8_t bytes[8 + sizeof pts] = {};
  int32_t count = 5;
  std::memcpy(bytes + 4, &count, 4);
  std::memcpy(bytes + 8, pts, sizeof pts);
  if (HostSetObjectKind(OBJ_POLYGON, n) != 0 || HostSetObjectData(n, bytes, sizeof bytes) != 1) {
    *result = -1;
    return;
  }
  HostFinishNewObject(n);
}

DX_EXPORT void _starmain(int32_t msg, ToolParams* pb, int32_t* result) {
  Common(msg, pb, result, 0xB);
  if (msg != TM_STORE_SETTINGS) return;
  auto* req = MsgArgAs<ObjectRequest>(pb);
  if (ObjectHeader* h = HostGetObjectHeader(req->object)) h->param1 = 7;
}
