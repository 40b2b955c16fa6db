// Point-list wrappers: lock the list handle, make room where the host will insert points, and
// pass the locked points on.
#include "geom/wrappers.h"

#include "host_calls.h"
#include "list_view.h"

namespace dx::geom {
namespace {

using namespace host;

PointList* Lock(Handle list) { return static_cast<PointList*>(HostLockHandle(list)); }

// Grows the list to hold `extra` more points than its count; false when the host refuses.
bool MakeRoom(Handle& list, int32_t extra) {
  const int32_t count = ViewList(list).count;
  Handle moved = list;
  HostReallocHandle(&moved, static_cast<int32_t>((static_cast<int64_t>(count) + 1 + extra) * 8));
  if (HostMemError() != 0) return false;
  list = moved;
  return true;
}

}  // namespace

int32_t HitPolyVertexInList(int16_t x, int16_t y, Handle list) {
  return HostHitPolyVertex(x, y, Lock(list));
}

int32_t HitCurveVertexInList(int16_t x, int16_t y, Handle list, int16_t n) {
  return HostHitCurveVertex(x, y, Lock(list), n);
}

void AdjustPointListInList(Handle list, int32_t n) { HostAdjustPointList(Lock(list), n); }

Fixed HitPolySegmentInList(int16_t x, int16_t y, Handle list, int32_t* segment) {
  return HostHitPolySegment(Lock(list), x, y, segment);
}

Fixed HitCurveSegmentInList(int16_t x, int16_t y, Handle list, int32_t* segment) {
  return HostHitCurveSegment(Lock(list), x, y, segment);
}

int32_t SplitPolySegmentInList(Handle& list, int32_t segment, Fixed t) {
  if (!MakeRoom(list, 1)) return 1;
  return HostSplitPolySegment(Lock(list), segment, t);
}

int32_t SplitCurveSegmentInList(Handle& list, int32_t segment, Fixed t) {
  if (!MakeRoom(list, 4)) return 1;
  return HostSplitCurveSegment(Lock(list), segment, t);
}

}  // namespace dx::geom
