// Global memory. Handles are 32-bit ids from a counter that only moves forward (skipping live
// ids when it wraps after four billion allocations), so a freed handle is never a live one again
// soon and every use of it is refused and counted. A block that may move does move on every
// size change, so a pointer kept across GlobalReAlloc shows up under the sanitizers.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "dxwin/injection.h"
#include "dxwin/kernel_hooks.h"
#include "internal.h"

namespace dxwin {
namespace {

struct Block {
  uint8_t* data = nullptr;
  DWORD size = 0;
  UINT flags = 0;
  UINT locks = 0;
  bool discarded = false;
  uint64_t serial = 0;
  std::string tag;
  uint32_t owner = 0;
  const void* site = nullptr;
};

struct State {
  std::mutex mutex;
  std::unordered_map<HGLOBAL, Block> blocks;
  std::map<const uint8_t*, HGLOBAL> byAddress;  // block start -> handle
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
  while (true) {
    HGLOBAL h = s.nextHandle++;
    if (s.nextHandle == 0) s.nextHandle = 0x10000;
    if (h != 0 && !s.blocks.count(h)) return h;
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
  Block& b = s.blocks[h];
  b.data = data;
  b.size = bytes;
  b.flags = flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_SHARE | GMEM_NOT_BANKED |
                     GMEM_NOTIFY | GMEM_NODISCARD | GMEM_NOCOMPACT | GMEM_ZEROINIT);
  b.serial = ++s.serial;
  b.tag = std::string(tag);
  b.owner = owner;
  b.site = site;
  s.byAddress[data] = h;
  return h;
}

Block* Find(State& s, HGLOBAL h, const char* call) {
  auto it = s.blocks.find(h);
  if (it == s.blocks.end()) {
    Misuse(s, call, h);
    return nullptr;
  }
  return &it->second;
}

void Release(State& s, HGLOBAL h, Block& b) {
  s.byAddress.erase(b.data);
  std::free(b.data);
  s.blocks.erase(h);
}

}  // namespace

namespace detail {
HGLOBAL AllocUncounted(UINT flags, DWORD bytes, std::string_view tag, uint32_t owner) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return Allocate(s, flags, bytes, tag, owner, nullptr, false);
}
}  // namespace detail

HGLOBAL GlobalAllocTagged(UINT flags, DWORD bytes, std::string_view tag, uint32_t owner,
                          const void* site) {
  if (!site) site = __builtin_return_address(0);
  State& s = S();
  std::lock_guard lock(s.mutex);
  return Allocate(s, flags, bytes, tag, owner, site, true);
}

bool SetGlobalTag(HGLOBAL block, std::string_view tag, uint32_t owner) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Block* b = Find(s, block, "SetGlobalTag");
  if (!b) return false;
  b->tag = std::string(tag);
  b->owner = owner;
  return true;
}

bool IsLiveGlobal(HGLOBAL block) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.blocks.count(block) != 0;
}

void* PeekGlobal(HGLOBAL block) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.blocks.find(block);
  if (it == s.blocks.end() || it->second.discarded) return nullptr;
  // A lock and an unlock: the count is as it was, unless the lock saturated.
  if (it->second.locks == 0xFF) --it->second.locks;
  return it->second.data;
}

DWORD LiveGlobalSize(HGLOBAL block) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.blocks.find(block);
  return it == s.blocks.end() ? 0 : it->second.size;
}

std::vector<GlobalBlockInfo> LiveGlobalBlocks() {
  // Sites are described after the lock is dropped: describing takes the module lock.
  std::vector<std::pair<uint64_t, GlobalBlockInfo>> rows;
  std::vector<const void*> sites;
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    for (auto& [h, b] : s.blocks) {
      GlobalBlockInfo info;
      info.handle = h;
      info.size = b.discarded ? 0 : b.size;
      info.flags = b.flags;
      info.lockCount = b.locks;
      info.discarded = b.discarded;
      info.tag = b.tag;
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
  std::lock_guard lock(s.mutex);
  return s.blocks.size();
}

void FailGlobalAllocation(unsigned k) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.failAt = k == 0 ? 0 : s.attempts + k;
}

void FailEveryGlobalAllocation(bool on) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.failEvery = on;
}

void SetLargestFreeBlock(DWORD bytes) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.largestFree = bytes;
}

void ClearGlobalFailures() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.failAt = 0;
  s.failEvery = false;
}

uint64_t GlobalAllocationCount() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.attempts;
}

bool GlobalFailurePending() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.failAt != 0;
}

uint64_t GlobalFailureCount() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.failed;
}

uint64_t GlobalMisuseCount() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.misuse;
}

std::string LastGlobalMisuse() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.lastMisuse;
}

void ResetGlobalMemory() {
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    for (auto& [h, b] : s.blocks) std::free(b.data);
    s.blocks.clear();
    s.byAddress.clear();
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
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.largestFree ? s.largestFree : DWORD{16} << 20;
}

HGLOBAL WINAPI GlobalAlloc(UINT flags, DWORD bytes) {
  const void* site = __builtin_return_address(0);
  HINSTANCE owner = detail::InstanceOfAddress(site);
  State& s = S();
  std::lock_guard lock(s.mutex);
  return Allocate(s, flags, bytes, "GlobalAlloc", owner, site, true);
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL block, DWORD bytes, UINT flags) {
  State& s = S();
  std::lock_guard lock(s.mutex);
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
  s.byAddress.erase(b->data);
  std::free(b->data);
  b->data = data;
  b->size = bytes;
  b->discarded = false;
  s.byAddress[data] = block;
  return block;
}

void* WINAPI GlobalLock(HGLOBAL block) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Block* b = Find(s, block, "GlobalLock");
  if (!b || b->discarded) return nullptr;
  if (b->locks < 0xFF) ++b->locks;
  return b->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL block) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Block* b = Find(s, block, "GlobalUnlock");
  if (!b) return FALSE;
  if (b->locks > 0) --b->locks;
  return b->locks > 0;
}

DWORD WINAPI GlobalSize(HGLOBAL block) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Block* b = Find(s, block, "GlobalSize");
  return b ? b->size : 0;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Block* b = Find(s, block, "GlobalFree");
  if (!b) return block;
  Release(s, block, *b);
  return 0;
}

HGLOBAL WINAPI GlobalHandle(const void* pointer) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  const uint8_t* p = static_cast<const uint8_t*>(pointer);
  auto it = s.byAddress.upper_bound(p);
  if (it == s.byAddress.begin()) return 0;
  --it;
  const Block& b = s.blocks.at(it->second);
  if (p >= it->first + (b.size ? b.size : 1)) return 0;
  return it->second;
}

UINT WINAPI GlobalFlags(HGLOBAL block) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Block* b = Find(s, block, "GlobalFlags");
  if (!b) return GMEM_INVALID_HANDLE;
  UINT f = b->locks & GMEM_LOCKCOUNT;
  if (b->flags & GMEM_DISCARDABLE) f |= GMEM_DISCARDABLE;
  if (b->discarded) f |= GMEM_DISCARDED;
  return f;
}

}  // extern "C"
