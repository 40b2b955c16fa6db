// Services the envelope effect asks of the host: fitting an object to a rectangle (the host's
// own drag sizing) and the axis-aligned map of one rectangle by two others. docs/host.md,
// "Fitting objects to rectangles for the envelope".
#include "bind.h"

namespace hostapp {
namespace {

using S = Host::State;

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
}

}  // namespace hostapp
