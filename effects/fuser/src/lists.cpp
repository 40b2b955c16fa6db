// Object-number lists, point-list helpers and the tests the command makes of its operands.
#include <cstring>
#include <vector>

#include "fuser.h"
#include "host/services.h"
#include "host/values.h"

namespace fuser {

// Holds the state shared by the whole combine and the helpers that work on it: lists of object
// numbers, lists of points, and tests on objects. Both kinds of list live in host handles that
// begin with a count, and the readers clamp that count to what the handle's size can hold. Number
// lists are indexed from 0 and point lists from 1. Functions that return a new handle leave it to
// the caller to free, and 0 means none was made. Most memory failures are also left in g.error,
// which callers test after a series of steps.
CombineState g;

namespace {

constexpr int16_t kNumberStep = 40;

bool MemoryFailed() { return HostGetValueShort(HV_266) != 0; }

// Kind and fill are cached beside the number, so they go stale if the object changes later. An
// object without a header gets 0 for both.
void SetOperand(int16_t object, int16_t* number, int16_t* kind, uint8_t* fill) {
  *number = object;
  const ObjectHeader* h = HostGetObjectHeader(object);
  *kind = h ? h->kind : 0;
  *fill = h ? h->fillPattern : 0;
}

}  // namespace

void SetA(int16_t object) { SetOperand(object, &g.objectA, &g.kindA, &g.fillA); }
void SetB(int16_t object) { SetOperand(object, &g.objectB, &g.kindB, &g.fillB); }

// ---- object-number lists ------------------------------------------------------------------------

Handle NewNumberList() {
  // Two bytes of count and 40 two-byte entries make 82 bytes; zeroing makes the count 0, so the
  // list starts out empty.
  Handle h = HostAllocHandle(2 + 2 * kNumberStep, kHandleZeroed);
  if (h == 0 || MemoryFailed()) {
    if (h) HostFreeHandle(h);
    g.error = kErrMemory;
    return 0;
  }
  return h;
}

int16_t NumberCount(Handle list) {
  if (list == 0) return 0;
  const auto* p = static_cast<const uint8_t*>(HostLockHandle(list));
  int32_t size = HostGetHandleSize(list);
  if (!p || size < 2) return 0;
  int16_t n;
  std::memcpy(&n, p, 2);
  // A count larger than the handle can hold is cut down: 10 bytes have room for 4 entries, so a
  // stored 9 reads as 4.
  int32_t fit = (size - 2) / 2;
  if (n < 0) return 0;
  return n > fit ? static_cast<int16_t>(fit) : n;
}

// Out-of-range positions, a null list included, give 0 instead of an entry.
int16_t NumberAt(Handle list, int16_t i) {
  if (i < 0 || i >= NumberCount(list)) return 0;
  const auto* p = static_cast<const uint8_t*>(HostLockHandle(list));
  int16_t n;
  std::memcpy(&n, p + 2 + 2 * i, 2);
  return n;
}

// The handle is taken by reference because resizing is given its address. On failure the stored
// count is untouched, so the old entries still stand.
bool AppendNumber(Handle& list, int16_t object) {
  if (list == 0) return false;
  int16_t n = NumberCount(list);
  int32_t need = 2 + 2 * (n + 1);
  if (n > 0 && n % kNumberStep == 0 && HostGetHandleSize(list) < need) {
    // Grows by a whole step: a full list of 40 goes from 82 to (40 + 40 + 1) * 2 = 162 bytes, room
    // for 80.
    HostSetHandleSize(&list, (n + kNumberStep + 1) * 2);
    if (MemoryFailed()) {
      g.error = kErrMemory;
      return false;
    }
  } else if (HostGetHandleSize(list) < need) {
    // Off a step boundary, as when the list was allocated to an exact size above 40, it grows by
    // just the one entry.
    HostSetHandleSize(&list, need);
    if (MemoryFailed()) {
      g.error = kErrMemory;
      return false;
    }
  }
  // Locked only after the resize, since the block may have moved.
  auto* p = static_cast<uint8_t*>(HostLockHandle(list));
  std::memcpy(p + 2 + 2 * n, &object, 2);
  int16_t m = static_cast<int16_t>(n + 1);
  std::memcpy(p, &m, 2);
  return true;
}

bool ListHolds(Handle list, int16_t object) {
  int16_t n = NumberCount(list);
  for (int16_t i = 0; i < n; ++i) {
    if (NumberAt(list, i) == object) return true;
  }
  return false;
}

// Drops every occurrence by compacting in place, keeping the order: removing 5 from 5, 7, 5, 9
// leaves 7, 9 and a count of 2. The handle keeps its size.
void RemoveNumber(Handle list, int16_t object) {
  int16_t n = NumberCount(list);
  if (n == 0) return;
  auto* p = static_cast<uint8_t*>(HostLockHandle(list));
  int16_t kept = 0;
  for (int16_t i = 0; i < n; ++i) {
    int16_t v;
    std::memcpy(&v, p + 2 + 2 * i, 2);
    if (v == object) continue;
    std::memcpy(p + 2 + 2 * kept, &v, 2);
    ++kept;
  }
  std::memcpy(p, &kept, 2);
}

// Unlike NewNumberList, a failure here does not set g.error; the caller has to turn the 0 into an
// error.
Handle CopyMembers(int16_t object) {
  int16_t n = HostGetListItem(object, kListCount);
  if (n < 0) n = 0;
  Handle h = HostAllocHandle(2 + 2 * (n > kNumberStep ? n : kNumberStep), kHandleZeroed);
  if (h == 0 || MemoryFailed()) {
    if (h) HostFreeHandle(h);
    return 0;
  }
  auto* p = static_cast<uint8_t*>(HostLockHandle(h));
  for (int16_t i = 0; i < n; ++i) {
    int16_t m = HostGetListItem(object, i);
    std::memcpy(p + 2 + 2 * i, &m, 2);
  }
  std::memcpy(p, &n, 2);
  return h;
}

// ---- point lists ----------------------------------------------------------------------------------

PointList* Lock(Handle list) { return static_cast<PointList*>(HostLockHandle(list)); }

// The view points into the handle's own block, so it must not be used after the list is resized or
// freed.
PointView ViewPoints(Handle list) {
  PointView view;
  if (list == 0) return view;
  const PointList* p = Lock(list);
  int32_t size = HostGetHandleSize(list);
  if (!p || size < 8 || p->count < 0) return view;
  // An 8-byte header precedes points of 8 bytes each, so 30 bytes hold (30 - 8) / 8 = 2 whole
  // points.
  int32_t fit = (size - 8) / 8;
  view.pts = p->Points();
  view.count = p->count > fit ? fit : p->count;
  return view;
}

int32_t Count(Handle list) { return ViewPoints(list).count; }

LongPt PointAt(Handle list, int32_t i) { return ViewPoints(list).At(i); }

// When growing, the caller must fill the added points itself. The count is written only once the
// resize has succeeded.
bool ResizePoints(Handle& list, int32_t count) {
  HostSetHandleSize(&list, static_cast<int32_t>(PointListSize(count)));
  if (MemoryFailed()) {
    g.error = kErrMemory;
    return false;
  }
  Lock(list)->count = count;
  return true;
}

// Copies a run starting at the 1-based position first. Positions outside the source become (0, 0):
// with 3 points, first 3 and count 2 give point 3 and then a zero point.
Handle CopyPoints(Handle list, int32_t first, int32_t count) {
  if (count < 0) count = 0;
  Handle h = HostAllocHandle(static_cast<int32_t>(PointListSize(count)), kHandleZeroed);
  if (h == 0 || MemoryFailed()) {
    if (h) HostFreeHandle(h);
    g.error = kErrMemory;
    return 0;
  }
  PointList* dst = Lock(h);
  dst->count = count;
  const PointList* src = Lock(list);
  int32_t have = Count(list);
  for (int32_t i = 0; i < count; ++i) {
    int32_t k = first + i;
    dst->At(i + 1) = (k >= 1 && k <= have) ? src->At(k) : LongPt{0, 0};
  }
  return h;
}

// Returns 0 both for an object that is no polygon or curve and for lack of memory; only the latter
// sets g.error.
Handle ObjectPoints(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  const auto* data = static_cast<const PointList*>(HostGetObjectData(object));
  if (!h || !data || (h->kind != OBJ_POLYGON && h->kind != OBJ_CURVE)) return 0;
  // kindLong serves as the byte size of the object's data here: 40 allows (40 - 8) / 8 = 4 points,
  // however many the data claims.
  int32_t fit = h->kindLong >= 8 ? (h->kindLong - 8) / 8 : 0;
  int32_t count = data->count < 0 ? 0 : (data->count > fit ? fit : data->count);
  Handle out = HostAllocHandle(static_cast<int32_t>(PointListSize(count)), kHandleZeroed);
  if (out == 0 || MemoryFailed()) {
    if (out) HostFreeHandle(out);
    g.error = kErrMemory;
    return 0;
  }
  PointList* dst = Lock(out);
  dst->count = count;
  if (count > 0) std::memcpy(dst->Points(), data->Points(), static_cast<size_t>(count) * 8);
  return out;
}

Handle NewPointList(const std::vector<LongPt>& pts) {
  Handle h = HostAllocHandle(static_cast<int32_t>(PointListSize(static_cast<int64_t>(pts.size()))), kHandleZeroed);
  if (h == 0 || HostMemError() != 0) {
    if (h) HostFreeHandle(h);
    g.error = kErrMemory;
    return 0;
  }
  PointList* p = Lock(h);
  p->count = static_cast<int32_t>(pts.size());
  // The vector counts from 0 and At from 1, hence the shift by one.
  for (size_t i = 0; i < pts.size(); ++i) p->At(static_cast<int32_t>(i + 1)) = pts[i];
  return h;
}

bool SamePoint(const LongPt& a, const LongPt& b) { return a.v == b.v && a.h == b.h; }

// ---- tests of objects -----------------------------------------------------------------------------

LongRect Bounds(int16_t object) {
  LongRect r{};
  HostGetObjectBounds(&r, object);
  return r;
}

bool BoxesMeet(int16_t a, int16_t b) {
  LongRect ra = Bounds(a), rb = Bounds(b), out{};
  HostSectLongRect(&ra, &rb, &out);
  // The comparisons are inclusive, so an intersection of zero height or width still counts as
  // meeting.
  return out.bottom >= out.top && out.right >= out.left;
}

bool IsOpenLike(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return false;
  // A line is open whatever its fill, an arc only when unfilled; open polygons and curves are not
  // reported here.
  return h->kind == OBJ_LINE || (h->kind == OBJ_ARC && h->fillPattern == 0);
}

bool IsClosedObject(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return false;
  // Every kind but polygon and curve passes as closed, lines included, so a caller that cares must
  // test for lines itself.
  if (h->kind != OBJ_POLYGON && h->kind != OBJ_CURVE) return true;
  if (HostIsPathClosed(object) != 0) return true;
  const auto* data = static_cast<const PointList*>(HostGetObjectData(object));
  int32_t fit = h->kindLong >= 8 ? (h->kindLong - 8) / 8 : 0;
  // A count beyond the data is refused, not clamped, because the last point is about to be read.
  if (!data || data->count < 1 || data->count > fit) return false;
  // Coincident ends close a path even when the host does not call it closed; a single point passes
  // too.
  return SamePoint(data->At(1), data->At(data->count));
}

bool IsTemporary(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  return h && h->owner == kTemporaryOwner;
}

bool IsGroup(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  return h && h->kind == OBJ_GROUP;
}

bool IsUnusable(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return true;
  if (HostIsObjectLocked(object) != 0) return true;
  // Only a tool object can fail here, when it is neither a path nor convertible. Groups pass, so
  // callers test for them separately.
  return h->kind == OBJ_TOOL && HostIsPathObject(object) == 0 && HostCanConvertObject(object) == 0;
}

}  // namespace fuser
