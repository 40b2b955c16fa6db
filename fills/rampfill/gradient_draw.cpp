#include "gradient_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "fill_objects.h"
#include "host/document.h"
#include "host/object.h"
#include "host/port.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "shapehub/offscreen_port.h"
#include "windows.h"

namespace rampfill {
namespace {

constexpr int64_t kOne = 0x10000;

// Band geometry is worked out in 64 bits (16.16 document units): a gradient's rectangle, its
// rings and its strips may reach well past the 32-bit range of a document point (the rings of a
// circle about an object 60,000 units wide, the strips past the far edge). Only what is drawn is
// brought back into the range, clipped to the target's box.
struct Pt64 {
  int64_t v, h;
};
struct Rect64 {
  int64_t top, left, bottom, right;
};

Rect64 Wide(const LongRect& r) { return Rect64{r.top, r.left, r.bottom, r.right}; }
bool FitsFixed(const Rect64& r) {
  auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  return fits(r.top) && fits(r.left) && fits(r.bottom) && fits(r.right);
}
LongRect Narrow(const Rect64& r) {
  return LongRect{static_cast<Fixed>(r.top), static_cast<Fixed>(r.left), static_cast<Fixed>(r.bottom),
                  static_cast<Fixed>(r.right)};
}

int64_t Width(const Rect64& r) { return r.right - r.left; }
int64_t Height(const Rect64& r) { return r.bottom - r.top; }
Rect64 Inset(const Rect64& r, int64_t d) { return Rect64{r.top + d, r.left + d, r.bottom - d, r.right - d}; }
int64_t Truncated(long double v) { return static_cast<int64_t>(std::clamp<long double>(v, -0x1p62L, 0x1p62L)); }

bool Holds(const Rect64& box, const Pt64& p) {
  return p.v >= box.top && p.v <= box.bottom && p.h >= box.left && p.h <= box.right;
}

// The polygon cut to the box (every edge of the box in turn): what lies inside stays where it
// was; the cut runs along the box, which lies beyond anything that shows.
std::vector<Pt64> ClipToBox(const std::vector<Pt64>& in, const Rect64& box) {
  std::vector<Pt64> pts = in;
  const bool closed = pts.size() > 1 && pts.front().v == pts.back().v && pts.front().h == pts.back().h;
  if (closed) pts.pop_back();
  auto side = [&](auto inside, auto cross) {
    std::vector<Pt64> out;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
      const Pt64& a = pts[(i + n - 1) % n];
      const Pt64& b = pts[i];
      const bool ia = inside(a), ib = inside(b);
      if (ib) {
        if (!ia) out.push_back(cross(a, b));
        out.push_back(b);
      } else if (ia) {
        out.push_back(cross(a, b));
      }
    }
    pts = std::move(out);
  };
  auto atV = [](const Pt64& a, const Pt64& b, int64_t v) {
    const long double t = static_cast<long double>(v - a.v) / static_cast<long double>(b.v - a.v);
    return Pt64{v, a.h + Truncated(t * static_cast<long double>(b.h - a.h))};
  };
  auto atH = [](const Pt64& a, const Pt64& b, int64_t h) {
    const long double t = static_cast<long double>(h - a.h) / static_cast<long double>(b.h - a.h);
    return Pt64{a.v + Truncated(t * static_cast<long double>(b.v - a.v)), h};
  };
  side([&](const Pt64& p) { return p.v >= box.top; }, [&](const Pt64& a, const Pt64& b) { return atV(a, b, box.top); });
  side([&](const Pt64& p) { return p.v <= box.bottom; }, [&](const Pt64& a, const Pt64& b) { return atV(a, b, box.bottom); });
  side([&](const Pt64& p) { return p.h >= box.left; }, [&](const Pt64& a, const Pt64& b) { return atH(a, b, box.left); });
  side([&](const Pt64& p) { return p.h <= box.right; }, [&](const Pt64& a, const Pt64& b) { return atH(a, b, box.right); });
  if (closed && !pts.empty()) pts.push_back(pts.front());
  return pts;
}

// The points as document points: unchanged when they all lie in the target's box, else the
// polygon cut to it (nothing when no area is left).
std::vector<LongPt> Drawable(const RenderTarget& t, const std::vector<Pt64>& pts) {
  const Rect64 box{t.box.top, t.box.left, t.box.bottom, t.box.right};
  const bool inside = std::all_of(pts.begin(), pts.end(), [&](const Pt64& p) { return Holds(box, p); });
  const std::vector<Pt64> cut = inside ? pts : ClipToBox(pts, box);
  std::vector<LongPt> out;
  if (cut.size() < 3) return out;
  out.reserve(cut.size());
  for (const Pt64& p : cut) out.push_back(LongPt{static_cast<Fixed>(p.v), static_cast<Fixed>(p.h)});
  return out;
}

std::vector<uint8_t> ListBytes(const std::vector<LongPt>& pts) {
  std::vector<uint8_t> b(8 + pts.size() * sizeof(LongPt), 0);
  int32_t n = static_cast<int32_t>(pts.size());
  std::memcpy(b.data() + 4, &n, 4);
  if (!pts.empty()) std::memcpy(b.data() + 8, pts.data(), pts.size() * sizeof(LongPt));
  return b;
}

uint32_t ListHandle(const std::vector<LongPt>& pts) {
  std::vector<uint8_t> bytes = ListBytes(pts);
  uint32_t h = HostAllocHandle(static_cast<int32_t>(bytes.size()), kHandleZeroed);
  if (!h || HostMemError() != 0) return 0;
  std::memcpy(HostLockHandle(h), bytes.data(), bytes.size());
  return h;
}

std::vector<LongPt> HandlePoints(uint32_t h) {
  std::vector<LongPt> out;
  if (!h) return out;
  int32_t size = HostGetHandleSize(h);
  if (size < 8) return out;
  const auto* bytes = static_cast<const uint8_t*>(HostLockHandle(h));
  int32_t n;
  std::memcpy(&n, bytes + 4, 4);
  if (n < 0 || n > (size - 8) / 8) return out;
  out.resize(static_cast<size_t>(n));
  if (n) std::memcpy(out.data(), bytes + 8, static_cast<size_t>(n) * sizeof(LongPt));
  return out;
}

void DrawList(const RenderTarget& t, int slot, int16_t verb, const std::vector<LongPt>& pts) {
  if (!t.out.drawProcs || pts.empty()) return;
  std::vector<uint8_t> bytes = ListBytes(pts);
  ProcSlot<DrawPolygonProc>(t.out.drawProcs, slot)(verb, reinterpret_cast<const PointList*>(bytes.data()));
}

// A band clipped to the outline (mode 9 polygons, 10 curves), drawn when something is left.
void ClippedBand(RenderTarget& t, const std::vector<LongPt>& band, bool curve) {
  uint32_t outline = curve ? t.outlineCurve : t.outlinePolygon;
  uint32_t h = band.empty() ? 0 : ListHandle(band);
  uint32_t piece = h && outline ? HostOutlineToPoints(outline, h, curve ? 10 : 9) : 0;
  if (h) HostFreeHandle(h);
  if (!piece) {
    if (t.trial) t.trialFailed = true;
    return;
  }
  if (!t.trial) DrawList(t, curve ? DP_BEZIER : DP_POLYGON, kDrawFill, HandlePoints(piece));
  HostFreeHandle(piece);
}

std::vector<Pt64> RectPoints(const Rect64& r) {
  return {{r.top, r.left}, {r.top, r.right}, {r.bottom, r.right}, {r.bottom, r.left}, {r.top, r.left}};
}

void RectBand(RenderTarget& t, const Rect64& r) {
  if (t.clipping) {
    // The rectangle cut to the box is still a rectangle: the host makes its polygon.
    const Rect64 cut{std::max<int64_t>(r.top, t.box.top), std::max<int64_t>(r.left, t.box.left),
                     std::min<int64_t>(r.bottom, t.box.bottom), std::min<int64_t>(r.right, t.box.right)};
    std::vector<LongPt> pts;
    if (cut.bottom > cut.top && cut.right > cut.left) {
      const LongRect lr = Narrow(cut);
      uint32_t h = HostRectToPolygon(&lr);
      pts = HandlePoints(h);
      if (h) HostFreeHandle(h);
    }
    ClippedBand(t, pts, false);
    return;
  }
  // As its polygon: neighbouring bands then share their edges exactly, with no pixel row left
  // between them or painted twice (which exclusive-or masking would show).
  DrawList(t, DP_POLYGON, kDrawFill, Drawable(t, RectPoints(r)));
}

void PolygonBand(RenderTarget& t, const std::vector<Pt64>& pts) {
  if (t.clipping) {
    ClippedBand(t, Drawable(t, pts), false);
    return;
  }
  DrawList(t, DP_POLYGON, kDrawFill, Drawable(t, pts));
}

// The extent of the rings: half the smaller side, rounded up.
int32_t RingExtent(const Rect64& r) {
  int64_t m = std::min(Width(r), Height(r)) >> 16;
  return static_cast<int32_t>(std::clamp<int64_t>((m + 1) / 2, 0, INT32_MAX));
}

// The strips of a linear gradient drawn so far, as one rectangle: each strip starts where the
// last one ended and all have the same two sides, so together they are one rectangle.
void Cover(RenderTarget& t, const Rect64& band) {
  const int64_t top = std::min(band.top, band.bottom), bottom = std::max(band.top, band.bottom);
  const int64_t left = std::min(band.left, band.right), right = std::max(band.left, band.right);
  if (!t.covered) {
    t.coverTop = top, t.coverLeft = left, t.coverBottom = bottom, t.coverRight = right;
    t.covered = true;
    return;
  }
  t.coverTop = std::min(t.coverTop, top), t.coverLeft = std::min(t.coverLeft, left);
  t.coverBottom = std::max(t.coverBottom, bottom), t.coverRight = std::max(t.coverRight, right);
}

// ---- the methods

void Linear(Settings& s, const Rect64& r, RenderTarget& t, int method) {
  const bool vertical = method == kTopBottom || method == kBottomTop;
  const int dir = (method == kTopBottom || method == kLeftRight) ? 1 : -1;
  int32_t n;
  int64_t p;
  if (vertical) {
    if (r.top >= r.bottom) return;
    n = static_cast<int32_t>(std::min<int64_t>(Height(r) >> 16, INT32_MAX));
    p = dir > 0 ? r.top : r.bottom;
  } else {
    if (r.left >= r.right) return;
    n = static_cast<int32_t>(std::min<int64_t>(Width(r) >> 16, INT32_MAX)) - 1;
    p = dir > 0 ? r.left : r.right;
  }
  BandState st;
  int64_t pos = 0;
  while (NextBand(st, s, t.out, n, &pos)) {
    const int64_t far = p + st.increment;
    const Rect64 band = vertical ? Rect64{p, r.left, far, r.right + kOne} : Rect64{r.top, p, r.bottom + 2 * kOne, far};
    if (t.copyStrips) Cover(t, band);
    RectBand(t, band);
    p += dir * st.increment;
  }
}

std::vector<Pt64> RingPolygon(const Rect64& o, const Rect64& i) {
  std::vector<Pt64> a = RectPoints(o), b = RectPoints(i);
  a.insert(a.end(), b.begin(), b.end());
  a.push_back(a.front());
  return a;
}

void Rectangular(Settings& s, const Rect64& r, RenderTarget& t) {
  if (Width(r) <= 0 && Height(r) <= 0) return;
  int32_t n = RingExtent(r);
  BandState st;
  int64_t pos = 0;
  Rect64 cur = r;
  while (NextBand(st, s, t.out, n, &pos)) {
    const int64_t inc = st.increment;
    const Rect64 in = Inset(cur, inc);
    const bool ring = Width(in) >= 2 * inc && Height(in) >= 2 * inc;
    if (t.clipping || !ring) {
      RectBand(t, cur);
    } else {
      PolygonBand(t, RingPolygon(cur, in));
    }
    if (!ring) break;
    cur = in;
  }
}

// The polygon the host makes for an oval in the rectangle (the curve flattened, 907).
std::vector<Pt64> EllipsePolygon(const Rect64& r) {
  if (FitsFixed(r)) {
    const LongRect lr = Narrow(r);
    uint32_t curve = HostObjectDataCopy629(&lr, 5);
    if (!curve) return {};
    uint32_t poly = HostCall907(curve);
    HostFreeHandle(curve);
    std::vector<LongPt> pts = HandlePoints(poly);
    if (poly) HostFreeHandle(poly);
    std::vector<Pt64> out;
    out.reserve(pts.size());
    for (const LongPt& q : pts) out.push_back(Pt64{q.v, q.h});
    return out;
  }
  const int64_t dv = ((r.top + r.bottom) / 2) & ~(kOne - 1), dh = ((r.left + r.right) / 2) & ~(kOne - 1);
  Rect64 local{r.top - dv, r.left - dh, r.bottom - dv, r.right - dh};
  int shift = 0;
  while (!FitsFixed(local) && shift < 16) {
    local = Rect64{local.top / 2, local.left / 2, local.bottom / 2, local.right / 2};
    ++shift;
  }
  const std::vector<Pt64> small = EllipsePolygon(local);
  std::vector<Pt64> out;
  out.reserve(small.size());
  for (const Pt64& q : small) out.push_back(Pt64{(q.v << shift) + dv, (q.h << shift) + dh});
  return out;
}

void Rings(Settings& s, const Rect64& r, RenderTarget& t) {
  if (Width(r) <= 0 && Height(r) <= 0) return;
  int32_t n = RingExtent(r);
  BandState st;
  int64_t pos = 0;
  if (t.clipping) {
    // The oval's curve is made once and moved into each inset rectangle (148). A rectangle past
    // the range of a document point has no curve there: its band is the ellipse's polygon cut to
    // the box, clipped as a polygon, until the rings come into the range.
    Rect64 cur = r;
    uint32_t curve = 0;
    while (NextBand(st, s, t.out, n, &pos)) {
      if (!curve && FitsFixed(cur)) {
        const LongRect lr = Narrow(cur);
        curve = HostObjectDataCopy629(&lr, 5);
        if (!curve) return;
      }
      if (curve) {
        ClippedBand(t, HandlePoints(curve), true);
      } else {
        ClippedBand(t, Drawable(t, EllipsePolygon(cur)), false);
      }
      const Rect64 in = Inset(cur, st.increment);
      if (Width(in) <= 0 || Height(in) <= 0) break;
      if (curve) {
        LongRect from = Narrow(cur), to = Narrow(in);
        HostCall148(static_cast<PointList*>(HostLockHandle(curve)), &from, &to);
      }
      cur = in;
    }
    if (curve) HostFreeHandle(curve);
    return;
  }
  Rect64 cur = r;
  std::vector<Pt64> outer = EllipsePolygon(cur);
  while (NextBand(st, s, t.out, n, &pos)) {
    const int64_t inc = st.increment;
    const Rect64 in = Inset(cur, inc);
    const bool ring = Width(in) > 2 * inc && Height(in) > 2 * inc;
    if (!ring) {
      PolygonBand(t, outer);
      break;
    }
    std::vector<Pt64> inner = EllipsePolygon(in);
    std::vector<Pt64> band = outer;
    band.insert(band.end(), inner.begin(), inner.end());
    PolygonBand(t, band);
    outer = std::move(inner);
    cur = in;
  }
}
void Directional(Settings& s, const Rect64& r, RenderTarget& t) {
  const int32_t mx = s.centrePoint.x, my = s.centrePoint.y, ex = s.direction.x, ey = s.direction.y;
  if (ex == mx) return Linear(s, r, t, my < ey ? kTopBottom : kBottomTop);
  if (ey == my) return Linear(s, r, t, mx >= ex ? kRightLeft : kLeftRight);
  long double slope = -1.0L / ((static_cast<long double>(ey) - my) / (static_cast<long double>(ex) - mx));
  s.slope = slope;
  const bool forward = mx < ex;
  const long double L = static_cast<long double>(r.left), T = static_cast<long double>(r.top),
                    B = static_cast<long double>(r.bottom), Rt = static_cast<long double>(r.right);
  const long double w = Rt - L, ht = B - T;
  long double x1, y1, x2, y2, extent;
  bool vertical;
  int dir;
  if (forward) {
    if (slope > -1 && slope <= 0) {
      vertical = true, dir = 1, x1 = L, y1 = T, x2 = Rt, y2 = T + slope * w, extent = B - y2;
    } else if (slope <= -1) {
      vertical = false, dir = 1, x1 = L, y1 = T, x2 = L + ht / slope, y2 = B, extent = Rt - x2;
    } else if (slope <= 1) {
      vertical = true, dir = -1, x1 = Rt, y1 = B + slope * w, x2 = L, y2 = B, extent = y1 - T;
    } else {
      vertical = false, dir = 1, x1 = L - ht / slope, y1 = T, x2 = L, y2 = B, extent = Rt - x1;
    }
  } else {
    if (slope < -1) {
      vertical = false, dir = -1, x1 = Rt - ht / slope, y1 = T, x2 = Rt, y2 = B, extent = x1 - L;
    } else if (slope <= 0) {
      vertical = true, dir = -1, x1 = L, y1 = B - slope * w, x2 = Rt, y2 = B, extent = y1 - T;
    } else if (slope <= 1) {
      vertical = true, dir = 1, x1 = Rt, y1 = T, x2 = L, y2 = T - slope * w, extent = B - y2;
    } else {
      vertical = false, dir = -1, x1 = Rt, y1 = T, x2 = Rt + ht / slope, y2 = B, extent = x2 - L;
    }
  }
  const int64_t fx1 = Truncated(x1), fy1 = Truncated(y1), fx2 = Truncated(x2), fy2 = Truncated(y2);
  const int32_t n = static_cast<int32_t>(std::clamp<long double>(std::trunc(extent / 65536.0L), -1, INT32_MAX));
  BandState st;
  int64_t pos = 0;
  if (!NextBand(st, s, t.out, n, &pos)) return;
  pos = 0;
  const int64_t h = st.increment / 2;
  std::vector<Pt64> strip;
  if (vertical) {
    strip = {{fy1 - h, fx1}, {fy1 + h, fx1}, {fy2 + h, fx2}, {fy2 - h, fx2}};
  } else {
    strip = {{fy1, fx1 - h}, {fy1, fx1 + h}, {fy2, fx2 + h}, {fy2, fx2 - h}};
  }
  while (NextBand(st, s, t.out, n, &pos)) {
    std::vector<Pt64> band = strip;
    band.push_back(band.front());
    PolygonBand(t, band);
    const int64_t step = dir * st.increment;
    for (Pt64& q : strip) {
      if (vertical) {
        q.v += step;
      } else {
        q.h += step;
      }
    }
  }
}

// The filled object drawn into the band rectangle (Shape).
void DrawObjectInto(RenderTarget& t, const LongRect& band) {
  const int16_t o = t.filled;
  const ObjectHeader* h = HostGetObjectHeader(o);
  if (!h || !t.out.drawProcs) return;
  LongRect bounds{};
  HostGetObjectBounds(&bounds, o);
  HostProc* procs = t.out.drawProcs;
  switch (h->kind) {
    case OBJ_POLYGON:
    case OBJ_CURVE: {
      int32_t size = h->kindLong;
      const auto* data = static_cast<const uint8_t*>(HostGetObjectData(o));
      if (!data || size < 8) return;
      std::vector<uint8_t> copy(data, data + size);
      int32_t count;
      std::memcpy(&count, copy.data() + 4, 4);
      if (count <= 0 || count > (size - 8) / 8) return;
      auto* list = reinterpret_cast<PointList*>(copy.data());
      HostCall148(list, &bounds, &band);
      int slot = h->kind == OBJ_CURVE ? DP_BEZIER : (h->flags & 1) ? DP_SMOOTH_POLY : DP_POLYGON;
      ProcSlot<DrawPolygonProc>(procs, slot)(kDrawBandFill, list);
      return;
    }
    case OBJ_TOOL: {
      int16_t owner = HostFindTool(h->owner);
      if (owner < 0) return;
      ObjectRequest req{};
      req.bounds = band;
      req.header = *h;
      if (h->owner == kParallelLineOwner) req.header.linkedObject = kSignature;
      req.object = o;
      HostSendToolMessage(owner, nullptr, TM_DRAW_FILL, reinterpret_cast<intptr_t>(&req));
      return;
    }
    // The host's object drawing loads the object's own colours: the plain shapes go through their
    // primitive with the band colour instead.
    case OBJ_RECT: DrawProc<DP_RECT>(procs)(kDrawBandFill, &band); return;
    case OBJ_OVAL: DrawProc<DP_OVAL>(procs)(kDrawBandFill, &band); return;
    case OBJ_ROUND_RECT:
      DrawProc<DP_ROUND_RECT>(procs)(kDrawBandFill, &band, static_cast<Fixed>(uint32_t(h->param1) << 16),
                                     static_cast<Fixed>(uint32_t(h->param2) << 16));
      return;
    default: {
      HostSetObjectBounds(&band, o);
      HostDrawObjectMode(kDrawFill, o);
      HostSetObjectBounds(&bounds, o);
      return;
    }
  }
}

void ShapeMethod(Settings& s, const Rect64& wide, RenderTarget& t) {
  if (Width(wide) <= 0 && Height(wide) <= 0) return;
  // Shape's rectangle is the fill object's own bounds, a document rectangle.
  const LongRect r = Narrow(wide);
  const long double mx = s.centrePoint.x * 65536.0L, my = s.centrePoint.y * 65536.0L;
  long double D = std::max({mx - r.left, static_cast<long double>(r.right) - mx, my - r.top,
                            static_cast<long double>(r.bottom) - my});
  if (!(D > 0)) return;
  int32_t n = static_cast<int32_t>(std::min<long double>(std::trunc(D / 65536.0L), INT32_MAX));
  BandState st;
  int64_t pos = 0;
  for (;;) {
    long double at = std::min<long double>(static_cast<long double>(pos), D);
    if (!NextBand(st, s, t.out, n, &pos)) break;
    auto side = [&](long double s0, long double m) { return SaturatedFixed(Truncated(s0 + (m - s0) / D * at)); };
    LongRect band{side(r.top, my), side(r.left, mx), side(r.bottom, my), side(r.right, mx)};
    if (t.clipping) {
      // The outline test of the trial: the band's rectangle must meet the outline.
      uint32_t h = HostRectToPolygon(&band);
      std::vector<LongPt> pts = HandlePoints(h);
      if (h) HostFreeHandle(h);
      uint32_t ph = ListHandle(pts);
      uint32_t piece = ph && t.outlinePolygon ? HostOutlineToPoints(t.outlinePolygon, ph, 9) : 0;
      if (ph) HostFreeHandle(ph);
      if (piece) HostFreeHandle(piece);
      if (!piece && t.trial) t.trialFailed = true;
      if (t.trial || !piece) continue;
    }
    DrawObjectInto(t, band);
  }
}

}  // namespace

