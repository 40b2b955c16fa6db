// The writer: new images in memory (AddTiffImage), their tags (SetTiffTag), and the writing of an
// image's strips and directory at the file's link position (WriteTiffImage). Nothing touches the
// disk before WriteTiffImage: a file opened with T_CREAT is created (emptied) by its first write.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tiff_encode.h"
#include "tiff_internal.h"

namespace dxtiff {
namespace {

constexpr uint32_t kDirGrowth = 512;
constexpr int kMoveable = 2;  // the library's handles, as tiff_file.cpp allocates them

// Little-endian bytes of a value.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

bool Fail(int16_t error) {
  SetTiffError(error);
  return false;
}

// The file for one write, created or opened by path; closed when it goes.
class OutFile {
 public:
  OutFile(const char* path, bool create) { file_ = create ? _lcreat(path, 0) : _lopen(path, OF_READWRITE); }
  ~OutFile() {
    if (file_ != HFILE_ERROR) _lclose(file_);
  }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  bool ok() const { return file_ != HFILE_ERROR; }
  int64_t End() { return _llseek(file_, 0, 2); }
  // Writes every byte at `offset`, in calls of at most 32000 bytes.
  bool WriteAt(int64_t offset, const void* data, size_t count) {
    if (_llseek(file_, static_cast<LONG>(offset), 0) != offset) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < count) {
      UINT chunk = static_cast<UINT>(std::min<size_t>(count - done, 32000));
      if (_lwrite(file_, p + done, chunk) != chunk) return false;
      done += chunk;
    }
    return true;
  }

 private:
  HFILE file_ = HFILE_ERROR;
};

struct Entry {
  uint16_t tag, type;
  uint32_t count;
  const uint8_t* values;
};

// The loaded directory's entries in ascending tag order.
std::vector<Entry> Entries(const uint8_t* block) {
  TiffDirHead head;
  std::memcpy(&head, block, sizeof head);
  std::vector<Entry> out;
  int64_t at = 0;
  for (uint16_t k = 0; k < head.count && at + 10 <= head.used; ++k) {
    TiffDirEntry e;
    std::memcpy(&e, block + sizeof head + at, sizeof e);
    int64_t length = 10 + int64_t{e.count} * TypeSize(e.type);
    if (at + length > head.used) break;
    out.push_back(Entry{e.tag, e.type, e.count, block + sizeof head + at + sizeof e});
    at += length;
  }
  std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  return out;
}

}  // namespace

int16_t AddTiffImage(HostHandle file) {
  TiffFile* f = Lock(file);
  if (!f) return Fail(kBadIndex), -1;
  if (f->imageCount >= kMaxImages) return Fail(kBadIndex), -1;
  HostHandle dir = HostAllocHandle(static_cast<int32_t>(sizeof(TiffDirHead) + kDirGrowth), kMoveable);
  auto* block = dir ? static_cast<uint8_t*>(HostLockHandle(dir)) : nullptr;
  if (!block) {
    if (dir) HostFreeHandle(dir);
    return Fail(kNoMemory), -1;
  }
  TiffDirHead head{0, kDirGrowth, 0};
  std::memcpy(block, &head, sizeof head);
  f = Lock(file);
  int16_t index = static_cast<int16_t>(f->imageCount++);
  f->images[index] = TiffImageEntry{0, 0, dir, kInMemory};
  SetTiffError(kOk);
  return index;
}

