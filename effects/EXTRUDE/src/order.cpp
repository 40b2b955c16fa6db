// Side face ordering: a graph of "drawn before" relations from geometric tests between the
// faces, emitted level by level into a group. docs/extrude.md, "The face order".
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "extrude.h"
#include "geom/inside.h"

namespace extrude {
namespace {

// Sorts side faces so that nearer ones are drawn later. OrderFaces fills the shared graph g with
// one record per face. The geometric tests then add "drawn first" relations through Before, which
// also counts how many faces each one waits for. Emit moves faces into the group level by level as
// those counts reach zero. Since g is the only graph, one ordering must end, and FreeGraph clear
// it, before another begins. Pointers into handles are fetched anew after calls that allocate.
constexpr Fixed kPi = 205888, kTwoPi = 411776, kFourPi = 823552;

#pragma pack(push, 1)
// Packed to 10 bytes, the size OrderFaces allocates per face; natural alignment would pad it to
// 12.
struct FaceRecord {
  int16_t face;
  int16_t wait;  // faces still to be drawn before it; -1 emitted in this pass, -2 done
  uint32_t successors;
  int16_t successorCount;
};
#pragma pack(pop)
static_assert(sizeof(FaceRecord) == 10);

// The graph of one OrderFaces call.
struct Graph {
  HostHandle handle = 0;
  HostHandle bounds = 0;  // each face's four header bound words, read once: the tests read them n² times
  int16_t count = 0;
  // Once set it stays set: the test loops stop, Before does nothing and OrderFaces answers 0.
  bool failed = false;
  FaceRecord* At(int i) { return static_cast<FaceRecord*>(HostLockHandle(handle)) + i; }
};
Graph g;

const PointList* Data(int16_t object) { return static_cast<const PointList*>(HostGetObjectData(object)); }
bool Same(const LongPt& a, const LongPt& b) { return a.v == b.v && a.h == b.h; }

bool Follows(int a, int b) {
  const FaceRecord* r = g.At(a);
  if (!r->successors || r->successorCount <= 0) return false;
  const int16_t* s = static_cast<const int16_t*>(HostLockHandle(r->successors));
  for (int k = 0; k < r->successorCount; ++k)
    if (s[k] == b) return true;
  return false;
}

// Only direct relations count. A chain a-b-c does not relate a to c, so later tests may still
// close a cycle.
bool Related(int a, int b) { return Follows(a, b) || Follows(b, a); }

// a before b: a is drawn first and b covers it.
void Before(int a, int b) {
  // A face waiting for itself would never be emitted. The opposite relation is not looked for
  // here, so a pair can end up held both ways.
  if (g.failed || a == b || Follows(a, b)) return;
  FaceRecord* r = g.At(a);
  // The handle is grown through a local copy, so after a failure the record still names the list
  // FreeGraph has to free.
  uint32_t h = r->successors;
  HostReallocHandle(&h, 2 * (r->successorCount + 1));
  if (HostMemError()) {
    g.failed = true;
    return;
  }
  r = g.At(a);
  r->successors = h;
  static_cast<int16_t*>(HostLockHandle(h))[r->successorCount++] = static_cast<int16_t>(b);
  ++g.At(b)->wait;
}

Fixed Angle(const LongPt& p, const LongPt& q) {
  // The differences are taken unsigned, so far-apart coordinates wrap instead of overflowing a
  // signed value.
  return HostFixedAtan2(static_cast<Fixed>(static_cast<uint32_t>(q.h) - static_cast<uint32_t>(p.h)),
                        static_cast<Fixed>(static_cast<uint32_t>(p.v) - static_cast<uint32_t>(q.v)));
}

// Brings an angle into [0, 2 pi). The division truncates toward zero, so the input must not be
// negative; callers add 4 pi first. For -90 degrees: -102944 + 823552 = 720608, less one turn of
// 411776 gives 308832, or 270 degrees.
Fixed Reduced(int64_t a) { return static_cast<Fixed>(a - kTwoPi * (a / kTwoPi)); }

int16_t Face(int i) { return g.At(i)->face; }

bool Overlap(const int16_t* a, const int16_t* b) {
  // Words 0 and 2 are one axis, 1 and 3 the other; touching counts.
  return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

bool OverlapAt(int a, int b) {
  const int16_t* w = static_cast<const int16_t*>(HostLockHandle(g.bounds));
  return Overlap(w + 4 * a, w + 4 * b);
}

// The face's front piece has n points: (count - 8) / 2.
int32_t FrontCount(const PointList* d) { return d->count >= 8 ? (d->count - 8) / 2 : 0; }

// Depends on the run's factor alone: true while the back outline is no larger than the front one,
// which includes the parallel run.
bool Front(int f) { return Run().factor <= kOne; }

// Faces whose front edge the ray from `origin` crosses are drawn after F (behind it otherwise).
void OpenEndTest(int f, const LongPt& origin) {
  for (int w = 0; w < g.count && !g.failed; ++w) {
    // The cheap bounds test comes before the ray test, and a pair already decided keeps its
    // relation.
    if (w == f || !OverlapAt(f, w) || Related(f, w)) continue;
    if (!RayCrossesFrontEdge(origin, Face(w))) continue;
    if (Front(f))
      Before(f, w);
    else
      Before(w, f);
  }
}

// The joint between F and its neighbour G: which of the two is nearer.
void JointRule(int f, int gi) {
  const PointList* df = Data(Face(f));
  const PointList* dg = Data(Face(gi));
  const int32_t n = FrontCount(df);
  if (n < 2 || dg->count < 3) return;
  const LongPt j = df->At(n);
  // A control point lying on the joint gives no direction, so the next point along the curve is
  // used instead.
  const LongPt t1 = n >= 3 && Same(df->At(n - 1), j) ? df->At(n - 2) : df->At(n - 1);
  const LongPt t2 = Same(dg->At(2), dg->At(1)) ? dg->At(3) : dg->At(2);
  const RunState& r = Run();
  // The reference is the sweep direction at the joint: toward the vanishing point when shrinking,
  // away from it when growing, and 0 in a parallel run.
  const Fixed ref = r.factor < kOne ? Angle(j, r.vanish) : (r.factor > kOne ? Angle(r.vanish, j) : 0);
  Fixed a1 = Reduced(static_cast<int64_t>(Angle(j, t1)) - ref + kFourPi);
  Fixed a2 = Reduced(static_cast<int64_t>(Angle(j, t2)) - ref + kFourPi);
  // When the edges leave on opposite sides of the sweep direction, one is mirrored so that both
  // can be compared on the same side.
  if ((a1 > kPi) != (a2 > kPi)) {
    if (a1 > kPi)
      a1 = kTwoPi - a1;
    else
      a2 = kTwoPi - a2;
  }
  // The face whose edge turns further from the sweep direction is drawn first. With a1 = 30 and a2
  // = 300 degrees, a2 is mirrored to 60, so gi goes before f. Equal angles also put gi first.
  const bool fFirst = a1 > kPi ? a1 < a2 : a1 > a2;
  if (fFirst)
    Before(f, gi);
  else
    Before(gi, f);
}

// Relates the two faces at a joint to any third face the ray from that joint meets. At the end of
// an open contour gi equals f, and the second Before is then a harmless repeat.
void ThirdFaces(int f, int gi) {
  const PointList* df = Data(Face(f));
  const int32_t n = FrontCount(df);
  if (n < 1) return;
  const LongPt j = df->At(n);
  for (int w = 0; w < g.count && !g.failed; ++w) {
    if (w == f || w == gi) continue;
    if (!OverlapAt(w, f) || !OverlapAt(w, gi)) continue;
    if (Related(w, f) && Related(w, gi)) continue;
    if (!RayCrossesFrontEdge(j, Face(w))) continue;
    if (Front(f)) {
      Before(f, w);
      Before(gi, w);
    } else {
      Before(w, f);
      Before(w, gi);
    }
  }
}

// Entry k holds the end index (exclusive) of contour k, with the top bit marking it closed; entry
// 0 is the start. With {0, 0x8004, 7} and contours = 3, faces 0 to 3 form a closed contour and 4
// to 6 an open one, so face 5 answers 2.
int ContourOf(int i, int16_t contours, const int16_t* table) {
  for (int k = 1; k < contours; ++k)
    if (i < (table[k] & 0x7FFF)) return k;
  return contours - 1;
}

void FirstLoop(int16_t closed, int16_t contours, const int16_t* table) {
  bool openStart = false;
  for (int i = 0; i < g.count && !g.failed; ++i) {
    if (i % 4 == 3) HostBusyTick();
    if (!closed && i == g.count - 1) break;
    const PointList* d = Data(Face(i));
    // The flag comes from the open contour that ended on the previous face, so this face begins a
    // new contour and its first point is a free end.
    if (openStart && d->count >= 1) OpenEndTest(i, d->At(1));
    openStart = false;
    int gi;
    bool joint = true;
    if (table && contours > 1) {
      const int k = ContourOf(i, contours, table);
      const int first = table[k - 1] & 0x7FFF, end = table[k] & 0x7FFF;
      if (i == end - 1) {
        if (table[k] & 0x8000) {
          gi = first;
        } else {
          const int32_t n = FrontCount(d);
          if (n >= 1) OpenEndTest(i, d->At(n));
          gi = i;
          openStart = true;
          joint = false;
        }
      } else {
        gi = i + 1;
      }
    } else {
      gi = i + 1 < g.count ? i + 1 : 0;
    }
    if (gi < 0 || gi >= g.count) continue;
    if (joint && gi != i && !Related(i, gi)) JointRule(i, gi);
    ThirdFaces(i, gi);
  }
}

void SecondLoop(int16_t closed) {
  for (int i = 0; i < g.count && !g.failed; ++i) {
    if (i % 4 == 3) HostBusyTick();
    // -1 stands for no neighbour, at the ends of an open outline.
    const int next = i + 1 < g.count ? i + 1 : (closed ? 0 : -1);
    const int prev = i > 0 ? i - 1 : (closed ? g.count - 1 : -1);
    for (int w = 0; w < g.count && !g.failed; ++w) {
      if (w == i || w == next || w == prev) continue;
      if (!OverlapAt(i, w) || Related(i, w)) continue;
      // Looks for one face's end points inside another: w's front ends inside i, or i's back ends
      // inside w when the back is larger. Both cases put i first. Each pair comes up in both
      // roles, so the opposite order is found on the other visit.
      const bool holds = Front(i) ? PointsInsideFace(Face(i), Face(w), 1) : PointsInsideFace(Face(w), Face(i), 0);
      if (holds) Before(i, w);
    }
  }
}

void Emit(int16_t group) {
  // Each pass emits a whole level before any count drops. With relations 0-1, 0-2 and 1-2 the
  // waits are 0, 1, 2 and the faces leave in three passes. A pass that emits nothing ends the
  // loop, which also happens when only cycles remain.
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < g.count; ++i) {
      if (g.At(i)->wait != 0) continue;
      if (!IntoGroup(group, Face(i))) {
        g.failed = true;
        return;
      }
      g.At(i)->wait = -1;
      changed = true;
    }
    for (int i = 0; i < g.count; ++i) {
      FaceRecord* r = g.At(i);
      if (r->wait != -1) continue;
      r->wait = -2;
      if (!r->successors) continue;
      const int16_t* s = static_cast<const int16_t*>(HostLockHandle(r->successors));
      for (int k = 0; k < r->successorCount; ++k) --g.At(s[k])->wait;
    }
  }
  // Faces caught in a cycle of relations come last, in face order.
  for (int i = 0; i < g.count; ++i)
    if (g.At(i)->wait != -2 && !IntoGroup(group, Face(i))) {
      g.failed = true;
      return;
    }
}

void FreeGraph() {
  if (g.handle) {
    // The count covers only records already written, so a build that stopped halfway can be freed
    // too.
    for (int i = 0; i < g.count; ++i)
      if (g.At(i)->successors) HostFreeHandle(g.At(i)->successors);
    HostFreeHandle(g.handle);
  }
  if (g.bounds) HostFreeHandle(g.bounds);
  g = Graph{};
}

long double Real(Fixed x) { return HostFixedToReal(x); }

}  // namespace

