// Services the envelope effect asks of the host: fitting an object to a rectangle (the host's
// own drag sizing), the axis-aligned map of one rectangle by two others, putting one object's
// content into another, emptiness, and naming the current undo record. docs/host.md, "Fitting
// objects to rectangles for the envelope" and "Replacing an object's content".
#include <utility>

#include "bind.h"
#include "docrec.h"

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
  // HostReplaceObject (600): services_extrude.cpp.
  // 1 for a group without members and for a polygon or curve without points (or without data).
  Bind<HostIsObjectEmpty985>([](S& s, int16_t object) -> int16_t {
    HostObject* o = object > 2 ? FindObject(s, object) : nullptr;
    if (!o) return 0;
    const uint8_t k = o->header->kind;
    if (k == OBJ_GROUP) return ListMembers(s, object).empty() ? 1 : 0;
    if (k != OBJ_POLYGON && k != OBJ_CURVE) return 0;
    std::vector<uint8_t> d = GetData(s, object);
    return d.size() < 8 || doc::Get<int32_t>(d.data(), 4) <= 0 ? 1 : 0;
  });
  // The arrow after a long operation's busy cursor; the headless host shows no cursor.
  Bind<HostSetDefaultCursor>([](S& s) {});
  // Names the current undo record (what the Undo command would show).
  Bind<HostSetUndoName>([](S& s, const char* name) {
    s.undoName = name ? std::string(name) : std::string();
    ++s.undoNamings;
  });
}

}  // namespace hostapp
