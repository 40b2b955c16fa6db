// A stand-in for the text-to-curves tool in hpglout's tests: for a text object it makes a curve
// object, the text's bounds as four straight cubics, and answers its number; anything else it
// leaves as it was. It counts the conversions in toolData.
//
// Its own objects (kind 52) draw a label through ETextOut (slot 73) of the table in force: the
// five characters "LABEL" of a longer text with no terminator after them.
#include <cstring>

#include "host/object.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg == TM_DRAW_OUTLINE) {
    static const char kText[10] = {'L', 'A', 'B', 'E', 'L', 'x', 'x', 'x', 'x', 'x'};
    const auto* request = MsgArgAs<ObjectRequest>(pb);
    HostProc* procs = nullptr;
    PortRecord* port = nullptr;
    HostGetSetValue(HV_DRAW_PROCS, &procs, kValueGet);
    HostGetSetValue(HV_PORT, &port, kValueGet);
    DrawProc<DP_ETEXT_OUT>(procs)(port->dc, static_cast<int16_t>(request->bounds.left >> 16),
                                  static_cast<int16_t>(request->bounds.top >> 16), kText, 5);
    return;
  }
  if (msg != TM_TEXT_TO_BEZIER) return;
  auto* request = MsgArgAs<TextToBezierRequest>(pb);
  if (!request || HostGetObjectKind(request->object) != OBJ_TEXT) return;
  LongRect b{};
  HostGetObjectBounds(&b, request->object);
  struct {
    PointList head;
    LongPt points[16];
  } curve{};
  curve.head.count = 16;
  HostLineToBezier(b.left, b.top, b.right, b.top, &curve.points[0]);
  HostLineToBezier(b.right, b.top, b.right, b.bottom, &curve.points[4]);
  HostLineToBezier(b.right, b.bottom, b.left, b.bottom, &curve.points[8]);
  HostLineToBezier(b.left, b.bottom, b.left, b.top, &curve.points[12]);
  int16_t object = HostNewObject();
  if (object < 0) return;
  HostSetObjectKind(OBJ_CURVE, object);
  HostSetObjectData(object, &curve, sizeof curve);
  HostFinishNewObject(object);
  request->result = object;
  ++pb->toolData;
}
