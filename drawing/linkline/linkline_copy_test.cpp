// Connectors through copies, deletions and conversion, on a model document: the objects, their
// chains and records as the host would hold them after its copy (data copied byte for byte, the
// copies reported as the host reports them), then the tool's fix-up.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "host/object.h"
#include "hostapp/testing/kit.h"
#include "linkline_copy.h"
#include "linkline_geom.h"

namespace {

using namespace linkline;

using dxtest::U;

// A document in memory. Object kinds: a rectangle, a group, a smart line or a link record (which
// sits in its owner's chain).
class Model : public CopyDocument {
 public:
  struct Obj {
    enum Kind { kRect, kGroup, kLine, kRecord, kPlain } kind = kRect;
    LongRect rect{};
    int32_t chain = 0;
    int32_t parent = 0;
    std::vector<int32_t> members;
    SmartLineData line{};
    int16_t owner = 0;
    std::vector<LinkEntry> entries;
    bool badCount = false;  // a record whose count does not fit its data
  };
  std::map<int32_t, Obj> objs;
  Copier* copier = nullptr;
  std::vector<int> messages;
  int beeps = 0;
  bool copying = false;
  size_t growLimit = SIZE_MAX;  // bytes the tables may grow to
  int32_t next = 3;

  int32_t Add(const Obj& o) {
    objs[next] = o;
    return next++;
  }
  int32_t Rect(double top, double left) {
    Obj o;
    o.rect = {U(top), U(left), U(top + 20), U(left + 20)};
    return Add(o);
  }
  int32_t RecordOf(int32_t object) {
    for (int32_t x = objs[object].chain, steps = 0; x && steps < 100; x = objs[x].chain, ++steps)
      if (objs[x].kind == Obj::kRecord) return x;
    return 0;
  }
  int32_t MakeRecord(int32_t owner) {
    if (int32_t r = RecordOf(owner)) return r;
    Obj r;
    r.kind = Obj::kRecord;
    r.owner = static_cast<int16_t>(owner);
    const int32_t n = Add(r);
    int32_t tail = owner;
    while (objs[tail].chain) tail = objs[tail].chain;
    objs[tail].chain = n;
    return n;
  }
  int32_t Connect(int32_t a, int ca, int32_t b, int cb, int16_t kind) {
    Obj l;
    l.kind = Obj::kLine;
    const int32_t n = Add(l);
    SmartLineData& d = objs[n].line;
    d.self = static_cast<int16_t>(n);
    d.startObject = static_cast<int16_t>(a);
    d.endObject = static_cast<int16_t>(b);
    d.start = Attachment(a, ca);
    d.end = Attachment(b, cb);
    d.linkKind = kind;
    if (kind == kFixedLength) d.linkValue = Length(d.start, d.end);
    objs[MakeRecord(a)].entries.push_back({static_cast<int16_t>(n), static_cast<uint16_t>(ca), 0});
    objs[MakeRecord(b)].entries.push_back({static_cast<int16_t>(n), static_cast<uint16_t>(cb), 1});
    return n;
  }
  // The host's deep copy of one object with its chain, byte for byte; answers the copy and
  // the copied chain members (to be reported as TM_ATTACH_FILL).
  int32_t HostCopy(int32_t object, std::vector<std::pair<int32_t, int32_t>>* chainCopies) {
    const int32_t copy = Add(objs[object]);
    objs[copy].chain = 0;
    int32_t previous = copy;
    for (int32_t x = objs[object].chain; x; x = objs[x].chain) {
      const int32_t c = Add(objs[x]);
      objs[c].chain = 0;
      objs[previous].chain = c;
      previous = c;
      chainCopies->push_back({x, c});
    }
    return copy;
  }
  // The user's duplicate of `objects`, reported as the host reports it.
  std::map<int32_t, int32_t> UserDuplicate(const std::vector<int32_t>& objects, bool paste = false) {
    std::map<int32_t, int32_t> copies;
    for (int32_t o : objects) {
      std::vector<std::pair<int32_t, int32_t>> chain;
      const int32_t c = HostCopy(o, &chain);
      copies[o] = c;
      if (objs[c].kind == Obj::kLine) copier->LineCopied(c, o);
      for (auto [src, member] : chain) copier->ChainCopied(o, c, member, paste);
    }
    return copies;
  }
  const SmartLineData& L(int32_t n) { return objs[n].line; }
  std::vector<LinkEntry> E(int32_t object) {
    const int32_t r = RecordOf(object);
    return r ? objs[r].entries : std::vector<LinkEntry>{};
  }

