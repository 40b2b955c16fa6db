/*
 * Computes what the tool draws, transforms and hands on from a cube's eight corners, keeping no
 * state between calls. Normalise and Restore convert between stored fractions and document
 * coordinates. Mirroring works on the fractions; the other transforms work on restored corners,
 * after which the caller takes new Bounds and normalises again. StartCorner and RunWalk find the
 * corners on the silhouette, and that answer drives the hidden-edge drawing, the outline and the
 * stacking of the faces. Corner numbers carry the geometry: flipping one bit gives the neighbour
 * along one edge, and the tables and loops depend on it.
 */
#include "cube_core.h"

#include <algorithm>
#include <utility>

#include "host/services.h"

namespace cube {

// Rows follow the order of Face. Neighbours in a row differ in one bit, the last and first too, so
// joining them in turn goes round the face without crossing it.
const int kFaceCorners[6][4] = {
    {0, 1, 3, 2},  // front
    {4, 5, 7, 6},  // back
    {4, 5, 1, 0},  // top
    {6, 7, 3, 2},  // bottom
    {4, 0, 2, 6},  // left
    {5, 1, 3, 7},  // right
};

namespace {

// Sums and differences of document coordinates kept inside the Fixed range, so that hostile
// data saturates instead of wrapping.
Fixed Sat(int64_t v) {
  return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
Fixed Add(Fixed a, Fixed b) { return Sat(static_cast<int64_t>(a) + b); }
Fixed Sub(Fixed a, Fixed b) { return Sat(static_cast<int64_t>(a) - b); }

}  // namespace

LongRect Bounds(const Corners& c) {
  LongRect r{c.p[0].v, c.p[0].h, c.p[0].v, c.p[0].h};
  for (const LongPt& p : c.p) {
    r.top = std::min(r.top, p.v);
    r.left = std::min(r.left, p.h);
    r.bottom = std::max(r.bottom, p.v);
    r.right = std::max(r.right, p.h);
  }
  return r;
}

Corners Normalise(const Corners& c, const LongRect& b) {
  Corners out{};
  const Fixed height = Sub(b.bottom, b.top), width = Sub(b.right, b.left);
  for (int k = 0; k < 8; ++k) {
    // With top 2 and bottom 34, a corner at v 10 is stored as 8 / 32 = 0.25.
    out.p[k].v = HostFixedDivide(Sub(c.p[k].v, b.top), height);
    out.p[k].h = HostFixedDivide(Sub(c.p[k].h, b.left), width);
  }
  return out;
}

Corners Restore(const Corners& stored, const LongRect& b) {
  Corners out{};
  const Fixed height = Sub(b.bottom, b.top), width = Sub(b.right, b.left);
  for (int k = 0; k < 8; ++k) {
    // A side of zero length multiplies any stored fraction to 0, so the corners fall on the top or
    // left edge whatever the fraction was.
    out.p[k].v = Add(b.top, HostFixedMultiply(stored.p[k].v, height));
    out.p[k].h = Add(b.left, HostFixedMultiply(stored.p[k].h, width));
  }
  return out;
}

int StartCorner(const Corners& c, Fixed initial) {
  int start = 0;
  Fixed best = initial;
  for (int k = 0; k < 8; ++k) {
    // Strictly smaller, so the first of equal corners wins. If no corner beats the initial value,
    // as in a flat box measured against its own bottom, the answer is corner 0.
    if (c.p[k].v < best) {
      best = c.p[k].v;
      start = k;
    }
  }
  return start;
}

// At each corner the two edges with the widest angle between them are taken as the silhouette. The
// walk arrives by one and leaves by the other. A box whose back face lies up and to the right
// gives 4, 0, 2, 3, 7, 5, 4, leaving corners 1 and 6 off the outline. The path has 16 places
// including the start, so maxMoves must not exceed 15.
Walk RunWalk(const Corners& c, int start, int maxMoves, AngleProc angle) {
  Walk w;
  w.path[w.count++] = start;
  w.outline[start] = true;
  int at = start, from = -1;
  for (int move = 0; move < maxMoves; ++move) {
    const int d = at ^ 4, r = at ^ 2, col = at ^ 1;
    // The three pairs of edges at the corner: (depth, column), (row, depth), (row, column).
    const int pairs[3][2] = {{d, col}, {r, d}, {r, col}};
    int16_t score[3];
    for (int i = 0; i < 3; ++i) score[i] = angle(&c.p[pairs[i][0]], &c.p[at], &c.p[pairs[i][1]]);
    int next = -1;
    // The first move has no arrival edge to match, so it takes one edge of the widest pair.
    if (from < 0) {
      if (score[0] >= score[1] && score[0] >= score[2]) {
        next = d;
      } else if (score[1] >= score[0] && score[1] >= score[2]) {
        next = r;
      } else {
        next = col;
      }
    } else {
      const int16_t best = std::max({score[0], score[1], score[2]});
      for (int i = 0; i < 3 && next < 0; ++i) {
        // Of several pairs sharing the best score, the first that contains the arrival edge is
        // used; a tie alone does not fail the walk.
        if (score[i] != best) continue;
        if (pairs[i][0] == from) next = pairs[i][1];
        else if (pairs[i][1] == from) next = pairs[i][0];
      }
      if (next < 0) return w;  // ok stays false
    }
    from = at;
    at = next;
    w.path[w.count++] = at;
    w.outline[at] = true;
    if (at == start) {
      w.closed = true;
      break;
    }
  }
  // Also reached when the moves run out before the start comes round, so a caller needing a closed
  // path must test `closed` as well.
  w.ok = true;
  return w;
}

void DrawWireFrame(const Corners& c, const Pen& pen) {
  const int loops[2][5] = {{4, 5, 7, 6, 4}, {0, 1, 3, 2, 0}};
  for (const auto& loop : loops) {
    pen.moveTo(&c.p[loop[0]]);
    for (int i = 1; i < 5; ++i) pen.lineTo(&c.p[loop[i]]);
  }
  for (int k : {0, 1, 3, 2}) pen.line(&c.p[k + 4], &c.p[k]);
}

bool DrawHiddenEdges(const Corners& c, const LongRect& bounds, AngleProc angle, const Pen& pen) {
  const Walk w = RunWalk(c, StartCorner(c, bounds.bottom), 12, angle);
  for (int i = 1; i < w.count; ++i) {
    const int p = w.path[i - 1], q = w.path[i];
    if (i == 1) pen.moveTo(&c.p[p]);
    // Edges between two front corners are only moved over, because the whole front face is drawn
    // below and would otherwise get them twice.
    if (p < 4 && q < 4) {
      pen.moveTo(&c.p[q]);
    } else {
      pen.lineTo(&c.p[q]);
    }
  }
  if (!w.ok) return false;
  pen.moveTo(&c.p[0]);
  for (int k : {1, 3, 2, 0}) pen.lineTo(&c.p[k]);
  for (int k = 0; k < 4; ++k) {
    // A front corner inside the outline shows its depth edge. For the path 4, 0, 2, 3, 7, 5, 4
    // that is corner 1: four edges from the walk, four of the front and 1 to 5 make nine.
    if (w.outline[k]) continue;
    if (!w.outline[k + 4]) return false;
    pen.moveTo(&c.p[k]);
    pen.lineTo(&c.p[k + 4]);
  }
  return true;
}

int Silhouette(const Corners& c, const LongRect& bounds, AngleProc angle, LongPt* out, int maxPoints) {
  const Walk w = RunWalk(c, StartCorner(c, bounds.bottom), 12, angle);
  if (!w.ok || !w.closed || w.count > maxPoints) return 0;
  for (int i = 0; i < w.count; ++i) out[i] = c.p[w.path[i]];
  return w.count;
}

bool MirrorStored(Corners& s, int16_t kind) {
  if (kind < 6 || kind > 8) return false;
  for (LongPt& p : s.p) {
    // Mirroring a fraction is 1.0 minus it, 0.25 becoming 0.75, so the object's bounds need no
    // change. Kind 6 flips h, 7 flips v, 8 both.
    if (kind != 7) p.h = Sub(kFixedOne, p.h);
    if (kind != 6) p.v = Sub(kFixedOne, p.v);
  }
  return true;
}

bool TransformRestored(Corners& c, const TransformRequest& t) {
  if (t.kind == 5) {
    if (!t.cosine || !t.sine) return false;
    const Fract cosine = HostExtendedToFract(*t.cosine), sine = HostExtendedToFract(*t.sine);
    if (cosine == kFractOne && sine == 0) return false;
    for (LongPt& p : c.p) {
      if (p == t.centre) continue;
      const Fixed dh = Sub(p.h, t.centre.h), dv = Sub(p.v, t.centre.v);
      // Both coordinates are computed from the old p before it is replaced. With sine 1 and cosine
      // 0 about (30, 30), the point v 10, h 10 goes to v 50, h 10.
      const LongPt q{Add(Sub(t.centre.v, HostFractMultiply(sine, dh)), HostFractMultiply(cosine, dv)),
                     Add(Add(t.centre.h, HostFractMultiply(cosine, dh)), HostFractMultiply(sine, dv))};
      p = q;
    }
    return true;
  }
  if (t.kind < 1 || t.kind > 3 || !t.f1 || !t.f2) return false;
  const Fixed f1 = HostRealToFixed(*t.f1), f2 = HostRealToFixed(*t.f2);
  const bool vertical = t.axis == 1 || t.axis == 2;
  // The divisors come from the caller: a zero one leaves the cube as it is.
  if (t.kind != 3 && t.r0 == 0) return false;
  if (!vertical && f1 == 0) return false;
  for (LongPt& p : c.p) {
    if (vertical) {
      const Fixed line = Sub(Add(f2, HostFixedMultiply(f1, p.h)), t.r1);
      if (t.kind == 3) {
        p.v = Add(p.v, line);
      } else {
        p.v = Add(t.r1, HostFixedMultiply(Sub(p.v, t.r1), HostFixedDivide(line, t.r0)));
      }
    } else {
      // The same line solved for h, which is why f1 must not be zero here.
      const Fixed line = Sub(HostFixedDivide(Sub(p.v, f2), f1), t.r1);
      if (t.kind == 3) {
        p.h = Add(p.h, line);
      } else {
        p.h = Add(t.r1, HostFixedMultiply(Sub(p.h, t.r1), HostFixedDivide(line, t.r0)));
      }
    }
  }
  return true;
}

int StackingOrder(const bool outline[8], bool walked, FaceStep out[12]) {
  bool inner[8];
  // After a failed walk the outline is only partly filled in, so its unmarked corners must not
  // count as inner ones.
  for (int k = 0; k < 8; ++k) inner[k] = walked && !outline[k];
  // In rows 0 to 3 the last three faces are those meeting at the inner front corner; Convert
  // relies on this when it drops the first three for a filled cube.
  static const Face kRows[9][6] = {
      {kBack, kTop, kRight, kFront, kBottom, kLeft},  {kBack, kTop, kLeft, kFront, kBottom, kRight},
      {kBack, kBottom, kLeft, kFront, kTop, kRight},  {kBack, kBottom, kRight, kFront, kTop, kLeft},
      {kBack, kTop, kRight, kLeft, kBottom, kFront},  {kBack, kRight, kTop, kBottom, kLeft, kFront},
      {kBack, kBottom, kLeft, kRight, kTop, kFront},  {kBack, kLeft, kBottom, kTop, kRight, kFront},
      {kBack, kBottom, kRight, kFront, kTop, kLeft},
  };
  const bool frontInner = inner[0] || inner[1] || inner[2] || inner[3];
  int row = 8;
  if (inner[2]) row = 0;
  else if (inner[3]) row = 1;
  else if (inner[1]) row = 2;
  else if (inner[0]) row = 3;
  else if (!frontInner && inner[4] && inner[5]) row = 4;
  else if (!frontInner && inner[5] && inner[7]) row = 5;
  else if (!frontInner && inner[7] && inner[6]) row = 6;
  else if (!frontInner && inner[6] && inner[4]) row = 7;
  if (row < 8) {
    for (int i = 0; i < 6; ++i) out[i] = {kRows[row][i], 3};
    return 6;
  }
  // Without a reliable stacking the faces go twice: all fills, then all outlines over them.
  for (int i = 0; i < 6; ++i) {
    out[i] = {kRows[8][i], 2};
    out[6 + i] = {kRows[8][i], 1};
  }
  return 12;
}

const uint8_t kPhases[8][8] = {
    {0xe1, 0xc3, 0x87, 0x0f, 0x1e, 0x3c, 0x78, 0xf0}, {0xc3, 0x87, 0x0f, 0x1e, 0x3c, 0x78, 0xf0, 0xe1},
    {0x87, 0x0f, 0x1e, 0x3c, 0x78, 0xf0, 0xe1, 0xc3}, {0x0f, 0x1e, 0x3c, 0x78, 0xf0, 0xe1, 0xc3, 0x87},
    {0x1e, 0x3c, 0x78, 0xf0, 0xe1, 0xc3, 0x87, 0x0f}, {0x3c, 0x78, 0xf0, 0xe1, 0xc3, 0x87, 0x0f, 0x1e},
    {0x78, 0xf0, 0xe1, 0xc3, 0x87, 0x0f, 0x1e, 0x3c}, {0xf0, 0xe1, 0xc3, 0x87, 0x0f, 0x1e, 0x3c, 0x78},
};
const uint8_t kSteps[4][8] = {
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},
    {0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88, 0x11},
    {0x44, 0x88, 0x11, 0x22, 0x44, 0x88, 0x11, 0x22},
    {0x88, 0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44},
};

// Within a list, positions differing in one bit are also joined by an edge, so the order is not
// the round trip of kFaceCorners.
const DragCorners kDragCorners[6] = {
    {{4, 5, 6, 7}, {0, 1, 2, 3}},  // front
    {{0, 1, 2, 3}, {4, 5, 6, 7}},  // back
    {{6, 7, 2, 3}, {4, 5, 0, 1}},  // top
    {{4, 5, 0, 1}, {6, 7, 2, 3}},  // bottom
    {{5, 1, 7, 3}, {4, 0, 6, 2}},  // left
    {{4, 0, 6, 2}, {5, 1, 7, 3}},  // right
};

LongPt FaceCentre(const Corners& c, Face f) {
  LongPt p[4];
  for (int i = 0; i < 4; ++i) p[i] = c.p[kFaceCorners[f][i]];
  LongRect r{p[0].v, p[0].h, p[0].v, p[0].h};
  for (const LongPt& q : p) {
    r.top = std::min(r.top, q.v);
    r.left = std::min(r.left, q.h);
    r.bottom = std::max(r.bottom, q.v);
    r.right = std::max(r.right, q.h);
  }
  // Halves of the 64-bit span: corners far apart must not wrap round.
  return {static_cast<Fixed>(r.top + ((static_cast<int64_t>(r.bottom) - r.top) >> 1)),
          static_cast<Fixed>(r.left + ((static_cast<int64_t>(r.right) - r.left) >> 1))};
}

// The eight points stay the same, only renumbered, so the bounds hold and a second swap restores
// the cube.
Corners SwapFrontAndBack(const Corners& c) {
  Corners out = c;
  for (int k = 0; k < 4; ++k) std::swap(out.p[k], out.p[k + 4]);
  return out;
}

}  // namespace cube
