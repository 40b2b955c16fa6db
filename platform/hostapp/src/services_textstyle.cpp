// The host of the text style sets: tools' data kept with the document, the items a tool appends
// to its pop-up, one undo step over a document-wide update of texts, a style of a text's table
// changed under a mask, an object laid out again, blocks addressed by pointer, and the stamp of a
// new text by the tool HV_297 names.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "bind.h"
#include "edit_commands.h"
#include "host/document.h"
#include "host/text.h"
#include "host/tool.h"
#include "host/values.h"
#include "host_steps.h"
#include "line_request.h"
#include "text_model.h"
#include "user_shim.h"

namespace hostapp {

using S = Host::State;
using Kept = Host::State::HostStep::Kept;

namespace {

constexpr int16_t kMenuAtEnd = -2;
constexpr int16_t kNoToolData = 1;         // HostGetToolData: the document keeps none
constexpr int16_t kToolDataNoRoom = -108;  // HostGetToolData: no room for the copy (memFullErr)

bool SameState(const Kept& a, const Kept& b) {
  return std::memcmp(&a.header, &b.header, sizeof a.header) == 0 && a.data == b.data && a.locked == b.locked;
}

// The objects of every layer with what they hold (members, carried texts), each once.
std::vector<int16_t> DocumentObjects(S& s, std::vector<std::vector<int16_t>>* perTop) {
  std::vector<int16_t> out;
  std::set<int16_t> seen;
  for (int layer = 0; layer < LayerCount(s); ++layer) {
    const std::vector<int16_t> list = ReadLayerList(s, layer);
    for (size_t i = 1; i < list.size(); ++i) {
      std::vector<int16_t> tree;
      CollectTree(s, list[i], seen, &tree, 0);
      out.insert(out.end(), tree.begin(), tree.end());
      if (perTop) perTop->push_back(tree);
    }
  }
  return out;
}

// The texts an object holds: itself, a group's members at any depth, the text it carries.
void TextsOf(S& s, int16_t object, std::set<int16_t>* out, int depth) {
  HostObject* o = FindObject(s, object);
  if (!o || depth > 64 || !out->insert(object).second) return;
  if (o->header->kind == OBJ_GROUP) {
    for (int16_t m : ListMembers(s, object)) TextsOf(s, m, out, depth + 1);
  }
  if (o->header->attachedObject > 0) TextsOf(s, o->header->attachedObject, out, depth + 1);
}

void RedrawAll(S& s) {
#if DX_HAVE_USER
  bool ok = false;
  HWND window = static_cast<HWND>(ReadValue(s, HV_DRAW_WINDOW, &ok));
  if (window) InvalidateRect(window, nullptr, TRUE);
#endif
}

}  // namespace

void LayOutTextsAgain(S& s, int16_t object) {
  std::set<int16_t> texts;
  TextsOf(s, object, &texts, 0);
  for (int16_t t : texts) {
    text::Content c;
    if (text::ReadObject(s, t, &c)) text::WriteObject(s, t, c);
  }
  HostObject* o = FindObject(s, object);
  if (o && o->header->kind == OBJ_GROUP) GroupBoundsFromMembers(s, object);
}

void StampNewText(S& s) {
  bool ok = false;
  const uint32_t signature = static_cast<uint32_t>(ReadValue(s, HV_297, &ok));
  if (!ok || signature == 0) return;
  const HostHandle edit = text::HandleAt(s.Record() + ::doc::kTextEdit);
  for (size_t i = 0; i < s.tools.size(); ++i) {
    if (s.tools[i].info.descriptor.signature != signature || s.tools[i].quit) continue;
    SendToTool(s, static_cast<int>(i), TM_APPLY_STYLE, static_cast<intptr_t>(edit), 0);
    text::OpenTextUpdate(s);  // the record as the tool left it is the text's
    return;
  }
}

void BindTextStyleServices() {
  Bind<HostGetToolData>([](S& s, uint32_t signature, HostHandle* handle, int32_t) -> int16_t {
    if (!handle) {
      s.Fail(HostGetToolData.kNumber, "no handle variable");
      return -1;
    }
    auto it = s.documentToolData.find(signature);
    if (s.document.empty() || it == s.documentToolData.end()) return kNoToolData;
    const std::vector<uint8_t>& bytes = it->second;
    const auto size = static_cast<int64_t>(bytes.size());
    // No room for the copy is not "none stored": the caller must not take the stored data for
    // empty and store over it.
    if (*handle && MemLive(*handle)) {
      if (!MemResize(s, handle, size, HostGetToolData.kNumber)) return kToolDataNoRoom;
    } else {
      *handle = MemAlloc(s, size, 0, HostGetToolData.kNumber);
      if (!*handle) return kToolDataNoRoom;
    }
    if (!bytes.empty()) std::memcpy(MemLock(*handle), bytes.data(), bytes.size());
    return 0;
  });
  Bind<HostPutToolData>([](S& s, uint32_t signature, HostHandle handle, int32_t size) -> int16_t {
    if (s.document.empty() || !MemLive(handle)) return -1;
    const int64_t have = MemSize(handle);
    const int64_t n = size <= 0 ? have : std::min<int64_t>(size, have);
    if (MemInjectFailure(s)) return -1;  // the copy could not be had
    const auto* p = static_cast<const uint8_t*>(MemLock(handle));
    s.documentToolData[signature].assign(p, p + n);
    return 0;
  });
  Bind<HostAppendMenuText>([](S& s, HostWinHandle menu, const char* text, int16_t position) {
    if (!text) return s.Fail(HostAppendMenuText.kNumber, "null text");
    if (position != kMenuAtEnd) return s.Fail(HostAppendMenuText.kNumber, "only appends (position -2)");
#if DX_HAVE_USER
    if (std::strcmp(text, "-") == 0) {
      AppendMenu(menu, MF_SEPARATOR, 0, nullptr);  // no row: nothing to choose
      return;
    }
#endif
    AppendPopupItem(s, menu, 0, text);
  });

  // The group keeps every object's state, the selection and which objects exist when it begins.
  // When it ends, new objects left selected (a run of copies) become a creation step, which Undo
  // takes out selecting what was selected before; otherwise the objects whose state changed (a
  // document-wide update) become a change step; with neither there is no step (not even one
  // opened on the way), and a selection the tool dropped comes back.
  Bind<HostBeginUndoGroup>([](S& s, int16_t, int32_t) {
    s.undoGroupOpen = false;
    if (s.document.empty()) return;
    // The step before is forgotten first (its owner may still have to store what it holds), as
    // any new step of the user's Undo forgets it.
    TakeUndoForHost(s);
    s.undoGroupBefore = KeepStates(s, DocumentObjects(s, nullptr), false);
    s.undoGroupSelection = ListMembers(s, kSelectionObject);
    s.undoGroupExisting.clear();
    for (const auto& entry : s.objects) s.undoGroupExisting.insert(entry.first);
    const CommandWatch watch = WatchFailures(s);
    s.undoGroupAllocations = watch.allocations;
    s.undoGroupResizes = watch.resizes;
    s.undoGroupGlobals = watch.globals;
    s.undoGroupOpen = true;
  });
  Bind<HostUndoGroupStep>([](S&) {});
  Bind<HostEndUndoGroup>([](S& s) {
    if (!s.undoGroupOpen) return;
    s.undoGroupOpen = false;
    std::vector<Kept> before = std::move(s.undoGroupBefore);
    std::vector<int16_t> selectedBefore = std::move(s.undoGroupSelection);
    const std::set<int16_t> existing = std::move(s.undoGroupExisting);
    s.undoGroupBefore.clear();
    s.undoGroupSelection.clear();
    s.undoGroupExisting.clear();
    std::vector<int16_t> made;
    for (int16_t n : ListMembers(s, kSelectionObject)) {
      if (!existing.count(n)) made.push_back(n);
    }
    if (!made.empty()) {
      CommandWatch watch;
      watch.allocations = s.undoGroupAllocations;
      watch.resizes = s.undoGroupResizes;
      watch.globals = s.undoGroupGlobals;
      if (CommitMadeGroup(s, made, std::move(selectedBefore), watch)) return;
    }
    std::vector<Kept> changed;
    std::set<int16_t> changedSet;
    for (Kept& k : before) {
      if (!FindObject(s, k.object)) continue;
      std::vector<Kept> now = KeepStates(s, {k.object}, false);
      if (!now.empty() && SameState(now[0], k)) continue;
      changedSet.insert(k.object);
      changed.push_back(std::move(k));
    }
    if (changed.empty()) {
      // Nothing to undo: no step is left, whatever opened one on the way.
      if (s.undoOwner == kHostUndoOwner) AbandonHostStep(s);
      if (ListMembers(s, kSelectionObject).empty()) ReselectLive(s, selectedBefore);
      return;
    }
    std::string error;
    if (!BeginHostStep(s, HostStepKind::kChange, 0, &error)) return;
    // Undo selects the objects of the layers that hold what changed.
    std::vector<std::vector<int16_t>> trees;
    std::vector<int16_t> tops;
    DocumentObjects(s, &trees);
    for (const auto& tree : trees) {
      if (std::any_of(tree.begin(), tree.end(), [&](int16_t m) { return changedSet.count(m) > 0; })) tops.push_back(tree.front());
    }
    CommitChange(s, std::move(changed), tops, false);
  });

  Bind<HostGetObjectDataSize>([](S& s, int16_t object) -> int32_t {
    HostObject* o = FindObject(s, object);
    if (!o) return -1;
    return o->data && MemLive(o->data) ? static_cast<int32_t>(MemSize(o->data)) : 0;
  });
  // Pointer blocks are host handles kept locked; only those are freed by pointer, so a tool that
  // hands over a pointer into a handle of its own (the text flow's scratch records) keeps it.
  Bind<HostNewPointerBlock>([](S& s, int32_t size) -> void* {
    if (size < 0) return nullptr;
    const uint32_t h = MemAlloc(s, size, 0, HostNewPointerBlock.kNumber);
    void* p = h ? MemLock(h) : nullptr;
    if (!p) return nullptr;
    std::memset(p, 0, static_cast<size_t>(size));
    s.pointerBlocks[p] = h;
    return p;
  });
  Bind<HostReleaseHandle>([](S& s, void* block) {
    auto it = block ? s.pointerBlocks.find(block) : s.pointerBlocks.end();
    if (it == s.pointerBlocks.end()) return;
    const uint32_t h = it->second;
    s.pointerBlocks.erase(it);
    if (MemLive(h)) MemFree(s, h);
  });

  Bind<HostCall761>([](S& s, void* style, uint32_t mask, const void* record) {
    if (!style || !record) return s.Fail(HostCall761.kNumber, "null style or record");
    text::Style from;
    std::memcpy(from.data(), style, from.size());
    TextAttributeRecord r;
    std::memcpy(&r, record, sizeof r);
    const text::Style to = text::ApplyUnderMask(from, r, mask);
    // The use count (word 0) is the table's, not the attributes'.
    std::memcpy(static_cast<uint8_t*>(style) + 2, to.data() + 2, to.size() - 2);
  });
  Bind<HostCall760>([](S& s, int16_t object) {
    LayOutTextsAgain(s, object);
    RedrawAll(s);
  });
}

}  // namespace hostapp
