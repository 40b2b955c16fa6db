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

constexpr Fixed kOne = 0x10000;

Fixed SatFixed(long double v) {
  if (!(v > INT32_MIN)) return INT32_MIN;
  if (v > INT32_MAX) return INT32_MAX;
  return static_cast<Fixed>(v);  // truncated toward zero
}
Fixed Add(Fixed a, int64_t b) { return SatFixed(static_cast<long double>(a) + b); }
Fixed FromWhole(int32_t v) { return SatFixed(static_cast<long double>(v) * 65536.0L); }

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
  uint32_t h = ListHandle(band);
  uint32_t piece = h && outline ? HostOutlineToPoints(outline, h, curve ? 10 : 9) : 0;
  if (h) HostFreeHandle(h);
  if (!piece) {
    if (t.trial) t.trialFailed = true;
    return;
  }
  if (!t.trial) DrawList(t, curve ? DP_BEZIER : DP_POLYGON, kDrawFill, HandlePoints(piece));
  HostFreeHandle(piece);
}

std::vector<LongPt> RectPoints(const LongRect& r) {
  return {{r.top, r.left}, {r.top, r.right}, {r.bottom, r.right}, {r.bottom, r.left}, {r.top, r.left}};
}

void RectBand(RenderTarget& t, const LongRect& r) {
  if (t.clipping) {
    uint32_t h = HostRectToPolygon(&r);
    std::vector<LongPt> pts = HandlePoints(h);
    if (h) HostFreeHandle(h);
    ClippedBand(t, pts, false);
    return;
  }
  // As its polygon: neighbouring bands then share their edges exactly, with no pixel row left
  // between them or painted twice (which exclusive-or masking would show).
  DrawList(t, DP_POLYGON, kDrawFill, RectPoints(r));
}

void PolygonBand(RenderTarget& t, const std::vector<LongPt>& pts) {
  if (t.clipping) {
    ClippedBand(t, pts, false);
    return;
  }
  DrawList(t, DP_POLYGON, kDrawFill, pts);
}

LongRect Inset(const LongRect& r, Fixed d) {
  return LongRect{Add(r.top, d), Add(r.left, d), Add(r.bottom, -int64_t(d)), Add(r.right, -int64_t(d))};
}
int64_t Width(const LongRect& r) { return int64_t(r.right) - r.left; }
int64_t Height(const LongRect& r) { return int64_t(r.bottom) - r.top; }

// The extent of the rings: half the smaller side, rounded up.
int32_t RingExtent(const LongRect& r) {
  int64_t m = std::min(Width(r), Height(r)) >> 16;
  return static_cast<int32_t>(std::clamp<int64_t>((m + 1) / 2, 0, INT16_MAX));
}

// ---- the methods

void Linear(Settings& s, const LongRect& r, RenderTarget& t, int method) {
  const bool vertical = method == kTopBottom || method == kBottomTop;
  const int dir = (method == kTopBottom || method == kLeftRight) ? 1 : -1;
  int32_t n;
  Fixed p;
  if (vertical) {
    if (r.top >= r.bottom) return;
    n = static_cast<int32_t>(std::min<int64_t>(Height(r) >> 16, INT16_MAX));
    p = dir > 0 ? r.top : r.bottom;
  } else {
    if (r.left >= r.right) return;
    n = static_cast<int32_t>(std::min<int64_t>(Width(r) >> 16, INT16_MAX)) - 1;
    p = dir > 0 ? r.left : r.right;
  }
  BandState st;
  Fixed pos = 0;
  while (NextBand(st, s, t.out, n, &pos)) {
    Fixed far = Add(p, st.increment);
    LongRect band = vertical ? LongRect{p, r.left, far, Add(r.right, kOne)}
                             : LongRect{r.top, p, Add(r.bottom, 2 * kOne), far};
    RectBand(t, band);
    p = Add(p, dir * int64_t(st.increment));
  }
}

std::vector<LongPt> RingPolygon(const LongRect& o, const LongRect& i) {
  std::vector<LongPt> a = RectPoints(o), b = RectPoints(i);
  a.insert(a.end(), b.begin(), b.end());
  a.push_back(a.front());
  return a;
}

void Rectangular(Settings& s, const LongRect& r, RenderTarget& t) {
  if (Width(r) <= 0 && Height(r) <= 0) return;
  int32_t n = RingExtent(r);
  BandState st;
  Fixed pos = 0;
  LongRect cur = r;
  while (NextBand(st, s, t.out, n, &pos)) {
    Fixed inc = st.increment;
    LongRect in = Inset(cur, inc);
    bool ring = Width(in) >= 2 * int64_t(inc) && Height(in) >= 2 * int64_t(inc);
    if (t.clipping || !ring) {
      RectBand(t, cur);
    } else {
      PolygonBand(t, RingPolygon(cur, in));
    }
    if (!ring) break;
    cur = in;
  }
}

