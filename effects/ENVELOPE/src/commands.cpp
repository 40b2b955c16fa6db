// The envelope's commands: the "E&nvelope" menu and its update, applying a mode to the selected
// object (a new envelope and its handle object), finishing the editing, and undo of both.
// docs/envelope.md, "Commands".
#include <cstring>
#include <string>

#include "envelope.h"
#include "envelope_arith.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "windows.h"

namespace envelope {
namespace {

// Builds the envelope menu, decides which items are available for the selection, and carries a
// mode choice through to an object under edit. Applying classifies the object, builds or refits
// its envelope, then makes a handle object whose hooks and globals stay in place until
// FinishEditing takes them down. ApplyMode repeats the pass once when an envelope that no longer
// matches its object had to be removed first. Undo reads the handle object's record to choose
// between ending the edit, swapping outlines and removing the envelope. The modes, g and m are
// shared with the rest of the namespace, so the order in which they are set and cleared matters.
constexpr UINT kMenuText = 351;
constexpr UINT kApplyName = 353;
constexpr UINT kFirstMode = 354;
constexpr UINT kCopyText = 358;
constexpr UINT kAgainName = 363;
constexpr UINT kDraggingName = 364;
constexpr UINT kFirstCommand = 210;
constexpr UINT kCopyCommand = 214;
constexpr int16_t kEnvelopeMenuKind = 23;
// Limit for both recursive walks through groups. The outermost object is depth 0, so a group
// nested to depth 65 makes either walk answer false instead of going deeper.
constexpr int kMaxDepth = 64;

// A string resource that is absent or empty gives the fallback, so menu items and undo names
// always have text.
std::string Text(UINT id, const char* fallback, int limit) {
  char text[256] = {};
  if (LoadString(m.instance, id, text, limit) <= 0) std::strcpy(text, fallback);
  return text;
}

// The undo step is begun before it is named, and m then keeps the object that the step concerns:
// the handles after applying or dragging, the target after finishing.
void NameStep(UINT id, const char* fallback, int16_t object) {
  HostBeginToolUndo(kSignature);
  HostSetToolUndoName(kSignature, Text(id, fallback, 50).c_str());
  m.undoType = 20;
  m.undoObject = object;
}

// Reads a 16-bit word at byte 190 of the host's document block, by memcpy because the block is
// plain bytes here. With no document the answer is 0, which SelectionNotice takes as nothing to
// do.
int16_t ListWord() {
  const auto* doc = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  int16_t w = 0;
  if (doc) std::memcpy(&w, doc + 190, 2);
  return w;
}

void UpdateBounds(int16_t object) {
  const ObjectHeader* h = ObjectOf(object);
  if (!h) return;
  if (h->kind == OBJ_GROUP) {
    HostUpdateObjectBounds(object);
  } else {
    HostUpdateCurveBounds(object);
  }
}

void Redraw(const LongRect& r) {
  RedrawArea(r);
  UpdateWindow(static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW)));
}

LongRect Join(const LongRect& a, const LongRect& b) {
  LongRect out{};
  HostUnionLongRect(&a, &b, &out);
  return out;
}

// Equal point counts, member by member through groups.
bool SameStructure(int16_t a, int16_t b, int depth = 0) {
  const ObjectHeader* ha = ObjectOf(a);
  const ObjectHeader* hb = ObjectOf(b);
  if (!ha || !hb || ha->kind != hb->kind || depth > kMaxDepth) return false;
  if (ha->kind == OBJ_GROUP) {
    for (int16_t i = 0;; ++i) {
      const int16_t ma = HostGetListItem(a, i), mb = HostGetListItem(b, i);
      // Both groups must run out at the same index. With three members against two, index 2 finds
      // one member and one end, so the answer is false; two empty groups match.
      if (ma <= 0 || mb <= 0) return ma <= 0 && mb <= 0;
      if (!SameStructure(ma, mb, depth + 1)) return false;
    }
  }
  const PointList* la = CurvePoints(a);
  const PointList* lb = CurvePoints(b);
  // Two objects without points count as alike; one with points and one without do not.
  if (!la || !lb) return !la && !lb;
  return la->count == lb->count;
}

