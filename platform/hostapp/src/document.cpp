// The document: its record, layers, objects, groups and the selection.
//
// Object numbers: 1 is the current selection, 0 and 2 are never objects, real objects are
// numbered from 3 upward to kLastObjectNumber; once the counter has passed the top, freed numbers
// are reused from the bottom, so a stale number rarely reaches a new object and HV_7 (one above
// the highest live number) never wraps.
//
// The structures tools build (groups, attachment chains, carried objects) are walked by one
// recursive walker each for dispose and duplicate, both with an explicit guard (the set of
// objects already met) that is the same for members, chain members and carried objects. Every
// list the host writes for itself only grows through a checked resize done before anything else
// changes; lists that shrink are rewritten in place. So a service that runs out of memory leaves
// the document as it was. An object's data is a global memory handle; the header's
// long at 22 holds the data's byte count. A group's data and the selection's data are the same
// form: a 16-bit count, then the 16-bit member numbers. Members of a group are in no layer list;
// their header word 32 names the group.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "bitmaps.h"
#include "docrec.h"
#include "edit_commands.h"
#include "host/chain.h"
#include "host/services.h"
#include "host/values.h"
#include "state.h"
#include "text_model.h"

namespace hostapp {

WordSpan WordListWords(uint32_t h) {
  auto* p = static_cast<const uint8_t*>(MemLock(h));
  int64_t size = MemSize(h);
  if (!p || size < 2) return {};
  int16_t count = doc::Get<int16_t>(p, 0);
  if (count < 0) count = 0;
  int64_t fit = (size - 2) / 2;
  if (count > fit) count = static_cast<int16_t>(fit);
  return {p + 2, static_cast<size_t>(count)};
}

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
  const WordSpan words = WordListWords(h);
  std::vector<int16_t> out(words.count);
  if (words.count) std::memcpy(out.data(), words.bytes, 2 * words.count);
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

// The highest object number: one above it still fits HV_7's 16 bits.
constexpr int16_t kLastObjectNumber = 32766;

int16_t NextNumber(Host::State& s) {
  if (s.nextObject < 3) s.nextObject = 3;
  while (s.nextObject <= kLastObjectNumber) {
    int16_t n = s.nextObject++;
    if (!s.objects.count(n)) return n;
  }
  // Past the top: the lowest free number, from the hint on (a document that stays near the top
  // would otherwise walk every number for every new object), then from 3 in case a number was
  // freed without lowering the hint.
  for (int from : {std::max<int>(3, s.lowestFree), 3}) {
    for (int n = from; n <= kLastObjectNumber; ++n) {
      if (!s.objects.count(static_cast<int16_t>(n))) {
        s.lowestFree = static_cast<int16_t>(n);
        return static_cast<int16_t>(n);
      }
    }
  }
  return -1;
}

// HV_7: one above the highest live object number.
void UpdateObjectBound(Host::State& s) {
  if (s.document.empty()) return;
  int16_t highest = 2;
  for (auto it = s.objects.rbegin(); it != s.objects.rend(); ++it) {
    if (it->second.hostOnly) continue;
    highest = std::max<int16_t>(highest, it->first);
    break;
  }
  Put<int16_t>(s.Record(), doc::kObjectCount, static_cast<int16_t>(highest + 1));
}

// Lists that grow an entry at a time (a layer's objects, a group's members) keep room to grow:
// every resize of a block moves and copies it, so a block too small is made twice the size
// asked for, and n adds copy O(n) bytes in all. The counts, not the block sizes, say how much
// of a list is in use.
bool ReserveList(uint32_t* h, int64_t bytes) {
  if (*h && MemLive(*h) && MemSize(*h) >= bytes) return true;
  return MemResizeHost(h, std::max<int64_t>(bytes, 2 * bytes));
}

// Writes a count-prefixed word list into an object's data (a group's members, the selection). A
// list that fits the block is written in place, so only growth can fail; false leaves the data as
// it was.
bool WriteMembersImpl(Host::State& s, int16_t number, const std::vector<int16_t>& members, int service) {
  HostObject* o = FindObject(s, number);
  if (!o) return false;
  const int64_t size = 2 + 2 * static_cast<int64_t>(members.size());
  if (!o->data || MemSize(o->data) < size) {
    uint32_t h = o->data;
    bool ok = service ? MemResize(s, &h, size, service) : ReserveList(&h, size);
    if (!ok) {
      s.memError = mem::kMemFullErr;
      return false;
    }
    MemAdopt(s, h);
    o->data = h;
  }
  auto* p = static_cast<uint8_t*>(MemLock(o->data));
  Put<int16_t>(p, 0, static_cast<int16_t>(members.size()));
  for (size_t i = 0; i < members.size(); ++i) Put<int16_t>(p, 2 + 2 * i, members[i]);
  o->header->kindLong = static_cast<int32_t>(size);
  if (number == kSelectionObject) {
    Put<int16_t>(s.Record(), doc::kSelection, static_cast<int16_t>(members.empty() ? -1 : 1));
  }
  return true;
}

bool WriteMembers(Host::State& s, int16_t number, const std::vector<int16_t>& members, int service = 0) {
  return WriteMembersImpl(s, number, members, service);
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

// `seen`: every object already mapped, so objects that carry each other (or a group listing
// itself) are mapped once.
void MapObject(Host::State& s, int16_t number, const Mapping& m, int depth, std::set<int16_t>& seen) {
  HostObject* o = FindObject(s, number);
  if (!o || depth > 64 || !seen.insert(number).second) return;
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
    for (int16_t member : ReadWordList(o->data)) MapObject(s, member, m, depth + 1, seen);
  }
  // What a tool object carries is its owner's to place (the binding tool brings its text and
  // path along at the next draw); every other carrier takes its carried objects along.
  for (int16_t a : {h.attachedObject, h.attachedObject2}) {
    HostObject* att = FindObject(s, a);
    if (a > 2 && att && att->header->attachedTo == number && h.kind != OBJ_TOOL) MapObject(s, a, m, depth + 1, seen);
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
  if (h.kind == OBJ_BITMAP) *out += BitmapDumpText(s, number);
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
    MakeDocumentArrowheads(scratch.data());
  }
  return scratch.data();
}

bool OpenDocument(Host::State& s) {
  DisposeDocument(s);
  s.document.assign(doc::kRecordSize, 0);
  uint8_t* rec = s.document.data();
  s.documentPointer = rec;
  Put<int16_t>(rec, doc::kSelection, -1);
  SetDefaultPenSizes(rec);
  MakeDocumentArrowheads(rec);
  // The selection object: header and an empty member list.
  HostObject sel;
  sel.header = std::make_unique<ObjectHeader>();
  std::memset(sel.header.get(), 0, sizeof(ObjectHeader));
  s.objects[kSelectionObject] = std::move(sel);
  if (!WriteMembers(s, kSelectionObject, {})) return false;
  WriteValue(s, HV_DOCUMENT_COUNT, 1);
  MakeDocumentColors(s);
  MakeDocumentItemSets(s);
  // Every document gets a key of its own, never given before, so what a tool built for one
  // document (kept under HV_59) is known stale in the next, and read again.
  static int32_t documentKeys = 0;
  WriteValue(s, HV_59, ++documentKeys);
  return AddLayer(s, "Layer 1");
}

void DisposeDocument(Host::State& s) {
  if (s.document.empty()) return;
  ForgetUndoOwner(s);  // the owner frees what its step holds before the block goes
  KeepClipboard(s);
  ForgetClipboard(s);
  ForgetToolUndoData(s);
  ForgetDocumentMacroSet(s);
  text::CloseDocumentEdit(s);
  for (auto& [n, o] : s.objects) MemFree(s, o.data);
  s.objects.clear();
  s.lowestFree = 3;
  uint8_t* rec = s.document.data();
  int count = Get<int16_t>(rec, doc::kLayerCount);
  for (int i = 0; i < count; ++i) {
    if (uint8_t* l = LayerRecord(s, i)) MemFree(s, Get<uint32_t>(l, doc::kLayerObjectList));
  }
  MemFree(s, Get<uint32_t>(rec, doc::kLayerTable));
  MemFree(s, Get<uint32_t>(rec, doc::kUndo));
  MemFree(s, Get<uint32_t>(rec, doc::kUndo2));
  ForgetDocumentColors(s);
  ForgetDocumentItemSets(s);
  s.document.clear();
  s.documentPointer = nullptr;
  ForgetDashes(s);
  s.documentToolData.clear();
  WriteValue(s, HV_DOCUMENT_COUNT, 0);
  s.nextObject = 3;
}

int LayerCount(Host::State& s) { return Get<int16_t>(s.Record(), doc::kLayerCount); }
int CurrentLayer(Host::State& s) { return Get<int16_t>(s.Record(), doc::kCurrentLayer); }

// The record keeps a copy of the current layer's entry for the tools that hand it to the output
// table's layer bracket; only the count word is written back (StoreLayer): the table stays the
// one place a layer's flags live.
static void CopyCurrentEntry(Host::State& s, const uint8_t* entry) {
  std::memcpy(s.Record() + ::doc::kCurrentLayerEntry, entry, doc::kLayerRecordSize);
}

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
    CopyCurrentEntry(s, l);
  }
  return true;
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

