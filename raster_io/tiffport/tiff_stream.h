// The strip reader the decoders sit on: a stream buffer over the file that the reader moves to
// each strip's offset, refilling it as the decoder takes bytes, with FillOrder 2 undone as bytes
// come in.
#pragma once

#include <cstdint>
#include <cstring>

#include "tiff_internal.h"

namespace dxtiff {

class TiffStream {
 public:
  // `buffer` of `size` bytes (at least 16) is the caller's.
  TiffStream(PathFile& file, uint8_t* buffer, int64_t size, bool reverseBits)
      : file_(file), buffer_(buffer), size_(size), reverse_(reverseBits) {}

  // Puts the stream at `offset`: inside the bytes held the cursor moves, else the buffer is
  // refilled from there. 0 or an error number (5 past the end of the file).
  int16_t MoveTo(int64_t offset);

  // The next byte; false at the end of the file (error 5).
  bool Next(uint8_t* out) {
    if (cursor_ == length_ && !Refill()) return false;
    *out = buffer_[cursor_++];
    return true;
  }
  // `count` bytes into `out`, across refills; false at the end of the file.
  bool Take(uint8_t* out, int64_t count) {
    if (length_ - cursor_ >= count) {
      std::memcpy(out, buffer_ + cursor_, static_cast<size_t>(count));
      cursor_ += count;
      return true;
    }
    return TakeAcross(out, count);
  }
  // Skips `count` bytes.
  bool Skip(int64_t count) {
    if (length_ - cursor_ >= count) {
      cursor_ += count;
      return true;
    }
    return SkipAcross(count);
  }

 private:
  bool Refill();
  bool TakeAcross(uint8_t* out, int64_t count);
  bool SkipAcross(int64_t count);

  PathFile& file_;
  uint8_t* buffer_;
  int64_t size_;
  bool reverse_;
  int64_t filePos_ = 0;   // file offset of buffer_[0]
  int64_t length_ = 0;    // bytes held
  int64_t cursor_ = 0;
};

// Decodes rows of one image. BeginStrip is called at every strip's offset; DecodeRow fills one
// row (row bytes long, the buffer cleared beforehand for the facsimile codecs) and answers 0, an
// error number, or kImageEnd when the data end the image before its last row.
constexpr int16_t kImageEnd = -1;

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual int16_t BeginStrip() = 0;
  virtual int16_t DecodeRow(uint8_t* row, bool lastInStrip) = 0;
};

struct CodecSetup {
  int64_t width = 0;
  int bits = 0;
  int64_t rowBytes = 0;
  uint32_t compression = 1;
  uint32_t option = 0;
};

// The decoder for a compression and option pair; null and *error set (11 for a pair no decoder
// reads, 12 for a facsimile row wider than 384 bytes, 1 without memory).
Decoder* MakeDecoder(const CodecSetup& setup, TiffStream& stream, int16_t* error);
// The option of a compression (Group3Options, Group4Options, Predictor; 4 for Compression 2).
uint32_t CompressionOption(HostHandle file, int16_t index, uint32_t compression);

}  // namespace dxtiff
