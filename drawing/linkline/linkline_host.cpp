/*
 * Connects the link rules to the host's document: line data and link records live in the data
 * blocks of host objects, and a record hangs on the attachedTo chain of the object it serves.
 * Readers check an object's header and data size first and answer empty or 0 when these do not
 * fit, so callers can pass any stored number. Hit tests feed HitObject from live objects.
 * HostLinkDocument notes the lines and records it touches while ends are propagated, and Finish
 * must run afterwards to bring their bounds up to date, lines before records.
 */
#include "linkline_host.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>

#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace linkline {
namespace {

int16_t ObjectCount() {
  const auto* record = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  if (!record) return 0;
  int16_t n = 0;
  std::memcpy(&n, record + doc::kObjectCount, sizeof n);
  return n;
}

// Numbers of 0 or below mean no object and are answered without asking the host.
const ObjectHeader* Header(int16_t object) { return object > 0 ? HostGetObjectHeader(object) : nullptr; }

int32_t NextInChain(int32_t object) {
  const ObjectHeader* h = Header(static_cast<int16_t>(object));
  return h ? h->attachedTo : 0;
}

// A size of 0 or below reads as no data, so the size checks of the callers fail instead of seeing
// a huge unsigned value.
size_t DataSize(int16_t object) {
  int32_t n = HostGetListPointer(object);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

int16_t CollectProc(int16_t object, void* data) {
  static_cast<std::vector<int16_t>*>(data)->push_back(object);
  return 0;
}

// The numbers are copied out first, which lets ObjectUnder walk the layer (list 0) backwards.
std::vector<int16_t> Members(int16_t list) {
  std::vector<int16_t> out;
  HostForEachObject(list, &CollectProc, &out);
  return out;
}

LongRect Bounds(int16_t object) {
  LongRect r{};
  HostGetObjectBounds(&r, object);
  return r;
}

LongRect Normalised(LongRect r) {
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.left > r.right) std::swap(r.left, r.right);
  return r;
}

LongRect Union(const LongRect& a, const LongRect& b) {
  LongRect out{};
  HostUnionLongRect(&a, &b, &out);
  return out;
}

}  // namespace

// Holds at the ends of the 32-bit range, unlike the wrapping sums of the geometry code: the
// largest value plus 1 stays the largest, so a rectangle edge near the limit cannot jump to the
// other side.
Fixed AddSat(Fixed a, Fixed b) {
  return static_cast<Fixed>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}
Fixed SubSat(Fixed a, Fixed b) {
  return static_cast<Fixed>(std::clamp<int64_t>(int64_t{a} - b, INT32_MIN, INT32_MAX));
}
LongPt Offset(LongPt p, Fixed dv, Fixed dh) { return {AddSat(p.v, dv), AddSat(p.h, dh)}; }

bool IsLinkObject(int16_t object, int16_t subtype, bool strict) {
  return IsLinkHeader(Header(object), object, ObjectCount(), subtype, strict);
}

bool GetLineData(int16_t line, SmartLineData* out) {
  if (!IsLinkObject(line, kSmartLine)) return false;
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(line));
  return data && ReadSmartLine(data, DataSize(line), out);
}

// Overwrites the line in place and never resizes: a block that is too small, or an object that is
// not a line, is left unchanged without a report. Bounds are not recomputed here.
void PutLineData(int16_t line, const SmartLineData& data) {
  if (!IsLinkObject(line, kSmartLine) || DataSize(line) < sizeof data) return;
  if (void* p = HostGetObjectData(line)) std::memcpy(p, &data, sizeof data);
}

int16_t FindLinkRecord(int16_t object) {
  const int32_t count = ObjectCount();
  return static_cast<int16_t>(FindRecordInChain(object, count, &NextInChain, [](int32_t x) {
    return IsLinkObject(static_cast<int16_t>(x), kLinkRecord);
  }));
}

// Answers a copy, so a caller can go on using the entries while the record is resized or disposed.
// A record whose contents do not agree with its size counts as having none.
std::vector<LinkEntry> RecordEntries(int16_t record) {
  std::vector<LinkEntry> out;
  if (!IsLinkObject(record, kLinkRecord)) return out;
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(record));
  LinkRecordView v = ReadLinkRecord(data, data ? DataSize(record) : 0);
  if (!v.consistent) return out;
  out.resize(static_cast<size_t>(v.count));
  if (v.count > 0) std::memcpy(out.data(), v.entries, sizeof(LinkEntry) * out.size());
  return out;
}

