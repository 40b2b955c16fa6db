// Services of the tools that run a modal message loop of their own inside one mouse message (the
// cube): the snapped mouse point, the capture window, the input-state word their loops read, the
// virtual clock, and the brackets around such an interaction.
//
// The input-state record is the tool's; the host writes only its 16-bit state word at +8, afresh
// for every message HostTrackMessage is given (docs/host.md, "Input state"):
//   Shift 0x0206, Ctrl 0x0818, Alt 0x0120 (while held), a left press 0x0001, a left release
//   0x0080, Tab pressed 0xA000 (the swap key), any other key pressed 0x4000.
#include <cmath>
#include <cstring>

#include "bind.h"
#include "host/values.h"
#include "pipeline.h"
#include "user_shim.h"

namespace hostapp {
namespace {

using S = Host::State;


#if DX_HAVE_USER
bool Held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }
#else
bool Held(int) { return false; }
#endif

}  // namespace

void BindInteraction() {
  // The mouse in document coordinates through the view; modes 1 and 4 (the point the tool
  // builds with) are snapped to the grid when one is set and then tracked (TM_TRACK_POINT to
  // the tools that ask), mode 3 (hit testing) never is.
  Bind<HostGetSnappedPoint>([](S& s, LongPt* point, int16_t mode) {
    if (!point) {
      s.Fail(HostGetSnappedPoint.kNumber, "null point");
      return;
    }
#if DX_HAVE_USER
    POINT pt{};
    GetCursorPos(&pt);
    bool ok = false;
    if (HWND w = static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &ok))) ScreenToClient(w, &pt);
    *point = WindowToDoc(ThePipeline()->view, pt.x, pt.y);
#else
    *point = WindowToDoc(ThePipeline()->view, 0, 0);
#endif
    if (mode != 3) {
      SnapToGrid(s, point);
      TrackPoint(s, nullptr, point);
    }
  });
  Bind<HostSnapPointInPlace>([](S& s, LongPt* point) {
    if (point) SnapToGrid(s, point);
  });
  // The centre flag of a drag that starts from the middle: tests set it with SetCentreDrag,
  // scripts with `state 549 1` or the word "centre" of a draw line. While a tool drags the
  // selection (HV_171 = 1: the extrusion's placement) Shift held sets it too, so that a user
  // can change the drag's mode in the middle of it; no other key does.
  Bind<HostTestState549>([](S& s) -> int16_t {
    if (ThePipeline() && ThePipeline()->centreDrag) return 1;
#if DX_HAVE_USER
    bool ok = false;
    if (ReadValue(s, HV_171, &ok) == 1 && (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0) return 1;
#endif
    return 0;
  });
  // An open pop-up palette holds the capture; otherwise the drawing window does.
  Bind<HostGetCaptureWindow>([](S& s) -> HostWinHandle {
    if (uint16_t popup = OpenPopupWindow()) return popup;
    bool ok = false;
    return static_cast<HostWinHandle>(ReadValue(s, HV_DRAW_WINDOW, &ok));
  });
  Bind<HostBeginInteraction>([](S&) {});
  Bind<HostEndInteraction>([](S&) {});
  Bind<HostSetObjectState51>([](S&, int16_t, int16_t) {});
  Bind<HostBeginChangeBlock>([](S&) {});
  Bind<HostEndChangeBlock>([](S&) {});
  Bind<HostInitInputState>([](S& s, void* state) {
    if (state) std::memset(static_cast<uint8_t*>(state) + 8, 0, 2);
  });
  Bind<HostTrackMessage>([](S& s, void* state, const void* message) {
    if (!state || !message) return;
#if DX_HAVE_USER
    const MSG* m = static_cast<const MSG*>(message);
    uint16_t word = 0;
    if (Held(VK_SHIFT)) word |= 0x0206;
    if (Held(VK_CONTROL)) word |= 0x0818;
    if (Held(VK_MENU)) word |= 0x0120;
    switch (m->message) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        word |= 0x0001;
        break;
      case WM_LBUTTONUP:
        word |= 0x0080;
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (m->wParam == VK_TAB) word |= 0xA000;
        else if (m->wParam != VK_SHIFT && m->wParam != VK_CONTROL && m->wParam != VK_MENU) word |= 0x4000;
        break;
      default:
        break;
    }
    std::memcpy(static_cast<uint8_t*>(state) + 8, &word, 2);
#endif
  });
#if DX_HAVE_USER
  Bind<HostGetTickCount>([](S&) -> uint32_t { return GetTickCount(); });
#else
  Bind<HostGetTickCount>([](S&) -> uint32_t { return 0; });
#endif
}

void SetCentreDrag(Host&, bool on) {
  if (ThePipeline()) ThePipeline()->centreDrag = on;
}

}  // namespace hostapp
