// The codecs that are not facsimile: uncompressed rows, PackBits, LZW and its horizontal
// predictor; and the dispatch from Compression and its option to a decoder or an encoder.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "tiff_encode.h"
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
        // In 16-byte stores: the row buffer holds 16 bytes past the row, and the bytes written
        // past the run are the next runs' to overwrite.
        uint64_t pattern = 0x0101010101010101ull * v;
        for (int64_t k = 0; k < len; k += 16) {
          std::memcpy(row + at + k, &pattern, 8);
          std::memcpy(row + at + k + 8, &pattern, 8);
        }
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
  // The running sums are carried in registers, not read back from the row just written.
  if (bits == 8) {
    uint8_t v = row[0];
    for (int64_t i = 1; i < rowBytes; ++i) row[i] = v = static_cast<uint8_t>(v + row[i]);
  } else if (bits == 24) {
    uint8_t r = row[0], g = row[1], b = row[2];
    for (int64_t i = 3; i + 2 < rowBytes; i += 3) {
      row[i] = r = static_cast<uint8_t>(r + row[i]);
      row[i + 1] = g = static_cast<uint8_t>(g + row[i + 1]);
      row[i + 2] = b = static_cast<uint8_t>(b + row[i + 2]);
    }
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
    table_ = new (std::nothrow) Entry[kTable];
    history_ = new (std::nothrow) uint8_t[kHistory];
    return table_ && history_;
  }
  ~LzwDecoder() override {
    delete[] table_;
    delete[] history_;
  }

  int16_t BeginStrip() override {
    // Every strip is a code stream of its own, with or without a Clear at its start.
    bitBuffer_ = 0;
    bitCount_ = 0;
    Reset();
    pendingAt_ = pendingLength_ = 0;
    written_ = lastAt_ = 0;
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
        Add(old_, table_[code].first);
      } else if (code == next_) {
        // The string of the previous code and its own first byte.
        Add(old_, table_[old_].first);
      } else {
        return kCodecError;
      }
      old_ = code;
      const int len = table_[code].length;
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

  // A string: its prefix code, its last and first bytes, its length; one load walks a step.
  struct Entry {
    uint16_t prefix;
    uint8_t suffix;
    uint8_t first;
    uint16_t length;
    uint32_t at;  // where in the strip's output the string was last written whole
  };
  // The strip's recent output: a long string is copied from where it was written last, not
  // walked back along its prefixes.
  static constexpr uint32_t kHistory = 1u << 16;
  static constexpr int kLongString = 3;

  void Reset() {
    width_ = 9;
    next_ = kFirstFree;
    old_ = -1;
    for (int i = 0; i < 256; ++i) table_[i] = Entry{0, static_cast<uint8_t>(i), static_cast<uint8_t>(i), 1, 0};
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
    const Entry& p = table_[prefix];
    // The new string is the previous code's output and the byte after it.
    table_[next_] = Entry{static_cast<uint16_t>(prefix), byte, p.first, static_cast<uint16_t>(p.length + 1), lastAt_};
    ++next_;
    // One code early: the code that adds entry 511 is the last 9-bit one, and so on.
    if (next_ + 1 >= (1 << width_) && width_ < 12) ++width_;
  }

  // The code's string into `out`, and into the history.
  void Emit(int code, uint8_t* out) {
    Entry& s = table_[code];
    const uint32_t len = s.length;
    // A string one byte longer than what was written at its place is the code just made from
    // the previous one and its own first byte (a run): its last byte is its suffix.
    if (len >= kLongString && s.at + len <= written_ + 1 && written_ - s.at <= kHistory - 16) {
      uint32_t whole = std::min(len, written_ - s.at);
      FromHistory(s.at, whole, out);
      if (whole < len) out[len - 1] = s.suffix;
    } else {
      for (int i = static_cast<int>(len) - 1, c = code; i >= 0; --i) {
        const Entry& e = table_[c];
        out[i] = e.suffix;
        c = e.prefix;
      }
    }
    lastAt_ = written_;
    s.at = written_;
    ToHistory(out, len);
  }
  // `out` may take 16 bytes for a short string (see ToHistory).
  void FromHistory(uint32_t at, uint32_t len, uint8_t* out) const {
    uint32_t from = at % kHistory;
    if (len <= 16 && from + 16 <= kHistory) {
      std::memcpy(out, history_ + from, 16);
      return;
    }
    uint32_t first = std::min(len, kHistory - from);
    std::memcpy(out, history_ + from, first);
    std::memcpy(out + first, history_, len - first);
  }
  // `bytes` may be read 16 bytes past a short string: the row buffer has 16 bytes beyond the row
  // and pending_ holds a whole string. The 16 bytes written may pass the string's end, so an
  // entry counts as in the history only while its bytes are at least 16 bytes older than kHistory.
  void ToHistory(const uint8_t* bytes, uint32_t len) {
    uint32_t to = written_ % kHistory;
    if (len <= 16 && to + 16 <= kHistory) {
      std::memcpy(history_ + to, bytes, 16);
      written_ += len;
      return;
    }
    uint32_t first = std::min(len, kHistory - to);
    std::memcpy(history_ + to, bytes, first);
    std::memcpy(history_, bytes + first, len - first);
    written_ += len;
  }

  CodecSetup setup_;
  TiffStream& in_;
  Entry* table_ = nullptr;
  uint8_t* history_ = nullptr;
  uint32_t written_ = 0;  // bytes output in this strip
  uint32_t lastAt_ = 0;   // where the last code's string was written
  uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
  int width_ = 9;
  int next_ = kFirstFree;
  int old_ = -1;
  uint8_t pending_[kTable + 16];  // 16 bytes more for the short copies
  int pendingAt_ = 0, pendingLength_ = 0;
};

