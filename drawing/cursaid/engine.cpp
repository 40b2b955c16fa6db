/*
 * Pulls a point being placed or dragged onto nearby guides: directions and lengths measured from a
 * source point, and corners, fractions, anchors and edges of other objects. Run goes through the
 * active entries, which turn into candidate points handed to Offer; Offer keeps the closest one
 * per axis, for length and for angle in a Context. Choose then weighs those survivors and, where
 * it can, crosses a line constraint with an object snap. InitContext must run before the first
 * Offer, because it sets the distances that candidates have to beat. Coordinates are 16.16 fixed
 * point with v growing downward.
 */
#include "engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "host/document.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace cursaid {
namespace {

// Starting distances of a fresh Context. Offer accepts a candidate only when it is strictly closer
// than what is held, so a start this large lets the first real candidate in.
constexpr int32_t kFar = 0x7FFFFFFF;
constexpr int32_t kFarLine = 0x07FFFFFF;
constexpr uint32_t kDimensionOwner = FourCC("DIMN");
// Groups nest; the walk goes no deeper.
constexpr int kMaxGroupDepth = 32;
// The rounding of a point placed at a distance along a direction (2.30 sine and cosine).
constexpr int64_t kAlongSlack = 2;
constexpr long double kPiL = 3.14159265358979323846L;

Fixed Sat(long double v) {
  // The test is negated so that NaN, which fails every comparison, also ends here. Both limits
  // come before llround because a value outside 32 bits would not survive the cast.
  if (!(v > -2147483648.0L)) return INT32_MIN;
  if (v > 2147483647.0L) return INT32_MAX;
  return static_cast<Fixed>(std::llround(v));
}

Fixed Sat64(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The difference is formed in 64 bits: two Fixed values near opposite ends of the range lie
// further apart than 32 bits can hold, and the result then stays at INT32_MAX.
int32_t Gap(Fixed a, Fixed b) { return Sat64(std::llabs(static_cast<int64_t>(a) - b)); }

// These three tests rely on the numeric order of the kinds, so a kind inserted between the named
// ends joins that group.
bool IsSnap(int kind) { return kind >= kObjectCorners && kind <= kObjectEdges; }
bool IsLengthKind(int kind) { return kind == kLength || kind == kMultipleLengths; }
bool IsLine(int kind) { return kind >= kHorizontal && kind <= kTangent; }

Fixed Radians(int32_t degrees) { return HostFixedDivide(Sat64(static_cast<int64_t>(degrees) * 65536), kDegreesPerRadian); }

// q's direction from s.
Fixed Direction(const LongPt& s, const LongPt& q) {
  // The h difference goes first and v second, so angle 0 points right and positive angles turn
  // downward. Along uses the same convention, cosine for h and sine for v, and the two must stay
  // in step.
  return HostFixedAtan2(Sat64(static_cast<int64_t>(q.h) - s.h), Sat64(static_cast<int64_t>(q.v) - s.v));
}

// s + length along angle.
LongPt Along(const LongPt& s, Fixed length, Fixed angle) {
  // Sine and cosine come as 2.30 values, so the 64-bit product is shifted down by 30. With angle 0
  // the cosine is 1 << 30 and a length of 65536 moves h by exactly 65536.
  const int64_t c = HostFractCosine(angle), n = HostFractSine(angle);
  return LongPt{Sat64(s.v + ((static_cast<int64_t>(length) * n) >> 30)), Sat64(s.h + ((static_cast<int64_t>(length) * c) >> 30))};
}

bool Same(const LongPt& a, const LongPt& b) { return a.v == b.v && a.h == b.h; }

// ---- Objects

struct Dp {
  long double v, h;
};
Dp D(const LongPt& p) { return Dp{static_cast<long double>(p.v), static_cast<long double>(p.h)}; }
LongPt L(const Dp& p) { return LongPt{Sat(p.v), Sat(p.h)}; }
long double Dist2(const Dp& a, const Dp& b) { return (a.v - b.v) * (a.v - b.v) + (a.h - b.h) * (a.h - b.h); }

// A point list copied out of an object's data: no more points than the block holds, and none
// at all when the count exceeds a quarter of the data size.
struct Points {
  // The count sits at byte 4 and points of 8 bytes follow from byte 8, so the 1-based point i
  // starts at byte 8 * i. Neither at() nor count() checks anything: use them only after ReadPoints
  // succeeded, with indexes from 1 to count().
  std::vector<uint8_t> bytes;
  PointList* list() { return reinterpret_cast<PointList*>(bytes.data()); }
  int32_t count() const {
    int32_t n = 0;
    std::memcpy(&n, bytes.data() + 4, 4);
    return n;
  }
  LongPt at(int32_t i) const {  // 1-based
    LongPt p;
    std::memcpy(&p, bytes.data() + 8 * static_cast<size_t>(i), sizeof p);
    return p;
  }
};

bool ReadPoints(const void* data, int64_t size, Points* out) {
  if (!data || size < 8) return false;
  int32_t count = 0;
  std::memcpy(&count, static_cast<const uint8_t*>(data) + 4, 4);
  // For 40 bytes of data a count of 11 is refused, since 40 / 4 is 10. A count of 10 passes and is
  // then cut to the (40 - 8) / 8 = 4 points that are really there.
  if (count < 0 || static_cast<int64_t>(count) > size / 4) return false;
  count = static_cast<int32_t>(std::min<int64_t>(count, (size - 8) / 8));
  out->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + 8 + 8 * static_cast<size_t>(count));
  // The shortened count is written back into the copy, because host functions given list() read
  // the count from there.
  std::memcpy(out->bytes.data() + 4, &count, 4);
  return true;
}

bool ObjectPoints(int16_t n, const ObjectHeader& h, Points* out) {
  return ReadPoints(HostGetObjectData(n), h.kindLong, out);
}

// A line's two ends, when its data holds them.
bool LineEnds(int16_t n, const ObjectHeader& h, LongPt* a, LongPt* b) {
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(n));
  // kindLong is used as the byte size of the object's data; two points need 16 bytes.
  if (!data || h.kindLong < 16) return false;
  std::memcpy(a, data, sizeof *a);
  std::memcpy(b, data + 8, sizeof *b);
  return true;
}

// Kinds above 100 are folded onto the kind 100 lower, so a line stored as OBJ_LINE + 100 is
// measured like any other line.
int BaseKind(const ObjectHeader& h) { return h.kind > 100 ? h.kind - 100 : h.kind; }

// The object's two corners for Object Corners and Object Fractions.
bool Corners(int16_t n, const ObjectHeader& h, const LongRect& bounds, LongPt* c1, LongPt* c2) {
  const int kind = BaseKind(h);
  LongPt a{}, b{};
  if (kind == OBJ_LINE && LineEnds(n, h, &a, &b)) {
    // The ends themselves are used rather than the bounds, which also take in the pen.
    LongRect r{};
    HostPointsToRect(&a, &b, &r);
    *c1 = LongPt{r.top, r.left};
    *c2 = LongPt{r.bottom, r.right};
    return true;
  }
  if (kind == OBJ_POLYGON || kind == OBJ_CURVE) {
    Points pts;
    const bool read = ObjectPoints(n, h, &pts);
    // A polygon with fewer than two points, or a curve for which HostCall727 answers non-zero, has
    // no extent to use: both corners become its first point. Without even one point the object
    // offers nothing.
    if ((kind == OBJ_POLYGON && (!read || pts.count() < 2)) || (kind == OBJ_CURVE && HostCall727(n) != 0)) {
      if (!read || pts.count() < 1) return false;
      *c1 = *c2 = pts.at(1);
      return true;
    }
  }
  *c1 = LongPt{bounds.top, bounds.left};
  *c2 = LongPt{bounds.bottom, bounds.right};
  return true;
}

