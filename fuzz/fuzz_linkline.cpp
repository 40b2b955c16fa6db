// Arbitrary bytes as a document of the connector tool's objects: each object gets a kind, a
// signature, a subtype, an attached-to word (so chains may loop or leave the document) and a
// data block of any length (short link records, counts that do not fit, smart lines with any
// coordinates); groups may hold themselves. Recognition, the chain walks, entry lookup, the hit
// test, attachment points, the constraints, settling and both byte-order conversions run on it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "fuzz_host.h"
#include "host/object.h"
#include "hostapp/host.h"
#include "linkline_geom.h"
#include "linkline_host.h"
#include "linkline_propagate.h"
#include "linkline_records.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_linkline"); }

using Reader = fuzz::ByteReader;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  using namespace linkline;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  Reader in{data, size};
  int objects = 1 + in.Byte() % 24;
  std::vector<ObjectNumber> made;
  for (int i = 0; i < objects; ++i) {
    uint8_t form = in.Byte();
    uint8_t kind = (form & 3) == 0 ? kToolKind : (form & 3) == 1 ? 152 : (form & 3) == 2 ? OBJ_OVAL : OBJ_ROUND_RECT;
    LongRect r{in.Long(), in.Long(), in.Long(), in.Long()};
    ObjectNumber n = host->CreateObject(kind, r);
    if (n <= 0) break;
    ObjectHeader* h = host->Header(n);
    h->owner = form & 4 ? (static_cast<uint32_t>(kSignatureHigh) << 16 | kDisabledLow) : kSignature;
    h->link = static_cast<int16_t>((form >> 3) % 7 - 1);
    h->attachedTo = static_cast<int16_t>(in.Byte() % 32);
    h->param1 = static_cast<int16_t>(in.Byte());
    h->param2 = static_cast<int16_t>(in.Byte());
    size_t len = in.Byte() % 160;
    std::vector<uint8_t> block(len);
    for (auto& b : block) b = in.Byte();
    host->SetObjectData(n, block.data(), block.size());
    made.push_back(n);
  }
  int32_t count = static_cast<int32_t>(host->ObjectCount());
  auto header = [&](int32_t x) -> ObjectHeader* { return x > 0 && x < count ? host->Header(x) : nullptr; };
  auto next = [&](int32_t x) -> int32_t {
    ObjectHeader* h = header(x);
    return h ? h->attachedTo : 0;
  };
  auto isRecord = [&](int32_t x) { return IsLinkHeader(header(x), x, count, kLinkRecord); };

  for (ObjectNumber n : made) {
    int32_t record = FindRecordInChain(n, count, next, isRecord);
    ChainTail(n, count, next);
    if (record) {
      std::vector<uint8_t> b = host->ObjectData(record);
      LinkRecordView v = ReadLinkRecord(b.data(), b.size());
      if (v.consistent) {
        for (int i = 0; i < v.count; ++i) {
          LinkEntry e;
          std::memcpy(&e, v.entries + i, sizeof e);
          if (FindLinkEntry(v, e.line) > i) __builtin_trap();  // the lowest index is answered
        }
      }
      SwapLinkRecord(b.data(), b.size());
    }
    std::vector<uint8_t> b = host->ObjectData(n);
    SmartLineData line{};
    if (ReadSmartLine(b.data(), b.size(), &line)) {
      SwapSmartLine(&line);
      int code = SquareLineCode(line, in.Byte() % 9);
      ElbowPath(line.start, line.end, VerticalStart(line), VerticalStop(line));
      LongPt moved{};
      ConstrainOtherEnd(line.linkKind, line.linkValue, line.end, line.start, line.end, &moved);
      ObjectHeader* h = host->Header(n);
      Target t{host->Bounds(n), h->kind, static_cast<Fixed>(h->param1) << 16, static_cast<Fixed>(h->param2) << 16};
      NeedsPull(AttachmentPoint(t, code), line.end);
    }
  }

  // The hit test over groups made of the chain words: a group holds the objects its chain
  // reaches (itself included when the chain loops back).
  HitSource source;
  source.target = [&](int32_t x, LongRect* r, bool* isLine) {
    if (!header(x)) return false;
    *r = host->Bounds(x);
    *isLine = IsLinkHeader(header(x), x, count, kSmartLine);
    return true;
  };
  source.members = [&](int32_t g) {
    std::vector<int32_t> m;
    ObjectHeader* h = header(g);
    if (!h || (h->param1 & 1) == 0) return m;
    for (int32_t x = h->attachedTo, i = 0; x > 0 && i < 4; x = next(x), ++i) m.push_back(x);
    return m;
  };
  LongPt p{in.Long(), in.Long()};
  Fixed pad = in.Long();
  for (ObjectNumber n : made) HitObject(source, n, p, pad, pad);

  // Propagation over the same objects: lines, records and owners as the bytes made them.
  struct Doc : LinkDocument {
    hostapp::Host* host;
    int32_t count;
    std::function<bool(int32_t, int16_t)> is;
    ChainNext next;
    bool GetLine(int32_t x, SmartLineData* out) override {
      if (!is(x, kSmartLine)) return false;
      std::vector<uint8_t> b = host->ObjectData(x);
      return ReadSmartLine(b.data(), b.size(), out);
    }
    void SetLine(int32_t x, const SmartLineData& d) override { host->SetObjectData(x, &d, sizeof d); }
    int32_t Record(int32_t x) override {
      return FindRecordInChain(x, count, next, [&](int32_t y) { return is(y, kLinkRecord); });
    }
    std::vector<LinkEntry> Entries(int32_t r) override {
      std::vector<LinkEntry> out;
      if (!is(r, kLinkRecord)) return out;
      std::vector<uint8_t> b = host->ObjectData(r);
      LinkRecordView v = ReadLinkRecord(b.data(), b.size());
      if (!v.consistent) return out;
      out.resize(static_cast<size_t>(v.count));
      if (v.count) std::memcpy(out.data(), v.entries, out.size() * sizeof(LinkEntry));
      return out;
    }
    int32_t Owner(int32_t r) override {
      std::vector<uint8_t> b = host->ObjectData(r);
      return ReadLinkRecord(b.data(), b.size()).owner;
    }
    LongPt Attachment(int32_t x, int code) override {
      if (x <= 0 || x >= count) return {};
      return AttachmentPoint({host->Bounds(x), host->Header(x)->kind}, code);
    }
    bool MoveObject(int32_t, Fixed, Fixed) override { return true; }
  } doc;
  doc.host = host;
  doc.count = count;
  doc.is = [&](int32_t x, int16_t subtype) { return IsLinkHeader(header(x), x, count, subtype); };
  doc.next = next;
  Propagator propagator(&doc);
  for (ObjectNumber n : made) {
    propagator.SettleObject(n);
    propagator.PlaceEnd(n, in.Byte() & 1, p, true);
    propagator.MoveLine(n, in.Long(), in.Long());
  }

  // The tool's own readers over the host on the same document: records found through the
  // chains, the object under a point, bounds of lines and records, settling with real moves,
  // and the record edits.
  HostLinkDocument hostDoc;
  Propagator real(&hostDoc);
  ObjectUnder(p);
  for (ObjectNumber n : made) {
    const int16_t o = static_cast<int16_t>(n);
    const int16_t record = FindLinkRecord(o);
    RecordEntries(record);
    ComputeLineBounds(o);
    if (IsLinkObject(o, kLinkRecord)) ComputeRecordBounds(o);
    AttachmentOf(o, in.Byte() % 9);
    real.Open();
    real.SettleObject(n);
    real.Close();
    hostDoc.Finish();
    if (record && (in.Byte() & 1)) RemoveLinkEntry(record, static_cast<int16_t>(in.Byte() % 32), in.Byte() & 1);
  }
  if (!made.empty()) {
    const int16_t first = static_cast<int16_t>(made[0]);
    AttachLineEnd(first, static_cast<int16_t>(made.back()), 0, static_cast<int16_t>(in.Byte() % 9));
    DropLinkRecords(first);
  }
  return 0;
}
