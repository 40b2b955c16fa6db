// The fractal tool ("Flin"): the menu command "Fractalize..." replaces every selected path by a
// jagged fractal version of itself. Its two settings, wiggle and density, live in toolData
// (high and low word) and are edited in the numeric settings dialog before each run.
#include "fractalize.h"
#include "host/services.h"
#include "numeric_dialog.h"
#include "windows.h"

namespace {

constexpr int16_t kMenuKind = 27;
constexpr UINT kMenuTextString = 1300;
constexpr UINT kTooManyPointsString = 1001;
constexpr UINT kCaptionString = 1004;
constexpr int16_t kBusyCursor = 12;

HINSTANCE g_instance = 0;
char g_menuText[250] = {};
// Loaded from toolData on every message but TM_INIT; the dialog edits wiggle and density.
int16_t g_wiggle = 0;
int16_t g_density = 0;
Fixed g_wiggleFactor = 0;
// One source for the module's lifetime: a fresh load starts again from the same state.
fractal::RandomSource g_random;

void ShowTooManyPoints() {
  char text[256] = {};
  char caption[64] = {};
  LoadString(g_instance, kTooManyPointsString, text, sizeof text);
  LoadString(g_instance, kCaptionString, caption, sizeof caption);
  MessageBox(GetActiveWindow(), text, caption, MB_OKCANCEL | MB_ICONQUESTION);
}

int16_t FractalizeOne(int16_t object, void* data) {
  fractal::FractalizeObject(object, *static_cast<const fractal::FractalSettings*>(data));
  return 0;  // go on with the next selected object
}

void UpdateMenu(const ToolParams* pb) {
  auto table = static_cast<HostHandle>(pb->msgData);
  auto* rows = static_cast<const MenuEntry*>(HostLockHandle(table));
  const int16_t row = msgArgLo(pb);
  if (!rows || row < 0 || (row + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return;
  const MenuEntry& e = rows[row];

  bool enable = HostGetValueShort(HV_SELECTION_LIST) == 1;
  const int16_t count = enable ? HostGetListItem(kSelectionObject, kListCount) : 0;
  enable = enable && count >= 1;
  for (int16_t i = 0; enable && i < count; ++i) {
    enable = HostIsPathObject(HostGetListItem(kSelectionObject, i)) != 0;
  }
  if (enable) {
    HostEnableMenuItem(e.menu, static_cast<int16_t>(e.position));
  } else {
    HostDisableMenuItem(e.menu, static_cast<int16_t>(e.position));
  }
}

void RunCommand() {
  g_wiggleFactor = fractal::WiggleFactor(g_wiggle);
  fractal::FractalSettings settings;
  settings.density = g_density;
  settings.wiggleFactor = g_wiggleFactor;
  settings.random = &g_random;
  settings.tooManyPoints = &ShowTooManyPoints;

  HostSettingsChanged();
  HostUpdateDocument();
  HostBeginObjectChange(kSelectionObject);
  HostForEachObject(kSelectionObject, &FractalizeOne, &settings);
  HostSetValueShort(HV_58, static_cast<int16_t>(HostGetValueShort(HV_58) + 2));
  HostUpdateObjectBounds(kSelectionObject);
  HostEndObjectChange(kSelectionObject);
  HostUpdateDocument();
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL LATTICERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  const drawtools::NumericField fields[] = {
      {21, 0, fractal::kMaxWiggle, &g_wiggle},
      {22, 0, fractal::kMaxDensity, &g_density},
  };
  drawtools::NumericDialogSetup setup{fields, 2, g_instance, 0};
  return drawtools::NumericDialogMessage(setup, dialog, msg, wParam, lParam);
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (pb->toolData == 0) pb->toolData = fractal::kDefaultSettings;
  if (msg != TM_INIT) {
    g_wiggle = static_cast<int16_t>(pb->toolData >> 16);
    g_density = static_cast<int16_t>(pb->toolData & 0xFFFF);
    g_wiggleFactor = fractal::WiggleFactor(g_wiggle);
  }

  switch (msg) {
    case TM_INIT:
      LoadString(g_instance, kMenuTextString, g_menuText, sizeof g_menuText);
      HostInsertMenuItem(g_menuText, kMenuKind, fractal::kSignature, kMenuPositionEnd, nullptr);
      return;
    case TM_MENU_UPDATE:
      UpdateMenu(pb);
      return;
    case TM_MENU_COMMAND:
      if (HostTestState551() == 0) {
        if (!drawtools::RunNumericDialog(g_instance, "FractalDiag", &LATTICERDLGPROC)) return;
        pb->toolData = static_cast<uint32_t>(static_cast<uint16_t>(g_wiggle)) << 16 |
                       static_cast<uint16_t>(g_density);
      }
      HostSetCursor(kBusyCursor);
      RunCommand();
      return;
    default:
      return;
  }
}
