// The user's copy, paste, duplicate and delete; the steps they are for undo are host_steps.cpp's.
//
// Tools keep their own objects right through these by what the host tells them, in this order
// (docs/host.md "Copies, deletes and their notifications"):
//   TM_NOTIFY_157 to every tool, HV_74 the operation's kind;
//   per copy: TM_OBJECT_31 (lo the copy, hi its source) to the owner of every copied tool object
//     outside an attachment chain, TM_ATTACH_FILL to the owner of every copied chain member;
//   the copies selected; TM_DUPLICATED (lo member copy, hi carrier copy) with HV_218 = 1;
//   per deleted tool object (the objects, their members, what they carry, their chains):
//     TM_OBJECT_30 before the objects leave the layer;
//   TM_NOTIFY_158 to every tool.
#include "edit_commands.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <set>

#include "bind.h"
#include "docrec.h"
#include "host/dialogbind.h"
#include "host/object.h"
#include "host/tool.h"
#include "host/values.h"
#include "host_steps.h"
#include "io_driver.h"

namespace hostapp {
namespace {

using S = Host::State;

#pragma pack(push, 1)
// TM_ATTACH_FILL's record: the source carrier (word +0), the copy carrier (+4), the copied
// chain member (+6).
struct AttachRecord {
  int16_t sourceCarrier;
  int16_t unused;
  int16_t copyCarrier;
  int16_t member;
};
#pragma pack(pop)
static_assert(sizeof(AttachRecord) == 8);

void NotifyEveryTool(S& s, int32_t msg, intptr_t arg = 0) {
  for (size_t i = 0; i < s.tools.size(); ++i) {
    if (!s.tools[i].quit) SendToTool(s, static_cast<int>(i), msg, arg, 0);
  }
}

// The owner of a tool object (152, set aside while drawn, counts too), -1 for other objects and
// owners not loaded.
int OwnerOf(S& s, int16_t object) { return ObjectOwnerTool(s, object); }

// What one deep copy reports, gathered while it is made and sent after it.
struct CopyReport {
  std::vector<std::pair<int16_t, int16_t>> tops;  // copy, source: tool objects outside chains
  std::vector<AttachRecord> attached;             // copied chain members that are tool objects
  std::vector<DuplicatePair> pairs;               // every copied chain member
};

// A deep copy of `object`. `origin`, when given, names the object each original was itself copied
// from (a paste reports the objects the clipboard was copied from, so that a tool finds the
// numbers its own data holds).
int16_t CopyReported(S& s, int16_t object, bool link, const std::map<int16_t, int16_t>* origin, CopyReport* report) {
  std::vector<DuplicatePair> pairs;
  std::map<int16_t, int16_t> copies;
  const int16_t copy = DuplicateObject(s, object, link, &pairs, &copies);
  if (copy < 0) return -1;
  auto source = [&](int16_t original) {
    if (!origin) return original;
    auto it = origin->find(original);
    return it == origin->end() ? original : it->second;
  };
  std::map<int16_t, int16_t> sourceOf;  // copy -> source, in the order the numbers run
  for (const auto& [original, c] : copies) sourceOf[c] = source(original);
  std::set<int16_t> inChain;
  for (const DuplicatePair& p : pairs) inChain.insert(p.member);
  for (const DuplicatePair& p : pairs) {
    if (OwnerOf(s, p.member) < 0) continue;
    report->attached.push_back(AttachRecord{sourceOf[p.owner], 0, p.owner, p.member});
  }
  for (const auto& [c, src] : sourceOf) {
    if (!inChain.count(c) && OwnerOf(s, c) >= 0) report->tops.emplace_back(c, src);
  }
  report->pairs.insert(report->pairs.end(), pairs.begin(), pairs.end());
  return copy;
}

void SendCopied(S& s, const CopyReport& r, size_t fromTop, size_t fromAttached, size_t toTop = SIZE_MAX,
                size_t toAttached = SIZE_MAX) {
  for (size_t i = fromTop; i < std::min(toTop, r.tops.size()); ++i) {
    const int owner = OwnerOf(s, r.tops[i].first);
    if (owner >= 0) {
      SendToTool(s, owner, TM_OBJECT_31,
                 MakeMsgArg(static_cast<uint16_t>(r.tops[i].first), static_cast<uint16_t>(r.tops[i].second)), 0);
    }
  }
  for (size_t i = fromAttached; i < std::min(toAttached, r.attached.size()); ++i) {
    AttachRecord record = r.attached[i];
    const int owner = OwnerOf(s, record.member);
    if (owner >= 0) SendToTool(s, owner, TM_ATTACH_FILL, reinterpret_cast<intptr_t>(&record), 0);
  }
}

void SendDuplicated(S& s, const std::vector<DuplicatePair>& pairs) {
  WriteValue(s, HV_218, 1);
  for (const DuplicatePair& p : pairs) {
    const int owner = OwnerOf(s, p.member);
    if (owner >= 0) {
      SendToTool(s, owner, TM_DUPLICATED, MakeMsgArg(static_cast<uint16_t>(p.member), static_cast<uint16_t>(p.owner)), 0);
    }
  }
  WriteValue(s, HV_218, 0);
}

// The copies made so far go, with every number and count they took: a duplicate or paste that
// cannot be completed leaves the document as it was. Once tools have heard of the copies, what
// they made for them goes as well (every object that was not there before: connectors they
// duplicated, records they started on uncopied objects), each tool object among them heard of
// first as of a delete (TM_OBJECT_30), so that what the tools entered elsewhere for them (a
// copied connector's entry in an uncopied box's record) goes too.
void TakeBackCopies(S& s, const std::vector<int16_t>& copies, const std::set<int16_t>* before, int16_t next,
                    int16_t lowest, int16_t bound) {
  std::vector<int16_t> made = copies;
  if (before) {
    made.clear();
    for (const auto& [n, o] : s.objects)
      if (n > kSelectionObject && !before->count(n)) made.push_back(n);
    for (int16_t t : made) {
      HostObject* o = FindObject(s, t);
      const int owner = o && o->header->kind % 100 == OBJ_TOOL ? OwnerOf(s, t) : -1;
      if (owner >= 0) SendToTool(s, owner, TM_OBJECT_30, MakeMsgArg(static_cast<uint16_t>(t), 0), 0);
    }
    SelectAsUser(s, {});
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it) DisposeObject(s, *it);
  s.nextObject = next;
  s.lowestFree = lowest;
  doc::Put<int16_t>(s.Record(), doc::kObjectCount, bound);
  s.memError = mem::kMemFullErr;
}

// Copies each object (duplicate: the selection; paste: the clipboard) inside the operation's
// bracket; the copies are selected. All of them or none: every copy is made before any tool
// hears of one, and a copy that cannot be made, or a tool that could not keep its records for
// them (HostCall807), takes every copy back. False then, with `failed` the object whose copy
// failed (0 when a tool's records did).
bool CopyObjects(S& s, const std::vector<int16_t>& objects, int16_t kind, const std::map<int16_t, int16_t>* origin,
                 std::vector<int16_t>* copies, int16_t* failed) {
  std::string why;
  const int16_t next = s.nextObject, lowest = s.lowestFree, bound = doc::Get<int16_t>(s.Record(), doc::kObjectCount);
  std::set<int16_t> before;
  for (const auto& [n, o] : s.objects) before.insert(n);
  CopyReport report;
  std::vector<std::array<size_t, 2>> marks;  // where each copy's reports begin
  for (int16_t m : objects) {
    marks.push_back({report.tops.size(), report.attached.size()});
    const int16_t copy = CopyReported(s, m, true, origin, &report);
    if (copy < 0) {
      *failed = m;
      TakeBackCopies(s, *copies, nullptr, next, lowest, bound);
      copies->clear();
      return false;
    }
    copies->push_back(copy);
  }
  marks.push_back({report.tops.size(), report.attached.size()});
  // A plain copy of a linked text frame is a free text: the text utilities strip its link.
  std::set<int16_t> seen;
  std::vector<int16_t> copied;
  for (int16_t c : *copies) CollectTree(s, c, seen, &copied);
  NotifyFramesCopied(s, copied);
  // The copies are all there: now the step before is forgotten and the creation step begins.
  BeginHostStep(s, HostStepKind::kCreate, 0, &why);
  // A duplicate keeps copies of the originals' whole chains with its step, for its undo.
  const bool chains = kind == kUndoKindDuplicate && HostStepOpen(s, HostStepKind::kCreate);
  if (chains) s.hostStep.chainSnapshots = SnapshotChains(s, objects, kChainKindDuplicate);
  WriteValue(s, HV_74, kind);
  WriteValue(s, HV_253, kind == kUndoKindPaste ? 1 : 0);
  s.toolRecordsFailed = false;
  NotifyEveryTool(s, TM_NOTIFY_157);
  for (size_t i = 0; i + 1 < marks.size(); ++i) SendCopied(s, report, marks[i][0], marks[i][1], marks[i + 1][0], marks[i + 1][1]);
  SelectAsUser(s, *copies);
  SendDuplicated(s, report.pairs);
  NotifyEveryTool(s, TM_NOTIFY_158);
  WriteValue(s, HV_253, 0);
  if (chains) NotifyOperationDone(s);
  if (!s.toolRecordsFailed) return true;
  s.toolRecordsFailed = false;
  *failed = 0;
  TakeBackCopies(s, *copies, &before, next, lowest, bound);
  copies->clear();
  return false;
}

}  // namespace

void BracketNewObject(S& s) {
  WriteValue(s, HV_74, kUndoKindDrawn);
  NotifyEveryTool(s, TM_NOTIFY_157);
  NotifyEveryTool(s, TM_NOTIFY_158);
}

namespace {

bool Delete(S& s, const std::vector<int16_t>& selected, std::string* error) {
  // The holder is made before the previous step is forgotten: a delete that cannot keep its
  // objects deletes nothing and leaves the step before as it was.
  if (!BeginHostStep(s, HostStepKind::kDelete, selected.size(), error)) {
    *error = "cannot delete: " + *error;
    return false;
  }
  Host::State::HostStep& step = s.hostStep;
  WriteMemberList(s, step.holder, selected);  // room was made for them: in place
  for (const auto& placed : PlacesIn(s, step.layer, selected)) step.placed.push_back(placed);
  std::sort(step.placed.begin(), step.placed.end(), [](auto& a, auto& b) { return a.second < b.second; });
  step.chainSnapshots = SnapshotChains(s, selected);
  TakeOutOfLayer(s, selected);
  return true;
}

}  // namespace

void CollectTree(S& s, int16_t object, std::set<int16_t>& seen, std::vector<int16_t>* out, int depth) {
  HostObject* o = FindObject(s, object);
  if (!o || object < 3 || depth > 64 || !seen.insert(object).second) return;
  out->push_back(object);
  const ObjectHeader h = *o->header;
  if (h.kind == OBJ_GROUP) {
    for (int16_t m : ListMembers(s, object)) CollectTree(s, m, seen, out, depth + 1);
  }
  for (int16_t a : {h.attachedObject, h.attachedObject2}) {
    HostObject* ao = FindObject(s, a);
    if (a > 2 && ao && ao->header->attachedTo == object) CollectTree(s, a, seen, out, depth + 1);
  }
  for (int16_t m : AttachmentChain(s, object)) CollectTree(s, m, seen, out, depth + 1);
}

void SelectAsUser(S& s, const std::vector<int16_t>& objects) {
  NotifySelectionChange(s);  // TM_NOTIFY_91 before every change of the selection a user makes
  SetSelection(s, objects);
  WriteValue(s, HV_SELECTION_LIST, objects.empty() ? -1 : 1);
}

// The objects leave their layer: first every tool object among them hears TM_OBJECT_30.
void TakeOutOfLayer(S& s, const std::vector<int16_t>& objects) {
  WriteValue(s, HV_74, kUndoKindDelete);
  WriteValue(s, HV_75, s.hostStep.holder);
  NotifyEveryTool(s, TM_NOTIFY_157);
  // Every tool object a deleted object takes with it: itself, its members, what it carries and
  // its chain, each once.
  std::set<int16_t> seen;
  std::vector<int16_t> tree, toolObjects;
  for (int16_t m : objects) CollectTree(s, m, seen, &tree);
  for (int16_t t : tree) {
    if (FindObject(s, t)->header->kind == OBJ_TOOL) toolObjects.push_back(t);
  }
  for (int16_t t : toolObjects) {
    const int owner = OwnerOf(s, t);
    if (owner >= 0) SendToTool(s, owner, TM_OBJECT_30, MakeMsgArg(static_cast<uint16_t>(t), 0), 0);
  }
  SelectAsUser(s, {});
  // Linked text frames among them leave their chains (the text utilities join the neighbours).
  NotifyFramesLeaving(s, tree);
  for (int16_t m : objects) {
    if (FindObject(s, m)) UnlinkObject(s, m);
  }
  NotifyEveryTool(s, TM_NOTIFY_158);
  NotifyOperationDone(s);
}

bool IsEditCommand(const std::string& command) {
  return command == "copy" || command == "paste" || command == "duplicate" || command == "delete";
}

bool EditCommand(Host& host, const std::string& command, std::string* out, std::string* error) {
  S& s = CurrentState();
  if (s.document.empty()) {
    *error = "no document";
    return false;
  }
  const std::vector<int16_t> selected = ListMembers(s, kSelectionObject);
  bool known = false;
  if (command == "paste") {
    // A metafile picture another program put on the clipboard goes to the metafile tool; the
    // host's own copy empties the clipboard, so what was copied last is what is pasted.
    if (const int pasted = PasteMetafilePicture(host, out, error)) return pasted > 0;
    // What was copied in a document since closed comes back from its serialized form.
    if (s.clipboard.empty()) RestoreKeptClipboard(s);
    if (s.clipboard.empty()) {
      *error = "paste: nothing copied";
      return false;
    }
    std::vector<int16_t> copies;
    int16_t failed = 0;
    const std::vector<int16_t> clipboard = s.clipboard;
    const bool ok = CopyObjects(s, clipboard, kUndoKindPaste, &s.clipboardOrigin, &copies, &failed);
    CommitCreated(s, copies);  // what was pasted before a copy failed is undone as the paste
    if (!ok) {
      *error = failed ? "cannot paste" : "cannot paste: the links of the copies could not be kept";
      return false;
    }
    std::string line = "pasted";
    for (int16_t c : copies) line += " #" + std::to_string(c);
    *out += line + "\n";
    // The tools resolve what the pasted objects carried for them (the macro tool's masters).
    if (ReadValue(s, HV_SELECTION_LIST, &known) == 1) NotifyEveryTool(s, TM_NOTIFY_131, 2);
    return true;
  }
  if (selected.empty()) {
    *error = command + ": nothing selected";
    return false;
  }
  if (command == "copy") {
    // The clipboard holds copies of its own, in no layer, made without telling any tool: only a
    // paste makes objects of the drawing.
    ForgetClipboard(s);
    ForgetKeptClipboard(s);
    TakeSystemClipboard();
    // Tools attach what a copy must carry before it is made (a record whose first word is 0),
    // and take it off the originals after.
    static int16_t copyRecord[2] = {0, 0};
    copyRecord[0] = 0;
    const bool announce = ReadValue(s, HV_SELECTION_LIST, &known) == 1;
    if (announce) NotifyEveryTool(s, TM_NOTIFY_139, reinterpret_cast<intptr_t>(copyRecord));
    struct Detach {
      S& s;
      bool on;
      ~Detach() {
        if (on) NotifyEveryTool(s, TM_NOTIFY_131, 1);
      }
    } detach{s, announce};
    for (int16_t m : ListMembers(s, kSelectionObject)) {
      std::map<int16_t, int16_t> copies;
      const int16_t c = DuplicateObject(s, m, false, nullptr, &copies);
      if (c < 0) {
        ForgetClipboard(s);
        *error = "cannot copy #" + std::to_string(m);
        return false;
      }
      s.clipboard.push_back(c);
      for (const auto& [original, copy] : copies) s.clipboardOrigin[copy] = original;
    }
    return true;
  }
  if (command == "duplicate") {
    std::vector<int16_t> copies;
    int16_t failed = 0;
    const bool ok = CopyObjects(s, selected, kUndoKindDuplicate, nullptr, &copies, &failed);
    // The copies lie the user's duplication offset away (HV_130 across, HV_131 down).
    bool known = false;
    const int64_t dh = static_cast<int32_t>(ReadValue(s, HV_130, &known)), dv = static_cast<int32_t>(ReadValue(s, HV_131, &known));
    if (dh || dv) {
      for (int16_t c : copies) MoveObjectBy(s, c, dh, dv);
    }
    CommitCreated(s, copies);
    if (!ok) {
      *error = failed ? "cannot duplicate #" + std::to_string(failed) : "cannot duplicate: the links of the copies could not be kept";
      return false;
    }
    std::string line = "duplicated";
    for (int16_t c : copies) line += " #" + std::to_string(c);
    *out += line + "\n";
    return true;
  }
  return Delete(s, selected, error);
}

std::vector<int16_t> PickAllObjects(S& s) {
  // With "Select Across All Visible Layers" (HV_230 bit 0x01) every visible layer's objects, back
  // layer first; otherwise the current layer's.
  bool known = false;
  if (!(ReadValue(s, HV_230, &known) & 0x01)) return ReadLayerList(s, CurrentLayer(s));
  std::vector<int16_t> all;
  for (int i = 0; i < LayerCount(s); ++i) {
    const uint8_t* entry = LayerEntryBytes(s, i);
    if (!entry || !entry[doc::kLayerVisible]) continue;
    for (int16_t n : ReadLayerList(s, i)) all.push_back(n);
  }
  return all;
}

int16_t DuplicateWithNotices(S& s, int16_t object) {
  CopyReport report;
  const int16_t copy = CopyReported(s, object, true, nullptr, &report);
  if (copy < 0) return -1;
  SendCopied(s, report, 0, 0);
  SendDuplicated(s, report.pairs);
  return copy;
}

int16_t DuplicateForTool(S& s, int16_t object) {
  CopyReport report;
  const int16_t copy = CopyReported(s, object, true, nullptr, &report);
  if (copy < 0) return -1;
  for (const auto& [c, source] : report.tops) {
    const int owner = OwnerOf(s, c);
    if (owner >= 0) SendToTool(s, owner, TM_OBJECT_31, MakeMsgArg(static_cast<uint16_t>(c), static_cast<uint16_t>(source)), 0);
  }
  return copy;
}

void ReselectAfterUndo(S& s) {
  bool named = false;
  std::vector<int16_t> select;
  for (int selector : {HV_165, HV_166}) {
    bool ok = false;
    const auto n = static_cast<int16_t>(ReadValue(s, selector, &ok));
    HostObject* o = ok && n > 2 ? FindObject(s, n) : nullptr;
    if (!o) continue;
    named = true;
    if (o->layer >= 0) {
      select.push_back(n);
      continue;
    }
    // A holder out of the layers: its member list (count, then the numbers) names what to select.
    const std::vector<uint8_t> data = GetData(s, n);
    int16_t count = 0;
    if (data.size() >= 2) std::memcpy(&count, data.data(), 2);
    for (int i = 0; i < count && 2 + 2 * static_cast<size_t>(i) + 2 <= data.size(); ++i) {
      int16_t m;
      std::memcpy(&m, data.data() + 2 + 2 * i, 2);
      HostObject* mo = FindObject(s, m);
      if (mo && mo->layer >= 0) select.push_back(m);
    }
  }
  if (named) SelectAsUser(s, select);
}

void BindEditCommands() {
  // The two objects exchange their data blocks (a group's member list is its data) with the
  // sizes their headers give them (+22); the rest of the headers, dashes and parents stay as
  // they were: the caller exchanges what else it wants.
  Bind<HostSwapObjectData>([](S& s, int16_t a, int16_t b) {
    HostObject* oa = FindObject(s, a);
    HostObject* ob = FindObject(s, b);
    if (!oa || !ob) {
      s.Fail(HostSwapObjectData.kNumber, "no object " + std::to_string(oa ? b : a));
      return;
    }
    std::swap(oa->data, ob->data);
    const int32_t size = oa->header->kindLong;  // packed: no references into the header
    oa->header->kindLong = ob->header->kindLong;
    ob->header->kindLong = size;
  });
  // The corners of a rectangle: its top-left and bottom-right points.
  Bind<HostRectToPoints>([](S& s, const LongRect* rect, LongPt* topLeft, LongPt* bottomRight) {
    if (!rect || !topLeft || !bottomRight) {
      s.Fail(HostRectToPoints.kNumber, "null rectangle or point");
      return;
    }
    const LongRect r = *rect;
    *topLeft = LongPt{r.top, r.left};
    *bottomRight = LongPt{r.bottom, r.right};
  });
  // An angle edit: a Fixed number of degrees, shown in decimals, within +-32767 (what a Fixed
  // holds); what the dialog makes of the degrees is its own, so text that is not a number stays
  // as typed for the dialog to judge.
  Bind<HostBindAngleControl>([](S& s, HostWinHandle dialog, int16_t control, Fixed* variable) {
    const intptr_t args[] = {static_cast<intptr_t>(dialog), control, kBindFixed, kKeepTypedText, -32767 * 65536, 32767 * 65536,
                             reinterpret_cast<intptr_t>(variable)};
    Dispatch(HostBindDialogControl.kNumber, args, 7);
  });
}

void ForgetClipboard(S& s) {
  for (int16_t c : s.clipboard) {
    if (HostObject* o = FindObject(s, c); o && o->layer < 0) DisposeObject(s, c);
  }
  s.clipboard.clear();
  s.clipboardOrigin.clear();
}

}  // namespace hostapp
