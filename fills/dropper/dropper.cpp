// The colour dropper ("nose"): while a mouse button is held over the drawing, the colour of the
// screen pixel under the cursor, in any window, is shown live in the attribute palette's colour
// control 1 (left button) or 2 (right button). Releasing with Shift or Ctrl over an object copies
// one of the two controls' colours into the object's fore or back colour instead.
//
// The tool takes the mouse itself on TM_CURSOR: the gesture runs inside that one message, in a
// loop that takes the drawing window's mouse and key messages out of the queue without waiting
// and without dispatching them. The loop ends at the first button release, and also when the
// drawing window has lost the capture (a message box or another program took it), since no
// release would ever reach it then.
#include <cstdint>
#include <cstring>

#include "host/color.h"
#include "host/document.h"
#include "host/object.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "windows.h"

namespace {

constexpr int kCursorId = 1;
constexpr int kLeftControl = 1;
constexpr int kRightControl = 2;
constexpr int16_t kPaintMode = 30;  // HV_29 while the drawing is in paint mode
constexpr int16_t kWorkingCursor = 3;

HINSTANCE g_instance = 0;
HCURSOR g_dropperCursor = 0;   // loaded once, kept while the module is loaded
HCURSOR g_previousCursor = 0;  // what the dropper cursor replaced the first time it was set
uint8_t* g_document = nullptr;

bool Held(int vk) { return GetAsyncKeyState(vk) != 0; }

HWND DrawWindow() { return static_cast<HWND>(static_cast<uint16_t>(HostGetValueShort(HV_DRAW_WINDOW))); }
HWND PaletteWindow() { return static_cast<HWND>(static_cast<uint16_t>(HostGetValueShort(HV_PALETTE_WINDOW))); }

bool SetDropperCursor() {
  if (g_dropperCursor == 0) {
    g_dropperCursor = LoadCursor(g_instance, MAKEINTRESOURCE(kCursorId));
    if (g_dropperCursor == 0) return false;
    g_previousCursor = static_cast<HCURSOR>(HostSetCursorHandle(static_cast<HostWinHandle>(g_dropperCursor)));
    ShowCursor(TRUE);
    return true;
  }
  HostSetCursorHandle(static_cast<HostWinHandle>(g_dropperCursor));
  return true;
}

void RestorePreviousCursor() {
  HostSetCursorHandle(static_cast<HostWinHandle>(g_previousCursor));
  ShowCursor(TRUE);
}

void ShowColorInSwatch(const uint16_t rgb[3], int control) {
  ColorRecord record{};
  HostRgbWordsToColorEntry(rgb, &record);
  HostShowColorInControl(static_cast<HostWinHandle>(GetDlgItem(PaletteWindow(), control)), 0, &record);
}

// The colour of the screen pixel under the cursor into `control`. Nothing is shown over no
// window at all (there is no window's pixel to read), nor for a pixel the window's client area
// does not show (its frame, a part another window covers): the control keeps its colour.
void PickUnderCursor(int control) {
  POINT screen{};
  GetCursorPos(&screen);
  HWND under = WindowFromPoint(screen);
  if (under == 0) return;
  POINT client = screen;
  ScreenToClient(under, &client);
  HDC dc = GetDC(under);
  const COLORREF pixel = GetPixel(dc, client.x, client.y);
  ReleaseDC(under, dc);
  if (pixel == CLR_INVALID) return;
  uint16_t rgb[3] = {};
  HostRgbToColorEntry(pixel, rgb);
  ShowColorInSwatch(rgb, control);
}

// Copies control 1's or 2's colour into the object's fore or back colour:
//   Shift (with or without Ctrl), left: control 1 -> fore;  right: control 2 -> back
//   Ctrl without Shift,           left: control 1 -> back;  right: control 2 -> fore
void ApplySwatchColor(int16_t object, bool modifier, bool rightButton, int16_t ctrlState) {
  if (!modifier || HostIsObjectLocked(object) != 0) return;
  // Without a palette window no control shows a colour: there is nothing to copy.
  const HWND palette = PaletteWindow();
  const int control = rightButton ? kRightControl : kLeftControl;
  const HWND swatch = palette ? GetDlgItem(palette, control) : 0;
  if (swatch == 0) return;
  int16_t changed = object;
  HostGetSetValue(HV_243, &changed, kValueSet);
  HostSetCursor(kWorkingCursor);
  ObjectHeader* header = HostGetObjectHeader(object);
  if (header == nullptr) return;
  const bool fore = (ctrlState != 0) == rightButton;
  ColorRecord record{};
  HostGetPaletteControlColor(static_cast<HostWinHandle>(swatch), 0, &record);
  std::memcpy(fore ? header->foreColor : header->backColor, &record.red, 3 * sizeof(uint16_t));
  int16_t changes = 0;
  HostGetSetValue(HV_58, &changes, kValueGet);
  changes = static_cast<int16_t>(changes + 2);
  HostGetSetValue(HV_58, &changes, kValueSet);
  HostBeginObjectChange(object);
  HostUpdateDocument();
  HostEndObjectChange(object);
  HostUpdateDocument();
}

void TrackDropper() {
  HWND draw = DrawWindow();
  SetCapture(draw);
  bool done = false;
  bool modifier = false;
  bool rightButton = false;
  while (!done) {
    if (GetCapture() != draw) return;  // someone else has the mouse now; it is not ours to free
    MSG msg;
    if (!PeekMessage(&msg, draw, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_REMOVE) &&
        !PeekMessage(&msg, draw, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
      continue;
    }
    SetDropperCursor();
    switch (msg.message) {
      case WM_MOUSEMOVE:
        if (Held(VK_SHIFT) || Held(VK_CONTROL)) break;
        // The button seen last decides the control; with neither held (the release still
        // queued) both stay as they were.
        if (Held(VK_LBUTTON)) {
          rightButton = false;
          modifier = false;
        } else if (Held(VK_RBUTTON)) {
          rightButton = true;
          modifier = false;
        }
        if (!modifier) PickUnderCursor(rightButton ? kRightControl : kLeftControl);
        break;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP: {
        done = true;
        POINT at{};
        GetCursorPos(&at);
        // Ctrl is read only without Shift: both together count as Shift.
        const bool shift = Held(VK_SHIFT);
        const int16_t ctrlState = shift ? 0 : GetAsyncKeyState(VK_CONTROL);
        modifier = shift || ctrlState != 0;
        rightButton = msg.message == WM_RBUTTONUP;
        if (!modifier) {
          PickUnderCursor(rightButton ? kRightControl : kLeftControl);
          break;
        }
        ScreenToClient(DrawWindow(), &at);
        const int32_t point = static_cast<int32_t>(static_cast<uint16_t>(at.x) | static_cast<uint32_t>(static_cast<uint16_t>(at.y)) << 16);
        const int16_t object = HostHitTestObject(point);
        if (object != -1) ApplySwatchColor(object, modifier, rightButton, ctrlState);
        break;
      }
      default:
        break;  // presses, double clicks and keys are dropped
    }
  }
  ReleaseCapture();
}

void OnCursor() {
  SetDropperCursor();
  if (g_document != nullptr && DocGet<int16_t>(g_document, doc::kSelection) != -1) HostDeselectAll();
  if (g_dropperCursor == 0) SetDropperCursor();
  const bool left = Held(VK_LBUTTON);
  const bool right = Held(VK_RBUTTON);
  const bool shift = Held(VK_SHIFT);
  const bool ctrl = Held(VK_CONTROL);
  if ((shift && ctrl) || (!left && !right)) return;
  TrackDropper();
  RestorePreviousCursor();
  if (HostGetValueShort(HV_29) != kPaintMode && HostGetValueShort(HV_126) == 0) HostCall602(1, 0, 0);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  HostGetSetValue(HV_DOCUMENT, &g_document, kValueGet);
  switch (msg) {
    case TM_CURSOR:
      OnCursor();
      break;
    case TM_QUIT:
      RestorePreviousCursor();
      break;
    default:
      break;
  }
}
