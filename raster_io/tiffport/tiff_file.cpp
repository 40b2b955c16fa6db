// The TIFF file layer: opening a file (its header and chain of image file directories), the
// directories in memory, the library's errors and version.
#include <algorithm>
#include <iterator>
#include <cstring>

#include "tiff_internal.h"

namespace dxtiff {
namespace {

int16_t g_lastError = kOk;

constexpr int kMoveable = 2;
constexpr int64_t kMaxTagData = 32767;
constexpr int64_t kMaxDirectory = 32768;

// The tags the end-of-chain test knows (below 32768).
constexpr uint16_t kKnownTags[] = {254, 255, 256, 257, 258, 259, 262, 263, 264, 265, 266, 269, 270, 271, 272,
                                   273, 274, 277, 278, 279, 280, 281, 282, 283, 284, 285, 286, 287, 288, 289,
                                   290, 291, 292, 293, 296, 297, 301, 305, 306, 315, 316, 317, 318, 319, 320};

bool Known(uint16_t tag) { return std::find(std::begin(kKnownTags), std::end(kKnownTags), tag) != std::end(kKnownTags); }

// The strip tables may hold one value per strip; every other tag keeps the 32767-byte limit.
bool StripTable(uint16_t tag) { return tag == kStripOffsets || tag == kStripByteCounts; }

uint16_t Get16(const uint8_t* p, bool mm) { return mm ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }
uint32_t Get32(const uint8_t* p, bool mm) {
  return mm ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
            : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

bool Fail(int16_t error) {
  g_lastError = error;
  return false;
}

// The end-of-chain test: whether `offset` names an IFD.
bool NamesIfd(PathFile& in, uint32_t offset, bool mm) {
  if (offset == 0 || offset > in.size()) return false;
  if (offset & 0xFFFF) return true;
  // A multiple of 65536 is taken only for a plausible directory.
  uint8_t b[2];
  if (!in.ReadAt(offset, b, 2)) return false;
  uint16_t n = Get16(b, mm);
  if (n < 5 || n > 30) return false;
  for (uint16_t i = 0; i < n; ++i) {
    uint8_t e[2];
    if (!in.ReadAt(int64_t{offset} + 2 + 12 * i, e, 2)) return false;
    uint16_t tag = Get16(e, mm);
    if (tag < 32768 && !Known(tag)) return false;
  }
  return true;
}

// Scans the IFD at the image's offset: its directory size, its subfile flags and where its
// next-IFD field lies. False (error 6) when it cannot be read or breaks the size limits.
bool ScanDirectory(PathFile& in, TiffFile& f, int i, bool mm, int64_t* nextLink) {
  TiffImageEntry& img = f.images[i];
  uint8_t b[12];
  if (!in.ReadAt(img.ifdOffset, b, 2)) return Fail(kIoError);
  uint16_t n = Get16(b, mm);
  int64_t size = 0, limited = 0;  // limited: without the strip tables
  img.flags = 0;
  for (uint16_t k = 0; k < n; ++k) {
    if (!in.ReadAt(int64_t{img.ifdOffset} + 2 + 12 * k, b, 12)) return Fail(kIoError);
    uint16_t tag = Get16(b, mm), type = Get16(b + 2, mm);
    uint32_t count = Get32(b + 4, mm);
    int64_t data = int64_t{count} * TypeSize(type);
    if (StripTable(tag) ? data > in.size() : data > kMaxTagData) return Fail(kIoError);
    size += 10 + data;
    limited += 10 + (StripTable(tag) ? 0 : data);
    if (limited >= kMaxDirectory) return Fail(kIoError);
    uint32_t value = 0;
    if (type == kShort) {
      value = Get16(b + 8, mm);
    } else if (type == kLong || type == kSLong) {
      value = Get32(b + 8, mm);
    } else if (type == kByte) {
      value = b[8];
    }
    if (tag == kNewSubfileType) img.flags = static_cast<uint16_t>(value & 0x3FFF);
    if (tag == kSubfileType) img.flags = static_cast<uint16_t>((value - 1) & 0x3FFF);
  }
  // The strip tables may exceed the 16-bit-era limit; the whole directory still has to fit a handle.
  if (size > kMaxBitmapBlock) return Fail(kIoError);
  img.dirSize = static_cast<uint32_t>(size);
  *nextLink = int64_t{img.ifdOffset} + 2 + 12 * int64_t{n};
  return true;
}

bool ReadChain(TiffFile& f) {
  PathFile in(f.path);
  if (!in.ok()) return Fail(kIoError);
  uint8_t head[8];
  if (!in.ReadAt(0, head, 2)) return Fail(kBadByteOrder);
  if (!(head[0] == 'I' && head[1] == 'I') && !(head[0] == 'M' && head[1] == 'M')) return Fail(kBadByteOrder);
  if (!in.ReadAt(0, head, 8)) return Fail(kNotTiff);
  bool mm = head[0] == 'M';
  f.byteOrder = mm ? kMotorola : kIntel;
  if (Get16(head + 2, mm) != 42) return Fail(kNotTiff);
  int64_t link = 4;
  for (int i = 0; i < kMaxImages; ++i) {
    uint8_t b[4];
    f.linkPosition = static_cast<uint32_t>(link);
    if (!in.ReadAt(link, b, 4)) return Fail(kIoError);
    uint32_t offset = Get32(b, mm);
    if (!NamesIfd(in, offset, mm)) break;
    // An IFD met again would repeat the images after it: a loop ends the chain.
    bool seen = false;
    for (int k = 0; k < i; ++k) seen = seen || f.images[k].ifdOffset == offset;
    if (seen) break;
    f.images[i].ifdOffset = offset;
    if (!ScanDirectory(in, f, i, mm, &link)) return false;
    f.imageCount = static_cast<uint16_t>(i + 1);
  }
  return true;
}

}  // namespace

void SetTiffError(int16_t error) { g_lastError = error; }
int16_t TiffLastError() { return g_lastError; }

TiffFile* Lock(HostHandle file) {
  if (!file || HostGetHandleSize(file) < static_cast<int32_t>(sizeof(TiffFile))) return nullptr;
  return static_cast<TiffFile*>(HostLockHandle(file));
}

PathFile::PathFile(const char* path) {
  file_ = _lopen(path, OF_READ);
  if (file_ == HFILE_ERROR) return;
  LONG end = _llseek(file_, 0, 2);
  size_ = end < 0 ? 0 : end;
  _llseek(file_, 0, 0);
}

PathFile::~PathFile() {
  if (file_ != HFILE_ERROR) _lclose(file_);
}

bool PathFile::Seek(int64_t offset) {
  if (offset < 0 || offset > size_) return false;
  return _llseek(file_, static_cast<LONG>(offset), 0) == offset;
}

int64_t PathFile::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    UINT chunk = static_cast<UINT>(std::min<int64_t>(count - done, 32000));
    UINT got = _lread(file_, out + done, chunk);
    if (got == static_cast<UINT>(-1)) return -1;
    done += got;
    if (got < chunk) break;
  }
  return done;
}

