/*
 * Computes the lines that run parallel to a skeleton path and draws them, measures them or returns
 * their outline. DrawStored and StoredOutline restore stored fractions to document points and hand
 * them to the Engine, which shifts each skeleton segment sideways by a line's offset and joins
 * neighbours at their mitre. The Engine carries the selected pen and the growing bounds from call
 * to call, so bounds are reset before each measurement. Shifting a segment also selects that
 * line's pen, so drawing code selects its pen again afterwards. Without a draw table the same
 * geometry runs and nothing is drawn.
 */
#include "twinline_geom.h"

#include <algorithm>
#include <cstring>

#include "host/pen.h"
#include "host/services.h"

namespace twinline {
namespace {

bool Same(const LongPt& a, const LongPt& b) { return a.v == b.v && a.h == b.h; }

// Accepts the ends in either order, so a segment running up or left still gives an ordered
// rectangle, which Grow needs.
LongRect Spanned(LongPt a, LongPt b) {
  Fixed av = a.v, ah = a.h, bv = b.v, bh = b.h;
  return LongRect{std::min(av, bv), std::min(ah, bh), std::max(av, bv), std::max(ah, bh)};
}

// Moves a point to the middle of the pen, which extends down and right of it: a pen 2.0 wide and
// 4.0 high moves the point 1.0 right and 2.0 down.
LongPt HalfPenMoved(const LongPt& p, const LineRecord& line) {
  return LongPt{AddClamped(p.v, line.penHeight >> 1), AddClamped(p.h, line.penWidth >> 1)};
}

// Tells where x lies as seen from y: 1 right and below, 2 right and above, 3 left and below, 4
// left and above. Ties count as right and as below, so equal points give 1.
int Quadrant(const LongPt& x, const LongPt& y) {
  if (x.h >= y.h) return x.v >= y.v ? 1 : 2;
  return x.v >= y.v ? 3 : 4;
}

// A point list in `buffer`: the 8-byte head with the count at +4, then the points.
PointList* ListIn(std::vector<uint8_t>* buffer, const std::vector<LongPt>& pts) {
  // The list returned points into this buffer, so the next call on the same buffer invalidates it.
  // Callers pass it straight to a draw call and keep no copy.
  buffer->assign(8 + 8 * pts.size(), 0);
  auto* list = reinterpret_cast<PointList*>(buffer->data());
  list->count = static_cast<int32_t>(pts.size());
  if (!pts.empty()) std::memcpy(list->Points(), pts.data(), 8 * pts.size());
  return list;
}

// The caller owns the handle; 0 means the allocation failed.
HostHandle NewList(const std::vector<LongPt>& pts) {
  HostHandle h = HostAllocHandle(static_cast<int32_t>(8 + 8 * pts.size()), kHandleRelocatable);
  if (!h) return 0;
  auto* list = static_cast<PointList*>(HostLockHandle(h));
  std::memset(list, 0, 8);
  list->count = static_cast<int32_t>(pts.size());
  if (!pts.empty()) std::memcpy(list->Points(), pts.data(), 8 * pts.size());
  return h;
}

// The points of a point-list handle, checked against the block's size.
bool ListPoints(HostHandle h, std::vector<LongPt>* out) {
  auto* list = static_cast<const PointList*>(HostLockHandle(h));
  int32_t size = HostGetHandleSize(h);
  // The order of the tests matters: the count is read only once the 8-byte head is known to fit,
  // and a negative count is refused before a size is worked out from it.
  if (!list || size < 8 || list->count < 0 || PointListSize(list->count) > size) return false;
  out->assign(list->Points(), list->Points() + list->count);
  return true;
}

bool Closed(int kind) { return kind == kClosedPolygon || kind == kClosedCurve; }

}  // namespace

// Gives the indices i - 1 to i + 3, wrapped on a closed path and held at the ends on an open one.
// For n = 4 and i = 0 that is 3, 0, 1, 2, 3 closed and 0, 0, 1, 2, 3 open. The repeated index
// makes a segment of no length, which MitreOf takes as the end of the path. n must be at least 1.
Window VertexWindow(int i, int n, bool closed) {
  Window w{};
  for (int k = 0; k < 5; ++k) {
    int j = i - 1 + k;
    // In C++ -1 % n is -1, so n is added before the second remainder.
    w.w[k] = closed ? ((j % n) + n) % n : std::clamp(j, 0, n - 1);
  }
  return w;
}

// One window for each segment: a closed path has an extra one back to its start, and a single open
// point has none.
int WindowCount(int n, bool closed) { return closed ? n : std::max(0, n - 1); }

// Classifies the turn at F, between its neighbours L and G, for DrawPolygon's choice of half-pen
// shift. If F lies in different quadrants as seen from L and from G, the one from L is the answer.
// With (v, h) points L (0, 0), F (10, 10) and G (2, 5) both are 1; the line through F and G is at
// h 3.75 at L's height, L lies left of it, and the result is 2.
int DirectionClass(const LongPt& L, const LongPt& F, const LongPt& G) {
  int e = Quadrant(F, L);
  if (e != Quadrant(F, G)) return e;
  int g = Quadrant(G, L);
  if (e == 3 || e == 4) return g;
  int f = e == 1 ? 1 : 3;
  // With F and G on one horizontal the line through them has no h at L.v: L is then not taken
  // to lie to its left (docs/twinline.md).
  bool left = false;
  if (F.v != G.v) {
    // Long double holds the product of two coordinate differences, which would not fit in 32 bits.
    long double hAt = static_cast<long double>(F.h) +
                      (static_cast<long double>(L.v) - F.v) * (static_cast<long double>(G.h) - F.h) /
                          (static_cast<long double>(G.v) - F.v);
    left = L.h < hAt;
  }
  return g == f && left ? 2 : g;
}

// Equal h gives the marker kVerticalSlope instead of a division by zero, also for a segment of no
// length. OffsetSegmentAlong and Mitre compare against that marker before using a slope as a
// number.
Fixed Engine::Slope(const LongPt& a, const LongPt& b) {
  if (b.h == a.h) return kVerticalSlope;
  return HostFixedDivide(Sub(b.v, a.v), Sub(b.h, a.h));
}

// The pen sizes and their halves are recorded even without a draw table.
void Engine::SelectPen(const LineRecord& line) {
  if (table_) {
    DrawProc<DP_SET_PEN_ATTRS>(table_)(static_cast<int16_t>(line.penPattern), &line.foreColor, &line.backColor);
    DrawProc<DP_SET_PEN_SIZE>(table_)(line.penWidth, line.penHeight);
  }
  penWidth = line.penWidth;
  penHeight = line.penHeight;
  halfWidth = line.penWidth >> 1;
  halfHeight = line.penHeight >> 1;
}

void Engine::OffsetSegment(const LineRecord& line, LongPt* a, LongPt* b) {
  OffsetSegmentAlong(line, a, b, Slope(*a, *b));
}

void Engine::OffsetSegmentAlong(const LineRecord& line, LongPt* a, LongPt* b, Fixed s) {
  SelectPen(line);
  // A segment running left, or straight up, has its offset negated, so a line keeps to the same
  // hand of the path when the path turns back. With side 1 and offset 5, a segment going down
  // moves to h + 5 and one going up to h - 5. Setting reshape turns this off.
  bool reversed = b->h < a->h || (b->h == a->h && b->v < a->v);
  Fixed d = line.offset;
  if (reversed && !reshape) d = Neg(d);
  Fixed dh, dv;
  if (s == kVerticalSlope) {
    dh = d;
    dv = 0;
  } else {
    // The direction (s, -1) is perpendicular to a segment of slope s; the cosine and sine of its
    // angle split the offset into its h and v parts.
    Fixed theta = HostFixedAtan2(s, -kFixedOne);
    dh = HostFractMultiply(d, HostFractCosine(theta));
    dv = HostFractMultiply(d, HostFractSine(theta));
  }
  if (line.side == 0) {
    dh = Neg(dh);
    dv = Neg(dv);
  }
  // Both ends get the same shift, so the segment stays parallel unless an end stops at the edge of
  // the coordinate range.
  a->h = AddClamped(a->h, dh);
  b->h = AddClamped(b->h, dh);
  a->v = AddClamped(a->v, dv);
  b->v = AddClamped(b->v, dv);
}

// Intersects the line through p with slope m1 and the line through s with slope m2; r supplies the
// h of a vertical second line. Slope 1 with b1 = 0 and slope -1 with b2 = 10 meet at h = (0 - 10)
// / (-1 - 1) = 5, v = 5.
void Engine::Mitre(const LongPt& p, Fixed m1, const LongPt& s, const LongPt& r, Fixed m2, LongPt* end1,
                   LongPt* start2) {
  // Parallel lines have no single meeting point and would make M2 - M1 zero, so the caller's moved
  // ends stay as they were.
  if (m1 == m2) return;
  long double M1 = HostFixedToReal(m1), M2 = HostFixedToReal(m2);
  long double pv = HostFixedToReal(p.v), ph = HostFixedToReal(p.h);
  long double b1 = pv - M1 * ph;
  long double b2 = HostFixedToReal(s.v) - M2 * HostFixedToReal(s.h);
  long double h, v;
  // A vertical line has no v = M * h + b form: its h is known, and v comes from the other line.
  if (m1 == kVerticalSlope) {
    h = ph;
    v = M2 * h + b2;
  } else if (m2 == kVerticalSlope) {
    h = HostFixedToReal(r.h);
    v = M1 * h + b1;
  } else {
    h = (b1 - b2) / (M2 - M1);
    v = M1 * h + b1;
  }
  // A near-parallel turn throws the point far out on either axis and either way: keep it inside
  // the range a Fixed holds.
  h = std::clamp(h, -kMitreLimit, kMitreLimit);
  v = std::clamp(v, -kMitreLimit, kMitreLimit);
  LongPt m{HostRealToFixed(v), HostRealToFixed(h)};
  *end1 = m;
  *start2 = m;
}

// Keeps the slope of the unmoved segment, so rounding or clamping of the moved ends cannot tilt
// the line Mitre works with.
Engine::MovedSegment Engine::Moved(const LineRecord& line, const LongPt& from, const LongPt& to) {
  MovedSegment m{Slope(from, to), from, to};
  OffsetSegmentAlong(line, &m.a, &m.b, m.slope);
  return m;
}

// A segment of no length has no direction to intersect. At the start of an open path the answer is
// the second segment's moved start, at its end the first segment's moved end.
LongPt Engine::MitreOf(const MovedSegment& first, const MovedSegment& second) {
  LongPt a1 = first.a, b1 = first.b, a2 = second.a, b2 = second.b;
  if (Same(a1, b1)) return a2;
  if (Same(a2, b2)) return b1;
  Mitre(a1, first.slope, b2, a2, second.slope, &b1, &a2);
  return a2;
}

LongPt Engine::MitreAtVertex(const LineRecord& line, const LongPt& p0, const LongPt& p1, const LongPt& p2) {
  const MovedSegment first = Moved(line, p0, p1);
  return MitreOf(first, Moved(line, p1, p2));
}

// Gives one point for each vertex and does not repeat the first on a closed path; callers that
// need the loop closed append it.
void Engine::OffsetPolyline(const LineRecord& line, const LongPt* pts, int n, bool closed, std::vector<LongPt>* out) {
  out->clear();
  out->reserve(static_cast<size_t>(n) + 1);
  // Neighbouring vertices share a segment: each segment is moved once, and the mitre at a vertex
  // joins the moved segments before and after it, as MitreAtVertex does, point for point.
  MovedSegment before{};
  // No window holds index -1, so the first vertex always computes its own segment before.
  int beforeFrom = -1, beforeTo = -1;
  for (int i = 0; i < n; ++i) {
    Window w = VertexWindow(i, n, closed);
    if (w.w[0] != beforeFrom || w.w[1] != beforeTo) before = Moved(line, pts[w.w[0]], pts[w.w[1]]);
    const MovedSegment after = Moved(line, pts[w.w[1]], pts[w.w[2]]);
    out->push_back(MitreOf(before, after));
    before = after;
    beforeFrom = w.w[1];
    beforeTo = w.w[2];
  }
}

void Engine::DrawSegment(const LineRecord& line, const LongPt& a, const LongPt& b) {
  if (!table_) return;
  SetDash(line);
  DrawProc<DP_LINE>(table_)(&a, &b);
}

// Needs a draw table, which callers check first. Solid lines switch the dash mode off explicitly,
// so an earlier line's dashes do not carry over.
void Engine::SetDash(const LineRecord& line) {
  if (line.dash.count != 0) {
    DrawProc<DP_SET_DASH_MODE>(table_)(1);
    DrawProc<DP_SET_DASH_PHASE>(table_)(0);
    DrawProc<DP_SET_DASH>(table_)(&line.dash);
  } else {
    DrawProc<DP_SET_DASH_MODE>(table_)(0);
  }
}

void Engine::Grow(const LongRect& r) {
  // The first rectangle replaces the old bounds instead of joining them, so earlier contents
  // cannot widen the result.
  if (!boundsSet) {
    bounds = r;
    boundsSet = true;
    return;
  }
  bounds.top = std::min(bounds.top, r.top);
  bounds.left = std::min(bounds.left, r.left);
  bounds.bottom = std::max(bounds.bottom, r.bottom);
  bounds.right = std::max(bounds.right, r.right);
}

// The extra amounts make room for the pen, which reaches down and right from the path.
void Engine::GrowSegment(const LongPt& a, const LongPt& b, Fixed bottomGrow, Fixed rightGrow, Fixed topRaise) {
  LongRect r = Spanned(a, b);
  r.bottom = AddClamped(r.bottom, bottomGrow);
  r.right = AddClamped(r.right, rightGrow);
  r.top = SubClamped(r.top, topRaise);
  Grow(r);
}

void Engine::FillBand(int16_t object, const std::vector<LongPt>& points) {
  if (!table_ || object <= 0) return;
  const ObjectHeader* header = HostGetObjectHeader(object);
  if (!header || header->fillPattern == 0) return;
  ColorRecord fore{}, back{};
  HostGetObjectForeColor(object, &fore);
  HostGetObjectBackColor(object, &back);
  DrawProc<DP_SET_FILL_ATTRS>(table_)(header->fillPattern, &fore, &back);
  DrawProc<DP_POLYGON>(table_)(kDrawFill, ListIn(&listBuffer_, points));
}

// Both caps take the pen and dash of the last line, whatever the first line uses.
void Engine::DrawCap(const DataView& data, const LongPt& first, const LongPt& last) {
  const LineRecord& line = data.lines[data.lineCount - 1];
  SelectPen(line);
  DrawSegment(line, first, last);
}

void Engine::DrawTwoPoint(const DataView& data, const LongPt& a, const LongPt& b, int16_t object) {
  int n = data.lineCount;
  // The band between the outer lines is filled first, so the lines are drawn over it.
  // OffsetSegment changes its points in place, hence the copies.
  if (object > 0 && HostGetValueShort(HV_312) == 0) {
    LongPt fa = a, fb = b, la = a, lb = b;
    OffsetSegment(data.lines[0], &fa, &fb);
    OffsetSegment(data.lines[n - 1], &la, &lb);
    FillBand(object, {fa, fb, lb, la, fa});
  }
  ResetBounds();
  for (int i = 0; i < n; ++i) {
    LineRecord& line = data.lines[i];
    LongPt s = a, e = b;
    OffsetSegment(line, &s, &e);
    DrawSegment(line, s, e);
    // The computed ends are written back into the data block, and the caps below read them, so
    // this loop must come first.
    line.lastStart = s;
    line.lastEnd = e;
    GrowSegment(s, e, 0, 0, 0);
  }
  if (data.header->endCaps) {
    DrawCap(data, data.lines[0].lastStart, data.lines[n - 1].lastStart);
    DrawCap(data, data.lines[0].lastEnd, data.lines[n - 1].lastEnd);
  }
}

// Needs at least one point, as pts[n - 1] is read at once; DrawStored sends blocks with no points
// to DrawTwoPoint.
void Engine::DrawPolygon(const DataView& data, const LongPt* pts, int16_t object) {
  int n = data.pointCount, lines = data.lineCount;
  bool closed = data.kind == kClosedPolygon;
  bool bands = object > 0 && HostGetValueShort(HV_312) == 0;
  if (bands) {
    const ObjectHeader* header = HostGetObjectHeader(object);
    bands = header && header->fillPattern != 0;
  }
  int cls = DirectionClass(pts[n - 1], pts[0], pts[std::min(1, n - 1)]);
  std::vector<LongPt> m1(lines), m2(lines), m3(lines), band;
  // Fills the strip along one segment: across all lines at one vertex, then back in reverse at the
  // other. Two lines give from0, from1, to1, to0, which does not cross itself as from0, from1,
  // to0, to1 would.
  auto paint = [&](const std::vector<LongPt>& from, const std::vector<LongPt>& to, int fromVertex, int toVertex,
                   bool moveFrom, bool moveTo) {
    // A band over a skeleton segment of no length covers nothing.
    if (Same(pts[fromVertex], pts[toVertex])) return;
    band.clear();
    auto moved = [&](const LongPt& p, const LineRecord& line, bool move) {
      if (!move) return p;
      LongPt q = p;
      // Class 1 leaves the corner alone, 2 shifts it down, 3 right and 4 both ways. Only corners
      // at the first vertex are moved, including where the last band of a closed path returns to
      // it.
      if (cls == 2 || cls == 4) q.v = AddClamped(q.v, line.penHeight >> 1);
      if (cls == 3 || cls == 4) q.h = AddClamped(q.h, line.penWidth >> 1);
      return q;
    };
    for (int k = 0; k < lines; ++k) band.push_back(moved(from[k], data.lines[k], moveFrom));
    for (int k = lines - 1; k >= 0; --k) band.push_back(moved(to[k], data.lines[k], moveTo));
    FillBand(object, band);
  };
  ResetBounds();
  int windows = WindowCount(n, closed);
  for (int i = 0; i < windows; ++i) {
    Window w = VertexWindow(i, n, closed);
    for (int k = 0; k < lines; ++k) {
      const LineRecord& line = data.lines[k];
      // m1, m2 and m3 are the joins at three successive vertices: the current segment runs from m1
      // to m2, and m3 ends the one after it.
      m1[k] = MitreAtVertex(line, pts[w.w[0]], pts[w.w[1]], pts[w.w[2]]);
      m2[k] = MitreAtVertex(line, pts[w.w[1]], pts[w.w[2]], pts[w.w[3]]);
      m3[k] = MitreAtVertex(line, pts[w.w[2]], pts[w.w[3]], pts[w.w[4]]);
    }
    if (bands) {
      // Bands run one segment ahead of the lines, so the next band is down before the current
      // lines are drawn. A closed path of 4 points fills segments 0 and 1 at i = 0, 2 at i = 1, 3
      // at i = 2 and none at i = 3.
      if (i == 0) {
        paint(m1, m2, w.w[1], w.w[2], true, false);
        paint(m2, m3, w.w[2], w.w[3], false, closed && n - 2 == 0);
      } else if (i < n - 1 && !(!closed && i == n - 2)) {
        paint(m2, m3, w.w[2], w.w[3], false, closed && i == n - 2);
      }
    }
    for (int k = 0; k < lines; ++k) {
      const LineRecord& line = data.lines[k];
      // The mitres above left the last line's pen selected, so each line selects its own again.
      SelectPen(line);
      DrawSegment(line, m1[k], m2[k]);
      GrowSegment(m1[k], m2[k], line.penHeight, line.penWidth, 0);
    }
    // Only open paths have ends to cap; with two points both caps fall in the same pass.
    if (!closed && data.header->endCaps) {
      if (i == 0) DrawCap(data, m1[0], m1[lines - 1]);
      if (i == n - 2) DrawCap(data, m2[0], m2[lines - 1]);
    }
  }
}

// Smooths each offset polyline separately. No band is filled and bounds is left as it was.
void Engine::DrawCurve(const DataView& data, const LongPt* pts) {
  int n = data.pointCount, lines = data.lineCount;
  bool closed = data.kind == kClosedCurve;
  std::vector<LongPt> poly, firstLine, lastLine;
  for (int k = 0; k < lines; ++k) {
    const LineRecord& line = data.lines[k];
    OffsetPolyline(line, pts, n, closed, &poly);
    // Repeating the first vertex closes the loop.
    if (closed) poly.push_back(poly.front());
    if (k == 0) firstLine = poly;
    if (k == lines - 1) lastLine = poly;
    SelectPen(line);
    if (!table_) continue;
    SetDash(line);
    DrawProc<DP_SMOOTH_POLY>(table_)(1, ListIn(&listBuffer_, poly));
  }
  if (!closed && data.header->endCaps && !firstLine.empty()) {
    DrawCap(data, firstLine.front(), lastLine.front());
    DrawCap(data, firstLine.back(), lastLine.back());
  }
}

// The largest offset and the largest pen side may come from different lines, so the sum is an
// upper estimate: offsets 8 and 3 with pens up to 2 give 10.
Fixed Reach(const DataView& data) {
  Fixed offset = 0, pen = 0;
  for (int k = 0; k < data.lineCount; ++k) {
    // Values, not references: the records are packed.
    Fixed lineOffset = data.lines[k].offset, width = data.lines[k].penWidth, height = data.lines[k].penHeight;
    offset = std::max(offset, lineOffset);
    pen = std::max({pen, width, height});
  }
  return AddClamped(offset, pen);
}

LongRect GrowByReach(const LongRect& r, const DataView& data) {
  Fixed g = Reach(data);
  return LongRect{SubClamped(r.top, g), SubClamped(r.left, g), AddClamped(r.bottom, g), AddClamped(r.right, g)};
}

LongRect Engine::PathBounds(const DataView& data, const LongPt* pts) {
  int n = data.pointCount, lines = data.lineCount;
  bool closed = Closed(data.kind);
  ResetBounds();
  int windows = WindowCount(n, closed);
  for (int i = 0; i < windows; ++i) {
    Window w = VertexWindow(i, n, closed);
    for (int k = 0; k < lines; ++k) {
      const LineRecord& line = data.lines[k];
      LongPt a = MitreAtVertex(line, pts[w.w[0]], pts[w.w[1]], pts[w.w[2]]);
      LongPt b = MitreAtVertex(line, pts[w.w[1]], pts[w.w[2]], pts[w.w[3]]);
      // A dashed line also raises the top by half its pen height.
      GrowSegment(a, b, line.penHeight, line.penWidth, line.dash.count != 0 ? line.penHeight >> 1 : 0);
    }
  }
  // A single open point has no segment to measure; bounds is then returned without the margin.
  if (!boundsSet) return bounds;
  bounds = GrowByReach(bounds, data);
  return bounds;
}

// Updates lastStart and lastEnd as DrawTwoPoint does, but draws no lines. The result spans the
// shifted ends only, with no room for the pen.
LongRect Engine::TwoPointBounds(const DataView& data, const LongPt& a, const LongPt& b) {
  ResetBounds();
  for (int k = 0; k < data.lineCount; ++k) {
    LineRecord& line = data.lines[k];
    LongPt s = a, e = b;
    OffsetSegment(line, &s, &e);
    line.lastStart = s;
    line.lastEnd = e;
    GrowSegment(s, e, 0, 0, 0);
  }
  return bounds;
}

// Traces the outer edges through the middle of their pens and returns a new list the caller owns,
// or 0 on failure. The points a and b are read only for a two-point object, pts only for a path.
uint32_t Engine::Outline(const DataView& data, const LongPt* pts, const LongPt& a, const LongPt& b, int16_t* kind) {
  const LineRecord& first = data.lines[0];
  const LineRecord& last = data.lines[data.lineCount - 1];
  *kind = data.kind >= kOpenCurve ? OUTLINE_CURVE : OUTLINE_POLYGON;
  std::vector<LongPt> out;
  if (data.TwoPoint()) {
    LongPt fa = a, fb = b, la = a, lb = b;
    OffsetSegment(first, &fa, &fb);
    OffsetSegment(last, &la, &lb);
    fa = HalfPenMoved(fa, first);
    fb = HalfPenMoved(fb, first);
    la = HalfPenMoved(la, last);
    lb = HalfPenMoved(lb, last);
    return NewList({fa, fb, lb, la, fa});
  }
  int n = data.pointCount;
  bool closed = Closed(data.kind);
  std::vector<LongPt> p1, p2;
  OffsetPolyline(first, pts, n, closed, &p1);
  OffsetPolyline(last, pts, n, closed, &p2);
  for (LongPt& p : p1) p = HalfPenMoved(p, first);
  for (LongPt& p : p2) p = HalfPenMoved(p, last);
  switch (data.kind) {
    case kOpenPolygon:
      out = p1;
      // Out along the first line, back along the last and home: 3 vertices give 3 + 3 + 1 = 7
      // points.
      out.insert(out.end(), p2.rbegin(), p2.rend());
      out.push_back(p1.front());
      return NewList(out);
    case kClosedPolygon:
      out = p1;
      // Each line becomes a closed loop of its own, one after the other: 4 vertices give 5 + 5 =
      // 10 points.
      out.push_back(p1.front());
      out.insert(out.end(), p2.begin(), p2.end());
      out.push_back(p2.front());
      return NewList(out);
    default:
      break;
  }
  if (closed) {
    p1.push_back(p1.front());
    p2.push_back(p2.front());
  }
  HostHandle h1 = NewList(p1), h2 = NewList(p2);
  std::vector<LongPt> c1, c2;
  bool ok = h1 && h2 && HostSmoothPolyToCurve(&h1) != 0 && HostSmoothPolyToCurve(&h2) != 0 && ListPoints(h1, &c1) &&
            ListPoints(h2, &c2) && c1.size() == c2.size() && !c1.empty();
  // c1 and c2 hold their own copies, so both handles can go here, on success and failure alike.
  if (h1) HostFreeHandle(h1);
  if (h2) HostFreeHandle(h2);
  // The two smoothed lines are joined point for point: lists of different lengths give no outline.
  if (!ok) return 0;
  out = c1;
  if (!closed) {
    // Each link between the lines is four points, both of its ends doubled. With 8 points in each
    // smoothed list an open curve gives 8 + 4 + 8 + 4 = 24, a closed one 8 + 4 + 8 = 20.
    out.insert(out.end(), {c1.back(), c1.back(), c2.back(), c2.back()});
    out.insert(out.end(), c2.rbegin(), c2.rend());
    out.insert(out.end(), {c2.front(), c2.front(), c1.front(), c1.front()});
  } else {
    out.insert(out.end(), {c1.back(), c1.back(), c2.front(), c2.front()});
    out.insert(out.end(), c2.rbegin(), c2.rend());
  }
  return NewList(out);
}

void DrawStored(Engine& engine, const DataView& data, const LongRect& bounds, int16_t object) {
  // Compares whole parts only: bounds from 10.25 to 10.75 draw nothing, while 10.9 to 11.1 do.
  if ((bounds.top >> 16) == (bounds.bottom >> 16) || (bounds.left >> 16) == (bounds.right >> 16)) return;
  if (data.TwoPoint()) {
    engine.DrawTwoPoint(data, Restore(data.header->startPoint, bounds), Restore(data.header->endPoint, bounds), object);
    return;
  }
  std::vector<LongPt> pts(static_cast<size_t>(data.pointCount));
  RestorePoints(data.points, data.pointCount, bounds, pts.data());
  if (data.kind < kOpenCurve) {
    engine.DrawPolygon(data, pts.data(), object);
  } else {
    engine.DrawCurve(data, pts.data());
  }
}

// Applies no minimum size to the bounds, unlike DrawStored. For a path, RestorePoints may also
// change h fractions in the stored block.
uint32_t StoredOutline(Engine& engine, const DataView& data, const LongRect& bounds, int16_t* kind) {
  if (data.TwoPoint()) {
    return engine.Outline(data, nullptr, Restore(data.header->startPoint, bounds), Restore(data.header->endPoint, bounds),
                          kind);
  }
  std::vector<LongPt> pts(static_cast<size_t>(data.pointCount));
  RestorePoints(data.points, data.pointCount, bounds, pts.data());
  return engine.Outline(data, pts.data(), LongPt{}, LongPt{}, kind);
}

}  // namespace twinline