int16_t RecordOwner(int16_t record) {
  if (!IsLinkObject(record, kLinkRecord)) return 0;
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(record));
  LinkRecordView v = ReadLinkRecord(data, data ? DataSize(record) : 0);
  return v.consistent ? v.owner : 0;
}

bool AppendToChain(int16_t object, int16_t member) {
  // A tail of 0 means the chain could not be followed to an end; nothing has been changed then,
  // and the caller still owns `member`.
  const int32_t tail = ChainTail(object, ObjectCount(), &NextInChain);
  if (!tail) return false;
  HostSetObjectLink(static_cast<int16_t>(tail), member);
  HostSetObjectLink(member, 0);
  return true;
}

void MakeToolObject(int16_t object, int16_t subtype) {
  HostSetObjectKind(kToolKind, object);
  HostSetToolObjectSignature(object, kSignature);
  HostSetToolObjectType(object, subtype);
  // Lines and selection extents stay in the layer; link records and the other helper objects are
  // taken out of it and are reached through chains.
  if (subtype != kSmartLine && subtype != kSelectionExtent) HostUnlinkObject(object);
}

// Answers 0 when the entry is stored or there is no object to attach to, -1 on failure. Existing
// entries are not searched, so a line with both ends on one object gets two entries, and
// RemoveLinkEntry takes out one per call.
int AttachLineEnd(int16_t object, int16_t line, int16_t end, int16_t code) {
  if (object <= 0) return 0;
  int16_t record = FindLinkRecord(object);
  bool made = false;
  if (!record) {
    record = HostNewObject();
    if (record < 0) {
      HostCall807();
      return -1;
    }
    MakeToolObject(record, kLinkRecord);
    if (!AppendToChain(object, record)) {
      // The new record is on no chain yet, so it has to be disposed here or nothing would refer to
      // it.
      HostDisposeObject(record);
      return -1;
    }
    made = true;
  }
  const size_t size = DataSize(record);
  int16_t count = 0;
  if (size >= sizeof(LinkRecordHead)) std::memcpy(&count, HostGetObjectData(record), sizeof count);
  // A count that is negative or larger than the block can hold is dropped to 0, and the new entry
  // then takes the first slot.
  if (count < 0 || size < sizeof(LinkRecordHead) + sizeof(LinkEntry) * static_cast<size_t>(count)) count = 0;
  // The head takes 4 bytes and an entry 6, so the new size is 4 + 6 x (count + 1). With two
  // entries present that is 22 bytes, and the third goes in at offset 16.
  if (HostResizeObjectData(record, count * 6 + 10) < 0) {
    HostCall807();
    return -1;
  }
  // Fetched after the resize, since a pointer taken before it may no longer point at the block.
  auto* data = static_cast<uint8_t*>(HostGetObjectData(record));
  if (!data) return -1;
  LinkEntry e{line, static_cast<uint16_t>(code), end};
  std::memcpy(data + 4 + 6 * count, &e, sizeof e);
  // The owner has to be read before the head is overwritten. A record that already names an owner
  // keeps it; an owner of 0 is filled in with this object.
  LinkRecordHead head{static_cast<int16_t>(count + 1), made ? object : RecordOwner(record)};
  if (!made && head.owner == 0) head.owner = object;
  std::memcpy(data, &head, sizeof head);
  ComputeRecordBounds(record);
  return 0;
}

void RemoveLinkEntry(int16_t record, int16_t line, bool scanning) {
  std::vector<LinkEntry> entries = RecordEntries(record);
  auto it = std::find_if(entries.begin(), entries.end(), [&](const LinkEntry& e) { return e.line == line; });
  if (it == entries.end()) return;
  entries.erase(it);
  // Read while the count and the size of the record still agree, because the lines below change
  // both.
  const int16_t owner = RecordOwner(record);
  if (auto* data = static_cast<uint8_t*>(HostGetObjectData(record))) {
    if (!entries.empty()) std::memcpy(data + 4, entries.data(), sizeof(LinkEntry) * entries.size());
    const int16_t count = static_cast<int16_t>(entries.size());
    std::memcpy(data, &count, sizeof count);
  }
  // Shrunk after the remaining entries have moved down: from three entries to two, 22 bytes become
  // 16.
  HostResizeObjectData(record, static_cast<int32_t>(4 + sizeof(LinkEntry) * entries.size()));
  // With `scanning` an emptied record stays on its chain; otherwise it is unlinked and disposed
  // below.
  if (!entries.empty() || scanning || owner <= 0) return;
  // Off the owner's chain, bounded as every walk of it is.
  const int32_t count = ObjectCount();
  std::set<int32_t> seen;
  for (int32_t x = owner, steps = 0; x > 0 && steps <= count && seen.insert(x).second; ++steps) {
    const int32_t next = NextInChain(x);
    if (next == record) {
      // The predecessor takes over the record's own link, so members after it stay on the chain:
      // x, record, y becomes x, y. This must come before the record's link is cleared.
      HostSetObjectLink(static_cast<int16_t>(x), HostGetObjectLink(record));
      HostSetObjectLink(record, 0);
      HostChangeObjectKind(record, 4);
      HostDisposeObject(record);
      return;
    }
    x = next;
  }
}

