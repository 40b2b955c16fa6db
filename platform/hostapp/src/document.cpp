// The document: its record, layers, objects, groups and the selection.
//
// Object numbers: 1 is the current selection, 0 and 2 are never objects, real objects are
// numbered from 3 upward; a number is reused only after the counter has gone round, so a stale
// number rarely reaches a new object. An object's data is a global memory handle; the header's
// long at 22 holds the data's byte count. A group's data and the selection's data are the same
// form: a 16-bit count, then the 16-bit member numbers. Members of a group are in no layer list;
// their header word 32 names the group.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "docrec.h"
#include "host/values.h"
#include "state.h"

namespace hostapp {
namespace {

using doc::Get;
using doc::Put;

uint8_t* LayerRecord(Host::State& s, int layer) {
  uint32_t table = Get<uint32_t>(s.Record(), doc::kLayerTable);
  auto* base = static_cast<uint8_t*>(MemLock(table));
  if (!base || layer < 0) return nullptr;
  if (static_cast<int64_t>(layer + 1) * static_cast<int64_t>(doc::kLayerRecordSize) > MemSize(table)) return nullptr;
  return base + layer * doc::kLayerRecordSize;
}

std::vector<int16_t> ReadWordList(uint32_t h) {
  std::vector<int16_t> out;
  auto* p = static_cast<const uint8_t*>(MemLock(h));
  int64_t size = MemSize(h);
  if (!p || size < 2) return out;
  int16_t count = Get<int16_t>(p, 0);
  if (count < 0) count = 0;
  int64_t fit = (size - 2) / 2;
  if (count > fit) count = static_cast<int16_t>(fit);
  for (int i = 0; i < count; ++i) out.push_back(Get<int16_t>(p, 2 + 2 * i));
  return out;
}

bool IsRectKind(uint8_t kind) {
  return kind == OBJ_RECT || kind == OBJ_ROUND_RECT || kind == OBJ_OVAL || kind == OBJ_ARC;
}

bool IsPointListKind(uint8_t kind) { return kind == OBJ_POLYGON || kind == OBJ_CURVE; }

Fixed Compose(int16_t whole, uint16_t fraction) {
  return static_cast<Fixed>((static_cast<uint32_t>(static_cast<uint16_t>(whole)) << 16) | fraction);
}

void HeaderSetBounds(ObjectHeader& h, const LongRect& r) {
  const Fixed v[4] = {r.top, r.left, r.bottom, r.right};
  for (int i = 0; i < 4; ++i) {
    h.bounds[i] = static_cast<int16_t>(v[i] >> 16);
    h.boundsFraction[i] = static_cast<uint16_t>(v[i] & 0xFFFF);
  }
}

LongRect HeaderBounds(const ObjectHeader& h) {
  return LongRect{Compose(h.bounds[0], h.boundsFraction[0]), Compose(h.bounds[1], h.boundsFraction[1]),
                  Compose(h.bounds[2], h.boundsFraction[2]), Compose(h.bounds[3], h.boundsFraction[3])};
}

LongRect Union(const LongRect& a, const LongRect& b) {
  return LongRect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                  std::max(a.right, b.right)};
}

int16_t NextNumber(Host::State& s) {
  for (int tries = 0; tries < 32768; ++tries) {
    int16_t n = s.nextObject;
    s.nextObject = s.nextObject >= 32767 ? 3 : static_cast<int16_t>(s.nextObject + 1);
    if (!s.objects.count(n)) return n;
  }
  return -1;
}

// Writes a count-prefixed word list into an object's data.
bool WriteMembers(Host::State& s, int16_t number, const std::vector<int16_t>& members) {
  std::vector<uint8_t> bytes(2 + 2 * members.size());
  Put<int16_t>(bytes.data(), 0, static_cast<int16_t>(members.size()));
  for (size_t i = 0; i < members.size(); ++i) Put<int16_t>(bytes.data(), 2 + 2 * i, members[i]);
  return SetData(s, number, bytes.data(), static_cast<int64_t>(bytes.size()), 0);
}

void RemoveFromSelection(Host::State& s, int16_t number) {
  std::vector<int16_t> sel = ListMembers(s, kSelectionObject);
  auto it = std::remove(sel.begin(), sel.end(), number);
  if (it == sel.end()) return;
  sel.erase(it, sel.end());
  SetSelection(s, sel);
}

// Bounds of a point list's points; false when it holds none.
bool PointBounds(const uint8_t* data, int64_t size, LongRect* out) {
  if (!data || size < 8) return false;
  int32_t count = Get<int32_t>(data, 4);
  int64_t fit = (size - 8) / 8;
  if (count <= 0 || count > fit) return false;
  LongRect r{};
  for (int32_t i = 0; i < count; ++i) {
    LongPt p = Get<LongPt>(data, 8 + 8 * static_cast<size_t>(i));
    if (i == 0) {
      r = LongRect{p.v, p.h, p.v, p.h};
      continue;
    }
    r = Union(r, LongRect{p.v, p.h, p.v, p.h});
  }
  *out = r;
  return true;
}

// The affine map of `from` onto `to`, applied to one coordinate pair.
struct Mapping {
  LongRect from, to;
  Fixed V(Fixed v) const { return Axis(v, from.top, from.bottom, to.top, to.bottom); }
  Fixed H(Fixed h) const { return Axis(h, from.left, from.right, to.left, to.right); }
  static Fixed Axis(Fixed x, Fixed a0, Fixed a1, Fixed b0, Fixed b1) {
    long double span = static_cast<long double>(a1) - a0;
    if (span == 0) return b0;
    long double r = b0 + (static_cast<long double>(x) - a0) * (static_cast<long double>(b1) - b0) / span;
    r = std::round(r);
    if (r > 2147483647.0L) return 2147483647;
    if (r < -2147483648.0L) return -2147483647 - 1;
    return static_cast<Fixed>(r);
  }
};

void MapObject(Host::State& s, int16_t number, const Mapping& m, int depth) {
  HostObject* o = FindObject(s, number);
  if (!o || depth > 64) return;
  ObjectHeader& h = *o->header;
  LongRect b = HeaderBounds(h);
  LongRect nb{m.V(b.top), m.H(b.left), m.V(b.bottom), m.H(b.right)};
  // A rectangle of no height or width (a new object at the mouse point) opens to the target.
  if (m.from.top == m.from.bottom && b.bottom == m.from.bottom) nb.bottom = m.to.bottom;
  if (m.from.left == m.from.right && b.right == m.from.right) nb.right = m.to.right;
  if (IsPointListKind(h.kind) || h.kind == OBJ_LINE) {
    auto* p = static_cast<uint8_t*>(MemLock(o->data));
    int64_t size = MemSize(o->data);
    if (p) {
      int32_t count = h.kind == OBJ_LINE ? 2 : Get<int32_t>(p, 4);
      size_t base = h.kind == OBJ_LINE ? 0 : 8;
      int64_t fit = (size - static_cast<int64_t>(base)) / 8;
      if (count > fit) count = static_cast<int32_t>(std::max<int64_t>(fit, 0));
      for (int32_t i = 0; i < count; ++i) {
        LongPt pt = Get<LongPt>(p, base + 8 * static_cast<size_t>(i));
        Put<LongPt>(p, base + 8 * static_cast<size_t>(i), LongPt{m.V(pt.v), m.H(pt.h)});
      }
    }
  }
  if (h.kind == OBJ_GROUP) {
    for (int16_t member : ReadWordList(o->data)) MapObject(s, member, m, depth + 1);
  }
  for (int16_t a : {h.attachedObject, h.attachedObject2}) {
    HostObject* att = FindObject(s, a);
    if (a > 2 && att && att->header->attachedTo == number) MapObject(s, a, m, depth + 1);
  }
  SetBounds(s, number, nb);
}

std::string FixedText(Fixed f) {
  char buf[32];
  if ((f & 0xFFFF) == 0) {
    std::snprintf(buf, sizeof buf, "%d", f >> 16);
  } else {
    std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(f) / 65536.0);
  }
  return buf;
}