int16_t AbsoluteCoordinate(int16_t stored, int16_t origin) {
  return static_cast<int16_t>(std::clamp<int32_t>(int32_t(stored) + origin, INT16_MIN, INT16_MAX));
}

void RenderSettings(Settings& s, const LongRect& rect, RenderTarget& t) {
  if (s.method < kTopBottom || s.method > kShape) return;
  Rect64 r = Wide(rect);
  if (s.method != kShape && s.centre == kMousePoint) {
    const int64_t mx = int64_t{s.centrePoint.x} * kOne, my = int64_t{s.centrePoint.y} * kOne;
    const int64_t hw = std::max(mx - r.left, r.right - mx), hh = std::max(my - r.top, r.bottom - my);
    r = Rect64{my - hh, mx - hw, my + hh, mx + hw};
  }
  // The rings' rectangles about the gradient rectangle's centre, kept whole wherever it lies (so
  // a copy of the object elsewhere gets the same rings, moved).
  const long double cx = (static_cast<long double>(r.left) + r.right) / 2, cy = (static_cast<long double>(r.top) + r.bottom) / 2;
  auto about = [&](long double hw, long double hh) {
    return Rect64{Truncated(cy - hh), Truncated(cx - hw), Truncated(cy + hh), Truncated(cx + hw)};
  };
  switch (s.method) {
    case kTopBottom:
    case kBottomTop:
    case kLeftRight:
    case kRightLeft: Linear(s, r, t, s.method); return;
    case kCircular: {
      const long double w = static_cast<long double>(Width(r)), h = static_cast<long double>(Height(r));
      const long double half = std::sqrt(w * w + h * h) / 2;
      Rings(s, about(half, half), t);
      return;
    }
    case kElliptical: {
      if (t.singleOval && s.centre == kObjectCenter) return Rings(s, r, t);
      Rings(s, about(Width(r) * std::sqrt(2.0L) / 2, Height(r) * std::sqrt(2.0L) / 2), t);
      return;
    }
    case kRectangular: Rectangular(s, r, t); return;
    case kDirectional: Directional(s, r, t); return;
    case kShape: ShapeMethod(s, r, t); return;
    default: return;
  }
}

