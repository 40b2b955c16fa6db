#include "linkline_copy_host.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "host/document.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace linkline {
namespace {

int16_t N(int32_t object) { return static_cast<int16_t>(object); }
const ObjectHeader* Head(int32_t object) { return object > 0 ? HostGetObjectHeader(N(object)) : nullptr; }

// False when the block could not take the entries (nothing is written then). A block of the
// right size is written in place, and one that could not shrink keeps its room: the count says
// how many entries it holds.
bool WriteRecord(int32_t record, int16_t owner, const std::vector<LinkEntry>& entries) {
  const size_t size = 4 + sizeof(LinkEntry) * entries.size();
  const int32_t had = HostGetListPointer(N(record));
  if (had != static_cast<int32_t>(size) && HostResizeObjectData(N(record), static_cast<int32_t>(size)) < 0 &&
      had < static_cast<int32_t>(size))
    return false;
  auto* data = static_cast<uint8_t*>(HostGetObjectData(N(record)));
  if (!data) return false;
  const LinkRecordHead head{static_cast<int16_t>(entries.size()), owner};
  std::memcpy(data, &head, sizeof head);
  if (!entries.empty()) std::memcpy(data + 4, entries.data(), sizeof(LinkEntry) * entries.size());
  return true;
}

std::vector<uint8_t> Bytes(int32_t object) {
  const int32_t n = HostGetListPointer(N(object));
  const auto* p = n > 0 ? static_cast<const uint8_t*>(HostGetObjectData(N(object))) : nullptr;
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{};
}

}  // namespace

void HostCopyDocument::SetLine(int32_t line, const SmartLineData& data) { link_.SetLine(line, data); }

int32_t HostCopyDocument::ObjectCount() {
  const auto* record = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  return record ? DocGet<int16_t>(record, doc::kObjectCount) : 0;
}

bool HostCopyDocument::IsLink(int32_t object, int16_t subtype) {
  return object > 0 && object < ObjectCount() && IsLinkObject(N(object), subtype);
}

bool HostCopyDocument::RecordConsistent(int32_t record) {
  const std::vector<uint8_t> b = Bytes(record);
  return ReadLinkRecord(b.data(), b.size()).consistent;
}

int32_t HostCopyDocument::ChainLink(int32_t object) {
  const ObjectHeader* h = Head(object);
  return h ? h->attachedTo : 0;
}

bool HostCopyDocument::HostCopying() { return HostGetValueShort(HV_226) != 0; }

// The host reports the copy (TM_OBJECT_31) before the call answers: the copier has it then.
int32_t HostCopyDocument::Duplicate(int32_t line) {
  const int16_t copy = HostDuplicateObject(N(line));
  return copy > 2 ? copy : -1;
}

bool HostCopyDocument::AddEntry(int32_t object, const LinkEntry& entry) {
  return AttachLineEnd(N(object), entry.line, entry.end, static_cast<int16_t>(entry.code & 0xFF)) == 0;
}

void HostCopyDocument::SetEntries(int32_t record, const std::vector<LinkEntry>& entries) {
  const int16_t owner = RecordOwner(N(record));
  if (!WriteRecord(record, owner, entries)) {
    Message(kMessageNoMemory);
    return;
  }
  if (!entries.empty() || copier_->scanning() || copier_->deletingRecord() == record) return;
  DropLinkRecords(owner);
}

void HostCopyDocument::SetOwner(int32_t record, int32_t owner) {
  if (!WriteRecord(record, N(owner), RecordEntries(N(record)))) Message(kMessageNoMemory);
}

// A copied line is stacked as a new one is: under the objects it joins.
void HostCopyDocument::Stack(int32_t line) {
  SmartLineData d;
  if (GetLine(line, &d)) StackLine(N(line), d.startObject, d.endObject);
}

void HostCopyDocument::Refresh(const std::vector<int32_t>& objects) {
  for (int32_t x : objects) {
    if (IsLink(x, kSmartLine)) ComputeLineBounds(N(x));
    else if (IsLink(x, kLinkRecord)) ComputeRecordBounds(N(x));
  }
}