LongPt Fraction(const LongPt& a, const LongPt& b, Fixed ratio) {
  // The ratio is 16.16 and the product is formed in 64 bits. From 0 to 100 with a ratio of 32768
  // this gives 100 * 32768 >> 16 = 50.
  return LongPt{Sat64(a.v + ((static_cast<int64_t>(b.v) - a.v) * ratio >> 16)),
                Sat64(a.h + ((static_cast<int64_t>(b.h) - a.h) * ratio >> 16))};
}

// ---- Edges: the nearest point of an outline

struct Nearest {
  Dp p;
  bool found = false;
  long double best = 0;
  Dp at{};
  void Take(const Dp& q) {
    // Squared distances are enough for comparing. On a tie the earlier point stays, so the order
    // of the Take calls matters.
    const long double d = Dist2(p, q);
    if (!found || d < best) {
      found = true;
      best = d;
      at = q;
    }
  }
};

Dp SegmentFoot(const Dp& a, const Dp& b, const Dp& p) {
  const long double dv = b.v - a.v, dh = b.h - a.h, len2 = dv * dv + dh * dh;
  // A segment of no length has no direction to project on and would divide by zero, so its start
  // is the answer. Otherwise t is held to 0..1, which keeps the foot between the two ends.
  if (len2 <= 0) return a;
  const long double t = std::clamp(((p.v - a.v) * dv + (p.h - a.h) * dh) / len2, 0.0L, 1.0L);
  return Dp{a.v + t * dv, a.h + t * dh};
}

// The ellipse point in p's direction, the direction scaled by the axis ratio; phi in radians.
Dp EllipsePoint(const Dp& c, long double rh, long double rv, const Dp& p, long double* phi) {
  // Dividing each offset by its own radius gives the ellipse's parameter angle, and the resulting
  // point lies on the ray from the centre through p. That is not in general the nearest outline
  // point. Both radii must be non-zero.
  const long double a = std::atan2((p.v - c.v) / rv, (p.h - c.h) / rh);
  if (phi) *phi = a;
  return Dp{c.v + rv * std::sin(a), c.h + rh * std::cos(a)};
}

// Degrees in [0, 360).
long double Turn(long double degrees) {
  // fmod keeps the sign of its input, so -45 stays -45 and needs the extra turn to become 315.
  long double d = std::fmod(degrees, 360.0L);
  return d < 0 ? d + 360.0L : d;
}

// An arc's start and sweep with the sweep made positive.
void ArcRange(const ObjectHeader& h, int* start, int* sweep) {
  *start = h.param1;
  *sweep = h.param2;
  // A start of 90 with a sweep of -30 becomes a start of 60 with a sweep of 30: the same arc,
  // walked the other way.
  if (*sweep < 0) {
    *start += *sweep;
    *sweep = -*sweep;
  }
}

// phi (radians, v downward) within the arc: its angles count from twelve o'clock, which is
// start - 90 in the direction's degrees.
bool WithinSweep(long double phi, int start, int sweep) {
  // For start 0 and sweep 90, the upper right quarter, a phi of -45 degrees gives Turn(-45 + 90) =
  // 45, which is inside. A full sweep is answered first.
  if (sweep >= 360) return true;
  return Turn(phi * 180.0L / kPiL - (start - 90)) <= sweep;
}

int32_t WindowPointOf(const LongPt& p) { return HostDocToWindowPoint(&p); }

// A curve's edge point near p: the segment and parameter the host's hit test finds.
bool CurveEdge(Points& pts, const LongPt& p, LongPt* out) {
  // The window point is packed in 32 bits; the low half is passed to the hit test first, then the
  // high half.
  const int32_t w = WindowPointOf(p);
  int32_t segment = 0;
  const Fixed t = HostHitCurveSegment(pts.list(), static_cast<int16_t>(w & 0xFFFF), static_cast<int16_t>(w >> 16), &segment);
  // segment is the 1-based index of the first of four control points, so segment + 3 must still
  // exist. A parameter outside 0..1 means that no segment was hit.
  if (t < 0 || t > kFixedOne || segment < 1 || segment + 3 > pts.count()) return false;
  LongPt controls[4];
  for (int k = 0; k < 4; ++k) controls[k] = pts.at(segment + k);
  HostBezierPoint(controls, t, out);
  return true;
}

// Finds the outline point that kObjectEdges offers for the given point. Simple shapes are worked
// out here through Nearest, while polygons and curves go through the host's hit tests and return
// directly. The result may lie far away, as Offer applies the range later.
bool EdgePoint(int16_t n, const ObjectHeader& h, const LongRect& b, const LongPt& point, LongPt* out) {
  const Dp p = D(point);
  Nearest near{p};
  const int kind = BaseKind(h);
  const Dp tl{static_cast<long double>(b.top), static_cast<long double>(b.left)};
  const Dp br{static_cast<long double>(b.bottom), static_cast<long double>(b.right)};
  const Dp c{(tl.v + br.v) / 2, (tl.h + br.h) / 2};
  const long double width = br.h - tl.h, height = br.v - tl.v;
  switch (kind) {
    case OBJ_LINE: {
      LongPt a{}, e{};
      if (!LineEnds(n, h, &a, &e)) return false;
      near.Take(SegmentFoot(D(a), D(e), p));
      break;
    }
    case OBJ_RECT: {
      const long double dh = p.h - c.h, dv = p.v - c.v;
      // The diagonals split the rectangle into four sectors, and the sector holding p decides the
      // side, not the plain distance. With width 200 and height 100, an offset of dh 90 and dv 44
      // gives 9000 >= 8800 and so the right side.
      if (std::fabs(dh) * height >= std::fabs(dv) * width) {
        near.Take(Dp{std::clamp(p.v, tl.v, br.v), dh < 0 ? tl.h : br.h});
      } else {
        near.Take(Dp{dv < 0 ? tl.v : br.v, std::clamp(p.h, tl.h, br.h)});
      }
      break;
    }
    case OBJ_ROUND_RECT: {
      // The parameters are corner diameters in whole units, cut to the size of the object and then
      // halved. At the full width the horizontal sides shrink to single points, which SegmentFoot
      // accepts.
      const long double rh = std::clamp<long double>(h.param1 * 65536.0L, 0, width) / 2;
      const long double rv = std::clamp<long double>(h.param2 * 65536.0L, 0, height) / 2;
      near.Take(SegmentFoot(Dp{tl.v, tl.h + rh}, Dp{tl.v, br.h - rh}, p));
      near.Take(SegmentFoot(Dp{br.v, tl.h + rh}, Dp{br.v, br.h - rh}, p));
      near.Take(SegmentFoot(Dp{tl.v + rv, tl.h}, Dp{br.v - rv, tl.h}, p));
      near.Take(SegmentFoot(Dp{tl.v + rv, br.h}, Dp{br.v - rv, br.h}, p));
      if (rh > 0 && rv > 0) {
        // Corner centres with their quarters in degrees: top-left -180..-90, top-right -90..0,
        // bottom-right 0..90, bottom-left 90..180.
        const std::array<Dp, 4> centres{Dp{tl.v + rv, tl.h + rh}, Dp{tl.v + rv, br.h - rh}, Dp{br.v - rv, br.h - rh},
                                        Dp{br.v - rv, tl.h + rh}};
        for (int q = 0; q < 4; ++q) {
          long double phi = 0;
          const Dp e = EllipsePoint(centres[static_cast<size_t>(q)], rh, rv, p, &phi);
          const long double deg = phi * 180.0L / kPiL, lo = -180.0L + 90.0L * q;
          // An ellipse point counts only in the quarter its corner really draws; the rest of that
          // ellipse lies inside the shape. Both limits are included, so the joints with the
          // straight sides are not lost.
          if (deg >= lo && deg <= lo + 90.0L) near.Take(e);
        }
      }
      break;
    }
    case OBJ_OVAL:
    case OBJ_ARC: {
      Dp oc = c;
      long double rh = width / 2, rv = height / 2;
      int start = 0, sweep = 360;
      if (kind == OBJ_ARC) {
        LongRect oval = b;
        HostArcOvalRect(h.param1, h.param2, &oval, 0);
        oc = Dp{(static_cast<long double>(oval.top) + oval.bottom) / 2, (static_cast<long double>(oval.left) + oval.right) / 2};
        rh = (static_cast<long double>(oval.right) - oval.left) / 2;
        rv = (static_cast<long double>(oval.bottom) - oval.top) / 2;
        ArcRange(h, &start, &sweep);
      }
      if (rh <= 0 || rv <= 0) {
        // A flat oval has a zero radius, which EllipsePoint cannot divide by, so it is treated as
        // the segment between its corners. A flat arc offers nothing.
        if (kind == OBJ_OVAL) near.Take(SegmentFoot(tl, br, p));
        break;
      }
      long double phi = 0;
      const Dp e = EllipsePoint(oc, rh, rv, p, &phi);
      if (WithinSweep(phi, start, sweep)) near.Take(e);
      break;
    }
    case OBJ_POLYGON:
    case OBJ_KIND_8:
    case OBJ_CURVE: {
      Points pts;
      if (kind == OBJ_POLYGON || kind == OBJ_CURVE) {
        if (!ObjectPoints(n, h, &pts)) return false;
      }
      // Polygon data reported as not closed is tested segment by segment as it stands. Other
      // polygons, and objects of OBJ_KIND_8, are first turned into a curve.
      if (kind == OBJ_POLYGON && HostIsPointDataClosed(pts.list()) == 0) {
        const int32_t w = WindowPointOf(point);
        int32_t segment = 0;
        const Fixed t = HostHitPolySegment(pts.list(), static_cast<int16_t>(w & 0xFFFF), static_cast<int16_t>(w >> 16), &segment);
        if (t < 0 || t > kFixedOne || segment < 1 || segment >= pts.count()) return false;
        *out = Fraction(pts.at(segment), pts.at(segment + 1), t);
        return true;
      }
      if (kind != OBJ_CURVE) {
        const HostHandle curve = HostObjectToCurve(n);
        if (!curve) return false;
        const bool read = ReadPoints(HostLockHandle(curve), HostGetHandleSize(curve), &pts);
        // ReadPoints has copied the bytes, so the handle can be freed before the points are used,
        // and it is freed on the failure path as well.
        HostFreeHandle(curve);
        if (!read) return false;
      }
      return CurveEdge(pts, point, out);
    }
    default:
      return false;
  }
  if (!near.found) return false;
  *out = L(near.at);
  return true;
}

