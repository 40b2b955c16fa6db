// What the host does for the fill tools: which objects are hidden, the smooth-polygon-to-curve
// conversion of outlines, the drawing scale and origin slots of the primitive table, and the
// attachment chain that carries fill objects with the object they fill (drawn after it, copied
// with it, disposed of with it).
//
// The attachment chain follows the rule of host/chain.h; disposing and duplicating walk it in
// document.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "bind.h"
#include "edit_commands.h"
#include "docrec.h"
#include "host/chain.h"
#include "host/document.h"
#include "host/object.h"
#include "hostapp/fills.h"
#include "pipeline.h"

namespace hostapp {
namespace {

using S = Host::State;

// The walk by the one rule of host/chain.h, which the fill modules use too.
std::vector<int16_t> Chain(S& s, int16_t object) {
  return hostchain::ChainOf(object, [&s](int16_t n) -> const ObjectHeader* {
    HostObject* o = FindObject(s, n);
    return o ? o->header.get() : nullptr;
  });
}

// ---- DrawProcTable slots 27, 28, 31, 32: the first scale pair and the origin of the port.

constexpr int kSlotSetScale = 27;
constexpr int kSlotGetScale = 28;
constexpr int kSlotSetOrigin = 31;
constexpr int kSlotGetOrigin = 32;

void SetScale(Fixed h, Fixed v) {
  if (Pipeline* p = ThePipeline()) {
    p->port.scale[kPortScaleH] = h;
    p->port.scale[kPortScaleV] = v;
  }
}
void GetScale(Fixed* h, Fixed* v) {
  Pipeline* p = ThePipeline();
  if (!p) return;
  if (h) *h = p->port.scale[kPortScaleH];
  if (v) *v = p->port.scale[kPortScaleV];
}
void SetOrigin(const LongPt* origin) {
  Pipeline* p = ThePipeline();
  if (!p || !origin) return;
  p->port.originV = origin->v;
  p->port.originH = origin->h;
}
void GetOrigin(LongPt* origin) {
  Pipeline* p = ThePipeline();
  if (!p || !origin) return;
  *origin = LongPt{p->port.originV, p->port.originH};
}

// The smooth curve through the vertices as cubic segments (Catmull-Rom, the curve the host's
// DrawSmoothPoly draws); a list whose last point equals its first is closed.
std::vector<LongPt> SmoothToCubics(const std::vector<LongPt>& p) {
  std::vector<LongPt> c;
  long n = static_cast<long>(p.size());
  if (n < 2) return c;
  bool closed = n > 2 && p.front() == p.back();
  long m = closed ? n - 1 : n;
  auto at = [&](long i) -> const LongPt& {
    if (closed) return p[static_cast<size_t>(((i % m) + m) % m)];
    return p[static_cast<size_t>(std::clamp(i, 0L, m - 1))];
  };
  auto third = [](Fixed a, Fixed b, Fixed c) {
    long double v = a + (static_cast<long double>(b) - c) / 6.0L;
    return static_cast<Fixed>(std::clamp<long double>(std::llround(v), INT32_MIN, INT32_MAX));
  };
  for (long i = 0; i + 1 < n; ++i) {
    const LongPt &p0 = at(i - 1), &p1 = at(i), &p2 = at(i + 1), &p3 = at(i + 2);
    c.push_back(p1);
    c.push_back(LongPt{third(p1.v, p2.v, p0.v), third(p1.h, p2.h, p0.h)});
    c.push_back(LongPt{third(p2.v, p1.v, p3.v), third(p2.h, p1.h, p3.h)});
    c.push_back(p2);
  }
  return c;
}

}  // namespace

void FillScaleOriginSlots(HostProc* table) {
  table[kSlotSetScale] = reinterpret_cast<HostProc>(&SetScale);
  table[kSlotGetScale] = reinterpret_cast<HostProc>(&GetScale);
  table[kSlotSetOrigin] = reinterpret_cast<HostProc>(&SetOrigin);
  table[kSlotGetOrigin] = reinterpret_cast<HostProc>(&GetOrigin);
}

std::vector<int16_t> AttachmentChain(S& s, int16_t object) { return Chain(s, object); }

void DrawAttachmentChain(S& s, int16_t object) {
  for (int16_t member : Chain(s, object)) {
    HostObject* o = FindObject(s, member);
    if (!o) continue;
    int16_t mode = OutputProc<OP_OBJECT_DRAW_MODE>(OutputTableInForce())(member);
    o = FindObject(s, member);
    if (!o || !mode) continue;
    const ObjectHeader& h = *o->header;
    auto pen = [](int8_t whole, uint8_t fraction) {
      return static_cast<Fixed>(static_cast<int32_t>(whole) * 65536 + fraction * 256);
    };
    DrawProc<DP_SET_PEN_SIZE>(DrawTableInForce())(pen(h.penWidth, h.penWidthFraction),
                                                  pen(h.penHeight, h.penHeightFraction));
    DrawObjectMode(s, mode, member);
  }
}

void BindFills() {
  // Hidden: on a layer that is not shown (a group member by the layer of its top group).
  Bind<HostIsObjectHidden>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    for (int depth = 0; o && o->header->parent > 2 && depth < 64; ++depth) o = FindObject(s, o->header->parent);
    if (!o || o->layer < 0) return 0;
    uint32_t table = doc::Get<uint32_t>(s.Record(), doc::kLayerTable);
    const auto* base = static_cast<const uint8_t*>(MemLock(table));
    int64_t at = static_cast<int64_t>(o->layer) * doc::kLayerRecordSize;
    if (!base || at + static_cast<int64_t>(doc::kLayerRecordSize) > MemSize(table)) return 0;
    return base[at + doc::kLayerVisible] ? 0 : 1;
  });
  // The smooth polygon in *list becomes the Bezier list of the same curve, in the same handle
  // (which may change). 0 when the list is not a readable point list of two points or more, or
  // memory ran out; the list is then as it was.
  Bind<HostSmoothPolyToCurve>([](S& s, HostHandle* list) -> int16_t {
    if (!list || !*list || !MemLive(*list)) return 0;
    int64_t size = MemSize(*list);
    if (size < 8) return 0;
    const auto* bytes = static_cast<const uint8_t*>(MemLock(*list));
    int32_t count = doc::Get<int32_t>(bytes, 4);
    if (count < 2 || count > (size - 8) / 8) return 0;
    std::vector<LongPt> points(static_cast<size_t>(count));
    std::memcpy(points.data(), bytes + 8, points.size() * sizeof(LongPt));
    std::vector<LongPt> cubics = SmoothToCubics(points);
    uint32_t h = *list;
    if (!MemResize(s, &h, PointListSize(static_cast<int64_t>(cubics.size())), HostSmoothPolyToCurve.kNumber)) return 0;
    *list = h;
    auto* out = static_cast<uint8_t*>(MemLock(h));
    doc::Put<int32_t>(out, 4, static_cast<int32_t>(cubics.size()));
    std::memcpy(out + 8, cubics.data(), cubics.size() * sizeof(LongPt));
    return 1;
  });
}

// ---- the test API (hostapp/fills.h)

std::vector<ObjectNumber> AttachmentChain(Host& host, ObjectNumber object) {
  return Chain(CurrentState(), object);
}

ObjectNumber DuplicateForUser(Host& host, ObjectNumber object) {
  return DuplicateWithNotices(CurrentState(), object);
}

}  // namespace hostapp