void HostCopyDocument::Message(int number) {
  // Records that could not be kept are the host's to hear of too: a duplicate or paste takes
  // its copies back rather than leave them half joined.
  if (number == kMessageNoMemory) {
    recordsFailed = true;
    HostCall807();
  }
  if (show) show(number);
}

void HostCopyDocument::Beep() { MessageBeep(0); }

// While a delete is the host's step the holder (HV_75) lists the deleted objects; an object lies
// in it when it or a group holding it is listed.
bool HostCopyDocument::InDeletedHolder(int32_t object) {
  if (HostGetValueShort(HV_74) != 4) return false;
  const std::vector<uint8_t> b = Bytes(HostGetValueShort(HV_75));
  const int32_t top = TopLevel(N(object));
  for (size_t i = 2; i + 1 < b.size(); i += 2) {
    int16_t listed;
    std::memcpy(&listed, b.data() + i, 2);
    if (listed == object || listed == top) return true;
  }
  return false;
}

int32_t HostCopyDocument::Parent(int32_t object) {
  const ObjectHeader* h = Head(object);
  return h ? h->parent : 0;
}

void HostCopyDocument::Dispose(int32_t object) { HostDisposeObject(N(object)); }

void HostCopyDocument::Unchain(int32_t previous, int32_t member) {
  HostSetObjectLink(N(previous), HostGetObjectLink(N(member)));
  HostSetObjectLink(N(member), 0);
  if (ObjectHeader* h = HostGetObjectHeader(N(member))) h->owner = 0;
}

std::vector<int32_t> HostCopyDocument::Members(int32_t object) {
  std::vector<int32_t> out;
  const ObjectHeader* h = Head(object);
  if (object != kSelectionObject && (!h || h->kind != OBJ_GROUP)) return out;  // the selection lists too
  const int16_t n = HostGetListItem(N(object), -1);
  for (int16_t i = 0; i < n; ++i) out.push_back(HostGetListItem(N(object), i));
  return out;
}

ObjectHeader* HostCopyDocument::Header(int32_t object) {
  return object > 0 && object < ObjectCount() ? HostGetObjectHeader(N(object)) : nullptr;
}

int32_t HostCopyDocument::NewObject() {
  const int16_t n = HostNewObject();
  if (n <= 2) return -1;
  HostUnlinkObject(n);
  return n;
}

std::vector<uint8_t> HostCopyDocument::Data(int32_t object) { return Bytes(object); }

bool HostCopyDocument::SetData(int32_t object, const std::vector<uint8_t>& data) {
  return HostSetObjectData(N(object), data.data(), static_cast<int32_t>(data.size())) > 0;
}

void HostCopyDocument::SwapData(int32_t a, int32_t b) { HostSwapObjectData(N(a), N(b)); }

// ---- conversion (TM_LINK_DUPLICATE)

namespace {

// A connector becomes the plain line or polygon the copier made of it, keeping arrows and dash.
void ApplyPlain(const PlainObject& p) {
  const int16_t object = N(p.object);
  DashRecord dash{};
  const bool dashed = HostObjectHasDash(object) != 0;
  if (dashed) HostGetObjectDash(object, &dash);
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return;
  h->param2 = 0;  // words +28 and +30: the tool's setting and subtype
  h->link = 0;
  if (HostSetObjectDataSize(object, static_cast<int32_t>(p.data.size()), 0) < 0) return;
  auto* data = static_cast<uint8_t*>(HostGetObjectData(object));
  if (!data) return;
  std::memcpy(data, p.data.data(), p.data.size());
  h = HostGetObjectHeader(object);
  h->kind = p.kind;
  if (p.kind == OBJ_POLYGON) {
    h->fillPattern = 0;
    HostObjectChanged(object);
  } else {
    HostObjectKindChanged(object);
  }
  LongRect bounds{};
  HostGetObjectBounds(&bounds, object);
  RECT window{};
  HostDocRectToWindow(&bounds, &window);
  InflateRect(&window, 3, 3);
  HostInvalidateWindowRect(&window);
  if (p.arrows) {
    HostSetObjectArrowheads(object, p.arrow.record);
  } else if (p.kind == OBJ_LINE) {
    // A plain line takes the document's current head record and its line words.
    const auto* record = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_DOCUMENT));
    data = static_cast<uint8_t*>(HostGetObjectData(object));
    if (record && data && p.data.size() >= 42) {
      const int16_t current = DocGet<int16_t>(record, 112);
      if (current >= 0 && current < 6) std::memcpy(data + 16, record + 1184 + 30 * current, 30);
      std::memcpy(data + 38, record + 1024, 2);
      data[40] = record[1026];
      data[41] = record[1028];
    }
  }
  if (dashed) HostSetObjectDash(object, &dash);
}

}  // namespace