  // LinkDocument
  bool GetLine(int32_t line, SmartLineData* out) override {
    auto it = objs.find(line);
    if (it == objs.end() || it->second.kind != Obj::kLine) return false;
    *out = it->second.line;
    return true;
  }
  void SetLine(int32_t line, const SmartLineData& d) override { objs[line].line = d; }
  int32_t Record(int32_t object) override { return objs.count(object) ? RecordOf(object) : 0; }
  std::vector<LinkEntry> Entries(int32_t record) override {
    auto it = objs.find(record);
    if (it == objs.end() || it->second.kind != Obj::kRecord || it->second.badCount) return {};
    return it->second.entries;
  }
  int32_t Owner(int32_t record) override { return objs.count(record) ? objs[record].owner : 0; }
  LongPt Attachment(int32_t object, int code) override {
    if (objs[object].kind == Obj::kLine) {
      const SmartLineData& d = objs[object].line;
      return AttachmentPoint({{d.start.v, d.start.h, d.end.v, d.end.h}, 0}, code);
    }
    return AttachmentPoint({objs[object].rect, 2}, code);
  }
  bool MoveObject(int32_t, Fixed, Fixed) override { return true; }

  // CopyDocument
  int32_t ObjectCount() override { return next; }
  bool IsLink(int32_t object, int16_t subtype) override {
    auto it = objs.find(object);
    if (it == objs.end() || object < 3 || object >= next) return false;
    const bool line = it->second.kind == Obj::kLine, record = it->second.kind == Obj::kRecord;
    if (subtype == kAnySubtype) return line || record;
    return subtype == kSmartLine ? line : subtype == kLinkRecord && record;
  }
  bool RecordConsistent(int32_t record) override { return objs.count(record) && !objs[record].badCount; }
  int32_t ChainLink(int32_t object) override { return objs.count(object) ? objs[object].chain : 0; }
  bool HostCopying() override { return copying; }
  bool GrowTable(size_t bytes) override { return bytes <= growLimit; }
  int32_t Duplicate(int32_t line) override {
    std::vector<std::pair<int32_t, int32_t>> chain;
    const int32_t c = HostCopy(line, &chain);
    copier->LineCopied(c, line);  // during the call, as the host does
    return c;
  }
  bool AddEntry(int32_t object, const LinkEntry& entry) override {
    objs[MakeRecord(object)].entries.push_back(entry);
    return true;
  }
  void SetEntries(int32_t record, const std::vector<LinkEntry>& entries) override {
    objs[record].entries = entries;
    objs[record].badCount = false;
    if (!entries.empty() || copier->scanning()) return;
    for (auto& [n, o] : objs)
      if (o.chain == record) o.chain = objs[record].chain;
    objs.erase(record);
  }
  void SetOwner(int32_t record, int32_t owner) override { objs[record].owner = static_cast<int16_t>(owner); }
  void Message(int number) override { messages.push_back(number); }
  void Beep() override { ++beeps; }
  int32_t Parent(int32_t object) override { return objs.count(object) ? objs[object].parent : 0; }
  void Dispose(int32_t object) override { objs.erase(object); }
  void Unchain(int32_t previous, int32_t member) override {
    objs[previous].chain = objs[member].chain;
    objs[member].chain = 0;
  }
  std::vector<int32_t> Members(int32_t object) override {
    return objs.count(object) && objs[object].kind == Obj::kGroup ? objs[object].members : std::vector<int32_t>{};
  }
};

class LinklineCopy : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();  // the geometry asks the host's rectangle services
    m.copier = &copier;
    a = m.Rect(0, 0);
    b = m.Rect(0, 100);
  }
  Model m;
  Copier copier{&m};
  int32_t a = 0, b = 0;
};