Strategy ChooseStrategy(bool converting, int16_t slot26, int tech, bool shape, int16_t slot24) {
  if (converting) return Strategy::kOutlineNoTrial;
  if (slot26 == 5) return Strategy::kClipPath;
  if (slot26 == 1 && tech != 5) return shape ? Strategy::kOffscreenPorts : Strategy::kXorMasking;
  if (tech != 5 || shape) {
    if (slot24 != 1) return Strategy::kOffscreenPorts;
    if (shape || tech == DT_PLOTTER) return Strategy::kOutlineThenXor;
    return Strategy::kXorMasking;
  }
  return Strategy::kOutlineThenXor;
}

namespace {

struct OutlineHandles {
  uint32_t polygon = 0, curve = 0;
  ~OutlineHandles() {
    if (polygon) HostFreeHandle(polygon);
    if (curve) HostFreeHandle(curve);
  }
};

// The filled object's outline as a polygon and as a curve.
bool FetchOutline(int16_t filled, OutlineHandles* out) {
  const ObjectHeader* h = HostGetObjectHeader(filled);
  if (!h) return false;
  if (h->kind == OBJ_TOOL) {
    fills::Outline o;
    if (!fills::ObjectOutline(filled, &o)) return false;
    uint32_t made = ListHandle(o.points);
    if (!made) return false;
    if (o.kind == fills::kOutlinePolygon) {
      out->polygon = made;
      out->curve = HostCall946(made);
    } else {
      out->curve = made;
      out->polygon = HostCall907(made);
    }
  } else {
    out->polygon = HostObjectToPolygon(filled);
    out->curve = HostObjectToCurve(filled);
  }
  return out->polygon && out->curve;
}

int16_t CallSlot(HostProc* procs, int slot) {
  if (!procs) return 1;
  return ProcSlot<int16_t (*)()>(procs, slot)();
}
void CallVoid(HostProc* procs, int slot) {
  if (procs) ProcSlot<void (*)()>(procs, slot)();
}

void SetMaskColor(HostProc* procs, bool white) {
  uint16_t v = white ? 0xFFFF : 0;
  uint16_t rgb[3] = {v, v, v};
  ColorRecord c{};
  HostRgbWordsToColorEntry(rgb, &c);
  using ColorSlot = void (*)(int16_t, const ColorRecord*, const ColorRecord*);
  ProcSlot<ColorSlot>(procs, DP_SET_FILL_ATTRS)(1, &c, &c);
  ProcSlot<ColorSlot>(procs, DP_SET_PEN_ATTRS)(1, &c, &c);
}

// The filled object drawn filled in the mask colour (verb 254); a tool object by its outline.
void DrawMask(RenderTarget& t, bool white) {
  if (!t.out.drawProcs) return;
  SetMaskColor(t.out.drawProcs, white);
  const ObjectHeader* h = HostGetObjectHeader(t.filled);
  if (!h) return;
  if (h->kind == OBJ_TOOL) {
    fills::Outline o;
    if (!fills::ObjectOutline(t.filled, &o)) return;
    DrawList(t, o.kind == fills::kOutlinePolygon ? DP_POLYGON : DP_BEZIER, kDrawBandFill, o.points);
    return;
  }
  // The object's own pen, as the host's walk sets it: its shape then covers what the object does.
  auto pen = [](int8_t whole, uint8_t fraction) { return static_cast<Fixed>(int32_t(whole) * 65536 + fraction * 256); };
  DrawProc<DP_SET_PEN_SIZE>(t.out.drawProcs)(pen(h->penWidth, h->penWidthFraction), pen(h->penHeight, h->penHeightFraction));
  HostDrawObjectMode(254, t.filled);
}

// The strips of the four linear methods (and of a directional line along an axis, which draws
// as one of them) share their edges exactly: each starts where the last one ended, with the same
// two sides, and the box cuts them along its own edges. The polygon fill takes a pixel whose
// centre lies on an edge into one side only, so strips that share edges cover every pixel of
// their rectangle exactly once.
bool StripsTile(const Settings& s) {
  if (s.method >= kTopBottom && s.method <= kRightLeft) return true;
  return s.method == kDirectional && (s.direction.x == s.centrePoint.x || s.direction.y == s.centrePoint.y);
}

// Copy mode on the device context and in the port (the primitives draw with the port's raster
// operation whenever it is not copy), and the host's own primitives in force: the strips reach
// the device's pixels as the polygon fill paints them (an exporter that replaced the primitives,
// such as a plotter's, takes a fill in copy mode for one that hides what lies under it).
bool CopyModeInForce(uint16_t dc) {
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  return GetROP2(dc) == R2_COPYPEN && port && port->portState.rasterOp == kRasterOpCopy && HostDrawsOwnPrimitives() == 1;
}

// Inside the mask's clip: strips that cover each pixel at most once, exclusive-ored over the
// black mask, leave each pixel they cover in the strip's colour and the mask black elsewhere. So
// the strips are drawn in copy mode over what is there, and the mask is painted afterwards
// inside the clip less the strips' rectangle (drawn as a path the same way they are): the same
// pixels in two writes of each fewer.
void StripsInCopyMode(Settings& s, const LongRect& r, RenderTarget& t, uint16_t dc) {
  t.copyStrips = true;
  t.covered = false;
  RenderSettings(s, r, t);
  t.copyStrips = false;
  if (t.covered) {
    if (!BeginPath(dc)) return;
    const Rect64 cover{t.coverTop, t.coverLeft, t.coverBottom, t.coverRight};
    DrawList(t, DP_POLYGON, kDrawFill, Drawable(t, RectPoints(cover)));
    EndPath(dc);
    if (!SelectClipPath(dc, RGN_DIFF)) return;
  }
  DrawMask(t, false);
}

// Masking on a device that clips, in one pass of the bands: the mask drawn as a path is the
// clip, the mask painted inside it, and the bands exclusive-ored over it once. Every pixel ends as
// the two passes around the mask leave it (the mask's colour combined with the bands over it,
// everything outside as it was), the path holding exactly the pixels the mask paints. False
// (nothing drawn) where the device cannot clip.
bool MaskedOnce(Settings& s, const LongRect& r, RenderTarget& t, uint16_t dc, bool white) {
  if (GetDeviceCaps(dc, CLIPCAPS) == 0) return false;
  const int saved = SaveDC(dc);
  if (!saved) return false;
  if (!BeginPath(dc)) {
    RestoreDC(dc, saved);
    return false;
  }
  DrawMask(t, white);
  EndPath(dc);
  SelectClipPath(dc, RGN_AND);
  if (!white && StripsTile(s) && CopyModeInForce(dc)) {
    StripsInCopyMode(s, r, t, dc);
  } else {
    DrawMask(t, white);
    SetROP2(dc, R2_XORPEN);
    RenderSettings(s, r, t);
  }
  RestoreDC(dc, saved);
  return true;
}

void XorMasking(Settings& s, const LongRect& r, RenderTarget& t, uint16_t dc) {
  if (s.method == kShape || !dc) return;
  bool white = HostGetValueShort(HV_315) != 0;
  if (MaskedOnce(s, r, t, dc, white)) return;
  int before = SetROP2(dc, R2_XORPEN);
  RenderSettings(s, r, t);
  SetROP2(dc, before);
  DrawMask(t, white);
  SetROP2(dc, R2_XORPEN);
  RenderSettings(s, r, t);
  SetROP2(dc, before);
}

// True when the outline clipping drew (every band could be clipped, or no trial was asked for).
bool OutlineClipping(Settings& s, const LongRect& r, RenderTarget& t, bool withTrial) {
  if (withTrial && (GetAsyncKeyState(VK_F2) & 0x8000)) return false;
  OutlineHandles outline;
  if (!FetchOutline(t.filled, &outline)) return false;
  t.clipping = true;
  t.outlinePolygon = outline.polygon;
  t.outlineCurve = outline.curve;
  if (withTrial) {
    Settings trial = s;
    t.trial = true;
    t.trialFailed = false;
    RenderSettings(trial, r, t);
    t.trial = false;
    if (t.trialFailed) {
      t.clipping = false;
      return false;
    }
  }
  RenderSettings(s, r, t);
  t.clipping = false;
  t.outlinePolygon = t.outlineCurve = 0;
  return true;
}

void ClipPath(Settings& s, const LongRect& r, RenderTarget& t) {
  HostProc* procs = t.out.drawProcs;
  if (!procs) return;
  CallVoid(procs, DP_SAVE_CLIP);
  const ObjectHeader* h = HostGetObjectHeader(t.filled);
  if (h && h->kind == OBJ_TOOL) {
    fills::Outline o;
    if (fills::ObjectOutline(t.filled, &o)) {
      DrawList(t, o.kind == fills::kOutlinePolygon ? DP_POLYGON : DP_BEZIER, kDrawClipPath, o.points);
    }
  } else {
    HostDrawObjectMode(kDrawClipPath, t.filled);
  }
  CallVoid(procs, DP_CLIP_TO_PATH);
  if (HostGetValueShort(HV_337) == 0) RenderSettings(s, r, t);
  CallVoid(procs, DP_RESTORE_CLIP);
}

// Without offscreen ports: the area as a clip rectangle and exclusive-or masking inside it.
void ClipRectangleMasking(Settings& s, const LongRect& r, RenderTarget& t, uint16_t dc) {
  HostProc* procs = t.out.drawProcs;
  if (!procs) return;
  CallVoid(procs, DP_SAVE_CLIP);
  DrawProc<DP_RECT>(procs)(kDrawClipPath, &r);
  CallVoid(procs, DP_CLIP_TO_PATH);
  XorMasking(s, r, t, dc);
  CallVoid(procs, DP_RESTORE_CLIP);
}

// What the device context shows (its clip box: the window's or the picture's area), in document
// units through the port's view, grown by `marginPixels` on every side; false without one.
bool VisibleArea(const PortRecord* port, uint16_t dc, int marginPixels, LongRect* out) {
  if (!port || !dc) return false;
  RECT box{};
  GetClipBox(dc, &box);
  const Fixed sh = port->scale[kPortScaleH], sv = port->scale[kPortScaleV];
  if (box.right <= box.left || box.bottom <= box.top || sh <= 0 || sv <= 0) return false;
  auto doc = [](int px, Fixed origin, Fixed scale) {
    const long double v = origin + static_cast<long double>(px) * 65536.0L * 65536.0L / scale;
    return static_cast<Fixed>(std::clamp<long double>(std::trunc(v), INT32_MIN, INT32_MAX));
  };
  *out = LongRect{doc(box.top - marginPixels, port->originV, sv), doc(box.left - marginPixels, port->originH, sh),
                  doc(box.bottom + marginPixels, port->originV, sv), doc(box.right + marginPixels, port->originH, sh)};
  return true;
}

// The fallback when no port can be had: Shape within the object's clip path (masking cannot
// repeat its bands), the other methods masked inside the area as a clip rectangle.
void WithoutPorts(Settings& s, const LongRect& bounds, const LongRect& area, RenderTarget& t) {
  if (s.method == kShape) {
    ClipPath(s, bounds, t);
    return;
  }
  ClipRectangleMasking(s, area, t, t.out.dc);
}

// The offscreen port made over `area`, or null.
HostOffscreenPort* MakePort(const LongRect& area) {
  auto* port = new (std::nothrow) HostOffscreenPort;
  if (!port) return nullptr;
  port->slots = HostOffscreenPortClass();
  if (OffscreenCall<OSP_CREATE>(port)(port, &area, 0, 0, 0, 0, 0, 0, 0x8003) != 0) {
    OffscreenCall<OSP_DESTROY>(port)(port);
    return nullptr;
  }
  return port;
}

// Two offscreen ports over the visible part of the fill object: the screen under it in the first,
// the gradient in the second; the second drawn into the first around the object's white mask
// (drawn twice not-exclusive-or, it cancels outside the mask and shows itself inside), and the
// first shown. Shape needs this: its bands are the object itself, which masking cannot repeat.
void OffscreenPorts(Settings& s, const LongRect& bounds, RenderTarget& t, PortRecord* hostPort) {
  LongRect area = bounds;
  HWND window = 0;
  HostGetSetValue(HV_DRAW_WINDOW, &window, kValueGet);
  int16_t fullArea, hasWindow;
  std::memcpy(&fullArea, reinterpret_cast<const uint8_t*>(hostPort) + 305, 2);
  std::memcpy(&hasWindow, reinterpret_cast<const uint8_t*>(hostPort) + 347, 2);
  if (fullArea != 1 && hasWindow != 0 && window) {
    RECT client{};
    GetClientRect(window, &client);
    int16_t w[4] = {client.left, client.top, client.right, client.bottom};
    LongRect visible{}, both{};
    HostWindowRectToDoc(w, &visible);
    if (HostSectLongRect(&area, &visible, &both)) area = both;
  }
  // Only what the device shows gets a port (a port over the whole of a large object at a high
  // zoom would pass what a bitmap can be); an object out of sight draws nothing.
  if (LongRect shown{}; fullArea != 1 && VisibleArea(hostPort, hostPort->dc, 1, &shown)) {
    LongRect both{};
    if (!HostSectLongRect(&area, &shown, &both)) return;
    area = both;
  }
  HostOffscreenPort* first = MakePort(area);
  HostOffscreenPort* second = first ? MakePort(area) : nullptr;
  if (!first) {
    WithoutPorts(s, bounds, area, t);
    return;
  }
  BITMAP bm{};
  GetObject(first->bitmap, sizeof bm, &bm);
  if (OffscreenCall<OSP_PREPARE_DC>(first)(first) == 0 && hostPort->dc) {
    auto device = [](Fixed p, Fixed origin, Fixed scale) {
      long double d = (static_cast<long double>(p) - origin) / 65536.0L * (static_cast<long double>(scale) / 65536.0L);
      return static_cast<int>(std::clamp<long double>(d < 0 ? d - 0.5L : d + 0.5L, INT16_MIN, INT16_MAX));
    };
    BitBlt(first->dc, 0, 0, bm.bmWidth, bm.bmHeight, hostPort->dc, device(area.left, hostPort->originH, hostPort->scale[kPortScaleH]),
           device(area.top, hostPort->originV, hostPort->scale[kPortScaleV]), SRCCOPY);
  }
  const uint16_t screenDc = t.out.dc;
  if (second) {
    OffscreenCall<OSP_BEGIN_DRAWING>(second)(second);
    t.out.dc = second->dc;
    RenderSettings(s, bounds, t);
    OffscreenCall<OSP_END_DRAWING>(second)(second);
    OffscreenCall<OSP_TRANSFER>(second)(second, 2, 0);
    OffscreenCall<OSP_BEGIN_DRAWING>(first)(first);
    t.out.dc = first->dc;
    OffscreenCall<OSP_DRAW_BITMAP>(second)(second, 1);
    DrawMask(t, true);
    OffscreenCall<OSP_DRAW_BITMAP>(second)(second, 1);
    OffscreenCall<OSP_END_DRAWING>(first)(first);
  } else {
    OffscreenCall<OSP_BEGIN_DRAWING>(first)(first);
    t.out.dc = first->dc;
    if (s.method == kShape) {
      ClipPath(s, bounds, t);
    } else {
      XorMasking(s, bounds, t, first->dc);
    }
    OffscreenCall<OSP_END_DRAWING>(first)(first);
  }
  t.out.dc = screenDc;
  OffscreenCall<OSP_DRAW_BITMAP>(first)(first, 1);
  OffscreenCall<OSP_DESTROY>(first)(first);
  if (second) OffscreenCall<OSP_DESTROY>(second)(second);
}

}  // namespace

