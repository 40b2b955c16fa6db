// Text and compound outlines: text is turned into outlines by the text-to-Bezier tool and
// extruded as one outline, character by character or as one set of contours ordered together;
// the result keeps a copy of the text and the parameters for a later edit.
// docs/extrude.md, "Text and compound outlines".
#include <cstring>

#include "extrude.h"
#include "host/procs.h"
#include "host/tool.h"
#include "host/values.h"

namespace extrude {
namespace {

constexpr uint32_t kTextToBezier = FourCC("bztx");
constexpr uint32_t kEnvelopeSignature = FourCC("Enve");
constexpr uint8_t kParameterKind = 96;
constexpr int kStrBoundBitmap = 506, kStrConvertFailed = 508, kStrBitmap = 509, kStrNoTextTool = 510;

ObjectHeader* Header(int16_t object) { return HostGetObjectHeader(object); }

bool IsCompound(int16_t object) {
  const ObjectHeader* h = Header(object);
  return h && h->kind == OBJ_GROUP && (h->flags & OBJ_FLAG_COMPOUND) != 0;
}

// A compound's first member is its compound path when the host has made one.
bool HasCompoundPath(int16_t group) {
  const ObjectHeader* h = Header(HostGetListItem(group, 0));
  return h && (h->flags & OBJ_FLAG_COMPOUND_PATH) != 0;
}

void Message(int16_t id, bool mainWindow) {
  if (TextMessageProc show = TextMessages()) show(id, mainWindow);
}


// The faces of one top-level collection and its contour table.
struct Collection {
  NumberList faces;
  NumberList table;  // entry 0 = 0; entry k: faces of contours 1 ... k (bits 0-14), bit 15 closed
  void Free(bool disposeFaces) {
    if (disposeFaces) {
      for (int32_t i = 0; i < faces.count; ++i) HostDisposeObject(faces.At(i));
    }
    faces.Free();
    table.Free();
  }
};
Collection g_collection;

bool Collect(int16_t group, bool whole, int depth) {
  // The first member of a compound is its compound path (the contours' union): not extruded. A
  // group with the flag but no compound path has only contours.
  const int16_t first = whole || !HasCompoundPath(group) ? 0 : 1;
  for (int16_t k = first, n = HostGetListItem(group, kListCount); k < n; ++k) {
    const int16_t m = HostGetListItem(group, k);
    if (IsCompound(m)) {
      const int16_t copy = HostDuplicateObject(m);
      if (copy < 3) return false;
      const bool ok = depth < 32 && Collect(copy, false, depth + 1);
      HostDisposeObject(copy);
      if (!ok) return false;
      continue;
    }
    const int16_t curve = ConvertToCurve(m);
    if (curve < 0) return false;
    const HostHandle faces = BuildCurveFaces(curve);
    const auto* data = static_cast<const PointList*>(HostGetObjectData(curve));
    const bool closed = data && HostIsPointDataClosed(data) != 0;
    HostDisposeObject(curve);
    if (!faces) return false;
    const int32_t made = Run().faceCount;
    bool ok = true;
    for (int32_t i = 0; i < made; ++i) {
      const int16_t f = static_cast<const int16_t*>(HostLockHandle(faces))[i];
      if (ok && g_collection.faces.Add(f)) continue;
      ok = false;
      HostDisposeObject(f);  // not in the collection: disposed here
    }
    HostFreeHandle(faces);
    if (!ok) return false;
    const int16_t previous = g_collection.table.At(g_collection.table.count - 1) & 0x7FFF;
    const int32_t total = previous + made;
    if (total > 0x7FFF || !g_collection.table.Add(static_cast<int16_t>(total | (closed ? 0x8000 : 0)))) return false;
  }
  return true;
}

// Steps 6 and 7 of the builders for faces ordered outside them: turned back and cleaned.
void FinishMembers(int16_t group) {
  const RunState& r = Run();
  for (int16_t k = 0, n = HostGetListItem(group, kListCount); k < n; ++k) {
    const int16_t m = HostGetListItem(group, k);
    ObjectHeader* h = Header(m);
    if (!h) continue;
    if (r.turned) {
      const bool mark = h->host60 == 0;
      if (mark) h->host60 = 1;
      HostRotateObject(m, r.degrees, &r.runBounds);
      if (mark) Header(m)->host60 = 0;
      HostObjectChanged(m);
    }
    Header(m)->host58 = 0;
  }
  HostUpdateObjectBounds(group);
}

// The extrusion's outer group of one text: +38 an unlinked copy of the source, +40 an unlinked
// kind 96 object holding the parameters, owner 'Extr'.
bool Complete(int16_t source, bool copied) {
  const int16_t group = Run().resultGroup;
  const int16_t copy = copied ? source : HostDuplicateObject(source);
  if (copy < 3) return false;
  HostUnlinkObject(copy);
  const int16_t params = HostNewObject();
  if (params < 3) {
    HostDisposeObject(copy);
    return false;
  }
  HostUnlinkObject(params);
  HostSetObjectKind(kParameterKind, params);
  const ExtrusionParameters p = Parameters();
  if (HostSetObjectData(params, &p, sizeof p) < 0) {
    HostDisposeObject(params);
    if (!copied) HostDisposeObject(copy);
    return false;
  }
  // Both are carried by the group: they go with it when it is copied or disposed.
  Header(copy)->attachedTo = group;
  Header(params)->attachedTo = group;
  ObjectHeader* h = Header(group);
  h->attachedObject = copy;
  h->attachedObject2 = params;
  h->owner = kSignature;
  return true;
}

// The outlines on top of the faces.
bool PutOnTop(int16_t outlines) {
  const int16_t group = Run().resultGroup;
  return group > 2 && Header(group) && IntoGroup(group, outlines);
}

int16_t Quadrant(Fixed x, Fixed y) {
  if (x > 0 && y < 0) return 1;
  if (x > 0 && y > 0) return 2;
  if (x < 0 && y > 0) return 3;
  if (x < 0 && y < 0) return 4;
  return 0;
}

int16_t g_runs = 0;

}  // namespace

int16_t& RunCounter() { return g_runs; }

TextMessageProc& TextMessages() {
  static TextMessageProc proc = nullptr;
  return proc;
}

int16_t ConvertTextToOutlines(int16_t object) {
  HostProc* draw = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &draw, kValueGet);
  HostProc saved = draw ? draw[DP_TEXT_RUN_END] : nullptr;
  if (draw) SetDrawProc<DP_TEXT_RUN_END>(draw, &myWizStringEnd);
  g_runs = 0;
  const int16_t tool = HostFindTool(kTextToBezier);
  if (tool < 0) {
    if (draw) draw[DP_TEXT_RUN_END] = saved;
    return -2;
  }
  TextToBezierRequest request{object, -1, 2};
  HostSendToolMessage(tool, nullptr, TM_TEXT_TO_BEZIER, reinterpret_cast<intptr_t>(&request));
  if (draw) draw[DP_TEXT_RUN_END] = saved;
  return request.result;
}