// The copy of both objects and their connector joins the two copies; the sources keep theirs.
TEST_F(LinklineCopy, DuplicatingTwoLinkedObjectsWithTheirConnectorJoinsTheCopies) {
  const int32_t line = m.Connect(a, 5, b, 3, kFixedLength);
  auto copies = m.UserDuplicate({a, b, line});
  ASSERT_TRUE(copier.copyPending());
  copier.FixUp();
  const int32_t ca = copies[a], cb = copies[b], cl = copies[line];
  EXPECT_EQ(m.L(cl).startObject, ca);
  EXPECT_EQ(m.L(cl).endObject, cb);
  EXPECT_EQ(m.L(cl).self, cl);
  EXPECT_EQ(m.L(cl).linkKind, kFixedLength) << "both ends copied: the kind stays";
  ASSERT_EQ(m.E(ca).size(), 1u);
  EXPECT_EQ(m.E(ca)[0].line, cl);
  EXPECT_EQ(m.E(ca)[0].code, 5);
  ASSERT_EQ(m.E(cb).size(), 1u);
  EXPECT_EQ(m.E(cb)[0].line, cl);
  EXPECT_EQ(m.L(line).startObject, a);
  ASSERT_EQ(m.E(a).size(), 1u);
  EXPECT_EQ(m.E(a)[0].line, line);
  EXPECT_FALSE(copier.copyPending());
  EXPECT_TRUE(copier.lines().empty() && copier.objects().empty());
  EXPECT_TRUE(m.messages.empty());
}

// One linked object copied alone: its connectors are duplicated and join the copy to the objects
// that stayed, Basic unless Square; with HV_253 (a paste) the copy carries no connector at all.
TEST_F(LinklineCopy, OneObjectCopiedTakesConnectorsToTheOthersUnlessPasted) {
  for (int16_t kind : {kFixedLength, kSquare}) {
    m = Model{};
    m.copier = &copier;
    a = m.Rect(0, 0), b = m.Rect(0, 100);
    const int32_t line = m.Connect(a, 5, b, 3, kind);
    const int32_t ca = m.UserDuplicate({a})[a];
    copier.FixUp();
    ASSERT_EQ(m.E(ca).size(), 1u) << kind;
    const int32_t cl = m.E(ca)[0].line;
    EXPECT_NE(cl, line);
    EXPECT_EQ(m.L(cl).startObject, ca);
    EXPECT_EQ(m.L(cl).endObject, b);
    EXPECT_EQ(m.L(cl).linkKind, kind == kSquare ? kSquare : kBasic);
    ASSERT_EQ(m.E(b).size(), 2u) << "the uncopied object lists both";
    EXPECT_EQ(m.E(b)[1].line, cl);
    EXPECT_EQ(m.E(b)[1].code, 3);
    EXPECT_EQ(m.E(b)[1].end, 1);
  }
  m = Model{};
  m.copier = &copier;
  a = m.Rect(0, 0), b = m.Rect(0, 100);
  m.Connect(a, 5, b, 3, kBasic);
  const int32_t pasted = m.UserDuplicate({a}, true)[a];
  EXPECT_EQ(copier.copyMode(), 1);
  copier.FixUp();
  EXPECT_EQ(m.RecordOf(pasted), 0) << "no connector, so no record";
  EXPECT_EQ(m.E(b).size(), 1u);
  EXPECT_EQ(copier.copyMode(), 0);

  // A paste that registered nothing leaves no copyMode behind for the next duplicate, which
  // would then lose the connector it must make.
  copier.ChainCopied(a, pasted, a, true);  // a chain member that is no link record
  copier.FixUp();
  const int32_t again = m.UserDuplicate({a})[a];
  copier.FixUp();
  EXPECT_EQ(m.E(again).size(), 1u) << "the duplicate keeps its connector to b";
}

// Only a connector copied: the copy stays on the same two objects.
TEST_F(LinklineCopy, ACopiedConnectorStaysOnTheSameObjects) {
  const int32_t line = m.Connect(a, 5, b, 3, kLocked);
  const int32_t cl = m.UserDuplicate({line})[line];
  copier.FixUp();
  EXPECT_EQ(m.L(cl).startObject, a);
  EXPECT_EQ(m.L(cl).endObject, b);
  EXPECT_EQ(m.L(cl).linkKind, kBasic);
  ASSERT_EQ(m.E(a).size(), 2u);
  EXPECT_EQ(m.E(a)[1].line, cl);
  EXPECT_EQ(m.E(a)[1].end, 0);
  EXPECT_EQ(m.E(b)[1].line, cl);
}

