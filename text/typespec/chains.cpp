// Frame chains under the host's object operations: the snapshots of whole chains kept for undo
// (collected, copied, handed over, exchanged back), the end of an operation, and the repair of
// chains whose records no longer agree.
#include <algorithm>
#include <cstring>
#include <vector>

#include "frames.h"
#include "host/document.h"
#include "host/values.h"
#include "shapehub/element_list.h"
#include "typespec_core.h"
#include "windows.h"

namespace typespec {

namespace {

FrameState& F() { return Frames(); }

bool IsCopyKind(int16_t kind) { return kind == 2 || kind == 9 || kind == 11 || kind == 17 || kind == 18; }

// Collects the chains of every element listed so far (the list grows behind the loop).
void CollectListedChains() {
  const int32_t n = ListCount();
  for (int32_t i = 1; i <= n; ++i) CollectChain(ListGet(i).master);
}

// The holder named at +40 of `object` disposed of (its owner cleared first) and the word cleared.
void DisposeHolderOf(int16_t object) {
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h || h->attachedObject2 <= 0) return;
  const int16_t holder = h->attachedObject2;
  h->attachedObject2 = 0;
  if (ObjectHeader* hh = HostGetObjectHeader(holder)) {
    hh->owner = 0;
    F().disposing = true;
    HostDisposeObject(holder);
    F().disposing = false;
  }
}

// An area of the drawing painted again.
void InvalidateBounds(const LongRect& b) {
  RECT r{};
  HostDocRectToWindow(&b, &r);
  r.left -= 1;
  r.top -= 1;
  r.right += 2;
  r.bottom += 2;
  HWND drawing = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  if (drawing) InvalidateRect(drawing, &r, TRUE);
}

// Two header words exchanged (the header is packed: by value).
template <typename Word>
void Exchange(ObjectHeader* x, ObjectHeader* y, Word ObjectHeader::*word) {
  const Word t = x->*word;
  x->*word = y->*word;
  y->*word = t;
}

}  // namespace

bool DocumentListed() {
  const int32_t id = static_cast<int32_t>(HostGetValueLong(HV_59));
  for (int32_t d : F().documents) {
    if (d == id) return true;
  }
  return false;
}

bool DocumentHoldsFrames() {
  // Frames, holders and snapshot copies all carry the module's signature: those an undo step
  // keeps out of the drawing count too, since undo brings their chains back.
  const int16_t last = HostGetValueShort(HV_7);
  for (int16_t n = 3; n <= last && n > 0; ++n) {
    ObjectHeader* h = HostGetObjectHeader(n);
    if (h && h->owner == kTextUtilitiesSignature && (h->kind == OBJ_TEXT || h->kind == OBJ_KIND_102)) return true;
  }
  return false;
}

void LeaveDocument() {
  const int32_t id = static_cast<int32_t>(HostGetValueLong(HV_59));
  bool empty = true;
  for (int32_t& d : F().documents) {
    if (d == id) d = 0;
    empty = empty && d == 0;
  }
  if (empty) Subscribe(false);
}

// ---- copies kept for undo ----------------------------------------------------------------------------

void OperationCopies(ToolParams* pb) {
  FrameState& f = F();
  const int16_t object = msgArgLo(pb);
  const int16_t kind = HostGetValueShort(HV_74);
  const bool collected = f.parentsInvolved && f.list;  // copies the host reported (152) are kept
  if (!collected) {
    MakeList();
    if (StoredLink(object)) CollectChain(object);
  }
  const int16_t target = HostGetValueShort(HV_75);
  if (f.list && ListCount() > 0 && IsCopyKind(kind)) {
    const int16_t group = CopyChains(0);
    if (group > 0) {
      HostSetValueShort(HV_75, group);
      EnterDocument();
    }
  } else if (f.list && ListCount() > 0 && kind == 3) {
    // Grouping: with frames inside groups the chains of everything collected so far come too;
    // what was collected before stays the operation's own (the host's copies).
    int32_t before = 0;
    if (collected) {
      before = ListCount();
      CollectListedChains();
    }
    const int16_t group = before < ListCount() ? CopyChains(before) : 0;
    ObjectHeader* h = group > 0 ? HostGetObjectHeader(target) : nullptr;
    if (h) {
      DisposeHolderOf(target);
      if ((h = HostGetObjectHeader(target)) != nullptr) h->wrapLink = group;
      EnterDocument();
    } else if (group > 0) {
      f.disposing = true;
      HostDisposeObject(group);
      f.disposing = false;
    }
  }
  DestroyList();
  f.parentsInvolved = false;
  // After a frame was made, its chain's snapshot goes into +42 of the new frame, where the undo
  // of the creation finds it.
  if (kind == 5 && f.undoSnapshot > 0 && target > 0) {
    if (ObjectHeader* h = HostGetObjectHeader(target)) {
      h->wrapLink = f.undoSnapshot;
      EnterDocument();
      f.undoSnapshot = 0;
    }
  }
}

