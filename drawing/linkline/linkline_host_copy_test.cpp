// The connector core on the real host: connectors, link records and chains as host objects, the
// user's duplicate, copy and paste and delete through the script at a zoomed, scrolled view, and
// what the host reports to the connector tool's signature (heard by a recorder signed 'OLnk')
// handed to the core as the tool hands it; then the objects are checked.
#include <cstring>
#include <map>

#include "editrec.h"
#include "host/services.h"
#include "hostapp/testing/kit.h"
#include "linkline_test_bytes.h"
#include "linkline_copy.h"
#include "linkline_geom.h"

namespace {

using dxtest::U;
using namespace linkline;

// The document as the host holds it, read and written through the host's services.
class HostDoc : public CopyDocument {
 public:
  Copier* copier = nullptr;
  std::function<void()> drain;  // hands what the recorder heard to the copier
  std::vector<int> messages;

  ObjectHeader* H(int32_t n) { return n >= 3 && n < ObjectCount() ? HostGetObjectHeader(static_cast<int16_t>(n)) : nullptr; }
  std::vector<uint8_t> Bytes(int32_t n) {
    ObjectHeader* h = H(n);
    auto* p = h ? static_cast<const uint8_t*>(HostGetObjectData(static_cast<int16_t>(n))) : nullptr;
    return p && h->kindLong > 0 ? std::vector<uint8_t>(p, p + h->kindLong) : std::vector<uint8_t>{};
  }
  void Write(int32_t n, const std::vector<uint8_t>& b) { HostSetObjectData(static_cast<int16_t>(n), b.data(), static_cast<int32_t>(b.size())); }