std::string KindName(uint8_t kind) {
  switch (kind) {
    case OBJ_TEXT: return "text";
    case OBJ_LINE: return "line";
    case OBJ_RECT: return "rect";
    case OBJ_ROUND_RECT: return "roundrect";
    case OBJ_OVAL: return "oval";
    case OBJ_ARC: return "arc";
    case OBJ_POLYGON: return "polygon";
    case OBJ_CURVE: return "curve";
    case OBJ_TOOL: return "tool";
    case OBJ_BITMAP: return "bitmap";
    case OBJ_GROUP: return "group";
    default: return "kind" + std::to_string(kind);
  }
}

void DumpOne(Host::State& s, int16_t number, int indent, std::string* out, int depth) {
  HostObject* o = FindObject(s, number);
  std::string pad(static_cast<size_t>(indent), ' ');
  if (!o) {
    *out += pad + "#" + std::to_string(number) + " (missing)\n";
    return;
  }
  const ObjectHeader& h = *o->header;
  LongRect b = HeaderBounds(h);
  *out += pad + "#" + std::to_string(number) + " " + KindName(h.kind) + " bounds " + FixedText(b.top) +
          "," + FixedText(b.left) + "," + FixedText(b.bottom) + "," + FixedText(b.right);
  if (h.owner) {
    *out += " owner '";
    for (int i = 0; i < 4; ++i) *out += FourCCChar(h.owner, i);
    *out += "'";
  }
  if (h.flags) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " flags 0x%04x", h.flags);
    *out += buf;
  }
  if (h.kind == OBJ_TOOL) *out += " params " + std::to_string(h.param1) + "," + std::to_string(h.param2);
  *out += "\n";
  if (IsPointListKind(h.kind)) {
    auto* p = static_cast<const uint8_t*>(MemLock(o->data));
    int64_t size = MemSize(o->data);
    if (p && size >= 8) {
      int32_t count = Get<int32_t>(p, 4);
      int64_t fit = (size - 8) / 8;
      *out += pad + "  points " + std::to_string(count) + ":";
      for (int32_t i = 0; i < count && i < fit; ++i) {
        LongPt pt = Get<LongPt>(p, 8 + 8 * static_cast<size_t>(i));
        *out += " (" + FixedText(pt.v) + "," + FixedText(pt.h) + ")";
      }
      *out += "\n";
    }
  }
  if (h.kind == OBJ_GROUP && depth < 64) {
    for (int16_t m : ReadWordList(o->data)) DumpOne(s, m, indent + 2, out, depth + 1);
  }
}

}  // namespace