// The tables: nothing enters while the host copies for itself, a repeated new number is refused,
// and a refused growth at the 65th pair shows message 5 and drops only that pair.
TEST_F(LinklineCopy, TablesGrowBy64PairsAndRefuseWhatTheyMust) {
  PairTable t;
  m.copying = true;
  EXPECT_FALSE(t.Insert(&m, 3, 4));
  m.copying = false;
  EXPECT_TRUE(t.Insert(&m, 3, 4));
  EXPECT_FALSE(t.Insert(&m, 5, 4));
  m.growLimit = 64 * 4;
  for (int i = 1; i < 64; ++i) EXPECT_TRUE(t.Insert(&m, 100 + i, 200 + i)) << i;
  EXPECT_TRUE(m.messages.empty());
  EXPECT_FALSE(t.Insert(&m, 400, 500));
  EXPECT_EQ(m.messages, std::vector<int>{kMessageNoMemory});
  EXPECT_EQ(t.pairs().size(), 64u);
  m.growLimit = 128 * 4;
  EXPECT_TRUE(t.Insert(&m, 400, 500));
  EXPECT_EQ(t.NewOf(400), 500);
}

// Deleting an object frees its connectors' ends; deleting a connector removes its entries, and an
// object whose last connector goes loses its record.
TEST_F(LinklineCopy, UnlinkingFreesEndsAndDropsEmptiedRecords) {
  const int32_t c = m.Rect(50, 0);
  const int32_t ab = m.Connect(a, 5, b, 3, kBasic), ac = m.Connect(a, 7, c, 1, kBasic);
  copier.Unlink(m.RecordOf(a), false);
  EXPECT_EQ(m.L(ab).startObject, 0);
  EXPECT_EQ(m.L(ac).startObject, 0);
  EXPECT_EQ(m.L(ab).endObject, b);
  EXPECT_EQ(copier.deletingRecord(), 0) << "restored afterwards";

  m.objs[ac].line.startObject = m.objs[ab].line.startObject = static_cast<int16_t>(a);  // as they were
  copier.Unlink(ac, false);
  EXPECT_EQ(m.RecordOf(c), 0) << "c's only connector is gone";
  ASSERT_EQ(m.E(a).size(), 1u);
  EXPECT_EQ(m.E(a)[0].line, ab);

  // A line whose object's record does not list it is not consistent: left alone, unless asked.
  m.objs[m.RecordOf(b)].entries.clear();
  copier.Unlink(ab, false);
  EXPECT_EQ(m.E(a).size(), 1u);
  copier.Unlink(ab, true);
  EXPECT_EQ(m.RecordOf(a), 0);
}

// While a delete is the host's step, a record whose lines run only between deleted objects
// disposes of those lines (unless a group holds them) instead of freeing them.
TEST_F(LinklineCopy, LinesBetweenDeletedObjectsGoWithThem) {
  struct Doc : Model {
    std::set<int32_t> held;
    bool InDeletedHolder(int32_t o) override { return held.count(o) > 0; }
  } d;
  d.copier = &copier;
  Copier cp(&d);
  d.copier = &cp;
  const int32_t x = d.Rect(0, 0), y = d.Rect(0, 100), z = d.Rect(50, 0);
  const int32_t xy = d.Connect(x, 5, y, 3, kBasic), xz = d.Connect(x, 7, z, 1, kBasic);
  d.held = {x, y};
  cp.Unlink(d.RecordOf(x), false);
  EXPECT_FALSE(d.objs.count(xy));
  ASSERT_TRUE(d.objs.count(xz));
  EXPECT_EQ(d.L(xz).startObject, 0);
}

// The scan: a line whose self is stale and an inconsistent record linked from an object are
// repaired; a record nothing links to stays out of the table, so object 0's chain is never
// rewritten.
TEST_F(LinklineCopy, TheScanLeavesAnOwnerlessRecordOutAndRepairsALinkedOne) {
  Model::Obj r;
  r.kind = Model::Obj::kRecord;
  r.owner = 77;
  r.badCount = true;
  const int32_t lost = m.Add(r);
  copier.Scan();
  EXPECT_TRUE(m.objs.count(lost));
  EXPECT_EQ(m.objs[lost].owner, 77) << "untouched";
  EXPECT_TRUE(m.messages.empty());

  const int32_t held = m.Add(r);
  m.objs[a].chain = held;
  copier.Scan();
  EXPECT_EQ(m.objs[held].owner, a) << "takes the object that links it";
  EXPECT_FALSE(m.objs[held].badCount) << "rewritten with what it could keep";
  EXPECT_EQ(m.objs[a].chain, held) << "kept while scanning, though empty";
  EXPECT_FALSE(copier.scanning());
  EXPECT_EQ(m.beeps, 0);
}

