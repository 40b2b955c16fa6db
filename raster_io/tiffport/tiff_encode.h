// The encoders the writer puts each strip through: copy, PackBits, LZW with or without the
// horizontal predictor, and the facsimile codes (modified Huffman, T.4 one- and two-dimensional,
// T.6). Each strip is coded by itself: it starts from a fresh code table or a white reference
// line, so a reader can start at any strip.
#pragma once

#include <cstdint>
#include <vector>

#include "tiff_stream.h"

namespace dxtiff {

// Bits most significant first into a byte vector. The vector is grown ahead of the writes, so
// a code costs a shift and, every 32 bits, one 4-byte store; Finish cuts it to the bytes written.
class BitWriter {
 public:
  void Start(std::vector<uint8_t>* out) {
    out_ = out;
    size_ = out->size();
    acc_ = 0;
    count_ = 0;
  }
  // The low `length` bits of `code` (at most 24).
  void Put(uint32_t code, int length) {
    acc_ = (acc_ << length) | (code & ((1u << length) - 1));
    count_ += length;
    if (count_ >= 32) {
      if (out_->size() < size_ + 4) Grow(4);
      count_ -= 32;
      const uint32_t word = static_cast<uint32_t>(acc_ >> count_);
      uint8_t* p = out_->data() + size_;
      p[0] = static_cast<uint8_t>(word >> 24);
      p[1] = static_cast<uint8_t>(word >> 16);
      p[2] = static_cast<uint8_t>(word >> 8);
      p[3] = static_cast<uint8_t>(word);
      size_ += 4;
      acc_ &= (uint64_t{1} << count_) - 1;
    }
  }
  // Zero bits up to the next byte boundary.
  void Align() {
    if (count_ % 8) Put(0, 8 - count_ % 8);
  }
  // Bits written since Start.
  int64_t Position() const { return static_cast<int64_t>(size_) * 8 + count_; }
  // Writes out the whole bytes held (after Align, all of them) and cuts the vector to them.
  void Finish() {
    Grow(8);
    while (count_ >= 8) {
      count_ -= 8;
      (*out_)[size_++] = static_cast<uint8_t>(acc_ >> count_);
    }
    acc_ &= (uint64_t{1} << count_) - 1;
    out_->resize(size_);
  }

 private:
  void Grow(size_t bytes) {
    if (out_->size() < size_ + bytes) out_->resize((size_ + bytes) * 2 + 64);
  }
  std::vector<uint8_t>* out_ = nullptr;
  size_t size_ = 0;
  uint64_t acc_ = 0;
  int count_ = 0;
};

class Encoder {
 public:
  virtual ~Encoder() = default;
  // Starts a strip coded into `out` (emptied by the caller).
  virtual void BeginStrip(std::vector<uint8_t>* out, bool firstOfImage) = 0;
  // Codes one row; the row may be changed (the predictor works in place). 0 or an error number.
  virtual int16_t EncodeRow(uint8_t* row) = 0;
  // Ends the strip; the image's last strip also gets the codes that end the image.
  virtual void EndStrip(bool lastOfImage) = 0;
};

// The encoder for a compression and option pair; null and *error set (11 for a pair that is not
// written, 12 for a two-dimensional facsimile row wider than 384 bytes, 1 without memory).
Encoder* MakeEncoder(const CodecSetup& setup, int16_t* error);
Encoder* MakeFaxEncoder(const CodecSetup& setup, int16_t* error);

// The horizontal predictor applied to one row (8, 4 and 24 bits; other depths are left alone).
void ApplyPredictor(uint8_t* row, int64_t rowBytes, int64_t width, int bits);

}  // namespace dxtiff