void DropLinkRecords(int16_t owner) {
  const int32_t count = ObjectCount();
  std::set<int32_t> seen;
  int16_t previous = owner;
  for (int32_t x = NextInChain(owner), steps = 0; x > 0 && steps <= count && seen.insert(x).second; ++steps) {
    const int16_t o = static_cast<int16_t>(x);
    // Read before the object can be disposed, as its header is gone afterwards.
    const int32_t next = NextInChain(x);
    if (IsLinkObject(o, kLinkRecord) || IsLinkObject(o, kBoundsFollower)) {
      HostSetObjectLink(previous, static_cast<int16_t>(next));
      HostSetObjectLink(o, 0);
      HostChangeObjectKind(o, 4);
      HostDisposeObject(o);
    } else {
      // `previous` advances past kept members alone. With two records in a row, the owner is first
      // linked to the second and then to whatever follows it.
      previous = o;
    }
    x = next;
  }
}

Target TargetOf(int16_t object) {
  Target t;
  SmartLineData d;
  if (GetLineData(object, &d)) {
    // The two ends go in unordered, as SquareLineCode relies on the start being top left. The
    // line's host bounds would not do: ComputeLineBounds widens them by arrows, margins and the
    // joined objects.
    t.rect = LongRect{d.start.v, d.start.h, d.end.v, d.end.h};
    t.kind = OBJ_TOOL;
    return t;
  }
  t.rect = Bounds(object);
  const ObjectHeader* h = Header(object);
  t.kind = h ? h->kind : 0;
  if (t.kind == OBJ_ROUND_RECT) {
    // The host gives whole units; the geometry works in 16.16.
    t.cornerHeight = static_cast<Fixed>(HostGetCornerHeight(object)) * 65536;
    t.cornerWidth = static_cast<Fixed>(HostGetCornerWidth(object)) * 65536;
  }
  return t;
}

LongPt AttachmentOf(int16_t object, int code) {
  SmartLineData d;
  if (GetLineData(object, &d)) code = SquareLineCode(d, code);
  return AttachmentPoint(TargetOf(object), code);
}

namespace {

const HitSource& Source() {
  // Built once and shared by all hit tests; the callbacks hold no document data and read the
  // objects afresh at each call.
  static const HitSource source = [] {
    HitSource s;
    s.target = [](int32_t object, LongRect* rect, bool* line) {
      const int16_t o = static_cast<int16_t>(object);
      const ObjectHeader* h = Header(o);
      if (!h) return false;
      // Tool objects of this tool other than lines (records, extents) take no clicks.
      if (IsLinkObject(o, kAnySubtype) && !IsLinkObject(o, kSmartLine)) return false;
      *line = IsLinkObject(o, kSmartLine);
      if (*line) {
        // The rectangle is shifted so that its centre, the part that gives code 4, lies on the
        // attachment point. A Square line from v 0, h 0 to v 100, h 40 with a vertical start has
        // its centre at 50, 20 and its elbow at 100, 0; the shift of 50, -20 gives top 50, left
        // -20, bottom 150, right 20. Other lines do not shift.
        LongRect r = TargetOf(o).rect;
        const LongPt c = Centre(r), at = AttachmentOf(o, kCentreCode);
        const Fixed dv = SubSat(at.v, c.v), dh = SubSat(at.h, c.h);
        *rect = LongRect{AddSat(r.top, dv), AddSat(r.left, dh), AddSat(r.bottom, dv), AddSat(r.right, dh)};
      } else {
        *rect = Bounds(o);
      }
      return true;
    };
    s.members = [](int32_t group) {
      std::vector<int32_t> out;
      const ObjectHeader* h = Header(static_cast<int16_t>(group));
      // An empty answer makes HitAt test the object itself, so a group without members is hit by
      // its own bounds.
      if (!h || h->kind != OBJ_GROUP) return out;
      for (int16_t m : Members(static_cast<int16_t>(group))) out.push_back(m);
      return out;
    };
    return s;
  }();
  return source;
}

// One object of the layer (objectCount the document's): its grown bounds turn most objects
// away before the walk (a group's bounds hold its members, a line's hit rectangle is tested by
// the walk).
Hit HitTopLevel(int16_t object, LongPt p, Fixed padV, Fixed padH, int16_t objectCount) {
  const ObjectHeader* h = Header(object);
  if (!h) return {};
  // This tool's objects skip the quick test, because the shifted rectangle of an elbow line can
  // reach outside the bounds stored for it.
  if (!IsLinkHeader(h, object, objectCount, kAnySubtype)) {
    LongRect b = Normalised(Bounds(object));
    // Compared in 64 bits, so adding the padding to an edge near the limit cannot wrap.
    const int64_t v = p.v, h2 = p.h;
    if (v < int64_t{b.top} - padV || v > int64_t{b.bottom} + padV || h2 < int64_t{b.left} - padH ||
        h2 > int64_t{b.right} + padH)
      return {};
  }
  return HitObject(Source(), object, p, padV, padH);
}

}  // namespace