WordSpan LayerListWords(Host::State& s, int layer) {
  uint8_t* l = LayerRecord(s, layer);
  if (!l) return {};
  uint32_t list = Get<uint32_t>(l, doc::kLayerObjectList);
  // The current layer's word count lives in the record while it is current (tools swap it
  // there); the others keep theirs in their layer record.
  int words = layer == CurrentLayer(s) ? Get<int16_t>(s.Record(), doc::kLayerWords)
                                       : Get<int16_t>(l, doc::kLayerEntryCount);
  auto* p = static_cast<const uint8_t*>(MemLock(list));
  int64_t fit = MemSize(list) / 2;
  if (!p || words < 2) return {};
  if (words > fit) words = static_cast<int>(fit);
  return words < 2 ? WordSpan{} : WordSpan{p + 2, static_cast<size_t>(words - 1)};
}

std::vector<int16_t> ReadLayerList(Host::State& s, int layer) {
  const WordSpan words = LayerListWords(s, layer);
  std::vector<int16_t> out(words.count);
  if (words.count) std::memcpy(out.data(), words.bytes, 2 * words.count);
  return out;
}

bool WriteLayerList(Host::State& s, int layer, const std::vector<int16_t>& list) {
  uint8_t* l = LayerRecord(s, layer);
  if (!l) return false;
  uint32_t h = Get<uint32_t>(l, doc::kLayerObjectList);
  int64_t words = static_cast<int64_t>(list.size()) + 1;
  if (words > 32767) return false;
  // The word count says how much of the block is the list, so a shorter list stays in its block;
  // a longer one gets room to grow.
  if (!ReserveList(&h, words * 2)) {
    s.memError = mem::kMemFullErr;
    return false;
  }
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
  return true;
}