// Where the bands of a fill can show: the filled object's bounds and a margin wider than any
// pen, and on a device no further than its clip box and a wide margin.
static LongRect BandBox(const LongRect& object, const PortRecord* port, uint16_t dc) {
  constexpr int64_t kMarginUnits = int64_t{512} << 16;
  constexpr int kMarginPixels = 1024;
  auto at = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  LongRect box{at(int64_t{object.top} - kMarginUnits), at(int64_t{object.left} - kMarginUnits),
               at(int64_t{object.bottom} + kMarginUnits), at(int64_t{object.right} + kMarginUnits)};
  LongRect shown{};
  if (VisibleArea(port, dc, kMarginPixels, &shown)) {
    box = LongRect{std::max(box.top, shown.top), std::max(box.left, shown.left), std::min(box.bottom, shown.bottom),
                   std::min(box.right, shown.right)};
  }
  return box;
}

// The drawing procedures, the port's device context and the document's colour table; the port.
static PortRecord* FetchOutput(BandOutput* out) {
  HostGetSetValue(HV_DRAW_PROCS, &out->drawProcs, kValueGet);
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  out->dc = port ? port->dc : 0;
  uint8_t* doc = nullptr;
  HostGetSetValue(HV_DOCUMENT, &doc, kValueGet);
  if (doc) {
    uint32_t table;
    std::memcpy(&table, doc + 2158, 4);
    if (table && HostGetHandleSize(table) >= 256 * 6) out->palette = static_cast<const uint16_t*>(HostLockHandle(table));
  }
  return port;
}