// ---- The object scan

LongRect Grow(const LongPt& p, Fixed by) {
  return LongRect{Sat64(static_cast<int64_t>(p.v) - by), Sat64(static_cast<int64_t>(p.h) - by), Sat64(static_cast<int64_t>(p.v) + by),
                  Sat64(static_cast<int64_t>(p.h) + by)};
}

// Touching borders count as meeting, so rectangles without width or height, such as the box around
// a level line, can still match.
bool Meets(const LongRect& a, const LongRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The search area: P +- W within the visible part of the drawing; false when nothing is left.
bool SearchArea(const LongPt& p, Fixed w, LongRect* area) {
  const LongRect reach = Grow(p, w);
  int16_t window[4] = {};
  HostGetVisibleRect(window);
  LongRect visible{};
  HostWindowRectToDoc(window, &visible);
  // By value: the rectangles are packed records.
  const Fixed top = std::max<Fixed>(reach.top, visible.top), left = std::max<Fixed>(reach.left, visible.left);
  // Clipping to the visible rectangle means that objects scrolled out of view never attract the
  // point, even when they lie within the search distance.
  const Fixed bottom = std::min<Fixed>(reach.bottom, visible.bottom), right = std::min<Fixed>(reach.right, visible.right);
  *area = LongRect{top, left, bottom, right};
  return top <= bottom && left <= right;
}

// The current layer's objects from the top (index HV_61 - 1) down to index 1.
std::vector<int16_t> LayerObjects() {
  std::vector<int16_t> out;
  const auto* d = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  if (!d) return out;
  const HostHandle table = DocGet<uint32_t>(d, doc::kLayerTable);
  const int16_t layer = DocGet<int16_t>(d, doc::kCurrentLayer);
  const auto* base = static_cast<const uint8_t*>(HostLockHandle(table));
  // The whole layer record must lie inside the table before it is copied out. An index out of
  // range gives an empty list, and so no snaps.
  if (!base || layer < 0 || (layer + 1) * static_cast<int64_t>(sizeof(LayerRecord)) > HostGetHandleSize(table)) return out;
  LayerRecord record;
  std::memcpy(&record, base + layer * sizeof(LayerRecord), sizeof record);
  const auto* words = static_cast<const uint8_t*>(HostLockHandle(record.objectList));
  if (!words) return out;
  // The list holds 16-bit object numbers, and the count is cut to what the handle can hold. Entry
  // 0 is not used.
  const int64_t count = std::min<int64_t>(HostGetValueShort(HV_61), HostGetHandleSize(record.objectList) / 2);
  for (int64_t i = count - 1; i >= 1; --i) out.push_back(DocGet<int16_t>(words, static_cast<size_t>(2 * i)));
  return out;
}

// One walk of the layer: a group is walked once, however often it is named (a stored group may
// name itself or one that holds it), and no deeper than kMaxGroupDepth.
template <typename Visit>
struct Walk {
  int16_t skip;
  LongRect area;
  Visit& visit;
  std::set<int16_t> groups;

  void Object(int16_t n, int depth) {
    // The skipped number is tested at each level, so it is also left out when it is a member of a
    // group, and a skipped group hides its members.
    if (n == skip || n < 1 || depth > kMaxGroupDepth) return;
    const ObjectHeader* header = HostGetObjectHeader(n);
    if (!header) return;
    const ObjectHeader h = *header;
    LongRect b{};
    HostGetObjectBounds(&b, n);
    LongRect grown = b;
    // The far edges grow by one raw unit for this test only; visit receives the bounds unchanged.
    grown.bottom = Sat64(static_cast<int64_t>(grown.bottom) + 1);
    grown.right = Sat64(static_cast<int64_t>(grown.right) + 1);
    if (!Meets(grown, area)) return;
    if (h.kind != OBJ_GROUP) {
      visit(n, h, b);
      return;
    }
    // The insert comes before the members are read, so a group that contains itself is already
    // known when the walk meets it again.
    if (!groups.insert(n).second) return;
    // The members the data holds, whatever the group's own count says.
    const auto* data = static_cast<const uint8_t*>(HostGetObjectData(n));
    if (!data || h.kindLong < 2) return;
    // The data starts with a 16-bit count followed by 16-bit numbers. With 10 bytes and a stored
    // count of 7, only (10 - 2) / 2 = 4 members are taken; a negative count gives none.
    const int64_t held = std::min<int64_t>(DocGet<int16_t>(data, 0), (h.kindLong - 2) / 2);
    std::vector<int16_t> members;
    for (int64_t i = 0; i < held; ++i) members.push_back(DocGet<int16_t>(data, static_cast<size_t>(2 + 2 * i)));
    // The numbers were copied first, so the recursion, which calls the host for each member, no
    // longer reads through the data pointer.
    for (int16_t m : members) Object(m, depth + 1);
  }
};

template <typename Visit>
void Scan(const LongPt& p, Fixed within, Visit visit) {
  Walk<Visit> walk{0, {}, visit, {}};
  // The area is settled before the layer is read; when nothing visible lies within reach, the
  // objects are not touched at all.
  if (!SearchArea(p, within, &walk.area)) return;
  walk.skip = HostCall728();
  for (int16_t n : LayerObjects()) walk.Object(n, 0);
}

// ---- Tangents and perpendiculars from the source

struct TangentScan {
  Context* c;
  Fixed r;
  LongRect box;  // spanned by S and P
  // The qualified name is needed: a plain Offer here would find this member and not the function
  // of the namespace.
  void Offer(const LongPt& q) { cursaid::Offer(c, q, kTangent, r); }
  // A point of a line, rectangle or ellipse: offered at sourceDist along its direction.
  void OfferDirection(const LongPt& q, bool turn) {
    // Only the direction of q matters here. Placing the candidate at the source's own distance
    // keeps it under the length limit that Offer sets for kTangent.
    Fixed a = Direction(c->source, q);
    if (turn) a = Sat64(static_cast<int64_t>(a) + kPi);
    Offer(Along(c->source, c->sourceDist, a));
  }
  void Line(const LongPt& a, const LongPt& b) {
    // The ends are offered as they lie, so Offer drops an end that is further from the source than
    // the dragged point.
    Offer(a);
    Offer(b);
    const Dp s = D(c->source), da = D(a), db = D(b);
    const long double dv = db.v - da.v, dh = db.h - da.h, len2 = dv * dv + dh * dh;
    if (len2 <= 0) return;
    // t is the place of the perpendicular foot along the line, 0 at a and 1 at b. Beyond either
    // end the right angle would fall on the line's extension, which is not drawn.
    const long double t = ((s.v - da.v) * dv + (s.h - da.h) * dh) / len2;
    if (t < 0 || t > 1) return;
    const LongPt foot = L(Dp{da.v + t * dv, da.h + t * dh});
    if (HostLongPtDistance(&c->source, &foot) > Sat64(static_cast<int64_t>(c->sourceDist) + 1)) return;
    // The foot behind S (away from P) counts in the opposite direction.
    const Dp p = D(c->point);
    // With S at 0, P at h 100 and an upright line at h -30, the product is -30 * 100, below zero.
    // The direction is then turned by half a circle to point toward P, since Offer accepts
    // kTangent only within a quarter of pi of the dragged direction.
    const bool behind = (foot.v - s.v) * (p.v - s.v) + (foot.h - s.h) * (p.h - s.h) < 0;
    OfferDirection(foot, behind);
  }
  void Ellipse(const Dp& centre, long double rh, long double rv, long double loDeg, long double hiDeg, int start, int sweep,
               bool arc);
  void Bezier(const LongPt* controls);
};

// The ellipse's function for the sign search: the right-angle condition at phi.
struct EllipseData {
  long double rh, rv, sh, sv;
};
int32_t EllipseProc(Fixed phi, void* data) {
  const auto* e = static_cast<const EllipseData*>(data);
  const long double a = phi / 65536.0L;
  // This is (E - S) . T, with E the ellipse point at phi, T the tangent there and S relative to
  // the centre. It is zero where the line from S meets the outline at a right angle.
  const long double f = (e->rv * e->rv - e->rh * e->rh) * std::sin(a) * std::cos(a) + e->rh * e->sh * std::sin(a) - e->rv * e->sv * std::cos(a);
  // Scaled to stay within 32 bits: only the sign and the changes matter.
  const long double scaled = f / (65536.0L * 65536.0L);
  // The two scalings together divide by 65536. Radii of 100 units give terms near 6553600 *
  // 6553600 / 65536 = 655360000, which still fits; larger values are clamped, which keeps their
  // sign.
  return Sat(std::clamp(scaled * 65536.0L, -2.0e9L, 2.0e9L));
}

bool InDegrees(long double phi, long double lo, long double hi, int start, int sweep, bool arc) {
  const long double deg = phi * 180.0L / kPiL;
  if (arc) return WithinSweep(phi, start, sweep);
  return deg >= lo && deg <= hi;
}

void TangentScan::Ellipse(const Dp& centre, long double rh, long double rv, long double lo, long double hi, int start,
                          int sweep, bool arc) {
  if (rh <= 0 || rv <= 0) return;
  const Dp s = D(c->source);
  EllipseData e{rh, rv, s.h - centre.h, s.v - centre.v};
  // The ellipse equation evaluated at S: above zero outside, zero on the outline, below zero
  // inside. In 16.16 form, values from -3 to 3 are treated as lying on it.
  const long double gl = (e.sh / rh) * (e.sh / rh) + (e.sv / rv) * (e.sv / rv) - 1;
  const Fixed g = Sat(gl * 65536.0L);
  const int16_t expected = g > 3 ? 2 : g >= -3 ? 3 : 4;
  Fixed roots[4] = {};
  const int16_t found = HostSolveOnInterval(roots, expected, -kPi, kPi, &EllipseProc, &e, 15, 0, 256);
  for (int i = 0; i < std::min<int>(found, 4); ++i) {
    const long double phi = roots[i] / 65536.0L;
    // The solver covers the whole ellipse, so roots on a part that the object does not draw are
    // dropped here.
    if (!InDegrees(phi, lo, hi, start, sweep, arc)) continue;
    OfferDirection(L(Dp{centre.v + rv * std::sin(phi), centre.h + rh * std::cos(phi)}), false);
  }
  // No tangent can be drawn from inside the ellipse, so only the perpendiculars above apply.
  if (g < -3) return;
  // Tangents: scaled so that the ellipse is a circle of radius rh.
  const long double k = rh / rv;
  const long double qh = e.sh, qv = e.sv * k, d = std::sqrt(qh * qh + qv * qv);
  if (d <= rh) return;
  // With radius 3 and S at distance 5 to the right, the turn is asin(0.6) and the length sqrt(25 -
  // 9) = 4. The touching points are at h 5 - 4 * 0.8 = 1.8 and v -2.4 or 2.4, and 1.8 and 2.4 give
  // back the radius 3.
  const long double toCentre = std::atan2(-qv, -qh), turn = std::asin(rh / d);
  for (long double sign : {-1.0L, 1.0L}) {
    // The tangent point on the circle: the ray from the scaled S turned by asin(rh/d), at
    // distance sqrt(d^2 - rh^2).
    const long double dir = toCentre + sign * turn, len = std::sqrt(d * d - rh * rh);
    const long double th = qh + len * std::cos(dir), tv = qv + len * std::sin(dir);
    const long double phi = std::atan2(tv / rh, th / rh);
    if (!InDegrees(phi, lo, hi, start, sweep, arc)) continue;
    // Only v was stretched by k, so only v is divided by it on the way back.
    OfferDirection(L(Dp{centre.v + tv / k, centre.h + th}), false);
  }
}

// The Bezier segment's functions: B' x (B - S) (tangent) and B' . (B - S) (perpendicular).
struct BezierData {
  Dp p[4];
  Dp s;
  bool cross;
};
int32_t BezierProc(Fixed t16, void* data) {
  const auto* b = static_cast<const BezierData*>(data);
  const long double t = t16 / 65536.0L, u = 1 - t;
  const Dp* p = b->p;
  const Dp at{u * u * u * p[0].v + 3 * u * u * t * p[1].v + 3 * u * t * t * p[2].v + t * t * t * p[3].v,
              u * u * u * p[0].h + 3 * u * u * t * p[1].h + 3 * u * t * t * p[2].h + t * t * t * p[3].h};
  const Dp d{3 * u * u * (p[1].v - p[0].v) + 6 * u * t * (p[2].v - p[1].v) + 3 * t * t * (p[3].v - p[2].v),
             3 * u * u * (p[1].h - p[0].h) + 6 * u * t * (p[2].h - p[1].h) + 3 * t * t * (p[3].h - p[2].h)};
  const Dp r{at.v - b->s.v, at.h - b->s.h};
  // The cross product is zero where S lies on the curve's tangent line, the dot product where the
  // line from S meets the curve at a right angle.
  const long double f = b->cross ? d.h * r.v - d.v * r.h : d.h * r.h + d.v * r.v;
  return Sat(std::clamp(f / (65536.0L * 65536.0L * 64.0L), -2.0e9L, 2.0e9L));
}

void TangentScan::Bezier(const LongPt* controls) {
  LongRect cb{controls[0].v, controls[0].h, controls[0].v, controls[0].h};
  for (int k = 1; k < 4; ++k) {
    const LongPt q = controls[k];
    cb.top = std::min<Fixed>(cb.top, q.v);
    cb.left = std::min<Fixed>(cb.left, q.h);
    cb.bottom = std::max<Fixed>(cb.bottom, q.v);
    cb.right = std::max<Fixed>(cb.right, q.h);
  }
  // A Bezier curve stays within the hull of its control points, so when their box misses the box
  // between S and P the segment can be skipped without solving.
  if (!Meets(cb, box)) return;
  BezierData data{};
  for (int k = 0; k < 4; ++k) data.p[k] = D(controls[k]);
  data.s = D(c->source);
  for (bool cross : {true, false}) {
    data.cross = cross;
    Fixed roots[9] = {};
    const int16_t found = HostSolveOnInterval(roots, 9, 0, kFixedOne, &BezierProc, &data, 255, 0, 16);
    for (int i = 0; i < std::min<int>(found, 9); ++i) {
      LongPt q{};
      HostBezierPoint(controls, roots[i], &q);
      // Roots are offered at their true place and not through OfferDirection, so one further from
      // the source than the dragged point is refused.
      Offer(q);
    }
  }
}

// Breaks an object into lines, ellipse parts and Bezier segments for TangentScan. Only objects
// whose bounds meet the box between source and point take part, as the guide has to touch
// something on the way.
void TangentObject(TangentScan& t, int16_t n, const ObjectHeader& h, const LongRect& b) {
  if (!Meets(b, t.box)) return;
  const int kind = BaseKind(h);
  const LongPt tl{b.top, b.left}, tr{b.top, b.right}, br{b.bottom, b.right}, bl{b.bottom, b.left};
  const Dp dtl = D(tl), dbr = D(br);
  const Dp centre{(dtl.v + dbr.v) / 2, (dtl.h + dbr.h) / 2};
  const long double width = dbr.h - dtl.h, height = dbr.v - dtl.v;
  switch (kind) {
    case OBJ_LINE: {
      LongPt a{}, e{};
      if (LineEnds(n, h, &a, &e)) t.Line(a, e);
      return;
    }
    case OBJ_RECT:
      t.Line(tl, tr);
      t.Line(tr, br);
      t.Line(br, bl);
      t.Line(bl, tl);
      return;
    case OBJ_ROUND_RECT: {
      const long double rh = std::clamp<long double>(h.param1 * 65536.0L, 0, width) / 2;
      const long double rv = std::clamp<long double>(h.param2 * 65536.0L, 0, height) / 2;
      auto P = [](long double v, long double hh) { return L(Dp{v, hh}); };
      t.Line(P(dtl.v, dtl.h + rh), P(dtl.v, dbr.h - rh));
      t.Line(P(dbr.v, dtl.h + rh), P(dbr.v, dbr.h - rh));
      t.Line(P(dtl.v + rv, dtl.h), P(dbr.v - rv, dtl.h));
      t.Line(P(dtl.v + rv, dbr.h), P(dbr.v - rv, dbr.h));
      const std::array<Dp, 4> centres{Dp{dtl.v + rv, dtl.h + rh}, Dp{dtl.v + rv, dbr.h - rh}, Dp{dbr.v - rv, dbr.h - rh},
                                      Dp{dbr.v - rv, dtl.h + rh}};
      for (int q = 0; q < 4; ++q) {
        const Dp cq = centres[static_cast<size_t>(q)];
        // The box of one rounded corner runs from its ellipse centre to the object's own corner. q
        // 0 and 1 are the top corners, 0 and 3 the left ones, matching the order of the centres.
        const LongRect cornerBox{Sat(std::min(cq.v, q < 2 ? dtl.v : dbr.v)), Sat(std::min(cq.h, q == 0 || q == 3 ? dtl.h : dbr.h)),
                                 Sat(std::max(cq.v, q < 2 ? dtl.v : dbr.v)), Sat(std::max(cq.h, q == 0 || q == 3 ? dtl.h : dbr.h))};
        if (!Meets(cornerBox, t.box)) continue;
        const long double lo = -180.0L + 90.0L * q;
        t.Ellipse(cq, rh, rv, lo, lo + 90.0L, 0, 0, false);
      }
      return;
    }
    case OBJ_OVAL:
      t.Ellipse(centre, width / 2, height / 2, -180.0L, 180.0L, 0, 0, false);
      return;
    case OBJ_ARC: {
      LongRect oval = b;
      HostArcOvalRect(h.param1, h.param2, &oval, 0);
      int start = 0, sweep = 0;
      ArcRange(h, &start, &sweep);
      const Dp oc{(static_cast<long double>(oval.top) + oval.bottom) / 2, (static_cast<long double>(oval.left) + oval.right) / 2};
      // With the arc flag set, InDegrees goes by start and sweep and ignores the two zero limits.
      t.Ellipse(oc, (static_cast<long double>(oval.right) - oval.left) / 2, (static_cast<long double>(oval.bottom) - oval.top) / 2,
                0, 0, start, sweep, true);
      return;
    }
    case OBJ_POLYGON:
    case OBJ_KIND_8:
    case OBJ_CURVE: {
      Points pts;
      if (kind != OBJ_KIND_8 && !ObjectPoints(n, h, &pts)) return;
      if (kind == OBJ_POLYGON && HostIsPointDataClosed(pts.list()) == 0) {
        for (int32_t i = 1; i < pts.count(); ++i) t.Line(pts.at(i), pts.at(i + 1));
        return;
      }
      if (kind != OBJ_CURVE) {
        const HostHandle curve = HostObjectToCurve(n);
        if (!curve) return;
        const bool read = ReadPoints(HostLockHandle(curve), HostGetHandleSize(curve), &pts);
        HostFreeHandle(curve);
        if (!read) return;
      }
      // Each segment carries its own four points, so the step is 4: segments start at points 1, 5,
      // 9 and so on, and an incomplete last one is left out.
      for (int32_t i = 1; i + 3 <= pts.count(); i += 4) {
        LongPt controls[4];
        for (int k = 0; k < 4; ++k) controls[k] = pts.at(i + k);
        t.Bezier(controls);
      }
      return;
    }
    default:
      return;
  }
}

// ---- Object snaps

void SnapObject(Context* c, uint8_t kind, int16_t value, int16_t n, const ObjectHeader& h, const LongRect& b, Fixed r) {
  // The kind is tested as stored, without BaseKind, unlike in TangentObject.
  const int base = h.kind;
  if (base == OBJ_TOOL) {
    if ((kind != kObjectCorners && kind != kObjectFractions) || h.owner == kDimensionOwner) return;
  } else if (base < OBJ_LINE || base > OBJ_CURVE) {
    return;
  }
  switch (kind) {
    case kObjectCorners:
    case kObjectFractions: {
      LongPt c1{}, c2{};
      if (!Corners(n, h, b, &c1, &c2)) return;
      if (kind == kObjectCorners) {
        Offer(c, c1, kind, r);
        Offer(c, c2, kind, r);
        return;
      }
      // A value of 4 offers the points at 1/4, 2/4 and 3/4 of the diagonal. Offer takes h and v
      // apart, so these serve as fractions of both width and height. The ends are not offered, and
      // a value below 2 gives nothing.
      for (int i = 1; i < value; ++i) Offer(c, Fraction(c1, c2, HostFixedRatio(static_cast<int16_t>(i), value)), kind, r);
      return;
    }
    case kAnchors: {
      if (base != OBJ_POLYGON && base != OBJ_CURVE) return;
      Points pts;
      if (!ObjectPoints(n, h, &pts) || pts.count() < 1) return;
      const int32_t step = base == OBJ_CURVE ? 4 : 1;
      // Closed data starts at its second anchor. Curves advance by 4, from one segment start to
      // the next.
      const int32_t first = HostIsPointDataClosed(pts.list()) != 0 ? 1 + step : 1;
      const bool selected = HostIsObjectSelected(n) != 0;
      auto offer = [&](int32_t i) {
        // In a selected object, points that are selected themselves are passed over; the remaining
        // ones still attract.
        if (selected && HostIsPointSelected(n, i) != 0) return;
        Offer(c, pts.at(i), kind, r);
      };
      int32_t last = 0;
      for (int32_t i = first; i <= pts.count(); i += step) {
        offer(i);
        last = i;
      }
      // The steps reach only the segment starts, so the end of a curve is added by hand. With 8
      // points in open data the loop offers 1 and 5, and this adds 8.
      if (base == OBJ_CURVE && last != pts.count() && pts.count() >= first) offer(pts.count());
      return;
    }
    case kPolygonFractions: {
      if (base != OBJ_POLYGON || value < 2) return;
      Points pts;
      if (!ObjectPoints(n, h, &pts)) return;
      for (int32_t s = 1; s < pts.count(); ++s) {
        for (int i = 1; i < value; ++i) Offer(c, Fraction(pts.at(s), pts.at(s + 1), HostFixedRatio(static_cast<int16_t>(i), value)), kind, r);
      }
      return;
    }
    case kObjectEdges: {
      const LongRect grown{Sat64(static_cast<int64_t>(b.top) - r), Sat64(static_cast<int64_t>(b.left) - r),
                           Sat64(static_cast<int64_t>(b.bottom) + r), Sat64(static_cast<int64_t>(b.right) + r)};
      const LongPt& p = c->point;
      // Bounds grown by the range rule out distant objects before the costlier outline search and
      // its host calls.
      if (p.v < grown.top || p.v > grown.bottom || p.h < grown.left || p.h > grown.right) return;
      LongPt q{};
      if (EdgePoint(n, h, b, p, &q)) Offer(c, q, kind, r);
      return;
    }
    default:
      return;
  }
}

// ---- The choice

struct Ranked {
  int32_t kind;
  int32_t dist;
  int which;  // 0 length, 1 angle, 2 h snap, 3 v snap
};

// Integer square root of a 64-bit square, in long double.
bool CircleOther(int64_t radius, int64_t along, Fixed centre, int side, Fixed* out) {
  const long double r2 = static_cast<long double>(radius) * radius, a2 = static_cast<long double>(along) * along;
  // When the snapped coordinate lies further from the source than the length, the circle never
  // reaches it. With radius 5, offset 3, centre 10 and side -1 the result is 10 - 4 = 6.
  if (r2 < a2) return false;
  *out = Sat(centre + side * std::sqrt(r2 - a2));
  return true;
}

}  // namespace

