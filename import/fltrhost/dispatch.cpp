// The token dispatcher: groups, the definition store, transforms and the geometry tokens.
//
// Every complete token arrives here with its payload. Group tokens keep the nesting and the
// host's group levels; while a definition is being recorded (or a skipped group is being
// dropped) the tokens that belong to a definition are stored instead of built; shapes are built
// through the object builder's table after the transform stack has been applied.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "receiver.h"

namespace fltrhost {
namespace {

constexpr int16_t kFrameAndFill = 3;
constexpr int16_t kFrameOnly = 1;
constexpr int kSlotArcQuarters = 39;  // the slot after DrawArcExplicit: an arc on its quarters
// A definition that replays others may nest only so deep, and one import replays only so many
// tokens and bytes (receiver.h): a hostile stream must not recurse the stack away or multiply
// itself without end.
constexpr size_t kMaxReplayNesting = 32;
constexpr Fixed kFixedOne = 0x10000;

void HostBeginGroup() { HostBeginBuildGroup(); }
int16_t HostEndGroup(int16_t keep) { return HostEndBuildGroup(keep); }
int16_t HostBuilt() { return HostGetBuiltObject(); }
void HostGrouping(int16_t on) { HostSetBuildGrouping(on); }
void HostAddToLevel(int16_t object) { HostAddToBuildGroup(object); }
HostHandle HostToCurve(int16_t object) { return HostObjectToCurve(object); }
void HostDispose(int16_t object) { HostDisposeObject(object); }
int16_t HostWhyNotBuilt() { return HostMemError(); }
bool HostExists(int16_t object) { return HostGetObjectHeader(object) != nullptr; }

// The bytes a handler may read at the payload.
uint32_t Available(const TokenReceiver& r, const void* payload, uint32_t size) {
  if (!payload) return 0;
  if (r.varBytes) return r.varBytes;
  if (r.valueForm) return 4;
  return size;
}

// Coordinates of a hostile stream may run past the 16.16 range: sums saturate instead of
// wrapping.
int32_t Sat(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

uint32_t ReadDword(const void* payload) {
  uint32_t v;
  std::memcpy(&v, payload, 4);
  return v;
}

// The builder's procedure in `slot`, or null when the table leaves it empty (the shape is then
// not built).
template <typename P>
P Slot(const TokenReceiver& r, int slot) {
  return r.builder ? reinterpret_cast<P>(r.builder[slot]) : nullptr;
}

// ---- Host group levels --------------------------------------------------------------------------

void OpenLevel(TokenReceiver& r) {
  r.build->beginGroup();
  r.levelDepths.push_back(r.groupDepth);
}

int16_t CloseLevel(TokenReceiver& r) {
  if (r.levelDepths.empty()) return 0;
  r.levelDepths.pop_back();
  const int16_t result = r.build->endGroup(1);
  // A level whose group could not be made for want of memory leaves its members loose: the
  // drawing is not what the file holds, so the import keeps none of it.
  if (result <= 0 && r.build->memError && r.build->memError() == kHostMemFull) r.memoryShort = true;
  // A level of one object answers that object, already noted; a number noted twice is disposed
  // once (DisposeMade asks whether it still exists).
  if (result > 0 && (r.made.empty() || r.made.back() != result)) r.made.push_back(result);
  return result;
}

// ---- Definitions --------------------------------------------------------------------------------

// A recording that cannot grow is dropped: its entries go, the id records nothing more, and the
// import stops (a stream whose definitions replay one another doubles with every level).
// The store is compacted in place (entries keep their order, payloads move down), so dropping
// needs no second copy of what may be the largest block of the import.
void DropRecording(TokenReceiver& r, uint32_t id) {
  size_t entries = 0, bytes = 0;
  for (const DefinitionEntry& e : r.definitions) {
    if (e.id == id) continue;
    DefinitionEntry k = e;
    std::memmove(r.definitionData.data() + bytes, r.definitionData.data() + e.offset, e.bytes);
    k.offset = static_cast<uint32_t>(bytes);
    bytes += e.bytes;
    r.definitions[entries++] = k;
  }
  r.definitions.resize(entries);
  r.definitionData.resize(bytes);
  r.droppedIds.push_back(id);
  r.stop = StopReason::DefinitionsFull;
}

void Record(TokenReceiver& r, const void* payload, uint32_t bytes, uint32_t count, bool block = false) {
  if (r.skipId) return;
  if (bytes && !payload) return;
  if (std::find(r.droppedIds.begin(), r.droppedIds.end(), r.recordingId) != r.droppedIds.end()) return;
  if (r.definitionData.size() + bytes > kMaxDefinitionBytes || r.definitions.size() >= kMaxDefinitionEntries) {
    DropRecording(r, r.recordingId);
    return;
  }
  DefinitionEntry e{r.recordingId, r.lastToken, static_cast<uint32_t>(r.definitionData.size()), bytes, count, block};
  const auto* p = static_cast<const uint8_t*>(payload);
  r.definitionData.insert(r.definitionData.end(), p, p + bytes);
  r.definitions.push_back(e);
}

// ---- What the import made -----------------------------------------------------------------------

}  // namespace

void LeaveOut(TokenReceiver& r) {
  ++r.leftOut;
  if (r.build && r.build->memError && r.build->memError() == kHostMemFull) r.memoryShort = true;
}

// A document that can number no more objects stops the import.
int16_t NoteBuilt(TokenReceiver& r) {
  const int16_t built = r.build->builtObject();
  if (built > 0) {
    r.made.push_back(built);
    r.lastFill = r.pendingFill ? AttachGradient(r, built, r.handedIn) : 0;
    if (r.flipNext) {
      r.flipNext = false;
      FlipBuilt(built);
    }
    return built;
  }
  LeaveOut(r);
  if (r.build->memError && r.build->memError() == kHostDocumentFull) r.stop = StopReason::DocumentFull;
  return 0;
}

namespace {


// The point list of a 343 to 345: the variable form gives the count, the block form starts with
// a word count; either is cut to the bytes there are.
const QxmPoint* PointsOf(const TokenReceiver& r, const void* payload, uint32_t size, uint32_t* n) {
  *n = 0;
  if (!payload) return nullptr;
  if (r.varBytes) {
    *n = std::min(size, r.varBytes / static_cast<uint32_t>(sizeof(QxmPoint)));
    return static_cast<const QxmPoint*>(payload);
  }
  if (r.valueForm || size < 2) return nullptr;
  uint16_t count;
  std::memcpy(&count, payload, 2);
  *n = std::min<uint32_t>(count, (size - 2) / sizeof(QxmPoint));
  return reinterpret_cast<const QxmPoint*>(static_cast<const uint8_t*>(payload) + 2);
}

// What a token recorded instead of built keeps: the bytes its replay needs.
void RecordToken(TokenReceiver& r, uint16_t token, const void* payload, uint32_t size) {
  const uint32_t avail = Available(r, payload, size);
  auto fixed = [&](uint32_t bytes) {
    if (avail >= bytes) Record(r, payload, bytes, 0);
  };
  switch (token) {
    case QXM_TOKEN_TRANSFORM:
    case QXM_TOKEN_TRANSFORM2:
    case QXM_TOKEN_ARC:
      return fixed(26);
    case QXM_TOKEN_BOUNDS:
    case QXM_TOKEN_RECTANGLE:
    case QXM_TOKEN_ELLIPSE:
      return fixed(16);
    case QXM_TOKEN_ROUND_RECT:
      return fixed(24);
    case QXM_TOKEN_POLYLINE:
    case QXM_TOKEN_344:
    case QXM_TOKEN_BEZIER: {
      uint32_t n = 0;
      const QxmPoint* pts = PointsOf(r, payload, size, &n);
      if (pts) Record(r, pts, n * static_cast<uint32_t>(sizeof(QxmPoint)), n);
      return;
    }
    case QXM_TOKEN_LINE_COLOR:
    case QXM_TOKEN_LINE_COLOR2:
    case QXM_TOKEN_FILL_COLOR:
    case QXM_TOKEN_FILL_COLOR2:
      return fixed(14);
    case QXM_TOKEN_LINE_END:
      return fixed(12);
    case QXM_TOKEN_LINE_WIDTH:
    case QXM_TOKEN_292:
    case QXM_TOKEN_FONT_ID:
    case QXM_TOKEN_FONT_SIZE:
      return fixed(4);
    case QXM_TOKEN_FILL_KIND:
    case QXM_TOKEN_295:
    case QXM_TOKEN_315:
      return fixed(2);
    case QXM_TOKEN_IMAGE:
      return fixed(32);
    case QXM_TOKEN_NAME: {
      // The name is kept in the block form, its length in a word in front, and replayed so.
      const uint8_t* p = static_cast<const uint8_t*>(payload);
      uint32_t n = 0;
      if (r.varBytes) {
        n = avail;
      } else if (!r.valueForm && avail >= 2) {
        uint16_t w;
        std::memcpy(&w, p, 2);
        n = std::min<uint32_t>(w, avail - 2);
        p += 2;
      } else {
        return;
      }
      std::vector<uint8_t> block(2 + n);
      const uint16_t w = static_cast<uint16_t>(n);
      std::memcpy(block.data(), &w, 2);
      if (n) std::memcpy(block.data() + 2, p, n);
      Record(r, block.data(), static_cast<uint32_t>(block.size()), static_cast<uint32_t>(block.size()), true);
      return;
    }
    default:
      // Strings, palettes and rows are kept as they came, and replayed in the form they came in.
      if (avail) Record(r, payload, avail, r.varBytes ? size : avail, !r.varBytes && !r.valueForm);
      return;
  }
}

void Replay(TokenReceiver& r, uint32_t id);

// ---- Transforms ---------------------------------------------------------------------------------

// Answers whether the transform was pushed.
bool TransformToken(TokenReceiver& r, const void* payload, uint32_t avail) {
  if (avail < sizeof(QxmTransform)) return false;
  QxmTransform t;
  std::memcpy(&t, payload, sizeof t);
  if (t.kind != 1 && t.kind != 2) return false;
  r.currentTransform = t;
  r.transforms.push_back({t, r.groupDepth});
  return true;
}

// ---- Shapes -------------------------------------------------------------------------------------

LongPt ToLongPt(int32_t x, int32_t y) { return LongPt{y, x}; }

LongRect ToLongRect(const QxmRect& q) { return LongRect{q.y1, q.x1, q.y2, q.x2}; }

// A PointList with its count in both dwords of the head.
std::vector<uint8_t> MakeList(const std::vector<LongPt>& pts) {
  std::vector<uint8_t> list(8 + 8 * pts.size());
  const int32_t n = static_cast<int32_t>(pts.size());
  std::memcpy(list.data(), &n, 4);
  std::memcpy(list.data() + 4, &n, 4);
  if (!pts.empty()) std::memcpy(list.data() + 8, pts.data(), 8 * pts.size());
  return list;
}

// Only a closed polyline is given the fill: an open one is a line, framed.
void BuildPolygon(TokenReceiver& r, const std::vector<LongPt>& pts, bool closed) {
  if (pts.size() == 2) {
    if (auto line = Slot<DrawLineProc>(r, DP_LINE)) {
      line(&pts[0], &pts[1]);
      NoteBuilt(r);
    }
    return;
  }
  std::vector<uint8_t> list = MakeList(pts);
  if (auto polygon = Slot<DrawPolygonProc>(r, DP_POLYGON)) {
    polygon(closed ? kFrameAndFill : kFrameOnly, reinterpret_cast<const PointList*>(list.data()));
    NoteBuilt(r);
  }
}

int16_t BuildBezier(TokenReceiver& r, const std::vector<LongPt>& pts) {
  std::vector<uint8_t> list = MakeList(pts);
  auto bezier = Slot<DrawBezierProc>(r, DP_BEZIER);
  if (!bezier) return 0;
  bezier(kFrameAndFill, reinterpret_cast<const PointList*>(list.data()));
  return NoteBuilt(r);
}

// A 343: the points, the first again when the last closes the path.
void BuildPolyline(TokenReceiver& r, const QxmPoint* pts, uint32_t n, const Placement& place) {
  if (n == 0) return;
  std::vector<LongPt> list;
  list.reserve(n + 1);
  for (uint32_t i = 0; i < n; ++i) {
    int32_t x = pts[i].x, y = pts[i].y;
    place(&x, &y);
    list.push_back(ToLongPt(x, y));
  }
  // Closed: flagged so (the first point is added again), or ending where it starts already
  // (the five points of a rectangle).
  const bool flagged = (pts[n - 1].flags & QXM_POINT_CLOSED) != 0;
  if (flagged) list.push_back(list.front());
  BuildPolygon(r, list, flagged || (list.size() > 2 && list.front() == list.back()));
}

// Whether the shape was made: `note` false leaves the object out of the import's own (a shape
// built only to be converted).
// Closure 1 is the whole ellipse when the sweep is a whole turn (or none: the scripts' and the
// filters' ellipses given as arcs of no sweep), a chord otherwise.
constexpr int32_t kTurn = 411775;  // 2 pi in 16.16, to the unit
bool WholeTurn(const QxmArc& arc) {
  const int64_t sweep = arc.sweep < 0 ? -static_cast<int64_t>(arc.sweep) : arc.sweep;
  return sweep == 0 || sweep >= kTurn - 2;
}

bool BuildArc(TokenReceiver& r, const QxmArc& arc, bool note = true) {
  LongRect rect = ToLongRect(arc.rect);
  if (arc.closure == 1 && WholeTurn(arc)) {
    auto oval = Slot<DrawOvalProc>(r, DP_OVAL);
    if (!oval) return false;
    oval(kFrameAndFill, &rect);
  } else {
    const Fixed start = Sat(-static_cast<int64_t>(arc.start)), sweep = Sat(-static_cast<int64_t>(arc.sweep));
    LongRect cut = CutArcRect(rect, start, sweep);
    auto arcProc = Slot<DrawArcExplicitProc>(r, kSlotArcQuarters);
    if (!arcProc) return false;
    // An open arc (closure 0) is a line along the ellipse: framed, never filled. A chord built
    // to be made curves is framed too: the host closes a filled arc through the centre, and the
    // chord is closed straight afterwards.
    const bool chordCurve = !note && arc.closure == 1;
    arcProc(arc.closure == 0 || chordCurve ? kFrameOnly : kFrameAndFill, &cut, start, sweep);
  }
  return note ? NoteBuilt(r) > 0 : true;
}

// A straight piece as a cubic segment (controls at the thirds).
void AddStraight(std::vector<LongPt>& pts, const LongPt& a, const LongPt& b) {
  auto third = [](Fixed x, Fixed y, int k) { return static_cast<Fixed>(x + (static_cast<int64_t>(y) - x) * k / 3); };
  pts.insert(pts.end(), {a, LongPt{third(a.v, b.v, 1), third(a.h, b.h, 1)}, LongPt{third(a.v, b.v, 2), third(a.h, b.h, 2)}, b});
}

// An ellipse or arc built from its untransformed payload, made curves, and built again as a
// Bezier through the placement (which a transform may have turned or sheared).
void BuildAsCurve(TokenReceiver& r, const void* payload, uint16_t token, const Placement& place) {
  const bool level = !r.levelDepths.empty();
  if (level) r.build->setGrouping(0);
  QxmArc a{};
  if (token == QXM_TOKEN_ELLIPSE) {
    std::memcpy(&a.rect, payload, sizeof a.rect);
    a.sweep = kTurn;
    a.closure = 1;
  } else {
    std::memcpy(&a, payload, sizeof a);
  }
  const bool made = BuildArc(r, a, false);
  const int16_t shape = made ? r.build->builtObject() : 0;
  HostHandle curve = shape > 0 ? r.build->objectToCurve(shape) : 0;
  if (shape > 0) r.build->disposeObject(shape);
  if (level) r.build->setGrouping(1);
  if (!curve) {
    if (shape > 0) {
      // The shape went with its failed conversion: it is left out (the import says how many),
      // never counted as made under the number it had.
      LeaveOut(r);
    } else if (made) {
      NoteBuilt(r);  // nothing was built: counted, and a full document stops the import
    }
    return;
  }
  std::vector<LongPt> pts;
  const int32_t size = HostGetHandleSize(curve);
  const auto* p = static_cast<const uint8_t*>(HostLockHandle(curve));
  if (p && size >= 8) {
    int32_t count;
    std::memcpy(&count, p + 4, 4);
    for (int32_t i = 0; i < count && 8 + 8 * static_cast<int64_t>(i) + 8 <= size; ++i) {
      LongPt pt;
      std::memcpy(&pt, p + 8 + 8 * static_cast<size_t>(i), 8);
      int32_t x = pt.h, y = pt.v;
      place(&x, &y);
      pts.push_back(ToLongPt(x, y));
    }
  }
  HostFreeHandle(curve);
  // A chord (closure 1 short of a whole turn) is closed straight from its end to its start.
  if (a.closure == 1 && !WholeTurn(a) && pts.size() >= 4 && !(pts.front() == pts.back())) {
    const LongPt end = pts.back(), start = pts.front();
    AddStraight(pts, end, start);
  }
  // A closed arc (closure 2 and 3) whose curve came back open, as an unfilled arc's does, is
  // closed through its ellipse's centre, the way the host closes a pie.
  if (a.closure >= 2 && pts.size() >= 4 && !(pts.front() == pts.back())) {
    int32_t x = static_cast<int32_t>((static_cast<int64_t>(a.rect.x1) + a.rect.x2) / 2);
    int32_t y = static_cast<int32_t>((static_cast<int64_t>(a.rect.y1) + a.rect.y2) / 2);
    place(&x, &y);
    const LongPt centre = ToLongPt(x, y), end = pts.back(), start = pts.front();
    AddStraight(pts, end, centre);
    AddStraight(pts, centre, start);
  }
  if (!pts.empty()) BuildBezier(r, pts);
}

// A 345: one Bezier object per sub-path, several grouped into a compound.
void BuildPath(TokenReceiver& r, const QxmPoint* pts, uint32_t n, const Placement& place) {
  auto at = [&](uint32_t i) {
    int32_t x = pts[i].x, y = pts[i].y;
    place(&x, &y);
    return ToLongPt(x, y);
  };
  auto anchor = [&](uint32_t i) { return (pts[i].flags & QXM_POINT_ANCHOR) != 0; };
  const bool level = !r.levelDepths.empty();
  std::vector<int16_t> members;
  std::vector<std::pair<int16_t, int16_t>> gradients;  // (fill object, sub-path)
  uint32_t i = 0;
  while (i < n) {
    LongPt p = at(i++);
    std::vector<LongPt> list;
    while (i < n) {
      LongPt c1 = p;
      if (!anchor(i)) c1 = at(i++);
      if (i >= n) break;
      LongPt c2 = at(i);
      if (!anchor(i)) ++i;
      if (i >= n) break;
      LongPt e;
      bool endsSubPath = false;
      if (anchor(i)) {
        e = at(i);
        endsSubPath = (pts[i].flags & QXM_POINT_END_SUBPATH) != 0;
        ++i;
      } else {
        LongPt c = at(i);
        e = LongPt{static_cast<Fixed>((static_cast<int64_t>(c2.v) + c.v) / 2),
                   static_cast<Fixed>((static_cast<int64_t>(c2.h) + c.h) / 2)};
      }
      list.insert(list.end(), {p, c1, c2, e});
      p = e;
      if (endsSubPath) break;
    }
    if (list.empty()) continue;
    if (level && members.empty()) r.build->setGrouping(0);
    const int16_t built = BuildBezier(r, list);
    if (built > 0) members.push_back(built);
    if (built > 0 && r.lastFill) gradients.push_back({r.lastFill, built});
    if (r.stop != StopReason::None) break;
  }
  if (level && !members.empty()) r.build->setGrouping(1);
  if (members.size() < 2) {
    if (level && members.size() == 1) r.build->addToBuildGroup(members.front());
    return;
  }
  bool whole = false;
  const int16_t group = r.build->compound(members.data(), static_cast<int16_t>(members.size()), &whole);
  // A path whose contours could not all be put together draws as another shape: the user is told.
  if (!whole) LeaveOut(r);
  if (group > 0) r.made.push_back(group);
  // The gradient tool is told again of each member's fill once the member is in its compound.
  for (const auto& [fill, member] : gradients) AnnounceGradient(fill, member);
  if (level) {
    if (group > 0) {
      r.build->addToBuildGroup(group);
    } else {
      for (int16_t m : members) r.build->addToBuildGroup(m);
    }
  }
}

void BuildShape(TokenReceiver& r, uint16_t token, const void* payload, uint32_t size) {
  const uint32_t avail = Available(r, payload, size);
  const bool pointList = token >= QXM_TOKEN_POLYLINE && token <= QXM_TOKEN_BEZIER;
  uint32_t n = 0;
  const QxmPoint* pts = pointList ? PointsOf(r, payload, size, &n) : nullptr;
  const uint32_t need = token == QXM_TOKEN_ROUND_RECT ? 24 : token == QXM_TOKEN_ARC ? 26 : 16;
  if (!pointList && avail < need) return;
  if (pointList && n == 0) return;
  // Inside a bounds group the first point places the drawing: it becomes the origin.
  if (r.groupKind == QXM_GROUP_BOUNDS && r.buildFlag == 0) {
    int32_t x, y;
    if (pointList) {
      x = pts[0].x, y = pts[0].y;
    } else {
      std::memcpy(&x, payload, 4);
      std::memcpy(&y, static_cast<const uint8_t*>(payload) + 4, 4);
    }
    r.originX = x;
    r.originY = y;
    return;
  }
  if (!r.builder) return;
  const Placement place = PlacementOf(r);
  auto rectOf = [&] {
    QxmRect q;
    std::memcpy(&q, payload, sizeof q);
    place(&q.x1, &q.y1);
    place(&q.x2, &q.y2);
    return q;
  };
  // Paths and the shapes converted to curves are built first and handed to the gradient.
  r.handedIn = token == QXM_TOKEN_BEZIER ||
               (r.buildFlag == 1 && !IsTextGroup(r.groupKind) && (token == QXM_TOKEN_ELLIPSE || token == QXM_TOKEN_ARC));
  if (r.buildFlag == 1 && !IsTextGroup(r.groupKind)) {
    if (token == QXM_TOKEN_RECTANGLE) {
      QxmRect q;
      std::memcpy(&q, payload, sizeof q);
      const QxmPoint five[5] = {{QXM_POINT_ANCHOR, q.x1, q.y1},
                                {QXM_POINT_ANCHOR, q.x2, q.y1},
                                {QXM_POINT_ANCHOR, q.x2, q.y2},
                                {QXM_POINT_ANCHOR, q.x1, q.y2},
                                {QXM_POINT_ANCHOR | QXM_POINT_LAST, q.x1, q.y1}};
      BuildPolyline(r, five, 5, place);
      return;
    }
    if (token == QXM_TOKEN_ELLIPSE || token == QXM_TOKEN_ARC) {
      BuildAsCurve(r, payload, token, place);
      return;
    }
  }
  switch (token) {
    case QXM_TOKEN_ELLIPSE: {
      QxmRect q = rectOf();
      LongRect rect = ToLongRect(q);
      if (auto oval = Slot<DrawOvalProc>(r, DP_OVAL)) {
        oval(kFrameAndFill, &rect);
        NoteBuilt(r);
      }
      return;
    }
    case QXM_TOKEN_ROUND_RECT: {
      QxmRoundRect q;
      std::memcpy(&q, payload, sizeof q);
      q.rect = rectOf();
      LongRect rect = ToLongRect(q.rect);
      if (auto round = Slot<DrawRoundRectProc>(r, DP_ROUND_RECT)) {
        round(kFrameAndFill, &rect, q.radiusX, q.radiusY);
        NoteBuilt(r);
      }
      return;
    }
    case QXM_TOKEN_ARC: {
      QxmArc a;
      std::memcpy(&a, payload, sizeof a);
      a.rect = rectOf();
      BuildArc(r, a);
      return;
    }
    case QXM_TOKEN_POLYLINE:
      BuildPolyline(r, pts, n, place);
      return;
    case QXM_TOKEN_344: {
      std::vector<LongPt> list;
      for (uint32_t i = 0; i < n; ++i) {
        int32_t x = pts[i].x, y = pts[i].y;
        place(&x, &y);
        list.push_back(ToLongPt(x, y));
      }
      BuildBezier(r, list);
      return;
    }
    case QXM_TOKEN_BEZIER:
      BuildPath(r, pts, n, place);
      return;
    default:  // 335 (text bounds) and a 339 inside text or image groups build nothing here
      return;
  }
}

// The end segments of a shape's points (in the stream's coordinates); invalid when all its
// points are one.
EndGeometry EndsOfPoints(const std::vector<EndPoint>& pts) {
  EndGeometry g;
  auto same = [](const EndPoint& a, const EndPoint& b) { return a.x == b.x && a.y == b.y; };
  if (pts.size() < 2) return g;
  g.firstA = pts.front();
  g.lastA = pts.back();
  size_t i = 1;
  while (i < pts.size() && same(pts[i], g.firstA)) ++i;
  if (i == pts.size()) return g;
  g.firstB = pts[i];
  size_t j = pts.size() - 1;
  while (j > 0 && same(pts[j - 1], g.lastA)) --j;
  g.lastB = pts[j - 1];
  g.valid = true;
  return g;
}

// A shape with line ends pending is built in a host level of its own, with its arrowheads.
void ShapeToken(TokenReceiver& r, uint16_t token, const void* payload, uint32_t size) {
  const bool placing = r.groupKind == QXM_GROUP_BOUNDS && r.buildFlag == 0;
  if (!r.lineEndCount || placing || !r.builder || token == QXM_TOKEN_BOUNDS || IsTextGroup(r.groupKind)) {
    return BuildShape(r, token, payload, size);
  }
  const uint32_t avail = Available(r, payload, size);
  EndGeometry g;
  if (token >= QXM_TOKEN_POLYLINE && token <= QXM_TOKEN_BEZIER) {
    uint32_t n = 0;
    const QxmPoint* pts = PointsOf(r, payload, size, &n);
    std::vector<EndPoint> list;
    for (uint32_t i = 0; pts && i < n; ++i) list.push_back({pts[i].x, pts[i].y});
    g = EndsOfPoints(list);
  } else if (token == QXM_TOKEN_ARC && avail >= sizeof(QxmArc)) {
    std::memcpy(&g.arcPayload, payload, sizeof g.arcPayload);
    g.arc = g.valid = true;
  } else if (avail >= sizeof(QxmRect)) {
    QxmRect q;
    std::memcpy(&q, payload, sizeof q);
    g = EndsOfPoints({{q.x1, q.y1}, {q.x2, q.y1}, {q.x2, q.y2}, {q.x1, q.y2}, {q.x1, q.y1}});
  }
  OpenLevel(r);
  const size_t before = r.made.size();
  BuildShape(r, token, payload, size);
  if (r.made.size() > before && r.stop == StopReason::None) {
    DrawLineEnds(r, g);
  } else {
    r.lineEndCount = 0;  // nothing built: no arrowheads float free of a shape
    r.lineEnds[0] = r.lineEnds[1] = QxmLineEnd{};
  }
  CloseLevel(r);
}

// ---- Groups -------------------------------------------------------------------------------------

// Whether a group begun now belongs to the 288 recording in force (it is recorded with it).
bool InsideDefinition(const TokenReceiver& r) {
  return r.definitionOpen && r.recordingId && !r.skipId && r.groupDepth >= r.definitionDepth;
}

void BeginGroup(TokenReceiver& r, const void* payload, uint32_t avail) {
  // A group inside a 288 recording (the hatch lines or pattern tile a filter defines for the
  // object it is posting) is part of the definition: no level, no object, the recording goes on.
  if (InsideDefinition(r)) {
    // The dash takes effect even while recording: the enclosing group's is kept to be put back.
    if (r.groupDepth == r.definitionDepth) {
      r.savedDashOn = r.dashOn;
      r.savedDash = r.dash;
    }
    ++r.groupDepth;
    return;
  }
  QxmGroupHead head{};
  std::memcpy(&head, payload, std::min<uint32_t>(avail, sizeof head));
  r.groupKind = head.kind;
  ++r.groupDepth;
  // No host level is opened inside a dropped group: its end never closes one.
  if (r.groupDepth == 1 && !r.skipId) OpenLevel(r);
  auto building = [&] {
    if (r.buildFlag == 0) r.buildFlag = 1;
  };
  switch (head.kind) {
    case QXM_GROUP_FONT:
    case QXM_GROUP_STYLE:
    case QXM_GROUP_07010000:
    case QXM_GROUP_OBJECT:
    case QXM_GROUP_08010000:
    case QXM_GROUP_TEXT:
      r.recordingId = head.id;
      building();
      break;
    case QXM_GROUP_IMAGE:
      r.buildFlag = 0;
      r.recordingId = head.id;
      r.image.framed = false;  // the picture goes at its pixel size unless a frame comes
      break;
    case QXM_GROUP_GRAPHIC:
      if (r.skipId == 0 && head.id != 0) {
        r.skipId = head.id;
        r.skipDepth = r.groupDepth;
      } else if (head.id == 0 && r.skipId == 0) {
        OpenLevel(r);
      }
      r.recordingId = head.id;
      building();
      break;
    case QXM_GROUP_BOUNDS:
      r.buildFlag = 0;
      r.recordingId = 0;
      break;
    case QXM_GROUP_08040300:
      if (!r.skipId) {
        OpenLevel(r);
        NoteEnvelopeLevel(r);
      }
      r.recordingId = 0;
      building();
      break;
    default:
      r.recordingId = 0;
      building();
      break;
  }
  if (r.skipId) r.recordingId = r.skipId;
}

// Takes back the transforms posted at the closing depth (and a 351's at any end group).
void PopTransformsOfDepth(TokenReceiver& r) {
  if (r.dropOnNextEnd) {
    if (!r.transforms.empty()) r.transforms.pop_back();
    r.dropOnNextEnd = false;
  }
  const uint32_t depth = r.groupDepth;
  r.transforms.erase(std::remove_if(r.transforms.begin(), r.transforms.end(),
                                    [&](const StackedTransform& t) { return t.depth == depth; }),
                     r.transforms.end());
}

void EndGroup(TokenReceiver& r) {
  r.varBytes = 0;
  FinishText(r);
  if (r.definitionOpen && !r.skipId && r.groupDepth > r.definitionDepth) {
    // The end of a group inside a 288 recording: the outermost one ends the recording, and the
    // enclosing group keeps its attributes for the shape it is still to post.
    if (r.groupDepth == r.definitionDepth + 1) {
      r.recordingId = 0;
      r.definitionOpen = false;
      if (r.dashOn != r.savedDashOn || std::memcmp(&r.dash, &r.savedDash, sizeof r.dash) != 0) {
        SetDash(r, r.savedDashOn, r.savedDash);
      }
    }
    PopTransformsOfDepth(r);
    --r.groupDepth;
    return;
  }
  r.definitionOpen = false;
  r.recordingId = 0;
  r.buildFlag = 1;
  ApplyDefaults(r);
  if (r.skipId) {
    if (r.groupDepth == r.skipDepth) r.skipId = r.skipDepth = 0;
    if (r.groupDepth) --r.groupDepth;
    return;
  }
  if (!r.levelDepths.empty() && r.levelDepths.back() == r.groupDepth) CompleteGroup(r, CloseLevel(r));
  PopTransformsOfDepth(r);
  if (r.groupDepth) --r.groupDepth;
}

void Route(TokenReceiver& r, uint16_t token, const void* payload, uint32_t size);
void Replay(TokenReceiver& r, uint32_t id);

}  // namespace

void ReplayDefinition(TokenReceiver& r, uint32_t id) {
  if (!id) return;
  const uint32_t saved = r.recordingId;
  r.recordingId = 0;
  Replay(r, id);
  r.recordingId = saved;
}

namespace {

void Replay(TokenReceiver& r, uint32_t id) {
  if (id == 0 || id == r.recordingId) return;  // replaying what is being recorded would walk its own tail
  if (std::find(r.replaying.begin(), r.replaying.end(), id) != r.replaying.end()) return;
  if (r.replaying.size() >= kMaxReplayNesting) return;
  r.replaying.push_back(id);
  uint32_t pushed = 0;
  const size_t entries = r.definitions.size();  // what is recorded during the replay is not walked
  for (size_t i = 0; i < entries && i < r.definitions.size() && r.replayBudget < kReplayBudget &&
                     r.stop == StopReason::None;
       ++i) {
    const DefinitionEntry e = r.definitions[i];
    if (e.id != id) continue;
    if (r.replayBytes + e.bytes > kReplayByteBudget) {
      r.replayBudget = kReplayBudget;  // nothing more is replayed in this import
      break;
    }
    ++r.replayBudget;
    r.replayBytes += e.bytes;
    // The payload is handed on from a copy (what the replay records may move the store), one
    // buffer per nesting level, kept for the import: a replay allocates nothing per token.
    if (r.replayCopies.size() < r.replaying.size()) r.replayCopies.resize(r.replaying.size());
    std::vector<uint8_t>& copy = r.replayCopies[r.replaying.size() - 1];
    copy.assign(r.definitionData.begin() + e.offset, r.definitionData.begin() + e.offset + e.bytes);
    copy.resize(std::max<size_t>(copy.size(), 4));  // a value read as a dword stays within the copy
    const uint32_t savedVar = r.varBytes;
    const bool savedValue = r.valueForm;
    r.lastToken = e.token;
    r.varBytes = e.block ? 0 : e.bytes;
    r.valueForm = false;
    const size_t before = r.transforms.size();
    if (e.token == QXM_TOKEN_END_GROUP) {
      EndGroup(r);
    } else {
      Route(r, e.token, e.bytes ? copy.data() : nullptr, e.count);
    }
    if (e.token == QXM_TOKEN_TRANSFORM && r.transforms.size() > before) ++pushed;
    r.varBytes = savedVar;
    r.valueForm = savedValue;
  }
  for (; pushed && !r.transforms.empty(); --pushed) r.transforms.pop_back();
  r.lastToken = 0;
  r.replaying.pop_back();
}

bool RecordedOnly(uint16_t token) {
  switch (token) {
    case QXM_TOKEN_TRANSFORM:
    case QXM_TOKEN_TRANSFORM2:
    case QXM_TOKEN_BOUNDS:
    case QXM_TOKEN_LINE_COLOR:
    case QXM_TOKEN_LINE_COLOR2:
    case QXM_TOKEN_FILL_COLOR:
    case QXM_TOKEN_FILL_COLOR2:
    case QXM_TOKEN_LINE_WIDTH:
    case QXM_TOKEN_LINE_END:
    case QXM_TOKEN_FILL_KIND:
    case QXM_TOKEN_NAME:
    case QXM_TOKEN_292:
    case QXM_TOKEN_FONT_ID:
      return true;
    default:
      return (token >= QXM_TOKEN_RECTANGLE && token <= QXM_TOKEN_BEZIER) ||
             (token >= QXM_TOKEN_IMAGE && token <= QXM_TOKEN_IMAGE_DATA);
  }
}

void Route(TokenReceiver& r, uint16_t token, const void* payload, uint32_t size) {
  if (token == QXM_TOKEN_END_GROUP) return EndGroup(r);
  if (token < QXM_TOKEN_FIRST || token > QXM_TOKEN_LAST || !payload) return;
  const uint32_t avail = Available(r, payload, size);
  if (r.recordingId && RecordedOnly(token)) return RecordToken(r, token, payload, size);
  if (r.recordingId && (token == QXM_TOKEN_FONT_SIZE || token == QXM_TOKEN_295 || token == QXM_TOKEN_315)) {
    RecordToken(r, token, payload, size);
  }
  switch (token) {
    case QXM_TOKEN_BEGIN_GROUP:
      return BeginGroup(r, payload, avail);
    case QXM_TOKEN_DEFINITION_ID:
      if (avail < 4) return;
      r.recordingId = ReadDword(payload);
      r.definitionOpen = r.recordingId != 0 && !r.skipId;
      r.definitionDepth = r.groupDepth;
      return;
    case QXM_TOKEN_292:
    case QXM_TOKEN_FONT_ID: {
      if (avail < 4) return;
      ReplayDefinition(r, ReadDword(payload));
      return;
    }
    case QXM_TOKEN_USE_DEFINITION:
      if (avail >= 4) Replay(r, ReadDword(payload));
      return;
    case QXM_TOKEN_TRANSFORM:
      TransformToken(r, payload, avail);
      return;
    case QXM_TOKEN_TRANSFORM2:
      if (TransformToken(r, payload, avail)) r.dropOnNextEnd = true;
      return;
    default:
      if (GraphicsStateToken(r, token, payload, avail)) return;
      if (TextToken(r, token, payload, avail)) return;
      if (ImageToken(r, token, payload, avail, size)) return;
      if (token == QXM_TOKEN_RECTANGLE && r.groupKind == QXM_GROUP_IMAGE && r.buildFlag == 0) {
        return ImageFrame(r, payload, avail);
      }
      if (token == QXM_TOKEN_BOUNDS) TextBoundsToken(r, payload, avail);
      if (token == QXM_TOKEN_BOUNDS || (token >= QXM_TOKEN_RECTANGLE && token <= QXM_TOKEN_BEZIER)) {
        ShapeToken(r, token, payload, size);
      }
      return;
  }
}

}  // namespace

bool IsTextGroup(uint32_t kind) {
  switch (kind) {
    case QXM_GROUP_FONT:
    case QXM_GROUP_STYLE:
    case QXM_GROUP_07010000:
    case QXM_GROUP_08010000:
    case QXM_GROUP_TEXT:
    case QXM_GROUP_08010200:
      return true;
    default:
      return false;
  }
}

const BuildOps& BuildOps::Default() {
  static const BuildOps ops = [] {
    BuildOps o{};
    o.beginGroup = &HostBeginGroup;
    o.endGroup = &HostEndGroup;
    o.builtObject = &HostBuilt;
    o.setGrouping = &HostGrouping;
    o.addToBuildGroup = &HostAddToLevel;
    o.objectToCurve = &HostToCurve;
    o.disposeObject = &HostDispose;
    o.memError = &HostWhyNotBuilt;
    o.exists = &HostExists;
    o.compound = [](const int16_t* members, int16_t count, bool* whole) -> int16_t {
      if (whole) *whole = false;
      const int16_t group = HostNewObject();
      if (group <= 0) return 0;
      HostSetObjectKind(99, group);
      bool all = true;
      for (int16_t i = 0; i < count; ++i) {
        HostObjectChanged(members[i]);
        HostAddToGroup(group, members[i]);
        if (HostMemError() != 0) all = false;
      }
      HostUpdateObjectBounds(group);
      if (count > 1 && HostCompoundGroup(group) != 1) all = false;
      if (whole) *whole = all;
      return group;
    };
    return o;
  }();
  return ops;
}

QxmTransform ComposeTransforms(const std::vector<StackedTransform>& stack) {
  if (stack.empty()) return QxmTransform{1, kFixedOne, 0, 0, kFixedOne, 0, 0};
  if (stack.size() == 1) return stack.front().transform;
  // A move (kind 2) takes part in a composite as the matrix that moves by (a, b).
  auto matrix = [](const QxmTransform& t) {
    return t.kind == 2 ? QxmTransform{1, kFixedOne, 0, 0, kFixedOne, t.a, t.b} : t;
  };
  QxmTransform t = matrix(stack.front().transform);
  for (size_t i = 1; i < stack.size(); ++i) {
    const QxmTransform e = matrix(stack[i].transform);
    auto m = [](Fixed a, Fixed b) -> int64_t { return HostFixedMultiply(a, b); };
    QxmTransform n = t;
    n.a = Sat(m(e.a, t.a) + m(e.b, t.c));
    n.b = Sat(m(e.a, t.b) + m(e.b, t.d));
    n.c = Sat(m(e.c, t.a) + m(e.d, t.c));
    n.d = Sat(m(e.c, t.b) + m(e.d, t.d));
    n.tx = Sat(m(e.tx, t.a) + m(e.ty, t.c) + t.tx);
    n.ty = Sat(m(e.tx, t.b) + m(e.ty, t.d) + t.ty);
    t = n;
  }
  return t;
}

void ApplyTransform(const QxmTransform& t, int32_t* x, int32_t* y) {
  if (t.kind == 2) {
    *x = Sat(static_cast<int64_t>(*x) + t.a);
    *y = Sat(static_cast<int64_t>(*y) + t.b);
    return;
  }
  if (t.kind != 1) return;
  if (t.a == kFixedOne && t.b == 0 && t.c == 0 && t.d == kFixedOne && t.tx == 0 && t.ty == 0) return;
  const int32_t px = *x, py = *y;
  *x = Sat(static_cast<int64_t>(HostFixedMultiply(t.a, px)) + HostFixedMultiply(t.c, py) + t.tx);
  *y = Sat(static_cast<int64_t>(HostFixedMultiply(t.b, px)) + HostFixedMultiply(t.d, py) + t.ty);
}

LongRect CutArcRect(LongRect rect, Fixed start, Fixed sweep) {
  auto degrees = [](Fixed a) { return static_cast<int64_t>(a / 65536.0 * 180.0 / M_PI); };
  const int64_t s = degrees(start), w = degrees(sweep);
  if (w > 180 || w < -180) return rect;
  auto mod = [](int64_t v) { return ((v % 360) + 360) % 360; };
  const int64_t c = mod(s), d = mod(s + w);
  const int64_t f = w < 0 ? d : c;
  int64_t g = (w < 0 ? c : d) - 1;
  if (g < 0) g = 359;
  auto quarter = [](int64_t a) { return static_cast<int>(a / 90) + 1; };
  const Fixed hw = static_cast<Fixed>((static_cast<int64_t>(rect.right) - rect.left) / 2);
  const Fixed hh = static_cast<Fixed>((static_cast<int64_t>(rect.bottom) - rect.top) / 2);
  const int qf = quarter(f), qg = quarter(g);
  const bool left = (qf == 1 && (qg == 1 || qg == 4)) || (qf == 4 && (qg == 4 || qg == 1));
  const bool bottom = (qf == 1 && (qg == 1 || qg == 2)) || (qf == 2 && (qg == 2 || qg == 1));
  const bool right = (qf == 2 && (qg == 2 || qg == 3)) || (qf == 3 && (qg == 3 || qg == 2));
  const bool top = (qf == 3 && (qg == 3 || qg == 4)) || (qf == 4 && (qg == 4 || qg == 3));
  if (left) rect.left += hw;
  if (bottom) rect.bottom -= hh;
  if (right) rect.right -= hw;
  if (top) rect.top += hh;
  return rect;
}

void Placement::operator()(int32_t* x, int32_t* y) const {
  ApplyTransform(t, x, y);
  *x = Sat(static_cast<int64_t>(*x) - ox);
  *y = Sat(static_cast<int64_t>(*y) - oy);
}

Placement PlacementOf(const TokenReceiver& r) { return Placement{ComposeTransforms(r.transforms), r.originX, r.originY}; }

void DisposeMade(TokenReceiver& r) {
  while (!r.levelDepths.empty()) {
    r.levelDepths.pop_back();
    r.build->endGroup(0);
  }
  for (auto it = r.made.rbegin(); it != r.made.rend(); ++it) {
    if (!r.build->exists || r.build->exists(*it)) r.build->disposeObject(*it);
  }
  r.made.clear();
}

namespace {

// At most this many points are held for one path; a longer one is routed in parts.
constexpr size_t kMaxHeldPoints = 1u << 17;

void RouteHeld(TokenReceiver& r) {
  if (!r.heldToken) return;
  const uint16_t token = r.heldToken;
  std::vector<uint8_t> points;
  points.swap(r.heldPoints);
  r.heldToken = 0;
  const uint32_t savedVar = r.varBytes;
  const bool savedValue = r.valueForm;
  const uint16_t savedToken = r.lastToken;  // what a recording files the token under
  r.varBytes = static_cast<uint32_t>(points.size());
  r.valueForm = false;
  r.lastToken = token;
  Route(r, token, points.data(), static_cast<uint32_t>(points.size() / sizeof(QxmPoint)));
  r.varBytes = savedVar;
  r.valueForm = savedValue;
  r.lastToken = savedToken;
  points.clear();
  if (r.heldPoints.empty()) r.heldPoints.swap(points);  // keep the storage for the next path
}

// A point list whose last point lacks QXM_POINT_LAST goes on in the next token of the same
// number: the points are held and routed as one list when a point ends it, another token comes,
// or the stream ends. Answers whether the token was taken.
bool HoldPoints(TokenReceiver& r, uint16_t token, const void* payload, uint32_t size) {
  const bool pointList = token >= QXM_TOKEN_POLYLINE && token <= QXM_TOKEN_BEZIER;
  if (r.heldToken && token != r.heldToken) RouteHeld(r);
  if (!pointList || r.valueForm) return false;
  uint32_t n = 0;
  const QxmPoint* pts = PointsOf(r, payload, size, &n);
  if (!pts || n == 0) return false;
  const bool continued = (pts[n - 1].flags & QXM_POINT_LAST) == 0;
  if (!r.heldToken && !continued) return false;
  if (r.heldPoints.size() / sizeof(QxmPoint) + n > kMaxHeldPoints) RouteHeld(r);
  const auto* bytes = reinterpret_cast<const uint8_t*>(pts);
  r.heldPoints.insert(r.heldPoints.end(), bytes, bytes + n * sizeof(QxmPoint));
  r.heldToken = token;
  if (!continued) RouteHeld(r);
  return true;
}

}  // namespace

void FinishStream(TokenReceiver& r) {
  if (r.stop == StopReason::None) RouteHeld(r);
  FinishText(r);  // a stream that ends inside a text leaves no text open
  FinishImages(r);
  FinishEnvelopes(r);
  r.heldToken = 0;
  r.heldPoints.clear();
}

void DispatchToken(TokenReceiver& r, uint16_t token, const void* payload, uint32_t size) {
  ++r.stats.tokens;
  if (r.varBytes) {
    ++r.stats.variable;
    r.stats.payloadBytes += r.varBytes;
  } else if (payload && size && !r.valueForm) {
    r.stats.payloadBytes += size;
  }
  if (HoldPoints(r, token, payload, size)) {
    ++r.stats.handled;
    return;
  }
  if (token < QXM_TOKEN_FIRST || token > QXM_TOKEN_LAST) return;
  ++r.stats.handled;
  if (token == QXM_TOKEN_END_GROUP) ++r.stats.endGroups;
  Route(r, token, payload, size);
}

}  // namespace fltrhost
