/*
 * Holds the named sets as one contiguous block of 1024-byte records in a host handle, byte for
 * byte as in the sets file. Reading fills the block, storing and deleting resize it, and a change
 * reaches the disk when the caller runs WriteToolSets. The functions that work on a single set get
 * its address from Record, which locks the handle and checks the index. A resize can move the
 * block, so an address taken before one must be fetched again. A failed read can still leave a
 * handle, which FreeToolSets releases.
 */
#include "tool_sets.h"

#include <algorithm>
#include <cstring>

#include "windows.h"

namespace toolsift {
namespace {

uint8_t* Record(const ToolSets& sets, int index) {
  auto* p = sets.records ? static_cast<uint8_t*>(HostLockHandle(sets.records)) : nullptr;
  // The handle's real size is checked as well as the count: index 2 needs at least 3072 bytes.
  if (!p || index < 0 || index >= sets.count || (index + 1) * kSetBytes > HostGetHandleSize(sets.records)) return nullptr;
  return p + static_cast<size_t>(index) * kSetBytes;
}

// The record's count as far as the record can hold it.
int32_t SignatureCount(const uint8_t* r) {
  int32_t n = 0;
  std::memcpy(&n, r + kSetNameBytes, 4);
  // 239 signatures end exactly at 68 + 4 * 239 = 1024, so a stored count of 0x7FFFFFFF cannot lead
  // a reader past the record, and a negative one reads as 0.
  return std::clamp<int32_t>(n, 0, kSetSignatures);
}

}  // namespace

SetsResult ReadToolSets(const char* path, ToolSets& sets) {
  // The old handle is overwritten, not freed, so `sets` must come in empty or already freed.
  sets = ToolSets{};
  OFSTRUCT of{};
  const HFILE f = OpenFile(path, &of, OF_READ);
  if (f == HFILE_ERROR) {
    sets.records = HostAllocHandle(0, kHandleRelocatable);
    return sets.records ? SetsResult::kNone : SetsResult::kNoMemory;
  }
  const LONG size = _llseek(f, 0, 2);
  _llseek(f, 0, 0);
  // As many sets as a list shows; a larger file's further records are not read.
  const int count = size > 0 ? static_cast<int>(std::min<LONG>(size / kSetBytes, kMaxSets)) : 0;
  sets.records = HostAllocHandle(count * kSetBytes, kHandleRelocatable);
  if (!sets.records) {
    _lclose(f);
    return SetsResult::kNoMemory;
  }
  auto* to = static_cast<uint8_t*>(HostLockHandle(sets.records));
  const LONG want = static_cast<LONG>(count) * kSetBytes;
  const LONG got = count ? _hread(f, to, want) : 0;
  _lclose(f);
  if (got != want) {
    HostSetHandleSize(&sets.records, 0);
    return SetsResult::kShortRead;
  }
  sets.count = count;
  return SetsResult::kRead;
}

bool WriteToolSets(const char* path, const ToolSets& sets) {
  OFSTRUCT of{};
  const HFILE f = OpenFile(path, &of, OF_CREATE);
  if (f == HFILE_ERROR) return false;
  const LONG want = static_cast<LONG>(sets.count) * kSetBytes;
  const void* from = sets.records ? HostLockHandle(sets.records) : nullptr;
  const bool whole = want == 0 || (from && _hwrite(f, from, want) == want);
  // The close comes first in the condition so that it runs even after a short write.
  return _lclose(f) != HFILE_ERROR && whole;
}

void ToolSetName(const ToolSets& sets, int index, char* name64) {
  name64[0] = 0;
  if (const uint8_t* r = Record(sets, index)) {
    const size_t n = strnlen(reinterpret_cast<const char*>(r), kSetNameBytes - 1);
    std::memcpy(name64, r, n);
    name64[n] = 0;
  }
}

int FindToolSet(const ToolSets& sets, const char* name) {
  char have[kSetNameBytes];
  for (int i = 0; i < sets.count; ++i) {
    ToolSetName(sets, i, have);
    if (lstrcmp(have, name) == 0) return i;
  }
  return -1;
}

bool StoreToolSet(ToolSets& sets, const char* name, const ToolList& list) {
  const ToolFileEntry* e = list.At();
  int disabled = 0;
  for (int i = 0; e && i < list.count; ++i) disabled += e[i].enabled ? 0 : 1;
  // Checked before any record is touched, so a refusal leaves an existing set of that name as it
  // was.
  if (disabled > kSetSignatures) return false;
  int index = FindToolSet(sets, name);
  if (index < 0) {
    if (!sets.records && !(sets.records = HostAllocHandle(0, kHandleRelocatable))) return false;
    HostSetHandleSize(&sets.records, (sets.count + 1) * kSetBytes);
    if (HostMemError() != 0) return false;
    // The count goes up before Record is called, because Record refuses an index at or beyond it.
    index = sets.count++;
    std::memset(Record(sets, index), 0, kSetBytes);
  }
  uint8_t* r = Record(sets, index);
  if (!r) return false;
  std::memset(r, 0, kSetNameBytes);
  std::memcpy(r, name, strnlen(name, kSetNameBytes - 1));
  int32_t n = 0;
  for (int i = 0; e && i < list.count; ++i) {
    if (e[i].enabled) continue;
    std::memcpy(r + kSetNameBytes + 4 + 4 * n, &e[i].signature, 4);
    ++n;
  }
  std::memcpy(r + kSetNameBytes, &n, 4);
  return true;
}

void ApplyToolSet(const ToolSets& sets, int index, ToolList& list) {
  const uint8_t* r = Record(sets, index);
  ToolFileEntry* e = list.At();
  if (!r || !e) return;
  const int32_t n = SignatureCount(r);
  for (int i = 0; i < list.count; ++i) {
    bool listed = false;
    for (int32_t k = 0; k < n && !listed; ++k) listed = std::memcmp(r + kSetNameBytes + 4 + 4 * k, &e[i].signature, 4) == 0;
    e[i].enabled = listed ? 0 : 1;
  }
}

void DeleteToolSet(ToolSets& sets, int index) {
  uint8_t* r = Record(sets, index);
  if (!r) return;
  std::memmove(r, r + kSetBytes, static_cast<size_t>(sets.count - index - 1) * kSetBytes);
  --sets.count;
  // Shrinking comes after the move; done first, it would cut off the last record before it was
  // copied down.
  HostSetHandleSize(&sets.records, sets.count * kSetBytes);
}

void FreeToolSets(ToolSets& sets) {
  if (sets.records) HostFreeHandle(sets.records);
  sets = ToolSets{};
}

}  // namespace toolsift
