// The movie tool's entry: the module's load (the movie library bound, or no tool at all) and
// its messages. When the Movie Toolbox does not start, every message is ignored.
#include <cstring>

#include "host/procs.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "movieplr.h"

namespace movieplr {

ModuleState& State() {
  static ModuleState state;
  return state;
}

namespace {

HostProc* Procs() { return reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)); }

void DrawOutline(const ObjectRequest& request) {
  HostProc* procs = Procs();
  if (!procs) return;
  DrawProc<DP_SET_PEN_SIZE>(procs)(1, 1);
  DrawProc<DP_RECT>(procs)(kDrawFrame, &request.bounds);
}

void SetUpObject(const ObjectRequest& request) {
  ModuleState& m = State();
  const int16_t object = request.object;
  RECT before = WindowRectOf(request.bounds);
  m.creating = true;
  CreateMovieObject(object);
  m.creating = false;
  // The new object's place is painted afresh; where it was placed too, should it have gone.
  if (HostGetObjectHeader(object)) {
    LongRect now{};
    HostGetObjectBounds(&now, object);
    const RECT after = WindowRectOf(now);
    UnionRect(&before, &before, &after);
  }
  HostInvalidateRect(GetActiveWindow(), &before, 1);
}

}  // namespace
}  // namespace movieplr

using namespace movieplr;

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  ModuleState& m = State();
  m.instance = instance;
  m.available = LoadQuickTime(&m.qt);
  return m.available ? 1 : 0;
}

DX_EXPORT void _ToolMain(int32_t msg, ToolParams* pb, int32_t* result) {
  dx::host::SetHostDispatch(pb->hostDispatch);
  *result = 0;
  ModuleState& m = State();
  if (!m.available) {
    // A Movie Toolbox that did not start gets no call, but the libraries go with the tool.
    if (msg == TM_QUIT) ReleaseQuickTime(&m.qt);
    return;
  }
  switch (msg) {
    case TM_DRAW_OUTLINE:
      if (!m.creating && pb->msgArg) DrawOutline(*reinterpret_cast<const ObjectRequest*>(pb->msgArg));
      break;
    case TM_DRAW_FILL:
      if (!m.creating && pb->msgArg) {
        const auto* request = reinterpret_cast<const ObjectRequest*>(pb->msgArg);
        LongRect bounds;
        std::memcpy(&bounds, &request->bounds, sizeof bounds);
        DrawMovieObject(request->object, bounds);
      }
      break;
    case TM_OPEN_OBJECT: {
      int32_t click = 0;
      if (pb->msgData) std::memcpy(&click, reinterpret_cast<const uint8_t*>(pb->msgData) + offsetof(ToolEvent, x), sizeof click);
      PlayMovieInPlace(static_cast<int16_t>(pb->msgArg & 0xFFFF), click);
      break;
    }
    case TM_CURSOR:
      HostSetCursorHandle(LoadCursor(static_cast<HINSTANCE>(HostGetValueShort(HV_HOST_INSTANCE)), MAKEINTRESOURCE(kHostArrowCursor)));
      break;
    case TM_INIT:
      if (m.qt.EnterMovies() != 0) m.available = false;
      break;
    case TM_QUIT:
      m.qt.ExitMovies();
      ReleaseQuickTime(&m.qt);
      m.available = false;
      break;
    case TM_SETUP_OBJECT:
      if (pb->msgArg) SetUpObject(*reinterpret_cast<const ObjectRequest*>(pb->msgArg));
      break;
    default:  // TM_SWAP_BYTES (147) among them: the record is kept in one byte order
      break;
  }
}