  bool GetLine(int32_t line, SmartLineData* out) override {
    std::vector<uint8_t> b = Bytes(line);
    return IsLink(line, kSmartLine) && ReadSmartLine(b.data(), b.size(), out);
  }
  void SetLine(int32_t line, const SmartLineData& d) override {
    std::vector<uint8_t> b(sizeof d);
    std::memcpy(b.data(), &d, sizeof d);
    Write(line, b);
  }
  int32_t Record(int32_t object) override {
    return FindRecordInChain(
        object, ObjectCount(), [&](int32_t x) { return H(x) ? H(x)->attachedTo : 0; },
        [&](int32_t x) { return IsLink(x, kLinkRecord); });
  }
  std::vector<LinkEntry> Entries(int32_t record) override {
    std::vector<uint8_t> b = Bytes(record);
    LinkRecordView v = ReadLinkRecord(b.data(), b.size());
    std::vector<LinkEntry> out(static_cast<size_t>(v.consistent ? v.count : 0));
    if (!out.empty()) std::memcpy(out.data(), v.entries, out.size() * sizeof(LinkEntry));
    return out;
  }
  int32_t Owner(int32_t record) override {
    std::vector<uint8_t> b = Bytes(record);
    return b.size() >= 4 ? ReadLinkRecord(b.data(), b.size()).owner : 0;
  }
  LongPt Attachment(int32_t object, int code) override {
    SmartLineData d;
    if (GetLine(object, &d)) return AttachmentPoint({{d.start.v, d.start.h, d.end.v, d.end.h}, 0}, code);
    LongRect r{};
    HostGetObjectBounds(&r, static_cast<int16_t>(object));
    return AttachmentPoint({r, H(object) ? H(object)->kind : uint8_t{0}}, code);
  }
  bool MoveObject(int32_t object, Fixed dh, Fixed dv) override {
    HostMoveObject(static_cast<int16_t>(object), dh, dv);
    return true;
  }
  int32_t ObjectCount() override { return HostGetValueShort(HV_7); }
  bool IsLink(int32_t object, int16_t subtype) override {
    return IsLinkHeader(H(object), object, ObjectCount(), subtype);
  }
  bool RecordConsistent(int32_t record) override {
    std::vector<uint8_t> b = Bytes(record);
    return ReadLinkRecord(b.data(), b.size()).consistent;
  }
  int32_t ChainLink(int32_t object) override { return H(object) ? H(object)->attachedTo : 0; }
  bool HostCopying() override { return HostGetValueShort(HV_226) != 0; }
  int32_t Duplicate(int32_t line) override {
    const int16_t copy = HostDuplicateObject(static_cast<int16_t>(line));
    drain();  // the host reported the copy to the tool during the call
    return copy;
  }
  void WriteRecord(int32_t record, int16_t owner, const std::vector<LinkEntry>& entries) {
    std::vector<uint8_t> b(4 + 6 * entries.size());
    const LinkRecordHead head{static_cast<int16_t>(entries.size()), owner};
    std::memcpy(b.data(), &head, 4);
    if (!entries.empty()) std::memcpy(b.data() + 4, entries.data(), 6 * entries.size());
    Write(record, b);
  }
  int32_t MakeRecord(int32_t owner) {
    const int16_t r = HostNewObject();
    HostUnlinkObject(r);
    ObjectHeader* h = H(r);
    h->kind = kToolKind;
    h->owner = kSignature;
    h->link = kLinkRecord;
    int32_t tail = owner;
    while (H(tail)->attachedTo) tail = H(tail)->attachedTo;
    H(tail)->attachedTo = r;
    WriteRecord(r, static_cast<int16_t>(owner), {});
    return r;
  }
  bool AddEntry(int32_t object, const LinkEntry& entry) override {
    int32_t r = Record(object);
    if (!r) r = MakeRecord(object);
    std::vector<LinkEntry> e = Entries(r);
    e.push_back(entry);
    WriteRecord(r, static_cast<int16_t>(Owner(r)), e);
    return true;
  }
  void SetEntries(int32_t record, const std::vector<LinkEntry>& entries) override {
    const int32_t owner = Owner(record);
    WriteRecord(record, static_cast<int16_t>(owner), entries);
    if (!entries.empty() || copier->scanning() || copier->deletingRecord() == record) return;
    for (int32_t x = owner; H(x) && x != record; x = H(x)->attachedTo) {
      if (H(x)->attachedTo != record) continue;
      Unchain(x, record);
      HostDisposeObject(static_cast<int16_t>(record));
      return;
    }
  }
  void SetOwner(int32_t record, int32_t owner) override { WriteRecord(record, static_cast<int16_t>(owner), Entries(record)); }
  void Message(int n) override { messages.push_back(n); }
  void Beep() override {}
  bool InDeletedHolder(int32_t object) override {
    if (HostGetValueShort(HV_74) != 4) return false;
    std::vector<uint8_t> b = Bytes(HostGetValueShort(HV_75));
    for (size_t i = 2; i + 1 < b.size(); i += 2)
      if (static_cast<int16_t>(b[i] | b[i + 1] << 8) == object) return true;
    return false;
  }
  int32_t Parent(int32_t object) override { return H(object) ? H(object)->parent : 0; }
  void Dispose(int32_t object) override { HostDisposeObject(static_cast<int16_t>(object)); }
  void Unchain(int32_t previous, int32_t member) override {
    H(previous)->attachedTo = H(member)->attachedTo;
    H(member)->attachedTo = 0;
    H(member)->owner = 0;
  }
  std::vector<int32_t> Members(int32_t object) override {
    std::vector<int32_t> out;
    if (object != kSelectionObject && (!H(object) || H(object)->kind != OBJ_GROUP)) return out;
    const int16_t n = HostGetListItem(static_cast<int16_t>(object), -1);
    for (int16_t i = 0; i < n; ++i) out.push_back(HostGetListItem(static_cast<int16_t>(object), i));
    return out;
  }
  ObjectHeader* Header(int32_t object) override { return H(object); }
  int32_t NewObject() override {
    const int16_t n = HostNewObject();
    if (n > 2) HostUnlinkObject(n);
    return n > 2 ? n : -1;
  }
  std::vector<uint8_t> Data(int32_t object) override { return Bytes(object); }
  bool SetData(int32_t object, const std::vector<uint8_t>& d) override {
    return HostSetObjectData(static_cast<int16_t>(object), d.data(), static_cast<int32_t>(d.size())) > 0;
  }
  void SwapData(int32_t a, int32_t b) override { HostSwapObjectData(static_cast<int16_t>(a), static_cast<int16_t>(b)); }
};

class LinklineHostCopy : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex(kSignature);
    doc_.copier = &copier_;
    doc_.drain = [this] { Drain(); };
    Run("view 2 -10 -20\n");
    a_ = Made("create rect 0 0 40 30");
    b_ = Made("create rect 0 100 40 130");
    // The connector from a's right middle (code 5) to b's left middle (code 3), Fixed Length.
    line_ = host_->CreateObject(kToolKind, LongRect{U(15), U(40), U(15), U(100)});
    ObjectHeader* h = host_->Header(line_);
    h->owner = kSignature;
    h->link = kSmartLine;
    SmartLineData d{};
    d.self = static_cast<int16_t>(line_);
    d.startObject = static_cast<int16_t>(a_);
    d.endObject = static_cast<int16_t>(b_);
    d.start = doc_.Attachment(a_, 5);
    d.end = doc_.Attachment(b_, 3);
    d.linkKind = kFixedLength;
    d.linkValue = Length(d.start, d.end);
    doc_.SetLine(line_, d);
    doc_.AddEntry(a_, {static_cast<int16_t>(line_), 5, 0});
    doc_.AddEntry(b_, {static_cast<int16_t>(line_), 3, 1});
    Send(tool_, editrec::kClearLog);
  }
  ObjectNumber Made(const std::string& line) {
    Run(line + "\n");
    return host_->LayerObjects().back();
  }
  // What the tool does with the messages it heard: the registrations, the unlinking.
  void Drain() {
    auto log = std::make_unique<editrec::Log>();
    Send(tool_, editrec::kGetLog, 0, reinterpret_cast<intptr_t>(log.get()));
    Send(tool_, editrec::kClearLog);
    for (int i = 0; i < log->count; ++i) {
      const editrec::Entry& e = log->entries[i];
      if (e.msg == TM_OBJECT_31) copier_.LineCopied(static_cast<int16_t>(e.lo), static_cast<int16_t>(e.hi));
      if (e.msg == TM_ATTACH_FILL) copier_.ChainCopied(e.attach[0], e.attach[2], e.attach[3], e.hv253 != 0);
      if (e.msg == TM_OBJECT_30) copier_.Unlink(static_cast<int16_t>(e.lo), false);
    }
  }
  // The next mouse move: the fix-up.
  void Settle() {
    Drain();
    if (copier_.copyPending()) copier_.FixUp();
  }
  SmartLineData Line(int32_t n) {
    SmartLineData d{};
    EXPECT_TRUE(doc_.GetLine(n, &d)) << n;
    return d;
  }
  std::vector<int16_t> Lines(int32_t object) {
    std::vector<int16_t> out;
    for (const LinkEntry& e : doc_.Entries(doc_.Record(object))) out.push_back(e.line);
    return out;
  }
  int tool_ = -1;
  HostDoc doc_;
  Copier copier_{&doc_};
  ObjectNumber a_ = 0, b_ = 0, line_ = 0;
};