uint8_t* LayerEntryBytes(Host::State& s, int layer) { return LayerRecord(s, layer); }

void StoreLayer(Host::State& s, int layer) {
  uint8_t* l = LayerRecord(s, layer);
  if (!l || layer != CurrentLayer(s)) return;
  const int16_t words = Get<int16_t>(s.Record(), doc::kLayerWords);
  Put<int16_t>(l, doc::kLayerEntryCount, words);
  Put<int16_t>(s.Record(), ::doc::kCurrentLayerEntry + doc::kLayerEntryCount, words);
}

void SelectLayer(Host::State& s, int layer) {
  if (layer < 0 || layer >= LayerCount(s)) return;
  StoreLayer(s, CurrentLayer(s));
  uint8_t* l = LayerRecord(s, layer);
  if (!l) return;
  Put<int16_t>(s.Record(), doc::kCurrentLayer, static_cast<int16_t>(layer));
  Put<int16_t>(s.Record(), doc::kLayerWords, Get<int16_t>(l, doc::kLayerEntryCount));
  CopyCurrentEntry(s, l);
  SyncLayerMembership(s);
}

// ---- objects --------------------------------------------------------------------------------

namespace {

HostObject FreshObject(Host::State& s) {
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
  return o;
}

}  // namespace

int16_t NewHostOnlyObject(Host::State& s) {
  if (s.document.empty()) return -1;
  for (int n = kLastObjectNumber; n >= 3; --n) {
    const auto number = static_cast<int16_t>(n);
    if (s.objects.count(number)) continue;
    HostObject o = FreshObject(s);
    o.hostOnly = true;
    s.objects[number] = std::move(o);
    return number;
  }
  s.memError = kHostDocumentFull;
  return -1;
}

int16_t NewObject(Host::State& s, bool link) {
  if (s.document.empty()) return -1;
  int16_t n = NextNumber(s);
  if (n < 0) {
    s.memError = kHostDocumentFull;  // every number is taken: the document holds no more objects
    return -1;
  }
  s.objects[n] = FreshObject(s);
  // The record's object bound stays above every number in use.
  if (Get<int16_t>(s.Record(), doc::kObjectCount) <= n) Put<int16_t>(s.Record(), doc::kObjectCount, static_cast<int16_t>(n + 1));
  if (link && !LinkObjectAt(s, n, kStackFront)) {
    s.objects.erase(n);
    s.lowestFree = std::min<int16_t>(s.lowestFree, n);
    UpdateObjectBound(s);
    return -1;
  }
  return n;
}

namespace {

// What belongs to an object, by the host's rules: a group's members, the objects it carries at
// +38 and +40 (whose +36 names it back), and its attachment chain.
struct Owned {
  std::vector<int16_t> members, carried, chain;
};

Owned OwnedBy(Host::State& s, int16_t number) {
  Owned out;
  HostObject* o = FindObject(s, number);
  if (!o) return out;
  const ObjectHeader h = *o->header;
  if (h.kind == OBJ_GROUP) out.members = ReadWordList(o->data);
  for (int16_t a : {h.attachedObject, h.attachedObject2}) {
    HostObject* att = FindObject(s, a);
    if (a > 2 && a != number && att && att->header->attachedTo == number &&
        std::find(out.carried.begin(), out.carried.end(), a) == out.carried.end()) {
      out.carried.push_back(a);
    }
  }
  out.chain = AttachmentChain(s, number);
  return out;
}

// Takes the object out of every list that names it: its layer, the selection, its group. Lists
// only shrink here, in place, so this cannot fail.
void DetachFromLists(Host::State& s, int16_t number) {
  UnlinkObject(s, number);
  RemoveFromSelection(s, number);
  HostObject* o = FindObject(s, number);
  if (!o) return;
  int16_t parent = o->header->parent;
  o->header->parent = 0;
  if (parent > 2 && parent != number) {
    if (HostObject* g = FindObject(s, parent); g && g->header->kind == OBJ_GROUP) {
      std::vector<int16_t> members = ReadWordList(g->data);
      members.erase(std::remove(members.begin(), members.end(), number), members.end());
      WriteMembers(s, parent, members);
    }
  }
}

// `seen` holds every object this dispose has met: an object reached twice (a group that holds
// itself, objects that carry each other, a chain that loops back) is disposed once.
void DisposeTree(Host::State& s, int16_t number, std::set<int16_t>& seen, int depth) {
  if (number < 3 || !FindObject(s, number) || !seen.insert(number).second) return;
  Owned owned = OwnedBy(s, number);
  DetachFromLists(s, number);
  HostObject* o = FindObject(s, number);
  // A linked text frame's (or a group's) undo snapshot of its chain (+42: a hidden group of
  // copies, in no layer and no group) lives only for it: it goes with it.
  const int16_t snapshot = o->header->kind == OBJ_TEXT || o->header->kind == OBJ_GROUP ? o->header->wrapLink : 0;
  MemFree(s, o->data);
  s.objects.erase(number);
  s.lowestFree = std::min<int16_t>(s.lowestFree, number);
  ForgetObjectDash(s, number);
  // Chain members are disposed one after the other, not by recursion, so a long chain cannot
  // run the stack out; members and carried objects nest no deeper than the groups do.
  for (int16_t m : owned.chain) {
    if (HostObject* mo = FindObject(s, m)) {
      mo->header->attachedTo = 0;
      DisposeTree(s, m, seen, depth + 1);
    }
  }
  // A member is an object of the list whose parent word names the group: one that a tool has
  // already taken out (parent word cleared or naming another group) lives on.
  for (int16_t m : owned.members) {
    HostObject* mo = FindObject(s, m);
    if (!mo || depth >= 64 || mo->header->parent != number) continue;
    mo->header->parent = 0;  // its list is already gone
    DisposeTree(s, m, seen, depth + 1);
  }
  for (int16_t m : owned.carried) {
    HostObject* mo = FindObject(s, m);
    if (!mo || depth >= 64) continue;
    mo->header->attachedTo = 0;
    DisposeTree(s, m, seen, depth + 1);
  }
  HostObject* so = snapshot > 2 && depth < 64 ? FindObject(s, snapshot) : nullptr;
  if (so && so->header->kind == OBJ_GROUP && so->layer < 0 && so->header->parent == 0 && !so->hostOnly &&
      !HeldByHostStep(s, snapshot)) {
    DisposeTree(s, snapshot, seen, depth + 1);
  }
}

}  // namespace