// The handle object, the hooks and the editing count for an envelope object in hand: 1, or 0
// with the tree as it was.
int StartEditing(int16_t d, int16_t mode, int16_t kind) {
  // The handle object is made from the envelope object in place: taking the tree apart around
  // it would leave it apart when attaching again finds no memory.
  const int16_t q = FindEnvelope(d);
  // Both ways to fail come before anything is selected, hooked or stored in g, so the caller can
  // still take back a new envelope.
  if (q < 3) return 0;
  const int16_t handles = MakeHandleObject(q, mode, kind);
  if (handles < 3) return 0;
  Tree tree;
  tree.target = d;
  tree.envelope = q;
  tree.kept = ObjectOf(d)->attachedObject;
  SetEditingBit(false);
  NameStep(kApplyName, "Envelope", handles);
  HostCall602(1, 0, 0);
  HostDeselectAll();
  HostSelectObject(handles);
  SetEditingBit(true);
  // Blue, or red for a kept rectangle whose target shows no red or green.
  const ObjectHeader* kept = ObjectOf(tree.kept);
  const ObjectHeader* target = ObjectOf(d);
  // Without a kept rectangle the colour is blue. With one, a target whose first two colour
  // components are 0, black for example, gets red {65535, 0, 0}; a target with either component
  // above 0 gets blue {0, 0, 65535}.
  const bool red = kept && kept->kind == OBJ_RECT && target->foreColor[0] == 0 && target->foreColor[1] == 0;
  const uint16_t colour[3] = {static_cast<uint16_t>(red ? 65535 : 0), 0, static_cast<uint16_t>(red ? 0 : 65535)};
  std::memcpy(ObjectOf(tree.envelope)->foreColor, colour, sizeof colour);
  // The handles show the outline's colour (this host's 961 leaves the selection's colour alone).
  std::memcpy(ObjectOf(handles)->foreColor, colour, sizeof colour);
  HostCall963();
  HostCall961(colour);
  HostCall496(handles);
  const PointList* list = CurvePoints(handles);
  // Points are numbered from 1 here, so the last index is the count itself. Editing starts with no
  // handle point selected.
  for (int32_t i = 1; list && i <= FittingCount(handles, list); ++i) {
    if (HostIsPointSelected(handles, i)) HostDeselectPoint(handles, i);
  }
  Redraw(Join(Join(PointBounds(handles), PointBounds(d)), PointBounds(tree.envelope)));
  InstallHooks();
  TakeEditing();
  // The globals are filled only once the handles exist and the hooks are in, so a failed start
  // leaves the former values alone.
  g.handle = handles;
  g.target = d;
  g.envelope = tree.envelope;
  g.mode = mode;
  return 1;
}

// One pass of applying: 1 done, 0 nothing, -1 the old envelope was removed and the pass runs again.
int ApplyPass(int16_t d, int16_t mode) {
  if (d <= 1 || mode < kStraightLine || mode > kBezierMode) return 0;
  const ObjectHeader* h = ObjectOf(d);
  if (!h) return 0;
  // The object is already being edited: only the mode changes, with no new envelope or handles.
  // The answer is 1 even when the record cannot be read, so ApplyMode does not run again.
  if (h->flags & kHandleObjectFlag) {
    RecordView rv;
    if (ReadRecord(d, &rv) && rv.envelope > 1) StoreMode(d, mode);
    return 1;
  }
  switch (Classify(d)) {
    case 2:
      if (!Build(d, mode)) return 0;
      if (StartEditing(d, mode, kAppliedNew)) return 1;
      Remove(d, kRemoveForUndo);  // no handles could be had: the object as it was
      return 0;
    case 1: {
      const int16_t q = FindEnvelope(d);
      const ObjectHeader* hq = ObjectOf(q);
      if (!hq || hq->attachedObject < 2 || hq->attachedObject2 <= 1) return 0;  // the detach would fail
      // The envelope is kept only if the object still has the point counts of the envelope's
      // second attached object and the listed header fields are still 0. A curve that went from 8
      // points to 9 fails this, and its envelope is removed before a new one is built.
      const bool accepted = SameStructure(d, hq->attachedObject2) && h->param1 == 0 && h->param2 == 0 &&
                            h->host58 == 0 && h->host60 == 0 && h->attachedObject > 1;
      if (!accepted) {
        Remove(d, kRemoveRefit);
        return -1;
      }
      if (!Refit(d)) return 0;
      return StartEditing(d, mode, kAppliedAgain);
    }
    default:
      return 0;
  }
}

// _checkProc for every member, stopping at the first refusal.
bool MembersPass(int16_t object, int depth) {
  if (depth > kMaxDepth) return false;
  const ObjectHeader* h = ObjectOf(object);
  if (h && h->kind == OBJ_GROUP) {
    for (int16_t i = 0;; ++i) {
      const int16_t member = HostGetListItem(object, i);
      // Reaching the end means no member was refused, so an empty group passes.
      if (member <= 0) return true;
      if (!MembersPass(member, depth + 1)) return false;
    }
  }
  return CheckObject(object) == 1;
}

}  // namespace

bool IsHandle(int16_t object) {
  const ObjectHeader* h = ObjectOf(object);
  return h && (h->flags & kHandleObjectFlag);
}