// Duplicate one linked object: its connector is duplicated and joins the copy to b, Basic now;
// the source keeps its own.
TEST_F(LinklineHostCopy, DuplicatingOneLinkedObjectJoinsItsCopyToTheOther) {
  Run("pick " + std::to_string(a_) + "\nduplicate\n");
  const ObjectNumber copy = host_->Selection().at(0);
  Settle();
  const std::vector<int16_t> lines = Lines(copy);
  ASSERT_EQ(lines.size(), 1u);
  const int16_t joined = lines[0];
  ASSERT_NE(joined, line_);
  EXPECT_EQ(Line(joined).startObject, copy);
  EXPECT_EQ(Line(joined).endObject, b_);
  EXPECT_EQ(Line(joined).self, joined);
  EXPECT_EQ(Line(joined).linkKind, kBasic);
  EXPECT_EQ(Lines(b_), (std::vector<int16_t>{static_cast<int16_t>(line_), joined}));
  EXPECT_EQ(Lines(a_), (std::vector<int16_t>{static_cast<int16_t>(line_)}));
  EXPECT_EQ(Line(line_).startObject, a_);
  EXPECT_TRUE(doc_.messages.empty());
}

// Duplicate both objects and their connector: the copy joins the two copies.
TEST_F(LinklineHostCopy, DuplicatingBothObjectsAndTheConnectorJoinsTheCopies) {
  Run("pick " + std::to_string(a_) + " " + std::to_string(b_) + " " + std::to_string(line_) + "\nduplicate\n");
  const std::vector<ObjectNumber> copies = host_->Selection();
  ASSERT_EQ(copies.size(), 3u);
  Settle();
  EXPECT_EQ(Line(copies[2]).startObject, copies[0]);
  EXPECT_EQ(Line(copies[2]).endObject, copies[1]);
  EXPECT_EQ(Line(copies[2]).linkKind, kFixedLength);
  EXPECT_EQ(Lines(copies[0]), (std::vector<int16_t>{static_cast<int16_t>(copies[2])}));
  EXPECT_EQ(Lines(copies[1]), (std::vector<int16_t>{static_cast<int16_t>(copies[2])}));
  EXPECT_EQ(Lines(a_), (std::vector<int16_t>{static_cast<int16_t>(line_)}));
}

