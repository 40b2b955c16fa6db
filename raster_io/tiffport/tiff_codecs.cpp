// The decoders that are not facsimile: uncompressed rows, PackBits, LZW and its horizontal
// predictor; and the dispatch from Compression and its option to a decoder.
#include <cstring>
#include <new>
#include <vector>

#include "tiff_stream.h"

namespace dxtiff {

Decoder* MakeFaxDecoder(const CodecSetup& setup, TiffStream& stream, int16_t* error);

namespace {

class RawDecoder : public Decoder {
 public:
  RawDecoder(const CodecSetup& s, TiffStream& in) : setup_(s), in_(in) {}
  int16_t BeginStrip() override { return kOk; }
  int16_t DecodeRow(uint8_t* row, bool) override { return in_.Take(row, setup_.rowBytes) ? kOk : kEndOfFile; }

 private:
  CodecSetup setup_;
  TiffStream& in_;
};

class PackBitsDecoder : public Decoder {
 public:
  PackBitsDecoder(const CodecSetup& s, TiffStream& in) : setup_(s), in_(in) {}
  int16_t BeginStrip() override { return kOk; }
  int16_t DecodeRow(uint8_t* row, bool) override {
    int64_t at = 0, n = setup_.rowBytes;
    while (at < n) {
      uint8_t c;
      if (!in_.Next(&c)) return kEndOfFile;
      int8_t control = static_cast<int8_t>(c);
      if (control == -128) continue;
      if (control >= 0) {
        // A literal run cut at the row's end: the bytes past it are dropped.
        int64_t len = control + 1, fit = std::min(len, n - at);
        if (!in_.Take(row + at, fit) || !in_.Skip(len - fit)) return kEndOfFile;
        at += fit;
      } else {
        uint8_t v;
        if (!in_.Next(&v)) return kEndOfFile;
        int64_t len = std::min<int64_t>(1 - control, n - at);
        std::memset(row + at, v, static_cast<size_t>(len));
        at += len;
      }
    }
    return kOk;
  }

 private:
  CodecSetup setup_;
  TiffStream& in_;
};

// The horizontal predictor undone on one row.
void UndoPredictor(uint8_t* row, int64_t rowBytes, int64_t width, int bits) {
  if (bits == 8) {
    for (int64_t i = 1; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - 1]);
  } else if (bits == 24) {
    for (int64_t i = 3; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - 3]);
  } else if (bits == 4) {
    uint8_t prev = row[0] >> 4;
    for (int64_t x = 1; x < width; ++x) {
      uint8_t& b = row[x / 2];
      uint8_t v = static_cast<uint8_t>(((x & 1) ? b & 0x0F : b >> 4) + prev) & 0x0F;
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | v << 4);
      prev = v;
    }
  }
}

class LzwDecoder : public Decoder {
 public:
  LzwDecoder(const CodecSetup& s, TiffStream& in) : setup_(s), in_(in) {}
  bool Init() {
    prefix_ = new (std::nothrow) uint16_t[kTable];
    suffix_ = new (std::nothrow) uint8_t[kTable];
    first_ = new (std::nothrow) uint8_t[kTable];
    length_ = new (std::nothrow) uint16_t[kTable];
    return prefix_ && suffix_ && first_ && length_;
  }
  ~LzwDecoder() override {
    delete[] prefix_;
    delete[] suffix_;
    delete[] first_;
    delete[] length_;
  }

  int16_t BeginStrip() override {
    // Every strip is a code stream of its own, with or without a Clear at its start.
    bitBuffer_ = 0;
    bitCount_ = 0;
    Reset();
    pendingAt_ = pendingLength_ = 0;
    return kOk;
  }

