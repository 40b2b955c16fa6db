// Object services. A number that names no object is refused through the service's failure
// result (negative, -1, 0 or a null address, as each service reports failure), never a crash.
#include <algorithm>
#include <cstring>

#include "bind.h"
#include "line_request.h"
#include "edit_commands.h"
#include "docrec.h"

namespace hostapp {
namespace {

using S = Host::State;

// The kinds HostIsPathObject accepts. A rectangle is not among them, although
// HostIsPolygonalObject accepts it.
bool IsPathKind(uint8_t k) { return k == OBJ_LINE || k == OBJ_POLYGON || k == OBJ_CURVE; }

}  // namespace

void BindObjects() {
  // Hands out the live header, not a copy, so what a tool writes there changes the object without
  // a further call.
  Bind<HostGetObjectHeader>([](S& s, int16_t object) -> ObjectHeader* {
    HostObject* o = FindObject(s, object);
    return o ? o->header.get() : nullptr;
  });
  Bind<HostGetObjectData>([](S& s, int16_t object) -> void* { return DataPointer(s, object); });
  Bind<HostGetObjectKind>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    // A number that names no object gives the same answer as an object of kind 0.
    return o ? o->header->kind : 0;
  });
  Bind<HostGetObjectBounds>([](S& s, LongRect* out, int16_t object) {
    if (!out) {
      s.Fail(HostGetObjectBounds.kNumber, "null rectangle");
      return;
    }
    *out = GetBounds(s, object);
  });
  Bind<HostSetObjectBounds>([](S& s, const LongRect* r, int16_t object) {
    if (!r) {
      s.Fail(HostSetObjectBounds.kNumber, "null rectangle");
      return;
    }
    SetBounds(s, object, *r);
  });
  Bind<HostSetObjectKind>([](S& s, int16_t kind, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    // Objects numbered below 3 keep their kind. The new kind must fit the header's single byte;
    // 256 would otherwise be stored as 0.
    if (!o || object < 3 || kind < 0 || kind > 255) return 1;
    o->header->kind = static_cast<uint8_t>(kind);
    return 0;
  });
  Bind<HostChangeObjectKind>([](S& s, int16_t object, int16_t kind) {
    HostObject* o = FindObject(s, object);
    // The same limits as in HostSetObjectKind, but a refusal goes unreported because this service
    // has no result.
    if (o && object >= 3 && kind >= 0 && kind <= 255) o->header->kind = static_cast<uint8_t>(kind);
  });
  Bind<HostNewObject>([](S& s) -> int16_t { return NewObject(s, true); });
  Bind<HostDisposeObject>([](S& s, int16_t object) { DisposeObject(s, object); });
  Bind<HostDuplicateObject>([](S& s, int16_t object) -> int16_t {
    // The selection's own number takes a separate path and its result is returned as it comes. For
    // a single object, below, each negative result becomes -1.
    if (object == kSelectionObject) return DuplicateSelectionObject(s);
    int16_t copy = DuplicateForTool(s, object);
    return copy < 0 ? -1 : copy;
  });
  Bind<HostUnlinkObject>([](S& s, int16_t object) { UnlinkObject(s, object); });
  Bind<HostLinkObjectAt>([](S& s, int16_t object, int16_t position) { LinkObjectAt(s, object, position); });
  Bind<HostResizeObjectData>([](S& s, int16_t object, int32_t size) -> int32_t {
    return ResizeData(s, object, size, HostResizeObjectData.kNumber) ? 1 : -1;
  });
  Bind<HostSetObjectData>([](S& s, int16_t object, const void* bytes, int32_t size) -> int32_t {
    // A null address is refused just when there are bytes to read from it; a size of 0 goes on to
    // SetData.
    if (size > 0 && !bytes) return -1;
    return SetData(s, object, bytes, size, HostSetObjectData.kNumber) ? 1 : -1;
  });
  // The bytes are copied: the handle stays the caller's.
  Bind<HostSetObjectDataFromHandle>([](S& s, int16_t object, HostHandle points, int32_t size) -> int32_t {
    // The size may be smaller than the block, and then its leading bytes are used. A larger one
    // would read past the block's end.
    if (size < 0 || size > MemSize(points)) return -1;
    return SetData(s, object, MemLock(points), size, HostSetObjectDataFromHandle.kNumber) ? 1 : -1;
  });
  // OutlineOf does the work for this service and the next; the flag alone chooses between curve
  // and polygon.
  Bind<HostObjectToCurve>([](S& s, int16_t object) -> HostHandle {
    return OutlineOf(s, object, true, HostObjectToCurve.kNumber);
  });
  Bind<HostObjectToPolygon>([](S& s, int16_t object) -> HostHandle {
    return OutlineOf(s, object, false, HostObjectToPolygon.kNumber);
  });
  Bind<HostRectToPolygon>([](S& s, const LongRect* r) -> HostHandle {
    if (!r) return 0;
    return RectToPolygon(s, *r, HostRectToPolygon.kNumber);
  });
  // The point count sits just before the first point (the list's head is 8 bytes).
  Bind<HostPointListBounds>([](S& s, const LongPt* first, LongRect* out) {
    if (!first || !out) {
      s.Fail(HostPointListBounds.kNumber, "null address");
      return;
    }
    int32_t count;
    // The caller passes the first point's address, so the count is read from the four bytes before
    // it. That address must lie inside a complete point list; a bare array of points has no count
    // there.
    std::memcpy(&count, reinterpret_cast<const uint8_t*>(first) - 4, sizeof count);
    if (count <= 0) {
      *out = LongRect{};
      return;
    }
    // Starts from the first point rather than from zeros, which would pull the origin into the
    // result. The points v 10, h 20 and v 5, h 40 give top 5, left 20, bottom 10, right 40.
    LongRect r{first[0].v, first[0].h, first[0].v, first[0].h};
    for (int32_t i = 1; i < count; ++i) {
      r.top = std::min(r.top, first[i].v);
      r.left = std::min(r.left, first[i].h);
      r.bottom = std::max(r.bottom, first[i].v);
      r.right = std::max(r.right, first[i].h);
    }
    *out = r;
  });
  Bind<HostGetListItem>([](S& s, int16_t list, int16_t index) -> int16_t { return ListItem(s, list, index); });
  Bind<HostIsPathObject>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    return o && IsPathKind(o->header->kind) ? 1 : 0;
  });
  Bind<HostIsPolygonalObject>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    if (!o) return 0;
    uint8_t k = o->header->kind;
    bool smooth = (o->header->flags & OBJ_FLAG_SMOOTHED) != 0;
    // Lines and rectangles count whatever their flags. A polygon counts until it is smoothed,
    // since its outline is then no longer made of straight edges.
    return (k == OBJ_LINE || k == OBJ_RECT || (k == OBJ_POLYGON && !smooth)) ? 1 : 0;
  });
  // Nothing in the headless host locks objects.
  Bind<HostIsObjectLocked>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    return o && o->locked ? 1 : 0;
  });
  // This service and the two after it do the same work: the bounds are computed again from the
  // data, so a tool has to store its new data before the call.
  Bind<HostObjectChanged>([](S& s, int16_t object) { BoundsFromData(s, object); });
  Bind<HostUpdateCurveBounds>([](S& s, int16_t object) { BoundsFromData(s, object); });
  Bind<HostFinishNewObject>([](S& s, int16_t object) { BoundsFromData(s, object); });
  Bind<HostUpdateObjectBounds>([](S& s, int16_t object) {
    if (object != kSelectionObject) {
      // A group takes the union of its members, which a tool may just have reshaped.
      BoundsFromData(s, object);
      GroupBoundsFromMembers(s, object);
      return;
    }
    // For the selection the members are refreshed one by one. A selected group does not get the
    // union step used above for a single object.
    for (int16_t m : ListMembers(s, kSelectionObject)) BoundsFromData(s, m);
  });
  // The change brackets only nest: the headless host redraws nothing, so the bracket is where a
  // redraw would happen.
  Bind<HostBeginObjectChange>([](S& s, int16_t object) { ++s.changeDepth; });
  Bind<HostEndObjectChange>([](S& s, int16_t object) {
    // An end without a begin is ignored, so the depth cannot go negative and cancel out the next
    // begin.
    if (s.changeDepth > 0) --s.changeDepth;
  });
  // Closes all open brackets at once; an end that still arrives afterwards is ignored by the test
  // above.
  Bind<HostUpdateDocument>([](S& s) { s.changeDepth = 0; });
  Bind<HostSettingsChanged>([](S& s) {});
  Bind<HostPlaceObjectAt>([](S& s, int16_t object, const LongPt* point, int16_t anchor) {
    // Moves the object so that its top-left corner lies at the point.
    HostObject* o = FindObject(s, object);
    if (!o || !point) return;
    if (anchor == 3) {  // moved there, then the placement drag (services_macros.cpp)
      PlaceByDrag(s, object, *point);
      return;
    }
    LongRect b = GetBounds(s, object);
    // Widened to 64 bits before subtracting, so coordinates at opposite ends of the range cannot
    // overflow. A point at h 100 and a left edge at 30 move the object by 70.
    MoveObjectBy(s, object, int64_t(point->h) - b.left, int64_t(point->v) - b.top);
  });
  // ---- groups, selection, layers
  Bind<HostAddToGroup>([](S& s, int16_t group, int16_t object) { AddToGroup(s, group, object); });
  Bind<HostInsertIntoGroup>([](S& s, int16_t group, int16_t object, int16_t onTop) {
    // When the member is to stay on top, AddToGroup has already done the work. A refused object
    // also ends here, before the list is touched.
    if (!AddToGroup(s, group, object) || onTop) return;
    // Not on top: the new member goes first (to the back).
    HostObject* g = FindObject(s, group);
    std::vector<int16_t> members = ListMembers(s, group);
    // Takes the object out wherever it stands and then puts it first: 4, 7, 9 with 9 just added
    // becomes 9, 4, 7.
    members.erase(std::remove(members.begin(), members.end(), object), members.end());
    members.insert(members.begin(), object);
    if (g) WriteMemberList(s, group, members);  // the same length: in place
  });
  Bind<HostUngroupObject>([](S& s, int16_t group) { UngroupObject(s, group); });
  Bind<HostForEachMember>([](S& s, int16_t group, ObjectWalkProc proc, void* data) {
    if (!proc) return;
    for (int16_t m : ListMembers(s, group)) {
      // A nonzero answer from the callback ends the walk, and the remaining members are not
      // visited.
      if (proc(m, data)) break;
    }
  });
  Bind<HostForEachSelected>([](S& s, ObjectWalkProc proc, void* data) {
    if (!proc) return;
    for (int16_t m : ListMembers(s, kSelectionObject)) {
      if (proc(m, data)) break;
    }
  });
  Bind<HostForEachObject>([](S& s, int16_t list, ObjectWalkProc proc, void* data) {
    if (!proc) return;
    // List 0 stands for the current layer. The numbers are held in a local vector, so the callback
    // may change the list during the walk; an object it adds is not visited, and one it removes is
    // still passed on.
    std::vector<int16_t> objects = list == 0 ? ReadLayerList(s, CurrentLayer(s)) : ListMembers(s, list);
    for (int16_t m : objects) {
      if (proc(m, data)) break;
    }
  });
  Bind<HostSelectObject>([](S& s, int16_t object) {
    // An object already selected stays where it is: listed twice, every later command on the
    // selection would move or copy it twice.
    std::vector<int16_t> sel = ListMembers(s, kSelectionObject);
    if (std::find(sel.begin(), sel.end(), object) != sel.end()) return;
    sel.push_back(object);
    // The selection is replaced as a whole by the longer list, with the new object last.
    SetSelection(s, sel);
  });
  Bind<HostDeselectAll>([](S& s) { SetSelection(s, {}); });
  Bind<HostCountSelected>([](S& s) -> int16_t {
    return static_cast<int16_t>(ListMembers(s, kSelectionObject).size());
  });
  Bind<HostIsObjectSelected>([](S& s, int16_t object) -> int16_t {
    std::vector<int16_t> sel = ListMembers(s, kSelectionObject);
    return std::find(sel.begin(), sel.end(), object) != sel.end() ? 1 : 0;
  });
  Bind<HostGetObjectLayer>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    // The layer is narrowed to 16 bits, and -1 marks a number that names no object.
    return o ? static_cast<int16_t>(o->layer) : -1;
  });
  Bind<HostStoreLayer>([](S& s, int16_t layer) { StoreLayer(s, layer); });
  Bind<HostSelectLayer>([](S& s, int16_t layer) { SelectLayer(s, layer); });
}

}  // namespace hostapp
