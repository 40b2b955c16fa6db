// The host's side of applying gradients: which objects can carry a gradient (HostQueryObject136).
// The drawing window has no child windows: a tool asking for its child 1 (to capture the mouse or
// invalidate an area while the user works in the drawing) gets none and uses the drawing window.
#include "bind.h"
#include "host/object.h"
#include "host/values.h"
#include "services_gradient.h"
#include "state.h"

namespace hostapp {
namespace {

using S = Host::State;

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
