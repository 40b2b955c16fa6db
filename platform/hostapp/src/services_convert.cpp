// Objects as curves: HostCanConvertObject answers for every object that has a curve form, and
// HostConvertObject makes that form as a separate copy, a new group outside every layer that the
// caller owns. A host shape (rectangle, rounded rectangle, oval, arc, polygon) becomes one curve
// of its outline with its pen, patterns and colours; a tool object becomes what its owner's
// TM_CONVERT makes of it. The object itself is left as it was.
#include <cstring>
#include <vector>

#include "bind.h"
#include "pipeline.h"

namespace hostapp {

using S = Host::State;

namespace {

bool HasCurveForm(uint8_t kind) {
  return kind == OBJ_RECT || kind == OBJ_ROUND_RECT || kind == OBJ_OVAL || kind == OBJ_ARC || kind == OBJ_POLYGON;
}

int OwnerOf(S& s, const ObjectHeader& h) {
  if (h.kind != OBJ_TOOL) return -1;
  for (size_t i = 0; i < s.tools.size(); ++i) {
    if (!s.tools[i].quit && s.tools[i].info.descriptor.signature == h.owner) return static_cast<int>(i);
  }
  return -1;
}

// An owner that marks itself as keeping its objects (bit 0x0004 of word 14 of its tool-table
// entry) converts nothing.
bool OwnerKeepsItsObjects(S& s, int owner) {
  if (owner < 0 || owner >= static_cast<int>(s.toolTable.size())) return false;
  uint16_t word14;
  std::memcpy(&word14, reinterpret_cast<const uint8_t*>(&s.toolTable[static_cast<size_t>(owner)]) + 14, 2);
  return (word14 & 0x0004) != 0;
}

// A tool object through its owner: the group TM_CONVERT answers, or -1.
int16_t ConvertToolObject(S& s, int16_t object, int owner) {
  struct {
    int16_t object, group;
  } request{object, -1};
  SendToTool(s, owner, TM_CONVERT, reinterpret_cast<intptr_t>(&request), 0);
  if (request.group < 3 || request.group == object || !FindObject(s, request.group)) return -1;
  return request.group;
}

// A host shape: one curve of its outline, in a group of its own.
int16_t ConvertShape(S& s, int16_t object) {
  const uint32_t outline = OutlineOf(s, object, true, HostConvertObject.kNumber);
  if (!outline) return -1;
  const int64_t size = MemSize(outline);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::memcpy(bytes.data(), MemLock(outline), bytes.size());
  MemFree(s, outline);
  const int16_t curve = NewObject(s, false);
  HostObject* o = FindObject(s, object);
  HostObject* c = curve > 2 ? FindObject(s, curve) : nullptr;
  if (!o || !c) return -1;
  ObjectHeader& to = *c->header;
  const ObjectHeader& from = *o->header;
  to.kind = OBJ_CURVE;
  to.penWidth = from.penWidth;
  to.penHeight = from.penHeight;
  to.penWidthFraction = from.penWidthFraction;
  to.penHeightFraction = from.penHeightFraction;
  to.penMode = from.penMode;
  to.penPattern = from.penPattern;
  to.fillPattern = from.fillPattern;
  std::memcpy(to.foreColor, from.foreColor, sizeof to.foreColor);
  std::memcpy(to.backColor, from.backColor, sizeof to.backColor);
  if (!SetData(s, curve, bytes.data(), size, HostConvertObject.kNumber)) {
    DisposeObject(s, curve);
    return -1;
  }
  BoundsFromData(s, curve);
  CopyObjectDash(s, object, curve);
  const int16_t group = GroupObjects(s, {curve});
  if (group < 0) {
    DisposeObject(s, curve);
    return -1;
  }
  UnlinkObject(s, group);
  return group;
}

}  // namespace

int16_t ConvertAttachedFills(S& s, int16_t object) {
  HostObject* o = object > 2 ? FindObject(s, object) : nullptr;
  if (!o || o->header->kind == OBJ_TOOL) return -1;
  const std::vector<int16_t> chain = AttachmentChain(s, object);
  std::vector<int16_t> made;
  for (int16_t fill : chain) {
    HostObject* f = FindObject(s, fill);
    const int owner = f ? OwnerOf(s, *f->header) : -1;
    if (owner < 0) continue;
    if (int16_t group = ConvertToolObject(s, fill, owner); group > 0) made.push_back(group);
  }
  if (made.empty()) return -1;
  // The fills' objects follow the object, as the fills were drawn after it. The group is made
  // first: when it cannot be, the object keeps its fills and nothing else changes.
  std::vector<int16_t> members{object};
  members.insert(members.end(), made.begin(), made.end());
  const int16_t group = GroupObjects(s, members);
  if (group < 0) {
    for (int16_t m : made) {
      if (FindObject(s, m)) DisposeObject(s, m);
    }
    return -1;
  }
  // Then the fills go (disposing the first takes the rest of its chain along).
  if ((o = FindObject(s, object)) != nullptr) o->header->attachedTo = 0;
  for (int16_t fill : chain) {
    if (FindObject(s, fill)) DisposeObject(s, fill);
  }
  return group;
}

void BindConvert() {
  Bind<HostCanConvertObject>([](S& s, int16_t object) -> int16_t {
    HostObject* o = object > 2 ? FindObject(s, object) : nullptr;
    if (!o) return 0;
    const int owner = OwnerOf(s, *o->header);
    return HasCurveForm(o->header->kind) || (owner >= 0 && !OwnerKeepsItsObjects(s, owner)) ? 1 : 0;
  });
  // Mode 0, the only one callers pass: a separate copy.
  Bind<HostConvertObject>([](S& s, int16_t object, int16_t mode) -> int16_t {
    HostObject* o = object > 2 ? FindObject(s, object) : nullptr;
    if (!o) return -1;
    if (int owner = OwnerOf(s, *o->header); owner >= 0) {
      // The copy is the caller's: a group the owner left in the layer is taken out of it.
      const int16_t group = ConvertToolObject(s, object, owner);
      if (HostObject* made = group > 0 ? FindObject(s, group) : nullptr; made && made->layer >= 0) UnlinkObject(s, group);
      return group;
    }
    if (HasCurveForm(o->header->kind)) return ConvertShape(s, object);
    return -1;
  });
}

}  // namespace hostapp
