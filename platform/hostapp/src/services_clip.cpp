// Outline clipping and the point-list conversions the gradient fill relies on: a band clipped to
// an object's outline (HostOutlineToPoints, polygons and curves), a curve flattened into a polygon
// (907), a polygon turned into straight cubics (946), an oval's curve for a rectangle (629 mode 5)
// and the rectangle-to-rectangle map of point lists (148).
//
// The clipping is Clipper's (Debian's libpolyclipping): outlines may be concave and compound, so
// the answer may be several pieces; they go into one list that draws as the union.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <clipper.hpp>

#include "bind.h"
#include "docrec.h"
#include "pipeline.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr int32_t kMaxListPoints = 1 << 20;
constexpr int kFlattenSteps = 24;
// Four-point approximation of a quarter circle: the control points lie this far along the tangents.
constexpr long double kKappa = 0.5522847498307936L;

Fixed Sat(long double v) {
  if (!(v > INT32_MIN)) return INT32_MIN;
  if (v > INT32_MAX) return INT32_MAX;
  return static_cast<Fixed>(std::llround(v));
}

// The points of a point-list handle (long count at +4), or false when it is not a whole list.
bool ReadList(uint32_t h, std::vector<LongPt>* out) {
  out->clear();
  if (!h || !MemLive(h)) return false;
  int64_t size = MemSize(h);
  if (size < 8) return false;
  const auto* bytes = static_cast<const uint8_t*>(MemLock(h));
  int32_t count = doc::Get<int32_t>(bytes, 4);
  if (count < 0 || count > kMaxListPoints || count > (size - 8) / 8) return false;
  out->resize(static_cast<size_t>(count));
  if (count) std::memcpy(out->data(), bytes + 8, static_cast<size_t>(count) * sizeof(LongPt));
  return true;
}

uint32_t NewList(S& s, const std::vector<LongPt>& pts, int service) {
  uint32_t h = MemAlloc(s, 8 + static_cast<int64_t>(pts.size()) * 8, 0x42, service);
  if (!h) return 0;
  auto* bytes = static_cast<uint8_t*>(MemLock(h));
  doc::Put<int32_t>(bytes, 4, static_cast<int32_t>(pts.size()));
  if (!pts.empty()) std::memcpy(bytes + 8, pts.data(), pts.size() * sizeof(LongPt));
  return h;
}

LongPt Cubic(const LongPt& a, const LongPt& b, const LongPt& c, const LongPt& d, long double t) {
  long double u = 1 - t, w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  return LongPt{Sat(w0 * a.v + w1 * b.v + w2 * c.v + w3 * d.v), Sat(w0 * a.h + w1 * b.h + w2 * c.h + w3 * d.h)};
}

// Contours of a cubic list (a new one at every segment that does not start where the last ended),
// each flattened into a closed polygon.
ClipperLib::Paths CurvePaths(const std::vector<LongPt>& c) {
  ClipperLib::Paths out;
  for (size_t i = 0; i + 3 < c.size(); i += 4) {
    if (out.empty() || !(c[i] == c[i - 1])) {
      out.emplace_back();
      out.back().push_back(ClipperLib::IntPoint(c[i].h, c[i].v));
    }
    for (int k = 1; k <= kFlattenSteps; ++k) {
      LongPt p = Cubic(c[i], c[i + 1], c[i + 2], c[i + 3], static_cast<long double>(k) / kFlattenSteps);
      out.back().push_back(ClipperLib::IntPoint(p.h, p.v));
    }
  }
  return out;
}

ClipperLib::Path PolygonPath(const std::vector<LongPt>& p) {
  ClipperLib::Path out;
  for (const LongPt& q : p) out.push_back(ClipperLib::IntPoint(q.h, q.v));
  return out;
}

LongPt Pt(const ClipperLib::IntPoint& q) {
  return LongPt{static_cast<Fixed>(std::clamp<ClipperLib::cInt>(q.Y, INT32_MIN, INT32_MAX)),
                static_cast<Fixed>(std::clamp<ClipperLib::cInt>(q.X, INT32_MIN, INT32_MAX))};
}

// Several closed pieces as one polygon list: each piece is closed, and the walk returns to the
// first piece's start between pieces, so the joins are drawn there and back and cover nothing.
std::vector<LongPt> JoinPolygons(const ClipperLib::Paths& paths) {
  std::vector<LongPt> out;
  LongPt anchor{};
  for (const ClipperLib::Path& path : paths) {
    if (path.size() < 3) continue;
    bool first = out.empty();
    for (const auto& q : path) out.push_back(Pt(q));
    out.push_back(Pt(path.front()));
    if (first) {
      anchor = Pt(path.front());
    } else {
      out.push_back(anchor);
    }
  }
  return out;
}

// Straight cubics along each closed piece, one contour a piece.
std::vector<LongPt> StraightCubics(const std::vector<LongPt>& ring) {
  std::vector<LongPt> out;
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    const LongPt &a = ring[i], &z = ring[i + 1];
    auto at = [&](int k) {
      return LongPt{Sat(a.v + (static_cast<long double>(z.v) - a.v) * k / 3),
                    Sat(a.h + (static_cast<long double>(z.h) - a.h) * k / 3)};
    };
    out.insert(out.end(), {a, at(1), at(2), z});
  }
  return out;
}