// ---- record and layers ----------------------------------------------------------------------

uint8_t* Host::State::Record() {
  if (!document.empty()) return document.data();
  if (scratch.size() != doc::kRecordSize) {
    scratch.assign(doc::kRecordSize, 0);
    Put<int16_t>(scratch.data(), doc::kSelection, -1);
  }
  return scratch.data();
}

bool OpenDocument(Host::State& s) {
  DisposeDocument(s);
  s.document.assign(doc::kRecordSize, 0);
  uint8_t* rec = s.document.data();
  s.documentPointer = rec;
  Put<int16_t>(rec, doc::kSelection, -1);
  // The selection object: header and an empty member list.
  HostObject sel;
  sel.header = std::make_unique<ObjectHeader>();
  std::memset(sel.header.get(), 0, sizeof(ObjectHeader));
  s.objects[kSelectionObject] = std::move(sel);
  if (!WriteMembers(s, kSelectionObject, {})) return false;
  WriteValue(s, HV_DOCUMENT_COUNT, 1);
  return AddLayer(s, "Layer 1");
}

void DisposeDocument(Host::State& s) {
  if (s.document.empty()) return;
  for (auto& [n, o] : s.objects) MemFree(s, o.data);
  s.objects.clear();
  uint8_t* rec = s.document.data();
  int count = Get<int16_t>(rec, doc::kLayerCount);
  for (int i = 0; i < count; ++i) {
    if (uint8_t* l = LayerRecord(s, i)) MemFree(s, Get<uint32_t>(l, doc::kLayerObjectList));
  }
  MemFree(s, Get<uint32_t>(rec, doc::kLayerTable));
  MemFree(s, Get<uint32_t>(rec, doc::kUndo));
  s.document.clear();
  s.documentPointer = nullptr;
  ForgetDashes(s);
  WriteValue(s, HV_DOCUMENT_COUNT, 0);
  s.nextObject = 3;
}

int LayerCount(Host::State& s) { return Get<int16_t>(s.Record(), doc::kLayerCount); }
int CurrentLayer(Host::State& s) { return Get<int16_t>(s.Record(), doc::kCurrentLayer); }

bool AddLayer(Host::State& s, const std::string& name) {
  if (s.document.empty()) return false;
  uint8_t* rec = s.Record();
  int count = LayerCount(s);
  uint32_t table = Get<uint32_t>(rec, doc::kLayerTable);
  if (!MemResizeHost(&table, static_cast<int64_t>(count + 1) * doc::kLayerRecordSize)) return false;
  Put<uint32_t>(rec, doc::kLayerTable, table);
  uint32_t list = MemAllocHost(2);
  if (!list) return false;
  uint8_t* l = static_cast<uint8_t*>(MemLock(table)) + count * doc::kLayerRecordSize;
  std::memset(l, 0, doc::kLayerRecordSize);
  Put<uint32_t>(l, doc::kLayerObjectList, list);
  Put<int16_t>(l, doc::kLayerEntryCount, 1);
  l[doc::kLayerVisible] = 1;
  size_t n = std::min<size_t>(name.size(), 19);
  l[doc::kLayerName] = static_cast<uint8_t>(n);
  std::memcpy(l + doc::kLayerName + 1, name.data(), n);
  Put<int16_t>(rec, doc::kLayerCount, static_cast<int16_t>(count + 1));
  if (count == 0) {
    Put<int16_t>(rec, doc::kCurrentLayer, 0);
    Put<int16_t>(rec, doc::kLayerWords, 1);
  }
  return true;
}

// Lists that grow an entry at a time (a layer's objects, a group's members) keep room to grow:
// every resize of a block moves and copies it, so a block too small is made twice the size
// asked for, and n adds copy O(n) bytes in all. The counts, not the block sizes, say how much
// of a list is in use.
static bool ReserveList(uint32_t* h, int64_t bytes) {
  if (*h && MemLive(*h) && MemSize(*h) >= bytes) return true;
  return MemResizeHost(h, std::max<int64_t>(bytes, 2 * bytes));
}

// The word count of a layer's list (the first word is not an object), or -1 when the list does
// not hold what its count says.
static int LayerWords(Host::State& s, int layer) {
  uint8_t* l = LayerRecord(s, layer);
  if (!l) return -1;
  int words = layer == CurrentLayer(s) ? Get<int16_t>(s.Record(), doc::kLayerWords) : Get<int16_t>(l, doc::kLayerEntryCount);
  uint32_t list = Get<uint32_t>(l, doc::kLayerObjectList);
  if (words < 1 || MemSize(list) < static_cast<int64_t>(words) * 2) return -1;
  return words;
}

static void SetLayerWords(Host::State& s, int layer, int words) {
  uint8_t* l = LayerRecord(s, layer);
  Put<int16_t>(l, doc::kLayerEntryCount, static_cast<int16_t>(words));
  if (layer == CurrentLayer(s)) Put<int16_t>(s.Record(), doc::kLayerWords, static_cast<int16_t>(words));
}

