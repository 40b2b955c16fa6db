#include "hatch_undo.h"

#include <cstring>
#include <map>
#include <set>

#include "fill_objects.h"
#include "hatch_records.h"
#include "hatch_store.h"
#include "host/document.h"
#include "host/object.h"
#include "host/values.h"
#include "windows.h"

namespace hatch {
namespace {

constexpr size_t kUndoOff = 2758;
constexpr int kMaxDepth = 64;
constexpr Fixed kGrow = 3 * 65536;  // fill objects' pens reach past their bounds

uint8_t* Document() {
  uint8_t* d = nullptr;
  HostGetSetValue(HV_DOCUMENT, &d, kValueGet);
  return d;
}

HostHandle UndoBlock() {
  uint8_t* d = Document();
  return d ? DocGet<uint32_t>(d, kUndoOff) : 0;
}

void SetUndoBlock(HostHandle h) {
  if (uint8_t* d = Document()) DocSet<uint32_t>(d, kUndoOff, h);
}

// The entries of the block at +2758; false when it is not a hatch record (or there is none).
bool CurrentEntries(std::vector<UndoEntry>* entries) {
  entries->clear();
  HostHandle h = UndoBlock();
  if (!h) return false;
  int32_t size = HostGetHandleSize(h);
  const auto* bytes = static_cast<const uint8_t*>(HostLockHandle(h));
  return ReadUndoRecord(bytes, size > 0 && bytes ? static_cast<size_t>(size) : 0, entries);
}

void FreeEntries(const std::vector<UndoEntry>& entries) {
  for (const UndoEntry& e : entries) FreeHatch(e.hatch);
}

// Stores a record of `entries` at +2758 in place of the block there (freed). Without memory for
// the block the entries are freed and an empty block (or none) is left: undo then changes nothing.
void StoreEntries(const std::vector<UndoEntry>& entries) {
  std::vector<uint8_t> bytes = WriteUndoRecord(entries);
  HostHandle block = HostAllocHandle(static_cast<int32_t>(bytes.size()), 2);
  if (block && HostMemError() != 0) {
    HostFreeHandle(block);
    block = 0;
  }
  if (!block) {
    FreeEntries(entries);
    block = HostAllocHandle(0, 2);
    if (block && HostMemError() != 0) {
      HostFreeHandle(block);
      block = 0;
    }
  } else if (!bytes.empty()) {
    std::memcpy(HostLockHandle(block), bytes.data(), bytes.size());
  }
  if (HostHandle old = UndoBlock()) HostFreeHandle(old);
  SetUndoBlock(block);
}

// The area a change to `object`'s fills repaints: its bounds and its chain's, grown by 3.0.
void AddArea(int16_t object, LongRect* area) {
  LongRect r{};
  HostGetObjectBounds(&r, object);
  HostUnionLongRect(area, &r, area);
  for (int16_t member : fills::ChainOf(object)) {
    HostGetObjectBounds(&r, member);
    HostInsetLongRect(&r, -kGrow, -kGrow);
    HostUnionLongRect(area, &r, area);
  }
}

// The selection's objects a hatch step changes, in walk order: locked members skipped, groups
// entered, each member followed by the objects it carries (+38), each object once.
class Walk {
 public:
  template <typename F>
  void Run(F&& change) {
    int16_t list = HostGetValueShort(HV_SELECTION_LIST);
    if (list == -1) return;
    Members(list, change, 0);
  }

 private:
  template <typename F>
  void Members(int16_t list, F& change, int depth) {
    int16_t count = HostGetListItem(list, kListCount);
    for (int16_t i = 0; i < count; ++i) {
      HostBusyTick();
      int16_t member = HostGetListItem(list, i);
      if (member < 1 || HostIsObjectLocked(member) != 0) continue;
      const ObjectHeader* h = HostGetObjectHeader(member);
      if (!h) continue;
      if (int16_t path = fills::CompoundPath(member)) {
        member = path;
      } else if (h->kind == OBJ_GROUP) {
        if (depth < kMaxDepth && seen_.insert(member).second) Members(member, change, depth + 1);
        continue;
      }
      for (int16_t o = member; o > 0 && seen_.insert(o).second;) {
        Visit(o, change);
        const ObjectHeader* oh = HostGetObjectHeader(o);
        o = oh ? oh->attachedObject : 0;
      }
    }
  }

