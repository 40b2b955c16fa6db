// The grid tool ("grid"): live tool objects drawn as a rectangle divided into boxes. The host
// makes the object when the user drags with the tool; the tool stores its settings into it and
// draws it whenever the host asks.
#include "grid_figure.h"
#include "host/services.h"
#include "tool_object.h"
#include "windows.h"

namespace {

// The instance and the dialog variables: boxes across, boxes down.
drawtools::ToolObjectState g_state;

}  // namespace

DX_EXPORT BOOL LATTICERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

drawtools::ToolObjectKind Kind() { return {latticer::kSignature, "GridDiag", &LATTICERDLGPROC, &g_state}; }

// The outline is the frame, as a closed polygon.
void AnswerOutline(OutlineRequest* request) {
  LongRect bounds;
  HostGetObjectBounds(&bounds, request->object);
  request->outlineKind = OUTLINE_POLYGON;
  request->outline = HostRectToPolygon(&bounds);
}

constexpr drawtools::ToolObjectFigure kFigure{latticer::kDefaultSettings, &latticer::DrawGridFill,
                                              &latticer::DrawGridLines, &AnswerOutline};

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_state.instance = instance;
  return 1;
}

DX_EXPORT BOOL LATTICERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return drawtools::ToolObjectDialogMessage(Kind(), dialog, msg, wParam, lParam);
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  drawtools::ToolObjectMain(Kind(), kFigure, msg, pb, result);
}
