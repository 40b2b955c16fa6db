// The spiral tool ("Spir"): on mouse-down it turns the host's new object into an Archimedean
// spiral in a one-unit square at the mouse point, and the host lets the user drag it to size.
// Its one setting, the number of turns, lives in the low word of toolData.
#include "host/services.h"
#include "numeric_dialog.h"
#include "spiral_build.h"
#include "windows.h"

namespace {

constexpr int kHostCursor = 5;

HINSTANCE g_instance = 0;
// The number of turns, copied from toolData on every call; the dialog edits it in place.
int16_t g_turns = 0;

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL LATTICERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  const drawtools::NumericField fields[] = {{21, 0, spiral::kMaxTurns, &g_turns}};
  drawtools::NumericDialogSetup setup{fields, 1, g_instance, 0};
  return drawtools::NumericDialogMessage(setup, dialog, msg, wParam, lParam);
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (pb->toolData == 0) pb->toolData = spiral::kDefaultTurns;
  g_turns = static_cast<int16_t>(pb->toolData & 0xFFFF);

  switch (msg) {
    case TM_CURSOR:
      SetCursor(LoadCursor(static_cast<HINSTANCE>(HostGetValueShort(HV_HOST_INSTANCE)),
                           MAKEINTRESOURCE(kHostCursor)));
      return;
    case TM_OPEN_MANAGER:
      if (drawtools::RunNumericDialog(g_instance, "SpiralDiag", &LATTICERDLGPROC)) {
        pb->toolData = (pb->toolData & 0xFFFF0000u) | static_cast<uint16_t>(g_turns);
      }
      return;
    case TM_MOUSE_DOWN: {
      const auto* request = MsgArgAs<ObjectRequest>(pb);
      if (!request) return;
      // A spiral that could not be built leaves no usable curve: let the host discard it.
      if (!spiral::MakeSpiralAt(*request, g_turns)) *result = -1;
      return;
    }
    default:
      return;  // TM_INIT only needed the dispatcher
  }
}