bool PathFile::ReadAt(int64_t offset, void* buffer, int64_t count) {
  if (!ok() || offset < 0 || count < 0 || offset + count > size_) return false;
  return Seek(offset) && Read(buffer, count) == count;
}

void SwapValues(uint8_t* data, uint16_t type, uint32_t count) {
  uint32_t size = TypeSize(type), n = count;
  if (type == kRational) {
    size = 4;
    n = count * 2;
  }
  if (size < 2) return;
  for (uint32_t i = 0; i < n; ++i) std::reverse(data + size_t{i} * size, data + size_t{i + 1} * size);
}

HostHandle OpenTiffFile(const char* path, int16_t mode) {
  if (!path || std::strlen(path) >= static_cast<size_t>(kMaxPath)) {
    g_lastError = kPathTooLong;
    return 0;
  }
  HostHandle h = HostAllocHandle(sizeof(TiffFile), kMoveable);
  TiffFile* f = h ? Lock(h) : nullptr;
  if (!f) {
    if (h) HostFreeHandle(h);
    g_lastError = kNoMemory;
    return 0;
  }
  std::memset(f, 0, sizeof *f);
  std::strcpy(f->path, path);
  f->byteOrder = kIntel;
  f->linkPosition = 4;
  f->openMode = OF_READWRITE;
  if (mode == T_READ || mode == T_APPEND) {
    bool exists = PathFile(path).ok();
    if (mode == T_READ || exists) {
      if (!ReadChain(*f)) {
        // Whatever went wrong in the chain, the open reports an I/O error, as the scan does.
        int16_t e = g_lastError;
        HostFreeHandle(h);
        g_lastError = (e == kBadByteOrder || e == kNotTiff) ? e : static_cast<int16_t>(kIoError);
        return 0;
      }
    } else {
      f->openMode = OF_CREATE | OF_READWRITE;
    }
  } else {
    f->openMode = OF_CREATE | OF_READWRITE;
  }
  g_lastError = kOk;
  return h;
}