Hit HitOne(int16_t object, LongPt p) {
  return HitTopLevel(object, p, HostPixelsToDocV(8), HostPixelsToDocH(8), ObjectCount());
}

// Walks the layer from its last object to its first, so the later of two overlapping objects wins.
// Inside a group the hit names the member, not the group.
Hit ObjectUnder(LongPt p) {
  const Fixed padV = HostPixelsToDocV(8), padH = HostPixelsToDocH(8);
  const int16_t count = ObjectCount();
  const std::vector<int16_t> layer = Members(0);
  for (auto it = layer.rbegin(); it != layer.rend(); ++it) {
    Hit hit = HitTopLevel(*it, p, padV, padH, count);
    if (hit.object) return hit;
  }
  return {};
}

// Climbs until there is no parent. The set and the depth limit end the climb when stored groups
// contain each other; an object in no group is its own answer.
int16_t TopLevel(int16_t object) {
  std::set<int16_t> seen;
  for (int i = 0; i < kMaxGroupDepth && seen.insert(object).second; ++i) {
    int16_t parent = HostGetObjectParent(object);
    if (parent <= 0) break;
    object = parent;
  }
  return object;
}

// For each group above `a`, climbs all groups above `b` looking for it. With a in G1, G1 in G2 and
// b in G2, the first round fails on G1 and the second finds G2. An object does not count as its
// own group, so a group and its member share nothing unless an outer group holds both.
bool ShareGroup(int16_t a, int16_t b) {
  if (a <= 0 || b <= 0) return false;
  std::set<int16_t> seen;
  int16_t g = a;
  for (int i = 0; i < kMaxGroupDepth; ++i) {
    g = HostGetObjectParent(g);
    if (g <= 0 || !seen.insert(g).second) return false;
    std::set<int16_t> up;
    for (int16_t x = b, j = 0; j < kMaxGroupDepth && up.insert(x).second; ++j) {
      x = HostGetObjectParent(x);
      if (x <= 0) break;
      if (x == g) return true;
    }
  }
  return false;
}