int16_t CheckObject(int16_t object) {
  if (object <= 1) return 0;
  if (HostQueryObject53(object) != 0 && HostObjectHasText(object) == 0) return 0;
  if (HostIsTextObject(object) != 0) return 0;
  if (HostTestObjectFlag(object) != 0) return 0;
  const ObjectHeader* h = ObjectOf(object);
  if (!h) return 0;
  if (h->kind == OBJ_TOOL) {
    // A tool object attached to another is judged by the object it is attached to, otherwise by
    // itself. Even a convertible one is refused when its owner is OLnk or Macr.
    const bool convertible = h->attachedTo != 0 ? HostCanConvertObject(h->attachedTo) != 0 : HostCanConvertObject(object) != 0;
    if (!convertible) return 0;
    return h->owner == FourCC("OLnk") || h->owner == FourCC("Macr") ? 0 : 1;
  }
  // Shapes bend as the curves the host gives of their outlines, as paths do.
  const bool shape = h->kind == OBJ_RECT || h->kind == OBJ_ROUND_RECT || h->kind == OBJ_OVAL || h->kind == OBJ_ARC;
  return HostIsPathObject(object) != 0 || shape || h->kind == OBJ_TEXT ? 1 : 0;
}

void BuildMenu() {
  HMENU popup = CreateMenu();
  if (!popup) return;
  for (UINT i = 0; i < 4; ++i) {
    static const char* const names[4] = {"&Straight Line", "Single &Cusp", "&Two Cusps", "&Bezier Mode"};
    // Command and string numbers run in step with the modes: i = 2 gives command 212 and string
    // 356. The numbers after the fourth mode, 214 and 358, belong to the copy item.
    AppendMenu(popup, MF_STRING, kFirstCommand + i, Text(kFirstMode + i, names[i], 254).c_str());
  }
  AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenu(popup, MF_STRING, kCopyCommand, Text(kCopyText, "C&opy Envelope", 254).c_str());
  m.menu = static_cast<uint16_t>(popup);
  uint16_t handle = m.menu;
  HostInsertMenuItem(Text(kMenuText, "E&nvelope", 254).c_str(), kEnvelopeMenuKind, kSignature, 32000, &handle);
}

void MenuUpdate(int16_t index, intptr_t table) {
  if (HostGetValueShort(HV_DOCUMENT_COUNT) <= 0) return;
  const int16_t list = HostGetValueShort(HV_SELECTION_LIST);
  // List 97 is accepted as well as list 1, but only while the second hook is set.
  if (list != 1 && !(list == 97 && m.hooks[1] != 0)) return;
  if (HostGetListItem(1, -1) != 1) return;
  const int16_t object = HostGetListItem(1, 0);
  if (object <= 1 || !table) return;
  const auto* entries = static_cast<const MenuEntry*>(HostLockHandle(static_cast<HostHandle>(table)));
  // The table must hold the whole entry before it is read: index 2 needs room for three entries.
  if (!entries || index < 0 || HostGetHandleSize(static_cast<HostHandle>(table)) < (index + 1) * static_cast<int32_t>(sizeof(MenuEntry))) return;
  const MenuEntry e = entries[index];
  const HMENU menu = static_cast<HMENU>(e.menu & 0xFFFF);
  if (e.kind == kEnvelopeMenuKind) {
    // Entry positions count from 1 and MF_BYPOSITION from 0. The item is only ever enabled here;
    // when the object fails the test, its state is left as it was.
    if (IsHandle(object) || MembersPass(object, 0)) EnableMenuItem(menu, e.position - 1u, MF_BYPOSITION | MF_ENABLED);
  } else {
    // Position 5 is the copy item: modes at 0 to 3, the separator at 4. It is greyed while a
    // handle object is selected, which CopyEnvelope would turn down anyway.
    EnableMenuItem(menu, 5, MF_BYPOSITION | (IsHandle(object) ? MF_DISABLED | MF_GRAYED : MF_ENABLED));
  }
}

void ApplyMode(int16_t mode) {
  const int16_t d = HostGetListItem(1, 0);
  if (d > 1 && IsMemberChainForm(d)) RemoveMemberChain(d);
  // The second pass is not repeated whatever it answers, so an object that keeps asking for
  // removal cannot cause an endless loop.
  if (ApplyPass(d, mode) == -1) ApplyPass(d, mode);
}