std::vector<int16_t> ReadLayerList(Host::State& s, int layer) {
  std::vector<int16_t> out;
  uint8_t* l = LayerRecord(s, layer);
  if (!l) return out;
  uint32_t list = Get<uint32_t>(l, doc::kLayerObjectList);
  // The current layer's word count lives in the record while it is current (tools swap it
  // there); the others keep theirs in their layer record.
  int words = layer == CurrentLayer(s) ? Get<int16_t>(s.Record(), doc::kLayerWords)
                                       : Get<int16_t>(l, doc::kLayerEntryCount);
  auto* p = static_cast<const uint8_t*>(MemLock(list));
  int64_t fit = MemSize(list) / 2;
  if (!p) return out;
  if (words > fit) words = static_cast<int>(fit);
  for (int i = 1; i < words; ++i) out.push_back(Get<int16_t>(p, 2 * static_cast<size_t>(i)));
  return out;
}

void WriteLayerList(Host::State& s, int layer, const std::vector<int16_t>& list) {
  uint8_t* l = LayerRecord(s, layer);
  if (!l) return;
  uint32_t h = Get<uint32_t>(l, doc::kLayerObjectList);
  int64_t words = static_cast<int64_t>(list.size()) + 1;
  if (!ReserveList(&h, words * 2)) return;
  l = LayerRecord(s, layer);  // the table itself does not move, but stay safe
  Put<uint32_t>(l, doc::kLayerObjectList, h);
  auto* p = static_cast<uint8_t*>(MemLock(h));
  Put<int16_t>(p, 0, 0);
  for (size_t i = 0; i < list.size(); ++i) {
    Put<int16_t>(p, 2 * (i + 1), list[i]);
    if (HostObject* o = FindObject(s, list[i])) {
      o->header->stackingPosition = static_cast<int16_t>(i + 1);
      o->layer = layer;
    }
  }
  Put<int16_t>(l, doc::kLayerEntryCount, static_cast<int16_t>(words));
  if (layer == CurrentLayer(s)) Put<int16_t>(s.Record(), doc::kLayerWords, static_cast<int16_t>(words));
}

void StoreLayer(Host::State& s, int layer) {
  uint8_t* l = LayerRecord(s, layer);
  if (!l || layer != CurrentLayer(s)) return;
  Put<int16_t>(l, doc::kLayerEntryCount, Get<int16_t>(s.Record(), doc::kLayerWords));
}

void SelectLayer(Host::State& s, int layer) {
  if (layer < 0 || layer >= LayerCount(s)) return;
  StoreLayer(s, CurrentLayer(s));
  uint8_t* l = LayerRecord(s, layer);
  if (!l) return;
  Put<int16_t>(s.Record(), doc::kCurrentLayer, static_cast<int16_t>(layer));
  Put<int16_t>(s.Record(), doc::kLayerWords, Get<int16_t>(l, doc::kLayerEntryCount));
  SyncLayerMembership(s);
}

// ---- objects --------------------------------------------------------------------------------

HostObject* FindObject(Host::State& s, int16_t number) {
  auto it = s.objects.find(number);
  return it == s.objects.end() ? nullptr : &it->second;
}

int16_t NewObject(Host::State& s, bool link) {
  if (s.document.empty()) return -1;
  int16_t n = NextNumber(s);
  if (n < 0) return -1;
  HostObject o;
  o.header = std::make_unique<ObjectHeader>();
  o.maker = s.CurrentTool();
  ObjectHeader& h = *o.header;
  std::memset(&h, 0, sizeof h);
  // What a user gets from a fresh drawing: a one-point black pen, no fill, white background.
  h.penWidth = 1;
  h.penHeight = 1;
  h.penMode = 8;
  h.penPattern = 1;
  h.backColor[0] = h.backColor[1] = h.backColor[2] = 0xFFFF;
  s.objects[n] = std::move(o);
  // The record's object bound stays above every number in use.
  if (Get<int16_t>(s.Record(), doc::kObjectCount) <= n) Put<int16_t>(s.Record(), doc::kObjectCount, static_cast<int16_t>(n + 1));
  if (link) LinkObjectAt(s, n, kStackFront);
  return n;
}

void DisposeObject(Host::State& s, int16_t number) {
  if (number == kSelectionObject) {
    for (int16_t m : ListMembers(s, kSelectionObject)) DisposeObject(s, m);
    return;
  }
  HostObject* o = FindObject(s, number);
  if (!o || number < 3) return;
  ObjectHeader h = *o->header;
  UnlinkObject(s, number);
  RemoveFromSelection(s, number);
  if (h.parent > 2) {
    if (HostObject* g = FindObject(s, h.parent); g && g->header->kind == OBJ_GROUP) {
      std::vector<int16_t> members = ReadWordList(g->data);
      members.erase(std::remove(members.begin(), members.end(), number), members.end());
      WriteMembers(s, h.parent, members);
    }
  }
  // What belongs to the object goes with it: a group's members and the objects attached to it.
  std::vector<int16_t> owned;
  if (h.kind == OBJ_GROUP) owned = ReadWordList(o->data);
  for (int16_t a : {h.attachedObject, h.attachedObject2}) {
    HostObject* att = FindObject(s, a);
    if (a > 2 && att && att->header->attachedTo == number) owned.push_back(a);
  }
  MemFree(s, o->data);
  s.objects.erase(number);
  ForgetObjectDash(s, number);
  DisposeAttachmentChain(s, number, h);
  for (int16_t m : owned) {
    if (HostObject* mo = FindObject(s, m)) {
      mo->header->parent = 0;  // already gone: no list to edit
      mo->header->attachedTo = 0;
      DisposeObject(s, m);
    }
  }
}