void OperationEnded(ToolParams* pb) {
  FrameState& f = F();
  if (!DocumentListed() || !f.list) return;
  const int16_t kind = HostGetValueShort(HV_74);
  if (kind == 12) {
    const int32_t before = ListCount();
    CollectListedChains();
    bool copied = false;
    if (ListCount() > before || f.parentsInvolved) {
      const int16_t group = CopyChains(before);
      ObjectHeader* h = group > 0 ? HostGetObjectHeader(HostGetValueShort(HV_75)) : nullptr;
      if (h) {
        h->wrapLink = group;
        copied = true;
      } else if (group > 0) {
        f.disposing = true;
        HostDisposeObject(group);
        f.disposing = false;
      }
    }
    DestroyList();
    if (!copied) LeaveDocument();
  } else {
    DestroyList();
    f.parentsInvolved = false;
  }
  if (f.parentsInvolved && f.list && kind == 3) OperationCopies(pb);
}

void OperationDone(ToolParams*) {
  FrameState& f = F();
  if (!f.keepSnapshot) ForgetSnapshot();
  DestroyList();
  f.parentsInvolved = false;
  if (!DocumentHoldsFrames()) LeaveDocument();
  if (HostGetValueShort(HV_74) != 3) return;
  // A text grouped without a chain of its own gives back a holder it was still naming.
  const int16_t text = HostGetValueShort(HV_243);
  ObjectHeader* h = IsChainText(text) ? HostGetObjectHeader(text) : nullptr;
  if (h && h->attachedObject2 > 0 && !StoredLink(text)) {
    DisposeHolderOf(text);
    if ((h = HostGetObjectHeader(text)) != nullptr) h->owner = 0;
  }
}

// ---- exchanges -------------------------------------------------------------------------------------------

void HoldersExchanged(ToolParams* pb) {
  const int16_t kind = HostGetValueShort(HV_74);
  if (kind != 12 && kind != 3) return;
  ObjectHeader* a = HostGetObjectHeader(msgArgLo(pb));
  ObjectHeader* b = HostGetObjectHeader(msgArgHi(pb));
  if (!a || !b) return;
  if (b->attachedObject2 > 0) {
    const int16_t ha = a->attachedObject2, hb = b->attachedObject2;
    Exchange(a, b, &ObjectHeader::attachedObject2);
    ObjectHeader* x = ha > 0 ? HostGetObjectHeader(ha) : nullptr;
    ObjectHeader* y = HostGetObjectHeader(hb);
    if (x && y && x != y) {
      ObjectHeader t;
      std::memcpy(&t, x, sizeof t);
      std::memcpy(x, y, sizeof t);
      std::memcpy(y, &t, sizeof t);
      HostExchangeObjectData(ha, hb);
    }
  }
  if (kind == 3) Exchange(a, b, &ObjectHeader::wrapLink);
}

