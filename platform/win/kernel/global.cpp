// Global memory. Handles are 32-bit ids from a counter that only moves forward (skipping ids
// whose slot is taken, and wrapping after four billion allocations), so a freed handle is never a
// live one again soon and every use of it is refused and counted. A block that may move does move
// on every size change, so a pointer kept across GlobalReAlloc shows up under the sanitizers.
//
// Every call names a handle, so finding its block is the table's hot path: the blocks live in a
// slot table of a power-of-two size, and a handle's low bits are its slot. The slot keeps the
// whole handle, so a stale or never-issued handle (whose slot is empty or holds a newer block) is
// told apart by one compare, with no hashing. The counter skips ids whose slot is taken, and the
// table doubles before it is half full, so a slot is always found within a few ids; doubling
// never makes two live blocks meet (their handles already differed in the low bits).
//
// GlobalHandle finds the block an address lies in through an index of the memory pages each
// block covers: a flat table of (page, handle) pairs, so making and freeing a block costs no
// allocation of the index's own and no tree to rebalance.
//
// The table has no lock: the layer is used from one thread (docs/windows-subset.md, "Threads"),
// and a lock taken and dropped on every handle call was a tenth of a small command's time.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "dxwin/injection.h"
#include "dxwin/kernel_hooks.h"
#include "internal.h"

namespace dxwin {
namespace {

// Tags are a small set of names (the host's service names, "GlobalAlloc", ...): each is kept
// once and blocks point at it, so tagging a block copies no string.
struct TagHash {
  using is_transparent = void;
  size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
};

struct Block {
  uint8_t* data = nullptr;
  HGLOBAL handle = 0;  // 0: the slot is free
  DWORD size = 0;
  DWORD indexed = 0;  // the bytes from data the page index holds the block for
  UINT flags = 0;
  UINT locks = 0;
  bool discarded = false;
  uint64_t serial = 0;
  const std::string* tag = nullptr;
  uint32_t owner = 0;
  const void* site = nullptr;
};

// Which blocks cover each memory page: (page, handle) pairs in an open-addressed table (linear
// probing, at most half full, a removal shifting its followers back so no marks are left).
class PageIndex {
 public:
  void Add(const uint8_t* data, DWORD bytes, HGLOBAL h) {
    for (uintptr_t page = First(data), last = Last(data, bytes); page <= last; ++page) {
      if ((used_ + 1) * 2 > table_.size()) Rehash(table_.size() * 2);
      size_t i = Home(page);
      while (table_[i].handle != 0) i = (i + 1) & Mask();
      table_[i] = Entry{page, h};
      ++used_;
    }
  }
  void Remove(const uint8_t* data, DWORD bytes, HGLOBAL h) {
    for (uintptr_t page = First(data), last = Last(data, bytes); page <= last; ++page) {
      size_t i = Home(page);
      while (table_[i].handle != 0 && !(table_[i].page == page && table_[i].handle == h)) i = (i + 1) & Mask();
      if (table_[i].handle == 0) continue;  // not there (cannot happen: every add is removed once)
      // The entries after it that would no longer be found from their home move back.
      size_t hole = i;
      for (size_t j = (i + 1) & Mask(); table_[j].handle != 0; j = (j + 1) & Mask()) {
        const size_t home = Home(table_[j].page);
        const bool between = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (between) continue;
        table_[hole] = table_[j];
        hole = j;
      }
      table_[hole] = Entry{};
      --used_;
    }
  }
  // Calls `visit(handle)` for every block indexed on the page of `p` until it answers true.
  template <typename Visit>
  HGLOBAL Find(const void* p, Visit visit) const {
    const uintptr_t page = reinterpret_cast<uintptr_t>(p) >> kPageBits;
    for (size_t i = Home(page); table_[i].handle != 0; i = (i + 1) & Mask()) {
      if (table_[i].page == page && visit(table_[i].handle)) return table_[i].handle;
    }
    return 0;
  }
  void Clear() {
    table_.assign(kFirst, Entry{});
    used_ = 0;
  }