std::vector<LongPt> CubicPieces(const ClipperLib::Paths& paths) {
  std::vector<LongPt> out;
  for (const ClipperLib::Path& path : paths) {
    if (path.size() < 3) continue;
    std::vector<LongPt> ring;
    for (const auto& q : path) ring.push_back(Pt(q));
    ring.push_back(ring.front());
    std::vector<LongPt> c = StraightCubics(ring);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

}  // namespace

// The band clipped to the outline, even-odd on both (compound outlines keep their holes).
bool ClipToOutline(const std::vector<LongPt>& outline, const std::vector<LongPt>& band, bool curves,
                   std::vector<LongPt>* out) {
  ClipperLib::Paths subject, clip, result;
  if (curves) {
    subject = CurvePaths(band);
    clip = CurvePaths(outline);
  } else {
    subject.push_back(PolygonPath(band));
    clip.push_back(PolygonPath(outline));
  }
  ClipperLib::Clipper c;
  c.AddPaths(subject, ClipperLib::ptSubject, true);
  c.AddPaths(clip, ClipperLib::ptClip, true);
  if (!c.Execute(ClipperLib::ctIntersection, result, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd)) return false;
  *out = curves ? CubicPieces(result) : JoinPolygons(result);
  return !out->empty();
}

std::vector<LongPt> OvalCurve(const LongRect& r) {
  long double cx = (static_cast<long double>(r.left) + r.right) / 2, cy = (static_cast<long double>(r.top) + r.bottom) / 2;
  long double rx = (static_cast<long double>(r.right) - r.left) / 2, ry = (static_cast<long double>(r.bottom) - r.top) / 2;
  auto P = [](long double x, long double y) { return LongPt{Sat(y), Sat(x)}; };
  // Clockwise on the screen from the top.
  LongPt top = P(cx, cy - ry), right = P(cx + rx, cy), bottom = P(cx, cy + ry), left = P(cx - rx, cy);
  long double kx = rx * kKappa, ky = ry * kKappa;
  return {top,    P(cx + kx, cy - ry), P(cx + rx, cy - ky), right,
          right,  P(cx + rx, cy + ky), P(cx + kx, cy + ry), bottom,
          bottom, P(cx - kx, cy + ry), P(cx - rx, cy + ky), left,
          left,   P(cx - rx, cy - ky), P(cx - kx, cy - ry), top};
}

std::vector<LongPt> FlattenCurve(const std::vector<LongPt>& c) {
  std::vector<LongPt> out;
  for (const ClipperLib::Path& path : CurvePaths(c)) {
    for (const auto& q : path) out.push_back(Pt(q));
  }
  return out;
}

std::vector<std::vector<POINT>> ClipDeviceFill(const std::vector<POINT>& polygon, const RECT& box, bool evenOdd) {
  ClipperLib::Path subject, frame;
  for (const POINT& q : polygon) subject.push_back(ClipperLib::IntPoint(q.x, q.y));
  frame = {ClipperLib::IntPoint(box.left, box.top), ClipperLib::IntPoint(box.right, box.top),
           ClipperLib::IntPoint(box.right, box.bottom), ClipperLib::IntPoint(box.left, box.bottom)};
  ClipperLib::Clipper c;
  c.AddPath(subject, ClipperLib::ptSubject, true);
  c.AddPath(frame, ClipperLib::ptClip, true);
  ClipperLib::Paths result;
  c.Execute(ClipperLib::ctIntersection, result, evenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero,
            ClipperLib::pftNonZero);
  std::vector<std::vector<POINT>> out;
  for (const ClipperLib::Path& path : result) {
    if (path.size() < 3) continue;
    out.emplace_back();
    for (const auto& q : path) out.back().push_back(POINT{static_cast<int16_t>(q.X), static_cast<int16_t>(q.Y)});
  }
  return out;
}

void BindClipServices() {
  Bind<HostOutlineToPoints>([](S& s, HostHandle outline, HostHandle band, int16_t mode) -> HostHandle {
    if (mode != 9 && mode != 10) {
      s.Fail(HostOutlineToPoints.kNumber, "mode " + std::to_string(mode) + " is neither 9 (polygon) nor 10 (curve)");
      return 0;
    }
    std::vector<LongPt> o, b, clipped;
    if (!ReadList(outline, &o) || !ReadList(band, &b)) return 0;
    if (mode == 9 && (o.size() < 3 || b.size() < 3)) return 0;
    if (mode == 10 && (o.size() < 4 || b.size() < 4)) return 0;
    if (!ClipToOutline(o, b, mode == 10, &clipped)) return 0;
    return NewList(s, clipped, HostOutlineToPoints.kNumber);
  });
  Bind<HostCall907>([](S& s, HostHandle curve) -> HostHandle {
    std::vector<LongPt> c;
    if (!ReadList(curve, &c) || c.size() < 4) return 0;
    return NewList(s, FlattenCurve(c), HostCall907.kNumber);
  });
  Bind<HostCall946>([](S& s, HostHandle polygon) -> HostHandle {
    std::vector<LongPt> p;
    if (!ReadList(polygon, &p) || p.size() < 2) return 0;
    if (!(p.front() == p.back())) p.push_back(p.front());
    return NewList(s, StraightCubics(p), HostCall946.kNumber);
  });
  Bind<HostObjectDataCopy629>([](S& s, const LongRect* rect, int16_t mode) -> HostHandle {
    if (mode != 5) {
      s.Fail(HostObjectDataCopy629.kNumber, "mode " + std::to_string(mode) + " is not provided (5: an oval's curve)");
      return 0;
    }
    if (!rect) {
      s.Fail(HostObjectDataCopy629.kNumber, "null rectangle");
      return 0;
    }
    return NewList(s, OvalCurve(*rect), HostObjectDataCopy629.kNumber);
  });
}

}  // namespace hostapp
