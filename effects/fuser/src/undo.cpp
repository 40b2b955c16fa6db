// One command is one undoable step: the selection, the current layer's object list and its word
// count are saved at the start; undo (and redo, which is the same swap again) exchanges them
// with the drawing's and exchanges the lists of removed and created objects; forgetting
// disposes whatever the drawing no longer holds.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "fuser.h"
#include "geom/layer.h"
#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "undo_record.h"

namespace fuser {

CombineUndoRecord undo;

namespace {

std::vector<int16_t> g_made;

using dx::geom::CurrentLayerRecord;
using dx::geom::Document;

void FreeHandle(Handle& h) {
  if (h) HostFreeHandle(h);
  h = 0;
}

void FreeRecord() {
  FreeHandle(undo.removed);
  FreeHandle(undo.created);
  FreeHandle(undo.savedLayerList);
  FreeHandle(undo.savedSelection);
  FreeHandle(undo.savedRedoSelection);
  undo.held = false;
  undo.redoSaved = false;
  undo.groups.clear();
  ClearMade();
}

std::vector<int16_t> MembersOf(int16_t group) {
  std::vector<int16_t> out;
  int16_t n = HostGetListItem(group, kListCount);
  for (int16_t i = 0; i < n; ++i) out.push_back(HostGetListItem(group, i));
  return out;
}

void SaveGroups(int16_t object, std::set<int16_t>& seen, int depth) {
  if (object < 3 || depth > 64 || !IsGroup(object) || !seen.insert(object).second) return;
  undo.groups.push_back(SavedGroupList{object, MembersOf(object)});
  for (int16_t m : undo.groups.back().members) SaveGroups(m, seen, depth + 1);
}

// Puts the saved member lists back and keeps the present ones for the redo.
void SwapGroupLists() {
  for (SavedGroupList& saved : undo.groups) {
    if (!IsGroup(saved.group)) continue;
    std::vector<int16_t> present = MembersOf(saved.group);
    std::vector<int16_t> bytes(saved.members.size() + 1);
    bytes[0] = static_cast<int16_t>(saved.members.size());
    std::copy(saved.members.begin(), saved.members.end(), bytes.begin() + 1);
    if (HostSetObjectData(saved.group, bytes.data(), static_cast<int32_t>(bytes.size() * 2)) != 1) continue;
    saved.members = std::move(present);
  }
}

// A copy of the selection data (object 1: a count and the selected numbers) that the tool owns.
Handle CopySelection() {
  const ObjectHeader* sel = HostGetObjectHeader(kSelectionObject);
  const void* data = HostGetObjectData(kSelectionObject);
  int32_t size = sel ? sel->kindLong : 0;
  if (size < 2) size = 2;
  int16_t none = 0;
  Handle h = 0;
  if (HostCopyObjectBytes(data ? data : &none, &h, size) != 0 || h == 0) return 0;
  HostCopyHandleVar(&h);
  if (HostMemError() != 0) return 0;
  return h;
}

void Collect(int16_t object, std::set<int16_t>& alive, int depth) {
  if (object < 3 || depth > 64 || !alive.insert(object).second) return;
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return;
  if (h->kind == OBJ_GROUP) {
    int16_t n = HostGetListItem(object, kListCount);
    for (int16_t i = 0; i < n; ++i) Collect(HostGetListItem(object, i), alive, depth + 1);
  }
  for (int16_t a : {h->attachedTo, h->attachedObject, h->attachedObject2}) {
    if (a > 2 && HostGetObjectHeader(a)) Collect(a, alive, depth + 1);
  }
}

// Every object the drawing still holds: the layers' lists, their groups and attached objects.
std::set<int16_t> AliveObjects() {
  std::set<int16_t> alive;
  uint8_t* d = Document();
  if (!d) return alive;
  Handle table = DocGet<uint32_t>(d, doc::kLayerTable);
  int16_t layers = DocGet<int16_t>(d, doc::kLayerCount);
  int16_t current = DocGet<int16_t>(d, doc::kCurrentLayer);
  for (int16_t l = 0; l < layers; ++l) {
    auto* base = static_cast<uint8_t*>(HostLockHandle(table));
    if (!base || (l + 1) * static_cast<int32_t>(sizeof(LayerRecord)) > HostGetHandleSize(table)) break;
    const uint8_t* rec = base + l * sizeof(LayerRecord);
    Handle list = DocGet<uint32_t>(rec, 0);
    int32_t words = l == current ? DocGet<int16_t>(d, doc::kLayerObjectCount) : DocGet<uint16_t>(rec, 4);
    int32_t fit = HostGetHandleSize(list) / 2;
    if (words > fit) words = fit;
    for (int32_t i = 1; i < words; ++i) {
      const auto* p = static_cast<const uint8_t*>(HostLockHandle(list));
      Collect(DocGet<int16_t>(p, 2 * static_cast<size_t>(i)), alive, 0);
    }
  }
  return alive;
}

// Members of a restored group belong to it again, at every depth, whatever group the command
// filed them in or took them out of.
void RestoreParents(int16_t group, int depth) {
  const ObjectHeader* h = HostGetObjectHeader(group);
  if (!h || h->kind != OBJ_GROUP || depth > 64) return;
  int16_t n = HostGetListItem(group, kListCount);
  for (int16_t k = 0; k < n; ++k) {
    int16_t member = HostGetListItem(group, k);
    if (ObjectHeader* m = HostGetObjectHeader(member)) {
      m->parent = group;
      m->stackingPosition = 0;  // as for every object that no layer list holds
      RestoreParents(member, depth + 1);
    }
  }
}

}  // namespace

void NoteMade(int16_t object) {
  if (object > 2 && std::find(g_made.begin(), g_made.end(), object) == g_made.end()) g_made.push_back(object);
}
void ForgetMade(int16_t object) { g_made.erase(std::remove(g_made.begin(), g_made.end(), object), g_made.end()); }
bool IsMade(int16_t object) { return std::find(g_made.begin(), g_made.end(), object) != g_made.end(); }
void ClearMade() { g_made.clear(); }

MadeMark MarkMade() { return g_made; }

void DisposeMadeSince(const MadeMark& mark) {
  auto before = [&mark](int16_t object) { return std::find(mark.begin(), mark.end(), object) != mark.end(); };
  std::vector<int16_t> since;
  for (int16_t m : g_made) {
    if (!before(m)) since.push_back(m);
  }
  if (since.empty()) return;
  // The host disposes with a group the members whose parent word names it: a member the attempt
  // did not make (an operand it filed there) is let go first. Nothing here needs memory, so a
  // failure of memory is cleaned up as well as any other.
  for (int16_t m : since) {
    if (!IsGroup(m)) continue;
    const int16_t n = HostGetListItem(m, kListCount);
    for (int16_t i = 0; i < n; ++i) {
      const int16_t member = HostGetListItem(m, i);
      if (std::find(since.begin(), since.end(), member) != since.end()) continue;
      if (ObjectHeader* h = HostGetObjectHeader(member); h && h->parent == m) h->parent = 0;
    }
  }
  for (int16_t m : since) {
    RemoveNumber(undo.created, m);
    ForgetMade(m);
    if (HostGetObjectHeader(m)) HostDisposeObject(m);
  }
}

bool UndoHeld() { return undo.held; }

int16_t BeginCombineUndo() {
  // The host forgets the previous owner's undo here (this tool's own included).
  HostBeginToolUndo(kSignature);
  if (undo.held) ForgetCombineUndo();
  ClearMade();
  undo.removed = NewNumberList();
  undo.created = NewNumberList();
  undo.savedSelection = CopySelection();
  std::set<int16_t> seen;
  int16_t selected = HostGetListItem(kSelectionObject, kListCount);
  for (int16_t i = 0; i < selected; ++i) SaveGroups(HostGetListItem(kSelectionObject, i), seen, 0);
  uint8_t* d = Document();
  uint8_t* rec = CurrentLayerRecord();
  undo.layer = HostGetValueShort(HV_5);
  if (d && rec) {
    undo.savedObjectCount = DocGet<int16_t>(d, doc::kLayerObjectCount);
    Handle list = DocGet<uint32_t>(rec, 0);
    HostCopyHandleVar(&list);
    undo.savedLayerList = HostMemError() == 0 ? list : 0;
  }
  if (!undo.removed || !undo.created || !undo.savedSelection || !undo.savedLayerList) {
    FreeRecord();
    return -1;
  }
  undo.held = true;
  undo.redoSaved = false;
  return 0;
}

namespace {

// The swap undo and redo share. A rollback is never redone, so it saves no selection for a redo
// and needs no memory: it restores the drawing even when memory has run out. Answers false when
// the selection could not be set back (out of memory).
bool SwapWithDrawing(bool saveRedo) {
  if (!undo.held) return true;
  const int16_t current = HostGetValueShort(HV_5);
  if (current != undo.layer) {
    // The user has moved to another layer since the command: the step goes back into the layer
    // it was made in, which becomes the current layer again.
    HostStoreLayer(current);
    HostSelectLayer(undo.layer);
  }
  uint8_t* rec = CurrentLayerRecord();
  if (!rec) return true;
  if (saveRedo && !undo.redoSaved) {
    undo.savedRedoSelection = CopySelection();
    if (!undo.savedRedoSelection) return false;  // nothing changed yet: the step stays as it is
    undo.redoSaved = true;
  }
  std::swap(undo.removed, undo.created);
  HostDeselectAll();
  HostSetObjectData(kSelectionObject, HostLockHandle(undo.savedSelection), HostGetHandleSize(undo.savedSelection));
  const bool selectionSet = HostMemError() == 0;
  if (!selectionSet && !saveRedo) {
    // The rollback must not leave a changed drawing behind: one more try, and the command
    // reports the memory failure either way.
    HostSetObjectData(kSelectionObject, HostLockHandle(undo.savedSelection), HostGetHandleSize(undo.savedSelection));
  }

  Handle present = DocGet<uint32_t>(rec, 0);
  DocSet<uint32_t>(rec, 0, undo.savedLayerList);
  undo.savedLayerList = present;
  int16_t count = HostGetValueShort(HV_61);
  HostSetValueShort(HV_61, undo.savedObjectCount);
  undo.savedObjectCount = count;

  SwapGroupLists();
  // Stacking positions follow the restored list; an object back at the top level of the layer
  // belongs to no group, whatever group the command had filed it in.
  int16_t words = HostGetValueShort(HV_61);
  int32_t fit = HostGetHandleSize(DocGet<uint32_t>(rec, 0)) / 2;
  if (words > fit) words = static_cast<int16_t>(fit);
  const auto* list = static_cast<const uint8_t*>(HostLockHandle(DocGet<uint32_t>(rec, 0)));
  for (int16_t i = static_cast<int16_t>(words - 1); i >= 1 && list; --i) {
    int16_t object = DocGet<int16_t>(list, 2 * static_cast<size_t>(i));
    if (ObjectHeader* h = HostGetObjectHeader(object)) {
      h->stackingPosition = i;
      h->parent = 0;
      RestoreParents(object, 0);
    }
  }
  if (saveRedo) std::swap(undo.savedSelection, undo.savedRedoSelection);

  int16_t layer = HostGetValueShort(HV_5);
  HostStoreLayer(layer);
  HostSelectLayer(layer);
  HostSetValueShort(HV_SELECTION_LIST, 1);
  HostUpdateObjectBounds(kSelectionObject);
  HostEndObjectChange(kSelectionObject);
  HostUpdateDocument();
  HostAfterEdit28();
  return selectionSet;
}

}  // namespace

void UndoCombine() { SwapWithDrawing(true); }

bool RollBackCombine() {
  const bool restored = SwapWithDrawing(false);
  // What the command made and no list names (Outline's temporary outlines and groups, which it
  // only records once they survive) would be left outside every layer: disposed here, each
  // group emptied first, so that nothing the drawing holds goes with it.
  std::set<int16_t> alive = AliveObjects();
  std::vector<int16_t> orphans;
  for (int16_t m : g_made) {
    if (!HostGetObjectHeader(m) || alive.count(m) || ListHolds(undo.removed, m) || ListHolds(undo.created, m)) continue;
    orphans.push_back(m);
  }
  const int16_t none = 0;
  for (int16_t m : orphans) {
    if (IsGroup(m)) HostSetObjectData(m, &none, 2);
  }
  for (int16_t m : orphans) {
    if (HostGetObjectHeader(m)) HostDisposeObject(m);
    ForgetMade(m);
  }
  return restored;
}

void ForgetCombineUndo() {
  if (!undo.held) {
    FreeRecord();
    return;
  }
  // The removed list may name an object twice, or an object the drawing holds again; each object
  // that exists and that the drawing no longer holds is disposed exactly once. A group keeps
  // with it only the members that nothing else accounts for (copies made with it); members that
  // live on, or that the list disposes on their own, are taken out of it first.
  if (Document()) {
    std::set<int16_t> alive = AliveObjects();
    std::set<int16_t> pending;
    int16_t n = NumberCount(undo.removed);
    for (int16_t i = 0; i < n; ++i) pending.insert(NumberAt(undo.removed, i));
    for (int16_t i = static_cast<int16_t>(n - 1); i >= 0; --i) {
      int16_t object = NumberAt(undo.removed, i);
      if (!pending.count(object)) continue;  // already done
      pending.erase(object);
      if (alive.count(object) || !HostGetObjectHeader(object)) continue;
      if (IsGroup(object)) {
        std::vector<int16_t> own;
        int16_t m = HostGetListItem(object, kListCount);
        for (int16_t k = 0; k < m; ++k) {
          int16_t member = HostGetListItem(object, k);
          if (!alive.count(member) && !pending.count(member)) own.push_back(member);
        }
        std::vector<int16_t> bytes(own.size() + 1);
        bytes[0] = static_cast<int16_t>(own.size());
        std::copy(own.begin(), own.end(), bytes.begin() + 1);
        HostSetObjectData(object, bytes.data(), static_cast<int32_t>(bytes.size() * 2));
      }
      HostDisposeObject(object);
    }
  }
  FreeRecord();
}

}  // namespace fuser