bool BoundsOverlap(int16_t a, int16_t b) {
  const ObjectHeader* ha = HostGetObjectHeader(a);
  const ObjectHeader* hb = HostGetObjectHeader(b);
  return ha && hb && Overlap(ha->bounds, hb->bounds);
}

bool LineIntersection(const LongPt& a, const LongPt& b, const LongPt& s, const LongPt& e, LongPt* x) {
  constexpr long double kVertical = 2147483648.0L;
  struct Line {
    long double m, k;
    bool vertical;
  };
  auto line = [&](const LongPt& p, const LongPt& q) {
    // Tested before the vertical case, so two equal points count as a horizontal line.
    if (p.v == q.v) return Line{0, Real(p.v), false};
    if (p.h == q.h) return Line{kVertical, 0, true};
    const long double m = (Real(p.v) - Real(q.v)) / (Real(p.h) - Real(q.h));
    return Line{m, Real(p.v) - m * Real(p.h), false};
  };
  const Line l1 = line(a, b), l2 = line(s, e);
  // Parallel and coincident lines have no single crossing; two verticals meet here through their
  // shared marker slope.
  if (l1.m == l2.m) return false;
  long double h, v;
  if (l1.vertical) {
    h = Real(a.h);
    v = l2.m * h + l2.k;
  } else if (l2.vertical) {
    h = Real(s.h);
    v = l1.m * h + l1.k;
  } else {
    h = (l2.k - l1.k) / (l1.m - l2.m);
    v = l1.m * h + l1.k;
  }
  *x = LongPt{HostRealToFixed(v), HostRealToFixed(h)};
  return true;
}

