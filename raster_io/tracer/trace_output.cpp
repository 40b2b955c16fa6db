// The traced contours as objects: curves fitted by the host, polygons and smooth polygons, each
// mapped onto the traced picture's rectangle and filed in one group.
#include <algorithm>
#include <cstring>

#include "host/object.h"
#include "host/values.h"
#include "trace_core.h"

namespace tracer {
namespace {

// The pen of a stroke width: integer part and its next 8 bits; 1.0 for no width.
void SetPen(ObjectHeader* h, Fixed width) {
  if (width == 0) width = 1 << 16;
  h->penWidth = h->penHeight = static_cast<int8_t>(width >> 16);
  h->penWidthFraction = h->penHeightFraction = static_cast<uint8_t>((width >> 8) & 0xFF);
}

struct Picture {
  LongRect bounds;
  int32_t width, height;
};

// The points of `handle` mapped, stored as the object's data and the object finished, drawn and
// filed in the group. False, with the object gone, when its data or its place in the group
// cannot be had: a polygon without its points, or one left beside the group, is no trace.
bool FinishOutput(int16_t object, HostHandle handle, const Picture& picture, int16_t group, bool smooth) {
  auto* list = static_cast<PointList*>(HostLockHandle(handle));
  const int32_t size = HostGetHandleSize(handle);
  const int32_t room = static_cast<int32_t>((size - static_cast<int32_t>(sizeof(PointList))) / sizeof(LongPt));
  MapToSource(list->Points(), std::min(list->count, room), picture.bounds, picture.width, picture.height);
  if (HostSetObjectData(object, list, size) != 1) {
    HostDisposeObject(object);
    return false;
  }
  HostFinishNewObject(object);
  if (smooth) HostCall599(object);
  HostDrawObject(object);
  HostAddToGroup(group, object);
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h || h->parent != group) {
    HostDisposeObject(object);
    return false;
  }
  return true;
}

int16_t OutputCurve(HostHandle* points, Fixed width, const Picture& picture, int16_t group, const TraceSettings& t) {
  const int16_t object = HostNewObject();
  if (object == -1 || object < 1) return 0;
  HostSetObjectKind(OBJ_POLYGON, object);
  HostFitCurves(points, t.tolerance, t.fixedEnds, t.smooth, t.corners, t.fitValue, t.cornerLevel, t.cornerLevel2);
  const auto* fitted = static_cast<const PointList*>(HostLockHandle(*points));
  // A fit that ran out of memory leaves the contour's points, which are no curve: the trace
  // fails. A fit that found no curve in them only skips the contour.
  if (HostMemError() != 0 || !fitted || fitted->count < 4 || fitted->count % 4 != 0) {
    HostDisposeObject(object);
    return HostMemError() != 0 || !fitted ? 0 : 1;
  }
  ObjectHeader* h = HostGetObjectHeader(object);
  h->kind = OBJ_CURVE;
  SetPen(h, width);
  h->fillPattern = 0;
  h->penPattern = 1;
  return FinishOutput(object, *points, picture, group, false) ? 1 : 0;
}

int16_t OutputPolygon(HostHandle points, Fixed width, int16_t command, const Picture& picture, int16_t group) {
  const int16_t object = HostNewObject();
  if (object == -1 || object < 1) return 0;
  HostSetObjectKind(OBJ_POLYGON, object);
  ObjectHeader* h = HostGetObjectHeader(object);
  h->fillPattern = 0;
  SetPen(h, width);
  return FinishOutput(object, points, picture, group, command == kSmoothCommand) ? 1 : 0;
}

// Whether the selection holds `object` (selecting it grows the selection, which can fail).
bool Selected(int16_t object) {
  const int16_t list = HostGetValueShort(HV_SELECTION_LIST);
  if (list == -1) return false;
  const int16_t n = HostGetListItem(list, kListCount);
  for (int16_t i = 0; i < n; ++i) {
    if (HostGetListItem(list, i) == object) return true;
  }
  return false;
}

}  // namespace

void MapToSource(LongPt* points, int32_t count, const LongRect& bounds, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const Fixed across = bounds.right - bounds.left, down = bounds.bottom - bounds.top;
  for (int32_t i = 0; i < count; ++i) {
    LongPt& p = points[i];
    // A point stands for its pixel's centre: taking the pixel's corner would shift every traced
    // outline half a pixel left and up off the picture.
    const Fixed x = (p.h + 32768) / width;
    const Fixed y = ((height - 1) * 65536 + 32768 - p.v) / height;
    p.h = bounds.left + HostFixedMultiply(x, across);
    p.v = bounds.top + HostFixedMultiply(y, down);
  }
}

int16_t TraceContours(Bits& bits, int16_t command, Fixed width, int16_t source, const TraceSettings& settings) {
  const int16_t group = HostNewObject();
  if (group < 1) return 0;
  const int16_t none = 0;
  if (HostSetObjectKind(OBJ_GROUP, group) != 0 || HostSetObjectData(group, &none, sizeof none) != 1) {
    HostDisposeObject(group);
    return 0;
  }
  Picture picture{{}, bits.width, bits.height};
  HostGetObjectBounds(&picture.bounds, source);
  // The loop starts as if an output had succeeded, so a first contour too short to keep does not
  // end the trace.
  int16_t ok = 1;
  size_t scan = 0;
  HostHandle points = 0;
  int32_t n = 0;
  while (ok && (n = TraceOneContour(bits, &points, command, &scan)) > 0) {
    HostBusyTick();
    if (n >= kFewestPoints) {
      ok = command == kCurveCommand ? OutputCurve(&points, width, picture, group, settings)
                                    : OutputPolygon(points, width, command, picture, group);
    }
    // The fit may have replaced the handle: whatever the variable holds now is ours to free.
    HostFreeHandle(points);
    points = 0;
  }
  // A trace that ran short of memory part of the way is no trace of the picture: the group goes
  // with what was traced into it, the selection stays as it was, and the host tells the user.
  if (!ok || n < 0) {
    HostDisposeObject(group);
    return 0;
  }
  HostDeselectAll();
  HostSelectObject(group);
  if (!Selected(group)) {
    HostDisposeObject(group);
    return 0;
  }
  HostUpdateDocument();
  return 1;
}

}  // namespace tracer
