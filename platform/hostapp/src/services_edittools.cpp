// Services of the editing tools (polygon and star, mover, point rotate, split curve): hit tests
// on objects, vertices and segments, point-list editing, rotation, the move of the selection,
// the paint-mode calls of the shape tools, and the small window services their dialogs use.
//
// Hit tests take window pixels of the drawing window and map them to document points through
// the view (tracking.cpp), so they agree with HostWindowToDocPoint at any zoom. A point hits
// what lies within three pixels of it: on both axes for vertices, by distance for segments.
// The point-list services work on a locked list in place and have the semantics the geometry
// engines' tests were written against (docs/effects-geometry.md).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "bind.h"
#include "docrec.h"
#include "hostapp/edittools.h"
#include "pipeline.h"
#include "text_model.h"
#include "user_shim.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr int kHitPixels = 3;

// What the tests read back, kept per running host.
struct EditRecord {
  const void* host = nullptr;
  Fixed specifiedAngle = 0;
  std::vector<RotationCall> rotations;
  std::vector<ObjectNumber> moved;
};

EditRecord& Record(S& s) {
  static EditRecord& record = *new EditRecord;  // outlives a host that ends at exit
  if (record.host != &s) {
    record = EditRecord();
    record.host = &s;
  }
  return record;
}

Fixed Saturate(long double v) {
  if (!(v > -2147483648.0L)) return INT32_MIN;
  if (v > 2147483647.0L) return INT32_MAX;
  return static_cast<Fixed>(std::llround(v));
}

long double Units(Fixed f) { return static_cast<long double>(f) / 65536.0L; }

View CurrentView() { return ThePipeline() ? ThePipeline()->view : View{}; }

LongPt PixelToDoc(int x, int y) { return WindowToDoc(CurrentView(), x, y); }

// The hit distance in document units (Fixed).
Fixed HitTolerance() {
  const View v = CurrentView();
  return Saturate(static_cast<long double>(kHitPixels) * 65536.0L * 65536.0L / v.zoom);
}

bool NearOnBothAxes(const LongPt& a, const LongPt& b, Fixed tol) {
  const int64_t dv = static_cast<int64_t>(a.v) - b.v, dh = static_cast<int64_t>(a.h) - b.h;
  return std::llabs(dv) <= tol && std::llabs(dh) <= tol;
}

long double Distance(const LongPt& a, const LongPt& b) {
  return std::hypot(Units(a.v) - Units(b.v), Units(a.h) - Units(b.h));
}

// Parameter of the point of segment s-e nearest to p, in 0..1.
long double SegmentParameter(const LongPt& s, const LongPt& e, const LongPt& p) {
  const long double dv = Units(e.v) - Units(s.v), dh = Units(e.h) - Units(s.h);
  const long double len2 = dv * dv + dh * dh;
  if (len2 == 0) return 0;
  const long double t = ((Units(p.v) - Units(s.v)) * dv + (Units(p.h) - Units(s.h)) * dh) / len2;
  return t < 0 ? 0 : (t > 1 ? 1 : t);
}

LongPt Along(const LongPt& s, const LongPt& e, long double t) {
  return LongPt{Saturate((Units(s.v) + t * (Units(e.v) - Units(s.v))) * 65536.0L),
                Saturate((Units(s.h) + t * (Units(e.h) - Units(s.h))) * 65536.0L)};
}

LongPt Bezier(const LongPt* c, long double t) {
  const long double mt = 1 - t;
  const long double w0 = mt * mt * mt, w1 = 3 * t * mt * mt, w2 = 3 * t * t * mt, w3 = t * t * t;
  return LongPt{Saturate(w0 * c[0].v + w1 * c[1].v + w2 * c[2].v + w3 * c[3].v),
                Saturate(w0 * c[0].h + w1 * c[1].h + w2 * c[2].h + w3 * c[3].h)};
}

// ---- objects as outlines

std::vector<LongPt> ListPoints(const uint8_t* p, int64_t size) {
  std::vector<LongPt> out;
  if (!p || size < 8) return out;
  const int32_t count = doc::Get<int32_t>(p, 4);
  const int64_t fit = (size - 8) / 8;
  for (int32_t i = 0; i < count && i < fit; ++i) out.push_back(doc::Get<LongPt>(p, 8 + 8 * static_cast<size_t>(i)));
  return out;
}

bool IsPathKind(uint8_t kind) { return kind == OBJ_LINE || kind == OBJ_POLYGON || kind == OBJ_CURVE; }

