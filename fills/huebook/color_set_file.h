// The colour manager's colour set files (*.pal), the older big-endian colour file it still
// reads, the save-changes prompt, the window title, and the colours pasted from the clipboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/color.h"
#include "host/services.h"

namespace huebook {

#pragma pack(push, 1)
// What a *.pal file starts with (little-endian); the entries block and the names block follow,
// byte for byte as they are in memory.
struct ColorSetFileHeader {
  char magic[4];  // "WDRL"
  uint16_t flags;  // the set's flags without "changed" and "has a file"
  int32_t count;
  int32_t first;
  int32_t last;
  uint32_t entriesSize;
  uint32_t namesSize;
};
#pragma pack(pop)
static_assert(sizeof(ColorSetFileHeader) == 26);

constexpr size_t kOldRecordSize = 50;  // 46 bytes of record, 4 skipped
constexpr size_t kPathMax = 255;       // the longest path a set holds
extern const char kFileFilter[];       // "Draxel Color Set,*.pal"
extern const char kClipboardFormat[];  // "CF_DRAXEL_COLORS"

// Writes the set to a file: by its own name when reuseName and the set has one, else to the file
// the person picks in the save dialog. True when every byte was written (the set then has a
// file, is unchanged and carries the path); a short write beeps and answers false.
bool SaveColorSet(ColorSet* set, bool reuseName);

// The open dialog, then the file into the set. False (the set as it was) when the person
// cancels or the file reads in neither form; each failed form beeps.
bool OpenColorSet(ColorSet* set);

// Reads an open file into `set` (replacing what it held when the read succeeds): the current
// form first, then the older one from position 0. The caller closes the file.
bool ReadColorSetFile(int16_t file, ColorSet* set);

// Before New and Open: true to go on, false when the person cancels (or Yes's save failed).
bool AskToSaveChanges(ColorSet* set);

// "Color Manager: " and the file part of the set's path.
std::string WindowTitle(const ColorSet& set);

// The manager's menu opened: the clipboard format is registered the first time. Answers it.
uint32_t RegisterColorsFormat();
// The clipboard's colours appended to the set; answers how many were appended.
int PasteColors(ColorSet* set);
// A block of n x 46 bytes appended record by record (the pasted block); a name length past 29
// is taken as 29.
int AppendColorRecords(const uint8_t* bytes, size_t size, ColorSet* set);

}  // namespace huebook