 private:
  struct Entry {
    uintptr_t page = 0;
    HGLOBAL handle = 0;  // 0: empty
  };
  static constexpr unsigned kPageBits = 12;
  static constexpr size_t kFirst = 1024;
  static uintptr_t First(const uint8_t* data) { return reinterpret_cast<uintptr_t>(data) >> kPageBits; }
  // An empty block still has its one byte (NewBuffer).
  static uintptr_t Last(const uint8_t* data, DWORD bytes) {
    return (reinterpret_cast<uintptr_t>(data) + (bytes ? bytes : 1) - 1) >> kPageBits;
  }
  size_t Mask() const { return table_.size() - 1; }
  size_t Home(uintptr_t page) const { return static_cast<size_t>((page * 0x9E3779B97F4A7C15ull) >> 20) & Mask(); }
  void Rehash(size_t size) {
    std::vector<Entry> old(size);
    old.swap(table_);
    for (const Entry& e : old) {
      if (e.handle == 0) continue;
      size_t i = Home(e.page);
      while (table_[i].handle != 0) i = (i + 1) & Mask();
      table_[i] = e;
    }
  }
  std::vector<Entry> table_ = std::vector<Entry>(kFirst);
  size_t used_ = 0;
};

constexpr size_t kFirstSlots = 1024;

struct State {
  std::vector<Block> slots = std::vector<Block>(kFirstSlots);  // a power of two
  size_t live = 0;
  PageIndex pages;
  std::unordered_set<std::string, TagHash, std::equal_to<>> tags;
  const std::string* lastTag = nullptr;  // one of tags (their nodes do not move)
  uint32_t nextHandle = 0x10000;
  uint64_t serial = 0;
  uint64_t attempts = 0;
  uint64_t failAt = 0;        // the attempt number that fails, 0 for none
  uint64_t failed = 0;        // injected failures that happened
  bool failEvery = false;
  DWORD largestFree = 0;      // GlobalCompact's answer, 0 for the default
  uint64_t misuse = 0;
  std::string lastMisuse;
};

State& S() {
  static State* s = new State;  // outlives every static destructor that might free a block
  return *s;
}

Block& SlotOf(State& s, HGLOBAL h) { return s.slots[h & (s.slots.size() - 1)]; }

// The live block of `h`, or nullptr.
Block* Live(State& s, HGLOBAL h) {
  if (h == 0) return nullptr;
  Block& b = SlotOf(s, h);
  return b.handle == h ? &b : nullptr;
}

const std::string* Interned(State& s, std::string_view tag) {
  // A run of allocations mostly has one tag (one service's, a tool's): compared with the last
  // one first, it is not hashed again.
  if (s.lastTag && *s.lastTag == tag) return s.lastTag;
  auto it = s.tags.find(tag);
  if (it == s.tags.end()) it = s.tags.emplace(tag).first;
  s.lastTag = &*it;
  return s.lastTag;
}

// Twice the slots, every live block at its handle's slot of the larger table.
void Grow(State& s) {
  std::vector<Block> grown(s.slots.size() * 2);
  const size_t mask = grown.size() - 1;
  for (Block& b : s.slots) {
    if (b.handle != 0) grown[b.handle & mask] = b;
  }
  s.slots.swap(grown);
}

void Misuse(State& s, const char* call, HGLOBAL h) {
  ++s.misuse;
  s.lastMisuse = std::string(call) + ": handle " + std::to_string(h) + " is not a live block";
}

// True when this allocation or resize is to fail.
bool InjectFailure(State& s) {
  ++s.attempts;
  if (s.failEvery) return ++s.failed, true;
  if (s.failAt != 0 && s.attempts == s.failAt) {
    s.failAt = 0;
    ++s.failed;
    return true;
  }
  return false;
}

HGLOBAL NewHandle(State& s) {
  if ((s.live + 1) * 2 > s.slots.size()) Grow(s);
  while (true) {
    HGLOBAL h = s.nextHandle++;
    if (s.nextHandle == 0) s.nextHandle = 0x10000;
    if (h != 0 && SlotOf(s, h).handle == 0) return h;
  }
}

uint8_t* NewBuffer(DWORD size) {
  // One byte at least, so an empty block still has an address that GlobalHandle can find.
  return static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
}

HGLOBAL Allocate(State& s, UINT flags, DWORD bytes, std::string_view tag, uint32_t owner,
                 const void* site, bool counted) {
  if (counted && InjectFailure(s)) return 0;
  uint8_t* data = NewBuffer(bytes);
  if (!data) return 0;
  HGLOBAL h = NewHandle(s);
  Block& b = SlotOf(s, h);
  ++s.live;
  b.handle = h;
  b.data = data;
  b.size = bytes;
  b.flags = flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_SHARE | GMEM_NOT_BANKED |
                     GMEM_NOTIFY | GMEM_NODISCARD | GMEM_NOCOMPACT | GMEM_ZEROINIT);
  b.serial = ++s.serial;
  b.tag = Interned(s, tag);
  b.owner = owner;
  b.site = site;
  b.indexed = b.size;
  s.pages.Add(data, b.indexed, h);
  return h;
}

Block* Find(State& s, HGLOBAL h, const char* call) {
  Block* b = Live(s, h);
  if (!b) Misuse(s, call, h);
  return b;
}

void Release(State& s, Block& b) {
  s.pages.Remove(b.data, b.indexed, b.handle);
  std::free(b.data);
  b = Block{};
  --s.live;
}

}  // namespace