int16_t CloseTiffFile(HostHandle file) {
  TiffFile* f = Lock(file);
  if (!f) return 1;
  for (int i = 0; i < kMaxImages; ++i) UnloadTiffImage(file, static_cast<int16_t>(i));
  HostFreeHandle(file);
  return 1;
}

int16_t TiffImageCount(HostHandle file) {
  TiffFile* f = Lock(file);
  return f ? static_cast<int16_t>(f->imageCount) : 0;
}

int16_t LoadTiffImage(HostHandle file, int16_t index) {
  TiffFile* f = Lock(file);
  if (!f || index < 0 || index >= kMaxImages) {
    g_lastError = kBadIndex;
    return 0;
  }
  TiffImageEntry& img = f->images[index];
  if (img.flags & kInMemory) return 1;
  if (index >= f->imageCount) {
    g_lastError = kBadIndex;
    return 0;
  }
  bool mm = f->byteOrder == kMotorola;
  PathFile in(f->path);
  uint8_t b[12];
  if (!in.ReadAt(img.ifdOffset, b, 2)) {
    g_lastError = kIoError;
    return 0;
  }
  uint16_t n = Get16(b, mm);
  int64_t blockSize = int64_t{img.dirSize} + 11;
  HostHandle dir = HostAllocHandle(static_cast<int32_t>(blockSize), kMoveable);
  auto* block = dir ? static_cast<uint8_t*>(HostLockHandle(dir)) : nullptr;
  if (!block) {
    if (dir) HostFreeHandle(dir);
    g_lastError = kNoMemory;
    return 0;
  }
  std::memset(block, 0, static_cast<size_t>(blockSize));
  int64_t used = 0;
  uint16_t entries = 0;
  bool ok = true;
  for (uint16_t k = 0; k < n && ok; ++k) {
    ok = in.ReadAt(int64_t{img.ifdOffset} + 2 + 12 * k, b, 12);
    if (!ok) break;
    TiffDirEntry e{};
    e.tag = Get16(b, mm);
    e.type = Get16(b + 2, mm);
    e.count = Get32(b + 4, mm);
    int64_t data = int64_t{e.count} * TypeSize(e.type);
    // The file may have changed since the scan: never write past the block.
    if (used + 10 + data > int64_t{img.dirSize}) {
      ok = false;
      break;
    }
    e.length = static_cast<uint16_t>(std::min<int64_t>(10 + data, 0xFFFF));
    uint8_t* at = block + sizeof(TiffDirHead) + used;
    std::memcpy(at, &e, sizeof e);
    uint8_t* values = at + sizeof e;
    if (data <= 4) {
      std::memcpy(values, b + 8, static_cast<size_t>(data));
    } else {
      ok = in.ReadAt(Get32(b + 8, mm), values, data);
    }
    if (mm && ok) SwapValues(values, e.type, e.count);
    used += 10 + data;
    ++entries;
  }
  if (!ok) {
    HostFreeHandle(dir);
    g_lastError = kIoError;
    return 0;
  }
  TiffDirHead head{entries, static_cast<uint32_t>(blockSize - 11), static_cast<uint32_t>(used)};
  std::memcpy(block, &head, sizeof head);
  f = Lock(file);
  f->images[index].dir = dir;
  f->images[index].flags |= kInMemory;
  return 1;
}