void DisposeObject(Host::State& s, int16_t number) {
  if (number == kSelectionObject) {
    for (int16_t m : ListMembers(s, kSelectionObject)) DisposeObject(s, m);
    return;
  }
  std::set<int16_t> seen;
  DisposeTree(s, number, seen, 0);
  UpdateObjectBound(s);
}

namespace {

// One duplicate: every original copied once (the map is the guard against objects reached
// twice), the copies in the order they were made (to take them back on failure), and the pairs
// of (copied chain member, copy of the object whose chain holds it) for TM_DUPLICATED.
struct CopyJob {
  Host::State& s;
  int service;
  std::map<int16_t, int16_t> copies;
  std::vector<int16_t> made;
  std::vector<DuplicatePair>* pairs;
};

int16_t CopyTree(CopyJob& job, int16_t original, int depth);

// A copy of the header and the data of one object, with no links yet.
int16_t CopyOne(CopyJob& job, int16_t original) {
  Host::State& s = job.s;
  if (MemInjectFailure(s, job.service)) return -1;
  int16_t copy = NewObject(s, false);
  if (copy < 0) return -1;
  job.copies[original] = copy;
  job.made.push_back(copy);
  HostObject* src = FindObject(s, original);
  HostObject* dst = FindObject(s, copy);
  *dst->header = *src->header;
  if (src->colors) dst->colors = std::make_unique<KeptColors>(*src->colors);
  dst->header->parent = 0;
  dst->header->stackingPosition = 0;
  dst->header->attachedTo = 0;
  if (src->data) {
    std::vector<uint8_t> bytes = GetData(s, original);
    if (!SetData(s, copy, bytes.data(), static_cast<int64_t>(bytes.size()), job.service)) return -1;
  }
  CopyObjectDash(s, original, copy);
  return copy;
}

int16_t CopyTree(CopyJob& job, int16_t original, int depth) {
  Host::State& s = job.s;
  if (auto it = job.copies.find(original); it != job.copies.end()) return it->second;
  if (depth > 64 || !FindObject(s, original)) return -1;
  Owned owned = OwnedBy(s, original);
  int16_t copy = CopyOne(job, original);
  if (copy < 0) return -1;
  if (!owned.members.empty()) {
    std::vector<int16_t> members;
    for (int16_t m : owned.members) {
      if (!FindObject(s, m) || job.copies.count(m)) continue;  // a corrupt list: a member once
      int16_t mc = CopyTree(job, m, depth + 1);
      if (mc < 0) return -1;
      FindObject(s, mc)->header->parent = copy;
      members.push_back(mc);
    }
    if (!WriteMembers(s, copy, members, job.service)) return -1;
  }
  ObjectHeader* ch = FindObject(s, copy)->header.get();
  for (int16_t* slot : {&ch->attachedObject, &ch->attachedObject2}) {
    int16_t a = *slot;
    if (std::find(owned.carried.begin(), owned.carried.end(), a) == owned.carried.end()) continue;
    int16_t ac = CopyTree(job, a, depth + 1);
    if (ac < 0) return -1;
    FindObject(s, ac)->header->attachedTo = copy;
    *slot = ac;  // headers live apart from the map, so the slot stays where it was
  }
  // The chain: each member copied on its own (its own +36 is the rest of this chain, copied here
  // in a loop) and linked after the previous copy.
  int16_t previous = copy;
  for (int16_t m : owned.chain) {
    if (job.copies.count(m)) break;  // met already: a corrupt chain that runs into the structure
    Owned memberOwned = OwnedBy(s, m);
    int16_t mc = CopyOne(job, m);
    if (mc < 0) return -1;
    for (int16_t a : memberOwned.carried) {
      int16_t ac = CopyTree(job, a, depth + 1);
      if (ac < 0) return -1;
      ObjectHeader* mh = FindObject(s, mc)->header.get();
      if (mh->attachedObject == a) mh->attachedObject = ac;
      if (mh->attachedObject2 == a) mh->attachedObject2 = ac;
      FindObject(s, ac)->header->attachedTo = mc;
    }
    FindObject(s, previous)->header->attachedTo = mc;
    if (job.pairs) job.pairs->push_back(DuplicatePair{mc, copy});
    previous = mc;
  }
  return copy;
}

}  // namespace

