// Services of the object effects (combine, blend, extrude) and of their geometry engines: the
// point walker the inside tests sweep with, rectangle and point-list helpers, the results'
// commit, the undo bytes, and the group operations of the combine tool.
//
// The point walker, the rectangle intersection and extension keep exactly the answers the
// engines' own tests were written against (effects/geom/test/fake_host.cpp), so the engines give
// the same crossings and classifications in the host as in their unit tests.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "arith.h"
#include "bind.h"
#include "dxwin/script.h"
#include "windows.h"
#include "docrec.h"
#include "host/tool.h"
#include "host/values.h"

namespace hostapp {
namespace {

using S = Host::State;

int32_t Saturate(long double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0L) return INT32_MAX;
  if (x <= -2147483648.0L) return INT32_MIN;
  return static_cast<int32_t>(x);
}

long double Units(Fixed f) { return static_cast<long double>(f) / 65536.0L; }

// Mode 1 of the walker: the cubic's start point, n - 1 points at t = i / n computed in double
// precision and rounded to Fixed, and its end point exactly as stored; n is one step per two
// units of control polygon, from 4 to 64.
template <typename Visit>
void Walk(const LongPt* c, Visit visit) {
  auto dist = [](const LongPt& p, const LongPt& q) {
    return std::hypot((p.v - static_cast<double>(q.v)) / 65536.0, (p.h - static_cast<double>(q.h)) / 65536.0);
  };
  const double length = dist(c[0], c[1]) + dist(c[1], c[2]) + dist(c[2], c[3]);
  int32_t n = length < 256 ? static_cast<int32_t>(std::ceil(length / 2)) : 64;
  n = std::clamp(n, 4, 64);
  visit(c[0]);
  for (int32_t i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n, mt = 1 - t;
    const double w0 = mt * mt * mt, w1 = 3 * t * mt * mt, w2 = 3 * t * t * mt, w3 = t * t * t;
    const double v = w0 * c[0].v + w1 * c[1].v + w2 * c[2].v + w3 * c[3].v;
    const double h = w0 * c[0].h + w1 * c[1].h + w2 * c[2].h + w3 * c[3].h;
    visit(LongPt{Saturate(std::nearbyint(v)), Saturate(std::nearbyint(h))});
  }
  visit(c[3]);
}

std::vector<LongPt> Points(const PointList* list) {
  if (!list || list->count <= 0) return {};
  return std::vector<LongPt>(&list->At(1), &list->At(1) + list->count);
}

}  // namespace

void SyncLayerMembership(S& s) {
  if (s.document.empty()) return;
  s.objects.TouchAll();  // every object's layer and stacking position are written again
  for (auto& [n, o] : s.objects) o.layer = -1;
  const uint8_t* rec = s.Record();
  uint32_t table = doc::Get<uint32_t>(rec, doc::kLayerTable);
  for (int layer = 0; layer < LayerCount(s); ++layer) {
    std::vector<int16_t> list = ReadLayerList(s, layer);
    for (size_t i = 0; i < list.size(); ++i) {
      if (HostObject* o = FindObject(s, list[i])) {
        o->layer = layer;
        o->header->stackingPosition = static_cast<int16_t>(i + 1);
      }
    }
    // A tool that swapped a list handle into the table (an undo) has handed it to the document.
    auto* base = static_cast<uint8_t*>(MemLock(table));
    if (base && static_cast<int64_t>(layer + 1) * static_cast<int64_t>(doc::kLayerRecordSize) <= MemSize(table)) {
      MemAdopt(s, doc::Get<uint32_t>(base + layer * doc::kLayerRecordSize, doc::kLayerObjectList));
    }
  }
  // An object no list holds has no stacking position (the chain rule reads it).
  for (auto& [n, o] : s.objects) {
    if (o.layer < 0) o.header->stackingPosition = 0;
  }
}