// TM_LINK_DUPLICATE on a group: its connectors become a line (ends kept, in their direction) and a
// Square polygon, arrows and dash kept; no member keeps a record or any of the tool's objects.
TEST_F(LinklineCopy, ConversionMakesPlainLinesAndPolygonsAndEmptiesTheChains) {
  const int32_t c = m.Rect(60, 40);
  const int32_t basic = m.Connect(a, 5, b, 3, kBasic);
  const int32_t square = m.Connect(a, 7, c, 3, kSquare);
  m.objs[square].line.linkValue = SquareFlags(true, false);
  m.objs[basic].line.arrowOn = 1;
  m.objs[basic].line.arrow.record[0] = kArrowAtEnd;
  m.objs[square].line.dashOn = 1;
  Model::Obj g;
  g.kind = Model::Obj::kGroup;
  g.members = {a, b, c, basic, square};
  const int32_t group = m.Add(g);
  std::vector<PlainObject> made;
  int updates = 0;
  auto apply = [&](const PlainObject& p) {
    made.push_back(p);
    m.objs[p.object].kind = Model::Obj::kPlain;
  };
  copier.Convert(group, apply, [&] { ++updates; });
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].object, basic);
  EXPECT_EQ(made[0].kind, OBJ_LINE);
  ASSERT_EQ(made[0].data.size(), 46u);
  LongPt ends[2];
  std::memcpy(ends, made[0].data.data(), 16);
  EXPECT_EQ(ends[1].h, U(100)) << "the end stays the end: ends[1] is on b's left side";
  EXPECT_TRUE(made[0].arrows);
  EXPECT_EQ(made[0].arrow.record[0], kArrowAtEnd);
  EXPECT_FALSE(made[0].dash);
  EXPECT_EQ(made[1].kind, OBJ_POLYGON);
  ASSERT_EQ(made[1].data.size(), 40u);
  int32_t count = 0;
  std::memcpy(&count, made[1].data.data() + 4, 4);
  EXPECT_TRUE(count == 3 || count == 4) << count;
  EXPECT_TRUE(made[1].dash);
  for (int32_t o : {a, b, c}) {
    EXPECT_EQ(m.objs[o].chain, 0) << o;
    EXPECT_EQ(m.RecordOf(o), 0) << o;
  }
  EXPECT_EQ(updates, 1);
  copier.Convert(group, apply, [&] { ++updates; });
  EXPECT_EQ(updates, 1) << "once for the module's life";
}

// A snapshot collects every reachable object once: a group's members, a line's objects, a
// plain object's records and the lines they list.
TEST_F(LinklineCopy, ASnapshotCollectsEveryReachableObjectOnce) {
  const int32_t c = m.Rect(60, 40), far = m.Rect(200, 200);
  const int32_t ab = m.Connect(a, 5, b, 3, kBasic);
  const int32_t cfar = m.Connect(c, 5, far, 3, kBasic);
  Model::Obj g;
  g.kind = Model::Obj::kGroup;
  g.members = {a, c};
  const int32_t group = m.Add(g);
  m.objs[a].parent = m.objs[c].parent = group;
  const std::vector<int32_t> got = CollectSnapshot(&m, a);
  const std::set<int32_t> want{a, group, c, b, ab, cfar, far, m.RecordOf(a), m.RecordOf(b), m.RecordOf(c), m.RecordOf(far)};
  EXPECT_EQ(std::set<int32_t>(got.begin(), got.end()), want);
  EXPECT_EQ(got.size(), want.size()) << "each once";
  EXPECT_EQ(got[0], a);
}

}  // namespace