int16_t SetTiffTag(HostHandle file, int16_t index, uint16_t tag, uint16_t type, uint32_t count, const void* values) {
  TiffFile* f = Lock(file);
  if (!f || index < 0 || index >= f->imageCount || !(f->images[index].flags & kInMemory)) return Fail(kBadIndex);
  int64_t data = int64_t{count} * TypeSize(type);
  if (count == 0 || !values || data > 0x7FFF) return Fail(kBadTag);
  HostHandle dir = f->images[index].dir;
  auto* block = static_cast<uint8_t*>(HostLockHandle(dir));
  TiffDirHead head;
  std::memcpy(&head, block, sizeof head);
  // The tag's old entry goes: the rest close up behind it.
  int64_t at = 0;
  for (uint16_t k = 0; k < head.count; ++k) {
    TiffDirEntry e;
    std::memcpy(&e, block + sizeof head + at, sizeof e);
    int64_t length = 10 + int64_t{e.count} * TypeSize(e.type);
    if (e.tag == tag) {
      uint8_t* p = block + sizeof head + at;
      std::memmove(p, p + length, static_cast<size_t>(head.used - at - length));
      head.used -= static_cast<uint32_t>(length);
      --head.count;
      break;
    }
    at += length;
  }
  int64_t need = head.used + 10 + data;
  if (need > head.capacity) {
    // The block grows by what is missing and a margin, so a run of small tags reallocates rarely.
    uint32_t capacity = static_cast<uint32_t>(need + kDirGrowth);
    HostHandle bigger = HostAllocHandle(static_cast<int32_t>(sizeof head + capacity), kMoveable);
    auto* nb = bigger ? static_cast<uint8_t*>(HostLockHandle(bigger)) : nullptr;
    if (!nb) {
      if (bigger) HostFreeHandle(bigger);
      std::memcpy(block, &head, sizeof head);
      return Fail(kNoMemory);
    }
    std::memcpy(nb, block, sizeof head + head.used);
    HostFreeHandle(dir);
    dir = bigger;
    block = nb;
    head.capacity = capacity;
    f = Lock(file);
    f->images[index].dir = dir;
  }
  TiffDirEntry e{static_cast<uint16_t>(10 + data), tag, type, count};
  std::memcpy(block + sizeof head + head.used, &e, sizeof e);
  std::memcpy(block + sizeof head + head.used + sizeof e, values, static_cast<size_t>(data));
  head.used += static_cast<uint32_t>(10 + data);
  ++head.count;
  std::memcpy(block, &head, sizeof head);
  SetTiffError(kOk);
  return 1;
}

int16_t SetTiffTagValue(HostHandle file, int16_t index, uint16_t tag, uint16_t type, uint32_t value) {
  if (type == kShort) {
    uint16_t v = static_cast<uint16_t>(value);
    return SetTiffTag(file, index, tag, type, 1, &v);
  }
  if (type == kRational) {
    uint32_t v[2] = {value, 1};
    return SetTiffTag(file, index, tag, type, 1, v);
  }
  return SetTiffTag(file, index, tag, kLong, 1, &value);
}