// Copy and paste of one linked object: the paste carries no connector and no link record.
TEST_F(LinklineHostCopy, APastedObjectCarriesNoConnector) {
  Run("pick " + std::to_string(a_) + "\ncopy\npaste\n");
  const ObjectNumber pasted = host_->Selection().at(0);
  Settle();
  EXPECT_EQ(doc_.Record(pasted), 0);
  EXPECT_EQ(host_->LayerObjects().size(), 4u) << "a, b, the line and the paste: no new line";
  EXPECT_EQ(Lines(b_), (std::vector<int16_t>{static_cast<int16_t>(line_)}));
  EXPECT_EQ(copier_.copyMode(), 0);
}

// Delete an object: its connector's end is free; undo brings the object back.
TEST_F(LinklineHostCopy, DeletingAnObjectFreesItsConnectorsEnd) {
  Run("pick " + std::to_string(a_) + "\ndelete\n");
  Settle();
  EXPECT_EQ(Line(line_).startObject, 0);
  EXPECT_EQ(Line(line_).endObject, b_);
  Run("undo\n");
  EXPECT_EQ(host_->LayerObjects().front(), a_);
}

// Only the connector duplicated: the copy joins the same two objects.
TEST_F(LinklineHostCopy, ADuplicatedConnectorStaysOnTheSameObjects) {
  Run("pick " + std::to_string(line_) + "\nduplicate\n");
  const ObjectNumber copy = host_->Selection().at(0);
  Settle();
  EXPECT_EQ(Line(copy).startObject, a_);
  EXPECT_EQ(Line(copy).endObject, b_);
  EXPECT_EQ(Lines(a_), (std::vector<int16_t>{static_cast<int16_t>(line_), static_cast<int16_t>(copy)}));
  EXPECT_EQ(Lines(b_), (std::vector<int16_t>{static_cast<int16_t>(line_), static_cast<int16_t>(copy)}));
}

// Delete the connector: its entries go, and both objects, whose last connector it was, lose
// their records.
TEST_F(LinklineHostCopy, DeletingTheConnectorDropsTheRecords) {
  Run("pick " + std::to_string(line_) + "\ndelete\n");
  Settle();
  EXPECT_EQ(doc_.Record(a_), 0);
  EXPECT_EQ(doc_.Record(b_), 0);
  EXPECT_EQ(host_->Header(a_)->attachedTo, 0);
}

// A paste that carried the connector, its snapshot taken as the operation closes: undo and redo
// exchange the pasted objects with it, both states byte for byte.
TEST_F(LinklineHostCopy, UndoAndRedoOfAPasteRestoreBothStatesByteForByte) {
  Run("pick " + std::to_string(a_) + " " + std::to_string(b_) + " " + std::to_string(line_) + "\ncopy\npaste\n");
  const std::vector<ObjectNumber> pasted = host_->Selection();
  ASSERT_EQ(pasted.size(), 3u);
  const Snapshot s = TakeSnapshot(&doc_, kSelectionObject);
  ASSERT_GE(s.copy, 3);
  auto state = [&] { return linkline_test::ChainBytes(*host_, pasted); };
  const auto before = state();
  Settle();  // the fix-up joins the pasted connector to the pasted objects
  EXPECT_EQ(Line(pasted[2]).startObject, pasted[0]);
  const auto after = state();
  ASSERT_NE(before, after);
  ASSERT_TRUE(ExchangeSnapshot(&doc_, s));
  EXPECT_EQ(state(), before);
  ASSERT_TRUE(ExchangeSnapshot(&doc_, s));
  EXPECT_EQ(state(), after);
  DisposeCopy(&doc_, s.copy);
  HostDisposeObject(static_cast<int16_t>(s.holder));
}

}  // namespace