namespace {

// Objects as the host keeps them, headers and data blocks, for the snapshots.
class HeaderDoc : public CopyDocument {
 public:
  std::map<int32_t, ObjectHeader> headers;
  std::map<int32_t, std::vector<uint8_t>> data;
  int32_t next = 3;
  int failNew = 0;  // > 0: the failNew-th NewObject from now fails

  int32_t Make(uint8_t kind, uint32_t owner = 0, int16_t subtype = 0) {
    ObjectHeader h{};
    h.kind = kind;
    h.owner = owner;
    h.link = subtype;
    headers[next] = h;
    return next++;
  }
  void SetMembers(int32_t group, const std::vector<int32_t>& members) {
    std::vector<uint8_t> b(2 + 2 * members.size());
    b[0] = static_cast<uint8_t>(members.size());
    for (size_t i = 0; i < members.size(); ++i) b[2 + 2 * i] = static_cast<uint8_t>(members[i]);
    data[group] = b;
    for (int32_t m : members) headers[m].parent = static_cast<int16_t>(group);
  }

  ObjectHeader* Header(int32_t object) override { return headers.count(object) ? &headers[object] : nullptr; }
  int32_t NewObject() override {
    if (failNew > 0 && --failNew == 0) return -1;
    headers[next] = ObjectHeader{};
    return next++;
  }
  std::vector<uint8_t> Data(int32_t object) override { return data.count(object) ? data[object] : std::vector<uint8_t>{}; }
  bool SetData(int32_t object, const std::vector<uint8_t>& d) override {
    data[object] = d;
    headers[object].kindLong = static_cast<int32_t>(d.size());
    return true;
  }
  std::vector<int32_t> Members(int32_t object) override {
    std::vector<int32_t> out;
    if (!headers.count(object) || headers[object].kind != OBJ_GROUP || data[object].size() < 2) return out;
    const std::vector<uint8_t>& b = data[object];
    for (size_t i = 0; i < b[0] && 3 + 2 * i < b.size(); ++i) out.push_back(b[2 + 2 * i]);
    return out;
  }
  int32_t Parent(int32_t object) override { return headers.count(object) ? headers[object].parent : 0; }
  void Dispose(int32_t object) override {
    headers.erase(object);
    data.erase(object);
  }
  int32_t ChainLink(int32_t object) override { return headers.count(object) ? headers[object].attachedTo : 0; }
  int32_t ObjectCount() override { return next; }
  bool IsLink(int32_t object, int16_t subtype) override {
    return headers.count(object) && IsLinkHeader(&headers[object], object, next, subtype);
  }
  bool GetLine(int32_t line, SmartLineData* out) override {
    return IsLink(line, kSmartLine) && ReadSmartLine(data[line].data(), data[line].size(), out);
  }
  std::vector<LinkEntry> Entries(int32_t record) override {
    if (!IsLink(record, kLinkRecord)) return {};
    LinkRecordView v = ReadLinkRecord(data[record].data(), data[record].size());
    return v.consistent ? std::vector<LinkEntry>(v.entries, v.entries + v.count) : std::vector<LinkEntry>{};
  }
  int32_t Record(int32_t object) override {
    for (int32_t x = ChainLink(object), steps = 0; x && steps < 100; x = ChainLink(x), ++steps)
      if (IsLink(x, kLinkRecord)) return x;
    return 0;
  }
  // Unused by snapshots.
  void SetLine(int32_t, const SmartLineData&) override {}
  int32_t Owner(int32_t) override { return 0; }
  LongPt Attachment(int32_t, int) override { return {}; }
  bool MoveObject(int32_t, Fixed, Fixed) override { return true; }
  bool RecordConsistent(int32_t) override { return true; }
  int32_t Duplicate(int32_t) override { return -1; }
  bool AddEntry(int32_t, const LinkEntry&) override { return false; }
  void SetEntries(int32_t, const std::vector<LinkEntry>&) override {}
  void SetOwner(int32_t, int32_t) override {}
  void Message(int) override {}
  void Beep() override {}
  void Unchain(int32_t, int32_t) override {}
  void SwapData(int32_t x, int32_t y) override {
    std::swap(data[x], data[y]);
    const int32_t size = headers[x].kindLong;  // packed: no references into the header
    headers[x].kindLong = headers[y].kindLong;
    headers[y].kindLong = size;
  }
};

class LinklineSnapshot : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    // A rectangle and an oval joined by a connector; each has its record on its chain.
    a = d.Make(OBJ_RECT);
    b = d.Make(OBJ_OVAL);
    line = d.Make(kToolKind, kSignature, kSmartLine);
    ra = d.Make(kToolKind, kSignature, kLinkRecord);
    rb = d.Make(kToolKind, kSignature, kLinkRecord);
    d.headers[a].attachedTo = static_cast<int16_t>(ra);
    d.headers[b].attachedTo = static_cast<int16_t>(rb);
    SmartLineData l{};
    l.self = static_cast<int16_t>(line);
    l.startObject = static_cast<int16_t>(a);
    l.endObject = static_cast<int16_t>(b);
    d.data[line].resize(sizeof l);
    std::memcpy(d.data[line].data(), &l, sizeof l);
    auto record = [&](int32_t owner, int16_t end) {
      std::vector<uint8_t> r(10);
      const int16_t words[5] = {1, static_cast<int16_t>(owner), static_cast<int16_t>(line), 4, end};
      std::memcpy(r.data(), words, 10);
      return r;
    };
    d.data[ra] = record(a, 0);
    d.data[rb] = record(b, 1);
  }
  HeaderDoc d;
  int32_t a = 0, b = 0, line = 0, ra = 0, rb = 0;
};

