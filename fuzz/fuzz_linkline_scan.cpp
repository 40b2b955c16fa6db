// Arbitrary bytes as a document the connector tool scans and fixes up: objects of four kinds
// (rectangle, group, smart line, link record) whose chain words, parents, members, line ends,
// self numbers and record entries come from the bytes, so numbers may be stale, out of range or
// repeated, chains may loop and records may not fit their counts. The scan runs, then copies are
// reported as the host reports them and fixed up, then objects are unlinked, a group converted
// and a snapshot collected. Nothing may crash, hang or leave the tables filled.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "fuzz_host.h"
#include "host/object.h"
#include "linkline_copy.h"
#include "linkline_geom.h"

namespace {

using namespace linkline;

struct Reader {
  const uint8_t* p;
  size_t n;
  // Past the end it reads 0, so a short input still builds its whole document: the objects left
  // over become plain rectangles with no chain or parent, and each later loop count comes out 0.
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  int16_t Word() { return static_cast<int16_t>(Byte() << 8 | Byte()); }
  int32_t Long() { return static_cast<int32_t>(static_cast<uint32_t>(Word()) << 16 | static_cast<uint16_t>(Word())); }
};

// An in-memory document that answers the copier's callbacks from a map of objects by number.
// Numbers that name nothing are normal input here, so lookups go through Find and tolerate a miss.
// A pointer from Find survives later Adds, because map nodes do not move, but not the erasure of
// that object.
class Doc : public CopyDocument {
 public:
  // The input picks among the first four kinds only; kPlain is set when Convert reports an object
  // as converted.
  enum Kind : uint8_t { kRect, kGroup, kLine, kRecord, kPlain };
  struct Obj {
    Kind kind = kRect;
    ObjectHeader header{};       // for snapshots: kind, signature, parent, attachment words
    std::vector<uint8_t> bytes;  // a plain object's data
    LongRect rect{};
    std::vector<int32_t> members;
    SmartLineData line{};
    int16_t owner = 0;
    std::vector<LinkEntry> entries;
    // Stands for a record whose data does not fit its count: Entries then gives nothing and
    // RecordConsistent says no, until SetEntries stores a new list.
    bool bad = false;
  };
  std::map<int32_t, Obj> objs;
  Copier* copier = nullptr;
  // The next number to hand out, starting at 3. Numbers are not reused after an erase, so
  // ObjectCount, which returns this, is an upper bound for valid numbers and not a tally of living
  // objects.
  int32_t next = 3;
  size_t growLimit = SIZE_MAX;

  Obj* Find(int32_t n) {
    auto it = objs.find(n);
    return it == objs.end() ? nullptr : &it->second;
  }
  int32_t Add(const Obj& o) {
    // The cap bounds the work when copying breeds more copies; callers must take -1 as a failed
    // creation.
    if (next > 2000) return -1;
    objs[next] = o;
    return next++;
  }
  // Walks the chain from the object's own attachment word, so a record does not find itself as its
  // first step. The walk ends at 0, at a number with no object, or at a repeat: with 3 to 5 and 5
  // back to 3, 5 is visited, 3 is already in the set, and the answer is 0 unless 5 is a record.
  int32_t RecordOf(int32_t object) {
    std::set<int32_t> seen{object};
    Obj* o = Find(object);
    for (int32_t x = o ? o->header.attachedTo : 0; x && seen.insert(x).second; x = Find(x) ? Find(x)->header.attachedTo : 0)
      if (Find(x) && Find(x)->kind == kRecord) return x;
    return 0;
  }