void InitContext(Context* c, const LongPt& point, const LongPt& source, bool hasSource) {
  *c = Context{};
  c->hValue = c->hDist = kFar;
  c->vValue = c->vDist = kFar;
  c->hKind = c->vKind = kNoKind;
  // -1 marks the absence of a second coordinate; Choose tests for it before it reports a feature.
  c->hOther = c->vOther = -1;
  c->point = point;
  c->source = source;
  // Without a source the angle and distance keep the Context's defaults, and Offer refuses line
  // kinds while sourceDist is not above zero.
  if (hasSource && !Same(source, kNoPoint)) {
    c->sourceAngle = Direction(source, point);
    c->sourceDist = HostLongPtDistance(&source, &point);
  }
  c->lengthValue = kFar;
  c->lengthDist = kFarLine;
  c->lengthKind = kNoKind;
  c->angleValue = kFar;
  c->angleDist = kFarLine;
  c->angleKind = kNoKind;
}

// Takes one candidate and keeps it only where it beats what the Context holds. The comparisons are
// strict, so on a tie the candidate offered first stays, and the order of entries and objects
// matters.
void Offer(Context* c, const LongPt& q, int kind, Fixed r) {
  if (IsSnap(kind)) {
    const int32_t dh = Gap(q.h, c->point.h), dv = Gap(q.v, c->point.v);
    if (kind != kObjectEdges) {
      // The axes are judged apart, so h may come from one object and v from another. The
      // candidate's other coordinate is kept too, so that the feedback can point at the feature
      // itself.
      if (dh < c->hDist) {
        c->hValue = q.h;
        c->hDist = dh;
        c->hKind = kind;
        c->hOther = q.v;
      }
      if (dv < c->vDist) {
        c->vValue = q.v;
        c->vDist = dv;
        c->vKind = kind;
        c->vOther = q.h;
      }
      return;
    }
    // Edges fill in only where the other snaps have not settled both axes. An edge point must win
    // on h and v together, since one coordinate of it alone would not lie on the outline.
    if (c->hDist <= r && c->vDist <= r) return;
    if (dh >= c->hDist || dv >= c->vDist || dh > r || dv > r) return;
    c->hValue = q.h;
    c->hDist = dh;
    c->hKind = kind;
    c->vValue = q.v;
    c->vDist = dv;
    c->vKind = kind;
    return;
  }
  if (!IsLine(kind) || c->sourceDist <= 0) return;
  const Fixed length = HostLongPtDistance(&c->source, &q);
  if (IsLengthKind(kind)) {
    // Only the lengths are compared here; the direction of q plays no part.
    const int32_t d = Gap(length, c->sourceDist);
    if (d < c->lengthDist) {
      c->lengthValue = length;
      c->lengthDist = d;
      c->lengthKind = kind;
    }
    return;
  }
  // A tangent point beyond the dragged point does not count; the points placed at the point's
  // own distance along a direction come back a raw unit or two long from the sine and cosine.
  if (kind == kTangent && static_cast<int64_t>(c->sourceDist) + kAlongSlack < length) return;
  const Fixed theta = Direction(c->source, q);
  // Both directions lie in -pi .. pi, so their difference spans two turns: it is wrapped into
  // (-pi, pi] on both sides, or a candidate just below -pi beside a point just below +pi would
  // look a whole turn away and be thrown to the mirror side of the source.
  int64_t f = static_cast<int64_t>(theta) - c->sourceAngle;
  while (f > kPi) f -= kTwoPi;
  while (f <= -kPi) f += kTwoPi;
  f = std::llabs(f);
  const Fixed turn = Sat64(f);
  // Shifting by 14 turns the 2.30 sine into 16.16. The product with the source distance is how far
  // the dragged point lies from the line through the source: at distance 100 and a turn of 30
  // degrees, 50.
  const Fixed sine = HostFractSine(turn) >> 14;
  const int32_t p = Gap(HostFixedMultiply(c->sourceDist, sine), 0);
  if (p < c->angleDist && (kind != kTangent || turn < kQuarterPi)) {
    // The guide runs through the source both ways. A candidate at 170 degrees beside a point at 0
    // is only 10 degrees off the line, so half a circle is added and the result stays on the
    // point's side. Tangents are not mirrored.
    c->angleValue = turn > kQuarterPi ? Sat64(static_cast<int64_t>(theta) + kPi) : theta;
    c->angleDist = p;
    c->angleKind = kind;
  }
}