void FinishEditing(int16_t d, FinishKind how) {
  // Hooks come out before the object is checked, so they are gone even when there is no handle
  // object to finish.
  RemoveHooks();
  if (d < 1) return;
  SetEditingBit(false);
  g.handle = d;
  // Bounds and target are read now because the record is freed and the object disposed of below.
  // An unreadable record gives target 0, which skips the selecting, the redrawing and the undo
  // step.
  const LongRect former = PointBounds(d);
  RecordView rv;
  const bool readable = ReadRecord(d, &rv);
  const int16_t target = readable ? rv.target : 0;
  HostSetValueLong(HV_288, 0);
  g.mode = 0;
  if (readable) {
    ForgetHandleRecord(rv.handle);
    HostFreeHandle(rv.handle);
    if (void* data = HostGetObjectData(d)) std::memset(data, 0, 4);
  }
  ObjectHeader* hd = ObjectOf(d);
  if (hd) {
    if (how == FinishKind::kNotice) hd->owner = 0;
    // From here IsHandle answers false for this object, before the host calls that follow can look
    // at it.
    hd->flags = static_cast<uint16_t>(hd->flags & ~kHandleObjectFlag);
  }
  HostCall987(d);
  HostCall963();
  UpdateBounds(target);
  HostUnlinkObject(d);
  HostDisposeObject(d);
  // Finalising hands the selection to the target. A notice leaves the selection alone and redraws
  // the area of the handles and target instead.
  if (how == FinishKind::kFinalise && target > 1) HostSelectObject(target);
  if (how == FinishKind::kNotice && target > 1) {
    LongRect tb{};
    HostGetObjectBounds(&tb, target);
    Redraw(Join(former, tb));
  }
  SetEditingBit(true);
  ReleaseEditing();
  if (target > 1) NameStep(kAgainName, "Envelope Again", target);
  g.handle = 0;
}

void SelectionNotice() {
  if (ListWord() != 1) return;
  const int16_t count = HostGetListItem(1, -1);
  for (int16_t i = 0; i < count; ++i) {
    const int16_t object = HostGetListItem(1, i);
    if (IsHandle(object)) {
      FinishEditing(object, FinishKind::kNotice);
      // The loop stops at the first handle object, since finishing it disposes of an object that
      // was in the list being walked.
      return;
    }
  }
}

void Undo() {
  const int16_t obj = HostGetListItem(1, 0);
  if (obj < 1) return;
  // With no handle object selected, undoing applies the straight line mode to the selected object,
  // which brings up an envelope and handles again.
  if (!IsHandle(obj)) {
    ApplyMode(kStraightLine);
    return;
  }
  RecordView rv;
  if (!ReadRecord(obj, &rv)) return;
  uint16_t w8 = 0, w10 = 0;
  std::memcpy(&w8, reinterpret_cast<uint8_t*>(rv.record) + 8, 2);
  std::memcpy(&w10, reinterpret_cast<uint8_t*>(rv.record) + 10, 2);
  const int32_t count = rv.record->saved.head.count;
  LongRect former{};
  HostGetObjectBounds(&former, obj);
  // The saved count and both words decide the case. All clear with kAppliedAgain: only the handles
  // go and the envelope stays. All clear with kAppliedNew: the envelope goes too. Anything else is
  // treated as a drag.
  if (count == 0 && w10 == 0 && w8 == kAppliedAgain) {
    FinishEditing(obj, FinishKind::kFinalise);
    Redraw(former);
  } else if (count != 0 || w10 != 0 || w8 != kAppliedNew) {
    // A drag happened: the outlines change places, so a second undo swaps them back.
    auto* points = static_cast<EnvelopeOutline*>(HostGetObjectData(obj));
    const PointList* list = CurvePoints(obj);
    if (!points || !list || FittingCount(obj, list) < kOutlinePoints) return;
    // Both outlines are copied before either is written. With B shown and A saved, the object then
    // shows A and the record holds B, ready for the next swap.
    const EnvelopeOutline now = *points;
    const EnvelopeOutline saved = rv.record->saved;
    TakeOutlinePoints(points, saved);
    rv.record->saved = now;
    NameStep(kDraggingName, "Dragging", obj);
    HostUpdateCurveBounds(obj);
    g.mode = rv.mode;
    if (!Reapply(obj, &former)) {
      // The target could not follow: the outlines change back, and the step stays to be undone.
      if (auto* again = static_cast<EnvelopeOutline*>(HostGetObjectData(obj)); again && ReadRecord(obj, &rv)) {
        TakeOutlinePoints(again, now);
        rv.record->saved = saved;
        HostUpdateCurveBounds(obj);
      }
    }
  } else {
    // The target is copied out first because FinishEditing frees the record that holds it, and
    // Remove needs it afterwards.
    const int16_t target = rv.target;
    FinishEditing(obj, FinishKind::kFinalise);
    Remove(target, kRemoveForUndo);
    HostUpdateObjectBounds(target);
    HostBeginObjectChange(target);
    HostUpdateDocument();
    HostObjectOp75(target);
    HostEndObjectChange(target);
    HostUpdateDocument();
  }
}

}  // namespace envelope