  bool GetLine(int32_t line, SmartLineData* out) override {
    Obj* o = Find(line);
    if (!o || o->kind != kLine) return false;
    *out = o->line;
    return true;
  }
  void SetLine(int32_t line, const SmartLineData& d) override {
    if (Obj* o = Find(line)) o->line = d;
  }
  int32_t Record(int32_t object) override { return RecordOf(object); }
  std::vector<LinkEntry> Entries(int32_t record) override {
    Obj* o = Find(record);
    return o && o->kind == kRecord && !o->bad ? o->entries : std::vector<LinkEntry>{};
  }
  int32_t Owner(int32_t record) override { return Find(record) ? Find(record)->owner : 0; }
  LongPt Attachment(int32_t object, int code) override {
    Obj* o = Find(object);
    if (!o) return {};
    // A line is treated as the box between its two ends, start corner first, so the corners are
    // not sorted when the end lies above or left of the start.
    if (o->kind == kLine) return AttachmentPoint({{o->line.start.v, o->line.start.h, o->line.end.v, o->line.end.h}, 0}, code);
    return AttachmentPoint({o->rect, 2}, code);
  }
  // Nothing moves; the answer only tells whether the object exists.
  bool MoveObject(int32_t object, Fixed dh, Fixed dv) override { return Find(object) != nullptr; }

