// HostElementList: the object-core library's list of fixed-size elements, as tools use it (a
// search table of records, a collector of points or contours).
//
// A tool allocates the object (NewHostElementList() below) and calls every operation through
// the slot table at +0 with the object's address first. The table lives in the tool (each
// module gets its own copy from HostElementListClass()) and holds the library's exported
// procedures; a slot this stand-in does not provide fails loudly with its number.
//
// Layout on this 64-bit build: the slot table's address takes the first 8 bytes, so the element
// count the tools read sits at +8 (it follows the table pointer, as it did on the original).
// Indexes are 1-based, as the tools pass them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#if defined(DX_SHAPEHUB_BUILD)
#define DX_SHAPEHUB_LIST_API extern "C" __attribute__((visibility("default")))
#define DX_SHAPEHUB_LIST_API_CPP __attribute__((visibility("default")))
#else
#define DX_SHAPEHUB_LIST_API extern "C"
#define DX_SHAPEHUB_LIST_API_CPP
#endif

using HostElementSlot = void (*)();

struct HostElementList {
  const HostElementSlot* slots;  // 0: the class's slot table
  int32_t count;                 // 8: elements held
  int32_t elementSize;           // 12: bytes per element, 0 before initialisation
  int32_t capacity;              // 16: elements the storage has room for
  uint32_t magic;                // 20: marks an initialised list
  uint8_t* storage;              // 24: the elements, count * elementSize bytes in use
  int32_t growth;                // 32: the fewest elements a growth adds (0: doubling only)
  struct HostElementStorage* storageObject;  // 40: the object over the elements' storage, when
                                             //   the list's maker gives it one (the host's
                                             //   document list does; lists tools make have none)
};
static_assert(offsetof(HostElementList, count) == 8);

// The field the callers of a list's storage object read: it follows the fixed words, where a
// 32-bit build had it at +16.
constexpr size_t kElementListStorageField = 40;
static_assert(offsetof(HostElementList, storageObject) == kElementListStorageField);

// The storage object of a list: its own slot table at +0, called with its address first.
struct HostElementStorage {
  const HostElementSlot* slots;
  void* owner;  // the maker's
};
constexpr int HES_DATA = 9;     // () -> void*: the elements' bytes (valid while locked)
constexpr int HES_LOCK = 10;    // ()
constexpr int HES_UNLOCK = 11;  // ()
using ElementStorageDataProc = void* (*)(HostElementStorage* storage);
using ElementStorageLockProc = void (*)(HostElementStorage* storage);

// The storage object of `list`, read at its field; nullptr when it has none.
inline HostElementStorage* ElementListStorage(const HostElementList* list) {
  HostElementStorage* storage = nullptr;
  if (list) std::memcpy(&storage, reinterpret_cast<const unsigned char*>(list) + kElementListStorageField, sizeof storage);
  return storage;
}

constexpr int kElementListSlotCount = 32;

// Slots provided by this stand-in.
constexpr int HEL_DESTROY = 0;     // (): frees the elements and the object
constexpr int HEL_INIT = 5;        // (int16 elementSize, int16 one) -> 0, or nonzero when refused
constexpr int HEL_GROWTH = 6;      // (int32 step): the list grows by at least `step` elements at a time
constexpr int HEL_ADOPT = 7;       // (int32 -1, uint32 host handle, int16 one) -> nonzero when the
                                   //   block became the elements (the list owns it then), 0 refused
constexpr int HEL_APPEND = 9;      // (const void* element) -> 0, or nonzero when out of memory
constexpr int HEL_BYTE_COUNT = 12; // () -> int32 bytes of the elements held
constexpr int HEL_GET = 14;        // (int32 index, void* buffer) -> 0, or nonzero when out of range
constexpr int HEL_PUT = 15;        // (int32 index, const void* buffer) -> 0, or nonzero out of range
constexpr int HEL_DISPOSE_EACH = 17;  // (ElementProc): calls the procedure on every element, in order
constexpr int HEL_FIND = 19;       // (ElementMatchProc, intptr_t key) -> the 1-based index of the first
                                   //   element the procedure answers nonzero for, 0 when none
constexpr int HEL_REVERSE = 20;    // (): the elements in the opposite order

// A procedure called on an element in place (the element's bytes may be changed).
using ElementProc = void (*)(void* element);
// Answers nonzero when the element is the one looked for; `key` is the caller's.
using ElementMatchProc = int16_t (*)(void* element, intptr_t key);

using ElementDestroyProc = void (*)(HostElementList* list);
using ElementInitProc = int16_t (*)(HostElementList* list, int16_t elementSize, int16_t one);
using ElementGrowthProc = void (*)(HostElementList* list, int32_t step);
using ElementReverseProc = void (*)(HostElementList* list);
using ElementAdoptProc = int16_t (*)(HostElementList* list, int32_t minusOne, uint32_t handle, int16_t one);
using ElementAppendProc = int16_t (*)(HostElementList* list, const void* element);
using ElementByteCountProc = int32_t (*)(HostElementList* list);
using ElementGetProc = int16_t (*)(HostElementList* list, int32_t index, void* buffer);
using ElementPutProc = int16_t (*)(HostElementList* list, int32_t index, const void* buffer);
using ElementDisposeEachProc = void (*)(HostElementList* list, ElementProc proc);
using ElementFindProc = int32_t (*)(HostElementList* list, ElementMatchProc proc, intptr_t key);

