// The TIFF library's records and the helpers its files share: the file record, the in-memory
// directory, file reads by path, and byte order.
#pragma once

#include <cstdint>
#include <cstring>

#include "tiff_lib.h"
#include "windows.h"

namespace dxtiff {

#pragma pack(push, 1)

struct TiffImageEntry {
  uint32_t ifdOffset;
  uint32_t dirSize;    // bytes its TiffDirEntry records take
  HostHandle dir;      // 0 when not loaded
  uint16_t flags;      // bits 0-13 the subfile type, kInMemory
};

struct TiffFile {
  char path[kMaxPath];
  int16_t openMode;
  uint32_t linkPosition;
  uint16_t byteOrder;  // 0x4949 or 0x4D4D
  uint16_t imageCount;
  TiffImageEntry images[kMaxImages];
};

// The head of a directory block; the packed entries follow.
struct TiffDirHead {
  uint16_t count;
  uint32_t capacity;
  uint32_t used;
};

// One entry: its length (10 + data size), tag, type, count, then the values in machine order.
struct TiffDirEntry {
  uint16_t length;
  uint16_t tag;
  uint16_t type;
  uint32_t count;
};

#pragma pack(pop)

static_assert(sizeof(TiffDirHead) == 10 && sizeof(TiffDirEntry) == 10);

constexpr uint16_t kInMemory = 0x4000;
constexpr uint16_t kIntel = 0x4949, kMotorola = 0x4D4D;

// Bytes one value of the type takes.
inline uint32_t TypeSize(uint16_t type) {
  switch (type) {
    case kShort: return 2;
    case kLong:
    case kSLong: return 4;
    case kRational: return 8;
    default: return 1;
  }
}

// A locked file record, or null for a bad handle.
TiffFile* Lock(HostHandle file);

// A file opened by path for one run; closed when it goes.
class PathFile {
 public:
  explicit PathFile(const char* path);
  ~PathFile();
  PathFile(const PathFile&) = delete;
  PathFile& operator=(const PathFile&) = delete;
  bool ok() const { return file_ != HFILE_ERROR; }
  int64_t size() const { return size_; }
  // Reads exactly `count` bytes at `offset`, in calls of at most 32000 bytes; false on a short read.
  bool ReadAt(int64_t offset, void* buffer, int64_t count);
  // Reads up to `count` bytes from where the file stands; the bytes read, -1 on failure.
  int64_t Read(void* buffer, int64_t count);
  bool Seek(int64_t offset);

 private:
  HFILE file_ = HFILE_ERROR;
  int64_t size_ = 0;
};

// Values of a type turned into machine order in place ("MM" files).
void SwapValues(uint8_t* data, uint16_t type, uint32_t count);

// The entry of `tag` in a loaded directory, or null; its values follow it.
const TiffDirEntry* FindEntry(const TiffFile& f, int16_t index, uint16_t tag);
// The first value of an entry as an unsigned integer (BYTE, SHORT, LONG, SLONG), false otherwise.
bool FirstValue(const TiffDirEntry* e, uint32_t* out);
// The value of entry `i` (SHORT or LONG) of an array tag.
uint32_t ArrayValue(const TiffDirEntry* e, uint32_t i);

}  // namespace dxtiff
