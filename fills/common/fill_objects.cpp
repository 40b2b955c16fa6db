/*
 * Edits the list of objects attached to a filled object and fetches the outline a fill has to
 * cover. Each change to the list starts from Walk, so it follows the same chain as the host, and
 * objects belonging to other tools keep their place. Objects are passed around by number, and
 * headers are looked up again after an object is created. The outline functions ask the owner tool
 * or the host for a handle, copy what they need and free it themselves.
 */
#include "fill_objects.h"

#include <cstring>
#include <set>

#include "host/chain.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"

namespace fills {
namespace {

// The flagsC bit that says the tool's objects may be filled.
constexpr uint32_t kToolFillable = 0x100;

// Looks up the owner's 256-byte entry in the host's tool table and tests its flagsC word, 12 bytes
// in. For index 2 the table must hold at least 768 bytes, and the flags are read at 524. An owner
// that is not loaded, or a table that can't be read, counts as not fillable.
bool OwnerTakesFills(uint32_t owner) {
  int16_t index = HostFindTool(owner);
  if (index < 0) return false;
  void* tableVariable = nullptr;
  HostGetSetValue(HV_TOOL_TABLE, &tableVariable, kValueGet);
  if (!tableVariable) return false;
  // The host hands back the address of the variable holding the table's handle, not the handle
  // itself, hence the extra read.
  HostHandle table = *static_cast<const uint32_t*>(tableVariable);
  int32_t size = HostGetHandleSize(table);
  if (size < (index + 1) * 256) return false;
  const auto* entries = static_cast<const uint8_t*>(HostLockHandle(table));
  if (!entries) return false;
  uint32_t flagsC = 0;
  std::memcpy(&flagsC, entries + index * 256 + 12, sizeof flagsC);
  return (flagsC & kToolFillable) != 0;
}

// The chain by the host's rule (host/chain.h): the same walk the host draws, copies and disposes.
std::vector<int16_t> Walk(int16_t filled) {
  return hostchain::ChainOf(filled, [](int16_t n) -> const ObjectHeader* { return HostGetObjectHeader(n); });
}

}  // namespace

int16_t CompoundPath(int16_t group) {
  const ObjectHeader* h = HostGetObjectHeader(group);
  if (!h || h->kind != OBJ_GROUP || HostIsComposite(group) == 0) return 0;
  const int16_t path = HostGetListItem(group, 0);
  // Numbers up to 2 are not taken as a member, the same lower bound NewFillObject applies to a new
  // object.
  const ObjectHeader* p = path > 2 ? HostGetObjectHeader(path) : nullptr;
  return p && (p->flags & OBJ_FLAG_COMPOUND_PATH) ? path : 0;
}

bool IsFillable(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return false;
  // Tested before the kind, so a hidden object is refused even when its kind is 100 or more.
  if (HostIsObjectHidden(object)) return false;
  uint8_t kind = h->kind;
  if (kind >= 100) return true;
  switch (kind) {
    case OBJ_RECT:
    case OBJ_ROUND_RECT:
    case OBJ_OVAL:
    case OBJ_ARC:
    case OBJ_POLYGON:
    case OBJ_CURVE:
      return true;
    case OBJ_TOOL:
      return OwnerTakesFills(h->owner);
    default:
      return false;
  }
}

// The cast keeps the sign bits, so a negative number comes back unchanged from GetFillReference:
// -5 is stored as 0xFFFFFFFB. Both calls must be given the same `where`, since each value selects
// a different header field.
void SetFillReference(ObjectHeader* fill, FillReference where, int32_t filled) {
  if (!fill) return;
  uint32_t v = static_cast<uint32_t>(filled);
  if (where == FillReference::kFilledObject) {
    fill->host78 = v;
  } else {
    fill->linkedObject = v;
  }
}

int32_t GetFillReference(const ObjectHeader* fill, FillReference where) {
  if (!fill) return 0;
  return static_cast<int32_t>(where == FillReference::kFilledObject ? fill->host78 : fill->linkedObject);
}

bool IsFillObjectOf(int16_t object, uint32_t signature) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  return h && h->kind == OBJ_TOOL && h->owner == signature;
}

std::vector<int16_t> ChainOf(int16_t filled) { return Walk(filled); }

std::vector<int16_t> FillObjectsOf(int16_t filled, uint32_t signature) {
  std::vector<int16_t> out;
  for (int16_t m : Walk(filled)) {
    if (IsFillObjectOf(m, signature)) out.push_back(m);
  }
  return out;
}

int16_t NewFillObject(int16_t filled, uint32_t signature, FillReference where) {
  if (!HostGetObjectHeader(filled)) return -1;
  // The new object goes at the end of the object's own chain. When the last word is taken by
  // something that is not a chain member (a carried object's word pointing back to its carrier)
  // there is no place for it: writing there would cut that link or join another object's chain.
  std::vector<int16_t> chain = Walk(filled);
  // With an empty chain the filled object itself carries the link. The check that follows runs
  // before HostNewObject, so a refusal leaves no stray object behind.
  const int16_t lastNumber = chain.empty() ? filled : chain.back();
  if (HostGetObjectHeader(lastNumber)->attachedTo != 0) return -1;
  int16_t fill = HostNewObject();
  if (fill < 3) return -1;
  ObjectHeader* last = HostGetObjectHeader(lastNumber);
  last->attachedTo = fill;
  HostSetObjectKind(OBJ_TOOL, fill);
  ObjectHeader* h = HostGetObjectHeader(fill);
  h->attachedTo = 0;
  h->owner = signature;
  SetFillReference(h, where, filled);
  HostUnlinkObject(fill);
  return fill;
}

