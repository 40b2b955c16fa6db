/*
 * Reads the tool files of the current directory into a growing array, orders that array without
 * moving an entry, and turns changed enabled flags into file renames. ListToolFiles fills the
 * array, SortToolFiles works out the rows and copies the entries, ToggleEntry flips flags in
 * memory, and ApplyToolChanges compares the flags with the copy to find the files to rename.
 * Sorting therefore belongs after the last listing and before the first toggle, or the copy would
 * not show the starting state. An entry's index stays fixed throughout and also finds its saved
 * copy and its rename record.
 */
#include "tool_list.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "tool_reader.h"
#include "windows.h"

namespace toolsift {
namespace {

constexpr int32_t kEntryBytes = static_cast<int32_t>(sizeof(ToolFileEntry));

// A renames list record: the action and the file's name after the temporary rename.
struct RenameRecord {
  int16_t action;  // 0 none, 1 rename back to .dxd, 2 back to .dxt
  // Holds the 13 bytes of an entry's file name; the undo copies 13 bytes back and supplies the
  // last zero itself.
  char name[14];
};

void Lower(char* s) {
  // The cast is needed because tolower is undefined for a negative char other than EOF.
  for (; *s; ++s) *s = static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
}

// Renames `from` to its name with `extension` in `folder` (the current directory when empty);
// the new name is written to `to` (13 bytes) when it happened.
bool RenameTo(const char* folder, const char* from, const char* extension, char* to) {
  // At most 12 characters go into this zeroed buffer, so it stays terminated. ChangeExtension
  // returns a shared static buffer, hence the copy. `to` may be the same array as `from`, because
  // it is written only after the last use of `from`, and only if the rename succeeded.
  char changed[sizeof(ToolFileEntry::fileName)] = {};
  const char* name = ChangeExtension(from, extension);
  std::memcpy(changed, name, strnlen(name, sizeof changed - 1));
  char a[300], b[300];
  PathIn(folder, from, a, sizeof a);
  PathIn(folder, changed, b, sizeof b);
  if (DosRename(a, b) != 0) return false;
  std::memcpy(to, changed, sizeof changed);
  return true;
}

bool Listed(const ToolList& list, const char* name) {
  const ToolFileEntry* e = list.At();
  for (int i = 0; e && i < list.count; ++i) {
    if (lstrcmpi(e[i].fileName, name) == 0) return true;
  }
  return false;
}

// Stable bubble sort of one order field by a comparison of two entries.
template <typename Less>
void BubbleSort(ToolFileEntry* e, int count, int16_t ToolFileEntry::*order, Less less) {
  // The field is used as an array indexed by row, separate from the entry that happens to hold it.
  // It starts as the listing order, which equal keys keep. Categories 5, 2, 5 give the order 1, 0,
  // 2.
  for (int i = 0; i < count; ++i) e[i].*order = static_cast<int16_t>(i);
  for (int pass = 0; pass + 1 < count; ++pass) {
    bool swapped = false;
    for (int r = 0; r + 1 < count - pass; ++r) {
      const int a = e[r].*order, b = e[r + 1].*order;
      // Only a strictly smaller entry moves up; swapping equal ones would break the stability and
      // keep the passes from ending early.
      if (less(e[b], e[a])) {
        e[r].*order = static_cast<int16_t>(b);
        e[r + 1].*order = static_cast<int16_t>(a);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

// A mode other than kByType and kByFile falls back to the name fields, here and in RankOf.
int16_t ToolFileEntry::*OrderOf(SortMode mode) {
  return mode == kByType ? &ToolFileEntry::typeOrder : mode == kByFile ? &ToolFileEntry::fileOrder : &ToolFileEntry::nameOrder;
}
int16_t ToolFileEntry::*RankOf(SortMode mode) {
  return mode == kByType ? &ToolFileEntry::typeRank : mode == kByFile ? &ToolFileEntry::fileRank : &ToolFileEntry::nameRank;
}

}  // namespace

void PathIn(const char* folder, const char* name, char* out, size_t outBytes) {
  if (!folder || !*folder) {
    std::snprintf(out, outBytes, "%s", name);
  } else {
    std::snprintf(out, outBytes, "%s/%s", folder, name);
  }
}

bool ListToolFiles(ToolList& list, const char* pattern, bool enabled, const uint8_t* table, size_t tableBytes,
                   const char* skipName) {
  find_t found{};
  for (unsigned r = _dos_findfirst(pattern, _A_NORMAL, &found); r == 0; r = _dos_findnext(&found)) {
    HostBusyTick();
    char name[kNameBytes] = {};
    uint16_t picture = 0;
    const uint8_t* d = ReadToolFileDescriptor(found.name, name, &picture);
    if (!d || (skipName && lstrcmpi(name, skipName) == 0)) continue;
    char fileName[sizeof(ToolFileEntry::fileName)] = {};
    std::memcpy(fileName, found.name, strnlen(found.name, sizeof fileName - 1));
    Lower(fileName);
    if (Listed(list, fileName)) continue;
    // Room for this entry first: a failure leaves the entries read so far whole.
    if (HostGetHandleSize(list.entries) < (list.count + 1) * kEntryBytes) {
      HostSetHandleSize(&list.entries, (list.count + 1) * kEntryBytes);
      if (HostMemError() != 0) {
        while (_dos_findnext(&found) == 0) {
        }  // the search is ended, so nothing of it stays behind
        return list.count > 0;
      }
    }
    // Taken after the resize, which is given the handle's address and may move the block; an
    // earlier pointer could be stale.
    ToolFileEntry* e = list.At();
    ToolFileEntry& n = e[list.count];
    std::memset(&n, 0, sizeof n);
    uint32_t kind = 0;
    // The descriptor opens with the signature, followed by the kind flags that choose a category
    // when the table has no row for the signature.
    std::memcpy(&n.signature, d, 4);
    std::memcpy(&kind, d + 4, 4);
    n.category = ToolCategoryOf(table, tableBytes, n.signature, kind);
    // With the date above the time, one unsigned comparison orders two files by age: date 0x5A21
    // and time 0x6000 give 0x5A216000, below 0x5A220000 for midnight of the next day.
    n.stamp = static_cast<uint32_t>(found.wr_date) << 16 | found.wr_time;
    std::memcpy(n.toolName, name, sizeof n.toolName);
    std::memcpy(n.fileName, fileName, sizeof n.fileName);
    n.enabled = enabled ? 1 : 0;
    n.typeOrder = n.nameOrder = n.fileOrder = static_cast<int16_t>(list.count);
    for (int i = 0; i < list.count; ++i) {
      HostBusyTick();
      ToolFileEntry& earlier = e[i];
      // Skipping superseded entries leaves at most one current entry per signature to compare
      // with.
      if (earlier.signature != n.signature || earlier.superseded) continue;
      // On equal stamps the new entry counts as the older one, so the file listed first stays
      // current.
      ToolFileEntry& older = n.stamp > earlier.stamp ? earlier : n;
      older.superseded = 1;
      // Two enabled files of one tool would both load: the older goes at once. A rename that
      // fails leaves it enabled, as its file still is.
      if (earlier.enabled && n.enabled && RenameTo(nullptr, older.fileName, "dxd", older.fileName)) older.enabled = 0;
    }
    // Counted only when complete, so the loop above never compares the entry with itself.
    ++list.count;
  }
  return true;
}

bool SortToolFiles(ToolList& list) {
  ToolFileEntry* e = list.At();
  const int n = list.count;
  if (!e && n) return false;
  BubbleSort(e, n, &ToolFileEntry::typeOrder, [](const ToolFileEntry& a, const ToolFileEntry& b) { return a.category < b.category; });
  BubbleSort(e, n, &ToolFileEntry::nameOrder,
             [](const ToolFileEntry& a, const ToolFileEntry& b) { return lstrcmpi(a.toolName, b.toolName) < 0; });
  BubbleSort(e, n, &ToolFileEntry::fileOrder,
             [](const ToolFileEntry& a, const ToolFileEntry& b) { return lstrcmpi(a.fileName, b.fileName) < 0; });
  // Inverts each order. With typeOrder 1, 0, 2, entry 1 gets typeRank 0, entry 0 gets 1 and entry
  // 2 gets 2.
  for (int r = 0; r < n; ++r) {
    e[e[r].typeOrder].typeRank = static_cast<int16_t>(r);
    e[e[r].nameOrder].nameRank = static_cast<int16_t>(r);
    e[e[r].fileOrder].fileRank = static_cast<int16_t>(r);
  }
  list.saved = HostAllocHandle(n * kEntryBytes, kHandleRelocatable);
  if (!list.saved) return false;
  // The array is asked for again because the allocation came after `e` was taken. Index i means
  // the same file in both copies.
  if (n) std::memcpy(list.Saved(), list.At(), static_cast<size_t>(n) * sizeof(ToolFileEntry));
  return true;
}

int EntryAtRow(const ToolList& list, SortMode mode, int row) {
  const ToolFileEntry* e = list.At();
  if (!e || row < 0 || row >= list.count) return -1;
  return e[row].*OrderOf(mode);
}

int RowOfEntry(const ToolList& list, SortMode mode, int index) {
  const ToolFileEntry* e = list.At();
  if (!e || index < 0 || index >= list.count) return -1;
  return e[index].*RankOf(mode);
}

void ToggleEntry(ToolList& list, int index) {
  ToolFileEntry* e = list.At();
  if (!e || index < 0 || index >= list.count) return;
  // Only enabling touches other entries; disabling one does not bring another of its signature
  // back.
  if (!e[index].enabled) {
    for (int i = 0; i < list.count; ++i) {
      if (i != index && e[i].enabled && e[i].signature == e[index].signature) e[i].enabled = 0;
    }
  }
  e[index].enabled = e[index].enabled ? 0 : 1;
}

void ApplyToolChanges(ToolList& list, const char* folder, HostHandle* renames) {
  ToolFileEntry* e = list.At();
  const ToolFileEntry* was = list.Saved();
  if (!e || !was) return;
  HostHandle records = 0;
  if (renames) {
    *renames = HostAllocHandle(8, 0x40);
    // Records of unchanged or failed entries are not written below, so they depend on the zeroed
    // allocation to read as action 0.
    records = *renames ? HostAllocHandle(list.count * static_cast<int32_t>(sizeof(RenameRecord)), kHandleZeroed) : 0;
    if (*renames && records) {
      auto* head = static_cast<uint8_t*>(HostLockHandle(*renames));
      const int32_t count = list.count;
      const uint32_t handle = records;
      // The head is the record count in bytes 0 to 3 and the records' handle in bytes 4 to 7, the
      // layout UndoTemporaryChanges reads.
      std::memcpy(head, &count, 4);
      std::memcpy(head + 4, &handle, 4);
    } else {
      // Without the record the second phase could not rename anything back: nothing is renamed,
      // rather than renamed for good.
      if (records) HostFreeHandle(records);
      if (*renames) HostFreeHandle(*renames);
      *renames = 0;
      return;
    }
  }
  auto* rec = records ? static_cast<RenameRecord*>(HostLockHandle(records)) : nullptr;
  for (int i = 0; i < list.count; ++i) {
    // An entry toggled twice equals its saved copy again and causes no rename.
    if (e[i].enabled == was[i].enabled) continue;
    if (!RenameTo(folder, e[i].fileName, e[i].enabled ? "dxt" : "dxd", e[i].fileName)) {
      e[i].enabled = was[i].enabled;  // the file keeps its state
      continue;
    }
    if (rec) {
      rec[i].action = e[i].enabled ? 1 : 2;
      std::memcpy(rec[i].name, e[i].fileName, sizeof e[i].fileName);
    }
  }
}

void UndoTemporaryChanges(HostHandle* renames, const char* folder) {
  if (!renames || !*renames) return;
  const auto* head = static_cast<const uint8_t*>(HostLockHandle(*renames));
  int32_t count = 0;
  uint32_t records = 0;
  // With a head that is too small, both values stay 0: nothing is renamed, and only the head is
  // freed.
  if (head && HostGetHandleSize(*renames) >= 8) {
    std::memcpy(&count, head, 4);
    std::memcpy(&records, head + 4, 4);
  }
  const auto* rec = records ? static_cast<const RenameRecord*>(HostLockHandle(records)) : nullptr;
  // The count comes from the head, so it is checked against the real size of the records before it
  // bounds the loop.
  if (rec && count > 0 && count * static_cast<int32_t>(sizeof(RenameRecord)) <= HostGetHandleSize(records)) {
    for (int32_t i = 0; i < count; ++i) {
      if (rec[i].action == 0) continue;
      char name[sizeof(RenameRecord::name)] = {};
      std::memcpy(name, rec[i].name, sizeof name - 1);
      char renamed[sizeof(ToolFileEntry::fileName)];
      // The result is not looked at: one failed rename does not keep the others from being undone.
      RenameTo(folder, name, rec[i].action == 1 ? "dxd" : "dxt", renamed);
    }
  }
  if (records) HostFreeHandle(records);
  HostFreeHandle(*renames);
  *renames = 0;
}

void FreeToolList(ToolList& list) {
  if (list.entries) HostFreeHandle(list.entries);
  if (list.saved) HostFreeHandle(list.saved);
  // Resetting the handles and the count makes a second call harmless and lets the list be filled
  // anew.
  list = ToolList{};
}

}  // namespace toolsift