int16_t UnloadTiffImage(HostHandle file, int16_t index) {
  TiffFile* f = Lock(file);
  if (!f || index < 0 || index >= kMaxImages) return 1;
  TiffImageEntry& img = f->images[index];
  if (img.dir) HostFreeHandle(img.dir);
  img.dir = 0;
  img.flags &= static_cast<uint16_t>(~kInMemory);
  return 1;
}

// Entries are walked by their lengths; an entry whose length does not fit the block ends the walk.
// A strip table longer than 65525 bytes keeps its true size in its count, so lengths are computed.
const TiffDirEntry* FindEntry(const TiffFile& f, int16_t index, uint16_t tag) {
  if (index < 0 || index >= kMaxImages) return nullptr;
  const TiffImageEntry& img = f.images[index];
  if (!(img.flags & kInMemory) || !img.dir) return nullptr;
  const auto* block = static_cast<const uint8_t*>(HostLockHandle(img.dir));
  TiffDirHead head;
  std::memcpy(&head, block, sizeof head);
  int64_t at = 0;
  for (uint16_t k = 0; k < head.count; ++k) {
    if (at + 10 > head.used) return nullptr;
    const auto* e = reinterpret_cast<const TiffDirEntry*>(block + sizeof head + at);
    int64_t length = 10 + int64_t{e->count} * TypeSize(e->type);
    if (at + length > head.used) return nullptr;
    if (e->tag == tag) return e;
    at += length;
  }
  return nullptr;
}

bool FirstValue(const TiffDirEntry* e, uint32_t* out) {
  if (!e || e->count == 0) return false;
  const uint8_t* v = reinterpret_cast<const uint8_t*>(e) + sizeof *e;
  switch (e->type) {
    case kByte: *out = v[0]; return true;
    case kShort: {
      uint16_t s;
      std::memcpy(&s, v, 2);
      *out = s;
      return true;
    }
    case kLong:
    case kSLong: std::memcpy(out, v, 4); return true;
    default: return false;
  }
}

uint32_t ArrayValue(const TiffDirEntry* e, uint32_t i) {
  const uint8_t* v = reinterpret_cast<const uint8_t*>(e) + sizeof *e;
  if (e->type == kShort) {
    uint16_t s;
    std::memcpy(&s, v + 2 * size_t{i}, 2);
    return s;
  }
  uint32_t l;
  std::memcpy(&l, v + 4 * size_t{i}, 4);
  return l;
}