  int32_t ObjectCount() override { return next; }
  bool IsLink(int32_t object, int16_t subtype) override {
    Obj* o = Find(object);
    if (!o) return false;
    if (subtype == kAnySubtype) return o->kind == kLine || o->kind == kRecord;
    return subtype == kSmartLine ? o->kind == kLine : subtype == kLinkRecord && o->kind == kRecord;
  }
  bool RecordConsistent(int32_t record) override { return Find(record) && !Find(record)->bad; }
  int32_t ChainLink(int32_t object) override { return Find(object) ? Find(object)->header.attachedTo : 0; }
  bool GrowTable(size_t bytes) override { return bytes <= growLimit; }
  int32_t Duplicate(int32_t line) override {
    Obj* o = Find(line);
    if (!o) return -1;
    Obj c = *o;
    c.header.attachedTo = 0;
    const int32_t n = Add(c);
    // The copier must hear of the copy before its number is returned, just as the main loop
    // reports copied lines.
    if (n > 0) copier->LineCopied(n, line);
    return n;
  }
  // With no record in the chain, a new one is put directly behind the object and inherits the old
  // link. If 3 led to 7 and the record becomes 9, the chain is then 3, 9, 7.
  bool AddEntry(int32_t object, const LinkEntry& entry) override {
    int32_t r = RecordOf(object);
    if (!r) {
      Obj rec;
      rec.kind = kRecord;
      rec.owner = static_cast<int16_t>(object);
      rec.header.attachedTo = Find(object) ? Find(object)->header.attachedTo : 0;
      r = Add(rec);
      if (r < 0 || !Find(object)) return false;
      Find(object)->header.attachedTo = r;
    }
    if (Find(r)->entries.size() > 4000) return false;
    Find(r)->entries.push_back(entry);
    return true;
  }
  void SetEntries(int32_t record, const std::vector<LinkEntry>& entries) override {
    Obj* o = Find(record);
    if (!o) return;
    o->entries = entries;
    o->bad = false;
    // An emptied record is removed, except during a scan or while the copier is itself deleting
    // that record; removing it here then would pull it from under the copier.
    if (!entries.empty() || copier->scanning() || copier->deletingRecord() == record) return;
    // Read before the erase: every object that pointed at the record is redirected to what
    // followed it, so the rest of the chain stays reachable.
    const int32_t after = o->header.attachedTo;
    for (auto& [n, x] : objs)
      if (x.header.attachedTo == record) x.header.attachedTo = after;
    objs.erase(record);
  }
  void SetOwner(int32_t record, int32_t owner) override {
    if (Obj* o = Find(record)) o->owner = static_cast<int16_t>(owner);
  }
  void Message(int) override {}
  void Beep() override {}
  int32_t Parent(int32_t object) override { return Find(object) ? Find(object)->header.parent : 0; }
  // Chain words, members and line ends that name the object are left as they are and become stale
  // numbers.
  void Dispose(int32_t object) override { objs.erase(object); }
  void Unchain(int32_t previous, int32_t member) override {
    Obj* p = Find(previous);
    Obj* m = Find(member);
    // The member's link has to be handed to its predecessor before it is cleared, or the rest of
    // the chain would be lost.
    if (p && m) p->header.attachedTo = m->header.attachedTo, m->header.attachedTo = 0;
  }
  std::vector<int32_t> Members(int32_t object) override {
    Obj* o = Find(object);
    return o && o->kind == kGroup ? o->members : std::vector<int32_t>{};
  }
  // Snapshots see the objects as headers; groups list their members in their data.
  ObjectHeader* Header(int32_t object) override {
    Obj* o = Find(object);
    if (!o) return nullptr;
    return &o->header;
  }
  int32_t NewObject() override { return Add(Obj{}); }
  std::vector<uint8_t> Data(int32_t object) override {
    Obj* o = Find(object);
    if (!o) return {};
    if (o->kind == kLine) {
      std::vector<uint8_t> b(sizeof(SmartLineData));
      std::memcpy(b.data(), &o->line, b.size());
      return b;
    }
    return o->bytes;
  }
  bool SetData(int32_t object, const std::vector<uint8_t>& d) override {
    Obj* o = Find(object);
    if (!o) return false;
    o->bytes = d;
    // The header's kind decides, not the current one: an object from NewObject starts as kRect and
    // turns into a group only if its header already says so when the data arrives.
    if (o->header.kind == OBJ_GROUP) {
      o->kind = kGroup;
      o->members.clear();
      // Members are little-endian 16-bit words after the first two bytes, and an odd last byte is
      // ignored: 0, 0, 5, 0, 6 gives the single member 5.
      for (size_t i = 2; i + 1 < d.size(); i += 2) o->members.push_back(static_cast<int16_t>(d[i] | d[i + 1] << 8));
    }
    return true;
  }
  // Contents change places while the headers stay, so each number keeps its own chain and parent
  // words.
  void SwapData(int32_t a, int32_t b) override {
    Obj* x = Find(a);
    Obj* y = Find(b);
    if (x && y) std::swap(x->bytes, y->bytes), std::swap(x->line, y->line), std::swap(x->entries, y->entries);
  }
};

// Gives 0 to count + 3, while the built objects are numbered 3 to count + 2. With 5 objects that
// is 0 to 8 against 3 to 7, so 0, 1, 2 and 8 name nothing at first, and a number may name an
// object not built yet.
int16_t Number(Reader& in, int32_t count) { return static_cast<int16_t>(in.Byte() % (count + 4)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  fuzz::StartHost("fuzz_linkline_scan");  // the geometry asks the host's rectangle services
  Reader in{data, size};
  Doc doc;
  Copier copier(&doc);
  // Document and copier refer to each other; this must be set before the first call into the
  // copier, since Duplicate and SetEntries use the pointer unchecked.
  doc.copier = &copier;
  const int count = 1 + in.Byte() % 40;
  for (int i = 0; i < count; ++i) {
    Doc::Obj o;
    o.kind = static_cast<Doc::Kind>(in.Byte() % 4);
    o.rect = {in.Long(), in.Long(), in.Long(), in.Long()};
    o.header.attachedTo = Number(in, count);
    o.header.parent = in.Byte() & 1 ? Number(in, count) : 0;
    if (o.kind == Doc::kGroup) {
      for (int k = in.Byte() % 6; k > 0; --k) o.members.push_back(Number(in, count));
    } else if (o.kind == Doc::kLine) {
      o.line.start = {in.Long(), in.Long()};
      o.line.end = {in.Long(), in.Long()};
      o.line.self = Number(in, count);
      o.line.startObject = Number(in, count);
      o.line.endObject = Number(in, count);
      o.line.linkKind = static_cast<int16_t>(in.Byte() % 6);
      o.line.linkValue = in.Long();
      o.line.arrowOn = in.Byte() & 1;
      o.line.dashOn = in.Byte() & 1;
    } else if (o.kind == Doc::kRecord) {
      o.owner = Number(in, count);
      // One byte value in eight marks the record as inconsistent; its entries are still read, so
      // the bytes that follow keep their meaning.
      o.bad = (in.Byte() & 7) == 0;
      for (int k = in.Byte() % 5; k > 0; --k) {
        o.entries.push_back({Number(in, count), static_cast<uint16_t>(in.Byte() % 12), static_cast<int16_t>(in.Byte() % 3)});
      }
    }
    o.header.kind = o.kind == Doc::kGroup ? OBJ_GROUP : o.kind == Doc::kRect ? OBJ_RECT : kToolKind;
    o.header.owner = o.kind == Doc::kLine || o.kind == Doc::kRecord ? kSignature : 0;
    o.header.attachedObject = in.Byte() & 1 ? Number(in, count) : 0;
    o.header.attachedObject2 = in.Byte() & 1 ? Number(in, count) : 0;
    doc.Add(o);
  }
  // Limits tables to 256 bytes, so that growth can be refused partway through the work.
  if (in.Byte() & 1) doc.growLimit = 64 * 4;

  copier.Scan();
  // A scan must end with both tables empty and its scanning state off, even when a table could not
  // grow.
  if (!copier.lines().empty() || !copier.objects().empty() || copier.scanning()) __builtin_trap();

  // Copies as the host reports them: a copy of an object with its chain, or of a line.
  for (int k = in.Byte() % 6; k > 0; --k) {
    const int32_t source = Number(in, count);
    Doc::Obj* o = doc.Find(source);
    if (!o) continue;
    Doc::Obj c = *o;
    c.header.attachedTo = 0;
    const int32_t copy = doc.Add(c);
    if (copy < 0) break;
    if (c.kind == Doc::kLine) copier.LineCopied(copy, source);
    std::set<int32_t> seen{source};
    int32_t previous = copy;
    // Copies the chain member by member in the same order, with the visited set stopping loops. If
    // 3 leads to 5 and 6 and the next free number is 43, the result is 43, 44, 45. Each member is
    // linked in before it is reported, so the copier already finds it in the new chain.
    for (int32_t x = o->header.attachedTo; x && seen.insert(x).second; x = doc.Find(x) ? doc.Find(x)->header.attachedTo : 0) {
      Doc::Obj* member = doc.Find(x);
      if (!member) break;
      Doc::Obj mc = *member;
      mc.header.attachedTo = 0;
      const int32_t m = doc.Add(mc);
      if (m < 0) break;
      doc.Find(previous)->header.attachedTo = m;
      previous = m;
      copier.ChainCopied(source, copy, m, in.Byte() & 1);
    }
    // Looked up afresh because the copier's callbacks can erase objects; once the source is gone,
    // no more copies are made.
    o = doc.Find(source);
    if (!o) break;
  }
  // Registers numbers that may belong to no object or to one already reported, which FixUp then
  // has to cope with.
  for (int k = in.Byte() % 3; k > 0; --k) copier.Register(Number(in, count));
  copier.FixUp();
  if (!copier.lines().empty() || !copier.objects().empty() || copier.copyMode() != 0) __builtin_trap();

  for (int k = in.Byte() % 4; k > 0; --k) copier.Unlink(Number(in, count), in.Byte() & 1);
  copier.Convert(Number(in, count), [&](const PlainObject& p) {
    if (p.data.size() != 40 && p.data.size() != 46) __builtin_trap();
    // From here on IsLink denies the object, whatever its header still says.
    if (Doc::Obj* o = doc.Find(p.object)) o->kind = Doc::kPlain;
  }, [] {});
  CollectSnapshot(&doc, Number(in, count));
  const Snapshot s = TakeSnapshot(&doc, Number(in, count));
  // Object numbers start at 3, so anything lower means there is no copy to exchange. The copy is
  // disposed of last because both exchanges work with it.
  if (s.copy >= 3) {
    ExchangeSnapshot(&doc, s);
    ExchangeSnapshot(&doc, s);
    DisposeCopy(&doc, s.copy);
  }
  HoldsLinkObject(&doc, Number(in, count));
  // A creation's saved list over a layer list whose count need not fit it.
  std::vector<int16_t> words;
  for (int k = in.Byte() % 12; k > 0; --k) words.push_back(Number(in, count));
  // Any 16-bit value, negative ones included, against a list of at most 11 words.
  int16_t listCount = in.Word();
  SavedList saved = ListWithout(words, listCount, Number(in, count));
  ExchangeLists(&words, &listCount, &saved);
  ExchangeLists(&words, &listCount, &saved);
  return 0;
}