DX_SHAPEHUB_LIST_API void HostElementListDestroy(HostElementList* list);
DX_SHAPEHUB_LIST_API int16_t HostElementListInit(HostElementList* list, int16_t elementSize, int16_t one);
DX_SHAPEHUB_LIST_API void HostElementListGrowth(HostElementList* list, int32_t step);
DX_SHAPEHUB_LIST_API void HostElementListReverse(HostElementList* list);
DX_SHAPEHUB_LIST_API int16_t HostElementListAdopt(HostElementList* list, int32_t minusOne, uint32_t handle,
                                                  int16_t one);
DX_SHAPEHUB_LIST_API int16_t HostElementListAppend(HostElementList* list, const void* element);
DX_SHAPEHUB_LIST_API int32_t HostElementListByteCount(HostElementList* list);
DX_SHAPEHUB_LIST_API int16_t HostElementListGet(HostElementList* list, int32_t index, void* buffer);
DX_SHAPEHUB_LIST_API int16_t HostElementListPut(HostElementList* list, int32_t index, const void* buffer);
DX_SHAPEHUB_LIST_API void HostElementListDisposeEach(HostElementList* list, ElementProc proc);
DX_SHAPEHUB_LIST_API int32_t HostElementListFind(HostElementList* list, ElementMatchProc proc, intptr_t key);
// Called by every slot the stand-in does not provide.
DX_SHAPEHUB_LIST_API void HostElementListMissingSlot(int slot);

template <int Slot>
struct ElementSlot;
template <> struct ElementSlot<HEL_DESTROY> { using Proc = ElementDestroyProc; };
template <> struct ElementSlot<HEL_INIT> { using Proc = ElementInitProc; };
template <> struct ElementSlot<HEL_GROWTH> { using Proc = ElementGrowthProc; };
template <> struct ElementSlot<HEL_REVERSE> { using Proc = ElementReverseProc; };
template <> struct ElementSlot<HEL_ADOPT> { using Proc = ElementAdoptProc; };
template <> struct ElementSlot<HEL_APPEND> { using Proc = ElementAppendProc; };
template <> struct ElementSlot<HEL_BYTE_COUNT> { using Proc = ElementByteCountProc; };
template <> struct ElementSlot<HEL_GET> { using Proc = ElementGetProc; };
template <> struct ElementSlot<HEL_PUT> { using Proc = ElementPutProc; };
template <> struct ElementSlot<HEL_DISPOSE_EACH> { using Proc = ElementDisposeEachProc; };
template <> struct ElementSlot<HEL_FIND> { using Proc = ElementFindProc; };

// Slot `Slot` of the list's table, typed: `ElementCall<HEL_APPEND>(list)(list, &record)`.
template <int Slot>
typename ElementSlot<Slot>::Proc ElementCall(const HostElementList* list) {
  return reinterpret_cast<typename ElementSlot<Slot>::Proc>(list->slots[Slot]);
}

namespace shapehub_list_detail {

template <int Slot>
void Missing() {
  HostElementListMissingSlot(Slot);
}

struct Table {
  HostElementSlot slots[kElementListSlotCount];
};

template <size_t... I>
constexpr Table MakeTable(std::index_sequence<I...>) {
  return Table{{&Missing<static_cast<int>(I)>...}};
}

}  // namespace shapehub_list_detail

// The class's table, one per module.
inline const HostElementSlot* HostElementListClass() {
  static const auto table = [] {
    auto t = shapehub_list_detail::MakeTable(std::make_index_sequence<kElementListSlotCount>{});
    t.slots[HEL_DESTROY] = reinterpret_cast<HostElementSlot>(&HostElementListDestroy);
    t.slots[HEL_INIT] = reinterpret_cast<HostElementSlot>(&HostElementListInit);
    t.slots[HEL_GROWTH] = reinterpret_cast<HostElementSlot>(&HostElementListGrowth);
    t.slots[HEL_REVERSE] = reinterpret_cast<HostElementSlot>(&HostElementListReverse);
    t.slots[HEL_ADOPT] = reinterpret_cast<HostElementSlot>(&HostElementListAdopt);
    t.slots[HEL_APPEND] = reinterpret_cast<HostElementSlot>(&HostElementListAppend);
    t.slots[HEL_BYTE_COUNT] = reinterpret_cast<HostElementSlot>(&HostElementListByteCount);
    t.slots[HEL_GET] = reinterpret_cast<HostElementSlot>(&HostElementListGet);
    t.slots[HEL_PUT] = reinterpret_cast<HostElementSlot>(&HostElementListPut);
    t.slots[HEL_DISPOSE_EACH] = reinterpret_cast<HostElementSlot>(&HostElementListDisposeEach);
    t.slots[HEL_FIND] = reinterpret_cast<HostElementSlot>(&HostElementListFind);
    return t;
  }();
  return table.slots;
}

// A new, uninitialised list whose slot table is this module's; nullptr when out of memory.
inline HostElementList* NewHostElementList() {
  auto* list = new (std::nothrow) HostElementList{};
  if (list) list->slots = HostElementListClass();
  return list;
}

namespace shapehub {
// Lists initialised and not yet destroyed (for tests).
DX_SHAPEHUB_LIST_API_CPP int LiveElementLists();
// The k-th growth of any list from now (1 = the next) fails as if memory ran out; 0 cancels.
DX_SHAPEHUB_LIST_API_CPP void FailElementGrowth(int k);
}  // namespace shapehub
