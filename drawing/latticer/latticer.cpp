// The grid tool ("grid"): live tool objects drawn as a rectangle divided into boxes. The host
// makes the object when the user drags with the tool; the tool stores its settings into it and
// draws it whenever the host asks.
#include "grid_figure.h"
#include "host/services.h"
#include "numeric_dialog.h"
#include "tool_object.h"
#include "windows.h"

namespace {

constexpr int kHostCursor = 5;

HINSTANCE g_instance = 0;
// The dialog variables: boxes across, boxes down, and whether an object is being edited.
int16_t g_across = 0;
int16_t g_down = 0;
bool g_editing = false;

BOOL DialogMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace

DX_EXPORT BOOL LATTICERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

drawtools::ToolObjectKind Kind() {
  return {latticer::kSignature, "GridDiag", &LATTICERDLGPROC, g_instance, &g_across, &g_down, &g_editing};
}

BOOL DialogMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  const drawtools::NumericField fields[] = {
      {21, 0, drawtools::kToolObjectSettingMax, &g_across},
      {22, 0, drawtools::kToolObjectSettingMax, &g_down},
  };
  drawtools::NumericDialogSetup setup{fields, 2, g_instance, g_editing ? 1000u : 0u};
  return drawtools::NumericDialogMessage(setup, dialog, msg, wParam, lParam);
}

HostProc* DrawProcs() { return reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)); }

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL LATTICERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DialogMessage(dialog, msg, wParam, lParam);
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (pb->toolData == 0) pb->toolData = latticer::kDefaultSettings;

  switch (msg) {
    case TM_DRAW_OUTLINE:
    case TM_DRAW_FILL: {
      const auto* request = MsgArgAs<ObjectRequest>(pb);
      HostProc* procs = DrawProcs();
      if (!request || !procs) return;
      if (msg == TM_DRAW_FILL) {
        latticer::DrawGridFill(procs, request->bounds);
      } else {
        latticer::DrawGridLines(procs, request->bounds, request->header.param1, request->header.param2);
      }
      return;
    }
    case TM_STORE_SETTINGS:
      drawtools::StoreToolObjectSettings(Kind(), pb);
      return;
    case TM_OPEN_OBJECT:
    case TM_OPEN_MANAGER:
      drawtools::EditToolObjectSettings(Kind(), msg, pb);
      return;
    case TM_CURSOR:
      SetCursor(LoadCursor(static_cast<HINSTANCE>(HostGetValueShort(HV_HOST_INSTANCE)),
                           MAKEINTRESOURCE(kHostCursor)));
      return;
    case TM_GET_OUTLINE: {
      auto* request = MsgArgAs<OutlineRequest>(pb);
      if (!request) return;
      LongRect bounds;
      HostGetObjectBounds(&bounds, request->object);
      request->outlineKind = OUTLINE_POLYGON;
      request->outline = HostRectToPolygon(&bounds);
      return;
    }
    default:
      return;  // TM_INIT only needed the dispatcher
  }
}
