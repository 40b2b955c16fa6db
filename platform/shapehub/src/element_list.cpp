// The element list: `count` elements of `elementSize` bytes each, held contiguously and grown by
// doubling. Every operation checks the list it is handed (initialised, index in range, sizes
// that cannot overflow), so a tool's mistake is an error answer, never a stray write.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shapehub/element_list.h"
#include "windows.h"

namespace {

// Init sets this mark and Destroy clears it; the other list operations test it through Ready
// before they touch the storage.
constexpr uint32_t kMagic = 0x4C454C48;  // "HLEL": an initialised list
constexpr int32_t kMaxElementSize = 0x7FFF;
constexpr int64_t kMaxBytes = int64_t{1} << 31;

int g_live = 0;
int g_failGrowth = 0;

bool Ready(const HostElementList* list) { return list && list->magic == kMagic && list->elementSize > 0; }

// Counts down only while armed: with 2 set, the first call leaves 1 and passes, the second reaches
// 0 and fails, and later calls pass again.
bool GrowthFails() {
  if (g_failGrowth <= 0) return false;
  return --g_failGrowth == 0;
}

// Room for at least `want` elements; false (the list unchanged) when memory runs out.
bool Reserve(HostElementList* list, int64_t want) {
  if (want <= list->capacity) return true;
  // An empty list starts at 8. A list full at 8 that needs 9 goes to 16, or to 108 when its growth
  // step is 100.
  int64_t room = list->capacity > 0 ? list->capacity : 8;
  while (room < want) room *= 2;
  // A growth step set by the caller is the least a growth adds.
  room = std::max<int64_t>(room, int64_t{list->capacity} + list->growth);
  // The size limit is tested first, so a request refused for its size does not use up an injected
  // failure.
  if (room * list->elementSize > kMaxBytes || GrowthFails()) return false;
  // The result goes into its own variable because a failed realloc leaves the old block valid and
  // still owned by the list. A successful one may move the elements, so pointers from At do not
  // outlive a growth.
  auto* grown = static_cast<uint8_t*>(std::realloc(list->storage, static_cast<size_t>(room * list->elementSize)));
  if (!grown) return false;
  list->storage = grown;
  list->capacity = static_cast<int32_t>(room);
  return true;
}

// Indexes are 1-based: index 1 is at offset 0, and index 0 or count + 1 gives null.
uint8_t* At(HostElementList* list, int32_t index) {
  if (!Ready(list) || index < 1 || index > list->count) return nullptr;
  return list->storage + static_cast<size_t>(index - 1) * static_cast<size_t>(list->elementSize);
}

}  // namespace

// The list itself is deleted too, so it must have come from new and the caller's pointer is dead
// afterwards.
DX_SHAPEHUB_LIST_API void HostElementListDestroy(HostElementList* list) {
  if (!list) return;
  if (list->magic == kMagic) --g_live;
  std::free(list->storage);
  list->storage = nullptr;
  list->magic = 0;
  delete list;
}

// An already initialised list is refused, since resetting its storage pointer would leak the
// block. Nothing is allocated until the first element arrives.
DX_SHAPEHUB_LIST_API int16_t HostElementListInit(HostElementList* list, int16_t elementSize, int16_t one) {
  if (!list || list->magic == kMagic || elementSize <= 0 || elementSize > kMaxElementSize) return 1;
  list->count = 0;
  list->elementSize = elementSize;
  list->capacity = 0;
  list->storage = nullptr;
  list->growth = 0;
  list->magic = kMagic;
  ++g_live;
  return 0;
}

DX_SHAPEHUB_LIST_API void HostElementListGrowth(HostElementList* list, int32_t step) {
  // A negative step becomes 0, which leaves plain doubling.
  if (Ready(list)) list->growth = std::clamp<int32_t>(step, 0, 1 << 20);
}