int16_t WriteTiffImage(HostHandle file, int16_t index, int32_t userValue, TiffRowProc proc) {
  TiffFile* f = Lock(file);
  if (!f || !proc || index < 0 || index >= f->imageCount || !(f->images[index].flags & kInMemory)) return Fail(kBadIndex);
  uint32_t width = 0, length = 0, bits = 1, samples = 1, compression = 1, rowsPerStrip = 0;
  if (!GetTiffTagNumber(file, index, kImageWidth, &width) || !GetTiffTagNumber(file, index, kImageLength, &length))
    return Fail(kMissingTag);
  GetTiffTagNumber(file, index, kBitsPerSample, &bits);
  GetTiffTagNumber(file, index, kSamplesPerPixel, &samples);
  GetTiffTagNumber(file, index, kCompression, &compression);
  if (width == 0 || length == 0 || bits == 0 || samples == 0) return Fail(kBadTag);
  int64_t stride = (int64_t{width} * bits * samples + 7) / 8;
  if (stride > 0xFFFF || length > 0x7FFF) return Fail(kBadTag);
  CodecSetup setup;
  setup.width = width;
  setup.bits = static_cast<int>(bits * samples);
  setup.rowBytes = stride;
  setup.compression = compression;
  setup.option = CompressionOption(file, index, compression);
  int16_t codecError = kOk;
  std::unique_ptr<Encoder> encoder(MakeEncoder(setup, &codecError));
  if (!encoder) return Fail(codecError);
  if (!GetTiffTagNumber(file, index, kRowsPerStrip, &rowsPerStrip) || rowsPerStrip == 0 || rowsPerStrip > length)
    rowsPerStrip = length;
  uint32_t strips = (length + rowsPerStrip - 1) / rowsPerStrip;

  std::string path(f->path);
  bool create = (f->openMode & OF_CREATE) != 0;
  OutFile out(path.c_str(), create);
  if (!out.ok()) return Fail(kIoError);
  int64_t end = create ? 0 : out.End();
  if (end < 0) return Fail(kIoError);
  if (create) {
    const uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    if (!out.WriteAt(0, header, sizeof header)) return Fail(kIoError);
    end = 8;
  }
  auto wordAlign = [&] {
    if (end & 1) {
      uint8_t zero = 0;
      if (!out.WriteAt(end, &zero, 1)) return false;
      ++end;
    }
    return true;
  };

  // The strips, back to back.
  std::vector<uint32_t> offsets, counts;
  std::vector<uint8_t> strip;
  std::vector<uint8_t> row(static_cast<size_t>(stride));
  for (uint32_t s = 0; s < strips; ++s) {
    strip.clear();
    encoder->BeginStrip(&strip, s == 0);
    uint32_t first = s * rowsPerStrip, last = std::min(length, first + rowsPerStrip);
    for (uint32_t r = first; r < last; ++r) {
      std::fill(row.begin(), row.end(), 0);
      if (int16_t e = proc(row.data(), static_cast<int16_t>(r), userValue)) return Fail(e);
      if (int16_t e = encoder->EncodeRow(row.data())) return Fail(e);
    }
    encoder->EndStrip(s + 1 == strips);
    offsets.push_back(static_cast<uint32_t>(end));
    counts.push_back(static_cast<uint32_t>(strip.size()));
    if (!out.WriteAt(end, strip.data(), strip.size())) return Fail(kIoError);
    end += static_cast<int64_t>(strip.size());
  }
  if (SetTiffTag(file, index, kStripOffsets, kLong, strips, offsets.data()) != 1 ||
      SetTiffTag(file, index, kStripByteCounts, kLong, strips, counts.data()) != 1)
    return 0;

  f = Lock(file);
  const auto* block = static_cast<const uint8_t*>(HostLockHandle(f->images[index].dir));
  std::vector<Entry> entries = Entries(block);
  // Values too large for the entry, in ascending tag order, then the directory.
  if (!wordAlign()) return Fail(kIoError);
  std::vector<uint32_t> where(entries.size(), 0);
  std::vector<uint8_t> large;
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t size = size_t{entries[i].count} * TypeSize(entries[i].type);
    if (size <= 4) continue;
    where[i] = static_cast<uint32_t>(end + static_cast<int64_t>(large.size()));
    large.insert(large.end(), entries[i].values, entries[i].values + size);
    if (large.size() & 1) large.push_back(0);
  }
  if (!out.WriteAt(end, large.data(), large.size())) return Fail(kIoError);
  end += static_cast<int64_t>(large.size());
  uint32_t ifd = static_cast<uint32_t>(end);
  std::vector<uint8_t> dir;
  Put16(dir, static_cast<uint16_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    Put16(dir, e.tag);
    Put16(dir, e.type);
    Put32(dir, e.count);
    size_t size = size_t{e.count} * TypeSize(e.type);
    if (size > 4) {
      Put32(dir, where[i]);
    } else {
      // Short values sit left-justified in the field; the rest of it is zero.
      uint8_t field[4] = {0, 0, 0, 0};
      std::memcpy(field, e.values, size);
      dir.insert(dir.end(), field, field + 4);
    }
  }
  Put32(dir, 0);
  if (!out.WriteAt(end, dir.data(), dir.size())) return Fail(kIoError);
  uint8_t link[4] = {static_cast<uint8_t>(ifd), static_cast<uint8_t>(ifd >> 8), static_cast<uint8_t>(ifd >> 16),
                     static_cast<uint8_t>(ifd >> 24)};
  f = Lock(file);
  if (!out.WriteAt(f->linkPosition, link, 4)) return Fail(kIoError);
  f->linkPosition = ifd + 2 + 12 * static_cast<uint32_t>(entries.size());
  f->images[index].ifdOffset = ifd;
  // The file exists now: a later image is appended to it.
  f->openMode = OF_READWRITE;
  SetTiffError(kOk);
  return 1;
}

}  // namespace dxtiff
