// The concentric-circle tool ("CCir"): live tool objects drawn as nested ovals. The host makes
// the object when the user drags with the tool; the tool stores its settings into it, draws it
// whenever the host asks and answers its outline as the outer oval's curve.
#include "host/services.h"
#include "ring_figure.h"
#include "tool_object.h"
#include "windows.h"

namespace {

// The instance and the dialog variables: number of circles, spacing.
drawtools::ToolObjectState g_state;

}  // namespace

DX_EXPORT BOOL LATTICERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

drawtools::ToolObjectKind Kind() { return {ringset::kSignature, "ringsetDiag", &LATTICERDLGPROC, &g_state}; }

// The outline as the curve of the outer oval: the host builds it for an oval, so the object
// passes for one for the length of the call.
void AnswerOutline(OutlineRequest* request) {
  ObjectHeader* h = HostGetObjectHeader(request->object);
  if (!h) return;
  h->kind = OBJ_OVAL;
  HostHandle outline = HostObjectToCurve(request->object);
  h = HostGetObjectHeader(request->object);
  if (h) h->kind = OBJ_TOOL;
  request->outlineKind = OUTLINE_CURVE;
  request->outline = outline;
}

constexpr drawtools::ToolObjectFigure kFigure{ringset::kDefaultSettings, &ringset::DrawRingsFill,
                                              &ringset::DrawRingsOutline, &AnswerOutline};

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