DX_SHAPEHUB_LIST_API void HostElementListReverse(HostElementList* list) {
  if (!Ready(list) || list->count < 2) return;
  const size_t size = static_cast<size_t>(list->elementSize);
  uint8_t* lo = list->storage;
  uint8_t* hi = list->storage + static_cast<size_t>(list->count - 1) * size;
  // The ends swap inwards until they meet; with an odd count the middle element stays put.
  for (; lo < hi; lo += size, hi -= size) std::swap_ranges(lo, lo + size, hi);
}

// Returns 1 on success and 0 on refusal, the opposite of Init and Append. After a refusal the
// handle is still the caller's to free.
DX_SHAPEHUB_LIST_API int16_t HostElementListAdopt(HostElementList* list, int32_t minusOne, uint32_t handle,
                                                  int16_t one) {
  if (!Ready(list) || list->count != 0 || !handle) return 0;
  HGLOBAL block = static_cast<HGLOBAL>(handle);
  DWORD bytes = GlobalSize(block);
  // The block must hold whole elements: at 8 bytes each, 24 bytes give 3 elements and 20 bytes are
  // refused.
  if (bytes == 0 || bytes % static_cast<DWORD>(list->elementSize) != 0) return 0;
  int64_t n = bytes / static_cast<DWORD>(list->elementSize);
  const void* src = GlobalLock(block);
  if (!src || !Reserve(list, n)) {
    if (src) GlobalUnlock(block);
    return 0;
  }
  std::memcpy(list->storage, src, bytes);
  GlobalUnlock(block);
  GlobalFree(block);  // the list owns the block's elements now
  list->count = static_cast<int32_t>(n);
  return 1;
}

DX_SHAPEHUB_LIST_API int16_t HostElementListAppend(HostElementList* list, const void* element) {
  // The element must not lie in this list's own storage, because Reserve may move that block
  // before the copy.
  if (!Ready(list) || !element || !Reserve(list, int64_t{list->count} + 1)) return 1;
  std::memcpy(list->storage + static_cast<size_t>(list->count) * static_cast<size_t>(list->elementSize), element,
              static_cast<size_t>(list->elementSize));
  ++list->count;
  return 0;
}

DX_SHAPEHUB_LIST_API int32_t HostElementListByteCount(HostElementList* list) {
  return Ready(list) ? list->count * list->elementSize : 0;
}

DX_SHAPEHUB_LIST_API int16_t HostElementListGet(HostElementList* list, int32_t index, void* buffer) {
  uint8_t* p = At(list, index);
  if (!p || !buffer) return 1;
  std::memcpy(buffer, p, static_cast<size_t>(list->elementSize));
  return 0;
}

DX_SHAPEHUB_LIST_API int16_t HostElementListPut(HostElementList* list, int32_t index, const void* buffer) {
  uint8_t* p = At(list, index);
  if (!p || !buffer) return 1;
  std::memcpy(p, buffer, static_cast<size_t>(list->elementSize));
  return 0;
}

// Only the callback runs here: the count and storage stay as they were, so the list still has to
// be destroyed.
DX_SHAPEHUB_LIST_API void HostElementListDisposeEach(HostElementList* list, ElementProc proc) {
  if (!Ready(list) || !proc) return;
  for (int32_t i = 1; i <= list->count; ++i) proc(At(list, i));
}

// Gives the index of the first match; 0 can mean "none" because indexes start at 1.
DX_SHAPEHUB_LIST_API int32_t HostElementListFind(HostElementList* list, ElementMatchProc proc, intptr_t key) {
  if (!Ready(list) || !proc) return 0;
  for (int32_t i = 1; i <= list->count; ++i) {
    if (proc(At(list, i), key)) return i;
  }
  return 0;
}

DX_SHAPEHUB_LIST_API void HostElementListMissingSlot(int slot) {
  std::fprintf(stderr, "HostElementList slot %d is not provided by the object-core library\n", slot);
  std::abort();
}

namespace shapehub {
DX_SHAPEHUB_LIST_API_CPP int LiveElementLists() { return g_live; }
DX_SHAPEHUB_LIST_API_CPP void FailElementGrowth(int k) { g_failGrowth = k > 0 ? k : 0; }
}  // namespace shapehub