bool PointWithinSegment(const LongPt& a, const LongPt& b, const LongPt& x) {
  // Halving drops the low bit, so end points are matched exactly first. For v = 1 and 3 at the
  // same h, the midpoint comes out as 1 and the radius as 0, which would reject the end at 3.
  if (Same(x, a) || Same(x, b)) return true;
  const long double mv = static_cast<long double>((a.v >> 1) + (b.v >> 1));
  const long double mh = static_cast<long double>((a.h >> 1) + (b.h >> 1));
  const long double dx = std::hypot(x.v - mv, x.h - mh), da = std::hypot(a.v - mv, a.h - mh);
  // Tests a circle with the segment as diameter, so x must already lie on the segment's line.
  return dx <= da;
}

bool RayCrossesFrontEdge(const LongPt& a, int16_t face) {
  const RunState& r = Run();
  LongPt b = r.vanish;
  if (!r.perspective) {
    // A parallel run has no vanishing point, so the ray ends twice the selection's width along +h,
    // computed in 64 bits and clamped to the Fixed range.
    const int64_t h = static_cast<int64_t>(a.h) + 2 * (static_cast<int64_t>(r.runBounds.right) - r.runBounds.left);
    b = LongPt{a.v, static_cast<Fixed>(h > INT32_MAX ? INT32_MAX : (h < INT32_MIN ? INT32_MIN : h))};
  }
  const PointList* d = Data(face);
  if (!d || d->count < 8) return false;
  // A face of s cubics has 4s front points, 4s back points and two joining segments of 4, so 16
  // points mean one cubic.
  const int32_t segments = (d->count - 8) / 8;
  for (int32_t s = 0; s < segments; ++s) {
    if (s % 4 == 3) HostBusyTick();
    struct {
      PointList head;
      LongPt p[4];
    } quad{};
    quad.head.count = 4;
    std::memcpy(quad.p, &Data(face)->At(4 * s + 1), sizeof quad.p);
    // True when the point lies between the curve and its chord.
    const bool bulge = dx::geom::PointInPolygonTest(&a, &quad.head) != 0 &&
                       dx::geom::PointInBezierPathTest(&a, &quad.head) != 0;
    LongPt x{};
    // Crossing the chord stands for crossing the curve, except from inside the bulge, where the
    // ray leaves through the chord and misses the curve.
    if (LineIntersection(a, b, quad.p[0], quad.p[3], &x) && PointWithinSegment(a, b, x) &&
        PointWithinSegment(quad.p[0], quad.p[3], x))
      return !bulge;
    // Inside the bulge without meeting the chord, the ray has to leave through the curve.
    if (bulge) return true;
  }
  return false;
}

