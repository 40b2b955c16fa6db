// One extrusion run: every selected object swept into side faces in the builder's frame (the
// offset turned onto +h; in a vanishing-point run the vanishing point at the origin), the faces
// ordered into a group with a copy of the object on top, and the results put in place of the
// selection for the host's replacement step. docs/extrude.md, "The run".
#include <algorithm>
#include <cmath>
#include <cstring>

#include "extrude.h"
#include "geom/layer.h"
#include "host/tool.h"
#include "host/values.h"

namespace extrude {
namespace {

constexpr uint32_t kTextBoundSignature = FourCC("CvTe");
constexpr uint32_t kEnvelopeSignature = FourCC("Enve");
constexpr Fixed kQuarterTurn = 102944;                // pi / 2
constexpr Fixed kDegreesPerRadian = 0x00394BB8;       // 57.2958
constexpr uint32_t kStateBit = 4;
constexpr int32_t kOutOfMemory = -108;

PointList* Data(int16_t object) { return static_cast<PointList*>(HostGetObjectData(object)); }
ObjectHeader* Header(int16_t object) { return HostGetObjectHeader(object); }


// The state of one run beyond the engines' RunState: the snapshot, the results, and where the
// results of the list being walked go.
struct RunLists {
  NumberList snapshot;
  NumberList results;
};
RunLists g_lists;

void MovePoints(int16_t object, LongPt by) {
  PointList* p = Data(object);
  if (!p) return;
  // Held to the 16.16 range: a point moved past its end stays at it.
  auto moved = [](Fixed a, Fixed b) {
    return static_cast<Fixed>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
  };
  for (int32_t i = 1; i <= p->count; ++i) {
    p->At(i).v = moved(p->At(i).v, by.v);
    p->At(i).h = moved(p->At(i).h, by.h);
  }
  HostObjectChanged(object);
}

LongPt Negated(LongPt p) { return LongPt{-p.v, -p.h}; }

LongPt BackImage(LongPt p) {
  const RunState& r = Run();
  if (r.perspective) return LongPt{HostFixedMultiply(p.v, r.factor), HostFixedMultiply(p.h, r.factor)};
  return LongPt{p.v, p.h + r.length};
}

// Turns an object by `degrees` about the run bounds' centre, the word at +60 set to 1 meanwhile
// when it is 0.
void Turn(int16_t object, int16_t degrees) {
  ObjectHeader* h = Header(object);
  if (!h) return;
  const bool mark = h->host60 == 0;
  if (mark) h->host60 = 1;
  HostRotateObject(object, degrees, &Run().runBounds);
  if (mark) {
    if (ObjectHeader* again = Header(object)) again->host60 = 0;
  }
  HostObjectChanged(object);
}

void DropAttached(int16_t object) {
  ObjectHeader* h = Header(object);
  if (!h || h->attachedObject == 0) return;
  const int16_t attached = h->attachedObject;
  h->attachedObject = 0;
  h->host58 = 0;
  HostDisposeObject(attached);
}

// The working copy in the builder's frame: duplicated, its attached object gone, turned so that
// the offset runs along +h, and in a vanishing-point run moved so that V is the origin. -1 on failure.
int16_t WorkingCopy(int16_t object, bool removeTiny) {
  const int16_t w = HostDuplicateObject(object);
  if (w < 3) return -1;
  if (removeTiny) RemoveTinySegments(w);
  DropAttached(w);
  RunState& r = Run();
  const ExtrusionParameters& p = Parameters();
  r.turned = p.offsetY != 0 || p.offsetX < 0;
  r.degrees = 0;
  if (r.turned) {
    const Fixed angle = HostFixedAtan2(p.offsetY, p.offsetX);
    // The integer part toward zero: the constants make a half turn -180.0005, and its floor
    // would turn an offset straight to the left by 181 degrees.
    const Fixed product = HostFixedMultiply(angle - kQuarterTurn, kDegreesPerRadian);
    const int32_t whole = product < 0 ? -static_cast<int32_t>((-static_cast<int64_t>(product)) >> 16) : product >> 16;
    r.degrees = static_cast<int16_t>(whole % 360);
    Turn(w, static_cast<int16_t>(-r.degrees));
  }
  if (r.perspective) MovePoints(w, Negated(r.vanish));
  return w;
}

void DisposeFaces(NumberList& faces) {
  for (int32_t i = 0; i < faces.count; ++i) HostDisposeObject(faces.At(i));
  faces.Free();
}

// A new face from `points` (its count and record written whole); -1 on failure.
int16_t NewFace(const LongPt* points, int32_t count) {
  const int16_t face = HostNewObject();
  if (face < 3) return -1;
  HostSetObjectKind(OBJ_CURVE, face);
  if (ObjectHeader* h = Header(face)) h->flags |= OBJ_FLAG_EXTRUDED;
  const int32_t bytes = static_cast<int32_t>(PointListSize(count));
  const HostHandle temp = HostAllocHandle(bytes, kHandleRelocatable);
  if (!temp || HostMemError() != 0) {
    HostDisposeObject(face);
    return -1;
  }
  auto* list = static_cast<PointList*>(HostLockHandle(temp));
  std::memset(list, 0, sizeof *list);
  list->count = count;
  std::memcpy(list->Points(), points, 8 * static_cast<size_t>(count));
  const int32_t written = HostSetObjectData(face, list, bytes);
  HostFreeHandle(temp);
  if (written < 0) {
    HostDisposeObject(face);
    return -1;
  }
  HostObjectChanged(face);
  if (Run().perspective) MovePoints(face, Run().vanish);
  return face;
}

// Steps 6 to 8 of both builders: W back, the faces ordered (unless collected for a compound),
// turned back and cleaned; W disposed. The face list on success, 0 (everything disposed) else.
HostHandle FinishBuild(int16_t w, NumberList& faces) {
  RunState& r = Run();
  if (r.perspective) MovePoints(w, r.vanish);
  bool ok = true;
  if (!r.compound) {
    const PointList* data = Data(w);
    const int16_t closed = data ? HostIsPointDataClosed(data) : 0;
    const int16_t group = faces.count > 0 ? OrderFaces(faces.handle, static_cast<int16_t>(faces.count), 0, closed, 0, nullptr) : 0;
    ok = group != 0;
      if (ok) {
      for (int16_t k = 0, n = HostGetListItem(group, kListCount); k < n; ++k) {
        const int16_t m = HostGetListItem(group, k);
        if (r.turned) Turn(m, r.degrees);
        if (ObjectHeader* h = Header(m)) h->host58 = 0;
        DropAttached(m);
      }
      HostUpdateObjectBounds(group);
    }
  }
  HostDisposeObject(w);
  FreeSplitList();
  if (!ok) {
    DisposeFaces(faces);
    return 0;
  }
  r.faceCount = faces.count;
  return faces.handle;
}

HostHandle FailBuild(int16_t w, NumberList& faces) {
  if (w > 2) HostDisposeObject(w);
  FreeSplitList();
  DisposeFaces(faces);
  return 0;
}

// The faces of one piece of the working outline: cuts a and b (b <= a wraps round the end).
bool AddPieceFace(int16_t w, int32_t a, int32_t b, NumberList& faces) {
  const PointList* p = Data(w);
  if (!p) return false;
  const int32_t count = p->count;
  const bool wraps = b <= a;
  const int32_t n = wraps ? count - a + 1 + b - 1 : b - a;
  if (n < 1 || a < 1 || a > count) return true;  // nothing to sweep
  auto point = [&](int32_t k) {  // k-th point of the piece, 0-based
    const int32_t i = a + k <= count ? a + k : a + k - count;
    return Data(w)->At(i);
  };
  if (n >= 4) {
    const LongPt q = point(0);
    bool same = true;
    for (int k = 1; k < 4 && same; ++k) same = point(k).v == q.v && point(k).h == q.h;
    if (same) return true;
  }
  const int32_t total = 2 * n + 8;
  const HostHandle buffer = HostAllocHandle(8 * total, kHandleRelocatable);
  if (!buffer || HostMemError() != 0) return false;
  auto* pts = static_cast<LongPt*>(HostLockHandle(buffer));
  for (int32_t k = 0; k < n; ++k) pts[k] = point(k);
  const LongPt last = pts[n - 1], first = pts[0];
  const LongPt lastBack = BackImage(last), firstBack = BackImage(first);
  HostLineToBezier(last.h, last.v, lastBack.h, lastBack.v, &pts[n]);
  for (int32_t k = 0; k < n; ++k) pts[n + 4 + k] = BackImage(pts[n - 1 - k]);
  HostLineToBezier(firstBack.h, firstBack.v, first.h, first.v, &pts[2 * n + 4]);
  const int16_t face = NewFace(static_cast<const LongPt*>(HostLockHandle(buffer)), total);
  HostFreeHandle(buffer);
  if (face < 0) return false;
  if (!faces.Add(face)) {
    HostDisposeObject(face);
    return false;
  }
  if (faces.count % 4 == 0) HostBusyTick();
  return true;
}

bool Extrude(int16_t list, int16_t place, bool selection);

// After a builder: the face list goes, the source's copy goes on top of the faces as the front
// face, and the group takes the source's place.
bool PlaceResult(HostHandle faceList, int16_t source, int16_t place) {
  if (faceList) HostFreeHandle(faceList);
  const int16_t group = Run().resultGroup;
  const int16_t front = HostDuplicateObject(source);
  if (front < 3) {
    HostDisposeObject(group);
    return false;
  }
  if (!IntoGroup(group, front)) {
    HostDisposeObject(front);
    HostDisposeObject(group);
    return false;
  }
  HostUnlinkObject(group);
  HostLinkObjectAt(group, place);
  if (!g_lists.results.Add(group)) {
    HostDisposeObject(group);
    return false;
  }
  return true;
}

// A result the text routines made in place joins the results (disposed when it cannot).
bool InPlace(int16_t done) {
  if (!done) return false;
  if (g_lists.results.Add(Run().resultGroup)) return true;
  HostDisposeObject(Run().resultGroup);
  return false;
}

bool ExtrudeMember(int16_t o, int16_t place) {
  const ObjectHeader* h = Header(o);
  if (!h) return true;
  HostHandle faces = 0;
  switch (h->kind) {
    case OBJ_LINE:
    case OBJ_RECT:
    case OBJ_ROUND_RECT:
    case OBJ_OVAL:
    case OBJ_ARC:
    convert: {
      const int16_t copy = ConvertToCurve(o);
      if (copy < 0) return false;
      faces = BuildCurveFaces(copy);
      HostDisposeObject(copy);
      break;
    }
    case OBJ_POLYGON:
      if (h->flags != 0) goto convert;
      faces = BuildPolylineFaces(o);
      break;
    case OBJ_CURVE:
      faces = BuildCurveFaces(o);
      break;
    case OBJ_TEXT:
      return InPlace(ExtrudeText(o));
    case OBJ_TOOL: {
      if (h->owner == kTextBoundSignature) return InPlace(ExtrudeBoundText(o));
      const int16_t converted = HostConvertObject(o, 0);
      if (converted == 0) return true;
      if (converted < 0) return false;
      const bool ok = Extrude(converted, place, false);
      HostDisposeObject(converted);
      return ok;
    }
    case OBJ_GROUP: {
      if (h->flags & OBJ_FLAG_COMPOUND) {
        // A compound outline: its contours ordered together, a copy of it on top, at its place.
        if (CollectCompoundFaces(o, 0, 1) != 0) return false;
        return PlaceResult(0, o, place);
      }
      if (h->attachedObject > 2 && h->attachedTo > 2) {
        const ObjectHeader* text = Header(h->attachedObject);
        bool enveloped = false;
        for (int16_t c = h->attachedTo, guard = 0; c > 2 && guard < 256 && !enveloped; ++guard) {
          const ObjectHeader* ch = Header(c);
          if (!ch) break;
          enveloped = ch->owner == kEnvelopeSignature;
          c = ch->attachedTo;
        }
        if (text && text->kind == OBJ_TEXT && enveloped) {
          return InPlace(ExtrudeEnvelopedText(o));
        }
      }
      return Extrude(o, place, false);
    }
    default:
      return true;  // every other kind: no result
  }
  if (!faces) return false;
  return PlaceResult(faces, o, place);
}

// Every member of the list (the selection's snapshot, or a group's members) in order; the
// results go at `place`, the stacking position of the selected object they come from.
bool Extrude(int16_t list, int16_t place, bool selection) {
  const int32_t n = selection ? g_lists.snapshot.count : HostGetListItem(list, kListCount);
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0 && i % 4 == 0) HostBusyTick();
    const int16_t o = selection ? g_lists.snapshot.At(i) : HostGetListItem(list, static_cast<int16_t>(i));
    int16_t at = place;
    if (selection) {
      const ObjectHeader* h = Header(o);
      at = h ? h->stackingPosition : kStackFront;
    }
    if (!ExtrudeMember(o, at)) return false;
  }
  return true;
}