// An object's outline as a polyline (curves and ovals flattened), and whether it is closed.
// False for objects that have no outline here (text, groups, tool objects, pictures).
bool Outline(S& s, int16_t number, std::vector<LongPt>* out, bool* closed) {
  HostObject* o = FindObject(s, number);
  if (!o) return false;
  const ObjectHeader& h = *o->header;
  const auto* p = static_cast<const uint8_t*>(MemLock(o->data));
  const int64_t size = MemSize(o->data);
  const LongRect b = GetBounds(s, number);
  out->clear();
  switch (h.kind) {
    case OBJ_LINE:
      if (!p || size < 16) return false;
      *out = {doc::Get<LongPt>(p, 0), doc::Get<LongPt>(p, 8)};
      *closed = false;
      return true;
    case OBJ_POLYGON:
      *out = ListPoints(p, size);
      *closed = out->size() >= 2 && out->front() == out->back();
      return !out->empty();
    case OBJ_CURVE: {
      const std::vector<LongPt> c = ListPoints(p, size);
      for (size_t i = 0; i + 3 < c.size(); i += 4) {
        for (int k = (i == 0 ? 0 : 1); k <= 16; ++k) out->push_back(Bezier(&c[i], k / 16.0L));
      }
      *closed = c.size() >= 4 && c.front() == c.back();
      return !out->empty();
    }
    case OBJ_RECT:
    case OBJ_ROUND_RECT:
      *out = {{b.top, b.left}, {b.top, b.right}, {b.bottom, b.right}, {b.bottom, b.left}, {b.top, b.left}};
      *closed = true;
      return true;
    case OBJ_OVAL:
    case OBJ_ARC: {
      const long double cv = (static_cast<long double>(b.top) + b.bottom) / 2;
      const long double ch = (static_cast<long double>(b.left) + b.right) / 2;
      const long double rv = (static_cast<long double>(b.bottom) - b.top) / 2;
      const long double rh = (static_cast<long double>(b.right) - b.left) / 2;
      for (int k = 0; k <= 64; ++k) {
        const long double a = 2 * M_PI * k / 64;
        out->push_back(LongPt{Saturate(cv + rv * std::sin(a)), Saturate(ch + rh * std::cos(a))});
      }
      *closed = h.kind == OBJ_OVAL;
      return true;
    }
    default:
      return false;
  }
}

bool OnPolyline(const std::vector<LongPt>& pts, const LongPt& p, Fixed tol) {
  const long double limit = Units(tol) * std::sqrt(2.0L);
  if (pts.size() == 1) return Distance(pts[0], p) <= limit;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const LongPt foot = Along(pts[i], pts[i + 1], SegmentParameter(pts[i], pts[i + 1], p));
    if (Distance(foot, p) <= limit) return true;
  }
  return false;
}

// Even-odd rule on a closed polyline.
bool Inside(const std::vector<LongPt>& pts, const LongPt& p) {
  bool in = false;
  for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const long double vi = pts[i].v, vj = pts[j].v, hi = pts[i].h, hj = pts[j].h;
    if ((vi > p.v) != (vj > p.v)) {
      const long double h = hi + (p.v - vi) * (hj - hi) / (vj - vi);
      if (p.h < h) in = !in;
    }
  }
  return in;
}

// Whether the document point hits the object: near its outline, or inside it when it is filled
// and closed. Objects without an outline are hit inside their bounds; a group through any member.
bool HitsObject(S& s, int16_t number, const LongPt& p, Fixed tol, int depth) {
  HostObject* o = FindObject(s, number);
  if (!o || depth > 64) return false;
  const ObjectHeader& h = *o->header;
  if (h.kind == OBJ_GROUP) {
    for (int16_t m : ListMembers(s, number)) {
      if (HitsObject(s, m, p, tol, depth + 1)) return true;
    }
    return false;
  }
  std::vector<LongPt> pts;
  bool closed = false;
  if (!Outline(s, number, &pts, &closed)) {
    const LongRect b = GetBounds(s, number);
    return static_cast<int64_t>(p.v) >= static_cast<int64_t>(b.top) - tol &&
           static_cast<int64_t>(p.v) <= static_cast<int64_t>(b.bottom) + tol &&
           static_cast<int64_t>(p.h) >= static_cast<int64_t>(b.left) - tol &&
           static_cast<int64_t>(p.h) <= static_cast<int64_t>(b.right) + tol;
  }
  if (OnPolyline(pts, p, tol)) return true;
  return h.fillPattern != 0 && closed && pts.size() >= 3 && Inside(pts, p);
}

