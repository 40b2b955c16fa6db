// The tool files of the tool folder as the picker lists them: one entry per file, the sorts the
// dialog shows them in, and the renames that enable and disable them (for good, or for this start
// only and undone in the second start-up phase).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/services.h"

namespace toolsift {

// One tool file. The layout is the module's own (kept in one host handle that grows by one entry
// a file); the display name keeps its 32 characters and a zero apart from the file name.
struct ToolFileEntry {
  uint32_t signature;
  int32_t category;   // 1..8
  uint32_t stamp;     // DOS date in the high word, DOS time in the low word
  char toolName[33];
  char fileName[13];  // 8.3, lower case
  uint32_t picture;   // always 0: the rows show the generic tool bitmap
  int16_t enabled;
  int16_t superseded;  // another file of the same signature is newer
  // Sorted by type, by tool name and by file name: xOrder of entry r is the entry shown at row
  // r, xRank of entry i is the row entry i is shown at.
  int16_t typeOrder, typeRank;
  int16_t nameOrder, nameRank;
  int16_t fileOrder, fileRank;
};

enum SortMode : int { kByName = 0, kByType = 1, kByFile = 2 };

// The entries of one listing: `entries` holds `count` of them (and may hold room for one more).
struct ToolList {
  HostHandle entries = 0;
  int count = 0;
  HostHandle saved = 0;  // the entries as they were when the dialog opened
  ToolFileEntry* At() const { return entries ? static_cast<ToolFileEntry*>(HostLockHandle(entries)) : nullptr; }
  ToolFileEntry* Saved() const { return saved ? static_cast<ToolFileEntry*>(HostLockHandle(saved)) : nullptr; }
};

// Lists the files of the current directory matching `pattern` ("*.dxt" or "*.dxd") into `list`,
// `enabled` telling which kind they are. `table`/`tableBytes` is the category table; `skipName`
// the display name of a tool never listed (the loader), compared ignoring letter case. A file
// listed already (a twin renamed to .dxd by the .dxt pass) is not listed again. Of two files of
// one signature the older is marked superseded; when both are enabled it is renamed to .dxd at
// once (and keeps its state when that fails). Memory running out ends the listing, keeping what
// was read; false only when not even the first entry found room.
bool ListToolFiles(ToolList& list, const char* pattern, bool enabled, const uint8_t* table, size_t tableBytes,
                   const char* skipName);

// The three orders (stable, lstrcmpi for the names), the ranks, then the saved copy; false when
// the copy finds no room.
bool SortToolFiles(ToolList& list);

// The entry shown at `row` in `mode`, -1 for a row out of range.
int EntryAtRow(const ToolList& list, SortMode mode, int row);
// The row entry `index` is shown at in `mode`.
int RowOfEntry(const ToolList& list, SortMode mode, int index);

// Enabling an entry disables every other enabled entry of its signature; then it flips.
void ToggleEntry(ToolList& list, int index);

// Renames in `folder` (an absolute path) every file whose state differs from the saved copy to
// .dxt (enabled) or .dxd. A rename that fails leaves the entry showing the state its file has.
// With `renames` (the temporary renames list: a handle of flags 0x40 made here) each entry gets
// its record: the action (1 now enabled, 2 now disabled, 0 unchanged or not renamed) and its new
// name.
void ApplyToolChanges(ToolList& list, const char* folder, HostHandle* renames);

// Phase 2: each recorded rename is undone in `folder`; the list is freed.
void UndoTemporaryChanges(HostHandle* renames, const char* folder);

// `folder`/`name` (the folder absolute, the name 8.3).
void PathIn(const char* folder, const char* name, char* out, size_t outBytes);

void FreeToolList(ToolList& list);

}  // namespace toolsift
