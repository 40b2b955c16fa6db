#include "fractalize.h"

#include "host/services.h"

namespace fractal {
namespace {

constexpr Fixed kOneThird = 0x5555;
constexpr Fixed kWiggleUnit = 0x1800;  // 0.09375
constexpr Fixed kBezierThird = 21845;  // t = 1/3
constexpr Fixed kBezierTwoThirds = 43690;
// A random value below this turns the push to the other side.
constexpr int32_t kFlipBelow = 0x3FFF;

// 3^e, saturating far above any point limit so that no density can overflow it.
int64_t PowerOfThree(int e) {
  int64_t r = 1;
  for (int i = 0; i < e && r < (int64_t{1} << 40); ++i) r *= 3;
  return r;
}

// A point list handle the host made: its head and points, and its count checked against the
// block so that a list claiming more points than it holds is not read past its end.
struct LockedList {
  HostHandle handle = 0;
  PointList* list = nullptr;
  int32_t count = 0;

  static LockedList Lock(HostHandle h) {
    LockedList l;
    l.handle = h;
    if (!h) return l;
    auto* p = static_cast<PointList*>(HostLockHandle(h));
    int32_t size = HostGetHandleSize(h);
    if (!p || size < static_cast<int32_t>(sizeof(PointList))) return l;
    l.list = p;
    int64_t fit = (static_cast<int64_t>(size) - 8) / 8;
    l.count = p->count < 0 ? 0 : static_cast<int32_t>(p->count > fit ? fit : p->count);
    return l;
  }
  void Free() {
    if (handle) HostFreeHandle(handle);
    handle = 0;
    list = nullptr;
  }
};

// The output of one object: a zero-filled list of room for `capacity` points, filled by Append.
class Output {
 public:
  bool Allocate(int64_t capacity) {
    capacity_ = capacity;
    handle_ = HostAllocHandle(static_cast<int32_t>(PointListSize(capacity)), kHandleZeroed);
    if (!handle_ || HostMemError() != 0) return false;
    list_ = static_cast<PointList*>(HostLockHandle(handle_));
    return list_ != nullptr;
  }
  // Raises the count by one and writes the point at the new count.
  void Append(const LongPt& p) {
    if (list_->count >= capacity_) return;
    list_->count += 1;
    list_->At(list_->count) = p;
  }
  HostHandle handle() const { return handle_; }
  // The size of the list as filled.
  int32_t bytes() const { return static_cast<int32_t>(PointListSize(list_ ? list_->count : 0)); }
  void Free() {
    if (handle_) HostFreeHandle(handle_);
    handle_ = 0;
    list_ = nullptr;
  }

 private:
  HostHandle handle_ = 0;
  PointList* list_ = nullptr;
  int64_t capacity_ = 0;
};

struct Subdivider {
  const FractalSettings& settings;
  int density;  // the density in use for this object
  Output& out;