int16_t DuplicateObject(Host::State& s, int16_t number, bool link, std::vector<DuplicatePair>* pairs,
                        std::map<int16_t, int16_t>* copies) {
  if (!FindObject(s, number) || number < 3) return -1;
  const int16_t savedNext = s.nextObject;
  const int16_t savedBound = Get<int16_t>(s.Record(), doc::kObjectCount);
  size_t savedPairs = pairs ? pairs->size() : 0;
  CopyJob job{s, HostDuplicateObject.kNumber, {}, {}, pairs};
  int16_t copy = CopyTree(job, number, 0);
  if (copy >= 0 && link && !LinkObjectAt(s, copy, kStackFront)) copy = -1;
  if (copy >= 0) {
    s.memError = 0;
    if (copies) copies->insert(job.copies.begin(), job.copies.end());
    return copy;
  }
  // Nothing of a failed copy stays: the copies are in no list and nothing else names them.
  for (auto it = job.made.rbegin(); it != job.made.rend(); ++it) {
    if (HostObject* o = FindObject(s, *it)) {
      MemFree(s, o->data);
      s.objects.erase(*it);
      s.lowestFree = std::min<int16_t>(s.lowestFree, *it);
      ForgetObjectDash(s, *it);
    }
  }
  if (pairs) pairs->resize(savedPairs);
  s.nextObject = savedNext;
  Put<int16_t>(s.Record(), doc::kObjectCount, savedBound);
  s.memError = mem::kMemFullErr;
  return -1;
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
  WriteLayerList(s, layer, list);  // shorter: written in place
  o = FindObject(s, number);
  o->layer = -1;
  o->header->stackingPosition = 0;
  return true;
}