// ---- Encoders.

class CopyEncoder : public Encoder {
 public:
  explicit CopyEncoder(const CodecSetup& s) : rowBytes_(static_cast<size_t>(s.rowBytes)) {}
  void BeginStrip(std::vector<uint8_t>* out, bool) override { out_ = out; }
  int16_t EncodeRow(uint8_t* row) override {
    out_->insert(out_->end(), row, row + rowBytes_);
    return kOk;
  }
  void EndStrip(bool) override {}

 private:
  size_t rowBytes_;
  std::vector<uint8_t>* out_ = nullptr;
};

// Runs of 2 to 128 equal bytes as (1 - n, byte), the rest as literals of up to 128 bytes
// (n - 1, bytes). Each row is coded by itself, so no run crosses a row.
class PackBitsEncoder : public Encoder {
 public:
  explicit PackBitsEncoder(const CodecSetup& s) : rowBytes_(static_cast<size_t>(s.rowBytes)) {}
  void BeginStrip(std::vector<uint8_t>* out, bool) override { out_ = out; }
  int16_t EncodeRow(uint8_t* row) override {
    const size_t n = rowBytes_;
    // At worst a one-byte literal between pairs: 4 bytes for 3.
    const size_t start = out_->size();
    out_->resize(start + n + n / 2 + 2);
    uint8_t* out = out_->data() + start;
    size_t i = 0;
    while (i < n) {
      size_t run = 1;
      while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
      if (run >= 2) {
        *out++ = static_cast<uint8_t>(257 - run);
        *out++ = row[i];
        i += run;
        continue;
      }
      // A literal up to the next pair of equal bytes.
      size_t from = i, len = 0;
      while (i < n && len < 128 && !(i + 1 < n && row[i] == row[i + 1])) {
        ++i;
        ++len;
      }
      *out++ = static_cast<uint8_t>(len - 1);
      std::memcpy(out, row + from, len);
      out += len;
    }
    out_->resize(static_cast<size_t>(out - out_->data()));
    return kOk;
  }
  void EndStrip(bool) override {}

 private:
  size_t rowBytes_;
  std::vector<uint8_t>* out_ = nullptr;
};

class LzwEncoder : public Encoder {
 public:
  explicit LzwEncoder(const CodecSetup& s) : setup_(s) {}
  bool Init() {
    slots_ = new (std::nothrow) Slot[kSlots];
    return slots_ != nullptr;
  }
  ~LzwEncoder() override { delete[] slots_; }

  void BeginStrip(std::vector<uint8_t>* out, bool) override {
    bits_.Start(out);
    Reset();
    Put(kClear);
  }

