// Owners of tool objects a gradient meets, for the tests: 'Paln' (a parallel-line object, whose
// Shape gradient is drawn as Rectangular), 'TShp' (an object that draws itself as the oval of the
// rectangle it is given) and 'regP' (a registration mark, never filled). All answer
// TM_GET_OUTLINE with their bounds as a polygon; 'TShp' counts the TM_DRAW_FILL requests it drew
// (answered by its message 9100); 'Paln' keeps the linked-object word (+74) of the last
// TM_DRAW_FILL request it got (answered by its message 9101).
#include <cstring>
#include <vector>

#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace {

int g_drawn = 0;
uint32_t g_palnLinked = 0;

void Outline(OutlineRequest* request) {
  LongRect b{};
  HostGetObjectBounds(&b, request->object);
  std::vector<LongPt> pts = {{b.top, b.left}, {b.top, b.right}, {b.bottom, b.right}, {b.bottom, b.left}, {b.top, b.left}};
  HostHandle h = HostAllocHandle(static_cast<int32_t>(8 + pts.size() * 8), kHandleZeroed);
  if (!h) return;
  auto* bytes = static_cast<uint8_t*>(HostLockHandle(h));
  uint16_t count = static_cast<uint16_t>(pts.size());
  std::memcpy(bytes + 4, &count, 2);
  std::memcpy(bytes + 8, pts.data(), pts.size() * 8);
  request->outlineKind = 1;
  request->outline = h;
}

void Owner(int32_t msg, ToolParams* pb, int32_t* result, bool draws) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg == TM_DRAW_FILL && !draws) {
    if (const auto* req = MsgArgAs<const ObjectRequest>(pb)) g_palnLinked = req->header.linkedObject;
  } else if (msg == 9101) {
    *result = static_cast<int32_t>(g_palnLinked);
    g_palnLinked = 0;
  } else if (msg == TM_GET_OUTLINE) {
    if (auto* r = MsgArgAs<OutlineRequest>(pb)) Outline(r);
  } else if (msg == TM_DRAW_FILL && draws) {
    const auto* req = MsgArgAs<const ObjectRequest>(pb);
    HostProc* procs = nullptr;
    HostGetSetValue(HV_DRAW_PROCS, &procs, kValueGet);
    if (req && procs) {
      ++g_drawn;
      DrawProc<DP_OVAL>(procs)(kDrawBandFill, &req->bounds);
    }
  } else if (msg == 9100) {
    *result = g_drawn;
    g_drawn = 0;
  }
}

}  // namespace

DX_EXPORT void _palnmain(int32_t msg, ToolParams* pb, int32_t* result) { Owner(msg, pb, result, false); }
DX_EXPORT void _regpmain(int32_t msg, ToolParams* pb, int32_t* result) { Owner(msg, pb, result, false); }
DX_EXPORT void _shapemain(int32_t msg, ToolParams* pb, int32_t* result) { Owner(msg, pb, result, true); }