void RestoreFrames(int mode) {
  if (!DocumentListed()) return;
  const int16_t kind = HostGetValueShort(HV_74);
  const int16_t target = HostGetValueShort(HV_75);
  int16_t snapshot = 0;
  if (kind == 3) {
    ObjectHeader* g = HostGetObjectHeader(target);
    ObjectHeader* from = HostGetObjectHeader(HostGetValueShort(HV_243));
    if (g && g->kind == OBJ_GROUP) {
      if (from && from != g && from->wrapLink > 0) {
        g->wrapLink = from->wrapLink;
        from->wrapLink = 0;
      }
      snapshot = g->wrapLink;
    }
  } else if (kind == 12 || kind == 5 || kind == 4 || mode == 1) {
    if (ObjectHeader* h = HostGetObjectHeader(target)) snapshot = h->wrapLink;
  } else if (mode == 2) {
    snapshot = target;
  }
  ObjectHeader* sh = snapshot > 0 ? HostGetObjectHeader(snapshot) : nullptr;
  if (!sh || sh->kind != OBJ_GROUP) return;
  const int16_t count = HostGetListItem(snapshot, kListCount);
  for (int16_t i = 0; i < count && i < kChainDepth; ++i) {
    const int16_t copy = HostGetListItem(snapshot, i);
    TextWrapRecord r;
    if (!LinkOf(copy, &r) || r.self == copy || !IsChainText(r.self)) continue;
    const int16_t master = r.self;
    ObjectHeader* h = HostGetObjectHeader(copy);
    ObjectHeader* o = HostGetObjectHeader(master);
    if (!h || !o) continue;
    LongRect old{};
    HostGetObjectBounds(&old, master);
    ObjectHeader* tool = h->attachedTo > 0 ? HostGetObjectHeader(h->attachedTo) : nullptr;
    if (tool && tool->kind == OBJ_TOOL) Exchange(h, o, &ObjectHeader::attachedTo);
    Exchange(h, o, &ObjectHeader::attachedObject2);
    // The whole object is exchanged (its header and, where this host keeps it apart, its data);
    // the master stays where it is in its group and its layer.
    const int16_t parent = o->parent, place = o->stackingPosition;
    const int16_t copyParent = h->parent, copyPlace = h->stackingPosition;
    ObjectHeader t;
    std::memcpy(&t, h, sizeof t);
    std::memcpy(h, o, sizeof t);
    std::memcpy(o, &t, sizeof t);
    o->parent = parent;
    o->stackingPosition = place;
    h->parent = copyParent;
    h->stackingPosition = copyPlace;
    HostExchangeObjectData(copy, master);
    InvalidateBounds(old);
    LongRect now{};
    HostGetObjectBounds(&now, master);
    InvalidateBounds(now);
  }
}

void RestoreByKind(ToolParams* pb) {
  const int16_t kind = HostGetValueShort(HV_74);
  if (kind == 3) {
    RestoreFrames(1);
  } else if (IsCopyKind(kind)) {
    RestoreFrames(2);
  } else if (kind == 4 || kind == 5) {
    RefreshBeforeList(msgArgLo(pb), HostGetValueShort(HV_75));
  }
}

void RefreshBeforeList(int16_t object, int16_t list) {
  TextWrapRecord r;
  if (!LinkOf(object, &r)) return;
  // Only where the chain's visible part ends at the object.
  if (r.next != 0 && !(r.tail & 1)) return;
  int16_t at = object;
  for (int step = 0; step < kChainDepth && at > 0; ++step) {
    if (!InList(list, at)) {
      TextLayoutInfo info;
      RefreshStrip(at, HostGetTextLayout(at, &info) == 0 && (info.flags & TER_VERTICAL));
      return;
    }
    TextWrapRecord p;
    if (!LinkOf(at, &p) || p.prev == at) return;
    at = p.prev;
  }
}

// ---- the repair pass -----------------------------------------------------------------------------------