// Everything a failed run placed goes again: the drawing is as it was.
int16_t FailRun(int16_t result, int16_t holder) {
  if (result > 2 && g_lists.results.count > 1) {
    HostDisposeObject(result);  // its members are the results
  } else {
    for (int32_t i = 0; i < g_lists.results.count; ++i) HostDisposeObject(g_lists.results.At(i));
  }
  if (holder > 2) HostDisposeObject(holder);  // it lists the sources without holding them
  g_lists.results.Free();
  g_lists.snapshot.Free();
  Run().perspective = 0;
  HostRestoreCursor();
  ClearStateBit();
  return 0;
}

uint8_t* ToolEntries(int* entries, int* own) { return dx::geom::ToolTableEntries(kSignature, entries, own); }

uint32_t Long(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void PutLong(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

ExtrusionParameters& Parameters() {
  static ExtrusionParameters p;
  return p;
}

RunOutcome& Outcome() {
  static RunOutcome o;
  return o;
}

PlacementFlags& Placement() {
  static PlacementFlags f;
  return f;
}

int16_t ReverseMembers(int16_t group) {
  const int16_t count = HostGetListItem(group, kListCount);
  if (count < 0) return 0;
  const int32_t bytes = 2 * (static_cast<int32_t>(count) + 1);
  const HostHandle temp = HostAllocHandle(bytes, kHandleRelocatable);
  if (!temp || HostMemError() != 0) return 1;
  auto* list = static_cast<int16_t*>(HostLockHandle(temp));
  list[0] = count;
  for (int16_t k = 0; k < count; ++k) list[1 + k] = HostGetListItem(group, static_cast<int16_t>(count - 1 - k));
  if (void* data = HostGetObjectData(group)) HostMoveMemory(list, data, bytes);
  HostFreeHandle(temp);
  return 0;
}

Fixed FactorFor(Fixed scale, bool* vanishing) {
  *vanishing = scale != 100 * kOne;
  if (!*vanishing) return kOne;
  if (scale == 0) return 256;
  return HostFixedDivide(scale, 100 * kOne);
}

void RaiseStateBit() {
  int entries = 0, own = 0;
  uint8_t* table = ToolEntries(&entries, &own);
  if (!table) return;
  uint8_t* e = table + own * sizeof(ToolTableEntry) + 16;
  PutLong(e, Long(e) | kStateBit);
  uint8_t state[sizeof(HostStateFlags)];
  HostGetSetValue(HV_STATE_FLAGS, state, kValueGet);
  PutLong(state + 8, Long(state + 8) | kStateBit);
  HostGetSetValue(HV_STATE_FLAGS, state, kValueSet);
}

void ClearStateBit() {
  int entries = 0, own = 0;
  uint8_t* table = ToolEntries(&entries, &own);
  if (!table) return;
  uint8_t* e = table + own * sizeof(ToolTableEntry) + 16;
  PutLong(e, Long(e) & ~kStateBit);
  uint32_t any = 0;
  for (int i = 0; i < entries; ++i) any |= Long(table + i * sizeof(ToolTableEntry) + 16);
  uint8_t state[sizeof(HostStateFlags)];
  HostGetSetValue(HV_STATE_FLAGS, state, kValueGet);
  PutLong(state + 8, any);
  HostGetSetValue(HV_STATE_FLAGS, state, kValueSet);
}

int16_t ConvertToCurve(int16_t object) {
  // The host's path test answers for lines, polygons and curves only; the shapes the dispatch
  // sends here (rectangles, arcs, ovals, rounded rectangles) have curves all the same.
  const ObjectHeader* header = Header(object);
  const bool shape = header && header->kind >= OBJ_LINE && header->kind <= OBJ_ARC;
  if (!shape && HostIsPathObject(object) == 0) return -1;
  const HostHandle h = HostObjectToCurve(object);
  if (!h) return -1;
  const auto* list = static_cast<const PointList*>(HostLockHandle(h));
  const int64_t bytes = list ? PointListSize(list->count) : 0;
  if (!list || list->count < 1 || bytes > HostGetHandleSize(h)) {
    HostFreeHandle(h);
    return -1;
  }
  const int16_t curve = HostNewObject();
  if (curve < 3) {
    HostFreeHandle(h);
    return -1;
  }
  HostSetObjectKind(OBJ_CURVE, curve);
  const int32_t written = HostSetObjectData(curve, HostLockHandle(h), static_cast<int32_t>(bytes));
  HostFreeHandle(h);
  if (written < 0) {
    HostDisposeObject(curve);
    return -1;
  }
  HostObjectChanged(curve);
  return curve;
}

HostHandle BuildCurveFaces(int16_t object) {
  NumberList faces;
  if (!NewSplitList()) return 0;
  const int16_t w = WorkingCopy(object, true);
  if (w < 0) return FailBuild(w, faces);
  if (!SplitOutline(w)) return FailBuild(w, faces);
  RemoveTinySegments(w);
  if (!faces.Make()) return FailBuild(w, faces);
  const RunState& r = Run();
  for (int32_t j = 0; j + 1 < r.splitCount; ++j) {
    const int32_t* cuts = SplitEntries();
    if (!AddPieceFace(w, cuts[j], cuts[j + 1], faces)) return FailBuild(w, faces);
  }
  return FinishBuild(w, faces);
}

HostHandle BuildPolylineFaces(int16_t object) {
  NumberList faces;
  const int16_t w = WorkingCopy(object, false);
  if (w < 0 || !faces.Make()) return FailBuild(w, faces);
  const PointList* p = Data(w);
  const int32_t count = p ? p->count : 0;
  for (int32_t j = 1; j < count; ++j) {
    const LongPt a = Data(w)->At(j), b = Data(w)->At(j + 1);
    const LongPt a2 = BackImage(a), b2 = BackImage(b);
    const LongPt pts[16] = {a, a, b, b, b, b, b2, b2, b2, b2, a2, a2, a2, a2, a, a};
    const int16_t face = NewFace(pts, 16);
    if (face < 0) return FailBuild(w, faces);
    if (!faces.Add(face)) {
      HostDisposeObject(face);
      return FailBuild(w, faces);
    }
  }
  return FinishBuild(w, faces);
}

int16_t RunExtrusion(bool vanishing) {
  RunState& r = Run();
  const Fixed factor = r.factor;
  r = RunState{};
  r.factor = vanishing ? factor : kOne;
  r.perspective = vanishing ? 1 : 0;
  RunOutcome& out = Outcome();
  out = RunOutcome{};
  g_lists = RunLists{};
  if (!g_lists.snapshot.Make() || !g_lists.results.Make()) return FailRun(0, 0);
  for (int16_t i = 0, n = HostGetListItem(kSelectionObject, kListCount); i < n; ++i) {
    if (!g_lists.snapshot.Add(HostGetListItem(kSelectionObject, i))) return FailRun(0, 0);
  }
  HostGetObjectBounds(&r.runBounds, kSelectionObject);
  const LongPt m{r.runBounds.top + ((r.runBounds.bottom - r.runBounds.top) >> 1),
                 r.runBounds.left + ((r.runBounds.right - r.runBounds.left) >> 1)};
  HostSetCursor(12);
  // L on the raw 16.16 values in extended precision, truncated; the parallel back outline is
  // moved by it too.
  const ExtrusionParameters& p = Parameters();
  const long double x = p.offsetX, y = p.offsetY;
  // Offsets near the ends of the range would give a length past the 16.16 range: it is held there.
  r.length = static_cast<Fixed>(std::min<long double>(std::sqrt(x * x + y * y), INT32_MAX));
  if (vanishing) {
    // A scale near 100 % puts the vanishing point past the end of the coordinate range: no run.
    const int64_t h = int64_t{m.h} + HostFixedDivide(r.length, kOne - r.factor);
    if (h <= -(int64_t{32767} << 16) || h >= (int64_t{32767} << 16)) return FailRun(0, 0);
    r.vanish = LongPt{m.v, static_cast<Fixed>(h)};
  } else if (HostGetValueShort(HV_74) == 12) {
    RaiseStateBit();
  }
  if (!Extrude(kSelectionObject, kStackFront, true)) return FailRun(0, 0);
  // No member gave a result: the run fails and the sources stay as they were.
  if (g_lists.results.count == 0) return FailRun(0, 0);
  int16_t result = g_lists.results.At(0);
  if (g_lists.results.count > 1) {
    result = HostNewObject();
    if (result < 3) return FailRun(0, 0);
    HostSetObjectKind(OBJ_GROUP, result);
    for (int32_t i = 0; i < g_lists.results.count; ++i) {
      if (!IntoGroup(result, g_lists.results.At(i))) {
        // The results in the group go with it, the others one by one.
        HostDisposeObject(result);
        return FailRun(0, 0);
      }
      if (i % 4 == 3) HostBusyTick();
    }
  }
  // Several sources are kept in a holder even when only one gave a result: every source leaves
  // the layer, and the host's undo puts back what the holder lists.
  int16_t holder = 0;
  if (g_lists.snapshot.count > 1) {
    holder = HostNewObject();
    if (holder < 3) return FailRun(result, 0);
    HostSetObjectKind(OBJ_GROUP, holder);
    HostUnlinkObject(holder);
    const ObjectHeader* sel = Header(kSelectionObject);
    const int32_t size = sel ? sel->kindLong : 0;
    if (HostSetObjectDataSize(holder, size, 0) == kOutOfMemory || HostMemError() != 0) return FailRun(result, holder);
    HostMoveMemory(HostGetObjectData(kSelectionObject), HostGetObjectData(holder), size);
    if (vanishing) Header(holder)->owner = kSignature;
    HostSetValueShort(HV_165, holder);
  } else {
    HostSetValueShort(HV_165, g_lists.snapshot.At(0));
  }
  HostSetValueShort(HV_166, result);
  HostDeselectAll();
  for (int32_t i = 0; i < g_lists.snapshot.count; ++i) HostUnlinkObject(g_lists.snapshot.At(i));
  HostSelectObject(result);
  out.result = result;
  out.holder = holder;
  r.perspective = 0;
  g_lists.results.Free();
  g_lists.snapshot.Free();
  HostRestoreCursor();
  return 1;
}

}  // namespace extrude