std::vector<LongPt> EllipsePolygon(const LongRect& r) {
  uint32_t curve = HostObjectDataCopy629(&r, 5);
  if (!curve) return {};
  uint32_t poly = HostCall907(curve);
  HostFreeHandle(curve);
  std::vector<LongPt> pts = HandlePoints(poly);
  if (poly) HostFreeHandle(poly);
  return pts;
}

// `cut`: the rings' rectangle was cut at the end of the coordinate range, so its ellipse no
// longer holds the object; the outermost band then reaches to the rectangle's corners, which
// lie in the range and hold the object (else the object's corners keep no band at all and,
// masked, show the mask's colour).
void Rings(Settings& s, const LongRect& r, RenderTarget& t, bool cut = false) {
  if (Width(r) <= 0 && Height(r) <= 0) return;
  int32_t n = RingExtent(r);
  BandState st;
  Fixed pos = 0;
  if (t.clipping) {
    uint32_t curve = HostObjectDataCopy629(&r, 5);
    if (!curve) return;
    LongRect cur = r;
    bool first = true;
    while (NextBand(st, s, t.out, n, &pos)) {
      if (first && cut) {
        ClippedBand(t, RectPoints(cur), false);
      } else {
        ClippedBand(t, HandlePoints(curve), true);
      }
      first = false;
      LongRect in = Inset(cur, st.increment);
      if (Width(in) <= 0 || Height(in) <= 0) break;
      auto* list = static_cast<PointList*>(HostLockHandle(curve));
      HostCall148(list, &cur, &in);
      cur = in;
    }
    HostFreeHandle(curve);
    return;
  }
  LongRect cur = r;
  std::vector<LongPt> outer = cut ? RectPoints(cur) : EllipsePolygon(cur);
  while (NextBand(st, s, t.out, n, &pos)) {
    Fixed inc = st.increment;
    LongRect in = Inset(cur, inc);
    bool ring = Width(in) > 2 * int64_t(inc) && Height(in) > 2 * int64_t(inc);
    if (!ring) {
      PolygonBand(t, outer);
      break;
    }
    std::vector<LongPt> inner = EllipsePolygon(in);
    std::vector<LongPt> band = outer;
    band.insert(band.end(), inner.begin(), inner.end());
    PolygonBand(t, band);
    outer = std::move(inner);
    cur = in;
  }
}