// The current layer's objects, front first.
std::vector<int16_t> FrontToBack(S& s) {
  std::vector<int16_t> list = ReadLayerList(s, CurrentLayer(s));
  std::reverse(list.begin(), list.end());
  return list;
}

// The on-path points a user can click as vertices: every vertex of a polygon or line, the start
// and every segment end of a curve.
std::vector<LongPt> Vertices(S& s, int16_t number) {
  HostObject* o = FindObject(s, number);
  if (!o) return {};
  const auto* p = static_cast<const uint8_t*>(MemLock(o->data));
  const int64_t size = MemSize(o->data);
  switch (o->header->kind) {
    case OBJ_LINE:
      if (!p || size < 16) return {};
      return {doc::Get<LongPt>(p, 0), doc::Get<LongPt>(p, 8)};
    case OBJ_POLYGON:
      return ListPoints(p, size);
    case OBJ_CURVE: {
      const std::vector<LongPt> c = ListPoints(p, size);
      std::vector<LongPt> out;
      if (c.size() < 4) return out;
      out.push_back(c[0]);
      for (size_t i = 3; i < c.size(); i += 4) out.push_back(c[i]);
      return out;
    }
    default:
      return {};
  }
}

// Parameter (Fixed, 0 .. 1.0) of the point of the segment (polygon) or cubic (curve) nearest to
// the window point, when that lies within the hit distance; *segment is the index of its first
// point. -1.0 and *segment 0 when nothing is that near.
Fixed SegmentHit(bool curve, const PointList* list, int16_t x, int16_t y, int32_t* segment) {
  if (segment) *segment = 0;
  if (!list || !segment) return -kFixedOne;
  const LongPt p = PixelToDoc(x, y);
  const long double limit = Units(HitTolerance()) * std::sqrt(2.0L);
  long double best = 1e300L;
  Fixed bestT = -kFixedOne;
  if (!curve) {
    for (int32_t i = 1; i < list->count; ++i) {
      const long double t = SegmentParameter(list->At(i), list->At(i + 1), p);
      const long double d = Distance(Along(list->At(i), list->At(i + 1), t), p);
      if (d < best && d <= limit) {
        best = d;
        bestT = Saturate(t * 65536.0L);
        *segment = i;
      }
    }
    return bestT;
  }
  for (int32_t i = 1; i + 3 <= list->count; i += 4) {
    for (int k = 0; k <= 64; ++k) {
      const long double t = k / 64.0L;
      const long double d = Distance(Bezier(&list->At(i), t), p);
      if (d < best && d <= limit) {
        best = d;
        bestT = Saturate(t * 65536.0L);
        *segment = i;
      }
    }
  }
  return bestT;
}

// ---- point lists in place

// Whether the host block that holds `list` has room for `extra` more points; a list that is not
// in a host block (a caller's own record) is the caller's business.
bool HasRoom(S& s, const PointList* list, int32_t extra) {
  const auto* p = reinterpret_cast<const uint8_t*>(list);
  bool room = true;
  s.handles.ForEach([&](uint32_t h, const HandleRecord&) {
    const auto* block = static_cast<const uint8_t*>(MemLock(h));
    const int64_t size = MemSize(h);
    if (!block || p < block || p >= block + size) return;
    const int64_t used = p - block;
    room = used + PointListSize(static_cast<int64_t>(list->count) + extra) <= size;  // blocks never overlap
  });
  return room;
}

// The coordinate a split puts between a and b at t. The difference is formed in 64 bits: the ends
// of a segment may lie more than half the coordinate range apart, and a point between them always
// fits again.
Fixed Between(Fixed a, Fixed b, Fixed t) {
  const int64_t d = static_cast<int64_t>(b) - a;
  const int64_t scaled = d * t;
  const int64_t q = scaled >= 0 ? (scaled + 32768) / 65536 : -((-scaled + 32768) / 65536);
  return static_cast<Fixed>(static_cast<int64_t>(a) + q);
}

// ---- rotation

// Turns p about c by `radians` counter-clockwise as seen on the screen (v grows downward).
LongPt Turn(const LongPt& p, long double cv, long double ch, long double radians) {
  const long double c = std::cos(radians), sn = std::sin(radians);
  const long double dh = p.h - ch, dv = p.v - cv;
  return LongPt{Saturate(cv - dh * sn + dv * c), Saturate(ch + dh * c + dv * sn)};
}

void TurnPoints(LongPt* pts, int64_t count, long double cv, long double ch, long double radians) {
  for (int64_t i = 0; i < count; ++i) pts[i] = Turn(pts[i], cv, ch, radians);
}