namespace detail {
HGLOBAL AllocUncounted(UINT flags, DWORD bytes, std::string_view tag, uint32_t owner) {
  State& s = S();
  return Allocate(s, flags, bytes, tag, owner, nullptr, false);
}
}  // namespace detail

HGLOBAL GlobalAllocTagged(UINT flags, DWORD bytes, std::string_view tag, uint32_t owner,
                          const void* site) {
  if (!site) site = __builtin_return_address(0);
  State& s = S();
  return Allocate(s, flags, bytes, tag, owner, site, true);
}

bool SetGlobalTag(HGLOBAL block, std::string_view tag, uint32_t owner) {
  State& s = S();
  Block* b = Find(s, block, "SetGlobalTag");
  if (!b) return false;
  b->tag = Interned(s, tag);
  b->owner = owner;
  return true;
}

bool IsLiveGlobal(HGLOBAL block) {
  State& s = S();
  return Live(s, block) != nullptr;
}

bool FreeLiveGlobal(HGLOBAL block) {
  State& s = S();
  Block* b = Live(s, block);
  if (b) Release(s, *b);
  return b != nullptr;
}

DWORD LiveGlobalSize(HGLOBAL block) {
  State& s = S();
  Block* b = Live(s, block);
  return b ? b->size : 0;
}

void* LiveGlobalAddress(HGLOBAL block) {
  State& s = S();
  Block* b = Live(s, block);
  if (!b || b->discarded) return nullptr;
  // What a lock and an unlock together leave: a count held at its ceiling comes down by one.
  if (b->locks == 0xFF) --b->locks;
  return b->data;
}

std::vector<GlobalBlockInfo> LiveGlobalBlocks() {
  // Sites are described once the table has been read: describing walks the module list.
  std::vector<std::pair<uint64_t, GlobalBlockInfo>> rows;
  std::vector<const void*> sites;
  {
    State& s = S();
    for (const Block& b : s.slots) {
      if (b.handle == 0) continue;
      GlobalBlockInfo info;
      info.handle = b.handle;
      info.size = b.discarded ? 0 : b.size;
      info.flags = b.flags;
      info.lockCount = b.locks;
      info.discarded = b.discarded;
      info.tag = b.tag ? *b.tag : std::string();
      info.owner = b.owner;
      rows.push_back({b.serial, std::move(info)});
      sites.push_back(b.site);
    }
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (sites[i]) rows[i].second.site = detail::DescribeAddress(sites[i]);
  }
  std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<GlobalBlockInfo> out;
  for (auto& r : rows) out.push_back(std::move(r.second));
  return out;
}

size_t LiveGlobalCount() {
  State& s = S();
  return s.live;
}

void FailGlobalAllocation(unsigned k) {
  State& s = S();
  s.failAt = k == 0 ? 0 : s.attempts + k;
}

void FailEveryGlobalAllocation(bool on) {
  State& s = S();
  s.failEvery = on;
}

void SetLargestFreeBlock(DWORD bytes) {
  State& s = S();
  s.largestFree = bytes;
}

void ClearGlobalFailures() {
  State& s = S();
  s.failAt = 0;
  s.failEvery = false;
}

uint64_t GlobalAllocationCount() {
  State& s = S();
  return s.attempts;
}

bool GlobalFailurePending() {
  State& s = S();
  return s.failAt != 0;
}

uint64_t GlobalFailureCount() {
  State& s = S();
  return s.failed;
}

uint64_t GlobalMisuseCount() {
  State& s = S();
  return s.misuse;
}

std::string LastGlobalMisuse() {
  State& s = S();
  return s.lastMisuse;
}

void ResetGlobalMemory() {
  {
    State& s = S();
    for (const Block& b : s.slots) {
      if (b.handle != 0) std::free(b.data);
    }
    s.slots.assign(kFirstSlots, Block{});
    s.live = 0;
    s.pages.Clear();
    s.attempts = 0;
    s.failAt = 0;
    s.failed = 0;
    s.failEvery = false;
    s.largestFree = 0;
    s.misuse = 0;
    s.lastMisuse.clear();
  }
  detail::ForgetLoadedResources();
}

}  // namespace dxwin