int16_t DuplicateObject(Host::State& s, int16_t number, bool link) {
  HostObject* src = FindObject(s, number);
  if (!src || number < 3) return -1;
  int16_t copy = NewObject(s, false);
  if (copy < 0) return -1;
  src = FindObject(s, number);  // the map may have rebalanced; pointers to values stay valid
  HostObject* dst = FindObject(s, copy);
  *dst->header = *src->header;
  dst->header->parent = 0;
  dst->header->stackingPosition = 0;
  dst->header->attachedTo = 0;  // a chain is never shared: CopyAttachmentChain copies it below
  if (src->data) {
    std::vector<uint8_t> bytes = GetData(s, number);
    if (!SetData(s, copy, bytes.data(), static_cast<int64_t>(bytes.size()), 0)) {
      DisposeObject(s, copy);
      return -1;
    }
  }
  CopyObjectDash(s, number, copy);
  ObjectHeader& h = *FindObject(s, copy)->header;
  if (h.kind == OBJ_GROUP) {
    std::vector<int16_t> members;
    for (int16_t m : ReadWordList(FindObject(s, number)->data)) {
      int16_t mc = DuplicateObject(s, m, false);
      if (mc < 0) {
        DisposeObject(s, copy);
        return -1;
      }
      FindObject(s, mc)->header->parent = copy;
      members.push_back(mc);
    }
    WriteMembers(s, copy, members);
  }
  int16_t* slots[2] = {&FindObject(s, copy)->header->attachedObject,
                       &FindObject(s, copy)->header->attachedObject2};
  for (int16_t* slot : slots) {
    int16_t a = *slot;
    HostObject* att = FindObject(s, a);
    if (a <= 2 || !att || att->header->attachedTo != number) continue;
    int16_t ac = DuplicateObject(s, a, false);
    if (ac < 0) {
      *slot = 0;
      DisposeObject(s, copy);
      return -1;
    }
    FindObject(s, ac)->header->attachedTo = copy;
    *slot = ac;
  }
  if (!CopyAttachmentChain(s, number, copy)) { DisposeObject(s, copy); return -1; }
  if (link) LinkObjectAt(s, copy, kStackFront);
  return copy;
}

bool UnlinkObject(Host::State& s, int16_t number) {
  HostObject* o = FindObject(s, number);
  if (!o || o->layer < 0) return false;
  int layer = o->layer;
  // The front object (the last word) comes off in place.
  if (int words = LayerWords(s, layer); words > 1) {
    uint8_t* l = LayerRecord(s, layer);
    auto* p = static_cast<uint8_t*>(MemLock(Get<uint32_t>(l, doc::kLayerObjectList)));
    if (Get<int16_t>(p, 2 * static_cast<size_t>(words - 1)) == number) {
      Put<int16_t>(p, 2 * static_cast<size_t>(words - 1), 0);
      SetLayerWords(s, layer, words - 1);
      o->layer = -1;
      o->header->stackingPosition = 0;
      return true;
    }
  }
  std::vector<int16_t> list = ReadLayerList(s, layer);
  list.erase(std::remove(list.begin(), list.end(), number), list.end());
  WriteLayerList(s, layer, list);
  o = FindObject(s, number);
  o->layer = -1;
  o->header->stackingPosition = 0;
  return true;
}

bool LinkObjectAt(Host::State& s, int16_t number, int position) {
  HostObject* o = FindObject(s, number);
  if (!o || number < 3 || s.document.empty()) return false;
  if (o->layer >= 0) UnlinkObject(s, number);
  int layer = CurrentLayer(s);
  // In front of everything: the word goes on the end of the list, in place.
  // kStackFront is the front however long the list is (a list may hold more than 32000 words).
  const bool front = position >= kStackFront;
  if (int words = LayerWords(s, layer); words > 0 && words < INT16_MAX && (front || position > words - 1)) {
    uint8_t* l = LayerRecord(s, layer);
    uint32_t h = Get<uint32_t>(l, doc::kLayerObjectList);
    if (ReserveList(&h, (static_cast<int64_t>(words) + 1) * 2)) {
      l = LayerRecord(s, layer);
      Put<uint32_t>(l, doc::kLayerObjectList, h);
      Put<int16_t>(static_cast<uint8_t*>(MemLock(h)), 2 * static_cast<size_t>(words), number);
      SetLayerWords(s, layer, words + 1);
      o = FindObject(s, number);
      o->header->stackingPosition = static_cast<int16_t>(words);
      o->layer = layer;
      return true;
    }
  }
  std::vector<int16_t> list = ReadLayerList(s, layer);
  // Position p puts the object at word p of the list (1-based); past the end is the front.
  size_t at = front ? list.size() : position < 1 ? 0 : std::min<size_t>(static_cast<size_t>(position - 1), list.size());
  list.insert(list.begin() + static_cast<ptrdiff_t>(at), number);
  WriteLayerList(s, layer, list);
  return true;
}