// The holder lists the live objects that have no parent and leaves them where they are; the copy
// has the holder's shape with every object of the tool re-signed, and disposing of it takes
// exactly what it made.
TEST_F(LinklineSnapshot, TheCopyMatchesTheHolderAndIsDisabled) {
  const size_t before = d.headers.size();
  const Snapshot s = TakeSnapshot(&d, a);
  ASSERT_GE(s.holder, 3);
  ASSERT_GE(s.copy, 3);
  EXPECT_EQ(d.headers[s.holder].kind, 4) << "a holder, not a group";
  const std::vector<uint8_t> list = d.data[s.holder];
  ASSERT_EQ(list.size(), 2u + 2 * 3);
  EXPECT_EQ(list[0], 3) << "a, b and the line; the records sit in chains";
  for (int32_t x : {a, b, line}) EXPECT_EQ(d.headers[x].parent, 0) << x;
  d.headers[s.holder].kind = OBJ_GROUP;
  EXPECT_TRUE(SameShape(ShapeOf(&d, s.holder), ShapeOf(&d, s.copy)));
  d.headers[s.holder].kind = 4;
  int disabled = 0;
  for (auto& [n, h] : d.headers) {
    if (n < static_cast<int32_t>(before) + 3) continue;
    const uint32_t owner = h.owner;  // packed
    EXPECT_NE(owner, kSignature) << n << " is a copy: never a live object of the tool";
    disabled += owner == ((static_cast<uint32_t>(kSignatureHigh) << 16) | kDisabledLow);
  }
  EXPECT_EQ(disabled, 3) << "the line and both records";
  EXPECT_EQ(d.headers.size(), before + 1 + 1 + 5);
  DisposeCopy(&d, s.copy);
  d.Dispose(s.holder);
  EXPECT_EQ(d.headers.size(), before);
}

// A failure at any allocation of the snapshot leaves nothing behind.
TEST_F(LinklineSnapshot, AFailedAllocationLeavesNothing) {
  const auto headers = d.headers;
  for (int k = 1;; ++k) {
    d.failNew = k;
    const Snapshot s = TakeSnapshot(&d, a);
    const bool reached = d.failNew == 0;
    d.failNew = 0;
    if (!reached) {
      ASSERT_GE(s.copy, 3) << k;
      break;
    }
    EXPECT_EQ(s.holder, -1) << k;
    EXPECT_EQ(s.copy, -1) << k;
    EXPECT_EQ(d.headers.size(), headers.size()) << "k " << k << ": nothing left";
    ASSERT_LT(k, 50);
  }
}