// ---- the messages

namespace {

constexpr uint32_t kToolSignature = kSignature;
constexpr int16_t kSnapshotStep = 2;
constexpr int kMessageUndoFailed = 7;

// The host's undo record (HV_206): +4 the layer, +8 a count, +12 the kind.
uint8_t* UndoRecord() { return reinterpret_cast<uint8_t*>(HostGetValueLong(HV_206)); }
int16_t UndoKind() {
  const uint8_t* r = UndoRecord();
  return r ? DocGet<int16_t>(r, 12) : 0;
}

// A host that ends at the process's exit still sends its last messages after this module's
// static destructors have run: once the state is gone the messages are left to the tool's
// other handlers (the flag is a plain value, valid until the module is unloaded).
bool g_stateGone = false;

struct CopyState {
  Copier copier{&doc};
  HostCopyDocument doc{&copier};
  int16_t created = 0;  // the connector the creation mark is for
  bool rescanPending = false;  // a copy the fix-up cannot join up (a copied group tracker): scan at the next draw
  ~CopyState() { g_stateGone = true; }
};

CopyState* State() {
  if (g_stateGone) return nullptr;
  static CopyState s;
  return &s;
}

constexpr int16_t kListStep = 1;
constexpr int16_t kCreationStep = 60;
constexpr int16_t kFailedStep = -1;

uint8_t* Document() { return reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT)); }

// The current layer's record in the layer table, or null.
uint8_t* CurrentLayerRecord() {
  uint8_t* d = Document();
  if (!d) return nullptr;
  const HostHandle table = DocGet<uint32_t>(d, doc::kLayerTable);
  const int16_t layer = DocGet<int16_t>(d, doc::kCurrentLayer);
  auto* base = static_cast<uint8_t*>(HostLockHandle(table));
  if (!base || layer < 0 || (layer + 1) * static_cast<int32_t>(sizeof(LayerRecord)) > HostGetHandleSize(table)) return nullptr;
  return base + layer * sizeof(LayerRecord);
}

std::vector<int16_t> Words(HostHandle h) {
  std::vector<int16_t> out(static_cast<size_t>(std::max<int32_t>(HostGetHandleSize(h), 0)) / 2);
  if (const void* p = HostLockHandle(h); p && !out.empty()) std::memcpy(out.data(), p, out.size() * 2);
  return out;
}

// Writes the words into the block, grown to hold them when needed; false when it cannot grow.
bool PutWords(HostHandle* h, const std::vector<int16_t>& words) {
  if (HostGetHandleSize(*h) < static_cast<int32_t>(words.size() * 2)) {
    HostSetHandleSize(h, static_cast<int32_t>(words.size() * 2));
    if (HostMemError() != 0) return false;
  }
  if (void* p = HostLockHandle(*h); p && !words.empty()) std::memcpy(p, words.data(), words.size() * 2);
  return true;
}

void LeaveRecords(int16_t line);

