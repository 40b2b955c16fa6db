// The facsimile codecs: modified Huffman (Compression 2), T.4 one- and two-dimensional
// (Compression 3) and T.6 (Compression 4). Black runs are set bits on a cleared row. Every strip
// starts from a white reference line, as strips of other readers and writers do.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "tiff_encode.h"
#include "tiff_stream.h"

namespace dxtiff {
namespace {

// ---- The code tables of the runs (ITU-T T.4): terminating codes 0-63, make-up codes 64-1728,
// the shared extended make-up codes 1792-2560.

struct Code {
  const char* bits;
  int16_t run;
};

constexpr Code kWhite[] = {
    {"00110101", 0},    {"000111", 1},      {"0111", 2},        {"1000", 3},        {"1011", 4},
    {"1100", 5},        {"1110", 6},        {"1111", 7},        {"10011", 8},       {"10100", 9},
    {"00111", 10},      {"01000", 11},      {"001000", 12},     {"000011", 13},     {"110100", 14},
    {"110101", 15},     {"101010", 16},     {"101011", 17},     {"0100111", 18},    {"0001100", 19},
    {"0001000", 20},    {"0010111", 21},    {"0000011", 22},    {"0000100", 23},    {"0101000", 24},
    {"0101011", 25},    {"0010011", 26},    {"0100100", 27},    {"0011000", 28},    {"00000010", 29},
    {"00000011", 30},   {"00011010", 31},   {"00011011", 32},   {"00010010", 33},   {"00010011", 34},
    {"00010100", 35},   {"00010101", 36},   {"00010110", 37},   {"00010111", 38},   {"00101000", 39},
    {"00101001", 40},   {"00101010", 41},   {"00101011", 42},   {"00101100", 43},   {"00101101", 44},
    {"00000100", 45},   {"00000101", 46},   {"00001010", 47},   {"00001011", 48},   {"01010010", 49},
    {"01010011", 50},   {"01010100", 51},   {"01010101", 52},   {"00100100", 53},   {"00100101", 54},
    {"01011000", 55},   {"01011001", 56},   {"01011010", 57},   {"01011011", 58},   {"01001010", 59},
    {"01001011", 60},   {"00110010", 61},   {"00110011", 62},   {"00110100", 63},   {"11011", 64},
    {"10010", 128},     {"010111", 192},    {"0110111", 256},   {"00110110", 320},  {"00110111", 384},
    {"01100100", 448},  {"01100101", 512},  {"01101000", 576},  {"01100111", 640},  {"011001100", 704},
    {"011001101", 768}, {"011010010", 832}, {"011010011", 896}, {"011010100", 960}, {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr Code kBlack[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},
    {"011", 4},            {"0011", 5},           {"0010", 6},           {"00011", 7},
    {"000101", 8},         {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},      {"000011000", 15},
    {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},
    {"000011001100", 28},  {"000011001101", 29},  {"000001101000", 30},  {"000001101001", 31},
    {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},
    {"000001010100", 44},  {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},  {"000001010011", 51},
    {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},  {"000000100111", 55},
    {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

constexpr Code kExtended[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

constexpr int kLookBits = 13;
constexpr int16_t kInvalid = -1;
constexpr int16_t kEol = -2;

// Puts a code (its bits as text) into a table of the next `Bits` bits: every entry whose
// leading bits are the code's gets make(code length).
template <int Bits, typename E, typename Make>
void PutCode(E* table, const char* bits, Make make) {
  int len = 0;
  unsigned v = 0;
  for (; bits[len]; ++len) v = v << 1 | unsigned(bits[len] - '0');
  unsigned base = v << (Bits - len);
  for (unsigned i = 0; i < (1u << (Bits - len)); ++i) table[base + i] = make(static_cast<uint8_t>(len));
}

// A run code in two bytes, so both colours' tables stay in the first-level cache: the run + 2
// (1 for no code, 0 for EOL) above the code's length.
struct Entry {
  uint16_t packed = (kInvalid + 2) << 4;
  int16_t run() const { return static_cast<int16_t>((packed >> 4) - 2); }
  uint8_t length() const { return static_cast<uint8_t>(packed & 15); }
};
static_assert(sizeof(Entry) == 2);

// A table of the next 13 bits for one colour.
struct RunTable {
  Entry e[1 << kLookBits];
  void Put(const char* bits, int16_t run) {
    PutCode<kLookBits>(e, bits, [&](uint8_t len) { return Entry{static_cast<uint16_t>((run + 2) << 4 | len)}; });
  }
  template <size_t N>
  void PutAll(const Code (&codes)[N]) {
    for (const Code& c : codes) Put(c.bits, c.run);
  }
};

// Built once; held in static storage, not on the heap, as the module may be unloaded.
struct RunTables {
  RunTable t[2];
  RunTables() {
    t[0].PutAll(kWhite);
    t[1].PutAll(kBlack);
    for (RunTable& r : t) {
      r.PutAll(kExtended);
      r.Put("000000000001", kEol);
    }
  }
};

const RunTable& Table(bool black) {
  static const RunTables tables;
  return tables.t[black ? 1 : 0];
}

// Two-dimensional coding modes by their codes (T.4 two-dimensional and T.6).
enum Mode : int8_t { kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3, kExtension, kModeEol, kBadMode };

struct ModeEntry {
  Mode mode = kBadMode;
  uint8_t length = 0;
};

// The modes by their next 7 bits; seven zeros lead an EOL (or are no code).
constexpr int kModeBits = 7;

struct ModeTables {
  ModeEntry t[1 << kModeBits];
  void Put(const char* bits, Mode m) { PutCode<kModeBits>(t, bits, [&](uint8_t len) { return ModeEntry{m, len}; }); }
  ModeTables() {
    Put("0001", kPass);
    Put("001", kHorizontal);
    Put("1", kV0);
    Put("011", kVR1);
    Put("000011", kVR2);
    Put("0000011", kVR3);
    Put("010", kVL1);
    Put("000010", kVL2);
    Put("0000010", kVL3);
    Put("0000001", kExtension);
  }
};

const ModeEntry* ModeTable() {
  static const ModeTables tables;
  return tables.t;
}

// Bits most significant first from the stream; past the end of the file zero bits are read, and
// taking one of them is error 5.
class BitReader {
 public:
  explicit BitReader(TiffStream& in) : in_(in) {}
  void Restart() {
    acc_ = 0;
    count_ = 0;
    padded_ = 0;
  }
  uint32_t Peek(int n) {
    if (count_ < n) Fill();
    return static_cast<uint32_t>((acc_ >> (count_ - n)) & ((uint64_t{1} << n) - 1));
  }
  // Takes bytes until at least 57 bits are held, so most peeks need none.
  void Fill() {
    while (count_ <= 56) {
      uint8_t b = 0;
      if (!in_.Next(&b)) padded_ += 8;
      acc_ = acc_ << 8 | b;
      count_ += 8;
    }
  }
  bool Consume(int n) {
    count_ -= n;
    return count_ >= padded_;
  }
  // Drops the bits up to the next byte boundary.
  void Align() { count_ -= count_ % 8; }

 private:
  TiffStream& in_;
  uint64_t acc_ = 0;
  int count_ = 0;
  int padded_ = 0;
};

// Sets the bits [from, to) of a row, the top bit of a byte leftmost.
void SetRun(uint8_t* row, int64_t from, int64_t to) {
  if (from >= to) return;
  int64_t a = from >> 3, b = (to - 1) >> 3;
  uint8_t head = static_cast<uint8_t>(0xFF >> (from & 7)), tail = static_cast<uint8_t>(0xFF << (7 - ((to - 1) & 7)));
  if (a == b) {
    row[a] |= static_cast<uint8_t>(head & tail);
    return;
  }
  row[a] |= head;
  if (b > a + 1) std::memset(row + a + 1, 0xFF, static_cast<size_t>(b - a - 1));
  row[b] |= tail;
}

class FaxDecoder : public Decoder {
 public:
  FaxDecoder(const CodecSetup& s, TiffStream& in) : setup_(s), bits_(in) {
    twoD_ = s.compression == 4 || (s.compression == 3 && (s.option & 1));
    tables_[0] = &Table(false);
    tables_[1] = &Table(true);
    modes_ = ModeTable();
  }

  int16_t BeginStrip() override {
    bits_.Restart();
    ref_.clear();
    nextIs2D_ = false;
    return kOk;
  }

  int16_t DecodeRow(uint8_t* row, bool) override {
    const int64_t w = setup_.width;
    if (setup_.compression == 2) {
      bits_.Align();
      return OneDimensional(row, w, false);
    }
    if (setup_.compression == 3) {
      // EOLs (and the zero fill before them) stand between rows; six without data end the image.
      int eols = 0;
      bool haveEol = false;
      for (;;) {
        uint32_t v = bits_.Peek(12);
        if (v == 1) {
          if (!bits_.Consume(12)) return kEndOfFile;
          haveEol = true;
          if (++eols >= 6) return kImageEnd;
          if (twoD_) {
            nextIs2D_ = bits_.Peek(1) == 0;
            if (!bits_.Consume(1)) return kEndOfFile;
          }
        } else if (v == 0) {
          if (!bits_.Consume(1)) return kEndOfFile;
        } else {
          break;
        }
      }
      if (twoD_ && haveEol && nextIs2D_) return TwoDimensional(row, w);
      return OneDimensional(row, w, twoD_);
    }
    return TwoDimensional(row, w);
  }

 private:
  // A run of one colour: make-up codes and one terminating code. kEol at an EOL.
  int16_t Run(bool black, int64_t* run) {
    const RunTable& t = *tables_[black ? 1 : 0];
    int64_t total = 0;
    for (;;) {
      const Entry e = t.e[bits_.Peek(kLookBits)];
      const int16_t run = e.run();
      if (run == kInvalid) return kCodecError;
      if (!bits_.Consume(e.length())) return kEndOfFile;
      if (run == kEol) return kEol;
      total += run;
      if (run < 64) break;
    }
    *run = total;
    return kOk;
  }

  // One row of alternating runs starting with white; an EOL in the row ends it early.
  int16_t OneDimensional(uint8_t* row, int64_t w, bool keepChanges) {
    int64_t at = 0;
    bool black = false;
    changes_.clear();
    while (at < w) {
      int64_t run = 0;
      int16_t e = Run(black, &run);
      if (e == kEol) break;
      if (e != kOk) return e;
      if (at + run > w) return kCodecError;
      if (black) SetRun(row, at, at + run);
      at += run;
      if (keepChanges) Change(at);
      black = !black;
    }
    // The changes of the row stand for it as the next row's reference.
    if (keepChanges) FinishChanges(w);
    return kOk;
  }

  void Change(int64_t at) {
    if (!changes_.empty() && changes_.back() == at) {
      changes_.pop_back();  // a run of 0: two changes at one place cancel
    } else {
      changes_.push_back(at);
    }
  }

  void FinishChanges(int64_t w) {
    // The last change at the row's end is no change.
    while (!changes_.empty() && changes_.back() >= w) changes_.pop_back();
    std::swap(ref_, changes_);
  }

  int16_t TwoDimensional(uint8_t* row, int64_t w) {
    if (setup_.rowBytes > 384) return kCodecError;
    const ModeEntry* modes = modes_;
    const ChangeList& r = ref_;
    changes_.clear();
    int64_t a0 = -1;
    int colour = 0;
    size_t j = 0;
    const size_t m = r.size();
    auto at = [&](size_t i) { return i < m ? r[i] : w; };
    bool coded = false;
    while (a0 < w) {
      // b1: the first change right of a0 to the colour opposite a0's; b2 the one after it.
      j = j >= 2 ? j - 2 : 0;
      while (j < m && (r[j] <= a0 || static_cast<int>(j & 1) != colour)) ++j;
      int64_t b1 = at(j), b2 = at(j + 1);
      ModeEntry e = modes[bits_.Peek(kModeBits)];
      if (e.mode == kBadMode && bits_.Peek(12) == 1) e = ModeEntry{kModeEol, 12};
      if (e.mode == kBadMode) return kCodecError;
      if (!bits_.Consume(e.length)) return kEndOfFile;
      int64_t start = a0 < 0 ? 0 : a0;
      switch (e.mode) {
        case kPass:
          if (colour) SetRun(row, start, std::min(b2, w));
          a0 = b2;
          break;
        case kHorizontal: {
          int64_t r1 = 0, r2 = 0;
          int16_t x = Run(colour != 0, &r1);
          if (x == kOk) x = Run(colour == 0, &r2);
          if (x == kEol) return kCodecError;
          if (x != kOk) return x;
          int64_t a1 = start + r1, a2 = a1 + r2;
          if (a2 > w) return kCodecError;
          if (colour) {
            SetRun(row, start, a1);
          } else {
            SetRun(row, a1, a2);
          }
          Change(a1);
          Change(a2);
          a0 = a2;
          break;
        }
        case kExtension:
        case kModeEol:
          // T.6: the EOFB (or an extension) ends the image; T.4: the row ends here.
          if (setup_.compression == 4 || e.mode == kExtension) return coded ? static_cast<int16_t>(kOk) : kImageEnd;
          FinishChanges(w);
          nextIs2D_ = bits_.Peek(1) == 0;
          bits_.Consume(1);
          return kOk;
        default: {
          static const int kDelta[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
          int64_t a1 = b1 + kDelta[e.mode];
          if (a1 < start || a1 > w) return kCodecError;
          if (colour) SetRun(row, start, a1);
          Change(a1);
          colour ^= 1;
          a0 = a1;
          break;
        }
      }
      coded = true;
    }
    FinishChanges(w);
    return kOk;
  }

  CodecSetup setup_;
  BitReader bits_;
  bool twoD_ = false;
  const RunTable* tables_[2];
  const ModeEntry* modes_;
  bool nextIs2D_ = false;
  // Two-dimensional rows are at most 3072 pixels (384 bytes): a row changes colour at most once
  // a pixel, and a change at a place already changed cancels it.
  static constexpr size_t kMaxChanges = 384 * 8 + 8;
  struct ChangeList {
    int64_t* v;
    size_t n = 0;
    bool empty() const { return n == 0; }
    int64_t back() const { return v[n - 1]; }
    void pop_back() { --n; }
    void push_back(int64_t x) {
      if (n < kMaxChanges) v[n++] = x;
    }
    void clear() { n = 0; }
    size_t size() const { return n; }
    int64_t operator[](size_t i) const { return v[i]; }
  };
  int64_t store_[2][kMaxChanges];
  ChangeList ref_{store_[0]}, changes_{store_[1]};
};

// ---- Encoders.

// A code as bits and length.
struct BitCode {
  uint16_t bits = 0;
  uint8_t length = 0;
};

BitCode ToBits(const char* text) {
  BitCode c;
  for (; text[c.length]; ++c.length) c.bits = static_cast<uint16_t>(c.bits << 1 | unsigned(text[c.length] - '0'));
  return c;
}

// Each colour's codes by run: terminating codes by run, make-up codes by run / 64 (1 to 40, the
// extended ones from 28 on shared).
struct RunCodes {
  BitCode term[2][64];
  BitCode makeUp[2][41];
  RunCodes() {
    const Code* tables[2] = {kWhite, kBlack};
    const size_t sizes[2] = {std::size(kWhite), std::size(kBlack)};
    for (int colour = 0; colour < 2; ++colour) {
      for (size_t i = 0; i < sizes[colour]; ++i) {
        const Code& c = tables[colour][i];
        if (c.run < 64) term[colour][c.run] = ToBits(c.bits);
        else makeUp[colour][c.run / 64] = ToBits(c.bits);
      }
      for (const Code& c : kExtended) makeUp[colour][c.run / 64] = ToBits(c.bits);
    }
  }
};

const RunCodes& Codes() {
  static const RunCodes codes;
  return codes;
}

constexpr BitCode kEolCode{1, 12};

// The first place after `from` (-1 for the imaginary white before the row) where the row changes
// colour, or the width when it does not change again. Pixels of the colour at `from` are passed
// a byte at a time, and eight bytes at a time through a word's leading zeros.
int64_t NextChange(const uint8_t* row, int64_t from, int64_t w) {
  const int64_t bytes = (w + 7) >> 3;
  const uint8_t flip = (from >= 0 && ((row[from >> 3] >> (7 - (from & 7))) & 1)) ? 0xFF : 0x00;
  int64_t x = from + 1;
  if (x >= w) return w;
  // The rest of the byte x is in.
  if (x & 7) {
    const uint8_t b = static_cast<uint8_t>((row[x >> 3] ^ flip) & (0xFF >> (x & 7)));
    if (b) return std::min<int64_t>((x & ~int64_t{7}) + __builtin_clz(b) - 24, w);
    x = (x | 7) + 1;
  }
  int64_t at = x >> 3;
  const uint64_t flip64 = flip ? ~uint64_t{0} : 0;
  for (; at + 8 <= bytes; at += 8) {
    uint64_t v;
    std::memcpy(&v, row + at, 8);
    v = __builtin_bswap64(v) ^ flip64;
    if (v) return std::min<int64_t>(at * 8 + __builtin_clzll(v), w);
  }
  for (; at < bytes; ++at) {
    const uint8_t b = static_cast<uint8_t>(row[at] ^ flip);
    if (b) return std::min<int64_t>(at * 8 + __builtin_clz(b) - 24, w);
  }
  return w;
}

class FaxEncoder : public Encoder {
 public:
  explicit FaxEncoder(const CodecSetup& s)
      : setup_(s), rowBytes_(static_cast<size_t>(s.rowBytes)), ref_(rowBytes_, 0) {
    twoD_ = s.compression == 4 || (s.compression == 3 && (s.option & 1));
    fill_ = s.compression == 3 && (s.option & 4);
  }

  void BeginStrip(std::vector<uint8_t>* out, bool) override {
    bits_.Start(out);
    // Each strip can be read by itself: it starts from a white reference line, and T.4 strips
    // with an EOL of their own (readers look for one before a strip's first row; the EOL after
    // the previous strip's last row is in that strip) and a one-dimensional first row.
    std::fill(ref_.begin(), ref_.end(), 0);
    rowInStrip_ = 0;
    if (setup_.compression == 3) Eol(twoD_ ? 1 : -1);
  }

  int16_t EncodeRow(uint8_t* row) override {
    const int64_t w = setup_.width;
    switch (setup_.compression) {
      case 2:
        OneDimensional(row, w);
        bits_.Align();
        break;
      case 3:
        if (!twoD_) {
          OneDimensional(row, w);
          Eol(-1);
        } else {
          // K = 2: one- and two-dimensional rows alternate from the strip's first row.
          if (rowInStrip_ % 2 == 0) OneDimensional(row, w);
          else TwoDimensional(row, w);
          Eol((rowInStrip_ + 1) % 2 == 0 ? 1 : 0);
        }
        break;
      default:
        TwoDimensional(row, w);
        break;
    }
    if (twoD_) std::copy(row, row + rowBytes_, ref_.begin());
    ++rowInStrip_;
    return kOk;
  }

  void EndStrip(bool lastOfImage) override {
    if (lastOfImage) {
      if (setup_.compression == 3) {
        // The return to control: six EOLs (with the tag bit of a one-dimensional row).
        for (int k = 0; k < (twoD_ ? 6 : 5); ++k) Eol(twoD_ ? 1 : -1);
      } else if (setup_.compression == 4) {
        bits_.Put(kEolCode.bits, kEolCode.length);
        bits_.Put(kEolCode.bits, kEolCode.length);
      }
    }
    bits_.Align();
    bits_.Finish();
  }

 private:
  // An EOL, then the next row's tag bit (1 one-dimensional, 0 two-dimensional; -1 none); with
  // fill bits the EOL (and its tag bit) ends on a byte boundary.
  void Eol(int tag) {
    if (fill_) {
      const int64_t end = bits_.Position() + 12 + (tag >= 0 ? 1 : 0);
      const int pad = static_cast<int>((8 - end % 8) % 8);
      if (pad) bits_.Put(0, pad);
    }
    bits_.Put(kEolCode.bits, kEolCode.length);
    if (tag >= 0) bits_.Put(static_cast<uint32_t>(tag), 1);
  }

  // A run of one colour: 2560 make-up codes while 2560 or more remain, a make-up code for the
  // multiples of 64 left, and the terminating code for the rest.
  void Run(int colour, int64_t run) {
    const RunCodes& c = Codes();
    while (run >= 2560) {
      Put(c.makeUp[colour][40]);
      run -= 2560;
    }
    if (run >= 64) {
      Put(c.makeUp[colour][run / 64]);
      run %= 64;
    }
    Put(c.term[colour][run]);
  }

  void Put(BitCode c) { bits_.Put(c.bits, c.length); }

  // Alternating runs from white: a row that starts black gets a white run of 0 first.
  void OneDimensional(const uint8_t* row, int64_t w) {
    int64_t at = -1;  // the imaginary white before the row
    int64_t start = 0;
    int colour = 0;
    do {
      const int64_t next = NextChange(row, at, w);
      Run(colour, next - start);
      start = at = next;
      colour ^= 1;
    } while (start < w);
  }

  // Pass, horizontal and vertical modes against the reference line.
  void TwoDimensional(const uint8_t* row, int64_t w) {
    static const BitCode kVertical[7] = {ToBits("0000010"), ToBits("000010"), ToBits("010"), ToBits("1"),
                                         ToBits("011"),     ToBits("000011"), ToBits("0000011")};
    static const BitCode kPassCode = ToBits("0001"), kHorizontalCode = ToBits("001");
    const uint8_t* ref = ref_.data();
    auto pixel = [](const uint8_t* r, int64_t x) { return x < 0 ? 0 : (r[x >> 3] >> (7 - (x & 7))) & 1; };
    int64_t a0 = -1;
    int colour = 0;
    while (a0 < w) {
      const int64_t a1 = NextChange(row, a0, w);
      // b1: the first change of the reference line right of a0 to the colour opposite a0's.
      int64_t b1 = NextChange(ref, a0, w);
      if (b1 < w && pixel(ref, b1) == colour) b1 = NextChange(ref, b1, w);
      const int64_t b2 = b1 < w ? NextChange(ref, b1, w) : w;
      if (b2 < a1) {
        Put(kPassCode);
        a0 = b2;
      } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
        Put(kVertical[a1 - b1 + 3]);
        a0 = a1;
        colour ^= 1;
      } else {
        const int64_t a2 = a1 < w ? NextChange(row, a1, w) : w;
        Put(kHorizontalCode);
        Run(colour, a1 - std::max<int64_t>(a0, 0));
        Run(colour ^ 1, a2 - a1);
        a0 = a2;
      }
    }
  }

  CodecSetup setup_;
  size_t rowBytes_;
  std::vector<uint8_t> ref_;
  BitWriter bits_;
  bool twoD_ = false, fill_ = false;
  int64_t rowInStrip_ = 0;
};

// Whether the facsimile codecs read and write the pair: 0, 11 for a pair they do not know
// (uncompressed mode, bit 1 of the T.4 options, among them), 12 for a two-dimensional row wider
// than 384 bytes.
int16_t FaxPairError(const CodecSetup& setup) {
  if (setup.bits != 1) return kUnknownCompression;
  switch (setup.compression) {
    case 2:
      if (setup.option != 4) return kUnknownCompression;
      break;
    case 3:
      if ((setup.option & ~5u) != 0) return kUnknownCompression;
      break;
    case 4:
      if (setup.option != 0) return kUnknownCompression;
      break;
    default: return kUnknownCompression;
  }
  const bool twoD = setup.compression == 4 || (setup.option & 1);
  return twoD && setup.rowBytes > 384 ? static_cast<int16_t>(kCodecError) : static_cast<int16_t>(kOk);
}

}  // namespace

Decoder* MakeFaxDecoder(const CodecSetup& setup, TiffStream& stream, int16_t* error) {
  *error = FaxPairError(setup);
  if (*error) return nullptr;
  *error = kNoMemory;
  return new (std::nothrow) FaxDecoder(setup, stream);
}

Encoder* MakeFaxEncoder(const CodecSetup& setup, int16_t* error) {
  *error = FaxPairError(setup);
  if (*error) return nullptr;
  *error = kNoMemory;
  return new (std::nothrow) FaxEncoder(setup);
}

}  // namespace dxtiff