LongRect GetBounds(Host::State& s, int16_t number) {
  if (number == kSelectionObject) {
    std::vector<int16_t> sel = ListMembers(s, kSelectionObject);
    LongRect r{};
    bool first = true;
    for (int16_t m : sel) {
      HostObject* o = FindObject(s, m);
      if (!o) continue;
      LongRect b = HeaderBounds(*o->header);
      r = first ? b : Union(r, b);
      first = false;
    }
    return r;
  }
  HostObject* o = FindObject(s, number);
  if (!o) return LongRect{};
  return HeaderBounds(*o->header);
}

void SetBounds(Host::State& s, int16_t number, const LongRect& r) {
  HostObject* o = FindObject(s, number);
  if (!o || number == kSelectionObject) return;
  HeaderSetBounds(*o->header, r);
  // The data of a rectangle-like object is its rectangle: keep the two the same.
  if (IsRectKind(o->header->kind) && MemSize(o->data) >= static_cast<int64_t>(sizeof(LongRect))) {
    std::memcpy(MemLock(o->data), &r, sizeof r);
  }
}

std::vector<uint8_t> GetData(Host::State& s, int16_t number) {
  HostObject* o = FindObject(s, number);
  if (!o) return {};
  auto* p = static_cast<const uint8_t*>(MemLock(o->data));
  int64_t size = MemSize(o->data);
  int32_t declared = o->header->kindLong;
  if (declared >= 0 && declared < size) size = declared;
  if (!p || size <= 0) return {};
  return std::vector<uint8_t>(p, p + size);
}

void* DataPointer(Host::State& s, int16_t number) {
  HostObject* o = FindObject(s, number);
  if (!o) return nullptr;
  return MemLock(o->data);
}

bool SetData(Host::State& s, int16_t number, const void* bytes, int64_t size, int service) {
  HostObject* o = FindObject(s, number);
  if (!o || size < 0) return false;
  uint32_t h = o->data;
  bool ok = service ? MemResize(s, &h, size, service) : MemResizeHost(&h, size);
  if (!ok) return false;
  o = FindObject(s, number);
  if (o->data != h) {
    MemAdopt(s, h);
    o->data = h;
  } else {
    MemAdopt(s, h);
  }
  if (size > 0 && bytes) std::memcpy(MemLock(h), bytes, static_cast<size_t>(size));
  o->header->kindLong = static_cast<int32_t>(size);
  if (number == kSelectionObject) {
    std::vector<int16_t> sel = ReadWordList(h);
    Put<int16_t>(s.Record(), doc::kSelection, static_cast<int16_t>(sel.empty() ? -1 : 1));
  } else if (IsRectKind(o->header->kind) && size >= static_cast<int64_t>(sizeof(LongRect)) && bytes) {
    LongRect r;
    std::memcpy(&r, bytes, sizeof r);
    HeaderSetBounds(*o->header, r);
  }
  return true;
}

bool ResizeData(Host::State& s, int16_t number, int64_t size, int service) {
  HostObject* o = FindObject(s, number);
  if (!o || size < 0) return false;
  uint32_t h = o->data;
  if (!MemResize(s, &h, size, service)) return false;
  MemAdopt(s, h);
  o = FindObject(s, number);
  o->data = h;
  o->header->kindLong = static_cast<int32_t>(size);
  return true;
}

std::vector<int16_t> ListMembers(Host::State& s, int16_t list) {
  HostObject* o = FindObject(s, list);
  if (!o) return {};
  if (list != kSelectionObject && o->header->kind != OBJ_GROUP) return {};
  return ReadWordList(o->data);
}

void SetSelection(Host::State& s, const std::vector<int16_t>& objects) {
  std::vector<int16_t> sel;
  for (int16_t n : objects) {
    if (n > 2 && FindObject(s, n) && std::find(sel.begin(), sel.end(), n) == sel.end()) sel.push_back(n);
  }
  WriteMembers(s, kSelectionObject, sel);
}

bool AddToGroup(Host::State& s, int16_t group, int16_t member) {
  HostObject* g = FindObject(s, group);
  HostObject* m = FindObject(s, member);
  if (!g || !m || group == member || member < 3 || g->header->kind != OBJ_GROUP) return false;
  // A member lives in its group, not in a layer list.
  UnlinkObject(s, member);
  RemoveFromSelection(s, member);
  // A new member goes on the end of the list in place, and the bounds grow by its own.
  if (FindObject(s, member)->header->parent != group) {
    g = FindObject(s, group);
    auto* p = static_cast<uint8_t*>(MemLock(g->data));
    int64_t size = MemSize(g->data);
    int16_t count = p && size >= 2 ? Get<int16_t>(p, 0) : 0;
    if (p && count >= 0 && count < INT16_MAX && size >= 2 + 2 * static_cast<int64_t>(count)) {
      int64_t need = 2 + 2 * (static_cast<int64_t>(count) + 1);
      uint32_t h = g->data;
      if (!ReserveList(&h, need)) return false;
      if (h != g->data) {
        MemAdopt(s, h);
        g->data = h;
      }
      p = static_cast<uint8_t*>(MemLock(h));
      Put<int16_t>(p, 2 + 2 * static_cast<size_t>(count), member);
      Put<int16_t>(p, 0, static_cast<int16_t>(count + 1));
      g->header->kindLong = static_cast<int32_t>(need);
      HostObject* mo = FindObject(s, member);
      mo->header->parent = group;
      LongRect b = HeaderBounds(*mo->header);
      HeaderSetBounds(*g->header, count == 0 ? b : Union(HeaderBounds(*g->header), b));
      return true;
    }
  }
  std::vector<int16_t> members = ReadWordList(FindObject(s, group)->data);
  if (std::find(members.begin(), members.end(), member) == members.end()) members.push_back(member);
  if (!WriteMembers(s, group, members)) return false;
  FindObject(s, member)->header->parent = group;
  // The group's bounds cover its members.
  LongRect r{};
  bool first = true;
  for (int16_t n : members) {
    HostObject* mo = FindObject(s, n);
    if (!mo) continue;
    LongRect b = HeaderBounds(*mo->header);
    r = first ? b : Union(r, b);
    first = false;
  }
  HeaderSetBounds(*FindObject(s, group)->header, r);
  return true;
}