// Undo exchanges the live objects with the snapshot, byte for byte, and a second exchange (redo)
// brings back what was there; a tree that changed shape is left alone.
TEST_F(LinklineSnapshot, ExchangeRestoresBothStatesByteForByte) {
  auto state = [&] {
    std::vector<std::vector<uint8_t>> out;
    for (int32_t x : {a, b, line, ra, rb}) {
      std::vector<uint8_t> bytes(sizeof(ObjectHeader));
      std::memcpy(bytes.data(), &d.headers[x], sizeof(ObjectHeader));
      bytes.insert(bytes.end(), d.data[x].begin(), d.data[x].end());
      out.push_back(bytes);
    }
    return out;
  };
  for (int32_t x : {a, b, line, ra, rb}) d.headers[x].kindLong = static_cast<int32_t>(d.data[x].size());
  const auto before = state();
  const Snapshot s = TakeSnapshot(&d, a);
  ASSERT_GE(s.copy, 3);
  // The user's change: the rectangle moved, the line let go of it, its record lost the entry.
  d.headers[a].bounds[0] = 40;
  SmartLineData l;
  std::memcpy(&l, d.data[line].data(), sizeof l);
  l.startObject = 0;
  l.start = {U(40), U(40)};
  std::memcpy(d.data[line].data(), &l, sizeof l);
  d.data[ra].resize(4);
  d.data[ra][0] = 0;
  d.headers[ra].kindLong = 4;
  const auto after = state();

  ASSERT_TRUE(ExchangeSnapshot(&d, s));
  EXPECT_EQ(state(), before);
  EXPECT_EQ(d.headers[s.holder].kind, 4);
  ASSERT_TRUE(ExchangeSnapshot(&d, s));
  EXPECT_EQ(state(), after);

  d.headers[b].attachedTo = 0;  // b's record left its chain: the shapes differ
  const auto changed = state();
  EXPECT_FALSE(ExchangeSnapshot(&d, s));
  EXPECT_EQ(state(), changed);
}

}  // namespace

namespace {

// The bracket: a connector just made is recorded at the close whatever the kind; otherwise kind 3
// snapshots an object that holds the tool's objects, 6 and 7 the selection when something was
// copied in the bracket or the selection holds one.
TEST(LinklineUndoBook, TheCloseOfTheBracketSaysWhatToRecord) {
  Model m;
  Copier c(&m);
  m.copier = &c;
  using A = Copier::UndoAction;
  struct Case {
    bool mark, copied;
    int16_t kind;
    bool object, selection;
    A expect;
  } cases[] = {
      {true, false, 6, false, false, A::kRecordCreation}, {false, false, 3, true, false, A::kSnapshotObject},
      {false, false, 3, false, true, A::kNone},           {false, true, 6, false, false, A::kSnapshotSelection},
      {false, false, 7, false, true, A::kSnapshotSelection}, {false, false, 7, false, false, A::kNone},
      {false, true, 4, false, false, A::kNone},
  };
  for (const Case& k : cases) {
    if (k.mark) c.MarkCreation();
    c.Arm();
    if (k.copied) {
      Model::Obj l;
      l.kind = Model::Obj::kLine;
      c.LineCopied(m.Add(l), 3);
    }
    EXPECT_EQ(c.Disarm(k.kind, k.object, k.selection), k.expect) << k.kind;
    EXPECT_FALSE(c.copiedSinceArm());
  }
  c.MarkCreation();
  c.ForgetCreation();
  c.Arm();
  EXPECT_EQ(c.Disarm(6, false, false), A::kNone) << "a forgotten mark records nothing";
}

// Undo of a new connector takes it out of the layer list and redo puts it back, both byte for
// byte; the objects of the list made live get their stacking positions in order.
TEST(LinklineUndoBook, TheLayerListExchangeUndoesAndRedoesACreation) {
  std::vector<int16_t> live{0, 3, 4, 9, 5, 0};
  int16_t count = 5;
  SavedList saved = ListWithout(live, count, 9);
  EXPECT_EQ(saved.count, 4);
  EXPECT_EQ(saved.words, (std::vector<int16_t>{0, 3, 4, 5, 0, 0}));
  const std::vector<int16_t> before = live;
  EXPECT_EQ(ExchangeLists(&live, &count, &saved), (std::vector<int16_t>{3, 4, 5}));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(live, (std::vector<int16_t>{0, 3, 4, 5, 0, 0}));
  EXPECT_EQ(ExchangeLists(&live, &count, &saved), (std::vector<int16_t>{3, 4, 9, 5}));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(live, before);
  // Word 0 and words past the count are never taken for the connector.
  EXPECT_EQ(ListWithout({9, 3, 4, 9}, 3, 9).count, 3);
}

}  // namespace