  int16_t EncodeRow(uint8_t* row) override {
    const int64_t n = setup_.rowBytes;
    if (setup_.option == 2) ApplyPredictor(row, n, setup_.width, setup_.bits);
    int codes = 0;
    int64_t i = 0;
    if (prefix_ < 0 && n > 0) prefix_ = row[i++];
    for (; i < n; ++i) {
      const uint8_t c = row[i];
      const uint32_t key = (static_cast<uint32_t>(prefix_) << 8 | c) + 1;
      uint32_t h = Hash(key);
      while (slots_[h].key != 0 && slots_[h].key != key) h = (h + 1) & (kSlots - 1);
      if (slots_[h].key == key) {
        prefix_ = slots_[h].code;
        continue;
      }
      // The string is new: its prefix goes out and the string becomes the next entry.
      Put(prefix_);
      ++codes;
      slots_[h] = Slot{key, static_cast<uint16_t>(next_)};
      ++next_;
      prefix_ = c;
      if (next_ - 1 == kLastEntry) {
        Put(kClear);
        Reset();
      }
    }
    // A table that grows faster than the data it codes is started afresh, once it has had
    // three rows to settle.
    ++rowsSinceReset_;
    if (rowsSinceReset_ >= 3 && int64_t{codes} * Width() > 8 * n) {
      Flush();
      Put(kClear);
      Reset();
    }
    return kOk;
  }

  void EndStrip(bool) override {
    Flush();
    Put(kEoi);
    for (int k = 0; k < 3; ++k) Put(0);
    // Every strip has an even length.
    bits_.Align();
    if (bits_.Position() % 16) bits_.Put(0, 8);
    bits_.Finish();
  }

 private:
  static constexpr int kClear = 256, kEoi = 257, kFirstFree = 258, kLastEntry = 4094;
  static constexpr uint32_t kSlots = 8192;  // twice the table, so probes stay short
  struct Slot {
    uint32_t key;  // (prefix << 8 | byte) + 1; 0 for a free slot
    uint16_t code;
  };

  static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 19; }

  // The width of a code is that of the entry it makes: 9 bits below 512, up to 12.
  int Width() const { return next_ < 512 ? 9 : next_ < 1024 ? 10 : next_ < 2048 ? 11 : 12; }
  void Put(int code) { bits_.Put(static_cast<uint32_t>(code), Width()); }
  // The pending string goes out; a reader adds an entry for it, so the widths move on with it.
  void Flush() {
    if (prefix_ < 0) return;
    Put(prefix_);
    ++next_;
    prefix_ = -1;
  }
  void Reset() {
    std::memset(static_cast<void*>(slots_), 0, sizeof(Slot) * kSlots);
    next_ = kFirstFree;
    rowsSinceReset_ = 0;
  }

  CodecSetup setup_;
  BitWriter bits_;
  Slot* slots_ = nullptr;
  int next_ = kFirstFree;
  int prefix_ = -1;
  int rowsSinceReset_ = 0;
};

}  // namespace

void ApplyPredictor(uint8_t* row, int64_t rowBytes, int64_t width, int bits) {
  // From the end backwards, so every difference is taken from the sample as it was.
  if (bits == 8) {
    for (int64_t i = rowBytes - 1; i >= 1; --i) row[i] = static_cast<uint8_t>(row[i] - row[i - 1]);
  } else if (bits == 24) {
    for (int64_t i = (rowBytes / 3) * 3 - 1; i >= 3; --i) row[i] = static_cast<uint8_t>(row[i] - row[i - 3]);
  } else if (bits == 4) {
    auto sample = [&](int64_t x) { return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4; };
    for (int64_t x = width - 1; x >= 1; --x) {
      uint8_t v = static_cast<uint8_t>(sample(x) - sample(x - 1)) & 0x0F;
      uint8_t& b = row[x / 2];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | v << 4);
    }
  }
}

Encoder* MakeEncoder(const CodecSetup& setup, int16_t* error) {
  *error = kNoMemory;
  switch (setup.compression) {
    case 1:
      if (setup.option != 0) break;
      return new (std::nothrow) CopyEncoder(setup);
    case 32773:
      return new (std::nothrow) PackBitsEncoder(setup);
    case 5: {
      if (setup.option != 1 && setup.option != 2) break;
      auto* e = new (std::nothrow) LzwEncoder(setup);
      if (e && !e->Init()) {
        delete e;
        return nullptr;
      }
      return e;
    }
    case 2:
    case 3:
    case 4:
      return MakeFaxEncoder(setup, error);
    default:
      break;
  }
  *error = kUnknownCompression;
  return nullptr;
}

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