// Builds the bounds in order: the path, its arrows, the joined objects, then the margins. The
// objects' bounds must be current when this runs, since they are merged in.
void ComputeLineBounds(int16_t line) {
  SmartLineData d;
  if (!GetLineData(line, &d)) return;
  LongRect r{d.start.v, d.start.h, d.start.v, d.start.h};
  HostExtendLongRect(&r, &d.end);
  if (d.linkKind == kSquare) {
    for (const LongPt& p : ElbowPath(d.start, d.end, VerticalStart(d), VerticalStop(d))) HostExtendLongRect(&r, &p);
  }
  if (d.arrowOn) {
    std::vector<LongPt> path = d.linkKind == kSquare ? ElbowPath(d.start, d.end, VerticalStart(d), VerticalStop(d))
                                                     : std::vector<LongPt>{d.start, d.end};
    HostSetArrowEnds(&d.arrow, HostGetValueShort(HV_SETTING_13));
    uint8_t buffer[8] = {};
    HostCall809(line, buffer);
    uint16_t bits = 0;
    std::memcpy(&bits, d.arrow.record, sizeof bits);
    LongRect a = r;
    const size_t n = path.size();
    for (size_t i = 0; i + 1 < n; ++i) {
      // A straight line has one segment that is both first and last; an elbow of three points has
      // two, and an arrow at the end then goes on the second unless every segment carries one.
      const bool first = i == 0, last = i + 2 == n;
      if ((bits & kArrowEverySegment) ? (bits & kArrowAtStart) : ((bits & kArrowAtStart) && first))
        HostArrowSegment(&path[i + 1], &path[i], buffer, &a);
      if ((bits & kArrowEverySegment) ? (bits & kArrowAtEnd) : ((bits & kArrowAtEnd) && last))
        HostArrowSegment(&path[i], &path[i + 1], buffer, &a);
    }
    r = Union(r, a);
  }
  // A level or upright line would leave an empty rectangle; one raw unit gives it an extent.
  if (r.bottom == r.top) r.bottom = AddSat(r.bottom, 1);
  if (r.right == r.left) r.right = AddSat(r.right, 1);
  if (d.startObject > 0 && Header(d.startObject)) r = Union(r, Normalised(Bounds(d.startObject)));
  if (d.endObject > 0 && Header(d.endObject)) r = Union(r, Normalised(Bounds(d.endObject)));
  int32_t margins[2] = {};
  HostCall809(line, margins);
  // The host takes the horizontal inset first, hence margins[1] before margins[0]; negative insets
  // grow the rectangle.
  HostInsetLongRect(&r, SubSat(0, margins[1]), SubSat(0, margins[0]));
  HostSetObjectBounds(&r, line);
  // The line's own copy is kept equal to the host's bounds, and the arrow ends set above are
  // stored along with it.
  d.storedBounds = r;
  PutLineData(line, d);
}

// Covers the lines listed, plus the bounds of each line's own link record, one level deep. A
// record without entries takes its owner's bounds; if no entry is a valid line, the old bounds
// stay.
void ComputeRecordBounds(int16_t record) {
  std::vector<LinkEntry> entries = RecordEntries(record);
  const int16_t owner = RecordOwner(record);
  if (entries.empty()) {
    if (owner > 0 && Header(owner)) {
      LongRect r = Bounds(owner);
      HostSetObjectBounds(&r, record);
    }
    return;
  }
  bool any = false;
  LongRect r{};
  for (const LinkEntry& e : entries) {
    if (!IsLinkObject(e.line, kSmartLine)) continue;
    LongRect b = Normalised(Bounds(e.line));
    r = any ? Union(r, b) : b;
    any = true;
    if (int16_t lr = FindLinkRecord(e.line); lr && lr != record) r = Union(r, Normalised(Bounds(lr)));
  }
  if (any) HostSetObjectBounds(&r, record);
}

bool HostLinkDocument::GetLine(int32_t line, SmartLineData* out) {
  return GetLineData(static_cast<int16_t>(line), out);
}

void HostLinkDocument::SetLine(int32_t line, const SmartLineData& data) {
  PutLineData(static_cast<int16_t>(line), data);
  // The bounds wait until Finish, so a line set in several passes is recomputed once.
  Touched(line);
}

int32_t HostLinkDocument::Record(int32_t object) { return FindLinkRecord(static_cast<int16_t>(object)); }

std::vector<LinkEntry> HostLinkDocument::Entries(int32_t record) {
  // Even reading the entries marks the record, since its lines may be about to change.
  if (record) Touched(record);
  return RecordEntries(static_cast<int16_t>(record));
}

int32_t HostLinkDocument::Owner(int32_t record) { return RecordOwner(static_cast<int16_t>(record)); }

LongPt HostLinkDocument::Attachment(int32_t object, int code) {
  return AttachmentOf(static_cast<int16_t>(object), code);
}

// Moves the top-level group in place of a member, so the group keeps its shape; MovedWith then
// names what else has moved. A flagged top-level object is refused with a beep and false, and
// nothing moves.
bool HostLinkDocument::MoveObject(int32_t object, Fixed dh, Fixed dv) {
  const int16_t top = TopLevel(static_cast<int16_t>(object));
  if (HostTestObjectFlag(top)) {
    MessageBeep(10);
    return false;
  }
  // Changed for this one move and put back at once, so other code finds the host value as it was.
  const int16_t saved = HostGetValueShort(HV_182);
  HostSetValueShort(HV_182, -1);
  HostMoveObject(top, dh, dv);
  HostSetValueShort(HV_182, saved);
  if (int16_t r = FindLinkRecord(static_cast<int16_t>(object))) Touched(r);
  return true;
}