bool LinkObjectAt(Host::State& s, int16_t number, int position) {
  HostObject* o = FindObject(s, number);
  if (!o || number < 3 || s.document.empty()) return false;
  const int from = o->layer;
  int layer = CurrentLayer(s);
  // In front of everything, for an object in no layer: the word goes on the end of the list, in
  // place. kStackFront is the front however long the list is (a list may hold more than 32000
  // words).
  const bool front = position >= kStackFront;
  if (int words = LayerWords(s, layer); from < 0 && words > 0 && words < INT16_MAX && (front || position > words - 1)) {
    uint8_t* l = LayerRecord(s, layer);
    uint32_t h = Get<uint32_t>(l, doc::kLayerObjectList);
    if (!ReserveList(&h, (static_cast<int64_t>(words) + 1) * 2)) {
      s.memError = mem::kMemFullErr;  // the object stays out of the layer
      return false;
    }
    l = LayerRecord(s, layer);
    Put<uint32_t>(l, doc::kLayerObjectList, h);
    Put<int16_t>(static_cast<uint8_t*>(MemLock(h)), 2 * static_cast<size_t>(words), number);
    SetLayerWords(s, layer, words + 1);
    o = FindObject(s, number);
    o->header->stackingPosition = static_cast<int16_t>(words);
    o->layer = layer;
    s.memError = 0;
    return true;
  }
  std::vector<int16_t> list = ReadLayerList(s, layer);
  list.erase(std::remove(list.begin(), list.end(), number), list.end());
  // Position p puts the object at word p of the list (1-based); past the end is the front.
  size_t at = front ? list.size() : position < 1 ? 0 : std::min<size_t>(static_cast<size_t>(position - 1), list.size());
  list.insert(list.begin() + static_cast<ptrdiff_t>(at), number);
  // The new list first: when it cannot grow the object stays where it was.
  if (!WriteLayerList(s, layer, list)) return false;
  if (from >= 0 && from != layer) {
    std::vector<int16_t> old = ReadLayerList(s, from);
    old.erase(std::remove(old.begin(), old.end(), number), old.end());
    WriteLayerList(s, from, old);
    FindObject(s, number)->layer = layer;
  }
  s.memError = 0;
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
  if (HeaderBounds(*o->header) != r) NoteMoved(s, number);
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
    if (HeaderBounds(*o->header) != r) NoteMoved(s, number);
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

int16_t ListItem(Host::State& s, int16_t list, int16_t index) {
  HostObject* o = FindObject(s, list);
  if (!o || (list != kSelectionObject && o->header->kind != OBJ_GROUP)) return 0;
  // The count as ReadWordList takes it: never negative, never beyond what the block holds.
  auto* p = static_cast<const uint8_t*>(MemLock(o->data));
  const int64_t size = MemSize(o->data);
  if (!p || size < 2) return 0;
  int16_t count = Get<int16_t>(p, 0);
  if (count < 0) count = 0;
  const int64_t fit = (size - 2) / 2;
  if (count > fit) count = static_cast<int16_t>(fit);
  if (index == kListCount) return count;
  if (index < 0 || index >= count) return 0;
  return Get<int16_t>(p, 2 + 2 * static_cast<size_t>(index));
}

bool WriteMemberList(Host::State& s, int16_t number, const std::vector<int16_t>& members) {
  return WriteMembersImpl(s, number, members, 0);
}

bool SetSelection(Host::State& s, const std::vector<int16_t>& objects) {
  std::vector<int16_t> sel;
  std::vector<bool> taken(size_t(INT16_MAX) + 1);  // object numbers are positive 16-bit
  for (int16_t n : objects) {
    if (n > 2 && !taken[size_t(n)] && FindObject(s, n)) {
      taken[size_t(n)] = true;
      sel.push_back(n);
    }
  }
  return WriteMembers(s, kSelectionObject, sel);
}

namespace {

// True when `inner` is `outer` or lies inside it at any depth (through group members).
bool Contains(Host::State& s, int16_t outer, int16_t inner, std::set<int16_t>& seen) {
  if (outer == inner) return true;
  HostObject* o = FindObject(s, outer);
  if (!o || o->header->kind != OBJ_GROUP || !seen.insert(outer).second) return false;
  for (int16_t m : ReadWordList(o->data)) {
    if (Contains(s, m, inner, seen)) return true;
  }
  return false;
}

void FitGroupBounds(Host::State& s, int16_t group) {
  HostObject* g = FindObject(s, group);
  if (!g) return;
  LongRect r{};
  bool first = true;
  for (int16_t n : ReadWordList(g->data)) {
    HostObject* mo = FindObject(s, n);
    if (!mo) continue;
    LongRect b = HeaderBounds(*mo->header);
    r = first ? b : Union(r, b);
    first = false;
  }
  if (!first) HeaderSetBounds(*FindObject(s, group)->header, r);
}

}  // namespace

namespace {

// A word list's count: no data is an empty list; a count the block cannot hold counts what it holds.
int16_t ListCount(const uint8_t* p, int64_t size) {
  const int16_t count = p && size >= 2 ? Get<int16_t>(p, 0) : 0;
  return static_cast<int16_t>(std::clamp<int64_t>(count, 0, size >= 2 ? (size - 2) / 2 : 0));
}

// The member at the end of the object's list, in place, the block grown with room to spare;
// false (nothing changed) when it cannot grow. `before` receives the count before.
bool AppendToList(Host::State& s, HostObject* o, int16_t member, int16_t* before) {
  const int16_t count = ListCount(static_cast<const uint8_t*>(MemLock(o->data)), MemSize(o->data));
  if (before) *before = count;
  if (count >= INT16_MAX) return false;
  const int64_t need = 2 + 2 * (static_cast<int64_t>(count) + 1);
  uint32_t h = o->data;
  if (!ReserveList(&h, need)) {
    s.memError = mem::kMemFullErr;
    return false;
  }
  if (h != o->data) {
    MemAdopt(s, h);
    o->data = h;
  }
  auto* p = static_cast<uint8_t*>(MemLock(h));
  Put<int16_t>(p, 2 + 2 * static_cast<size_t>(count), member);
  Put<int16_t>(p, 0, static_cast<int16_t>(count + 1));
  o->header->kindLong = static_cast<int32_t>(need);
  return true;
}

}  // namespace

bool AddToGroup(Host::State& s, int16_t group, int16_t member) {
  if (group == kSelectionObject) {
    // Object 1 is the selection: adding to it selects. The list grows in place at its end, so
    // that a tool selecting its many new objects one by one (a duplication run) takes linear time.
    HostObject* sel = FindObject(s, kSelectionObject);
    if (member < 3 || !sel || !FindObject(s, member)) return false;
    const auto* p = static_cast<const uint8_t*>(MemLock(sel->data));
    const int16_t count = ListCount(p, MemSize(sel->data));
    for (int16_t i = 0; i < count; ++i) {
      if (Get<int16_t>(p, 2 + 2 * static_cast<size_t>(i)) == member) return true;
    }
    if (!AppendToList(s, sel, member, nullptr)) return false;
    Put<int16_t>(s.Record(), doc::kSelection, 1);
    return true;
  }
  HostObject* g = FindObject(s, group);
  HostObject* m = FindObject(s, member);
  if (!g || !m || member < 3 || group < 3 || g->header->kind != OBJ_GROUP) return false;
  // A group never goes into itself or into one of its own members, at any depth.
  std::set<int16_t> seen;
  if (Contains(s, member, group, seen)) return false;
  const int16_t previous = m->header->parent;
  if (previous != group) {
    // The one list that grows, first, and in place at its end (the parent word says the object
    // is not in it yet): when it cannot grow, nothing has changed.
    int16_t count = 0;
    if (!AppendToList(s, g, member, &count)) return false;
    // An object is in one place: out of its layer, the selection and a previous group.
    DetachFromLists(s, member);
    if (previous > 2) FitGroupBounds(s, previous);
    HostObject* mo = FindObject(s, member);
    mo->header->parent = group;
    // The group's bounds grow by the new member's.
    g = FindObject(s, group);
    const LongRect b = HeaderBounds(*mo->header);
    HeaderSetBounds(*g->header, count == 0 ? b : Union(HeaderBounds(*g->header), b));
  } else {
    UnlinkObject(s, member);
    RemoveFromSelection(s, member);
  }
  s.memError = 0;
  return true;
}

namespace {

// Room for one more word in a layer's list, the list as it is; false (nothing changed) when it
// cannot grow.
bool ReserveLayerWord(Host::State& s, int layer) {
  const int words = LayerWords(s, layer);
  uint8_t* l = LayerRecord(s, layer);
  if (!l || words <= 0 || words >= INT16_MAX) {
    std::vector<int16_t> list = ReadLayerList(s, layer);
    list.push_back(0);
    if (!WriteLayerList(s, layer, list)) return false;
    list.pop_back();
    return WriteLayerList(s, layer, list);
  }
  uint32_t h = Get<uint32_t>(l, doc::kLayerObjectList);
  if (!ReserveList(&h, (static_cast<int64_t>(words) + 1) * 2)) {
    s.memError = mem::kMemFullErr;
    return false;
  }
  Put<uint32_t>(LayerRecord(s, layer), doc::kLayerObjectList, h);
  return true;
}

}  // namespace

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
  // Room for every member and for the group in the layer first, so nothing below can fail half
  // way.
  std::vector<int16_t> room(members.size(), 0);
  if (!WriteMembers(s, g, room) || !WriteMembers(s, g, {}) || (linked == 0 && !ReserveLayerWord(s, CurrentLayer(s)))) {
    MemFree(s, FindObject(s, g)->data);
    s.objects.erase(g);
    s.lowestFree = std::min<int16_t>(s.lowestFree, g);
    UpdateObjectBound(s);
    s.memError = mem::kMemFullErr;
    return -1;
  }
  // Out of their layers and the selection first, each list rewritten once: member by member,
  // every one of them would rewrite both. A big group marks its members in a table of numbers;
  // a few (a letter's contours) are compared.
  const bool few = members.size() <= 32;
  std::vector<bool> marked(few ? 0 : size_t(INT16_MAX) + 1);
  auto isMember = [&](int16_t n) {
    return n > 0 && (few ? std::find(members.begin(), members.end(), n) != members.end() : bool(marked[size_t(n)]));
  };
  std::vector<int> layers;  // in order, each once
  // The group is new, so it lies inside none of its members: members that are in no other group,
  // each named once, join it without AddToGroup's cycle walk, the list written once.
  bool plain = true;
  for (size_t i = 0; i < members.size(); ++i) {
    const int16_t m = members[i];
    const bool repeated = few ? std::find(members.begin(), members.begin() + static_cast<std::ptrdiff_t>(i), m) !=
                                    members.begin() + static_cast<std::ptrdiff_t>(i)
                              : bool(marked[size_t(m)]);
    if (repeated) plain = false;
    if (!few) marked[size_t(m)] = true;
    HostObject* o = FindObject(s, m);
    if (o->header->parent > 2) plain = false;
    if (const int layer = o->layer; layer >= 0) {
      auto at = std::lower_bound(layers.begin(), layers.end(), layer);
      if (at == layers.end() || *at != layer) layers.insert(at, layer);
    }
  }
  for (int layer : layers) {
    std::vector<int16_t> list = ReadLayerList(s, layer);
    list.erase(std::remove_if(list.begin(), list.end(), isMember), list.end());
    WriteLayerList(s, layer, list);  // shorter: written in place
  }
  for (int16_t m : members) {
    HostObject* o = FindObject(s, m);
    if (o->layer < 0) continue;
    o->layer = -1;
    o->header->stackingPosition = 0;
  }
  std::vector<int16_t> sel = ListMembers(s, kSelectionObject);
  const size_t selected = sel.size();
  sel.erase(std::remove_if(sel.begin(), sel.end(), isMember), sel.end());
  if (sel.size() != selected) SetSelection(s, sel);
  if (plain) {
    WriteMembers(s, g, members);  // in the room made above: in place
    LongRect bounds{};
    for (size_t i = 0; i < members.size(); ++i) {
      HostObject* mo = FindObject(s, members[i]);
      mo->header->parent = g;
      const LongRect b = HeaderBounds(*mo->header);
      bounds = i == 0 ? b : Union(bounds, b);
    }
    HeaderSetBounds(*FindObject(s, g)->header, bounds);
    s.memError = 0;
  } else {
    for (int16_t m : members) AddToGroup(s, g, m);
  }
  LinkObjectAt(s, g, linked > 0 ? front - linked + 1 : kStackFront);
  return g;
}