namespace {

// An element of the repair list.
struct Element {
  int16_t object;
  int16_t recordedSelf;
  int16_t chainStart;
  int16_t marks;
};
constexpr int16_t kStart = 0x1, kMadeStart = 0x2, kEnded = 0x4, kReached = 0x8, kReachedTwice = 0x10,
                  kHolder = 0x20;

class RepairList {
 public:
  RepairList() {
    list_ = NewHostElementList();
    if (list_ && ElementCall<HEL_INIT>(list_)(list_, sizeof(Element), 1) != 0) {
      delete list_;
      list_ = nullptr;
    }
  }
  ~RepairList() {
    if (list_) ElementCall<HEL_DESTROY>(list_)(list_);
  }
  RepairList(const RepairList&) = delete;
  RepairList& operator=(const RepairList&) = delete;
  bool ok() const { return list_ != nullptr; }
  int32_t Count() const { return list_ ? list_->count : 0; }
  Element Get(int32_t i) const {
    Element e{};
    ElementCall<HEL_GET>(list_)(list_, i, &e);
    return e;
  }
  void Put(int32_t i, const Element& e) { ElementCall<HEL_PUT>(list_)(list_, i, &e); }
  bool Append(const Element& e) { return ElementCall<HEL_APPEND>(list_)(list_, &e) == 0; }
  int32_t BySelf(int16_t self) const { return self > 0 ? ElementCall<HEL_FIND>(list_)(list_, &MatchSelf, self) : 0; }
  int32_t ByObject(int16_t object) const {
    return object > 0 ? ElementCall<HEL_FIND>(list_)(list_, &MatchObject, object) : 0;
  }