int16_t CollectCompoundFaces(int16_t group, int16_t whole, int16_t top) {
  RunState& r = Run();
  r.compound = true;
  g_collection.Free(false);
  bool ok = g_collection.table.Add(0) && Collect(group, whole != 0, 0);
  int16_t ordered = 0;
  if (ok && g_collection.faces.count > 0) {
    ordered = OrderFaces(g_collection.faces.handle, static_cast<int16_t>(g_collection.faces.count), 0, 1,
                         static_cast<int16_t>(g_collection.table.count),
                         static_cast<const int16_t*>(HostLockHandle(g_collection.table.handle)));
  }
  ok = ok && ordered != 0;
  if (ok) FinishMembers(ordered);
  r.compound = false;
  g_collection.Free(!ok);
  (void)top;
  return ok ? 0 : -1;
}

int16_t ExtrudeCharacters(int16_t group) {
  const int16_t outer = HostNewObject();
  if (outer < 3) return 1;
  HostSetObjectKind(OBJ_GROUP, outer);
  for (int16_t k = 0, n = HostGetListItem(group, kListCount); k < n; ++k) {
    if (k % 4 == 3) HostBusyTick();
    const int16_t ch = HostGetListItem(group, k);
    bool ok;
    if (IsCompound(ch)) {
      ok = CollectCompoundFaces(ch, 0, 1) == 0;
    } else {
      const HostHandle faces = BuildCurveFaces(ch);
      ok = faces != 0;
      if (faces) HostFreeHandle(faces);
    }
    // A character's faces that the outer group cannot take go with it; the characters already
    // in it go with the outer group.
    if (ok && !IntoGroup(outer, Run().resultGroup)) {
      HostDisposeObject(Run().resultGroup);
      ok = false;
    }
    if (!ok) {
      HostDisposeObject(outer);
      Run().resultGroup = 0;
      return 1;
    }
  }
  if (!IntoGroup(outer, group)) {
    HostDisposeObject(outer);
    Run().resultGroup = 0;
    return 1;
  }
  Run().resultGroup = outer;
  return 0;
}