// The creation of a connector becomes the undo step of kind 1: the layer's list without it in
// the document's undo block, its count at +8.
void RecordCreation(CopyState& s) {
  const int16_t line = s.created;
  s.created = 0;
  HostStoreLayer(HostGetValueShort(HV_5));
  HostRestoreCursor();
  HostBeginToolUndo(kToolSignature);
  uint8_t* r = UndoRecord();
  uint8_t* d = Document();
  uint8_t* layer = CurrentLayerRecord();
  if (!r || !d || !layer) return;
  DocSet<int16_t>(r, 12, kListStep);
  DocSet<int32_t>(r, 4, HostGetValueShort(HV_5));
  const HostHandle list = DocGet<uint32_t>(layer, 0);
  HostHandle undo = DocGet<uint32_t>(d, doc::kUndo);
  const SavedList saved = ListWithout(Words(list), HostGetValueShort(HV_61), line);
  if (!undo || !PutWords(&undo, saved.words)) {
    HostRestoreCursor();
    DocSet<int16_t>(r, 12, kFailedStep);
    HostSetValueShort(HV_69, 0);
    HostSetValueShort(HV_74, -1);
    // A connector whose creation could not be made undoable is not kept (its objects' records
    // let go of it first), and the user hears that memory ran short.
    LeaveRecords(line);
    HostChangeObjectKind(line, 4);
    HostDisposeObject(line);
    s.doc.Message(kMessageNoMemory);
    return;
  }
  DocSet<uint32_t>(d, doc::kUndo, undo);
  DocSet<int16_t>(r, 8, saved.count);
  HostSetValueShort(HV_166, line);
  HostSetValueShort(HV_165, 0);
}

// A connector the undo of its creation takes out of the drawing leaves its objects' records, and
// the redo that brings it back puts it in them again, so that an end names an object exactly
// while that object's record lists the line (a record listing a line out of the drawing would
// move it unseen, and keep its number after the step forgets and disposes of it).
void LeaveRecords(int16_t line) {
  SmartLineData d{};
  if (!GetLineData(line, &d)) return;
  for (int16_t object : {d.startObject, d.endObject}) {
    if (object <= 2) continue;
    if (const int16_t record = FindLinkRecord(object)) RemoveLinkEntry(record, line);
  }
}

// The entry's code is the attachment point the end lies on (nothing moved the objects since the
// undo: any undoable step in between forgets this one).
int16_t CodeAt(int16_t object, const LongPt& p) {
  int16_t best = 4;
  long double nearest = -1;
  for (int16_t code = 0; code < 9; ++code) {
    const LongPt a = AttachmentOf(object, code);
    const long double dv = static_cast<long double>(a.v) - p.v, dh = static_cast<long double>(a.h) - p.h;
    const long double d2 = dv * dv + dh * dh;
    if (nearest < 0 || d2 < nearest) nearest = d2, best = code;
  }
  return best;
}

void JoinRecords(int16_t line, void (*message)(int)) {
  SmartLineData d{};
  if (!GetLineData(line, &d)) return;
  bool freed = false;
  for (int16_t end = 0; end < 2; ++end) {
    int16_t& object = end == 0 ? d.startObject : d.endObject;
    if (object <= 2) continue;
    if (AttachLineEnd(object, line, end, CodeAt(object, end == 0 ? d.start : d.end)) != 0) {
      object = 0;  // no room for the entry: the end is free rather than dangling
      freed = true;
    }
  }
  if (!freed) return;
  PutLineData(line, d);
  if (message) message(kMessageNoMemory);
}

bool InDrawing(int16_t object) {
  return HostGetObjectHeader(object) && (HostGetObjectPosition(object) != 0 || HostGetObjectParent(object) != 0);
}

// Undo and redo of a new connector: the layer's list and the saved one change places.
void UndoCreation(void (*message)(int)) {
  uint8_t* r = UndoRecord();
  uint8_t* d = Document();
  if (!r || !d) return;
  HostDeselectAll();
  const int16_t previous = HostGetValueShort(HV_5);
  HostStoreLayer(previous);
  const int16_t recorded = static_cast<int16_t>(DocGet<int32_t>(r, 4));
  if (recorded != previous) HostSelectLayer(recorded);
  uint8_t* layer = CurrentLayerRecord();
  HostHandle undo = DocGet<uint32_t>(d, doc::kUndo);
  if (!layer || !undo) return;
  HostHandle list = DocGet<uint32_t>(layer, 0);
  std::vector<int16_t> live = Words(list);
  int16_t count = HostGetValueShort(HV_61);
  SavedList saved{Words(undo), DocGet<int16_t>(r, 8)};
  ExchangeLists(&live, &count, &saved);
  if (!PutWords(&list, live) || !PutWords(&undo, saved.words)) return;
  if ((layer = CurrentLayerRecord()) != nullptr) DocSet<uint32_t>(layer, 0, list);
  DocSet<uint32_t>(d, doc::kUndo, undo);
  HostSetValueShort(HV_61, count);
  DocSet<int16_t>(r, 8, saved.count);
  const int16_t a = HostGetValueShort(HV_165), b = HostGetValueShort(HV_166);
  HostSetValueShort(HV_165, b);
  HostSetValueShort(HV_166, a);
  if (b > 2) LeaveRecords(b);
  if (a > 2) JoinRecords(a, message);
  if (recorded != previous) HostSelectLayer(previous);
  const int16_t changed = b ? b : a;
  if (changed > 2) {
    HostBeginObjectChange(changed);
    HostEndObjectChange(changed);
  }
}

}  // namespace

