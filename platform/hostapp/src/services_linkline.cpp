// The services connector tools use: attachment chains (header word +36), tool object subtypes and
// values, stacking positions and parents, the outline and handle feedback of a dragged object, the
// selection test at any depth, the hit rectangle around a point, the arrow margins of a line and
// the host's undo record (HV_206). docs/host.md, "Connectors", says what each answers.
#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <set>

#include "bind.h"
#include "host/procs.h"
#include "host/values.h"
#include "pipeline.h"

namespace hostapp {

namespace {

using S = Host::State;

bool IsMember(S& s, int16_t group, int16_t object, int depth, std::set<int16_t>* seen) {
  if (depth > 64 || !seen->insert(group).second) return false;
  HostObject* g = FindObject(s, group);
  if (!g || g->header->kind != OBJ_GROUP) return false;
  for (int16_t m : ListMembers(s, group)) {
    if (m == object || IsMember(s, m, object, depth + 1, seen)) return true;
  }
  return false;
}

RECT WindowRectOf(const LongRect& r) {
  const View v = PortView(ThePipeline()->port);
  const POINT a = DocToWindow(v, LongPt{r.top, r.left}), b = DocToWindow(v, LongPt{r.bottom, r.right});
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace

// HV_206 points at the host's record of the step a tool began: +4 the layer it was begun in, +8
// a count, +12 the step's kind.
uint8_t* LinkValueStorage(S& s, int selector) {
  if (selector != HV_206) return nullptr;
  s.toolUndoPointer = s.toolUndoRecord;
  return reinterpret_cast<uint8_t*>(&s.toolUndoPointer);
}

void ResetToolUndoRecord(S& s) {
  std::memset(s.toolUndoRecord, 0, sizeof s.toolUndoRecord);
  const int32_t layer = s.document.empty() ? 0 : CurrentLayer(s);
  std::memcpy(s.toolUndoRecord + 4, &layer, sizeof layer);
}

bool InSelection(S& s, int16_t object) {
  if (!FindObject(s, object)) return false;
  for (int16_t m : ListMembers(s, kSelectionObject)) {
    std::set<int16_t> seen;
    if (m == object || IsMember(s, m, object, 0, &seen)) return true;
  }
  return false;
}

void BindLinkServices() {
  Bind<HostGetObjectLink>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    return o ? o->header->attachedTo : 0;
  });
  Bind<HostSetObjectLink>([](S& s, int16_t previous, int16_t next) {
    if (HostObject* o = previous >= 3 ? FindObject(s, previous) : nullptr) o->header->attachedTo = next;
  });
  Bind<HostSetToolObjectSignature>([](S& s, int16_t object, uint32_t signature) {
    if (HostObject* o = object >= 3 ? FindObject(s, object) : nullptr) o->header->owner = signature;
  });
  Bind<HostGetToolObjectSignature>([](S& s, int16_t object) -> uint32_t {
    HostObject* o = FindObject(s, object);
    return o ? o->header->owner : 0;
  });
  Bind<HostSetToolObjectType>([](S& s, int16_t object, int16_t subtype) {
    if (HostObject* o = object >= 3 ? FindObject(s, object) : nullptr) o->header->link = subtype;
  });
  // The value sits in the tool object's first setting word (+26).
  Bind<HostSetToolObjectValue>([](S& s, int16_t object, int16_t value) {
    if (HostObject* o = object >= 3 ? FindObject(s, object) : nullptr) o->header->param1 = value;
  });
  Bind<HostGetListPointer>([](S& s, int16_t object) -> int32_t {
    HostObject* o = FindObject(s, object);
    if (!o || !o->data) return 0;
    return static_cast<int32_t>(std::min<int64_t>(MemSize(o->data), INT32_MAX));
  });
  // A tool reports that it could not keep its records; the host has nothing to undo for it.
  Bind<HostCall807>([](S& s) {
    s.memError = 0;
    s.toolRecordsFailed = true;
  });
  Bind<HostGetCornerHeight>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    return o && o->header->kind == OBJ_ROUND_RECT ? o->header->param2 : 0;
  });
  Bind<HostGetCornerWidth>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    return o && o->header->kind == OBJ_ROUND_RECT ? o->header->param1 : 0;
  });
  Bind<HostGetObjectParent>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    return o && o->header->parent > 2 && o->header->parent != object ? o->header->parent : 0;
  });
  Bind<HostGetObjectPosition>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    return o && o->layer >= 0 ? o->header->stackingPosition : 0;
  });
  Bind<HostObjectKindChanged>([](S& s, int16_t object) {
    if (FindObject(s, object)) BoundsFromData(s, object);
  });
  // Arrow margins: connectors draw their heads inside the bounds they compute, so the host adds
  // no margin of its own.
  Bind<HostCall809>([](S& s, int16_t, void* buffer) {
    if (buffer) std::memset(buffer, 0, 8);
  });
  Bind<HostArrowSegment>([](S& s, const LongPt* from, const LongPt* to, void*, LongRect* rect) {
    if (!from || !to || !rect) return;
    rect->top = std::min({rect->top, from->v, to->v});
    rect->left = std::min({rect->left, from->h, to->h});
    rect->bottom = std::max({rect->bottom, from->v, to->v});
    rect->right = std::max({rect->right, from->h, to->h});
  });
  // The outline of a dragged object (kinds 3 to 10) in the raster operation in force.
  Bind<HostCall52>([](S& s, const void*, int16_t object) {
    HostProc* t = DrawTableInForce();
    if (!t || !FindObject(s, object)) return;
    if (uint32_t list = OutlineOf(s, object, false, HostCall52.kNumber)) {
      DrawProc<DP_POLYGON>(t)(kDrawFrame, static_cast<const PointList*>(MemLock(list)));
      MemFree(s, list);
      return;
    }
    const LongRect r = GetBounds(s, object);
    DrawProc<DP_RECT>(t)(kDrawFrame, &r);
  });
  // 595 (1, object): whether the object is selected itself or lies in a selected group.
  Bind<HostCall595>([](S& s, int16_t list, int16_t object) -> int16_t {
    return list == kSelectionObject && InSelection(s, object) ? 1 : 0;
  });
  // A reshape handle at a point: drawn as a small square in the raster operation in force.
  Bind<HostCall808>([](S& s, const LongPt* point) {
    HostProc* t = DrawTableInForce();
    if (!point || !t) return;
    const Fixed d = static_cast<Fixed>(2.0 * 65536.0 * 65536.0 / std::max<Fixed>(ThePipeline()->view.zoom, 1));
    auto at = [](Fixed x, int64_t by) { return static_cast<Fixed>(std::clamp<int64_t>(x + by, INT32_MIN, INT32_MAX)); };
    const LongRect r{at(point->v, -d), at(point->h, -d), at(point->v, d), at(point->h, d)};
    DrawProc<DP_RECT>(t)(kDrawFrame, &r);
  });
  // The window rectangle (RECT) of dx, dy pixels around a window point (x low word, y high).
  Bind<HostPointListHitRect>([](S& s, int32_t windowPoint, int16_t dx, int16_t dy, void* rect) -> int16_t {
    if (!rect) return 0;
    const int x = static_cast<int16_t>(windowPoint & 0xFFFF), y = static_cast<int16_t>((windowPoint >> 16) & 0xFFFF);
    auto c = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    RECT r{c(x - dx), c(y - dy), c(x + dx + 1), c(y + dy + 1)};
    std::memcpy(rect, &r, sizeof r);
    return 1;
  });
  // The object's area and the two window rectangles given (each that is not empty) are
  // invalidated, each counted as one HostInvalidateWindowRect; then both rectangles become the
  // object's window rectangle now (the areas before and after a change, both the current one
  // here).
  Bind<HostRedrawObjectRects>([](S& s, int16_t object, const void* before, const void* after) {
    if (!FindObject(s, object)) return;
    RECT r = WindowRectOf(GetBounds(s, object));
    auto invalidate = [](const void* rect) {
      const intptr_t arg = reinterpret_cast<intptr_t>(rect);
      Dispatch(HostInvalidateWindowRect.kNumber, &arg, 1);
    };
    invalidate(&r);
    for (const void* given : {before, after}) {
      RECT g{};
      if (given) std::memcpy(&g, given, sizeof g);
      if (given && g.right > g.left && g.bottom > g.top) invalidate(&g);
    }
    if (before) std::memcpy(const_cast<void*>(before), &r, sizeof r);
    if (after) std::memcpy(const_cast<void*>(after), &r, sizeof r);
  });
}

}  // namespace hostapp