int16_t ExtrudeText(int16_t text) {
  const int16_t l = ConvertTextToOutlines(text);
  if (l < 3) {
    Message(l == 0 ? kStrBitmap : (l == -2 ? kStrNoTextTool : kStrConvertFailed), false);
    return 0;
  }
  RunState& r = Run();
  r.resultGroup = 0;
  const ExtrusionParameters& p = Parameters();
  const bool parallelOrGrew = !r.perspective || Placement().grew;
  const ObjectHeader* h = Header(l);
  bool ok = false;
  bool onTop = true;
  if (IsCompound(l)) {
    ok = CollectCompoundFaces(l, 0, 1) == 0;
  } else if (h && h->kind != OBJ_GROUP) {
    const HostHandle faces = BuildCurveFaces(l);
    ok = faces != 0;
    if (faces) HostFreeHandle(faces);
  } else if (g_runs == 1 && parallelOrGrew) {
    if (p.offsetX < 0) ReverseMembers(l);
    ok = ExtrudeCharacters(l) == 0;
    onTop = false;  // the characters went into the outer group
  } else {
    const int16_t q = g_runs > 1 ? Quadrant(p.offsetX, p.offsetY) : 0;
    if (q == 4) ReverseMembers(l);
    if ((q == 4 || q == 2) && parallelOrGrew) {
      ok = ExtrudeCharacters(l) == 0;
      onTop = false;
    } else {
      ok = CollectCompoundFaces(l, 1, 1) == 0;
    }
  }
  const bool built = ok;
  if (ok && onTop) ok = PutOnTop(l);
  if (ok && Complete(text, false)) return 1;
  // What this object made goes: the faces' group (with the outlines, once on top) and the
  // outlines themselves.
  const int16_t made = built ? r.resultGroup : 0;
  if (made > 2) HostDisposeObject(made);
  if (Header(l)) HostDisposeObject(l);
  r.resultGroup = 0;
  return 0;
}

int16_t ExtrudeBoundText(int16_t toolObject) {
  const int16_t kept = HostDuplicateObject(toolObject);
  if (kept < 3) return 0;
  HostUnlinkObject(kept);
  const ObjectHeader* h = Header(toolObject);
  const int16_t place = h ? h->stackingPosition : kStackFront;
  int16_t converted = -1;
  const int16_t tool = HostIsToolLoaded(kTextToBezier) ? HostFindTool(kTextToBezier) : -1;
  if (tool >= 0) {
    TextToBezierRequest request{toolObject, -1, 2};
    HostSendToolMessage(tool, nullptr, TM_TEXT_TO_BEZIER, reinterpret_cast<intptr_t>(&request));
    converted = request.result;
  }
  if (converted < 3) {
    Message(converted == 0 ? kStrBoundBitmap : kStrConvertFailed, true);
    HostDisposeObject(kept);
    return 0;
  }
  HostLinkObjectAt(converted, place);
  Run().resultGroup = 0;
  bool ok = CollectCompoundFaces(converted, 1, 1) == 0 && PutOnTop(converted);
  if (ok && Complete(kept, true)) return 1;
  HostDisposeObject(kept);
  const int16_t made = Run().resultGroup;
  if (made > 2 && Header(made)) HostDisposeObject(made);
  if (Header(converted)) HostDisposeObject(converted);
  Run().resultGroup = 0;
  return 0;
}

int16_t ExtrudeEnvelopedText(int16_t group) {
  const int16_t copy = HostDuplicateObject(group);
  if (copy < 3) return 0;
  Run().resultGroup = 0;
  if (CollectCompoundFaces(copy, 1, 1) != 0) {
    HostDisposeObject(copy);
    return 0;
  }
  // The envelope leaves the copy's chain; the copy's text goes.
  int16_t previous = copy;
  for (int guard = 0; guard < 256; ++guard) {
    ObjectHeader* ph = Header(previous);
    const int16_t c = ph ? ph->attachedTo : 0;
    ObjectHeader* ch = c > 2 ? Header(c) : nullptr;
    if (!ch) break;
    if (ch->owner == kEnvelopeSignature) {
      ph->attachedTo = ch->attachedTo;
      ch->attachedTo = 0;
      HostDisposeObject(c);
      break;
    }
    previous = c;
  }
  ObjectHeader* h = Header(copy);
  if (h && h->attachedObject > 2) {
    const int16_t text = h->attachedObject;
    h->attachedObject = 0;
    HostDisposeObject(text);
  }
  if (!PutOnTop(copy)) {
    HostDisposeObject(Run().resultGroup);
    HostDisposeObject(copy);
    Run().resultGroup = 0;
    return 0;
  }
  return 1;
}

}  // namespace extrude

DX_EXTRUDE_EXPORT void myWizStringEnd() { ++extrude::RunCounter(); }