void Rejoin(int16_t object, void (*message)(int)) {
  if (IsLinkObject(object, kLinkRecord)) {
    const int16_t owner = RecordOwner(object);
    if (owner <= 0) return;
    const std::vector<LinkEntry> entries = RecordEntries(object);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      SmartLineData d{};
      const bool live = IsLinkObject(it->line, kSmartLine) && InDrawing(it->line) && GetLineData(it->line, &d);
      int16_t& named = it->end == 0 ? d.startObject : d.endObject;
      if (live && named == owner) continue;
      if (live && named == 0) {
        named = owner;
        PutLineData(it->line, d);
        continue;
      }
      RemoveLinkEntry(object, it->line);
      if (!IsLinkObject(object, kLinkRecord)) return;  // emptied: it left the chain and went
    }
    return;
  }
  SmartLineData d{};
  if (!IsLinkObject(object, kSmartLine) || !InDrawing(object) || !GetLineData(object, &d)) return;
  bool changed = false, freed = false;
  for (int16_t end = 0; end < 2; ++end) {
    int16_t& target = end == 0 ? d.startObject : d.endObject;
    if (target <= 2) continue;
    if (!InDrawing(target)) {
      target = 0;
      changed = true;
      continue;
    }
    bool listed = false;
    for (const LinkEntry& e : RecordEntries(FindLinkRecord(target))) listed = listed || (e.line == object && e.end == end);
    if (listed) continue;
    if (AttachLineEnd(target, object, end, CodeAt(target, end == 0 ? d.start : d.end)) != 0) {
      target = 0;
      changed = freed = true;
    }
  }
  if (changed) PutLineData(object, d);
  if (freed && message) message(kMessageNoMemory);
}

void RequestScan() {
  if (CopyState* s = State()) s->rescanPending = true;
}

void MarkCreation(int16_t line) {
  CopyState* s = State();
  if (!s) return;
  s->copier.MarkCreation();
  s->created = line;
}