 private:
  static int16_t MatchSelf(void* element, intptr_t key) {
    Element e;
    std::memcpy(&e, element, sizeof e);
    return e.recordedSelf == static_cast<int16_t>(key) ? 1 : 0;
  }
  static int16_t MatchObject(void* element, intptr_t key) {
    Element e;
    std::memcpy(&e, element, sizeof e);
    return e.object == static_cast<int16_t>(key) ? 1 : 0;
  }
  HostElementList* list_ = nullptr;
};

void Gather(RepairList& list, int16_t object, int depth);

// Lists a linked text once; a second object recording a `self` already listed is a stray copy and
// loses its link. When the first one listed was itself the stray (its number is not the recorded
// one), the two change places.
void GatherText(RepairList& list, int16_t object, int16_t marks) {
  TextWrapRecord r;
  if (!LinkOf(object, &r) || list.ByObject(object) > 0) return;
  marks = static_cast<int16_t>(marks | (r.prev == 0 ? kStart : 0));
  const int32_t same = list.BySelf(r.self);
  if (same > 0) {
    Element e = list.Get(same);
    if (r.self == object && e.object != r.self) {
      StripLink(e.object);
      list.Put(same, Element{object, r.self, 0, marks});
    } else {
      StripLink(object);
    }
    return;
  }
  list.Append(Element{object, r.self, 0, marks});
}

void Gather(RepairList& list, int16_t object, int depth) {
  if (object <= 0 || object > HostGetValueShort(HV_7) || depth > 64) return;
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return;
  if (h->kind == OBJ_GROUP || object == kSelectionObject) {
    const int16_t n = HostGetListItem(object, kListCount);
    for (int16_t i = 0; i < n; ++i) Gather(list, HostGetListItem(object, i), depth + 1);
    return;
  }
  if (!StoredLink(object)) return;
  GatherText(list, object, 0);
  if ((h = HostGetObjectHeader(object)) != nullptr && h->attachedObject2 > 0) {
    GatherText(list, h->attachedObject2, kHolder);
  }
}

void GatherLayers(RepairList& list, int16_t firstLayer) {
  auto* d = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  if (!d) return;
  HostHandle table;
  std::memcpy(&table, d + doc::kLayerTable, sizeof table);
  const int16_t layers = HostGetValueShort(HV_26);
  for (int16_t l = firstLayer < 0 ? 0 : firstLayer; l < layers; ++l) {
    if (!table || HostGetHandleSize(table) < static_cast<int32_t>((l + 1) * sizeof(LayerRecord))) return;
    LayerRecord layer;
    std::memcpy(&layer, static_cast<uint8_t*>(HostLockHandle(table)) + l * sizeof(LayerRecord), sizeof layer);
    const HostHandle ids = layer.objectList;
    const int32_t have = ids ? HostGetHandleSize(ids) / 2 : 0;
    for (int32_t i = 1; i < layer.objectCount && i < have; ++i) {
      int16_t id;
      std::memcpy(&id, static_cast<uint8_t*>(HostLockHandle(ids)) + 2 * i, sizeof id);
      Gather(list, id, 0);
      // Gathering may strip a text and so move memory: the table is read again each time.
      std::memcpy(&table, d + doc::kLayerTable, sizeof table);
    }
  }
}

// The walk from a start along `next`: each element reached once gets the start; one reached
// again, or a start met, ends the walk and stops being a start.
void Walk(RepairList& list, int32_t start) {
  int32_t at = start;
  const int16_t startObject = list.Get(start).object;
  for (int step = 0; step < kChainDepth; ++step) {
    TextWrapRecord r;
    if (!LinkOf(list.Get(at).object, &r) || r.next == 0) return;
    const int32_t next = list.BySelf(r.next);
    if (next > 0) {
      Element e = list.Get(next);
      if (!(e.marks & (kReached | kStart))) {
        e.marks = static_cast<int16_t>(e.marks | kReached);
        e.chainStart = startObject;
        list.Put(next, e);
        at = next;
        continue;
      }
      e.marks = kReached | kReachedTwice;
      list.Put(next, e);
    }
    Element s = list.Get(start);
    s.marks = static_cast<int16_t>((s.marks & kHolder) | kStart | kEnded | (s.marks & kMadeStart));
    list.Put(start, s);
    return;
  }
}

void Mark(RepairList& list) {
  for (int32_t i = 1; i <= list.Count(); ++i) {
    Element e = list.Get(i);
    if (!(e.marks & kStart)) {
      TextWrapRecord r;
      if (!LinkOf(e.object, &r) || list.BySelf(r.prev) > 0) continue;
      e.marks = static_cast<int16_t>(e.marks | kStart | kMadeStart);
    }
    e.chainStart = e.object;
    list.Put(i, e);
    Walk(list, i);
  }
}

// Frames whose records point in a circle have no start: the first of them listed becomes one, so
// that the circle is cut where it closes.
void MarkCircles(RepairList& list) {
  for (int32_t i = 1; i <= list.Count(); ++i) {
    Element e = list.Get(i);
    TextWrapRecord r;
    if ((e.marks & (kStart | kReached)) || !LinkOf(e.object, &r) || r.next == 0 || !LinksBackTo(e.object, r.next, true)) {
      continue;
    }
    e.marks = static_cast<int16_t>(e.marks | kStart | kMadeStart);
    e.chainStart = e.object;
    list.Put(i, e);
    Walk(list, i);
  }
}

// A holder a chain may take: a start, or one that no walk reached (its frame closed a circle
// before getting to it).
bool Unclaimed(const Element& e) { return (e.marks & kStart) || !(e.marks & kReached); }

void WriteLink(int16_t object, int16_t prev, int16_t next) {
  ChangeLink(object, [&](TextWrapRecord& r) {
    r.prev = prev;
    r.next = next;
    r.self = object;
  });
}

void SetHolderWord(int16_t object, int16_t holder) {
  if (ObjectHeader* h = HostGetObjectHeader(object)) h->attachedObject2 = holder;
}

int16_t HolderWord(int16_t object) {
  ObjectHeader* h = HostGetObjectHeader(object);
  return h ? h->attachedObject2 : 0;
}

// The chain from a start written again: each frame names the one before and after it, and the
// chain ends in a holder (the one its start names, or a new one). A frame reached a second time
// ends the chain where it was reached.
void Relink(RepairList& list, int32_t start) {
  const int16_t first = list.Get(start).object;
  int16_t expected = 0;
  int32_t at = start;
  std::vector<int32_t> seen{start};
  for (int step = 0; step < kChainDepth; ++step) {
    const Element e = list.Get(at);
    if (e.marks & kStart) expected = 0;
    TextWrapRecord r;
    if (!LinkOf(e.object, &r)) return;
    if (r.next == 0) {
      WriteLink(e.object, expected, 0);
      if (e.object != first && HolderWord(first) != e.object) SetHolderWord(first, e.object);
      return;
    }
    const int32_t next = list.BySelf(r.next);
    const bool again = std::find(seen.begin(), seen.end(), next) != seen.end();
    if (next > 0 && !again && (e.marks & (kReached | kReachedTwice)) != (kReached | kReachedTwice)) {
      WriteLink(e.object, expected, list.Get(next).object);
      expected = e.object;
      seen.push_back(next);
      at = next;
      continue;
    }
    if (e.object == HolderWord(first) && expected != 0) {
      // The chain's holder whose `next` leads back into the chain: it is the chain's end.
      WriteLink(e.object, expected, 0);
      return;
    }
    if (expected != 0) {
      int16_t holder = HolderWord(first);
      const int32_t listed = list.ByObject(holder);
      if (listed > 0 && Unclaimed(list.Get(listed)) && holder != e.object) {
        WriteLink(holder, e.object, 0);
      } else {
        SetHolderWord(first, 0);
        holder = NewHolder(e.object);
        SetHolderWord(first, holder);
      }
      ChangeLink(e.object, [&](TextWrapRecord& w) {
        w.prev = expected;
        w.next = holder;
        w.self = e.object;
        w.tail = 1;
      });
      return;
    }
    // A lone frame: linked to the holder it names when that is a start, else a free text.
    const int16_t holder = HolderWord(e.object);
    const int32_t listed = list.ByObject(holder);
    if (listed > 0 && listed != at && Unclaimed(list.Get(listed))) {
      ChangeLink(e.object, [&](TextWrapRecord& w) {
        w.prev = 0;
        w.next = holder;
        w.self = e.object;
        w.tail = 1;
      });
      WriteLink(holder, e.object, 0);
    } else {
      if (listed > 0) SetHolderWord(e.object, 0);
      StripLink(e.object);
    }
    return;
  }
}

void Repair(RepairList& list) {
  Mark(list);
  MarkCircles(list);
  for (int32_t i = 1; i <= list.Count(); ++i) {
    if (list.Get(i).marks & kStart) Relink(list, i);
  }
}

}  // namespace