bool UngroupObject(Host::State& s, int16_t group) {
  HostObject* g = FindObject(s, group);
  if (!g || g->header->kind != OBJ_GROUP) return false;
  // A compound comes apart into its contours: the compound path is made from them and goes.
  if (int16_t path = CompoundPathOf(s, group)) {
    g->header->flags = static_cast<uint16_t>(g->header->flags & ~OBJ_FLAG_COMPOUND);
    DisposeObject(s, path);
    g = FindObject(s, group);
  }
  std::vector<int16_t> members;
  for (int16_t m : ReadWordList(g->data)) {
    if (FindObject(s, m) && m != group) members.push_back(m);
  }
  // The members take the group's place in its layer (the front when it is in none), in one write
  // of the list; the selection becomes the members. Both lists are ready before anything moves.
  int layer = g->layer >= 0 ? g->layer : CurrentLayer(s);
  std::vector<int16_t> list = ReadLayerList(s, layer);
  auto at = std::find(list.begin(), list.end(), group);
  size_t place = at == list.end() ? list.size() : static_cast<size_t>(at - list.begin());
  if (at != list.end()) list.erase(at);
  list.insert(list.begin() + static_cast<ptrdiff_t>(place), members.begin(), members.end());
  std::vector<int16_t> oldSelection = ListMembers(s, kSelectionObject);
  if (!SetSelection(s, members)) return false;
  if (!WriteLayerList(s, layer, list)) {
    SetSelection(s, oldSelection);  // no longer than the list it held: written in place
    return false;
  }
  for (int16_t m : members) FindObject(s, m)->header->parent = 0;
  // The group goes without its members, which now live in the layer.
  HostObject* go = FindObject(s, group);
  int16_t parent = go->header->parent;
  go->header->parent = 0;
  if (parent > 2) {
    if (HostObject* pg = FindObject(s, parent); pg && pg->header->kind == OBJ_GROUP) {
      std::vector<int16_t> pm = ReadWordList(pg->data);
      pm.erase(std::remove(pm.begin(), pm.end(), group), pm.end());
      WriteMembers(s, parent, pm);
    }
  }
  MemFree(s, go->data);
  s.objects.erase(group);
  s.lowestFree = std::min<int16_t>(s.lowestFree, group);
  UpdateObjectBound(s);
  s.memError = 0;
  return true;
}

void FitObjectTo(Host::State& s, int16_t number, const LongRect& to) {
  HostObject* o = FindObject(s, number);
  if (!o) return;
  std::set<int16_t> seen;
  MapObject(s, number, Mapping{HeaderBounds(*o->header), to}, 0, seen);
}

