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

// Every member of a group and every object it carries names `holder` again.
void Reparent(S& s, int16_t holder) {
  HostObject* o = FindObject(s, holder);
  if (!o) return;
  const ObjectHeader h = *o->header;
  if (h.kind == OBJ_GROUP) {
    for (int16_t m : ListMembers(s, holder)) {
      if (HostObject* mo = FindObject(s, m)) mo->header->parent = holder;
    }
  }
  for (int16_t a : {h.attachedObject, h.attachedObject2}) {
    if (HostObject* ao = a > 2 && a != holder ? FindObject(s, a) : nullptr) ao->header->attachedTo = holder;
  }
}

// The content of `from` goes to `to`: every header word but the ones that place `to` (parent,
// stacking position, attached-to), the data block, the colour records and the dash.
void MoveContent(S& s, int16_t from, int16_t to) {
  HostObject* f = FindObject(s, from);
  HostObject* t = FindObject(s, to);
  const ObjectHeader keep = *t->header;
  *t->header = *f->header;
  t->header->parent = keep.parent;
  t->header->stackingPosition = keep.stackingPosition;
  t->header->attachedTo = keep.attachedTo;
  t->data = f->data;
  t->colors = std::move(f->colors);
  CopyObjectDash(s, from, to);
  f->data = 0;
  f->header->kindLong = 0;
  f->header->attachedObject = 0;
  f->header->attachedObject2 = 0;
  ForgetObjectDash(s, from);
  Reparent(s, to);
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
  // The target takes the source's content (kind, data, members, attached objects and the rest of
  // its header) and keeps its number and its place: parent, stacking position and attached-to
  // chain. What it held is disposed; the source is left empty (no data, nothing attached) for the
  // caller to dispose.
  Bind<HostReplaceObject>([](S& s, int16_t source, int16_t target) {
    if (source < 3 || target < 3 || source == target || !FindObject(s, source) || !FindObject(s, target)) return;
    const int16_t old = NewObject(s, false);
    if (old < 0) return;  // no number for the old content: nothing changes
    MoveContent(s, target, old);
    FindObject(s, old)->header->parent = 0;
    MoveContent(s, source, target);
    DisposeObject(s, old);
  });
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
  Bind<HostSetUndoName>([](S& s, const char* name) { s.undoName = name ? std::string(name) : std::string(); });
}

}  // namespace hostapp
