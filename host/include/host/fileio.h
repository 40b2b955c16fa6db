// The file-tool records: the list of file types a file tool registers at TM_INIT (kept in its
// toolData until TM_QUIT), the record TM_IMPORT and TM_EXPORT point to, and their replies.
//
// `FileFormatList` and `FileFormatEntry` live in host memory handles that the host reads by
// offset, so they are packed with their sizes checked. `FileIoRecord` only passes in memory for
// one message; its path field is sized for a real Linux path (a path is never cut), so the bytes
// after the path are not at their old offsets: read `importedObject` by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/fourcc.h"

#pragma pack(push, 1)

// One file type (518 bytes).
struct FileFormatEntry {
  uint8_t fileType[4];      // 0: 0, or the four characters of a file type ("EPSF")
  char formatName[256];     // 4: the type's name, NUL-terminated (at most 255 characters)
  char extension[252];      // 260: the default extension without the dot (at most 251)
  uint8_t formatCode[4];    // 512: four characters in memory order ("extn", "wmft", "IGS ")
  uint16_t reserved;        // 516: 0
};
static_assert(sizeof(FileFormatEntry) == 518);
static_assert(offsetof(FileFormatEntry, formatName) == 4 && offsetof(FileFormatEntry, extension) == 260 &&
              offsetof(FileFormatEntry, formatCode) == 512 && offsetof(FileFormatEntry, reserved) == 516);

// The list head (6 bytes): a host handle whose number the tool keeps in toolData.
struct FileFormatList {
  uint16_t count;    // 0: number of entries
  uint32_t entries;  // 2: host handle of `count` contiguous FileFormatEntry records
};
static_assert(sizeof(FileFormatList) == 6);
static_assert(offsetof(FileFormatList, entries) == 2);

// The longest path a FileIoRecord carries, terminator included (Linux PATH_MAX).
constexpr size_t kFileIoPathSize = 4096;

// At msgArg for TM_IMPORT and TM_EXPORT; owned by the sender for the length of one message.
struct FileIoRecord {
  uint16_t host0;           // 0: no tool reads it
  uint16_t zero2;           // 2: 0
  uint16_t zero4;           // 4: 0
  int16_t fileHandle;       // 6: the file the host opened (import) or created (export)
  int16_t outputHandle;     // 8: a second handle word; a sender sets it equal to fileHandle
  char path[kFileIoPathSize];  // 10: NUL-terminated full path of the same file
  int16_t importedObject;   // after the path: an importer may write the object it made here
};
static_assert(offsetof(FileIoRecord, fileHandle) == 6 && offsetof(FileIoRecord, outputHandle) == 8 &&
              offsetof(FileIoRecord, path) == 10);
static_assert(offsetof(FileIoRecord, importedObject) == 10 + kFileIoPathSize);

#pragma pack(pop)

// Replies to TM_IMPORT and TM_EXPORT (16-bit codes, sign-extended into the 32-bit reply).
constexpr int16_t IO_DONE = 0;           // the file was read or written
constexpr int16_t IO_FAILED = 1;         // failed (with or without the tool's own message)
constexpr int16_t IO_STOPPED = 2;        // the user cancelled, or the tool stopped at its own check
constexpr int16_t IO_NOT_STARTED = -1;   // refused or given up before anything was made
constexpr int16_t IO_ERROR_SHOWN = -13579;  // failed; the tool has told the user already

// The formatCode every exporter of a plain extension registers.
constexpr uint32_t kFormatCodeExtension = FourCC("extn");