  template <typename F>
  void Visit(int16_t object, F& change) {
    if (!HostGetObjectHeader(object) || !fills::IsFillable(object)) return;
    LongRect area{};
    HostGetObjectBounds(&area, object);
    AddArea(object, &area);
    if (!change(object)) return;
    AddArea(object, &area);
    RECT window{};
    HostDocRectToWindow(&area, &window);
    HostInvalidateRect(HostGetDrawWindow838(), &window, 0);
  }

  std::set<int16_t> seen_;
};

}  // namespace

bool ReadUndoRecord(const uint8_t* bytes, size_t size, std::vector<UndoEntry>* entries) {
  entries->clear();
  if (size < 4) return true;  // a new record
  int16_t count, cursor;
  std::memcpy(&count, bytes, 2);
  std::memcpy(&cursor, bytes + 2, 2);
  if (count == 0 && cursor == 0 && size == 4) return true;
  if (count < 0 || cursor < 0 || cursor > count) return false;
  const size_t n = static_cast<size_t>(count);
  if (size != 8 + 6 * n) return false;
  uint32_t mark;
  std::memcpy(&mark, bytes + 4 + 4 * n, 4);
  if (mark != kSignature) return false;
  std::vector<UndoEntry> out(n);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(&out[i].hatch, bytes + 4 + 4 * i, 4);
    std::memcpy(&out[i].object, bytes + 8 + 4 * n + 2 * i, 2);
    if (out[i].hatch == 0 || out[i].object < 3) return false;
  }
  *entries = std::move(out);
  return true;
}

std::vector<uint8_t> WriteUndoRecord(const std::vector<UndoEntry>& entries) {
  const size_t n = entries.size();
  std::vector<uint8_t> bytes(8 + 6 * n, 0);
  const auto count = static_cast<int16_t>(n);
  std::memcpy(bytes.data(), &count, 2);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(bytes.data() + 4 + 4 * i, &entries[i].hatch, 4);
    std::memcpy(bytes.data() + 8 + 4 * n + 2 * i, &entries[i].object, 2);
  }
  std::memcpy(bytes.data() + 4 + 4 * n, &kSignature, 4);
  return bytes;
}

void ApplyToSelection(HostHandle hatch) {
  if (HostGetValueShort(HV_SELECTION_LIST) == -1) return;
  HostBeginToolUndo(kSignature);
  std::vector<UndoEntry> saved;
  Walk().Run([&](int16_t object) {
    // No memory for the saved hatch: the entry is left out, the apply still happens.
    if (HostHandle current = CollectHatch(object)) saved.push_back({object, current});
    ApplyHatch(object, hatch);
    return true;
  });
  std::vector<UndoEntry> previous;
  if (CurrentEntries(&previous)) FreeEntries(previous);
  StoreEntries(saved);
}

void UndoSelection() {
  uint8_t* d = Document();
  if (!d || DocGet<int16_t>(d, 190) == -1) return;
  std::vector<UndoEntry> old;
  if (!CurrentEntries(&old)) return;  // another tool's block: not ours to undo
  std::map<int16_t, HostHandle> byObject;
  for (const UndoEntry& e : old) byObject.emplace(e.object, e.hatch);
  std::vector<UndoEntry> saved;
  Walk().Run([&](int16_t object) {
    auto it = byObject.find(object);
    if (it == byObject.end()) return false;
    HostHandle current = CollectHatch(object);
    if (!current) return false;  // could not keep what it has: it stays as it is
    saved.push_back({object, current});
    ApplyHatch(object, it->second);
    return true;
  });
  FreeEntries(old);
  StoreEntries(saved);
}

void ForgetUndo() {
  std::vector<UndoEntry> entries;
  if (!CurrentEntries(&entries)) return;
  FreeEntries(entries);
  StoreEntries({});
}

}  // namespace hatch