int16_t GroupObjects(Host::State& s, const std::vector<int16_t>& members) {
  if (members.empty()) return -1;
  // The group takes the stacking place of its front-most member: once the linked members are
  // out of the list, that place is the front-most position less the others taken out.
  int front = 0;
  int linked = 0;
  for (int16_t m : members) {
    HostObject* o = FindObject(s, m);
    if (!o || m < 3) return -1;
    if (o->layer < 0) continue;
    ++linked;
    front = std::max<int>(front, o->header->stackingPosition);
  }
  int16_t g = NewObject(s, false);
  if (g < 0) return -1;
  FindObject(s, g)->header->kind = OBJ_GROUP;
  WriteMembers(s, g, {});
  for (int16_t m : members) AddToGroup(s, g, m);
  LinkObjectAt(s, g, linked > 0 ? front - linked + 1 : kStackFront);
  return g;
}

bool UngroupObject(Host::State& s, int16_t group) {
  HostObject* g = FindObject(s, group);
  if (!g || g->header->kind != OBJ_GROUP) return false;
  std::vector<int16_t> members = ReadWordList(g->data);
  int position = g->layer >= 0 ? g->header->stackingPosition : kStackFront;
  UnlinkObject(s, group);
  RemoveFromSelection(s, group);
  int at = position;
  for (int16_t m : members) {
    HostObject* mo = FindObject(s, m);
    if (!mo) continue;
    mo->header->parent = 0;
    LinkObjectAt(s, m, at);
    if (at != kStackFront) ++at;
  }
  // The group goes without its members, which now live in the layer.
  HostObject* go = FindObject(s, group);
  MemFree(s, go->data);
  s.objects.erase(group);
  SetSelection(s, members);
  return true;
}

void FitObjectTo(Host::State& s, int16_t number, const LongRect& to) {
  HostObject* o = FindObject(s, number);
  if (!o) return;
  MapObject(s, number, Mapping{HeaderBounds(*o->header), to}, 0);
}

// Recomputes an object's bounds from its points (kinds 9, 10 and lines).
void BoundsFromData(Host::State& s, int16_t number) {
  HostObject* o = FindObject(s, number);
  if (!o) return;
  auto* p = static_cast<const uint8_t*>(MemLock(o->data));
  int64_t size = MemSize(o->data);
  LongRect r;
  if (IsPointListKind(o->header->kind) && PointBounds(p, size, &r)) {
    HeaderSetBounds(*o->header, r);
  } else if (o->header->kind == OBJ_LINE && p && size >= 16) {
    LongPt a = Get<LongPt>(p, 0), b = Get<LongPt>(p, 8);
    HeaderSetBounds(*o->header, Union(LongRect{a.v, a.h, a.v, a.h}, LongRect{b.v, b.h, b.v, b.h}));
  }
}