int16_t NewFillObjectAtHead(int16_t filled, uint32_t signature, FillReference where) {
  const ObjectHeader* fh = HostGetObjectHeader(filled);
  if (!fh) return -1;
  const int16_t next = fh->attachedTo;
  // A nonzero word with an empty walk means it names something that is not a chain member. A zero
  // word is simply an empty chain and is allowed.
  if (next != 0 && Walk(filled).empty()) return -1;
  int16_t fill = HostNewObject();
  if (fill < 3) return -1;
  HostSetObjectKind(OBJ_TOOL, fill);
  ObjectHeader* h = HostGetObjectHeader(fill);
  h->owner = signature;
  SetFillReference(h, where, filled);
  HostUnlinkObject(fill);
  h = HostGetObjectHeader(fill);
  // The new object takes over the old head before the filled object names it: 7 -> 12 -> 15
  // becomes 7 -> 20 -> 12 -> 15.
  h->attachedTo = next;
  HostGetObjectHeader(filled)->attachedTo = fill;
  return fill;
}

bool RemoveFillObject(int16_t filled, int16_t fill, uint32_t signature) {
  // Trails one step behind the walk, starting at the filled object, so removing the first member
  // relinks the filled object itself. In 7 -> 12 -> 15 -> 18, removing 15 makes 12 name 18.
  int16_t previous = filled;
  for (int16_t m : Walk(filled)) {
    if (m == fill) {
      if (!IsFillObjectOf(fill, signature)) return false;
      ObjectHeader* f = HostGetObjectHeader(fill);
      HostGetObjectHeader(previous)->attachedTo = f->attachedTo;
      // Disposal follows the chain too, so the link is cut first; otherwise the objects after this
      // one would go with it.
      f->attachedTo = 0;
      HostDisposeObject(fill);
      return true;
    }
    previous = m;
  }
  return false;
}

void RemoveFillObjects(int16_t filled, uint32_t signature) {
  // The list is complete before the first removal, and each removal walks the chain afresh, so
  // predecessors stay right as members disappear.
  for (int16_t m : FillObjectsOf(filled, signature)) RemoveFillObject(filled, m, signature);
}

bool ParseOutlineBlock(int16_t kind, const uint8_t* bytes, size_t size, std::vector<LongPt>* points,
                       std::string* error) {
  points->clear();
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  if (kind != kOutlinePolygon && kind != kOutlineCurve) return fail("outline kind " + std::to_string(kind));
  if (!bytes || size < 8) return fail("outline block of " + std::to_string(size) + " bytes");
  int64_t count = 0;
  if (kind == kOutlinePolygon) {
    // A polygon's count is an unsigned word, so FF FF means 65535 points. A curve's count is a
    // signed long, and the same bytes repeated four times give -1, which is refused below.
    count = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
  } else {
    count = static_cast<int32_t>(static_cast<uint32_t>(bytes[4]) | static_cast<uint32_t>(bytes[5]) << 8 |
                                 static_cast<uint32_t>(bytes[6]) << 16 | static_cast<uint32_t>(bytes[7]) << 24);
  }
  // Dividing the space left after the 8-byte header avoids multiplying an unchecked count.
  if (count < 0 || count > static_cast<int64_t>((size - 8) / sizeof(LongPt))) {
    return fail("outline of " + std::to_string(count) + " points in a block of " + std::to_string(size) + " bytes");
  }
  // Each cubic takes four points: 8 points are two cubics, 6 are refused.
  if (kind == kOutlineCurve && count % 4 != 0) return fail("curve outline of " + std::to_string(count) + " points");
  points->resize(static_cast<size_t>(count));
  if (count) std::memcpy(points->data(), bytes + 8, static_cast<size_t>(count) * sizeof(LongPt));
  return true;
}

bool ObjectOutline(int16_t object, Outline* out) {
  *out = Outline{};
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return false;
  // Starts zeroed, so an owner that leaves it alone is read as having no outline.
  OutlineRequest request{};
  request.object = object;
  if (h->kind == OBJ_TOOL) {
    int16_t owner = HostFindTool(h->owner);
    if (owner < 0) return false;
    HostSendToolMessage(owner, nullptr, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&request));
  } else {
    request.outline = HostObjectToCurve(object);
    request.outlineKind = request.outline ? kOutlineCurve : kOutlineNone;
  }
  HostHandle handle = request.outline;
  if (!handle) return false;
  bool ok = true;
  int16_t kind = request.outlineKind;
  if (kind == kOutlineSmooth) {
    // The host converts the vertices in place; the handle may move.
    ok = HostSmoothPolyToCurve(&handle) != 0;
    // From here the block is parsed with the curve layout, whose count is a long.
    kind = kOutlineCurve;
  }
  if (ok) {
    int32_t size = HostGetHandleSize(handle);
    const auto* bytes = static_cast<const uint8_t*>(HostLockHandle(handle));
    // A negative size is rejected before the cast, which would turn it into a huge one.
    ok = size >= 0 && ParseOutlineBlock(kind, bytes, static_cast<size_t>(size), &out->points, nullptr);
  }
  HostFreeHandle(handle);
  // A block that parses but holds no points counts as no outline, and `kind` stays kOutlineNone.
  if (!ok || out->points.empty()) {
    out->points.clear();
    return false;
  }
  out->kind = kind;
  return true;
}

int16_t OwnerOutlineKind(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h || h->kind != OBJ_TOOL) return 0;
  int16_t owner = HostFindTool(h->owner);
  if (owner < 0) return 0;
  OutlineRequest request{};
  request.object = object;
  HostSendToolMessage(owner, nullptr, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&request));
  if (request.outline) HostFreeHandle(request.outline);
  // The kind is returned as answered: a smooth outline gives 2 here, while ObjectOutline converts
  // it and reports 3.
  return request.outlineKind;
}

}  // namespace fills
