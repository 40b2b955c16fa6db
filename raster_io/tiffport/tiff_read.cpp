// Reading an image: the strip table, the buffers, the stream over the file and the run of the
// decoder over every strip.
#include <algorithm>
#include <memory>
#include <vector>

#include "tiff_stream.h"

namespace dxtiff {
namespace {

// The stream buffer is never larger than this; the largest free block may make it smaller.
constexpr int64_t kStreamBuffer = 32767;
constexpr int64_t kMinStream = 16;
// Rows larger than this cannot be had from the host in one handle.
constexpr int64_t kMaxRowBytes = int64_t{64} << 20;

uint8_t Reversed(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

int16_t Fail(int16_t error) {
  SetTiffError(error);
  return 0;
}

struct HandleHolder {
  HostHandle h = 0;
  ~HandleHolder() {
    if (h) HostFreeHandle(h);
  }
};

}  // namespace

bool TiffStream::Refill() {
  int64_t at = filePos_ + length_;
  int64_t n = std::min(size_, file_.size() - at);
  if (n <= 0) return false;
  if (!file_.Seek(at) || file_.Read(buffer_, n) != n) return false;
  if (reverse_) {
    for (int64_t i = 0; i < n; ++i) buffer_[i] = Reversed(buffer_[i]);
  }
  filePos_ = at;
  length_ = n;
  cursor_ = 0;
  return true;
}

int16_t TiffStream::MoveTo(int64_t offset) {
  if (offset >= filePos_ && offset < filePos_ + length_) {
    cursor_ = offset - filePos_;
    return kOk;
  }
  if (offset < 0 || offset >= file_.size()) return kEndOfFile;
  filePos_ = offset;
  length_ = 0;
  cursor_ = 0;
  return Refill() ? kOk : kEndOfFile;
}

bool TiffStream::TakeAcross(uint8_t* out, int64_t count) {
  while (count > 0) {
    if (cursor_ == length_ && !Refill()) return false;
    int64_t n = std::min(count, length_ - cursor_);
    std::copy(buffer_ + cursor_, buffer_ + cursor_ + n, out);
    out += n;
    cursor_ += n;
    count -= n;
  }
  return true;
}

bool TiffStream::SkipAcross(int64_t count) {
  while (count > 0) {
    if (cursor_ == length_ && !Refill()) return false;
    int64_t n = std::min(count, length_ - cursor_);
    cursor_ += n;
    count -= n;
  }
  return true;
}

uint32_t CompressionOption(HostHandle file, int16_t index, uint32_t compression) {
  uint32_t v = 0;
  switch (compression) {
    case 2: return 4;
    case 3: return GetTiffTagNumber(file, index, kGroup3Options, &v) ? v : 0;
    case 4: return GetTiffTagNumber(file, index, kGroup4Options, &v) ? v : 0;
    case 5: return GetTiffTagNumber(file, index, kPredictor, &v) ? v : 1;
    default: return 0;
  }
}

int16_t ReadTiffImage(HostHandle file, int16_t index, int32_t firstStrip, int32_t rowCount, int32_t userValue,
                      TiffRowProc proc) {
  DibInfoHeader h;
  if (int16_t e = GetTiffImageInfo(file, index, &h)) return Fail(e);
  CodecSetup setup;
  setup.width = h.biWidth;
  setup.bits = h.biBitCount;
  setup.rowBytes = (int64_t{h.biWidth} * h.biBitCount + 7) / 8;
  if (setup.rowBytes > kMaxRowBytes) return Fail(kNoMemory);
  uint32_t compression = 1, fillOrder = 1, photometric = 1, rps = 0;
  GetTiffTagNumber(file, index, kCompression, &compression);
  setup.compression = compression;
  setup.option = CompressionOption(file, index, compression);
  if (GetTiffTagNumber(file, index, kFillOrder, &fillOrder) && fillOrder != 1 && fillOrder != 2) return Fail(kBadBitOrder);
  GetTiffTagNumber(file, index, kPhotometric, &photometric);

  // The strip table: one offset per strip, each inside the file.
  const TiffFile* f = Lock(file);
  const TiffDirEntry* offsets = FindEntry(*f, index, kStripOffsets);
  if (!offsets) return Fail(kMissingTag);
  if (offsets->type != kShort && offsets->type != kLong) return Fail(kBadTag);
  const int64_t height = h.biHeight;
  int64_t rowsPerStrip = height;
  if (GetTiffTagNumber(file, index, kRowsPerStrip, &rps) && rps != 0 && rps < height) rowsPerStrip = rps;
  const int64_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  if (firstStrip < 0 || firstStrip >= strips) return Fail(kBadStrip);
  if (offsets->count < strips) return Fail(kBadStrip);

  PathFile in(f->path);
  if (!in.ok()) return Fail(kIoError);
  std::vector<uint32_t> table(static_cast<size_t>(strips));
  for (int64_t s = 0; s < strips; ++s) {
    table[static_cast<size_t>(s)] = ArrayValue(offsets, static_cast<uint32_t>(s));
    if (table[static_cast<size_t>(s)] >= in.size()) return Fail(kBadStrip);
  }

  // The buffers: the stream at most 32767 bytes (no more than the file), the row 16 bytes more
  // than a row, in one allocation; less stream when the largest free block is smaller.
  int64_t stream = std::min<int64_t>(in.size(), kStreamBuffer);
  const int64_t row = setup.rowBytes + 16;
  int64_t largest = GlobalCompact(0);
  if (largest < stream + row) {
    stream = largest - row;
    if (stream < kMinStream) return Fail(kNoMemory);
  }
  HandleHolder buffers;
  buffers.h = HostAllocHandle(static_cast<int32_t>(stream + row), 2);
  auto* mem = buffers.h ? static_cast<uint8_t*>(HostLockHandle(buffers.h)) : nullptr;
  if (!mem) return Fail(kNoMemory);
  std::fill(mem, mem + stream + row, uint8_t{0});
  uint8_t* rowBuffer = mem;
  TiffStream bytes(in, mem + row, stream, fillOrder == 2);

  int16_t error = kOk;
  std::unique_ptr<Decoder> decoder(MakeDecoder(setup, bytes, &error));
  if (!decoder) return Fail(error);
  // 1-bit black-is-zero data is inverted: a bitmap object's set bit is black. The facsimile
  // codecs already write black as set bits.
  const bool fax = compression == 2 || compression == 3 || compression == 4;
  const bool invert = !fax && h.biBitCount == 1 && photometric == 1;
  const int64_t last = rowCount > 0 ? std::min<int64_t>(height, firstStrip * rowsPerStrip + rowCount) : height;
  for (int64_t s = firstStrip; s < strips; ++s) {
    if ((error = bytes.MoveTo(table[static_cast<size_t>(s)])) != kOk) return Fail(error);
    if ((error = decoder->BeginStrip()) != kOk) return Fail(error);
    const int64_t stripEnd = std::min(height, (s + 1) * rowsPerStrip);
    for (int64_t r = s * rowsPerStrip; r < stripEnd; ++r) {
      if (r >= last) return 1;
      if (fax) std::fill(rowBuffer, rowBuffer + setup.rowBytes, 0);
      error = decoder->DecodeRow(rowBuffer, r == stripEnd - 1);
      if (error == kImageEnd) return 1;
      if (error != kOk) return Fail(error);
      if (invert) {
        for (int64_t i = 0; i < setup.rowBytes; ++i) rowBuffer[i] = static_cast<uint8_t>(~rowBuffer[i]);
      }
      if (proc) {
        int16_t answer = proc(rowBuffer, static_cast<int16_t>(r), userValue);
        if (answer != 0) return Fail(answer);
      }
    }
  }
  return 1;
}

}  // namespace dxtiff