// Builds the one point that meets the constraint exactly and lets Offer judge its distance. The
// lengths keep the current direction and the angles the current distance, which is why both parts
// can later be joined in Choose.
void ApplyLineConstraint(Context* c, uint8_t kind, int16_t value, Fixed r) {
  const LongPt s = c->source, p = c->point;
  const Fixed sd = c->sourceDist, sa = c->sourceAngle;
  LongPt q{};
  switch (kind) {
    case kHorizontal:
      q = LongPt{s.v, p.h};
      break;
    case kVertical:
      q = LongPt{p.v, s.h};
      break;
    case kDiagonal: {
      // v grows downward, so equal signs mean down-right (45) or up-left (-135), and differing
      // signs down-left (135) or up-right (-45). A zero difference counts as positive.
      const bool sameSign = (static_cast<int64_t>(p.v) - s.v < 0) == (static_cast<int64_t>(p.h) - s.h < 0);
      const int deg = sameSign ? (p.h >= s.h ? 45 : -135) : (p.h < s.h ? 135 : -45);
      q = Along(s, sd, Radians(deg));
      break;
    }
    case kAngle:
      q = Along(s, sd, Radians(value));
      break;
    case kMultipleAngles: {
      // A step of 0 has no multiples: the entry offers nothing.
      if (value == 0) return;
      const int32_t a = value;
      int32_t d = HostFixedMultiply(sa, kDegreesPerRadian) / 65536;
      // The angle gets the sign of the step first, as the remainder would otherwise round the
      // wrong way. For a step of 45 and an angle of -50: 310, plus 22 is 332, minus the remainder
      // 17 is 315, the same direction as -45.
      if (d < 0 && a > 0) d += 360;
      if (d > 0 && a < 0) d -= 360;
      d += a >> 1;
      d -= d % a;
      q = Along(s, sd, Radians(d));
      break;
    }
    case kLength:
      q = Along(s, Sat64(static_cast<int64_t>(value) * 65536), sa);
      break;
    case kMultipleLengths: {
      if (value == 0) return;
      const int64_t step = static_cast<int64_t>(value) * (65536 / kLengthStepScale);
      // Adding half a step rounds to the nearest multiple: with a step of 10 units and a distance
      // of 17, (17 + 5) / 10 = 2 and the length becomes 20.
      const int64_t n = (sd + step / 2) / step;
      q = Along(s, Sat64(n * step), sa);
      break;
    }
    default:
      return;
  }
  Offer(c, q, kind, r);
}