  int16_t DecodeRow(uint8_t* row, bool lastInStrip) override {
    const int64_t n = setup_.rowBytes;
    int64_t at = 0;
    // The rest of the last code's string that did not fit the row before.
    if (pendingLength_ > pendingAt_) {
      int64_t k = std::min<int64_t>(pendingLength_ - pendingAt_, n);
      std::memcpy(row, pending_ + pendingAt_, static_cast<size_t>(k));
      pendingAt_ += static_cast<int>(k);
      at = k;
    }
    while (at < n) {
      int code;
      if (!ReadCode(&code)) return kEndOfFile;
      if (code == kEoi) {
        // The end of the data: the row goes on as it stands, but only as the strip's last.
        if (!lastInStrip) return kCodecError;
        std::memset(row + at, 0, static_cast<size_t>(n - at));
        break;
      }
      if (code == kClear) {
        Reset();
        continue;
      }
      if (old_ < 0) {
        if (code > 255) return kCodecError;
      } else if (code < next_) {
        Add(old_, first_[code]);
      } else if (code == next_) {
        // The string of the previous code and its own first byte.
        Add(old_, first_[old_]);
      } else {
        return kCodecError;
      }
      old_ = code;
      const int len = length_[code];
      if (len <= n - at) {
        // The whole string fits the row: written in place, last byte first.
        Emit(code, row + at);
        at += len;
        pendingAt_ = pendingLength_ = 0;
      } else {
        Emit(code, pending_);
        int k = static_cast<int>(n - at);
        std::memcpy(row + at, pending_, static_cast<size_t>(k));
        at += k;
        pendingAt_ = k;
        pendingLength_ = len;
      }
    }
    if (setup_.option == 2) UndoPredictor(row, n, setup_.width, setup_.bits);
    return kOk;
  }

 private:
  static constexpr int kTable = 4096, kClear = 256, kEoi = 257, kFirstFree = 258;

  void Reset() {
    width_ = 9;
    next_ = kFirstFree;
    old_ = -1;
    for (int i = 0; i < 256; ++i) {
      prefix_[i] = 0;
      suffix_[i] = first_[i] = static_cast<uint8_t>(i);
      length_[i] = 1;
    }
  }

  bool ReadCode(int* code) {
    while (bitCount_ < width_) {
      uint8_t b;
      if (!in_.Next(&b)) return false;
      bitBuffer_ = (bitBuffer_ << 8) | b;
      bitCount_ += 8;
    }
    bitCount_ -= width_;
    *code = static_cast<int>((bitBuffer_ >> bitCount_) & ((1u << width_) - 1));
    return true;
  }

  void Add(int prefix, uint8_t byte) {
    if (next_ >= kTable) return;  // the table is full: codes go on at 12 bits until a Clear
    prefix_[next_] = static_cast<uint16_t>(prefix);
    suffix_[next_] = byte;
    first_[next_] = first_[prefix];
    length_[next_] = static_cast<uint16_t>(length_[prefix] + 1);
    ++next_;
    // One code early: the code that adds entry 511 is the last 9-bit one, and so on.
    if (next_ + 1 >= (1 << width_) && width_ < 12) ++width_;
  }

  // The code's string into `out`.
  void Emit(int code, uint8_t* out) {
    for (int i = length_[code] - 1, c = code; i >= 0; --i) {
      out[i] = suffix_[c];
      c = prefix_[c];
    }
  }

  CodecSetup setup_;
  TiffStream& in_;
  uint16_t* prefix_ = nullptr;
  uint8_t* suffix_ = nullptr;
  uint8_t* first_ = nullptr;
  uint16_t* length_ = nullptr;
  uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
  int width_ = 9;
  int next_ = kFirstFree;
  int old_ = -1;
  uint8_t pending_[kTable];
  int pendingAt_ = 0, pendingLength_ = 0;
};

}  // namespace

Decoder* MakeDecoder(const CodecSetup& setup, TiffStream& stream, int16_t* error) {
  *error = kNoMemory;
  switch (setup.compression) {
    case 1:
    case 32771:
      if (setup.option != 0) break;
      return new (std::nothrow) RawDecoder(setup, stream);
    case 32773:
      return new (std::nothrow) PackBitsDecoder(setup, stream);
    case 5: {
      if (setup.option != 1 && setup.option != 2) break;
      auto* d = new (std::nothrow) LzwDecoder(setup, stream);
      if (d && !d->Init()) {
        delete d;
        return nullptr;
      }
      return d;
    }
    case 2:
    case 3:
    case 4:
      return MakeFaxDecoder(setup, stream, error);
    default:
      break;
  }
  *error = kUnknownCompression;
  return nullptr;
}

}  // namespace dxtiff
