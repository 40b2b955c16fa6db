// Inside tests for polygons and Bezier paths.
//
// The angle of each outline point as seen from the test point comes from the host's
// HostFixedAtan2, whose answers all lie in one range of width 2pi and are exactly antisymmetric.
// Consecutive angles therefore differ by less than 2pi, one correction by 2pi brings each step
// into [-pi, pi], and a step of exactly pi can only come from a straight piece of outline that
// runs through the test point: that point is on the outline. A zero vector (the test point is an
// outline point itself) has no angle at all; it is taken as on the outline before any angle is
// asked for.
#include "geom/inside.h"

#include "host_calls.h"

namespace dx::geom {
namespace {

using namespace host;

// Step rule shared by both tests: adds the wrapped step from `previous` to `angle` to *total;
// answers false (and adds nothing) when the step is exactly half a turn.
bool AddStep(int32_t previous, int32_t angle, uint32_t* total) {
  int32_t step = angle - previous;
  if (step == kFixedPi || step == -kFixedPi) return false;
  if (step > kFixedPi) {
    step -= kFixedTwoPi;
  } else if (step < -kFixedPi) {
    step += kFixedTwoPi;
  }
  // Partial sums may run far on a long spiral; they wrap like the 32-bit sum they are, and only
  // the final (small) total is read.
  *total += static_cast<uint32_t>(step);
  return true;
}

// Difference of two coordinates as the 32-bit value the host sees (wrapping, never UB).
int32_t Diff(Fixed a, Fixed b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Turns and parity: odd -> inside, even -> outside.
int16_t ParityResult(uint32_t total) {
  const Fixed turns = HostFixedDivide(static_cast<int32_t>(total), kFixedTwoPi);
  const int32_t rounded = FixedRound(turns);
  return (rounded & 1) ? kInside : kOutside;
}

// Points of a locked outline handle and how many of them the block really holds: a count that
// claims more than the block is cut to what is there.
const LongPt* LockOutline(Handle outline, int32_t* count) {
  *count = 0;
  if (outline == 0) return nullptr;
  const int32_t size = HostGetHandleSize(outline);
  if (size < static_cast<int32_t>(sizeof(PointList))) return nullptr;
  const auto* list = static_cast<const PointList*>(HostLockHandle(outline));
  if (list == nullptr) return nullptr;
  const int32_t room = (size - 8) / 8;
  *count = list->count < room ? list->count : room;
  return list->Points();
}

int16_t BezierPathTest(const LongPt* testPoint, const LongPt* pts, int32_t count);
int16_t PolygonTest(const LongPt* testPoint, const LongPt* pts, int32_t count);

}  // namespace

void InitBezierWrapData(BezierWrapData* data, const LongPt* testPoint) {
  data->firstPoint = 1;
  data->onPath = 0;
  data->testPoint = testPoint;
  data->previousAngle = 0;
  data->totalAngle = 0;
}

int32_t BezierSegmentSweep(const LongPt* testPoint, const LongPt* segment, uint8_t* onPath) {
  BezierWrapData data;
  InitBezierWrapData(&data, testPoint);
  HostWalkPathPoints(segment, 0, 1, BezWrapProc, &data);
  *onPath = data.onPath;
  return data.totalAngle;
}

int16_t PointInBezierPathTest(const LongPt* testPoint, const PointList* outline) {
  return BezierPathTest(testPoint, outline->Points(), outline->count);
}

int16_t PointInPolygonTest(const LongPt* testPoint, const PointList* outline) {
  return PolygonTest(testPoint, outline->Points(), outline->count);
}

namespace {

int16_t BezierPathTest(const LongPt* testPoint, const LongPt* pts, int32_t count) {
  if (count < 4) return kOutside;
  uint32_t total = 0;
  uint8_t onPath = 0;
  // Only whole cubics are swept: a count that is not a multiple of 4 leaves its tail unread.
  int32_t last = 0;  // 0-based index of the end point of the last cubic swept
  for (int32_t i = 0; i + 3 < count && onPath == 0; i += 4) {
    total += static_cast<uint32_t>(BezierSegmentSweep(testPoint, pts + i, &onPath));
    last = i + 3;
  }
  // Closing step along the chord from the last end point back to the first start point.
  BezierWrapData closing;
  InitBezierWrapData(&closing, testPoint);
  BezWrapProc(pts[last].h, pts[last].v, &closing);
  BezWrapProc(pts[0].h, pts[0].v, &closing);
  if (closing.onPath) {
    onPath = 1;
  } else {
    total += static_cast<uint32_t>(closing.totalAngle);
  }
  if (onPath) return kOnPath;
  return ParityResult(total);
}

int16_t PolygonTest(const LongPt* testPoint, const LongPt* pts, int32_t count) {
  // No vertex: nothing winds around the point (and there is no first vertex to read).
  if (count <= 0) return kOutside;
  auto angleOf = [testPoint](const LongPt& p, int32_t* angle) {
    const int32_t dh = Diff(p.h, testPoint->h);
    const int32_t dv = Diff(p.v, testPoint->v);
    if (dh == 0 && dv == 0) return false;
    *angle = HostFixedAtan2(dh, dv);
    return true;
  };
  int32_t previous = 0;
  if (!angleOf(pts[0], &previous)) return kOnPath;
  uint32_t total = 0;
  for (int32_t k = 1; k <= count; ++k) {
    // Vertices 2 .. count, then vertex 1 again along the closing edge.
    const LongPt& p = pts[k == count ? 0 : k];
    int32_t angle = 0;
    if (!angleOf(p, &angle)) return kOnPath;
    if (!AddStep(previous, angle, &total)) return kOnPath;
    previous = angle;
  }
  return ParityResult(total);
}

}  // namespace

int16_t PointInBezierPathTest(const LongPt* testPoint, Handle outline) {
  int32_t count = 0;
  const LongPt* pts = LockOutline(outline, &count);
  if (pts == nullptr) return kOutside;
  return BezierPathTest(testPoint, pts, count);
}

int16_t PointInPolygonTest(const LongPt* testPoint, Handle outline) {
  int32_t count = 0;
  const LongPt* pts = LockOutline(outline, &count);
  if (pts == nullptr) return kOutside;
  return PolygonTest(testPoint, pts, count);
}

}  // namespace dx::geom

void BezWrapProc(int32_t h, int32_t v, void* raw) {
  using namespace dx::geom;
  using namespace dx::geom::host;
  auto* data = static_cast<BezierWrapData*>(raw);
  if (data->onPath) return;
  const LongPt* tp = data->testPoint;
  const int32_t dh = static_cast<int32_t>(static_cast<uint32_t>(h) - static_cast<uint32_t>(tp->h));
  const int32_t dv = static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(tp->v));
  if (dh == 0 && dv == 0) {
    // The walk passes through the test point itself.
    data->onPath = 1;
    return;
  }
  const int32_t angle = HostFixedAtan2(dh, dv);
  const int32_t previous = data->previousAngle;
  data->previousAngle = angle;
  if (data->firstPoint) {
    data->firstPoint = 0;
    return;
  }
  uint32_t total = static_cast<uint32_t>(data->totalAngle);
  if (!AddStep(previous, angle, &total)) {
    data->onPath = 1;
    return;
  }
  data->totalAngle = static_cast<int32_t>(total);
}