void ApplyObjectSnap(Context* c, uint8_t kind, int16_t value, const Reach& reach) {
  Scan(c->point, reach.within, [&](int16_t n, const ObjectHeader& h, const LongRect& b) { SnapObject(c, kind, value, n, h, b, reach.range); });
}

void ApplyTangents(Context* c, const Reach& reach) {
  // With the point on its source there is no direction to compare, and Offer would refuse each
  // candidate anyway.
  if (c->sourceDist <= 0) return;
  TangentScan t{c, reach.range, LongRect{std::min<Fixed>(c->source.v, c->point.v), std::min<Fixed>(c->source.h, c->point.h),
                                         std::max<Fixed>(c->source.v, c->point.v), std::max<Fixed>(c->source.h, c->point.h)}};
  Scan(c->point, reach.within, [&](int16_t n, const ObjectHeader& h, const LongRect& b) { TangentObject(t, n, h, b); });
}

// Turns the best candidates into one final point. With corners given, the snaps come from them and
// the line constraints from main. It changes no Context passed in; the work is done on the copy m.
Choice Choose(const Context& main, const Context* corners, Fixed r) {
  Context m = main;
  const LongPt p = main.point;
  // The snap features as found (for the feedback), and the snaps as values for the main point:
  // with a dragged object the nearer corner per axis, its offset carried to the point.
  LongPt featureH{m.hOther, m.hValue}, featureV{m.vValue, m.vOther};
  if (corners) {
    const Context& ch = corners[0].hDist <= corners[1].hDist ? corners[0] : corners[1];
    const Context& cv = corners[0].vDist <= corners[1].vDist ? corners[0] : corners[1];
    m.hKind = ch.hKind;
    m.hDist = ch.hDist;
    m.hOther = ch.hOther;
    // The corner's shift is carried over to the point: a corner at 40 that snaps to 42 moves a
    // point at 100 to 102. An empty slot keeps its large start value and is not shifted.
    m.hValue = ch.hKind == kNoKind ? ch.hValue : Sat64(static_cast<int64_t>(p.h) + ch.hValue - ch.point.h);
    m.vKind = cv.vKind;
    m.vDist = cv.vDist;
    m.vOther = cv.vOther;
    m.vValue = cv.vKind == kNoKind ? cv.vValue : Sat64(static_cast<int64_t>(p.v) + cv.vValue - cv.point.v);
    featureH = LongPt{ch.hOther, ch.hValue};
    featureV = LongPt{cv.vValue, cv.vOther};
  }
  std::array<Ranked, 4> list{Ranked{m.lengthKind, m.lengthDist, 0}, Ranked{m.angleKind, m.angleDist, 1},
                             Ranked{m.hKind, m.hDist, 2}, Ranked{m.vKind, m.vDist, 3}};
  for (Ranked& e : list) {
    if (e.dist > r) e.kind = kNoKind;
  }
  // Only the two nearest entries are considered further. The sort is stable, so on equal distances
  // length comes before angle, then h, then v.
  std::stable_sort(list.begin(), list.end(), [](const Ranked& a, const Ranked& b) { return a.dist < b.dist; });
  Ranked first = list[0], second = list[1];
  // An edge snap holds only when both nearest entries are edges. Beside an edge, a line constraint
  // in first place goes on alone, while a snap in first place is dropped and the point stays put.
  if ((first.kind == kObjectEdges || second.kind == kObjectEdges) && first.kind != second.kind) {
    second.kind = kNoKind;
    if (IsSnap(first.kind)) first.kind = kNoKind;
  }
  Choice out;
  out.point = p;
  out.first = first.kind;
  out.second = second.kind;
  if (first.kind == kNoKind) return out;
  const LongPt s = m.source;
  auto finish = [&](const LongPt& q, int32_t shown) {
    out.point = q;
    out.changed = !Same(q, p);
    out.shown = shown;
  };
  if (IsSnap(first.kind) && (IsSnap(second.kind) || second.kind == kNoKind)) {
    // An axis without a snap in range keeps the point's own coordinate, and its record is left as
    // it was.
    const bool snapH = m.hKind != kNoKind && m.hDist <= r, snapV = m.vKind != kNoKind && m.vDist <= r;
    finish(LongPt{snapV ? m.vValue : p.v, snapH ? m.hValue : p.h}, first.kind);
    out.records[0] = out.point;
    if (snapH && m.hOther != -1) out.records[1] = featureH;
    if (snapV && m.vOther != -1) out.records[2] = featureV;
    return out;
  }
  if (IsLine(first.kind) && (IsLine(second.kind) || second.kind == kNoKind)) {
    LongPt q = p;
    // When both parts are in range they are joined exactly, for instance 20 units at 45 degrees.
    // Otherwise the missing part is taken from the dragged point.
    if (m.lengthDist <= r && m.angleDist <= r) {
      q = Along(s, m.lengthValue, m.angleValue);
    } else if (m.lengthDist <= r) {
      q = Along(s, m.lengthValue, m.sourceAngle);
    } else if (m.angleDist <= r) {
      q = Along(s, m.sourceDist, m.angleValue);
    }
    finish(q, first.kind);
    if (out.changed) {
      out.records[0] = q;
      out.records[1] = s;
    }
    return out;
  }
  // One line constraint and one object snap.
  const Ranked line = IsLine(first.kind) ? first : second;
  const Ranked snap = IsLine(first.kind) ? second : first;
  bool alongH = snap.which == 2;
  // A horizontal line has a fixed v, so a snap on v could not cross it at one place; a snap on h
  // can. The vertical case is the reverse. This overrides the nearer snap when the fitting one is
  // in range.
  if (line.kind == kHorizontal && m.hKind != kNoKind && m.hDist <= r) alongH = true;
  if (line.kind == kVertical && m.vKind != kNoKind && m.vDist <= r) alongH = false;
  const int32_t snapKind = alongH ? m.hKind : m.vKind;
  LongPt q = p;
  bool crossed = false;
  Fixed other = 0;
  if (alongH) {
    q.h = m.hValue;
  } else {
    q.v = m.vValue;
  }
  if (line.which == 0) {
    // A circle around the source meets the snapped coordinate in two points; the one on the
    // dragged point's side is taken.
    const int side = alongH ? (p.v < s.v ? -1 : 1) : (p.h < s.h ? -1 : 1);
    crossed = alongH ? CircleOther(m.lengthValue, static_cast<int64_t>(q.h) - s.h, s.v, side, &other)
                     : CircleOther(m.lengthValue, static_cast<int64_t>(q.v) - s.v, s.h, side, &other);
  } else {
    const long double cosine = HostFractCosine(m.angleValue) / 1073741824.0L, sine = HostFractSine(m.angleValue) / 1073741824.0L;
    // A line parallel to the snapped coordinate never crosses it, and the division would fail, so
    // only the snap is applied then.
    if (alongH && cosine != 0) {
      other = Sat(s.v + (static_cast<long double>(q.h) - s.h) * sine / cosine);
      crossed = true;
    } else if (!alongH && sine != 0) {
      other = Sat(s.h + (static_cast<long double>(q.v) - s.v) * cosine / sine);
      crossed = true;
    }
  }
  // At a flat angle the crossing can lie far away. Beyond the range it is given up, and the point
  // follows the snap alone, with the snap's kind as the one shown.
  if (crossed && Gap(other, alongH ? p.v : p.h) > r) crossed = false;
  if (crossed) {
    if (alongH) {
      q.v = other;
    } else {
      q.h = other;
    }
  }
  finish(q, crossed ? line.kind : snapKind);
  out.records[0] = q;
  out.records[1] = alongH ? featureH : featureV;
  if (crossed) out.records[2] = s;
  return out;
}

