// The host's side of applying gradients: which objects can carry a gradient (HostQueryObject136)
// and the drawing window's pane, child 1, that a tool captures the mouse with while the user
// picks a point in the drawing.
#include "bind.h"
#include "host/object.h"
#include "host/values.h"
#include "hostapp/gradient.h"
#include "services_gradient.h"
#include "state.h"
#include "user_shim.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr int kPaneId = 1;

// Kinds the host draws with an outline a gradient can fill.
bool CarriesGradient(uint8_t kind) {
  if (kind >= OBJ_SET_ASIDE) return true;
  switch (kind) {
    case OBJ_RECT:
    case OBJ_ROUND_RECT:
    case OBJ_OVAL:
    case OBJ_ARC:
    case OBJ_POLYGON:
    case OBJ_CURVE:
      return true;
    default:
      return false;
  }
}

}  // namespace

void MakeDrawingPane(HostWinHandle draw) {
#if DX_HAVE_USER
  // Hidden: it takes the capture and a device context of the drawing window's size, and is never
  // the window under the mouse.
  if (draw && !GetDlgItem(static_cast<HWND>(draw), kPaneId)) {
    RECT r{};
    GetClientRect(static_cast<HWND>(draw), &r);
    CreateWindow("STATIC", "", WS_CHILD, 0, 0, r.right - r.left, r.bottom - r.top, static_cast<HWND>(draw),
                 static_cast<HMENU>(kPaneId), 0, nullptr);
  }
#endif
}

HostWinHandle DrawingPane(Host&) {
#if DX_HAVE_USER
  bool ok = false;
  HWND draw = static_cast<HWND>(ReadValue(CurrentState(), HV_DRAW_WINDOW, &ok));
  return draw ? GetDlgItem(draw, kPaneId) : 0;
#else
  return 0;
#endif
}

void BindGradientFillServices() {
  // 0: the object can carry a gradient (a shape the host draws with an outline, visible);
  // 1 for every other object (text, lines, pictures, groups, hidden objects, none).
  Bind<HostQueryObject136>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    const intptr_t args[1] = {object};
    if (!o || Dispatch(HostIsObjectHidden.kNumber, args, 1) != 0) return 1;
    return CarriesGradient(o->header->kind) ? 0 : 1;
  });
}

}  // namespace hostapp