bool CopyMessage(int32_t msg, ToolParams* pb, int32_t* result, void (*message)(int)) {
  CopyState* state = State();
  if (!state) return false;
  CopyState& s = *state;
  s.doc.show = message;
  switch (msg) {
    case TM_OBJECT_31:
      s.copier.LineCopied(msgArgLo(pb), static_cast<int16_t>((pb->msgArg >> 16) & 0xFFFF));
      return true;
    case TM_ATTACH_FILL: {
      if (!pb->msgArg) return true;
      int16_t words[4];
      std::memcpy(words, reinterpret_cast<const void*>(pb->msgArg), sizeof words);
      s.copier.ChainCopied(words[0], words[2], words[3], HostGetValueShort(HV_253) != 0);
      return true;
    }
    case TM_OBJECT_30:
      s.copier.Unlink(msgArgLo(pb), HostGetValueShort(HV_69) == 5);
      s.doc.Finish();
      return true;
    case TM_NOTIFY_157:
      s.doc.recordsFailed = false;
      s.copier.Arm();
      return true;
    case TM_NOTIFY_158: {
      const int16_t kind = HostGetValueShort(HV_74);
      // The copies of a duplicate or paste are joined up as the operation closes, not at the
      // next mouse move: a copied connector alone is in its objects' records and stacked under
      // them before the user's next action (a grab on a box would otherwise take the copy,
      // still in front, and drag both boxes).
      if ((kind == 6 || kind == 7) && s.copier.copyPending() && !s.copier.scanning()) {
        s.copier.FixUp();
        s.doc.Finish();
      }
      const int16_t changed = HostGetValueShort(HV_243);
      const auto action = s.copier.Disarm(kind, kind == 3 && HoldsLinkObject(&s.doc, changed),
                                          (kind == 6 || kind == 7) && HoldsLinkObject(&s.doc, kSelectionObject));
      // Copies whose records could not be kept are taken back by the host: no undo of them.
      if ((kind == 6 || kind == 7) && s.doc.recordsFailed) return true;
      if (action == Copier::UndoAction::kRecordCreation) {
        if (s.created > 2 && s.doc.Header(s.created)) RecordCreation(s);
        return true;
      }
      if (action != Copier::UndoAction::kSnapshotObject && action != Copier::UndoAction::kSnapshotSelection) return true;
      const Snapshot snap = TakeSnapshot(&s.doc, action == Copier::UndoAction::kSnapshotObject ? changed : kSelectionObject);
      if (snap.copy < 3) return true;
      HostBeginToolUndo(kToolSignature);
      HostSetValueShort(HV_75, N(snap.copy));
      if (uint8_t* r = UndoRecord()) {
        DocSet<int32_t>(r, 4, HostGetValueShort(HV_5));
        DocSet<int16_t>(r, 12, kSnapshotStep);
      }
      HostSetValueShort(HV_166, 0);
      HostSetValueShort(HV_165, N(snap.holder));
      return true;
    }
    case TM_UNDO: {
      if (UndoKind() == kListStep) {
        UndoCreation(message);
        return true;
      }
      if (UndoKind() != kSnapshotStep) return false;  // the tool's own steps
      HostDeselectAll();
      const Snapshot snap{HostGetValueShort(HV_165), HostGetValueShort(HV_75)};
      if (!ExchangeSnapshot(&s.doc, snap)) {
        if (message) message(kMessageUndoFailed);
        HostRestoreCursor();
        return true;
      }
      HostUpdateObjectBounds(N(snap.copy));
      HostUpdateObjectBounds(N(snap.holder));
      HostBeginObjectChange(N(snap.copy));
      HostEndObjectChange(N(snap.holder));
      return true;
    }
    case TM_FORGET_UNDO: {
      s.copier.ForgetCreation();
      if (UndoKind() == kCreationStep) HostSetValueShort(HV_69, 5);
      if (UndoKind() == kListStep) {
        // A connector the step had taken out of the layer goes with the step.
        const int16_t out = HostGetValueShort(HV_165);
        if (out > 2 && s.doc.Header(out) && HostGetObjectPosition(out) == 0) HostDisposeObject(out);
        if (uint8_t* r = UndoRecord()) DocSet<int16_t>(r, 12, 0);
        return true;
      }
      if (UndoKind() != kSnapshotStep) return true;
      const int16_t copy = HostGetValueShort(HV_75), holder = HostGetValueShort(HV_165);
      if (copy > 2) DisposeCopy(&s.doc, copy);
      // The holder is only the frame of the snapshot: it goes with it.
      if (holder > 2 && s.doc.Header(holder)) HostDisposeObject(holder);
      HostSetValueShort(HV_75, -1);
      if (uint8_t* r = UndoRecord()) DocSet<int16_t>(r, 12, 0);
      return true;
    }
    case TM_LINK_DUPLICATE:
      s.copier.Convert(msgArgLo(pb), &ApplyPlain, [] { HostUpdateDocument(); });
      s.doc.Finish();
      return true;
    case TM_CURSOR:
    case TM_OPEN_OBJECT:
    case TM_TRACK_RESHAPE:
    case TM_DRAW_OUTLINE:
    case TM_DUPLICATED:  // re-routing a copied record must find it fixed up first
      if (msg == TM_DRAW_OUTLINE && s.rescanPending && !s.copier.scanning()) {
        s.rescanPending = false;
        s.copier.Scan();
        s.doc.Finish();
      }
      if (s.copier.copyPending() && !s.copier.scanning()) {
        s.copier.FixUp();
        s.doc.Finish();
      }
      return false;
    default:
      return false;
  }
}

}  // namespace linkline