void GroupBoundsFromMembers(Host::State& s, int16_t group, int depth) {
  HostObject* g = FindObject(s, group);
  if (!g || g->header->kind != OBJ_GROUP || depth > 64) return;
  for (int16_t n : ReadWordList(g->data)) {
    if (n != group) GroupBoundsFromMembers(s, n, depth + 1);
  }
  FitGroupBounds(s, group);
}

LongRect MapRectBetween(const LongRect& r, const LongRect& from, const LongRect& to) {
  const Mapping m{from, to};
  return LongRect{m.V(r.top), m.H(r.left), m.V(r.bottom), m.H(r.right)};
}

void ClampMove(const LongRect& bounds, int64_t* dh, int64_t* dv) {
  auto clamp = [](int64_t d, int64_t a, int64_t b) {
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    return std::clamp<int64_t>(d, int64_t(INT32_MIN) - lo, int64_t(INT32_MAX) - hi);
  };
  *dh = clamp(*dh, bounds.left, bounds.right);
  *dv = clamp(*dv, bounds.top, bounds.bottom);
}

void MoveObjectBy(Host::State& s, int16_t number, int64_t dh, int64_t dv) {
  if (!FindObject(s, number)) return;
  const LongRect r = GetBounds(s, number);
  ClampMove(r, &dh, &dv);
  FitObjectTo(s, number, LongRect{static_cast<Fixed>(r.top + dv), static_cast<Fixed>(r.left + dh),
                                  static_cast<Fixed>(r.bottom + dv), static_cast<Fixed>(r.right + dh)});
}

// Recomputes an object's bounds from its points (kinds 9, 10 and lines).
void BoundsFromData(Host::State& s, int16_t number) {
  HostObject* o = FindObject(s, number);
  if (!o) return;
  auto* p = static_cast<const uint8_t*>(MemLock(o->data));
  int64_t size = MemSize(o->data);
  LongRect r;
  if (IsPointListKind(o->header->kind) && PointBounds(p, size, &r)) {
  } else if (o->header->kind == OBJ_LINE && p && size >= 16) {
    LongPt a = Get<LongPt>(p, 0), b = Get<LongPt>(p, 8);
    r = Union(LongRect{a.v, a.h, a.v, a.h}, LongRect{b.v, b.h, b.v, b.h});
  } else {
    return;
  }
  // The points changed (that is why their bounds are taken again), even where the bounds stay.
  NoteMoved(s, number);
  HeaderSetBounds(*o->header, r);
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

// A rounded rectangle as cubics, clockwise from the end of the top-left corner: each edge a
// straight cubic, each corner a quarter ellipse of the corner diameters (whole units, at most the
// sides).
std::vector<LongPt> RoundRectCurve(const LongRect& r, int16_t dh, int16_t dv) {
  constexpr long double k = 0.5522847498L;
  const long double top = r.top, left = r.left, bottom = r.bottom, right = r.right;
  const long double rh = std::clamp<long double>(dh * 65536.0L / 2, 0, (right - left) / 2);
  const long double rv = std::clamp<long double>(dv * 65536.0L / 2, 0, (bottom - top) / 2);
  auto P = [](long double v, long double h) {
    return LongPt{static_cast<Fixed>(std::lround(v)), static_cast<Fixed>(std::lround(h))};
  };
  std::vector<LongPt> out;
  auto edge = [&](long double v0, long double h0, long double v1, long double h1) {
    out.insert(out.end(), {P(v0, h0), P(v0 + (v1 - v0) / 3, h0 + (h1 - h0) / 3),
                           P(v0 + 2 * (v1 - v0) / 3, h0 + 2 * (h1 - h0) / 3), P(v1, h1)});
  };
  // A corner from (v0, h0) along the first direction to (v1, h1).
  auto corner = [&](long double v0, long double h0, long double v1, long double h1, bool horizontalFirst) {
    if (horizontalFirst) {
      out.insert(out.end(), {P(v0, h0), P(v0, h0 + k * (h1 - h0)), P(v1 - k * (v1 - v0), h1), P(v1, h1)});
    } else {
      out.insert(out.end(), {P(v0, h0), P(v0 + k * (v1 - v0), h0), P(v1, h1 - k * (h1 - h0)), P(v1, h1)});
    }
  };
  edge(top, left + rh, top, right - rh);
  corner(top, right - rh, top + rv, right, true);
  edge(top + rv, right, bottom - rv, right);
  corner(bottom - rv, right, bottom, right - rh, false);
  edge(bottom, right - rh, bottom, left + rh);
  corner(bottom, left + rh, bottom - rv, left, true);
  edge(bottom - rv, left, top + rv, left);
  corner(top + rv, left, top, left + rh, false);
  return out;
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
    case OBJ_GROUP: {
      // A compound's outline is its compound path, as cubics: a polygon list has no way to
      // mark where one contour ends, so there is no polygon outline. Other groups have none.
      int16_t path = CompoundPathOf(s, number);
      return curve && path ? OutlineOf(s, path, curve, service) : 0;
    }
    case OBJ_ROUND_RECT:
      // The curve keeps the corners; a polygon outline is the bounds, as for a rectangle.
      if (curve && (h.param1 > 0 || h.param2 > 0)) {
        pts = RoundRectCurve(b, h.param1, h.param2);
        isCurve = true;
        break;
      }
      pts = RectPolygon(b);
      break;
    case OBJ_RECT:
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
