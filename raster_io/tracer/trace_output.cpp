// The traced contours as objects: curves fitted by the host, polygons and smooth polygons, each
// mapped onto the traced picture's rectangle and filed in one group.
#include <algorithm>
#include <cstring>

#include "host/object.h"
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
// filed in the group.
void FinishOutput(int16_t object, HostHandle handle, const Picture& picture, int16_t group, bool smooth) {
  auto* list = static_cast<PointList*>(HostLockHandle(handle));
  const int32_t size = HostGetHandleSize(handle);
  const int32_t room = static_cast<int32_t>((size - static_cast<int32_t>(sizeof(PointList))) / sizeof(LongPt));
  MapToSource(list->Points(), std::min(list->count, room), picture.bounds, picture.width, picture.height);
  HostSetObjectData(object, list, size);
  HostFinishNewObject(object);
  if (smooth) HostCall599(object);
  HostDrawObject(object);
  HostAddToGroup(group, object);
}

int16_t OutputCurve(HostHandle* points, Fixed width, const Picture& picture, int16_t group, const TraceSettings& t) {
  const int16_t object = HostNewObject();
  if (object == -1 || object < 1) return 0;
  HostSetObjectKind(OBJ_POLYGON, object);
  HostFitCurves(points, t.tolerance, t.fixedEnds, t.smooth, t.corners, t.fitValue, t.cornerLevel, t.cornerLevel2);
  const auto* fitted = static_cast<const PointList*>(HostLockHandle(*points));
  // A fit that failed leaves the contour's points, which are no curve: the trace stops there.
  if (HostMemError() != 0 || !fitted || fitted->count < 4 || fitted->count % 4 != 0) {
    HostDisposeObject(object);
    return HostMemError() != 0 ? 0 : 1;
  }
  ObjectHeader* h = HostGetObjectHeader(object);
  h->kind = OBJ_CURVE;
  SetPen(h, width);
  h->fillPattern = 0;
  h->penPattern = 1;
  FinishOutput(object, *points, picture, group, false);
  return 1;
}

int16_t OutputPolygon(HostHandle points, Fixed width, int16_t command, const Picture& picture, int16_t group) {
  const int16_t object = HostNewObject();
  if (object == -1 || object < 1) return 0;
  HostSetObjectKind(OBJ_POLYGON, object);
  ObjectHeader* h = HostGetObjectHeader(object);
  h->fillPattern = 0;
  SetPen(h, width);
  FinishOutput(object, points, picture, group, command == kSmoothCommand);
  return 1;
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
  HostSelectObject(group);
  HostUpdateDocument();
  return ok;
}

}  // namespace tracer