int16_t NewHolder(int16_t prev) {
  const int16_t d = HostNewObject();
  if (d <= 0) return 0;
  if (HostSetObjectKind(OBJ_TEXT, d) != 0) {
    F().disposing = true;
    HostDisposeObject(d);
    F().disposing = false;
    return 0;
  }
  const LongRect parked{-1000 << 16, -1000 << 16, -800 << 16, -800 << 16};
  HostSetObjectBounds(&parked, d);
  HostUnlinkObject(d);
  const int16_t wasOpen = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  TextWrapRecord rec{};
  rec.extent = kHolderExtent;
  rec.prev = prev;
  rec.word10 = kHolderWord10;
  bool ok = HostEditTextObject(d) == 0 && AttachTextExtension(static_cast<int32_t>(EditHandle()), d, &rec) == 0;
  HostTextEditStep36();
  if (wasOpen > 0 && wasOpen != d) HostEditTextObject(wasOpen);
  if (!ok) {
    F().disposing = true;
    HostDisposeObject(d);
    F().disposing = false;
    return 0;
  }
  if (ObjectHeader* h = HostGetObjectHeader(d)) h->owner = kTextUtilitiesSignature;
  return d;
}

void RepairObject(int16_t object) {
  RepairList list;
  if (!list.ok()) return;
  Gather(list, object, 0);
  // The chains of what was gathered: the frames their records name, each listed once, so the
  // list grows behind the loop until the chains are whole.
  for (int32_t i = 1; i <= list.Count(); ++i) {
    TextWrapRecord r;
    if (!LinkOf(list.Get(i).object, &r)) continue;
    if (IsChainText(r.next)) Gather(list, r.next, 0);
    if (IsChainText(r.prev)) Gather(list, r.prev, 0);
  }
  Repair(list);
}

void RepairLayers(int16_t firstLayer) {
  RepairList list;
  if (!list.ok()) return;
  GatherLayers(list, firstLayer);
  Repair(list);
}

}  // namespace typespec