// Lists the group and everything nested in it, each number once. The search uses its own stack,
// and `seen` ends it when groups hold each other; the 4096 limit caps the result. Numbers without
// a header are listed too, so MovedWith checks for them.
std::vector<int16_t> GroupTree(int16_t group) {
  std::vector<int16_t> todo{group}, seen;
  while (!todo.empty() && seen.size() < 4096) {
    const int16_t g = todo.back();
    todo.pop_back();
    if (std::find(seen.begin(), seen.end(), g) != seen.end()) continue;
    seen.push_back(g);
    const ObjectHeader* h = HostGetObjectHeader(g);
    if (!h || h->kind != OBJ_GROUP) continue;
    std::vector<int16_t> members;
    HostForEachObject(g, [](int16_t m, void* data) -> int16_t {
      static_cast<std::vector<int16_t>*>(data)->push_back(m);
      return 0;
    }, &members);
    todo.insert(todo.end(), members.begin(), members.end());
  }
  return seen;
}

std::vector<int32_t> HostLinkDocument::MovedWith(int32_t object) {
  const int16_t top = TopLevel(static_cast<int16_t>(object));
  std::vector<int32_t> out;
  // A top-level object answers with an empty list. For member 5 of a group holding 4, 5 and 6 the
  // answer is 6 and 4, without the group itself.
  if (top == object) return out;
  for (int16_t m : GroupTree(top))
    if (m != top && m != object && HostGetObjectHeader(m)) out.push_back(m);
  return out;
}

bool HostLinkDocument::ShareGroup(int32_t a, int32_t b) {
  // The qualifier is needed: a plain ShareGroup would find this method and not the free function.
  return linkline::ShareGroup(static_cast<int16_t>(a), static_cast<int16_t>(b));
}

// Makes room for `entries` items of 4 bytes, allocating the handle on first use. False means
// memory ran out; a handle already allocated is kept until Finish.
bool HostLinkDocument::GrowUpdateList(size_t entries) {
  if (!list_) {
    list_ = HostAllocHandle(256, kHandleRelocatable);
    if (!list_) return false;
  }
  HostSetHandleSize(&list_, static_cast<int32_t>(entries * 4));
  return HostMemError() == 0;
}

void HostLinkDocument::Finish() {
  if (list_) HostFreeHandle(list_);
  // Cleared so that a later GrowUpdateList allocates again and does not resize a freed handle.
  list_ = 0;
  std::vector<int32_t> seen;
  // Taken from the latest touch back, each number once: 3, 5, 3 gives 3, then 5.
  for (auto it = touched_.rbegin(); it != touched_.rend(); ++it) {
    if (std::find(seen.begin(), seen.end(), *it) != seen.end()) continue;
    seen.push_back(*it);
    if (IsLinkObject(static_cast<int16_t>(*it), kSmartLine)) ComputeLineBounds(static_cast<int16_t>(*it));
  }
  // A second loop, because a record's bounds are joined from line bounds that the first loop has
  // just renewed.
  for (int32_t x : seen)
    if (IsLinkObject(static_cast<int16_t>(x), kLinkRecord)) ComputeRecordBounds(static_cast<int16_t>(x));
  touched_.clear();
}

// A line goes under both objects it joins (their top-level objects), so both are drawn over its
// ends; a line that joins nothing, or is in a group, stays where it is.
void StackLine(int16_t line, int16_t a, int16_t b) {
  if (HostGetObjectParent(line) > 0) return;
  const int16_t layer = HostGetObjectLayer(line);
  const int16_t current = HostGetValueShort(HV_5);
  // Positions are read and set in the selected layer, so the line's own layer is selected for the
  // work and the former one restored at the end.
  const bool other = layer >= 0 && layer != current;
  if (other) HostSelectLayer(layer);
  // 0x7FFF stands for an end that joins nothing and loses to any real position.
  const int16_t pa = a > 0 ? HostGetObjectPosition(TopLevel(a)) : 0x7FFF;
  const int16_t pb = b > 0 ? HostGetObjectPosition(TopLevel(b)) : 0x7FFF;
  int16_t at = pa < pb ? pa : pb;
  if (at != 0x7FFF) {  // joining nothing, it stays in front
    HostUnlinkObject(line);
    // The lower position wins: objects at 5 and 3 put the line at 3. A position of 0 or below is
    // raised to 1.
    HostLinkObjectAt(line, at <= 0 ? static_cast<int16_t>(1) : at);
  }
  if (other) HostSelectLayer(current);
}

}  // namespace linkline