bool PointsInsideFace(int16_t outer, int16_t inner, int16_t front) {
  const PointList* in = Data(inner);
  const PointList* out = Data(outer);
  if (!in || !out) return false;
  const int32_t m = (in->count / 4) / 2 - 1;
  // These are the ends of the front or back piece, the far end read as the first point of the
  // segment that follows. With 16 points, m is 1: points 1 and 5 for the front, 9 and 13 for the
  // back.
  const int32_t ia = front ? 1 : 4 * m + 5, ib = front ? 4 * m + 1 : in->count - 3;
  for (int32_t i : {ia, ib}) {
    if (i < 1 || i > in->count) return false;
    const LongPt p = in->At(i);
    if (!dx::geom::PointInPolygonTest(&p, out) || !dx::geom::PointInBezierPathTest(&p, out)) return false;
  }
  return true;
}

bool IntoGroup(int16_t group, int16_t object) {
  // Success is read from the object's parent afterwards.
  HostInsertIntoGroup(group, object, 1);
  const ObjectHeader* h = HostGetObjectHeader(object);
  return h && h->parent == group;
}

int16_t OrderFaces(HostHandle faces, int16_t count, int16_t group, int16_t closed, int16_t contours,
                   const int16_t* table) {
  if (!faces || count < 0) return 0;
  int16_t made = 0;
  if (!group) {
    made = HostNewObject();
    if (!made) return 0;
    HostSetObjectKind(OBJ_GROUP, made);
    group = made;
  }
  // Only a group made here is disposed of; a group passed in stays with the caller.
  auto fail = [&]() -> int16_t {
    FreeGraph();
    if (made) HostDisposeObject(made);
    return 0;
  };
  g = Graph{};
  g.handle = HostAllocHandle(10 * static_cast<int32_t>(count), kHandleRelocatable);
  if (!g.handle || HostMemError()) return fail();
  g.bounds = HostAllocHandle(8 * static_cast<int32_t>(count), kHandleRelocatable);
  if (!g.bounds || HostMemError()) return fail();
  const int16_t* list = static_cast<const int16_t*>(HostLockHandle(faces));
  for (int i = 0; i < count; ++i) {
    const ObjectHeader* header = HostGetObjectHeader(list[i]);
    int16_t* w = static_cast<int16_t*>(HostLockHandle(g.bounds)) + 4 * i;
    if (header)
      std::memcpy(w, header->bounds, 8);
    else
      w[0] = 1, w[2] = 0, w[1] = 1, w[3] = 0;  // a face that is not there overlaps nothing
    list = static_cast<const int16_t*>(HostLockHandle(faces));
    *g.At(i) = FaceRecord{list[i], 0, 0, 0};
    // Counted before its successor list is allocated, so FreeGraph sees this record, with a zero
    // handle, if that allocation fails.
    ++g.count;
    const uint32_t h = HostAllocHandle(0, kHandleRelocatable);
    if (!h || HostMemError()) return fail();
    g.At(i)->successors = h;
    list = static_cast<const int16_t*>(HostLockHandle(faces));
  }
  // A single open outline has two free ends and no joint there; with a table, FirstLoop deals with
  // contour ends.
  if (!table && !closed && count > 0) {
    const PointList* first = Data(Face(0));
    if (first->count >= 1) OpenEndTest(0, first->At(1));
    const PointList* last = Data(Face(count - 1));
    const int32_t n = FrontCount(last);
    if (n >= 1) OpenEndTest(count - 1, last->At(n));
  }
  // Joints are decided before the containment tests, which skip pairs already related.
  FirstLoop(closed, contours, table);
  SecondLoop(closed);
  if (g.failed) return fail();
  Emit(group);
  if (g.failed) return fail();
  FreeGraph();
  if (made) Run().resultGroup = made;
  return group;
}

}  // namespace extrude