namespace {

uint32_t MakePointList(Host::State& s, const std::vector<LongPt>& pts, int service) {
  uint32_t h = MemAlloc(s, PointListSize(static_cast<int64_t>(pts.size())), mem::kZeroFill, service);
  if (!h) return 0;
  auto* p = static_cast<uint8_t*>(MemLock(h));
  Put<int32_t>(p, 4, static_cast<int32_t>(pts.size()));
  for (size_t i = 0; i < pts.size(); ++i) Put<LongPt>(p, 8 + 8 * i, pts[i]);
  return h;
}

LongPt Lerp(const LongPt& a, const LongPt& b, long double t) {
  return LongPt{static_cast<Fixed>(std::lround(a.v + (static_cast<long double>(b.v) - a.v) * t)),
                static_cast<Fixed>(std::lround(a.h + (static_cast<long double>(b.h) - a.h) * t))};
}

// Straight edges as cubic segments (control points at thirds).
std::vector<LongPt> EdgesAsCurve(const std::vector<LongPt>& poly) {
  std::vector<LongPt> out;
  for (size_t i = 0; i + 1 < poly.size(); ++i) {
    out.push_back(poly[i]);
    out.push_back(Lerp(poly[i], poly[i + 1], 1.0L / 3));
    out.push_back(Lerp(poly[i], poly[i + 1], 2.0L / 3));
    out.push_back(poly[i + 1]);
  }
  return out;
}

std::vector<LongPt> FlattenCurve(const std::vector<LongPt>& c) {
  std::vector<LongPt> out;
  constexpr int kSteps = 8;
  for (size_t s = 0; s + 3 < c.size(); s += 4) {
    for (int i = (s == 0 ? 0 : 1); i <= kSteps; ++i) {
      long double t = static_cast<long double>(i) / kSteps, u = 1 - t;
      long double v = u * u * u * c[s].v + 3 * u * u * t * c[s + 1].v + 3 * u * t * t * c[s + 2].v + t * t * t * c[s + 3].v;
      long double h = u * u * u * c[s].h + 3 * u * u * t * c[s + 1].h + 3 * u * t * t * c[s + 2].h + t * t * t * c[s + 3].h;
      out.push_back(LongPt{static_cast<Fixed>(std::lround(v)), static_cast<Fixed>(std::lround(h))});
    }
  }
  return out;
}

std::vector<LongPt> OvalCurve(const LongRect& r) {
  // Four quarter arcs with the usual 0.5523 arm, clockwise from the top.
  constexpr long double k = 0.5522847498L;
  long double cv = (static_cast<long double>(r.top) + r.bottom) / 2, ch = (static_cast<long double>(r.left) + r.right) / 2;
  long double rv = (static_cast<long double>(r.bottom) - r.top) / 2, rh = (static_cast<long double>(r.right) - r.left) / 2;
  auto P = [](long double v, long double h) {
    return LongPt{static_cast<Fixed>(std::lround(v)), static_cast<Fixed>(std::lround(h))};
  };
  LongPt top = P(cv - rv, ch), right = P(cv, ch + rh), bottom = P(cv + rv, ch), left = P(cv, ch - rh);
  return {top,    P(cv - rv, ch + k * rh), P(cv - k * rv, ch + rh), right,
          right,  P(cv + k * rv, ch + rh), P(cv + rv, ch + k * rh), bottom,
          bottom, P(cv + rv, ch - k * rh), P(cv + k * rv, ch - rh), left,
          left,   P(cv - k * rv, ch - rh), P(cv - rv, ch - k * rh), top};
}

std::vector<LongPt> RectPolygon(const LongRect& r) {
  return {{r.top, r.left}, {r.top, r.right}, {r.bottom, r.right}, {r.bottom, r.left}, {r.top, r.left}};
}

std::vector<LongPt> ReadPoints(const uint8_t* p, int64_t size) {
  std::vector<LongPt> out;
  if (!p || size < 8) return out;
  int32_t count = Get<int32_t>(p, 4);
  int64_t fit = (size - 8) / 8;
  for (int32_t i = 0; i < count && i < fit; ++i) out.push_back(Get<LongPt>(p, 8 + 8 * static_cast<size_t>(i)));
  return out;
}

}  // namespace

uint32_t RectToPolygon(Host::State& s, const LongRect& r, int service) {
  return MakePointList(s, RectPolygon(r), service);
}

uint32_t OutlineOf(Host::State& s, int16_t number, bool curve, int service) {
  HostObject* o = FindObject(s, number);
  if (!o || number < 3) return 0;
  const ObjectHeader& h = *o->header;
  LongRect b = HeaderBounds(h);
  auto* p = static_cast<const uint8_t*>(MemLock(o->data));
  int64_t size = MemSize(o->data);
  std::vector<LongPt> pts;
  bool isCurve = false;
  switch (h.kind) {
    case OBJ_RECT:
    case OBJ_ROUND_RECT:
      pts = RectPolygon(b);
      break;
    case OBJ_OVAL:
      pts = OvalCurve(b);
      isCurve = true;
      break;
    case OBJ_ARC:
      pts = ArcCurve(h, b);
      if (pts.size() < kMinCurvePoints) return 0;
      isCurve = true;
      break;
    case OBJ_LINE:
      if (!p || size < 16) return 0;
      pts = {Get<LongPt>(p, 0), Get<LongPt>(p, 8)};
      break;
    case OBJ_POLYGON:
      pts = ReadPoints(p, size);
      if (pts.size() < kMinPolygonPoints) return 0;
      break;
    case OBJ_CURVE:
      pts = ReadPoints(p, size);
      if (pts.size() < kMinCurvePoints) return 0;
      isCurve = true;
      break;
    default:
      return 0;
  }
  if (curve && !isCurve) pts = EdgesAsCurve(pts);
  if (!curve && isCurve) pts = FlattenCurve(pts);
  return MakePointList(s, pts, service);
}

std::string DumpObjects(Host::State& s) {
  if (s.document.empty()) return "no document\n";
  std::string out;
  int layers = LayerCount(s);
  for (int i = 0; i < layers; ++i) {
    std::vector<int16_t> list = ReadLayerList(s, i);
    out += "layer " + std::to_string(i) + (i == CurrentLayer(s) ? " (current)" : "") + ": " +
           std::to_string(list.size()) + " object" + (list.size() == 1 ? "" : "s") + "\n";
    for (int16_t n : list) DumpOne(s, n, 2, &out, 0);
  }
  std::vector<int16_t> sel = ListMembers(s, kSelectionObject);
  out += "selection:";
  for (int16_t n : sel) out += " #" + std::to_string(n);
  out += sel.empty() ? " none\n" : "\n";
  return out;
}

}  // namespace hostapp