namespace {

bool Run(const SettingsHeader& settings, const Entry* entries, const uint16_t* cursors, LongPt* point,
         const LongPt* given, bool asked) {
  // The settings hold 16.16 pixels. The whole part is cut to what 16 bits can carry and then
  // converted, so the reach on the drawing comes from a distance on the screen.
  const Reach reach{HostPixelsToDocH(static_cast<int16_t>(std::clamp(settings.range >> 16, 0, 32767))),
                    HostPixelsToDocH(static_cast<int16_t>(std::clamp(settings.within >> 16, 0, 32767)))};
  LongPt source = given ? *given : kNoPoint;
  const bool hasSource = (asked ? HostCall721(&source) != 0 : given != nullptr) && !Same(source, kNoPoint);
  const bool objectSnaps = HostTestState722() == 0;
  Context main{};
  InitContext(&main, *point, source, hasSource);

  // An object being dragged: its bounds where the point takes them, a context per corner.
  const bool dragged = HostGetValueShort(HV_156) != 0;
  Context corners[2]{};
  if (dragged) {
    LongRect b{};
    LongPt grab{};
    HostGetSetValue(HV_295, &b, kValueGet);
    HostGetSetValue(HV_296, &grab, kValueGet);
    // The bounds are shifted by how far the point has moved from the grab position, which gives
    // the place the object would have now.
    const int64_t dv = static_cast<int64_t>(point->v) - grab.v, dh = static_cast<int64_t>(point->h) - grab.h;
    int64_t top = b.top + dv, left = b.left + dh, bottom = b.bottom + dv, right = b.right + dh;
    if (HostCountSelected() == 1) {
      const int16_t only = HostGetListItem(kSelectionObject, 0);
      const ObjectHeader* h = HostGetObjectHeader(only);
      LongPt a{}, e{};
      if (h && (h->kind == OBJ_LINE || h->kind == OBJ_LINE + 100) && LineEnds(only, *h, &a, &e)) {
        // A line's bounds take its pen; the corners that snap are those of its two ends.
        LongRect ends{}, lineBounds{};
        HostPointsToRect(&a, &e, &ends);
        HostGetObjectBounds(&lineBounds, only);
        // The difference between ends and bounds is applied per side: with an end at left 10 and
        // bounds at left 8, the left corner moves 2 inward.
        top += static_cast<int64_t>(ends.top) - lineBounds.top;
        left += static_cast<int64_t>(ends.left) - lineBounds.left;
        bottom += static_cast<int64_t>(ends.bottom) - lineBounds.bottom;
        right += static_cast<int64_t>(ends.right) - lineBounds.right;
      }
    }
    InitContext(&corners[0], LongPt{Sat64(top), Sat64(left)}, source, hasSource);
    // The far corner is taken one raw unit inside the bounds on both axes.
    InitContext(&corners[1], LongPt{Sat64(bottom - 1), Sat64(right - 1)}, source, hasSource);
  }

  for (int i = 0; i < settings.count; ++i) {
    const Entry e = entries[i];
    const uint8_t kind = KindOf(e);
    const bool line = IsLine(kind), snap = IsSnap(kind);
    if (!IsActive(e) || (!line && !snap)) continue;
    // Without a source only the object snaps can work. When HostTestState722 is non-zero it is the
    // other way round and only the line constraints remain.
    if (!hasSource && !snap) continue;
    if (!objectSnaps && !line) continue;
    if (dragged) {
      if (snap) {
        ApplyObjectSnap(&corners[0], kind, e.value, reach);
        ApplyObjectSnap(&corners[1], kind, e.value, reach);
      } else if (kind <= kMultipleAngles) {
        ApplyLineConstraint(&main, kind, e.value, reach.range);
      }
    } else if (snap) {
      ApplyObjectSnap(&main, kind, e.value, reach);
    } else if (kind == kTangent) {
      ApplyTangents(&main, reach);
    } else {
      ApplyLineConstraint(&main, kind, e.value, reach.range);
    }
  }

  const Choice choice = Choose(main, dragged ? corners : nullptr, reach.range);
  if (choice.changed) *point = choice.point;
  // This also runs when nothing was chosen, and the host then gets the records as Choice sets them
  // up at first.
  if (settings.sourceLines) HostShowFeedback(&choice.records[0], &choice.records[1], &choice.records[2]);
  if (settings.smartPointers) {
    if (choice.shown == kNoKind) {
      HostClearFeedback();
    } else {
      int32_t kind = choice.shown;
      // While the host's create flag is set, the second constraint decides the cursor if there is
      // one; the point itself is not affected.
      if (HostQueryCreateFlag() != 0 && choice.second != kNoKind) kind = choice.second;
      const int picture = PictureIndex(static_cast<uint8_t>(kind));
      if (picture >= 0 && cursors) HostCall719(cursors[picture]);
    }
  }
  return choice.changed;
}

}  // namespace

bool TrackPoint(const SettingsHeader& settings, const Entry* entries, int activeCount, const uint16_t* cursors,
                LongPt* point) {
  if (!point || activeCount < 1 || !settings.on) return false;
  // Here both the cursor feedback and the guide lines are reset, so nothing from an earlier call
  // stays on the screen while tracking is suspended.
  if (HostTestState489() != 0 || HostIsShiftDown() != 0 || HostTestState720() == 0) {
    HostClearFeedback();
    HostShowFeedback(&kNoPoint, &kNoPoint, &kNoPoint);
    return false;
  }
  if (GetAsyncKeyState(VK_CONTROL) != 0) {
    HostClearFeedback();
    return false;
  }
  return Run(settings, entries, cursors, point, nullptr, true);
}

bool Bend(const SettingsHeader& settings, const Entry* entries, const uint16_t* cursors, LongPt* point,
          const LongPt* source) {
  // None of TrackPoint's checks on keys, host state or the on switch apply here. A null source is
  // allowed and leaves only the object snaps.
  return point && Run(settings, entries, cursors, point, source, false);
}

}  // namespace cursaid