std::vector<uint8_t> PointListBytes(const std::vector<LongPt>& pts) {
  std::vector<uint8_t> bytes(static_cast<size_t>(PointListSize(static_cast<int64_t>(pts.size()))));
  doc::Put<int32_t>(bytes.data(), 4, static_cast<int32_t>(pts.size()));
  for (size_t i = 0; i < pts.size(); ++i) doc::Put<LongPt>(bytes.data(), 8 + 8 * i, pts[i]);
  return bytes;
}

// Rectangles, ovals and arcs that turn by other than a quarter turn become the paths of their
// outlines (a polygon for rectangles, four cubics for ovals and arcs).
std::vector<LongPt> ShapeAsPath(const LongRect& b, bool curve) {
  if (!curve) return {{b.top, b.left}, {b.top, b.right}, {b.bottom, b.right}, {b.bottom, b.left}, {b.top, b.left}};
  constexpr long double k = 0.5522847498L;
  const long double cv = (static_cast<long double>(b.top) + b.bottom) / 2, ch = (static_cast<long double>(b.left) + b.right) / 2;
  const long double rv = (static_cast<long double>(b.bottom) - b.top) / 2, rh = (static_cast<long double>(b.right) - b.left) / 2;
  auto P = [](long double v, long double h) { return LongPt{Saturate(v), Saturate(h)}; };
  const LongPt top = P(cv - rv, ch), right = P(cv, ch + rh), bottom = P(cv + rv, ch), left = P(cv, ch - rh);
  return {top,    P(cv - rv, ch + k * rh), P(cv - k * rv, ch + rh), right,
          right,  P(cv + k * rv, ch + rh), P(cv + rv, ch + k * rh), bottom,
          bottom, P(cv + rv, ch - k * rh), P(cv + k * rv, ch - rh), left,
          left,   P(cv - k * rv, ch - rh), P(cv - rv, ch - k * rh), top};
}

// `seen`: what this call has turned already, so objects that carry each other (or a group that
// lists itself) turn once.
bool RotateOne(S& s, int16_t number, long double cv, long double ch, int degrees, std::set<int16_t>& seen, int depth) {
  HostObject* o = FindObject(s, number);
  if (!o || number < 3 || depth > 64) return false;
  if (!seen.insert(number).second) return true;
  const long double radians = degrees * M_PI / 180.0L;
  const int quarter = ((degrees % 360) + 360) % 360;
  const uint8_t kind = o->header->kind;
  const LongRect b = GetBounds(s, number);
  switch (kind) {
    case OBJ_LINE:
    case OBJ_POLYGON:
    case OBJ_CURVE: {
      auto* p = static_cast<uint8_t*>(MemLock(o->data));
      const int64_t size = MemSize(o->data);
      if (p) {
        const size_t base = kind == OBJ_LINE ? 0 : 8;
        int64_t count = kind == OBJ_LINE ? 2 : doc::Get<int32_t>(p, 4);
        count = std::clamp<int64_t>(count, 0, (size - static_cast<int64_t>(base)) / 8);
        std::vector<LongPt> pts(static_cast<size_t>(count));
        if (count > 0) std::memcpy(pts.data(), p + base, 8 * pts.size());
        TurnPoints(pts.data(), count, cv, ch, radians);
        if (count > 0) std::memcpy(p + base, pts.data(), 8 * pts.size());
      }
      BoundsFromData(s, number);
      break;
    }
    case OBJ_RECT:
    case OBJ_ROUND_RECT:
    case OBJ_OVAL:
    case OBJ_ARC: {
      if (quarter % 90 == 0 && kind != OBJ_ARC) {
        LongPt a = Turn(LongPt{b.top, b.left}, cv, ch, radians), c = Turn(LongPt{b.bottom, b.right}, cv, ch, radians);
        SetBounds(s, number, LongRect{std::min(a.v, c.v), std::min(a.h, c.h), std::max(a.v, c.v), std::max(a.h, c.h)});
        break;
      }
      const bool curve = kind != OBJ_RECT;
      std::vector<LongPt> pts = ShapeAsPath(b, curve);
      TurnPoints(pts.data(), static_cast<int64_t>(pts.size()), cv, ch, radians);
      const std::vector<uint8_t> bytes = PointListBytes(pts);
      if (!SetData(s, number, bytes.data(), static_cast<int64_t>(bytes.size()), HostRotateObject.kNumber)) return false;
      FindObject(s, number)->header->kind = curve ? OBJ_CURVE : OBJ_POLYGON;
      BoundsFromData(s, number);
      break;
    }
    case OBJ_GROUP: {
      bool first = true;
      LongRect u{};
      for (int16_t m : ListMembers(s, number)) {
        RotateOne(s, m, cv, ch, degrees, seen, depth + 1);
        const LongRect mb = GetBounds(s, m);
        u = first ? mb : LongRect{std::min(u.top, mb.top), std::min(u.left, mb.left), std::max(u.bottom, mb.bottom), std::max(u.right, mb.right)};
        first = false;
      }
      if (!first) SetBounds(s, number, u);
      break;
    }
    case OBJ_TEXT:
      // A text keeps its frame level and draws turned by its rotation word.
      text::TurnText(s, number, cv, ch, degrees);
      break;
    default: {
      // No geometry of its own here (tool objects, pictures): its box moves with its centre.
      const LongPt centre{FixedMidpoint(b.top, b.bottom), FixedMidpoint(b.left, b.right)};
      const LongPt to = Turn(centre, cv, ch, radians);
      const Fixed dv = to.v - centre.v, dh = to.h - centre.h;
      FitObjectTo(s, number, LongRect{b.top + dv, b.left + dh, b.bottom + dv, b.right + dh});
      break;
    }
  }
  o = FindObject(s, number);
  if (!o) return true;
  for (int16_t a : {o->header->attachedObject, o->header->attachedObject2}) {
    HostObject* att = FindObject(s, a);
    if (a > 2 && att && att->header->attachedTo == number) RotateOne(s, a, cv, ch, degrees, seen, depth + 1);
  }
  return true;
}