void BindEffects() {
  // ---- the geometry engines
  Bind<HostWalkPathPoints>([](S& s, const LongPt* segment, int16_t zero, int16_t mode, PathPointProc proc, void* data) {
    if (!segment || !proc) {
      s.Fail(HostWalkPathPoints.kNumber, "null segment or procedure");
      return;
    }
    if (mode != 1) {
      s.Fail(HostWalkPathPoints.kNumber, "only mode 1 is implemented");
      return;
    }
    Walk(segment, [&](const LongPt& p) { proc(p.h, p.v, data); });
  });
  // The raw intersection, written also when it is empty; 1 when it has area.
  Bind<HostSectLongRect>([](S& s, const LongRect* a, const LongRect* b, LongRect* out) -> int16_t {
    if (!a || !b || !out) {
      s.Fail(HostSectLongRect.kNumber, "null rectangle");
      return 0;
    }
    LongRect r{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
               std::min(a->right, b->right)};
    *out = r;
    return r.bottom > r.top && r.right > r.left ? 1 : 0;
  });
  Bind<HostExtendLongRect>([](S& s, LongRect* r, const LongPt* p) {
    if (!r || !p) {
      s.Fail(HostExtendLongRect.kNumber, "null address");
      return;
    }
    r->top = std::min(r->top, p->v);
    r->bottom = std::max(r->bottom, p->v);
    r->left = std::min(r->left, p->h);
    r->right = std::max(r->right, p->h);
  });
  // Nobody presses Escape in the headless host: the work always goes on.
  Bind<HostBusyTick>([](S& s) {});
  // The user stops long work with Escape: the scripted user's Escape, when it is the next thing
  // the script does, is taken now; other actions wait for what they are meant for.
  Bind<HostCheckAbort>([](S& s) -> int16_t {
    const bool pressed = dxwin::PollKey(VK_ESCAPE);
    return pressed || (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0 ? 1 : 0;
  });

  // ---- rectangles and point lists
  Bind<HostPtInLongRect>([](S& s, const LongPt* p, const LongRect* r) -> int16_t {
    if (!p || !r) return 0;
    return p->v >= r->top && p->v <= r->bottom && p->h >= r->left && p->h <= r->right ? 1 : 0;
  });
  Bind<HostPointsToRect>([](S& s, const LongPt* a, const LongPt* b, LongRect* r) {
    if (!a || !b || !r) {
      s.Fail(HostPointsToRect.kNumber, "null address");
      return;
    }
    *r = LongRect{std::min(a->v, b->v), std::min(a->h, b->h), std::max(a->v, b->v), std::max(a->h, b->h)};
  });
  // Control points at the thirds, so the cubic is the straight segment itself.
  Bind<HostLineToBezier>([](S& s, Fixed h0, Fixed v0, Fixed h1, Fixed v1, LongPt* out) {
    if (!out) {
      s.Fail(HostLineToBezier.kNumber, "null address");
      return;
    }
    using arith::ThirdsOfTheWay;
    out[0] = LongPt{v0, h0};
    out[1] = LongPt{ThirdsOfTheWay(v0, v1, 1), ThirdsOfTheWay(h0, h1, 1)};
    out[2] = LongPt{ThirdsOfTheWay(v0, v1, 2), ThirdsOfTheWay(h0, h1, 2)};
    out[3] = LongPt{v1, h1};
  });
  // Maps every point from one rectangle onto the other. Rectangles of equal size move the points
  // by the offset between their top-left corners and nothing else (the combine tool relies on the
  // exact translation); otherwise each axis is scaled by the ratio of the sizes about the corners
  // (an axis of no size in `from` is only moved), results saturating.
  Bind<HostCall148>([](S& s, PointList* list, const LongRect* from, const LongRect* to) {
    if (!list || !from || !to) {
      s.Fail(HostCall148.kNumber, "null address");
      return;
    }
    int64_t dv = int64_t(to->top) - from->top, dh = int64_t(to->left) - from->left;
    if (list->count <= 0) return;
    const int64_t fw = int64_t(from->right) - from->left, fh = int64_t(from->bottom) - from->top;
    const int64_t tw = int64_t(to->right) - to->left, th = int64_t(to->bottom) - to->top;
    if ((fw != tw && fw != 0) || (fh != th && fh != 0)) {
      auto map = [](Fixed p, Fixed f0, int64_t fs, Fixed t0, int64_t ts) {
        long double v = fs == 0 ? static_cast<long double>(p) + (static_cast<long double>(t0) - f0)
                                : t0 + (static_cast<long double>(p) - f0) * ts / fs;
        if (!(v > INT32_MIN)) return static_cast<Fixed>(INT32_MIN);
        if (v > INT32_MAX) return static_cast<Fixed>(INT32_MAX);
        return static_cast<Fixed>(std::llround(v));
      };
      for (int32_t i = 1; i <= list->count; ++i) {
        LongPt& p = list->At(i);
        p = LongPt{map(p.v, from->top, fh, to->top, th), map(p.h, from->left, fw, to->left, tw)};
      }
      return;
    }
    // The points move as one: the offset is cut so that none of them leaves the range.
    LongRect extent{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t i = 1; i <= list->count; ++i) {
      const LongPt& p = list->At(i);
      extent = LongRect{std::min(extent.top, p.v), std::min(extent.left, p.h), std::max(extent.bottom, p.v),
                        std::max(extent.right, p.h)};
    }
    ClampMove(extent, &dh, &dv);
    for (int32_t i = 1; i <= list->count; ++i) {
      list->At(i).v = static_cast<Fixed>(list->At(i).v + dv);
      list->At(i).h = static_cast<Fixed>(list->At(i).h + dh);
    }
  });
  // b lies within `tolerance` of the straight line through a and c (of a itself when a = c).
  Bind<HostPointsCollinear>([](S& s, const LongPt* a, const LongPt* b, const LongPt* c, Fixed tolerance) -> int16_t {
    if (!a || !b || !c) return 0;
    long double av = Units(a->v), ah = Units(a->h), bv = Units(b->v), bh = Units(b->h);
    long double dv = Units(c->v) - av, dh = Units(c->h) - ah;
    long double len = std::hypot(dv, dh);
    long double dist = len == 0 ? std::hypot(bv - av, bh - ah) : std::fabs((bv - av) * dh - (bh - ah) * dv) / len;
    return dist <= Units(tolerance) ? 1 : 0;
  });
  // Twice the signed area the points enclose (shoelace over all points), in Fixed square units;
  // its sign gives the direction the outline runs.
  Bind<HostPointListArea>([](S& s, const PointList* list) -> Fixed {
    std::vector<LongPt> p = Points(list);
    long double sum = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      const LongPt& a = p[i];
      const LongPt& b = p[(i + 1) % p.size()];
      sum += Units(a.h) * Units(b.v) - Units(b.h) * Units(a.v);
    }
    return Saturate(std::roundl(sum * 65536.0L));
  });
  Bind<HostReversePointList>([](S& s, PointList* list) {
    if (!list || list->count <= 1) return;
    std::reverse(&list->At(1), &list->At(1) + list->count);
  });

  // ---- objects
  // Closed outlines: a polygon or curve whose last point is its first, and every rectangle-like
  // shape. Lines and other objects are open.
  Bind<HostIsPathClosed>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    if (!o) return 0;
    uint8_t k = o->header->kind;
    if (k == OBJ_RECT || k == OBJ_ROUND_RECT || k == OBJ_OVAL) return 1;
    if (k != OBJ_POLYGON && k != OBJ_CURVE) return 0;
    std::vector<uint8_t> d = GetData(s, object);
    if (d.size() < 8) return 0;
    int32_t count = doc::Get<int32_t>(d.data(), 4);
    if (count < 2 || PointListSize(count) > static_cast<int64_t>(d.size())) return 0;
    LongPt first = doc::Get<LongPt>(d.data(), 8), last = doc::Get<LongPt>(d.data(), 8 * static_cast<size_t>(count));
    return first == last ? 1 : 0;
  });
  // HostCanConvertObject and HostConvertObject: services_convert.cpp.
  // A result that is one straight segment becomes a line.
  Bind<HostCommitObject>([](S& s, int16_t object) {
    HostObject* o = FindObject(s, object);
    if (!o) return;
    uint8_t k = o->header->kind;
    std::vector<uint8_t> d = GetData(s, object);
    if ((k != OBJ_POLYGON && k != OBJ_CURVE) || d.size() < 8) return;
    int32_t count = doc::Get<int32_t>(d.data(), 4);
    if ((k == OBJ_POLYGON && count != 2) || (k == OBJ_CURVE && count != 4) ||
        PointListSize(count) > static_cast<int64_t>(d.size())) {
      BoundsFromData(s, object);
      return;
    }
    LongPt ends[2] = {doc::Get<LongPt>(d.data(), 8), doc::Get<LongPt>(d.data(), 8 * static_cast<size_t>(count))};
    // The line's 16 bytes take the place of the path's: a shrink, so the commit cannot fail on
    // memory and a piece is a line whatever else ran short during the command.
    uint32_t h = o->data;
    if (!MemShrink(&h, sizeof ends)) return;
    o->data = h;
    std::memcpy(MemLock(h), ends, sizeof ends);
    o->header->kind = OBJ_LINE;
    o->header->kindLong = static_cast<int32_t>(sizeof ends);
    BoundsFromData(s, object);
  });
  // Pen, fill and colours of source onto target (groups have none of their own; a compound's
  // are its compound path's).
  Bind<HostCopyObjectAttributes>([](S& s, int16_t source, int16_t target) {
    if (int16_t path = CompoundPathOf(s, source)) source = path;
    if (int16_t path = CompoundPathOf(s, target)) target = path;
    HostObject* a = FindObject(s, source);
    HostObject* b = FindObject(s, target);
    if (!a || !b || source < 3 || target < 3 || b->header->kind == OBJ_GROUP) return;
    auto* from = reinterpret_cast<const uint8_t*>(a->header.get());
    auto* to = reinterpret_cast<uint8_t*>(b->header.get());
    std::memcpy(to + 9, from + 9, 7);    // pen size, mode, pattern and fill pattern
    std::memcpy(to + 46, from + 46, 12);  // fore and back colours
  });
  // The source group's members move into the target group; the source is left empty.
  Bind<HostCombineOp337>([](S& s, int16_t source, int16_t target) {
    HostObject* a = FindObject(s, source);
    HostObject* b = FindObject(s, target);
    if (!a || !b || source == target || a->header->kind != OBJ_GROUP || b->header->kind != OBJ_GROUP) return;
    // Each member moves out of the source as it joins the target.
    for (int16_t m : ListMembers(s, source)) AddToGroup(s, target, m);
  });

  // ---- undo
  // The bytes go into the document's undo handle, which stays the document's: the caller takes
  // its own copy with HostCopyHandleVar.
  Bind<HostCopyObjectBytes>([](S& s, const void* data, HostHandle* handle, int32_t size) -> int16_t {
    if (!handle || size < 0 || (size > 0 && !data) || s.document.empty()) return 1;
    uint32_t h = doc::Get<uint32_t>(s.Record(), doc::kUndo);
    if (!MemResizeHost(&h, std::max<int32_t>(size, 2))) return 1;
    doc::Put<uint32_t>(s.Record(), doc::kUndo, h);
    if (size > 0) std::memcpy(MemLock(h), data, static_cast<size_t>(size));
    *handle = h;
    return 0;
  });
}

}  // namespace hostapp