void Directional(Settings& s, const LongRect& r, RenderTarget& t) {
  const int32_t mx = s.centrePoint.x, my = s.centrePoint.y, ex = s.direction.x, ey = s.direction.y;
  if (ex == mx) return Linear(s, r, t, my < ey ? kTopBottom : kBottomTop);
  if (ey == my) return Linear(s, r, t, mx >= ex ? kRightLeft : kLeftRight);
  long double slope = -1.0L / ((static_cast<long double>(ey) - my) / (static_cast<long double>(ex) - mx));
  s.slope = slope;
  const bool forward = mx < ex;
  const long double L = r.left, T = r.top, B = r.bottom, Rt = r.right;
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
  Fixed fx1 = SatFixed(x1), fy1 = SatFixed(y1), fx2 = SatFixed(x2), fy2 = SatFixed(y2);
  int32_t n = static_cast<int32_t>(std::clamp<long double>(std::trunc(extent / 65536.0L), -1, INT16_MAX));
  BandState st;
  Fixed pos = 0;
  if (!NextBand(st, s, t.out, n, &pos)) return;
  pos = 0;
  const Fixed h = st.increment / 2;
  std::vector<LongPt> strip;
  if (vertical) {
    strip = {{Add(fy1, -int64_t(h)), fx1}, {Add(fy1, h), fx1}, {Add(fy2, h), fx2}, {Add(fy2, -int64_t(h)), fx2}};
  } else {
    strip = {{fy1, Add(fx1, -int64_t(h))}, {fy1, Add(fx1, h)}, {fy2, Add(fx2, h)}, {fy2, Add(fx2, -int64_t(h))}};
  }
  while (NextBand(st, s, t.out, n, &pos)) {
    std::vector<LongPt> band = strip;
    band.push_back(band.front());
    PolygonBand(t, band);
    int64_t step = dir * int64_t(st.increment);
    for (LongPt& q : strip) {
      if (vertical) {
        q.v = Add(q.v, step);
      } else {
        q.h = Add(q.h, step);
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

void ShapeMethod(Settings& s, const LongRect& r, RenderTarget& t) {
  if (Width(r) <= 0 && Height(r) <= 0) return;
  const long double mx = FromWhole(s.centrePoint.x), my = FromWhole(s.centrePoint.y);
  long double D = std::max({mx - r.left, static_cast<long double>(r.right) - mx, my - r.top,
                            static_cast<long double>(r.bottom) - my});
  if (!(D > 0)) return;
  int32_t n = static_cast<int32_t>(std::min<long double>(std::trunc(D / 65536.0L), INT16_MAX));
  BandState st;
  Fixed pos = 0;
  for (;;) {
    long double at = std::min<long double>(pos, D);
    if (!NextBand(st, s, t.out, n, &pos)) break;
    auto side = [&](long double s0, long double m) { return SatFixed(s0 + (m - s0) / D * at); };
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

// The rings' rectangle of half sizes hw, hh about (cx, cy). Where it would pass the end of the
// coordinate range an axis is cut to the range, still about the centre (so the centre stays
// where it was picked, and the rectangle still holds the object, which lies in the range);
// `cut` says so.
LongRect RingRect(long double cx, long double cy, long double hw, long double hh, bool* cut) {
  auto fit = [cut](long double c, long double h) {
    const long double room = std::min(c - static_cast<long double>(INT32_MIN), static_cast<long double>(INT32_MAX) - c);
    if (h > room) {
      *cut = true;
      return std::max<long double>(room, 0);
    }
    return h;
  };
  hw = fit(cx, hw);
  hh = fit(cy, hh);
  return LongRect{SatFixed(cy - hh), SatFixed(cx - hw), SatFixed(cy + hh), SatFixed(cx + hw)};
}

}  // namespace

int16_t AbsoluteCoordinate(int16_t stored, int16_t origin) {
  return static_cast<int16_t>(std::clamp<int32_t>(int32_t(stored) + origin, INT16_MIN, INT16_MAX));
}

void RenderSettings(Settings& s, const LongRect& rect, RenderTarget& t) {
  if (s.method < kTopBottom || s.method > kShape) return;
  LongRect r = rect;
  if (s.method != kShape && s.centre == kMousePoint) {
    long double mx = FromWhole(s.centrePoint.x), my = FromWhole(s.centrePoint.y);
    long double hw = std::max(mx - r.left, static_cast<long double>(r.right) - mx);
    long double hh = std::max(my - r.top, static_cast<long double>(r.bottom) - my);
    r = LongRect{SatFixed(my - hh), SatFixed(mx - hw), SatFixed(my + hh), SatFixed(mx + hw)};
  }
  switch (s.method) {
    case kTopBottom:
    case kBottomTop:
    case kLeftRight:
    case kRightLeft: Linear(s, r, t, s.method); return;
    case kCircular: {
      long double cx = (static_cast<long double>(r.left) + r.right) / 2, cy = (static_cast<long double>(r.top) + r.bottom) / 2;
      long double half = std::sqrt(static_cast<long double>(Width(r)) * Width(r) + static_cast<long double>(Height(r)) * Height(r)) / 2;
      bool cut = false;
      const LongRect rings = RingRect(cx, cy, half, half, &cut);
      Rings(s, rings, t, cut);
      return;
    }
    case kElliptical: {
      if (t.singleOval && s.centre == kObjectCenter) return Rings(s, r, t);
      long double cx = (static_cast<long double>(r.left) + r.right) / 2, cy = (static_cast<long double>(r.top) + r.bottom) / 2;
      long double hw = Width(r) * std::sqrt(2.0L) / 2, hh = Height(r) * std::sqrt(2.0L) / 2;
      bool cut = false;
      const LongRect rings = RingRect(cx, cy, hw, hh, &cut);
      Rings(s, rings, t, cut);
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

void XorMasking(Settings& s, const LongRect& r, RenderTarget& t, uint16_t dc) {
  if (s.method == kShape || !dc) return;
  bool white = HostGetValueShort(HV_315) != 0;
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
  HostOffscreenPort* first = MakePort(area);
  HostOffscreenPort* second = first ? MakePort(area) : nullptr;
  if (!first) {
    ClipRectangleMasking(s, area, t, t.out.dc);
    return;
  }
  BITMAP bm{};
  GetObject(first->bitmap, sizeof bm, &bm);
  if (OffscreenCall<OSP_PREPARE_DC>(first)(first) == 0 && hostPort->dc) {
    auto device = [](Fixed p, Fixed origin, Fixed scale) {
      long double d = (static_cast<long double>(p) - origin) / 65536.0L * (static_cast<long double>(scale) / 65536.0L);
      return static_cast<int>(d < 0 ? d - 0.5L : d + 0.5L);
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
    XorMasking(s, bounds, t, first->dc);
    OffscreenCall<OSP_END_DRAWING>(first)(first);
  }
  t.out.dc = screenDc;
  OffscreenCall<OSP_DRAW_BITMAP>(first)(first, 1);
  OffscreenCall<OSP_DESTROY>(first)(first);
  if (second) OffscreenCall<OSP_DESTROY>(second)(second);
}

}  // namespace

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