void DrawFillObject(int16_t fill, bool converting) {
  const ObjectHeader* fh = HostGetObjectHeader(fill);
  if (!fh || HostGetValueShort(HV_51) != 0) return;
  int16_t filled = static_cast<int16_t>(static_cast<uint16_t>(fh->linkedObject & 0xFFFF));
  const ObjectHeader* oh = HostGetObjectHeader(filled);
  if (!oh || oh->kind >= 100) return;
  LongRect objectBounds{};
  HostGetObjectBounds(&objectBounds, filled);
  if (objectBounds.right <= objectBounds.left || objectBounds.bottom <= objectBounds.top) return;
  uint8_t state[12] = {};
  HostGetSetValue(HV_64, state, kValueGet);
  int16_t suppressed;
  std::memcpy(&suppressed, state + 10, 2);
  if (suppressed != 0) return;
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(fill));
  fh = HostGetObjectHeader(fill);
  if (!data || !fh || fh->kindLong < static_cast<int32_t>(sizeof(GradientRecord))) return;
  GradientRecord record;
  std::memcpy(&record, data, sizeof record);

  // A method this tool does not know draws nothing at all: not even the mask that masking and
  // the offscreen ports draw around the bands.
  if (record.method < kTopBottom || record.method > kShape) return;
  Settings& s = Current();
  const Settings kept = s;
  LoadRecord(record, &s);
  LongRect r{};
  HostGetObjectBounds(&r, fill);
  const int16_t left = static_cast<int16_t>(r.left >> 16), top = static_cast<int16_t>(r.top >> 16);
  s.centrePoint = Point16{AbsoluteCoordinate(s.centrePoint.x, left), AbsoluteCoordinate(s.centrePoint.y, top)};
  s.direction = Point16{AbsoluteCoordinate(s.direction.x, left), AbsoluteCoordinate(s.direction.y, top)};
  if (s.method == kShape && oh->kind == OBJ_TOOL && oh->owner == kParallelLineOwner) s.method = kRectangular;
  if (s.usingMode != kPaletteColors && s.usingMode != kRgbColors) s.usingMode = kRgbColors;

  RenderTarget t;
  PortRecord* port = FetchOutput(&t.out);
  t.filled = filled;
  t.singleOval = oh->kind == OBJ_OVAL;
  t.box = BandBox(objectBounds, port, t.out.dc);

  const int tech = (!t.out.dc || HostGetValueShort(HV_315) != 0) ? 5 : GetDeviceCaps(t.out.dc, TECHNOLOGY);
  const bool shape = s.method == kShape;
  Strategy strategy = ChooseStrategy(converting, converting ? 1 : CallSlot(t.out.drawProcs, DP_CLIP_OUTPUT_KIND),
                                     tech, shape, converting ? 1 : CallSlot(t.out.drawProcs, DP_OUTPUT_KIND));
  // A person holding F2 while the drawing is refreshed asks for masking.
  switch (strategy) {
    case Strategy::kOutlineNoTrial: OutlineClipping(s, r, t, false); break;
    case Strategy::kClipPath: ClipPath(s, r, t); break;
    case Strategy::kXorMasking: XorMasking(s, r, t, t.out.dc); break;
    case Strategy::kOffscreenPorts:
      if (port) OffscreenPorts(s, r, t, port);
      break;
    case Strategy::kOutlineClipping:
    case Strategy::kOutlineThenXor:
      if (!OutlineClipping(s, r, t, true)) XorMasking(s, r, t, t.out.dc);
      break;
  }
  int16_t bandSize = s.bandSize;
  s = kept;
  s.bandSize = bandSize;
}

void RenderPreview(const Settings& settings, const LongRect& rect) {
  Settings& s = Current();
  const Settings kept = s;
  s = settings;
  if (s.method == kShape) s.method = kRectangular;
  s.centre = kObjectCenter;
  s.centrePoint = Point16{0, 0};
  s.direction = Point16{1, 1};  // a slope of -1
  if (s.usingMode != kPaletteColors && s.usingMode != kRgbColors) s.usingMode = kRgbColors;
  RenderTarget t;
  t.out.swatches = true;
  FetchOutput(&t.out);
  if (s.method >= kTopBottom && s.method <= kShape) RenderSettings(s, rect, t);
  s = kept;
}

}  // namespace rampfill
