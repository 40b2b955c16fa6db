// Services the envelope effect asks of the host: fitting an object to a rectangle (the host's
// own drag sizing), the axis-aligned map of one rectangle by two others, and the redraw of an
// object with two window rectangles. docs/host.md, "Fitting and redrawing for the envelope".
#include <cstring>
#include <initializer_list>

#include "bind.h"
#include "win/types.h"

namespace hostapp {
namespace {

using S = Host::State;

intptr_t Call(int number, std::initializer_list<intptr_t> args) {
  return Dispatch(number, args.begin(), static_cast<int>(args.size()));
}

}  // namespace

void BindEnvelopeServices() {
  // The object's geometry (points, members, the objects it carries) goes from its bounds onto
  // the rectangle, exactly as when the user drags one of its sizing handles. The third word
  // (tools pass 1) selects nothing else.
  Bind<HostFitObjectToRect>([](S& s, int16_t object, const LongRect* rect, int16_t) {
    if (!rect) return s.Fail(HostFitObjectToRect.kNumber, "null rectangle");
    if (object < 3 || !FindObject(s, object)) return;
    FitObjectTo(s, object, *rect);
  });
  // In place: the rectangle under the map that takes `from` onto `to`, edge by edge, rounded as
  // the drag sizing rounds points.
  Bind<HostMapRect>([](S& s, LongRect* rect, const LongRect* from, const LongRect* to) {
    if (!rect || !from || !to) return s.Fail(HostMapRect.kNumber, "null rectangle");
    *rect = MapRectBetween(*rect, *from, *to);
  });
  // The object's area at its current bounds and the two rectangles (drawing-window pixels, a
  // Windows RECT each; null for none) are invalidated, each counted as one HostInvalidateWindowRect.
  Bind<HostRedrawObjectRects>([](S& s, int16_t object, const void* before, const void* after) {
    if (FindObject(s, object)) {
      RECT r{};
      Call(HostGetObjectWindowRect.kNumber, {object, reinterpret_cast<intptr_t>(&r)});
      Call(HostInvalidateWindowRect.kNumber, {reinterpret_cast<intptr_t>(&r)});
    }
    for (const void* rect : {before, after}) {
      if (rect) Call(HostInvalidateWindowRect.kNumber, {reinterpret_cast<intptr_t>(rect)});
    }
  });
}

}  // namespace hostapp