int16_t GetTiffTagData(HostHandle file, int16_t index, uint16_t tag, HostHandle* data, uint16_t* type,
                       int32_t* count) {
  TiffFile* f = Lock(file);
  if (!f) {
    g_lastError = kBadIndex;
    return 0;
  }
  if (tag == 0) {
    // The list of the directory's tags.
    const TiffImageEntry& img = f->images[index < 0 || index >= kMaxImages ? 0 : index];
    if (index < 0 || index >= kMaxImages || !(img.flags & kInMemory)) {
      g_lastError = kBadIndex;
      return 0;
    }
    TiffDirHead head;
    std::memcpy(&head, HostLockHandle(img.dir), sizeof head);
    HostHandle out = HostAllocHandle(2 * head.count + 2, kMoveable);
    if (!out) {
      g_lastError = kNoMemory;
      return 0;
    }
    auto* list = static_cast<uint16_t*>(HostLockHandle(out));
    const auto* block = static_cast<const uint8_t*>(HostLockHandle(Lock(file)->images[index].dir));
    int64_t at = 0;
    uint16_t n = 0;
    for (; n < head.count && at + 10 <= head.used; ++n) {
      const auto* e = reinterpret_cast<const TiffDirEntry*>(block + sizeof head + at);
      list[n] = e->tag;
      at += 10 + int64_t{e->count} * TypeSize(e->type);
    }
    if (data) {
      *data = out;
    } else {
      HostFreeHandle(out);
    }
    if (type) *type = kShort;
    if (count) *count = n;
    return 1;
  }
  const TiffDirEntry* e = FindEntry(*f, index, tag);
  if (!e) {
    g_lastError = kNoSuchTag;
    return 0;
  }
  int64_t size = int64_t{e->count} * TypeSize(e->type);
  uint16_t t = e->type;
  uint32_t c = e->count;
  if (data) {
    HostHandle out = HostAllocHandle(static_cast<int32_t>(std::max<int64_t>(size, 1)), kMoveable);
    if (!out) {
      g_lastError = kNoMemory;
      return 0;
    }
    // The allocation may have moved the directory: find the entry again.
    e = FindEntry(*Lock(file), index, tag);
    std::memcpy(HostLockHandle(out), reinterpret_cast<const uint8_t*>(e) + sizeof *e, static_cast<size_t>(size));
    *data = out;
  }
  if (type) *type = t;
  if (count) *count = static_cast<int32_t>(c);
  return 1;
}

int16_t GetTiffTagValue(HostHandle file, int16_t index, uint16_t tag, void* out) {
  TiffFile* f = Lock(file);
  if (!f) return 0;
  const TiffDirEntry* e = FindEntry(*f, index, tag);
  if (!e || e->count == 0) {
    // A file without a Compression tag is uncompressed.
    if (tag != kCompression) return 0;
    if (out) {
      uint32_t one = 1;
      std::memcpy(out, &one, 4);
    }
    return 1;
  }
  if (!out) return 1;
  const uint8_t* v = reinterpret_cast<const uint8_t*>(e) + sizeof *e;
  uint32_t value;
  switch (e->type) {
    case kByte: std::memcpy(out, v, 1); break;
    case kShort:
    case kLong:
      FirstValue(e, &value);
      std::memcpy(out, &value, 4);
      break;
    case kRational: std::memcpy(out, v, 8); break;
    default: break;
  }
  return 1;
}

void GetTiffFileInfo(HostHandle file, TiffFileInfo* out) {
  TiffFile* f = Lock(file);
  if (!f || !out) return;
  std::memcpy(out->path, f->path, sizeof out->path);
  out->byteOrder = f->byteOrder;
  out->imageCount = f->imageCount;
  out->firstIfd = f->imageCount ? f->images[0].ifdOffset : 0;
}

void TiffErrorText(char* buffer, int16_t number) {
  static const char* const kTexts[] = {
      "Operation was successful.",
      "Not enough memory.",
      "Not T_READ or T_CREAT in OpenTiffFile().",
      "Image or tag data index is out of range.",
      "Strip index is out of range.",
      "Unexpected end of file in reading data.",
      "General I/O error in reading or writting.",
      "Pathname is longer than MAXPATH.",
      "File has not a valid TIFF format.",
      "Invalid TIFF directory tag.",
      "Indispensable tags are missing.",
      "Image compression type is not known.",
      "Error during compression or decompression.",
      "Such tag is not defined.",
      "Invalid byte order.",
      "Invalid bit order.",
      "Color format is not supported.",
      "Too few color info.",
  };
  if (!buffer) return;
  if (number < 0 || number > 17) number = g_lastError;
  if (number < 0 || number > 17) number = 0;
  std::strcpy(buffer, kTexts[number]);
}

void TiffVersion(char* buffer, int16_t size) {
  static const char kVersion[] = "Version 2.F.2";
  if (!buffer || size <= 0) return;
  std::memcpy(buffer, kVersion, std::min<size_t>(static_cast<size_t>(size), sizeof kVersion));
}

}  // namespace dxtiff
