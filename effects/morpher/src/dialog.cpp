// The "Blend Specifications" dialog: the number of shapes with their start and stop, point to
// point, and the colour method with the two rate curves.
#include <cstdio>

#include "host/color.h"
#include "host/services.h"
#include "host/values.h"
#include "morpher.h"
#include "windows.h"

namespace morpher {
namespace {

constexpr int kShapesEdit = 104, kStartEdit = 105, kStopEdit = 106, kPointCheck = 107;
constexpr int kMethodCombo = 111, kColourRateCombo = 112, kPositionRateCombo = 113;
constexpr uint16_t kProcessColour = 0x6000;  // CMYK or PANTONE

BlendSettings* g_dialogSettings = nullptr;
// While the dialog fills its edits their change notices are not the user's typing.
bool g_filling = false;

void ShowNumber(HWND dialog, int id, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  SetDlgItemText(dialog, id, text);
}

// The number in an edit; outside lo ... hi a beep, the nearer bound written back and used.
int16_t ReadNumber(HWND dialog, int id, int16_t lo, int16_t hi) {
  char text[256] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  uint8_t counted[256] = {};
  HostCToPString(text, counted);
  int32_t value[64] = {};  // the value comes back at the start of the buffer
  HostStringToValue13(counted, value);
  if (value[0] >= lo && value[0] <= hi) return static_cast<int16_t>(value[0]);
  const int16_t bound = value[0] < lo ? lo : hi;
  MessageBeep(0);
  ShowNumber(dialog, id, bound);
  return bound;
}

bool IsProcessColour(int16_t object) {
  ColorRecord fore{}, back{};
  HostGetObjectForeColor(object, &fore);
  HostGetObjectBackColor(object, &back);
  return (fore.flags & kProcessColour) != 0 || (back.flags & kProcessColour) != 0;
}

void InitDialog(HWND dialog, BlendSettings& s) {
  if (s.pointToPoint > 1) s.pointToPoint = 0;
  const int16_t n = HostCountSelected();
  const int16_t first = HostGetListItem(kSelectionObject, 0), second = HostGetListItem(kSelectionObject, 1);
  if (n >= 3 || HostGetObjectKind(first) == OBJ_GROUP || HostGetObjectKind(second) == OBJ_GROUP) {
    s.pointToPoint = 2;
  }
  CheckDlgButton(dialog, kPointCheck, s.pointToPoint);
  ShowNumber(dialog, kShapesEdit, s.shapes);
  ShowNumber(dialog, kStartEdit, s.startPercent);
  ShowNumber(dialog, kStopEdit, s.stopPercent);
  const auto instance = static_cast<HostWinHandle>(GetWindowWord(dialog, GWW_HINSTANCE));
  HostFillComboFromStrings(instance, dialog, kMethodCombo, kStrMethods, kStrMethods + 2,
                           static_cast<int16_t>(s.colourMethod - 1));
  bool process = false;
  for (int16_t i = 0; i < n && !process; ++i) process = IsProcessColour(HostGetListItem(kSelectionObject, i));
  if (process) {
    char text[64] = {};
    LoadString(static_cast<HINSTANCE>(instance), kStrCmyk, text, sizeof text);
    SendDlgItemMessage(dialog, kMethodCombo, CB_DELETESTRING, 0, 0);
    SendDlgItemMessage(dialog, kMethodCombo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendDlgItemMessage(dialog, kMethodCombo, CB_SETCURSEL, 0, 0);
  }
  HostFillComboFromStrings(instance, dialog, kColourRateCombo, kStrRates, kStrRates + 4,
                           static_cast<int16_t>(s.colourRate - 1));
  HostFillComboFromStrings(instance, dialog, kPositionRateCombo, kStrRates, kStrRates + 4,
                           static_cast<int16_t>(s.positionRate - 1));
}

uint16_t Selection(HWND dialog, int id) {
  const LRESULT i = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
  return static_cast<uint16_t>((i < 0 ? 0 : i) + 1);
}

}  // namespace

bool RunBlendDialog(uint16_t module, BlendSettings* settings) {
  FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(GetProcAddress(module, "BLENDDIALOGPROC")), module);
  const int answer = DialogBoxParam(module, MAKEINTRESOURCE(500), static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)),
                                    reinterpret_cast<DLGPROC>(proc), reinterpret_cast<LPARAM>(settings));
  FreeProcInstance(proc);
  g_dialogSettings = nullptr;
  return answer == 1;
}

}  // namespace morpher

DX_EXPORT BOOL BLENDDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  using namespace morpher;
  if (msg == WM_INITDIALOG) {
    HostInitDialog(dialog, lParam);
    g_dialogSettings = reinterpret_cast<BlendSettings*>(lParam);
    g_filling = true;
    if (g_dialogSettings) InitDialog(dialog, *g_dialogSettings);
    g_filling = false;
    return 0;
  }
  if (msg != WM_COMMAND || !g_dialogSettings || g_filling) return 0;
  BlendSettings& s = *g_dialogSettings;
  const int id = static_cast<int>(wParam);
  const int code = HIWORD(lParam);
  switch (id) {
    case kShapesEdit:
      if (code == EN_CHANGE) {
        s.shapes = static_cast<uint16_t>(ReadNumber(dialog, kShapesEdit, kShapesMin, kShapesMax));
        // The record is packed: its fields are written whole, never through a pointer.
        int16_t start = 0, stop = 0;
        DefaultPercents(static_cast<int16_t>(s.shapes), &start, &stop);
        s.startPercent = start;
        s.stopPercent = stop;
        ShowNumber(dialog, kStartEdit, start);
        ShowNumber(dialog, kStopEdit, stop);
      }
      break;
    case kStartEdit:
      if (code == EN_CHANGE) s.startPercent = ReadNumber(dialog, kStartEdit, kPercentMin, kPercentMax);
      break;
    case kStopEdit:
      if (code == EN_CHANGE) s.stopPercent = ReadNumber(dialog, kStopEdit, kPercentMin, kPercentMax);
      break;
    case kPointCheck:
      if (s.pointToPoint != 2) {
        s.pointToPoint = s.pointToPoint == 1 ? 0 : 1;
        CheckDlgButton(dialog, kPointCheck, s.pointToPoint);
      }
      break;
    case IDOK:
      s.shapes = static_cast<uint16_t>(ReadNumber(dialog, kShapesEdit, kShapesMin, kShapesMax));
      s.startPercent = ReadNumber(dialog, kStartEdit, kPercentMin, kPercentMax);
      s.stopPercent = ReadNumber(dialog, kStopEdit, kPercentMin, kPercentMax);
      if (s.pointToPoint == 2) s.pointToPoint = 0;
      s.colourMethod = Selection(dialog, kMethodCombo);
      s.colourRate = Selection(dialog, kColourRateCombo);
      s.positionRate = Selection(dialog, kPositionRateCombo);
      EndDialog(dialog, 1);
      break;
    case IDCANCEL:
      EndDialog(dialog, 0);
      break;
    default:
      break;
  }
  return 0;
}