#if DX_HAVE_USER
HWND MainWindow(S& s) {
  bool ok = false;
  return static_cast<HWND>(ReadValue(s, HV_MAIN_WINDOW, &ok));
}
HWND DrawWindow(S& s) {
  bool ok = false;
  return static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &ok));
}
#endif

intptr_t CallService(int number, std::initializer_list<intptr_t> args) {
  return Dispatch(number, args.begin(), static_cast<int>(args.size()));
}

}  // namespace

// ---- test API

void SetSpecifiedAngle(Host&, Fixed degrees) { Record(CurrentState()).specifiedAngle = degrees; }
std::vector<RotationCall> RotationCalls(Host&) { return Record(CurrentState()).rotations; }
std::vector<ObjectNumber> LastMovedSelection(Host&) { return Record(CurrentState()).moved; }
void ClearEditToolsRecord(Host&) {
  S& s = CurrentState();
  Record(s) = EditRecord();
  Record(s).host = &s;
}

void BindEditTools() {
  // The end of a step that may have failed half way (the text conversion's failure path): a
  // tool that took part of the selection out of the drawing leaves the selection naming only
  // objects that are still in a layer.
  Bind<HostCall41>([](S& s) {
    const std::vector<int16_t> selected = ListMembers(s, kSelectionObject);
    std::vector<int16_t> linked, live;
    for (int i = 0; i < LayerCount(s); ++i) {
      const std::vector<int16_t> list = ReadLayerList(s, i);
      linked.insert(linked.end(), list.begin(), list.end());
    }
    for (int16_t n : selected) {
      if (std::find(linked.begin(), linked.end(), n) != linked.end()) live.push_back(n);
    }
    if (live.size() == selected.size()) return;
    SetSelection(s, live);
    if (live.empty()) WriteValue(s, HV_SELECTION_LIST, -1);
  });
  // ---- hit tests
  Bind<HostHitTestObject>([](S& s, int32_t point) -> int16_t {
    const LongPt p = PixelToDoc(static_cast<int16_t>(point & 0xFFFF), static_cast<int16_t>((point >> 16) & 0xFFFF));
    const Fixed tol = HitTolerance();
    for (int16_t n : FrontToBack(s)) {
      if (HitsObject(s, n, p, tol, 0)) return n;
    }
    return -1;
  });
  Bind<HostObjectOp325>([](S& s, int32_t point, int16_t object) -> int16_t {
    const LongPt p = PixelToDoc(static_cast<int16_t>(point & 0xFFFF), static_cast<int16_t>((point >> 16) & 0xFFFF));
    return HitsObject(s, object, p, HitTolerance(), 0) ? 1 : 0;
  });
  Bind<HostHitTestPoint>([](S& s, int16_t x, int16_t y) -> int16_t {
    const LongPt p = PixelToDoc(x, y);
    const Fixed tol = HitTolerance();
    for (int16_t n : FrontToBack(s)) {
      HostObject* o = FindObject(s, n);
      if (!o || !IsPathKind(o->header->kind)) continue;
      for (const LongPt& v : Vertices(s, n)) {
        if (NearOnBothAxes(v, p, tol)) return n;
      }
    }
    return 0;
  });
  Bind<HostHitPolyVertex>([](S& s, int16_t x, int16_t y, const PointList* list) -> int32_t {
    if (!list) return -1;
    const LongPt p = PixelToDoc(x, y);
    const Fixed tol = HitTolerance();
    for (int32_t i = 1; i <= list->count; ++i) {
      if (NearOnBothAxes(list->At(i), p, tol)) return i - 1;
    }
    return -1;
  });
  Bind<HostHitCurveVertex>([](S& s, int16_t x, int16_t y, const PointList* list, int16_t n) -> int32_t {
    if (!list) return -1;
    const LongPt p = PixelToDoc(x, y);
    const Fixed tol = HitTolerance();
    if (list->count >= 1 && NearOnBothAxes(list->At(1), p, tol)) return 0;
    for (int32_t i = 4; i <= list->count; i += 4) {
      if (NearOnBothAxes(list->At(i), p, tol)) return i;
    }
    return -1;
  });
  Bind<HostHitPolySegment>([](S& s, const PointList* list, int16_t x, int16_t y, int32_t* segment) -> Fixed {
    return SegmentHit(false, list, x, y, segment);
  });
  Bind<HostHitCurveSegment>([](S& s, const PointList* list, int16_t x, int16_t y, int32_t* segment) -> Fixed {
    return SegmentHit(true, list, x, y, segment);
  });

  // ---- point-list editing
  Bind<HostSplitPolySegment>([](S& s, PointList* list, int32_t segment, Fixed t) -> int16_t {
    if (!list || segment < 1 || segment >= list->count || t < 0 || t > kFixedOne) return 1;
    if (!HasRoom(s, list, 1)) return 1;
    const LongPt a = list->At(segment), b = list->At(segment + 1);
    const LongPt m{Between(a.v, b.v, t), Between(a.h, b.h, t)};
    std::memmove(&list->At(segment + 2), &list->At(segment + 1), 8 * static_cast<size_t>(list->count - segment));
    list->At(segment + 1) = m;
    ++list->count;
    return 0;
  });
  Bind<HostSplitCurveSegment>([](S& s, PointList* list, int32_t segment, Fixed t) -> int16_t {
    if (!list || segment < 1 || (segment - 1) % 4 != 0 || segment + 3 > list->count || t < 0 || t > kFixedOne) return 1;
    if (!HasRoom(s, list, 4)) return 1;
    const long double u = Units(t);
    LongPt c[4];
    std::memcpy(c, &list->At(segment), sizeof c);
    auto lerp = [u](long double x, long double y) { return x + (y - x) * u; };
    long double v[4], h[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = c[k].v;
      h[k] = c[k].h;
    }
    const long double v01 = lerp(v[0], v[1]), v12 = lerp(v[1], v[2]), v23 = lerp(v[2], v[3]);
    const long double h01 = lerp(h[0], h[1]), h12 = lerp(h[1], h[2]), h23 = lerp(h[2], h[3]);
    const long double v012 = lerp(v01, v12), v123 = lerp(v12, v23);
    const long double h012 = lerp(h01, h12), h123 = lerp(h12, h23);
    auto pt = [](long double pv, long double ph) { return LongPt{Saturate(pv), Saturate(ph)}; };
    const LongPt m = t == 0 ? c[0] : (t == kFixedOne ? c[3] : pt(lerp(v012, v123), lerp(h012, h123)));
    const LongPt out[8] = {c[0], pt(v01, h01), pt(v012, h012), m, m, pt(v123, h123), pt(v23, h23), c[3]};
    std::memmove(&list->At(segment + 8), &list->At(segment + 4), 8 * static_cast<size_t>(list->count - (segment + 3)));
    std::memcpy(&list->At(segment), out, sizeof out);
    list->count += 4;
    return 0;
  });
  // The cubics of a closed path turn so that the one starting at point n comes first; anything
  // but a cubic start leaves the list alone.
  Bind<HostAdjustPointList>([](S& s, PointList* list, int32_t n) {
    if (!list) return;
    const int32_t whole = list->count / 4 * 4;
    if (n < 1 || (n - 1) % 4 != 0 || n + 3 > whole) return;
    std::vector<LongPt> pts(&list->At(1), &list->At(1) + whole);
    std::rotate(pts.begin(), pts.begin() + (n - 1), pts.end());
    std::memcpy(&list->At(1), pts.data(), 8 * pts.size());
  });
  // Closed: first and last point the same.
  Bind<HostValidatePointList>([](S& s, const PointList* list) -> int16_t {
    return list && list->count >= 2 && list->At(1) == list->At(list->count) ? 1 : 0;
  });
  // A closed list is a loop of count - 1 points closed by a copy of its first: the loop turns so
  // that point `index` (0-based) comes first and the copy follows it round. An open list turns
  // as a plain ring of all its points. An index outside the list leaves it alone.
  Bind<HostRotatePointList>([](S& s, PointList* list, int32_t index, int16_t zero) {
    if (!list || list->count < 2) return;
    const bool closed = list->At(1) == list->At(list->count);
    const int32_t ring = closed ? list->count - 1 : list->count;
    if (index <= 0 || index >= ring) return;
    std::vector<LongPt> pts(&list->At(1), &list->At(1) + ring);
    std::rotate(pts.begin(), pts.begin() + index, pts.end());
    std::memcpy(&list->At(1), pts.data(), 8 * pts.size());
    if (closed) list->At(list->count) = list->At(1);
  });
  // The variable's handle is replaced by a new handle holding the same bytes; on failure the
  // variable keeps its handle and HostMemError answers -108.
  Bind<HostCopyHandleVar>([](S& s, HostHandle* handle) {
    if (!handle) {
      s.Fail(HostCopyHandleVar.kNumber, "null handle variable");
      return;
    }
    const int64_t size = MemSize(*handle);
    uint32_t copy = MemAlloc(s, size, 0, HostCopyHandleVar.kNumber);
    if (!copy) return;
    if (size > 0) std::memcpy(MemLock(copy), MemLock(*handle), static_cast<size_t>(size));
    *handle = copy;
  });

  // ---- rotation
  // The centre of rotation is the middle of the rectangle; a caller turning about a point passes
  // a rectangle whose corners are both that point. No rectangle: each object about its own
  // centre. Positive degrees turn counter-clockwise on the screen. Object 1 turns every selected
  // object. Answers 0, or 1 when there is no such object or its new outline could not be stored.
  Bind<HostRotateObject>([](S& s, int16_t object, int16_t degrees, const LongRect* rect) -> int16_t {
    EditRecord& rec = Record(s);
    LongPt centre{};
    if (rect) centre = LongPt{FixedMidpoint(rect->top, rect->bottom), FixedMidpoint(rect->left, rect->right)};
    rec.rotations.push_back(RotationCall{object, degrees, centre, rect != nullptr});
    std::vector<int16_t> targets = object == kSelectionObject ? ListMembers(s, kSelectionObject) : std::vector<int16_t>{object};
    if (targets.empty() || (object != kSelectionObject && !FindObject(s, object))) return 1;
    bool ok = true;
    std::set<int16_t> seen;
    SelectionMove as(s, object == kSelectionObject);
    for (int16_t n : targets) {
      long double cv = 0, ch = 0;
      if (rect) {
        cv = (static_cast<long double>(rect->top) + rect->bottom) / 2;
        ch = (static_cast<long double>(rect->left) + rect->right) / 2;
      } else {
        const LongRect b = GetBounds(s, n);
        cv = (static_cast<long double>(b.top) + b.bottom) / 2;
        ch = (static_cast<long double>(b.left) + b.right) / 2;
      }
      ok = RotateOne(s, n, cv, ch, degrees, seen, 0) && ok;
    }
    return ok ? 0 : 1;
  });
  // The rectangle of the object's selected anchors. The headless host edits no single anchors,
  // so every anchor counts as selected: the object's bounds.
  Bind<HostPointRotateOp387>([](S& s, int16_t object, LongRect* rect) {
    if (rect) *rect = GetBounds(s, object);
  });
  // Turns `count` points about the pivot by `angle` (Fixed radians, counter-clockwise on the
  // screen): the feedback outline of a rotation.
  Bind<HostPointRotateOp388>([](S& s, LongPt* points, int32_t count, const LongPt* pivot, Fixed angle) {
    if (!points || !pivot || count <= 0) return;
    TurnPoints(points, count, pivot->v, pivot->h, Units(angle));
  });
  Bind<HostUnionLongRect>([](S& s, const LongRect* a, const LongRect* b, LongRect* out) {
    if (!a || !b || !out) {
      s.Fail(HostUnionLongRect.kNumber, "null rectangle");
      return;
    }
    *out = LongRect{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
                    std::max(a->right, b->right)};
  });
  // The angle the user typed into the host's rotation prompt (Fixed degrees, clockwise); tests
  // set it with SetSpecifiedAngle.
  Bind<HostGetSpecifiedAngle>([](S& s, int16_t mode) -> Fixed { return Record(s).specifiedAngle; });
  Bind<HostCancelSpecify>([](S& s) {});
  // Clears the selection (and, on a screen, its handles).
  Bind<HostCall45>([](S& s) { SetSelection(s, {}); });

  // ---- the move of the selection
  // Follows the mouse from `point` (window pixels, x low word, y high word) until the button is
  // released, then moves every object of the selection list by the distance the mouse went.
  Bind<HostMoveSelection>([](S& s, int32_t point, int16_t a, int16_t b) {
    EditRecord& rec = Record(s);
    rec.moved = ListMembers(s, kSelectionObject);
#if DX_HAVE_USER
    HWND window = DrawWindow(s);
    const bool captured = window && GetCapture() != window;
    if (captured) SetCapture(window);
#endif
    int16_t mouse[2] = {static_cast<int16_t>(point & 0xFFFF), static_cast<int16_t>((point >> 16) & 0xFFFF)};
    while (CallService(HostIsMouseDown.kNumber, {}) != 0) {
      CallService(HostGetMousePoint.kNumber, {reinterpret_cast<intptr_t>(mouse)});
    }
    CallService(HostGetMousePoint.kNumber, {reinterpret_cast<intptr_t>(mouse)});
#if DX_HAVE_USER
    if (captured && GetCapture() == window) ReleaseCapture();
#endif
    const LongPt from = PixelToDoc(static_cast<int16_t>(point & 0xFFFF), static_cast<int16_t>((point >> 16) & 0xFFFF));
    const LongPt to = PixelToDoc(mouse[0], mouse[1]);
    int64_t dv = int64_t(to.v) - from.v, dh = int64_t(to.h) - from.h;
    if (dv == 0 && dh == 0) return;
    ClampMove(GetBounds(s, kSelectionObject), &dh, &dv);  // the selection stops whole at the limit
    SelectionMove as(s);
    for (int16_t n : rec.moved) MoveObjectBy(s, n, dh, dv);
  });

  // ---- the split tool's host calls
  // Whether the object is in the host's point-editing mode (never, headless), and the call that
  // puts the selection back into it.
  Bind<HostSplitOp430>([](S& s, int16_t object) -> int16_t { return 0; });
  Bind<HostSplitOp429>([](S& s) {});
  Bind<HostTestState915>([](S& s) -> int16_t { return 0; });
  Bind<HostCall896>([](S& s) {});
  Bind<HostAfterEdit28>([](S& s) {});

  // ---- the paint-mode calls of the shape tools
  // In paint mode (HV_29 = 30) the host repaints the rectangle around the figure and sets HV_9
  // to say the feedback state has to be set up again; the flush paints what is pending.
  Bind<HostPaintModeRect>([](S& s, int16_t object, const LongRect* rect) {
    bool ok = false;
    if (ReadValue(s, HV_29, &ok) == 30) WriteValue(s, HV_9, 1);
  });
  Bind<HostPaintModeFlush>([](S& s) {});
  Bind<HostCall738>([](S& s) {});
  // The host's "make new shapes smooth" switch: off.
  Bind<HostQueryCreateFlag>([](S& s) -> int16_t { return 0; });
  Bind<HostSetObjectFlag>([](S& s, int16_t object, int16_t flag) {
    if (HostObject* o = FindObject(s, object)) o->header->flags = static_cast<uint16_t>(o->header->flags | flag);
  });
  // HostSetObjectProperty (the attribute codes): services_macros.cpp.

  // ---- windows
#if DX_HAVE_USER
  Bind<HostShowAlert>([](S& s, const char* text) -> int16_t {
    return static_cast<int16_t>(MessageBox(MainWindow(s), text ? text : "", nullptr, MB_OK | MB_ICONEXCLAMATION));
  });
  Bind<HostScreenRectToClient>([](S& s, HostWinHandle window, void* rect) {
    if (!rect) return;
    RECT r;
    std::memcpy(&r, rect, sizeof r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(window, &a);
    ScreenToClient(window, &b);
    r = RECT{a.x, a.y, b.x, b.y};
    std::memcpy(rect, &r, sizeof r);
  });
  Bind<HostShowHelp>([](S& s) { WinHelp(MainWindow(s), "draxel.hlp", HELP_CONTENTS, 0); });
#endif
}

}  // namespace hostapp