  // Splits the piece a-b into a zigzag of three: a third of the way along, then sideways by the
  // wiggle; the second inner point is the first mirrored through the piece's midpoint. Appends
  // a and the inner points (b comes with the next piece, or at the end).
  void Run(const LongPt& a, const LongPt& b, int depth) {
    // Pieces may span the whole coordinate range: the direction is taken from the difference
    // halved until it fits (the angle does not change), and the push is added wide and
    // saturated, so no point wraps round to the other side of the drawing.
    int64_t along = int64_t(b.h) - a.h, across = int64_t(b.v) - a.v;
    while (along != SaturateFixed(along) || across != SaturateFixed(across)) {
      along /= 2;
      across /= 2;
    }
    const Fixed theta = HostFixedAtan2(static_cast<Fixed>(along), static_cast<Fixed>(across));
    const Fract sn = HostFractSine(theta);
    const Fract cs = HostFractCosine(theta);
    const Fixed len = HostLongPtDistance(&a, &b);
    const Fixed t = HostFixedMultiply(len, kOneThird);
    Fixed w = HostFixedMultiply(len, settings.wiggleFactor);
    if (settings.random->Next() < kFlipBelow) w = -w;
    const int64_t dh = int64_t(HostFractMultiply(t, cs)) - HostFractMultiply(w, sn);
    const int64_t dv = int64_t(HostFractMultiply(t, sn)) + HostFractMultiply(w, cs);
    const LongPt q1{SaturateFixed(a.v + dv), SaturateFixed(a.h + dh)};
    const LongPt q2{SaturateFixed(b.v - dv), SaturateFixed(b.h - dh)};
    if (depth < density) {
      Run(a, q1, depth + 1);
      Run(q1, q2, depth + 1);
      Run(q2, b, depth + 1);
      return;
    }
    out.Append(a);
    out.Append(q1);
    out.Append(q2);
  }
};

// Replaces the object's data by the output; on failure the object keeps its old kind too, so
// that its data is never read as a point list it is not.
void Commit(int16_t object, uint8_t oldKind, Output& out) {
  HostChangeObjectKind(object, OBJ_POLYGON);
  if (HostSetObjectDataFromHandle(object, out.handle(), out.bytes()) < 0) {
    HostChangeObjectKind(object, oldKind);
    return;
  }
  HostObjectChanged(object);
}

void FractalizePolygon(int16_t object, const FractalSettings& settings) {
  LockedList l = LockedList::Lock(HostObjectToPolygon(object));
  if (!l.list) return l.Free();
  const int32_t n = l.count;
  const int64_t m = PolygonResultCount(n, settings.density);
  if (m <= n) return l.Free();
  if (m > kPointLimit) {
    if (settings.tooManyPoints) settings.tooManyPoints();
    return l.Free();
  }
  Output out;
  if (!out.Allocate(m)) {
    out.Free();
    return l.Free();
  }
  Subdivider sub{settings, settings.density, out};
  for (int32_t i = 1; i < n; ++i) sub.Run(l.list->At(i), l.list->At(i + 1), 1);
  out.Append(l.list->At(n));
  Commit(object, OBJ_POLYGON, out);
  out.Free();
  l.Free();
}

void FractalizeCurve(int16_t object, const FractalSettings& settings) {
  LockedList l = LockedList::Lock(HostObjectToCurve(object));
  if (!l.list) return l.Free();
  const int32_t n = l.count;
  const int density = CurveDensity(settings.density);
  const int64_t m = CurveResultCount(n, settings.density);
  // Fewer than four points hold no segment: there is nothing to cut.
  if (n < kMinCurvePoints) return l.Free();
  if (m > kPointLimit) {
    if (settings.tooManyPoints) settings.tooManyPoints();
    return l.Free();
  }
  Output out;
  if (!out.Allocate(m)) {
    out.Free();
    return l.Free();
  }
  const uint8_t oldKind = static_cast<uint8_t>(HostGetObjectKind(object));
  Subdivider sub{settings, density, out};
  // Whole segments only: a count that is not a multiple of four never reads past the list.
  for (int32_t i = 1; i + 3 <= n; i += 4) {
    LongPt b1{}, b2{};
    HostBezierPoint(&l.list->At(i), kBezierThird, &b1);
    HostBezierPoint(&l.list->At(i), kBezierTwoThirds, &b2);
    sub.Run(l.list->At(i), b1, 1);
    sub.Run(b1, b2, 1);
    sub.Run(b2, l.list->At(i + 3), 1);
  }
  out.Append(l.list->At(n));
  Commit(object, oldKind, out);
  out.Free();
  l.Free();
}

// Makes the object a path; true when it is (now) a polygon.
bool MakePath(int16_t object) {
  const int16_t kind = HostGetObjectKind(object);
  if (kind == OBJ_POLYGON) return true;
  if (kind == OBJ_CURVE) return false;
  const bool polygonal = HostIsPolygonalObject(object) != 0;
  const HostHandle h = polygonal ? HostObjectToPolygon(object) : HostObjectToCurve(object);
  if (!h) return false;
  LockedList l = LockedList::Lock(h);
  bool done = false;
  if (l.list) {
    HostChangeObjectKind(object, polygonal ? OBJ_POLYGON : OBJ_CURVE);
    if (HostSetObjectDataFromHandle(object, h, static_cast<int32_t>(PointListSize(l.count))) >= 0) {
      HostObjectChanged(object);
      done = true;
    } else {
      HostChangeObjectKind(object, kind);
    }
  }
  l.Free();
  return done && polygonal;
}

}  // namespace

Fixed WiggleFactor(int16_t wiggle) { return HostFixedMultiply(HostFixedRatio(wiggle, 10), kWiggleUnit); }

int64_t PolygonResultCount(int64_t n, int density) { return (n - 1) * PowerOfThree(density) + 1; }

int CurveDensity(int density) { return density > 2 ? density - 1 : 1; }

int64_t CurveResultCount(int64_t n, int density) {
  return (n - n / 4) * PowerOfThree(CurveDensity(density)) + 1;
}

void FractalizeObject(int16_t object, const FractalSettings& settings) {
  if (HostIsObjectLocked(object) != 0) return;
  if (MakePath(object)) {
    FractalizePolygon(object, settings);
  } else {
    FractalizeCurve(object, settings);
  }
}

}  // namespace fractal