using namespace dxwin;

extern "C" {

DWORD WINAPI GlobalCompact(DWORD) {
  State& s = S();
  return s.largestFree ? s.largestFree : DWORD{16} << 20;
}

HGLOBAL WINAPI GlobalAlloc(UINT flags, DWORD bytes) {
  const void* site = __builtin_return_address(0);
  HINSTANCE owner = detail::InstanceOfAddress(site);
  State& s = S();
  return Allocate(s, flags, bytes, "GlobalAlloc", owner, site, true);
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL block, DWORD bytes, UINT flags) {
  State& s = S();
  Block* b = Find(s, block, "GlobalReAlloc");
  if (!b) return 0;
  if (flags & GMEM_MODIFY) {
    // Only the discardable flag changes; size and contents stay.
    if (flags & GMEM_DISCARDABLE) b->flags |= GMEM_DISCARDABLE;
    else b->flags &= ~UINT(GMEM_DISCARDABLE);
    return block;
  }
  if (bytes == 0 && (flags & GMEM_MOVEABLE) && (b->flags & GMEM_MOVEABLE)) {
    // Discarding keeps the handle; the block reads as size 0 until it is reallocated.
    if (b->locks != 0) return 0;
    b->discarded = true;
    b->size = 0;
    return block;
  }
  if (bytes == b->size && !b->discarded) return block;
  // Making a block smaller never runs out of memory, so an injected failure waits for an
  // allocation that could: callers rely on a shrink succeeding (a two-point path that becomes a
  // line, a list trimmed after its work).
  const bool shrinking = bytes < b->size && !b->discarded;
  if (!shrinking && InjectFailure(s)) return 0;
  bool mayMove = (b->flags & GMEM_MOVEABLE) ? (b->locks == 0 || (flags & GMEM_MOVEABLE))
                                            : (flags & GMEM_MOVEABLE) != 0;
  if (!mayMove && bytes > b->size) return 0;
  if (!mayMove) {
    // Shrinking in place: the tail is cleared so that growing again reads zeros.
    std::memset(b->data + bytes, 0, b->size - bytes);
    b->size = bytes;
    return block;
  }
  uint8_t* data = NewBuffer(bytes);
  if (!data) return 0;
  if (!b->discarded) std::memcpy(data, b->data, std::min(bytes, b->size));
  s.pages.Remove(b->data, b->indexed, block);
  std::free(b->data);
  b->data = data;
  b->size = bytes;
  b->discarded = false;
  b->indexed = bytes;
  s.pages.Add(data, bytes, block);
  return block;
}

void* WINAPI GlobalLock(HGLOBAL block) {
  State& s = S();
  Block* b = Find(s, block, "GlobalLock");
  if (!b || b->discarded) return nullptr;
  if (b->locks < 0xFF) ++b->locks;
  return b->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL block) {
  State& s = S();
  Block* b = Find(s, block, "GlobalUnlock");
  if (!b) return FALSE;
  if (b->locks > 0) --b->locks;
  return b->locks > 0;
}

DWORD WINAPI GlobalSize(HGLOBAL block) {
  State& s = S();
  Block* b = Find(s, block, "GlobalSize");
  return b ? b->size : 0;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
  State& s = S();
  Block* b = Find(s, block, "GlobalFree");
  if (!b) return block;
  Release(s, *b);
  return 0;
}

HGLOBAL WINAPI GlobalHandle(const void* pointer) {
  State& s = S();
  const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
  return s.pages.Find(pointer, [&](HGLOBAL h) {
    const Block* b = Live(s, h);
    const uintptr_t start = reinterpret_cast<uintptr_t>(b ? b->data : nullptr);
    return b && p >= start && p - start < (b->size ? b->size : 1);
  });
}

UINT WINAPI GlobalFlags(HGLOBAL block) {
  State& s = S();
  Block* b = Find(s, block, "GlobalFlags");
  if (!b) return GMEM_INVALID_HANDLE;
  UINT f = b->locks & GMEM_LOCKCOUNT;
  if (b->flags & GMEM_DISCARDABLE) f |= GMEM_DISCARDABLE;
  if (b->discarded) f |= GMEM_DISCARDED;
  return f;
}

}  // extern "C"
