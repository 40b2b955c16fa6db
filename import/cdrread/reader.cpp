// The CDR reader (reader.h): the chunk walk, the object records, the transform stack, errors,
// progress, and the drawing's tokens written into the token buffer.
//
// An error anywhere in the walk is a `Failure` thrown by Fail() and caught by ImportTokens: it
// is the jump back to the import's entry that the format's design calls for. It never crosses a
// call into the sink (the replay runs after the walk and answers by value) nor leaves the library.
#include "reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "memvault/memvault.h"
#include "qxmfw/tokenbuffer.h"
#include "windows.h"

namespace cdr {

// Bytes 4 to 7 are zero because IsCdrFile blanks the same four bytes of the head it reads, so the
// file's length takes no part in the comparison.
const uint8_t kFileHead[22] = {0x52, 0x49, 0x46, 0x46, 0x00, 0x00, 0x00, 0x00, 0x43, 0x44, 0x52,
                               0x20, 0x76, 0x72, 0x73, 0x6E, 0x02, 0x00, 0x00, 0x00, 0x2C, 0x01};

namespace {

// Shared by imports in the same process and not reset by ImportTokens: after an import that named
// one layer, the next one starts at "Layer 2".
unsigned g_layers = 0;  // layers named since the library was loaded

// The order matters: Report uses the value as an index into its table of kind names, so a new kind
// needs its name at the same place there.
enum class Kind { Structure, Contents, Read, Memory };
struct Failure {
  Kind kind;
  unsigned number;
};

constexpr unsigned kReadError = 1100;
constexpr unsigned kRecordError = 1114;
constexpr unsigned kUnknownRecord = 1115;
constexpr unsigned kTooManyTransforms = 1116;
constexpr unsigned kBadTransform = 1117;
constexpr unsigned kUnknownFill = 1118;
constexpr unsigned kArrowTableFull = 1119;
constexpr unsigned kZeroLengthToken = 47789;

// The record's size is a 16-bit word and could say up to 65535; ReadRecord refuses sizes above
// this capacity before it reads into the buffer.
constexpr size_t kRecordCapacity = 60000;
constexpr size_t kMaxTransforms = 200;
// Room for 256 index entries of 8 bytes. The limit of 255 arrows uses at most 2040 of them, so the
// index cannot grow into the curves that start right behind it.
constexpr size_t kArrowIndexBytes = 2048;
constexpr size_t kMaxArrows = 255;

// Turns a drawing unit of a thousandth of an inch into points in 16.16 fixed form: 1000 units come
// to about 72 * 65536.
constexpr long double kK = 0.072L * 65536.0L;

// Converts without leaving the range of int32_t, where a plain cast would be undefined: NaN gives
// 0 and values too large or too small stop at the nearest limit.
int32_t Sat(long double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0L) return 2147483647;
  if (v <= -2147483648.0L) return -2147483647 - 1;
  return static_cast<int32_t>(v);  // truncated, as the format's 80-bit arithmetic does
}
int32_t K(long double v) { return Sat(v * kK); }

// Copies the bytes instead of casting the pointer, since the records keep words at odd offsets
// (the outline's width is at byte 1). The value is taken in the machine's own byte order.
uint16_t W(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
int16_t S(const uint8_t* p) { return static_cast<int16_t>(W(p)); }
uint32_t D(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The array type demands exactly four characters and the terminator, so a three-letter id has to
// be written with its trailing space, as in "grp ", or it does not compile.
bool Is(const uint8_t* id, const char (&name)[5]) { return std::memcmp(id, name, 4) == 0; }

// A global block, movable and zero-filled, kept locked while the import holds it.
struct Block {
  HGLOBAL h = 0;
  uint8_t* p = nullptr;
  size_t size = 0;
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { Release(); }
  // Drops what the block held before, so a table that appears twice in a file replaces the earlier
  // one without a leak. Returns false with the block empty when the memory cannot be had or
  // locked.
  bool Allocate(size_t n) {
    Release();
    // At least one byte is asked for, because a movable block of zero bytes cannot be locked; an
    // empty chunk therefore still gets a valid pointer.
    h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(std::max<size_t>(n, 1)));
    p = h ? static_cast<uint8_t*>(GlobalLock(h)) : nullptr;
    // Release unlocks before it frees, so a handle whose lock failed is freed here and cleared
    // rather than left for it.
    if (!p && h) {
      GlobalFree(h);
      h = 0;
    }
    // Keeps the size asked for, which is 0 for an empty chunk even though one byte was allocated.
    size = p ? n : 0;
    return p != nullptr;
  }
  void Release() {
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
    h = 0;
    p = nullptr;
    size = 0;
  }
};

// A byte range of the record buffer that every read is checked against.
struct Span {
  // Borrowed, not owned: a span into the record buffer holds good only until ReadRecord fills that
  // buffer again.
  const uint8_t* p = nullptr;
  size_t size = 0;
  unsigned error = kRecordError;  // a record's; a chunk's container's number for a chunk
  // The offset is tested first so that the subtraction cannot wrap. With size 10, offset 8 and n
  // 4, 4 is more than the 2 bytes left and the walk ends; n 0 at offset 10 passes.
  const uint8_t* At(size_t offset, size_t n) const {
    if (offset > size || n > size - offset) throw Failure{Kind::Structure, error};
    return p + offset;
  }
  uint16_t Word(size_t offset) const { return W(At(offset, 2)); }
  int16_t Short(size_t offset) const { return S(At(offset, 2)); }
  uint8_t Byte(size_t offset) const { return *At(offset, 1); }
  uint32_t Dword(size_t offset) const { return D(At(offset, 4)); }
};

// Entries are copied into raw zeroed global memory through Context::Stack(), with no constructor
// or destructor run there, so the type has to stay plain data.
struct TransformEntry {
  uint16_t level = 0;
  uint16_t type = 0;          // 140 matrix, 20 envelope, 40 four-corner projection
  long double acc[6] = {};    // the matrix accumulated over the entries of its level
  // Elements 0, 1, 3 and 4 are 16.16 factors while 2 and 5 are offsets in drawing units, which is
  // why PutMatrix sends just those two through K.
  int32_t m[6] = {};          // its own matrix: m0, m4, m8, m12, m16, m20
  uint8_t data[122] = {};     // an envelope's or a four-corner projection's bytes
  bool vanishingMissing[2] = {};
  long double vanishing[4] = {};
};

// The file's bytes through MEMVAULT, served from a window of 32 KiB so that the many small
// reads of chunk heads do not each open the file. Positions are 64-bit.
class Source {
 public:
  void Open(QxmFileSpec* fileRecord) {
    file_ = fileRecord;
    length_ = VaultFileSize(fileRecord);
  }
  uint64_t Length() const { return length_; }
  uint64_t Tell() const { return pos_; }
  // Stops at the end of the file: after an odd-sized last chunk the even position that One asks
  // for can lie one byte past it.
  void Seek(uint64_t p) { pos_ = std::min(p, length_); }
  // Copies all n bytes or throws before copying any when they reach past the end. Testing n
  // against the length first keeps the subtraction from wrapping.
  void Read(void* out, size_t n) {
    if (n > length_ || pos_ > length_ - n) throw Failure{Kind::Read, kReadError};
    auto* o = static_cast<uint8_t*>(out);
    while (n) {
      // Runs again whenever the window is used up: a read of 10 bytes with 4 left in the window
      // copies 4, refills at the new position and copies the other 6.
      if (pos_ < winStart_ || pos_ >= winStart_ + winLen_) Fill();
      const size_t take = std::min<uint64_t>(n, winStart_ + winLen_ - pos_);
      std::memcpy(o, window_ + (pos_ - winStart_), take);
      o += take;
      n -= take;
      pos_ += take;
    }
  }

 private:
  // Loads the window starting at the current position. Read has already checked that bytes remain
  // there, so at least one is wanted, and a short answer from the vault counts as a read error.
  void Fill() {
    const uint16_t want = static_cast<uint16_t>(std::min<uint64_t>(sizeof window_, length_ - pos_));
    uint16_t got = 0;
    if (VaultSeek(file_, static_cast<uint32_t>(pos_)) != VAULT_OK ||
        VaultReadNext(file_, want, window_, &got) != VAULT_OK || got != want || got == 0) {
      throw Failure{Kind::Read, kReadError};
    }
    winStart_ = pos_;
    winLen_ = got;
  }
  QxmFileSpec* file_ = nullptr;
  uint64_t length_ = 0, pos_ = 0, winStart_ = 0, winLen_ = 0;
  uint8_t window_[32768];
};

// The container the walk is in, which decides the ids Handle accepts. VectGroup is the outermost
// group of a vector pattern, with an id and box of its own; groups nested deeper are walked as
// Grp.
enum class Box { Riff, Doc, Arrt, Bmpt, Vect, VectGroup, Page, Gobj, Layr, Grp, Lnkg, Obj };

// The Structure numbers of an unexpected LIST and an unexpected chunk in each container.
struct Numbers {
  unsigned list, chunk;
};
// The chunk number serves a second purpose: Handle passes it to the readers of fonts, styles and
// bitmaps, which report a chunk too short for its own fields under it.
Numbers NumbersOf(Box b) {
  switch (b) {
    case Box::Riff: return {1102, 1103};
    case Box::Doc:
    case Box::Page: return {11045, 11055};
    case Box::Arrt:
    case Box::Bmpt: return {1104, 1105};
    case Box::Gobj: return {1106, 1107};
    case Box::Vect:
    case Box::Layr: return {1108, 1109};
    case Box::VectGroup:
    case Box::Grp: return {1110, 1111};
    case Box::Lnkg: return {11105, 11115};
    case Box::Obj: return {1112, 1113};
  }
  return {0, 0};
}

// The whole state of one import. It contains the 32 KiB window of the source, so ImportTokens puts
// it on the heap instead of the stack.
struct Context {
  QxmFileSpec* fileRecord = nullptr;
  const QxmClientBlock* client = nullptr;
  uint16_t errorCount = 0;
  qxmtb::Options options;
  Source src;
  qxmtb::TokenBuffer buffer;
  Block record;      // 60000 bytes: the lobj being read
  Block transforms;  // room for 200 entries
  size_t transformCount = 0;
  // Depth of nested objects and groups. Each step down is paired with LeaveLevel, which also drops
  // the transforms pushed at that depth.
  uint16_t level = 0;
  // Progress.
  uint64_t progressLength = 0, threshold = 0;
  uint32_t counter = 0;
  // The arrow table: 8-byte entries (id, offset of the curve) in its first 2048 bytes, the
  // curves after them.
  Block arrows;
  // arrowNext is the offset of the next free byte for a curve, counted from the start of the block
  // and therefore starting behind the index.
  size_t arrowCount = 0, arrowNext = kArrowIndexBytes;
  // The object being read.
  Span outline, fill;
  // Head for the group of the next shape's topmost matrix. Shape puts this default back once it
  // has used the head, so a value set for one object does not reach the next.
  QxmGroupHead objectGroup{QXM_GROUP_OBJECT, 0, 0};
  // The font and style tables (copies of the ftbl and tspc chunks).
  Block fonts, styles;
  // The vector pattern being read: its spnd word and bbox.
  uint16_t patternId = 0;
  int16_t patternBox[4] = {};
  // Page configuration (kept, not used).
  uint16_t pageConfig[4] = {};
  uint8_t pageBytes[5] = {};

  TransformEntry* Stack() { return reinterpret_cast<TransformEntry*>(transforms.p); }
};

[[noreturn]] void Fail(Kind kind, unsigned number) { throw Failure{kind, number}; }

// Sends the error to the debugger as a single line and counts it; the count is what keeps
// ImportTokens from replaying the buffer and gives its return value. The position is where reading
// stood at that moment, often past the chunk's start.
void Report(Context& c, const Failure& f) {
  static const char* const kKinds[] = {"Structure", "Contents", "Read", "Memory allocation"};
  char text[128];
  std::snprintf(text, sizeof text, "%s error #%u\nat file pos. 0x%06lX\n", kKinds[static_cast<int>(f.kind)], f.number,
                static_cast<unsigned long>(static_cast<uint32_t>(c.src.Tell())));
  for (char* p = text; *p; ++p) {
    if (*p == '\n') *p = '\t';
  }
  OutputDebugString(text);
  OutputDebugString("\n");
  ++c.errorCount;
}

// ---- Tokens into the buffer ------------------------------------------------------------------------

void Put(Context& c, uint16_t token, const void* payload, size_t bytes) {
  if (!c.buffer.Append(token, payload, bytes)) Fail(Kind::Memory, 0);
}
void PutNoData(Context& c, uint16_t token) { Put(c, token, nullptr, 0); }
void PutWord(Context& c, uint16_t token, uint16_t v) { Put(c, token, &v, 2); }
void PutDword(Context& c, uint16_t token, uint32_t v) { Put(c, token, &v, 4); }
// The structure's bytes go into the token as they lie in memory, so its layout is the token's
// layout. The other tokens written with sizeof depend on this too.
void PutGroup(Context& c, const QxmGroupHead& g) { Put(c, QXM_TOKEN_BEGIN_GROUP, &g, sizeof g); }
void PutGroup(Context& c, uint32_t kind, uint32_t id, uint16_t extra) { PutGroup(c, QxmGroupHead{kind, id, extra}); }
void PutEnd(Context& c) { PutNoData(c, QXM_TOKEN_END_GROUP); }
// {word length, the characters, a pad byte when the length is odd}.
void PutText(Context& c, uint16_t token, const char* s, size_t n) {
  std::vector<uint8_t> b(2 + n);
  // The longest text handed over is a font name of 34 characters, so the length fits the word.
  const uint16_t len = static_cast<uint16_t>(n);
  std::memcpy(b.data(), &len, 2);
  std::memcpy(b.data() + 2, s, n);
  Put(c, token, b.data(), b.size());
}
void PutColor(Context& c, uint16_t token, const QxmColor& color) { Put(c, token, &color, sizeof color); }
void Open(Context& c) {
  if (!c.buffer.SegmentOpen()) Fail(Kind::Memory, 0);
}
// Ends a piece of the open segment. Pieces come back in reverse order on replay, so what has to
// come out first, such as a group's head, is written last.
void Mark(Context& c) {
  if (!c.buffer.SegmentMark()) Fail(Kind::Memory, 0);
}

// cdrPoint: one point of a path, batched on replay.
void PutPoint(Context& c, int32_t x, int32_t y, uint16_t flags) {
  // Two bytes of point count and a QxmPoint of ten; a padded QxmPoint would not fit here.
  uint8_t b[12];
  const uint16_t one = 1;
  // The file's y axis points up and the tokens' down. The sign is changed in floating point, where
  // even the lowest int32_t has a positive counterpart.
  const QxmPoint p{flags, K(x), K(-static_cast<long double>(y))};
  std::memcpy(b, &one, 2);
  std::memcpy(b + 2, &p, sizeof p);
  Put(c, QXM_TOKEN_BEZIER, b, sizeof b);
}

// ---- Progress -------------------------------------------------------------------------------------

void Progress(Context& c, uint64_t position) {
  if (c.progressLength == 0) return;
  // A loop because one long chunk can pass several thresholds, each with its own report. For a
  // length of 5000 the first is at 100 and reports 1 percent, the next at 300 reports 3.
  while (position >= c.threshold) {
    ++c.counter;
    const uint16_t value = static_cast<uint16_t>(MulDiv(static_cast<int>(c.counter), 32767, 100));
    if (c.client && c.client->progress) c.client->progress(c.client->clientData, 13, &value, 0, 0);
    ++c.counter;
    // The counter rises by 2 for every 4 percent of the file, so the walk fills about half of the
    // scale: at 4900 of 5000 bytes it reports 49 percent.
    c.threshold = static_cast<uint32_t>((c.counter + 1) * static_cast<uint64_t>(static_cast<uint32_t>(c.progressLength)) / 50);
  }
}

// ---- The transform stack ----------------------------------------------------------------------------

void Multiply(const long double* outer, const long double* inner, long double* out) {
  // x' = m0 x + m4 y + m8, y' = m12 x + m16 y + m20: the inner matrix applied first.
  const long double a = outer[0], b = outer[1], tx = outer[2], d = outer[3], e = outer[4], ty = outer[5];
  // The outer factors were copied to locals above, so out may be the same array as outer. It must
  // not be inner, which is still being read while out is written.
  out[0] = a * inner[0] + b * inner[3];
  out[1] = a * inner[1] + b * inner[4];
  out[2] = a * inner[2] + b * inner[5] + tx;
  out[3] = d * inner[0] + e * inner[3];
  out[4] = d * inner[1] + e * inner[4];
  out[5] = d * inner[2] + e * inner[5] + ty;
}

// The point where the lines through (p0, p1) and (p2, p3) meet; false when they are parallel.
bool Meet(const long double* p, int a, int b, int e, int f, long double* out) {
  // The arguments a, b, e and f are indices of points, with point i at p[2i] and p[2i + 1].
  const long double x1 = p[2 * a], y1 = p[2 * a + 1], x2 = p[2 * b], y2 = p[2 * b + 1];
  const long double x3 = p[2 * e], y3 = p[2 * e + 1], x4 = p[2 * f], y4 = p[2 * f + 1];
  // Zero when the directions are parallel or a pair of points coincides. For (0,0)-(10,0) and
  // (5,5)-(5,-5) it is -100, u is 0 and v is -50, which gives the point (5, 0).
  const long double det = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
  if (det == 0) return false;
  const long double u = x1 * y2 - y1 * x2, v = x3 * y4 - y3 * x4;
  out[0] = (u * (x3 - x4) - (x1 - x2) * v) / det;
  out[1] = (u * (y3 - y4) - (y1 - y2) * v) / det;
  return true;
}

// cdrPushTransforms: a transform list of the record (a word, the count, 10-byte entries {word
// type, word offset of its data in the record, 6 bytes}), taken from the last entry to the first.
void PushTransforms(Context& c, const Span& rec, size_t listOffset) {
  const uint16_t m = rec.Word(listOffset + 2);
  // Checks the whole entry table once; the data each entry points to is checked separately below.
  rec.At(listOffset + 4, 10u * m);
  // Going backwards leaves the list's first entry on top of the stack, the place where
  // OpenTransformGroups gives out the object's own group head.
  for (size_t k = m; k-- > 0;) {
    const size_t at = listOffset + 4 + 10 * k;
    const uint16_t type = rec.Word(at);
    const uint16_t offset = rec.Word(at + 2);
    if (c.transformCount >= kMaxTransforms) Fail(Kind::Contents, kTooManyTransforms);
    TransformEntry e;
    e.level = c.level;
    e.type = type;
    const long double identity[6] = {1, 0, 0, 0, 1, 0};
    TransformEntry* top = c.transformCount ? &c.Stack()[c.transformCount - 1] : nullptr;
    // Accumulates on top of entries of the same level; the first entry of a deeper level starts
    // from the identity instead of inheriting its parent's matrix.
    const long double* start = top && top->level >= c.level ? top->acc : identity;
    std::copy(start, start + 6, e.acc);
    switch (type) {
      case 140: {
        // The offset counts from the start of the record, not of the transform list, which is why
        // the whole record is passed in.
        const uint8_t* d = rec.At(offset, 24);
        for (int i = 0; i < 6; ++i) e.m[i] = static_cast<int32_t>(D(d + 4 * i));
        const long double own[6] = {e.m[0] / 65536.0L, e.m[1] / 65536.0L, static_cast<long double>(e.m[2]),
                                    e.m[3] / 65536.0L, e.m[4] / 65536.0L, static_cast<long double>(e.m[5])};
        long double acc[6];
        // Needs a separate result array only for clarity of order: the entry's own matrix is the
        // inner one, applied before what the level has accumulated.
        Multiply(e.acc, own, acc);
        std::copy(acc, acc + 6, e.acc);
        break;
      }
      // Stored as an identity matrix: 65536 is 1.0, the accumulated matrix stays as it was, and
      // later code has just the matrix, envelope and projection types to deal with.
      case 60:
        e.type = 140;
        e.m[0] = e.m[4] = 65536;
        break;
      case 20:
        // PutWarp reads up to byte 121: 22 bytes, then 8 groups of 12, then a last point of 4.
        std::memcpy(e.data, rec.At(offset, 122), 122);
        break;
      case 40: {
        std::memcpy(e.data, rec.At(offset, 70), 70);
        long double corners[8];
        for (int i = 0; i < 4; ++i) {
          corners[2 * i] = S(e.data + 16 + 4 * i);
          corners[2 * i + 1] = S(e.data + 18 + 4 * i);
        }
        // Extends both pairs of opposite sides: corners 0-1 with 3-2, then 0-3 with 1-2. A pair
        // that is parallel has no meeting point, so it is flagged and given 32767 for both
        // coordinates.
        for (int v = 0; v < 2; ++v) {
          const bool met = v == 0 ? Meet(corners, 0, 1, 3, 2, e.vanishing) : Meet(corners, 0, 3, 1, 2, e.vanishing + 2);
          e.vanishingMissing[v] = !met;
          if (!met) e.vanishing[2 * v] = e.vanishing[2 * v + 1] = 32767;
        }
        break;
      }
      default:
        Fail(Kind::Contents, kBadTransform);
    }
    c.Stack()[c.transformCount++] = e;
  }
}

// The entries of the current level: [first, count).
size_t LevelStart(Context& c) {
  // Relies on a level's entries lying together at the top of the stack, which holds because deeper
  // levels are popped before the current one is used again. Returns the count itself when the
  // level has none.
  size_t first = c.transformCount;
  while (first > 0 && c.Stack()[first - 1].level == c.level) --first;
  return first;
}

void LeaveLevel(Context& c) {
  // Must run after the level's groups have been written, since it discards the entries they are
  // written from. The level is lowered last because LevelStart compares against it.
  c.transformCount = LevelStart(c);
  --c.level;
}

void PutMatrix(Context& c, const TransformEntry& e) {
  // Goes through Sat because the lowest int32_t has no positive counterpart; it becomes
  // 2147483647.
  auto minus = [](int32_t v) { return Sat(-static_cast<long double>(v)); };
  // Turning the y axis over changes the sign of the two mixed factors and of the y offset and
  // leaves the diagonal alone. The factors are also put in column order, so element 3 comes before
  // element 1.
  const QxmTransform t{1, e.m[0], minus(e.m[3]), minus(e.m[1]), e.m[4], K(e.m[2]), K(-static_cast<long double>(e.m[5]))};
  Put(c, QXM_TOKEN_TRANSFORM, &t, sizeof t);
}

// An envelope's shape or a four-corner projection's corners, as path points.
void PutWarp(Context& c, const TransformEntry& e) {
  if (e.type == 20) {
    // Eight groups of three points from byte 22, then the closing point at byte 118: 25 points in
    // all. The first point of each group gets the flag value that the other two lack.
    for (int g = 0; g < 8; ++g) {
      for (int i = 0; i < 3; ++i) {
        const uint8_t* p = e.data + 22 + 12 * g + 4 * i;
        PutPoint(c, S(p), S(p + 2), i == 0 ? 0x21 : 0);
      }
    }
    PutPoint(c, S(e.data + 118), S(e.data + 120), 0x2D);
    return;
  }
  // The corners are taken backwards, from byte 28 down to byte 16, and the last one written gets
  // the closing flags.
  static const int kCorners[4] = {28, 24, 20, 16};
  for (int i = 0; i < 4; ++i) {
    const uint8_t* p = e.data + kCorners[i];
    PutPoint(c, S(p), S(p + 2), i == 3 ? 0x2D : 0x21);
  }
}

// Opens the groups of the current level's entries, lowest first; the top matrix carries `top`.
size_t OpenTransformGroups(Context& c, const QxmGroupHead& top) {
  // Returns how many groups were opened, so the caller can write as many ends after the contents;
  // a level without transforms opens none and returns 0.
  const size_t first = LevelStart(c);
  for (size_t i = first; i < c.transformCount; ++i) {
    const TransformEntry& e = c.Stack()[i];
    if (e.type == 140) {
      PutGroup(c, i + 1 == c.transformCount ? top : QxmGroupHead{QXM_GROUP_GRAPHIC, 0, 0});
      PutMatrix(c, e);
    } else {
      PutGroup(c, QXM_GROUP_08040300, 0, 0);
      PutWarp(c, e);
    }
  }
  return c.transformCount - first;
}

// ---- Colours, outline and fill -------------------------------------------------------------------

// The built-in palette (a0, a1, a2 per entry). Entries 0 to 3 and 795 are the format's; the
// others, which no file made with the palette tables at hand is known to name, are a 50 % grey.
struct Palette {
  uint8_t e[796][3];
};
constexpr Palette MakePalette() {
  Palette p{};
  for (auto& entry : p.e) entry[0] = entry[1] = entry[2] = 128;
  // The first column is the entry number in a byte, so entry 795 cannot be listed here and is set
  // on its own after the loop.
  const uint8_t known[5][4] = {{0, 255, 255, 255}, {1, 255, 0, 0}, {2, 233, 202, 0}, {3, 39, 255, 0}};
  for (int i = 0; i < 4; ++i) {
    p.e[known[i][0]][0] = known[i][1];
    p.e[known[i][0]][1] = known[i][2];
    p.e[known[i][0]][2] = known[i][3];
  }
  p.e[795][0] = 97;
  p.e[795][1] = 39;
  p.e[795][2] = 39;
  return p;
}
constexpr Palette kPalette = MakePalette();

}  // namespace

// Byte 0 selects the form: 1 has four percentages from byte 1, 0 has a palette index word at byte
// 1 and a tint percentage at byte 3. Other values give a colour with just the first component at
// full. The record may be changed, see the index test.
QxmColor Color(uint8_t* rec) {
  QxmColor q{QXM_COLOR_RGB16, 0, {0, 0, 0, 0}};
  if (rec[0] == 1) {
    q.model = QXM_COLOR_CMYK16;
    // Spreads a percentage over 16 bits: 100 gives 65535 and 50 gives 32767.
    for (int i = 0; i < 4; ++i) q.component[i] = static_cast<uint16_t>(rec[1 + i] * 65535u / 100u);
    return q;
  }
  if (rec[0] == 0) {
    uint16_t index = W(rec + 1);
    // An index beyond the palette falls back to entry 3 and is also stored in the record, so a
    // second reading of the same bytes finds a valid index.
    if (index >= 796) {
      index = 3;
      std::memcpy(rec + 1, &index, 2);
    }
    const unsigned t = rec[3];
    const uint8_t* a = kPalette.e[index];
    // Palette values are amounts to take away from full brightness, scaled by the tint. For 255 at
    // tint 50 that is 255 - 127 = 128, and the factor 257 widens it to 32896; at tint 100 the
    // result is 0.
    auto channel = [&](uint8_t v) { return static_cast<uint16_t>(static_cast<uint8_t>(255 - v * t / 100) * 257u); };
    // The table's order is the reverse of the components', so its third value drives the first
    // component.
    q.component[0] = channel(a[2]);
    q.component[1] = channel(a[1]);
    q.component[2] = channel(a[0]);
    return q;
  }
  q.component[0] = 65535;
  return q;
}

unsigned LayersWritten() { return g_layers; }

namespace {

QxmColor ColorAt(const Span& s, size_t offset) {
  // The record is the reader's own buffer: a palette index past the table is written back.
  return Color(const_cast<uint8_t*>(s.At(offset, 6)));
}

// The index counts from 1, as FindArrow returns it. The word read is the one Arrow stored at byte
// 2 of the curve.
uint16_t ArrowSize(Context& c, unsigned index) {
  uint32_t where;
  std::memcpy(&where, c.arrows.p + 8 * (index - 1) + 4, 4);
  return W(c.arrows.p + where + 2);
}

void PutOutline(Context& c) {
  const Span& o = c.outline;
  const uint8_t flags = o.Byte(0);
  // With neither bit set the object has no outline and no outline token is written.
  if (!(flags & 3)) return;
  // Tests the full length once, up to the second line end's id at bytes 38 to 41, before any token
  // is written.
  o.At(0, 42);
  const int32_t width = K(o.Short(1));
  if (!(flags & 1) && (flags & 2)) {
    // The token has room for ten lengths: an outline with more posts its first ten.
    uint8_t b[2 + 40] = {};
    const uint16_t n = std::min<uint16_t>(o.Byte(19), 10);
    std::memcpy(b, &n, 2);
    for (uint16_t i = 0; i < n; ++i) {
      // Dash lengths are stored as multiples of the line width: with a width of 10 units, 47185 in
      // fixed form, a dash of 3 becomes 141555.
      const int32_t d = Sat(static_cast<long double>(o.Byte(20 + i)) * width);
      std::memcpy(b + 2 + 4 * i, &d, 4);
    }
    Put(c, QXM_TOKEN_DASH_PATTERN, b, sizeof b);
  }
  PutDword(c, QXM_TOKEN_LINE_WIDTH, static_cast<uint32_t>(width));
  PutColor(c, QXM_TOKEN_LINE_COLOR, ColorAt(o, 7));
  PutWord(c, QXM_TOKEN_277, o.Byte(30));
  PutWord(c, QXM_TOKEN_275, o.Byte(32));
  for (uint16_t end = 0; end < 2; ++end) {
    // Looks in the arrows read so far, so the arrt LIST has to come before the objects that use
    // it. An id of 0 or one not in the table leaves this end of the line plain.
    const unsigned i = FindArrow(c.arrows.p, c.arrowCount, o.Dword(34 + 4 * end));
    if (!i) continue;
    // The number made from the index and 0x4148 is the one PostArrows defines the arrow under;
    // both places have to use the same base.
    const QxmLineEnd e{i + 0x4148u * 65536u, end, static_cast<int32_t>(ArrowSize(c, i) * 2 / 1000 * 65536), 1};
    Put(c, QXM_TOKEN_LINE_END, &e, sizeof e);
  }
}

// The fill type of the current fill, checked.
uint8_t FillType(Context& c) {
  const uint8_t type = c.fill.Byte(0);
  switch (type) {
    case 0: case 1: case 2: case 4: case 6: case 7: case 10:
      return type;
    default:
      Fail(Kind::Contents, kUnknownFill);
  }
}

void PutGradient(Context& c, uint16_t kind) {
  const Span& f = c.fill;
  // The radial form has two more words, at bytes 22 and 24, for its centre, so it needs four bytes
  // more.
  f.At(0, kind == QXM_FILL_RADIAL ? 26 : 22);
  const QxmColor a = ColorAt(f, 3), b = ColorAt(f, 8);
  // The edge pad is a percentage of each end; above 50 the middle stop's share would wrap.
  const uint32_t pad = std::min<uint16_t>(f.Word(20), 50);
  // A pad of 20 percent gives 13107 at each end and leaves 39321 for the blend in the middle, so
  // the three shares add up to 65535.
  const uint16_t p = static_cast<uint16_t>(pad * 65535 / 100);
  const uint16_t head[2] = {0, 0x0502};
  Put(c, QXM_TOKEN_337, head, sizeof head);
  PutWord(c, QXM_TOKEN_FILL_KIND, kind);
  uint8_t stops[2 + 3 * sizeof(QxmGradientStop)];
  const uint16_t n = 3;
  std::memcpy(stops, &n, 2);
  const QxmGradientStop list[3] = {{a, a, p}, {a, b, static_cast<uint16_t>(65535 - 2 * p)}, {b, b, p}};
  std::memcpy(stops + 2, list, sizeof list);
  Put(c, QXM_TOKEN_GRADIENT_STOPS, stops, sizeof stops);
  QxmFillGeometry g{0, 0, 0};
  if (kind == QXM_FILL_LINEAR) {
    // The stored angle is in tenths of a degree and is turned by 90 degrees: 0 becomes 900, a
    // quarter turn, whose sine is 1 and cosine about 0.
    const long double theta = (900 - f.Short(1)) * (3.14159265358979323846L / 1800);
    g.x = Sat(65536 * std::sin(theta));
    g.y = Sat(-65536 * std::cos(theta));
  } else {
    g.x = static_cast<int32_t>((f.Short(22) + 50) * 65536 / 100);
    g.y = static_cast<int32_t>((50 - f.Short(24)) * 65536 / 100);
  }
  Put(c, QXM_TOKEN_FILL_GEOMETRY, &g, sizeof g);
}

void PutPatternFill(Context& c) {
  const Span& f = c.fill;
  const uint16_t id = f.Word(1);
  const int16_t w = f.Short(3), h = f.Short(5);
  PutWord(c, QXM_TOKEN_FILL_KIND, QXM_FILL_PATTERN);
  const QxmFillGeometry g{0, -65536, -65536};
  Put(c, QXM_TOKEN_FILL_GEOMETRY, &g, sizeof g);
  uint8_t tile[20] = {};
  const int32_t tw = K(h), th = K(w);
  std::memcpy(tile + 4, &tw, 4);
  std::memcpy(tile + 8, &th, 4);
  Put(c, QXM_TOKEN_PATTERN_TILE, tile, sizeof tile);
  // Has to match the id that Pattern gives its definition, which is built from the same base
  // 0x5446.
  const uint32_t def = id + 0x5446u * 65536u;
  PutDword(c, QXM_TOKEN_DEFINITION_ID, def);
  PutGroup(c, QXM_GROUP_GRAPHIC, 0, 0x0310);
  // Pattern scales its definition to a size of 1000 units, so a thousandth of the wanted size
  // brings it to scale: a width of 500 gives 32768, or 0.5.
  const QxmTransform t{1, Sat(w * 65.536L), 0, 0, Sat(h * 65.536L), 0, 0};
  Put(c, QXM_TOKEN_TRANSFORM, &t, sizeof t);
  PutDword(c, QXM_TOKEN_USE_DEFINITION, def);
  PutEnd(c);
}

void PutFill(Context& c, bool fillable) {
  // The type is checked before the fillable test, so an unknown fill stops the import even on a
  // shape that is not filled.
  const uint8_t type = FillType(c);
  if (!fillable) return;
  switch (type) {
    case 1:
      PutWord(c, QXM_TOKEN_FILL_KIND, QXM_FILL_SOLID);
      PutColor(c, QXM_TOKEN_FILL_COLOR, ColorAt(c.fill, 1));
      return;
    case 2:
      return PutGradient(c, QXM_FILL_LINEAR);
    case 4:
      return PutGradient(c, QXM_FILL_RADIAL);
    case 10:
      return PutPatternFill(c);
    // Types 0, 6 and 7 pass the check and leave the object without fill tokens.
    default:
      return;
  }
}

// ---- Shapes ---------------------------------------------------------------------------------------

void Rectangle(Context& c, const Span& g) {
  const int16_t w = g.Short(0), h = g.Short(2), radius = g.Short(4);
  int32_t x1 = 0, y1 = 0, x2 = K(w), y2 = K(-static_cast<long double>(h));
  // Negative widths and heights do occur, and the positive height of a shape turns negative with
  // the axis, so the corners are put in order here.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (radius == 0) {
    const QxmRect r{x1, y1, x2, y2};
    Put(c, QXM_TOKEN_RECTANGLE, &r, sizeof r);
  } else {
    const QxmRoundRect r{{x1, y1, x2, y2}, K(radius), K(radius)};
    Put(c, QXM_TOKEN_ROUND_RECT, &r, sizeof r);
  }
}

// A curve's points: word n, two bytes, n points (x, y) from byte 4, n type bytes after them.
struct Curve {
  // The pointers lead into the span's bytes and are valid only as long as those are. CurveOf has
  // checked both arrays against n, so the loops over them do no further tests.
  uint16_t n = 0;
  const uint8_t* points = nullptr;
  const uint8_t* types = nullptr;
};
Curve CurveOf(const Span& g) {
  Curve cv;
  cv.n = g.Word(0);
  cv.points = g.At(4, 4u * cv.n);
  cv.types = g.At(4 + 4u * cv.n, cv.n);
  return cv;
}

bool CurveFillable(const Curve& cv) {
  // Type values under 64 start a subpath, and bit 8 on such a start marks it as closed. One closed
  // subpath is enough for the whole curve to be filled.
  for (size_t i = 0; i < cv.n; ++i) {
    if (cv.types[i] < 64 && (cv.types[i] & 8)) return true;
  }
  return false;
}

void CurvePoints(Context& c, const Curve& cv) {
  for (size_t i = 0; i < cv.n; ++i) {
    const uint8_t b = cv.types[i];
    const bool last = i + 1 == cv.n;
    const bool nextMove = !last && cv.types[i + 1] < 64;
    uint16_t flags;
    if (b < 64) {
      // A start with nothing after it, at the end or directly before another start, would be a
      // subpath of a single point and is left out.
      if (last || nextMove) continue;
      flags = QXM_POINT_ANCHOR;
    } else if (b < 192) {
      flags = QXM_POINT_ANCHOR;
      // A subpath has no end mark of its own in the file; it ends where the next point is a start
      // or the points run out. Types 8, 64, 72 give an anchor, an anchor, and an end that is
      // closed and last.
      if (last || nextMove) {
        flags |= QXM_POINT_END_SUBPATH;
        if (b & 8) flags |= QXM_POINT_CLOSED;
        if (last) flags |= QXM_POINT_LAST;
      }
    } else {
      // Types from 192 up are points that are not anchors and get no flags.
      flags = 0;
    }
    PutPoint(c, S(cv.points + 4 * i), S(cv.points + 4 * i + 2), flags);
  }
}

// Tenths of a degree to radians in 16.16 form: 1800 becomes 205887, which is pi times 65536.
int32_t Angle(long double tenths) { return Sat(tenths * (3.14159265358979323846L / 1800) * 65536); }

// An ellipse or arc (geometry: words w, h, start, end, closed). Answers whether its fill stays;
// the tokens of its shape go to `shape`.
struct ArcShape {
  bool fillable = false;
  bool ellipse = false;
  QxmArc arc{};
};
ArcShape EllipseGeometry(Context& c, const Span& g) {
  int32_t w = g.Short(0), h = g.Short(2), start = g.Short(4), end = g.Short(6);
  const uint16_t closed = g.Word(8);
  // The code below may move this entry, so an ellipse needs at least one transform on the stack;
  // without one the import stops.
  TransformEntry* top = c.transformCount ? &c.Stack()[c.transformCount - 1] : nullptr;
  if (!top) Fail(Kind::Contents, kBadTransform);
  // Mirrored shapes keep a positive width and a negative height: the top matrix moves by what
  // was taken off, the angles are mirrored. Under an envelope or a projection there is no matrix
  // to move: the rectangle's corners are ordered instead.
  const bool matrix = top->type == 140 && top->level == c.level;
  int32_t x0 = 0, y0 = 0;
  if (w < 0) {
    if (matrix) top->m[2] = Sat(static_cast<long double>(top->m[2]) + w);
    else x0 = w;
    w = -w;
    const int32_t s0 = start;
    // Mirrors the angles left to right, an angle becoming 180 degrees minus itself, with a full
    // turn added to keep it positive. The ends change places to keep the direction: 0 to 900
    // becomes 4500 to 5400.
    start = 5400 - end;
    end = 5400 - s0;
  }
  if (h > 0) {
    if (matrix) top->m[5] = Sat(static_cast<long double>(top->m[5]) + h);
    else y0 = h;
    h = -h;
    const int32_t s0 = start;
    // Mirrors the angles top to bottom, again with the ends changing places: 0 to 900 becomes 2700
    // to 3600.
    start = 3600 - end;
    end = 3600 - s0;
  }
  ArcShape a;
  // Angles that are equal mean a whole turn, which can be filled even without the closed mark.
  a.fillable = closed != 0 || start == end;
  const bool whole = start == end;
  // Makes the sweep run forward: 2700 to 900 becomes 2700 to 4500, and equal angles such as 0 and
  // 0 become a full turn of 3600.
  if (start >= end) end += 3600;
  a.ellipse = start == end;
  a.arc.rect = QxmRect{K(x0), K(-static_cast<long double>(y0)), K(x0 + static_cast<long double>(w)),
                       K(-static_cast<long double>(y0 + static_cast<long double>(h)))};
  a.arc.start = Angle(start);
  a.arc.sweep = Angle(static_cast<long double>(end) - start);
  a.arc.closure = closed != 0 ? 2 : whole ? 1 : 0;
  return a;
}

void TextRecord(Context& c, const Span& g) {
  const uint16_t count = g.Word(11), style = g.Word(15);
  const uint8_t align = g.Byte(25);
  // The file's alignment values 2 and 3 become 2 and 1 in the token; everything else is written as
  // 0.
  PutWord(c, QXM_TOKEN_315, align == 2 ? 2 : align == 3 ? 1 : 0);
  PutWord(c, QXM_TOKEN_350, 6);
  // Turns a percentage into 16.16: 150 gives 98304. The product fits 32 bits because the value
  // read has only 16.
  auto percent = [&](size_t at) { return static_cast<uint32_t>(static_cast<int32_t>(g.Short(at)) * 65536 / 100); };
  for (uint16_t t : {QXM_TOKEN_298, QXM_TOKEN_321, QXM_TOKEN_322}) PutDword(c, t, percent(17));
  for (uint16_t t : {QXM_TOKEN_297, QXM_TOKEN_319, QXM_TOKEN_320}) PutDword(c, t, percent(19));
  PutDword(c, QXM_TOKEN_317, percent(21));
  PutDword(c, QXM_TOKEN_318, 2);
  uint32_t last = 0xFFFFFFFF;  // no style posted yet
  size_t at = 132;
  for (uint16_t i = 0; i < count; ++i) {
    // A character takes 16 bytes when its first byte is not zero and 3 otherwise, so the position
    // of the next one is known only after looking at this one.
    const bool full = g.Byte(at) != 0;
    const uint8_t* r = g.At(at, full ? 16 : 3);
    // A long entry with bit 0 set in byte 3 names its own style; the others use the style of the
    // whole text.
    const uint16_t use = full && (r[3] & 1) ? W(r + 4) : style;
    if (use != last) {
      // Same base 0x464D as the ids in Styles. The token is written only where the style changes,
      // so a run of characters in one style costs one.
      PutDword(c, QXM_TOKEN_292, use + 0x464Du * 65536u);
      last = use;
    }
    // One character per token: a count word of 1, the character and a byte to make the length
    // even.
    const uint8_t chars[4] = {1, 0, r[1], 0};
    Put(c, QXM_TOKEN_TEXT_CHARS, chars, sizeof chars);
    at += full ? 16 : 3;
  }
}

void BitmapObject(Context& c, const Span& g) {
  const int16_t w = g.Short(0), h = g.Short(2);
  const uint16_t id = g.Word(14);
  PutGroup(c, QXM_GROUP_IMAGE, 0, 0);
  // Turns the picture upside down and moves it by its height so that it comes to lie in the same
  // frame again.
  const QxmTransform flip{1, 65536, 0, 0, -65536, 0, K(-static_cast<long double>(h))};
  Put(c, QXM_TOKEN_TRANSFORM, &flip, sizeof flip);
  const QxmRect frame{0, 0, K(w), K(-static_cast<long double>(h))};
  Put(c, QXM_TOKEN_RECTANGLE, &frame, sizeof frame);
  PutDword(c, QXM_TOKEN_USE_DEFINITION, id + 0x424Du * 65536u);
  PutEnd(c);
}

// The groups, attributes and shape of one object record.
void Shape(Context& c, uint16_t type, const Span& g) {
  Curve cv;
  ArcShape arc;
  bool fillable = true;
  // Lengths, fill and group kind are settled before the first token, because the groups, outline
  // and fill all have to be written ahead of the shape itself.
  switch (type) {
    case 0:
      g.At(0, 6);
      break;
    case 1:
      g.At(0, 10);
      // Has to run before OpenTransformGroups: for a mirrored ellipse it moves the top matrix,
      // which is written there.
      arc = EllipseGeometry(c, g);
      fillable = arc.fillable;
      break;
    case 2:
      cv = CurveOf(g);
      fillable = CurveFillable(cv);
      break;
    case 3:
      g.At(0, 26);
      c.objectGroup = QxmGroupHead{QXM_GROUP_TEXT, 0, 0};
      break;
    case 4:
      g.At(0, 16);
      c.objectGroup = QxmGroupHead{QXM_GROUP_GRAPHIC, 0, 0};
      break;
  }
  const size_t groups = OpenTransformGroups(c, c.objectGroup);
  c.objectGroup = QxmGroupHead{QXM_GROUP_OBJECT, 0, 0};
  // Bitmaps get neither outline nor fill, and the types of both are not even checked for them.
  if (type != 4) {
    PutOutline(c);
    PutFill(c, fillable);
  }
  switch (type) {
    case 0:
      Rectangle(c, g);
      break;
    case 1:
      if (arc.ellipse) Put(c, QXM_TOKEN_ELLIPSE, &arc.arc.rect, sizeof arc.arc.rect);
      else Put(c, QXM_TOKEN_ARC, &arc.arc, sizeof arc.arc);
      break;
    case 2:
      CurvePoints(c, cv);
      break;
    case 3:
      TextRecord(c, g);
      break;
    case 4:
      BitmapObject(c, g);
      break;
  }
  // One end for each group opened above; a different number would upset the nesting of the whole
  // stream.
  for (size_t i = 0; i < groups; ++i) PutEnd(c);
}

// ---- Records --------------------------------------------------------------------------------------

// Reads an lobj chunk whole into the record buffer.
Span ReadRecord(Context& c, uint64_t data, uint32_t chunkSize) {
  c.src.Seek(data);
  uint8_t head[2];
  c.src.Read(head, 2);
  const uint16_t size = W(head);
  // The record gives its own size in its first word, which may be less than the chunk's. It must
  // reach byte 10 because the object type is read from bytes 8 and 9.
  if (size < 10 || size > kRecordCapacity || size > chunkSize) Fail(Kind::Structure, kRecordError);
  // The size word is kept in the buffer so that the record's offsets, which count from its first
  // byte, can be used unchanged.
  std::memcpy(c.record.p, head, 2);
  c.src.Read(c.record.p + 2, size - 2u);
  return Span{c.record.p, size};
}

// The record's blocks by its offset table: (offset, size) in table order.
std::vector<std::pair<size_t, size_t>> Blocks(const Span& rec) {
  const uint16_t n = rec.Word(2), table = rec.Word(4);
  rec.At(table, 2u * n);
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < n; ++i) {
    const size_t at = rec.Word(table + 2 * i);
    // The table holds starts only, so a block ends where the next begins. The last one ends at the
    // table if that lies behind it, else at the record's end: starts 20 and 50 with a table at 80
    // give two blocks of 30 bytes.
    const size_t next = i + 1 < n ? rec.Word(table + 2 * (i + 1)) : (table > at ? table : rec.size);
    if (at > rec.size || next > rec.size || next < at) Fail(Kind::Structure, kRecordError);
    out.push_back({at, next - at});
  }
  return out;
}

void ObjectRecord(Context& c, uint64_t data, uint32_t chunkSize) {
  Progress(c, data - 8);
  const Span rec = ReadRecord(c, data, chunkSize);
  std::vector<std::pair<size_t, size_t>> blocks = Blocks(rec);
  // In a record of six blocks the first two are not used. They go before the filter by size, since
  // that changes the positions.
  if (blocks.size() == 6) blocks.erase(blocks.begin(), blocks.begin() + 2);
  std::erase_if(blocks, [](const auto& b) { return b.second == 2 || b.second == 4; });
  // The four blocks left are, in order, the transforms, the geometry, the fill and the outline.
  if (blocks.size() != 4) Fail(Kind::Structure, kRecordError);
  auto span = [&](size_t i) { return Span{rec.p + blocks[i].first, blocks[i].second}; };
  const uint16_t type = rec.Word(8);
  PushTransforms(c, rec, blocks[0].first);
  rec.At(blocks[0].first, 4);
  c.fill = span(2);
  c.outline = span(3);
  switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      Shape(c, type, span(1));
      break;
    // Known types that draw nothing here; accepting them keeps the import going, while an unknown
    // type ends it.
    case 5:
    case 7:
    case 9:
      break;
    default:
      Fail(Kind::Contents, kUnknownRecord);
  }
}

// Pushes the group's transforms at the level Group has entered. They stay on the stack until Group
// has written them after its last child. Which block has the list, and how many blocks are
// allowed, depends on the kind of group.
void GroupRecord(Context& c, uint64_t data, uint32_t chunkSize, bool linked) {
  const Span rec = ReadRecord(c, data, chunkSize);
  const uint16_t n = rec.Word(2), type = rec.Word(8);
  const std::vector<std::pair<size_t, size_t>> blocks = Blocks(rec);
  size_t list;
  if (linked) {
    if (n != 5) Fail(Kind::Structure, kRecordError);
    list = blocks[1].first;
  } else if (type == 7) {
    if (n != 2 && n != 3) Fail(Kind::Structure, kRecordError);
    list = blocks[1].first;
  } else {
    if (n != 1 && n != 2 && n != 4) Fail(Kind::Structure, kRecordError);
    list = blocks[0].first;
  }
  PushTransforms(c, rec, list);
}

// One arrow of the arrt LIST: {dword id, word kept with the points, word n, word offset of the
// points} then n type bytes; the points from the offset + 6 of the chunk's data.
void Arrow(Context& c, uint64_t data, uint32_t chunkSize, uint32_t arrtSize) {
  Progress(c, data - 8);
  // Allocated with the first arrow and sized from the whole arrt LIST, plus the index in front.
  if (!c.arrows.p && !c.arrows.Allocate(arrtSize + size_t{kArrowIndexBytes})) Fail(Kind::Memory, 0);
  if (chunkSize < 12) Fail(Kind::Structure, kRecordError);
  uint8_t head[12];
  c.src.Seek(data);
  c.src.Read(head, 12);
  const uint32_t id = D(head);
  const uint16_t kept = W(head + 4), n = W(head + 6), offset = W(head + 8);
  const size_t need = 4 + 5u * n;
  // Both limits are tested before anything is stored. A curve needs 4 bytes of head, 4 for each
  // point and 1 for each type: with 10 points, 54 bytes.
  if (c.arrowCount >= kMaxArrows || c.arrowNext + need > c.arrows.size) Fail(Kind::Contents, kArrowTableFull);
  if (12u + n > chunkSize || offset + 6u + 4u * n > chunkSize) Fail(Kind::Structure, kRecordError);
  uint8_t* curve = c.arrows.p + c.arrowNext;
  std::memcpy(curve, &n, 2);
  std::memcpy(curve + 2, &kept, 2);
  // The file has the types ahead of the points; the table stores the points first, as CurveOf
  // expects, so PostArrows can hand the curve to Shape as it is.
  c.src.Read(curve + 4 + 4u * n, n);
  c.src.Seek(data + offset + 6);
  c.src.Read(curve + 4, 4u * n);
  // Offsets from the start of the block are stored, not pointers, so an entry is 8 bytes whatever
  // the pointer size.
  const uint32_t where = static_cast<uint32_t>(c.arrowNext);
  std::memcpy(c.arrows.p + 8 * c.arrowCount, &id, 4);
  std::memcpy(c.arrows.p + 8 * c.arrowCount + 4, &where, 4);
  ++c.arrowCount;
  c.arrowNext += need;
}

}  // namespace

// Returns a position counted from 1 so that 0 can mean no arrow. When an id occurs twice the first
// entry wins.
unsigned FindArrow(const uint8_t* table, size_t count, uint32_t id) {
  if (id == 0 || !table) return 0;
  for (size_t i = 0; i < count; ++i) {
    if (D(table + 8 * i) == id) return static_cast<unsigned>(i + 1);
  }
  return 0;
}

namespace {

// ---- Definitions ----------------------------------------------------------------------------------

// Reads a chunk's data whole into a new block.
void ReadWhole(Context& c, Block& b, uint64_t data, uint32_t size) {
  if (!b.Allocate(size)) Fail(Kind::Memory, 0);
  c.src.Seek(data);
  c.src.Read(b.p, size);
}

// ftbl: the count c, entry i (1 to c) 36 bytes at 36 i: word font id, NUL-terminated name.
void Fonts(Context& c, uint64_t data, uint32_t size, unsigned chunkError) {
  ReadWhole(c, c.fonts, data, size);
  const Span t{c.fonts.p, size, chunkError};
  const uint16_t count = t.Word(0);
  // The count takes the place of entry 0, so the chunk needs room for one entry more than the
  // count says.
  if (36u * (count + 1u) > size) Fail(Kind::Structure, chunkError);
  for (uint16_t i = 1; i <= count; ++i) {
    const uint16_t id = t.Word(36u * i);
    bool repeated = false;
    // A font id is defined once, by the first entry that has it; later entries with the same id
    // are passed over.
    for (uint16_t j = 1; j < i && !repeated; ++j) repeated = t.Word(36u * j) == id;
    if (repeated) continue;
    const char* name = reinterpret_cast<const char*>(t.At(36u * i + 2, 34));
    PutGroup(c, QXM_GROUP_FONT, id + 0x4654u * 65536u, 0);
    // A name that fills all 34 bytes has no terminator, so the length is bounded.
    PutText(c, QXM_TOKEN_NAME, name, strnlen(name, 34));
    const uint8_t attributes[12] = {1, 0};
    Put(c, QXM_TOKEN_FONT_ATTRIBUTES, attributes, sizeof attributes);
    PutEnd(c);
  }
}

// tspc: the count at byte 2, the offset of style i at 6 + 2i; a style as long as nothing is empty.
void Styles(Context& c, uint64_t data, uint32_t size, unsigned chunkError) {
  ReadWhole(c, c.styles, data, size);
  const Span t{c.styles.p, size, chunkError};
  const uint16_t count = t.Word(2);
  if (6u + 2u * count > size) Fail(Kind::Structure, chunkError);
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t at = t.Word(6 + 2u * i);
    const uint32_t next = i + 1 < count ? t.Word(6 + 2u * (i + 1)) : size;
    // An empty style is skipped but keeps its number, so the ids of the styles after it still
    // agree with the indices used in text records.
    if (at == next) continue;
    if (at + 8u > size) Fail(Kind::Structure, chunkError);
    const uint16_t font = t.Word(at + 2u), points = t.Word(at + 4u);
    const uint8_t flags = t.Byte(at + 7u);
    PutGroup(c, QXM_GROUP_STYLE, i + 0x464Du * 65536u, 0);
    // Uses the base 0x4654 under which Fonts defines its groups; font 0 means that the style names
    // none.
    if (font) PutDword(c, QXM_TOKEN_FONT_ID, font + 0x4654u * 65536u);
    PutDword(c, QXM_TOKEN_FONT_SIZE, static_cast<uint32_t>(K(points)));
    // Flag 0x10 gives 3 outright; otherwise 0x20 adds 2 and 0x40 adds 1, so both together also
    // give 3.
    uint16_t bits = (flags & 0x10) ? 3 : static_cast<uint16_t>(((flags & 0x20) ? 2 : 0) | ((flags & 0x40) ? 1 : 0));
    if (flags & 0x04) bits |= 0x400;
    if (flags & 0x08) bits |= 0x200;
    PutWord(c, QXM_TOKEN_295, bits);
    PutEnd(c);
  }
}

// After the arrt LIST: each arrow's curve as an object defined under its index, mirrored in x
// and scaled by 1/36.
void PostArrows(Context& c) {
  // All zero means no outline and fill type 0, so no colour is read from it. That matters because
  // ColorAt may write to the bytes it is given, and these are constant.
  static const uint8_t kNone[42] = {};
  // Counts from 1 to agree with FindArrow, whose result PutOutline turns into the same id.
  for (size_t j = 1; j <= c.arrowCount; ++j) {
    c.outline = Span{kNone, sizeof kNone};
    c.fill = Span{kNone, sizeof kNone};
    c.objectGroup = QxmGroupHead{QXM_GROUP_OBJECT, static_cast<uint32_t>(j + 0x4148u * 65536u), 0x0200};
    // A level of its own lets the arrow's matrix be pushed and dropped like an object's, without
    // touching entries already on the stack.
    ++c.level;
    if (c.transformCount >= kMaxTransforms) Fail(Kind::Contents, kTooManyTransforms);
    TransformEntry e;
    e.level = c.level;
    e.type = 140;
    e.m[0] = -1820;
    e.m[4] = 1820;
    const long double acc[6] = {-1820 / 65536.0L, 0, 0, 0, 1820 / 65536.0L, 0};
    std::copy(acc, acc + 6, e.acc);
    c.Stack()[c.transformCount++] = e;
    uint32_t where;
    std::memcpy(&where, c.arrows.p + 8 * (j - 1) + 4, 4);
    const uint16_t n = W(c.arrows.p + where);
    Shape(c, 2, Span{c.arrows.p + where, 4 + 5u * n});
    LeaveLevel(c);
  }
  c.objectGroup = QxmGroupHead{QXM_GROUP_OBJECT, 0, 0};
}

// bmp: word id, a 14-byte file header, a device-independent bitmap. Only uncompressed ones of
// 1, 4, 8 and 24 bits post anything; a field that does not fit the chunk is a Structure error.
void BitmapDefinition(Context& c, uint64_t data, uint32_t size, unsigned chunkError) {
  Progress(c, data - 8);
  Block b;
  // The least that can be valid: the id, the file header and an information header of 40 bytes.
  if (size < 2 + 14 + 40) Fail(Kind::Structure, chunkError);
  // Read in pieces of 32 KiB, as the window serves them.
  ReadWhole(c, b, data, size);
  const Span d{b.p, size, chunkError};
  const uint16_t id = d.Word(0);
  const size_t info = 16;
  const uint32_t headerSize = d.Dword(info);
  const int32_t width = static_cast<int32_t>(d.Dword(info + 4)), height = static_cast<int32_t>(d.Dword(info + 8));
  const uint16_t bits = d.Word(info + 14);
  const uint32_t compression = d.Dword(info + 16);
  const int32_t xppm = static_cast<int32_t>(d.Dword(info + 24)), yppm = static_cast<int32_t>(d.Dword(info + 28));
  const uint32_t used = d.Dword(info + 32);
  // Leaves before the first token, so a compressed bitmap defines nothing but does not stop the
  // import.
  if (compression != 0) return;
  if (headerSize < 40 || width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 24)) {
    Fail(Kind::Structure, chunkError);
  }
  // A count of 0 means the full palette of the depth, for example 16 colours at 4 bits; 24-bit
  // pixels have no palette here.
  const uint32_t colours = bits == 24 ? 0 : (used ? used : 1u << bits);
  if (colours > (1u << bits)) Fail(Kind::Structure, chunkError);
  const size_t table = info + headerSize;
  // Stored rows are padded to 32 bits: 10 pixels of 4 bits are 40 bits and take 8 bytes.
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  const uint8_t* palette = d.At(table, 4u * colours);
  // Checks all rows at once, so the loop below can step through them without further tests.
  const uint8_t* rows = d.At(table + 4u * colours, stride * height);
  PutGroup(c, QXM_GROUP_IMAGE, id + 0x424Du * 65536u, 0);
  QxmImageHeader h{};
  h.width = static_cast<uint32_t>(width);
  h.height = static_cast<uint32_t>(height);
  // Pixels per metre become pixels per inch in 16.16: 2835 gives about 72.
  h.resolutionH = static_cast<uint32_t>(Sat(xppm / 1000.0L * 25.4L * 65536));
  h.resolutionV = static_cast<uint32_t>(Sat(yppm / 1000.0L * 25.4L * 65536));
  h.colorModel = bits == 1 ? 0 : bits == 24 ? QXM_COLOR_RGB : 0x120E;
  h.bitsPerPixel = bits == 1 ? 1 : bits == 24 ? 32 : 8;
  // Counts the padding pixels as well where rows are sent at 1, 4 or 8 bits: a width of 10 becomes
  // 32 for 1 bit and 12 for the other two.
  h.rowWidth = static_cast<uint16_t>(bits == 1 ? (width + 31) / 32 * 32 : bits == 24 ? width : (width + 3) / 4 * 4);
  h.rowsPerToken = 1;
  Put(c, QXM_TOKEN_IMAGE, &h, sizeof h);
  if (bits == 1) {
    for (int k : {1, 0}) {
      // A bitmap with a palette of a single colour uses it for both, as the index is held to the
      // last entry.
      const uint8_t* e = palette + 4 * std::min<uint32_t>(static_cast<uint32_t>(k), colours - 1);
      // The bitmap's palette has blue first, so the three bytes are taken in reverse.
      const QxmColor q{QXM_COLOR_RGB16, 0, {static_cast<uint16_t>(e[2] * 257), static_cast<uint16_t>(e[1] * 257),
                                            static_cast<uint16_t>(e[0] * 257), 0}};
      PutColor(c, k == 1 ? QXM_TOKEN_FILL_COLOR : QXM_TOKEN_FILL_COLOR2, q);
    }
    PutWord(c, QXM_TOKEN_286, 1);
  } else if (bits != 24) {
    std::vector<uint8_t> p(8 + 4 * colours, 0);
    const uint16_t n = static_cast<uint16_t>(colours), model = QXM_COLOR_RGB;
    std::memcpy(p.data(), &n, 2);
    std::memcpy(p.data() + 2, &model, 2);
    for (uint32_t i = 0; i < colours; ++i) {
      p[8 + 4 * i + 1] = palette[4 * i + 2];
      p[8 + 4 * i + 2] = palette[4 * i + 1];
      p[8 + 4 * i + 3] = palette[4 * i];
    }
    Put(c, QXM_TOKEN_IMAGE_PALETTE, p.data(), p.size());
  }
  // One row a token in stored order (the bottom row first); 4-bit rows one byte a pixel.
  const size_t out = bits == 4 ? h.rowWidth : stride;
  std::vector<uint8_t> row(2 + out, 0);
  const uint16_t count = static_cast<uint16_t>(out);
  std::memcpy(row.data(), &count, 2);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* r = rows + stride * static_cast<size_t>(y);
    if (bits == 4) {
      // The high half of a byte is the left pixel: 0x3A gives 3, then 10.
      for (size_t x = 0; x < out; ++x) row[2 + x] = (x / 2 < stride) ? ((x % 2) ? r[x / 2] & 0x0F : r[x / 2] >> 4) : 0;
    } else {
      std::memcpy(row.data() + 2, r, stride);
    }
    Put(c, QXM_TOKEN_IMAGE_DATA, row.data(), row.size());
  }
  PutEnd(c);
}

// ---- The walk -------------------------------------------------------------------------------------

void Walk(Context& c, Box box, uint64_t readEnd, uint64_t limit, uint32_t outerSize);

void Children(Context& c, Box box, uint64_t at, uint32_t size) {
  // Skips LIST, the size and the list's type, 12 bytes in all, to reach the first child.
  c.src.Seek(at + 12);
  Walk(c, box, at + size + 4, at + 8 + size, size);
}

// Each child of a layer or group is a piece of its segment (so they replay in reverse order).
void PiecewiseChildren(Context& c, Box box, uint64_t at, uint32_t size);

void Layer(Context& c, uint64_t at, uint32_t size) {
  Open(c);
  PiecewiseChildren(c, Box::Layr, at, size);
  // The head and name are the last piece written and thus the first replayed, ahead of the
  // children. The matching end is written after the segment is closed and stays behind them.
  PutGroup(c, QXM_GROUP_LAYER, 0, 0);
  char name[] = "Layer 1";
  name[6] = static_cast<char>('1' + g_layers++);
  PutText(c, QXM_TOKEN_NAME, name, 7);
  Mark(c);
  c.buffer.SegmentClose();
  PutEnd(c);
}

void Page(Context& c, uint64_t at, uint32_t size) {
  Open(c);
  Children(c, Box::Page, at, size);
  Mark(c);
  // Written after the page's contents but replayed before them, so the bounds and the page frame
  // come ahead of the drawing.
  PutGroup(c, QXM_GROUP_BOUNDS, 0, 0);
  const QxmRect bounds{K(-32767), K(-32767), K(32767), K(32767)};
  Put(c, QXM_TOKEN_BOUNDS, &bounds, sizeof bounds);
  if (c.options['P'] != 'N') {
    const QxmRect page{K(-4300), K(-5500), K(4300), K(5500)};
    Put(c, QXM_TOKEN_RECTANGLE, &page, sizeof page);
  }
  Mark(c);
  c.buffer.SegmentClose();
  PutEnd(c);
}

void Group(Context& c, Box box, uint64_t at, uint32_t size) {
  ++c.level;
  Open(c);
  PiecewiseChildren(c, box, at, size);
  // The transforms come from the group's own lobj chunk, which is one of its children, so they are
  // not known until the children have been read. Replay puts them in front again.
  size_t groups = OpenTransformGroups(c, QxmGroupHead{QXM_GROUP_GRAPHIC, 0, 0});
  // A group without transforms still gets one plain group around its children, so there is an end
  // to write for it.
  if (groups == 0) {
    PutGroup(c, QXM_GROUP_GRAPHIC, 0, 0);
    groups = 1;
  }
  Mark(c);
  c.buffer.SegmentClose();
  for (size_t i = 0; i < groups; ++i) PutEnd(c);
  LeaveLevel(c);
}

// A vector pattern (LIST grp in vect): its children in reverse order under a graphic group
// defined by the pattern's id, scaled from its box. A box of no width or height defines nothing
// (what was written for it is taken back), so its fills fall back as any pattern fill does.
void Pattern(Context& c, uint64_t at, uint32_t size) {
  // Remembers the buffer's state so that a pattern with an empty box can be undone, its open
  // segment included.
  const qxmtb::TokenBuffer::Position before = c.buffer.Save();
  // Cleared so that a pattern lacking its spnd or bbox chunk does not take over the values of the
  // one before.
  c.patternId = 0;
  std::fill(std::begin(c.patternBox), std::end(c.patternBox), 0);
  ++c.level;
  Open(c);
  PiecewiseChildren(c, Box::VectGroup, at, size);
  const long double x1 = c.patternBox[0], y1 = c.patternBox[1], x2 = c.patternBox[2], y2 = c.patternBox[3];
  // Done ahead of the box test so that both ways out leave the level as it was.
  LeaveLevel(c);
  // Also keeps the divisions below from dividing by zero.
  if (x2 == x1 || y1 == y2) {
    c.buffer.Restore(before);
    return;
  }
  PutGroup(c, QXM_GROUP_GRAPHIC, c.patternId + 0x5446u * 65536u, 0);
  const QxmTransform t{1, Sat(65536000 / (x2 - x1)), 0, 0, Sat(65536000 / (y1 - y2)), Sat(-65536000 * x1 / (x2 - x1)),
                       Sat(-65536000 * y2 / (y1 - y2))};
  Put(c, QXM_TOKEN_TRANSFORM, &t, sizeof t);
  Mark(c);
  c.buffer.SegmentClose();
  PutEnd(c);
}

void Object(Context& c, uint64_t at, uint32_t size) {
  ++c.level;
  Children(c, Box::Obj, at, size);
  LeaveLevel(c);
}

// Picks the reader for one chunk by its container and id. Readers may leave the source at any
// position, or read nothing, since One moves to the next chunk by its size. Chunks that are known
// but not needed just return; unknown ones end the import.
void Handle(Context& c, Box box, bool list, const uint8_t* id, uint64_t at, uint32_t size, uint32_t outerSize) {
  const Numbers numbers = NumbersOf(box);
  const uint64_t data = at + 8;
  auto other = [&]() { Fail(Kind::Structure, list ? numbers.list : numbers.chunk); };
  switch (box) {
    case Box::Riff:
      if (list && Is(id, "doc ")) return Children(c, Box::Doc, at, size);
      if (list && Is(id, "page")) return Page(c, at, size);
      if (list && Is(id, "INFO")) return;
      if (!list && Is(id, "vrsn")) return;
      return other();
    case Box::Doc:
      if (list && Is(id, "vect")) return Children(c, Box::Vect, at, size);
      if (list && Is(id, "bpft")) return;
      if (list && Is(id, "bmpt")) return Children(c, Box::Bmpt, at, size);
      if (list && Is(id, "arrt")) {
        // The arrows are written only once the whole LIST is in the table, so that they form
        // finished definitions ahead of the objects that refer to them.
        Children(c, Box::Arrt, at, size);
        return PostArrows(c);
      }
      if (!list && Is(id, "ftbl")) return Fonts(c, data, size, numbers.chunk);
      if (!list && Is(id, "tspc")) return Styles(c, data, size, numbers.chunk);
      if (!list && (Is(id, "usfn") || Is(id, "lnkt") || Is(id, "tfil") || Is(id, "totl"))) return;
      return other();
    case Box::Arrt:
      if (!list && Is(id, "arrw")) return Arrow(c, data, size, outerSize);
      return other();
    case Box::Bmpt:
      if (!list && Is(id, "bmp ")) return BitmapDefinition(c, data, size, numbers.chunk);
      return other();
    case Box::Vect:
      if (list && Is(id, "grp ")) return Pattern(c, at, size);
      return other();
    case Box::VectGroup:
      if (list && Is(id, "obj ")) return Object(c, at, size);
      if (list && Is(id, "grp ")) return Group(c, Box::Grp, at, size);
      if (!list && Is(id, "spnd")) {
        uint8_t w[2];
        if (size < 2) Fail(Kind::Structure, numbers.chunk);
        c.src.Seek(data);
        c.src.Read(w, 2);
        c.patternId = W(w);
        return;
      }
      if (!list && Is(id, "bbox")) {
        uint8_t b[8];
        if (size < 8) Fail(Kind::Structure, numbers.chunk);
        c.src.Seek(data);
        c.src.Read(b, 8);
        for (int i = 0; i < 4; ++i) c.patternBox[i] = S(b + 2 * i);
        return;
      }
      if (!list && Is(id, "flgs")) return;
      return other();
    case Box::Page:
      if (list && Is(id, "gobj")) return Children(c, Box::Gobj, at, size);
      if (!list && Is(id, "mcfg")) {
        uint8_t cfg[275];
        if (size < sizeof cfg) Fail(Kind::Structure, numbers.chunk);
        c.src.Seek(data);
        c.src.Read(cfg, sizeof cfg);
        for (int i = 0; i < 4; ++i) c.pageConfig[i] = W(cfg + 2 + 2 * i);
        std::memcpy(c.pageBytes, cfg + 32, 5);
        return;
      }
      if (!list && (Is(id, "id  ") || Is(id, "imhd") || Is(id, "guid"))) return;
      return other();
    case Box::Gobj:
      if (list && Is(id, "layr")) return Layer(c, at, size);
      return other();
    case Box::Layr:
    case Box::Grp:
    case Box::Lnkg:
      if (list && Is(id, "obj ")) return Object(c, at, size);
      if (list && box != Box::Lnkg && Is(id, "lnkg")) return Group(c, Box::Lnkg, at, size);
      if (list && box != Box::Lnkg && Is(id, "grp ")) return Group(c, Box::Grp, at, size);
      if (!list && Is(id, "flgs")) return;
      if (!list && box != Box::Layr && Is(id, "spnd")) return;
      if (!list && Is(id, "lobj")) {
        // An lobj directly in a layer is passed over; in groups it carries the group's transforms.
        if (box == Box::Layr) return;
        return GroupRecord(c, data, size, box == Box::Lnkg);
      }
      return other();
    case Box::Obj:
      if (list) return other();
      if (Is(id, "ole ") || Is(id, "spnd") || Is(id, "flgs")) return;
      if (Is(id, "lobj")) return ObjectRecord(c, data, size);
      return other();
  }
}

// Reads one chunk head at the current position: its id, size and whether it is a LIST.
struct ChunkHead {
  uint64_t at;
  uint32_t size;
  bool list;
  uint8_t id[4];
};
ChunkHead ReadHead(Context& c) {
  // Reads 12 bytes because a LIST has its type after the size. For a plain chunk the last four are
  // already data, which does no harm as the readers seek to their data themselves.
  ChunkHead h{};
  h.at = c.src.Tell();
  uint8_t b[12];
  c.src.Read(b, 12);
  h.size = D(b + 4);
  h.list = Is(b, "LIST");
  std::memcpy(h.id, h.list ? b + 8 : b, 4);
  return h;
}

void One(Context& c, Box box, uint64_t limit, uint32_t outerSize) {
  const ChunkHead h = ReadHead(c);
  // A chunk that would pass its container or the file is not of this file's structure.
  if (h.at + 8 + h.size > limit || h.at + 8 + h.size > c.src.Length()) {
    Fail(Kind::Structure, h.list ? NumbersOf(box).list : NumbersOf(box).chunk);
  }
  Handle(c, box, h.list, h.id, h.at, h.size, outerSize);
  // Moves to the next chunk, which starts at an even position: a chunk at 100 with size 5 ends at
  // 113 and the next is at 114, while size 6 ends at 114 and needs no pad.
  c.src.Seek((h.at + h.size + 9) & ~uint64_t{1});
}

void Walk(Context& c, Box box, uint64_t readEnd, uint64_t limit, uint32_t outerSize) {
  while (c.src.Tell() < readEnd) One(c, box, limit, outerSize);
}

// Like Children, with a mark after every child. The caller must have opened a segment and closes
// it after adding its head as the final piece.
void PiecewiseChildren(Context& c, Box box, uint64_t at, uint32_t size) {
  c.src.Seek(at + 12);
  const uint64_t readEnd = at + size + 4, limit = at + 8 + size;
  while (c.src.Tell() < readEnd) {
    One(c, box, limit, size);
    Mark(c);
  }
}

void StreamHead(Context& c) {
  PutGroup(c, QXM_GROUP_STREAM, 0x51584D31, 0);  // 'QXM1' as one native value
  static constexpr char kProducer[] = "Ombrix CorelDRAW! Filter v1.0";
  PutText(c, QXM_TOKEN_PRODUCER, kProducer, sizeof kProducer - 1);
  PutGroup(c, QXM_GROUP_DOCUMENT, 0, 0);
  static constexpr char kFormat[] = "CorelDRAW! v3.0";
  PutText(c, QXM_TOKEN_SOURCE_FORMAT, kFormat, sizeof kFormat - 1);
}

void WalkRiff(Context& c) {
  c.progressLength = c.src.Length();
  c.threshold = static_cast<uint32_t>(c.progressLength) / 50;
  // The stream is written back to front in one segment of three pieces: the ends here, then the
  // drawing, then the heads from StreamHead. Replay reverses them, so the heads come first and the
  // ends last.
  Open(c);
  PutEnd(c);  // document
  PutEnd(c);  // stream
  PutNoData(c, QXM_TOKEN_END_STREAM);
  Mark(c);
  c.src.Seek(0);
  uint8_t riff[12];
  c.src.Read(riff, 12);
  // Held in 64 bits so that adding 8 to a size near the 32-bit limit does not wrap.
  const uint64_t riffSize = D(riff + 4);
  Walk(c, Box::Riff, riffSize + 4, riffSize + 8, static_cast<uint32_t>(riffSize));
  Mark(c);
  StreamHead(c);
  Mark(c);
  c.buffer.SegmentClose();
}

}  // namespace

// Answers a failed read with the vault's own code, so a file that cannot be read is told apart
// from one of another format.
uint16_t IsCdrFile(QxmFileSpec* fileRecord) {
  uint8_t head[22];
  if (uint16_t rc = VaultReadAt(fileRecord, 0, sizeof head, head)) return rc;
  std::memset(head + 4, 0, 4);
  return VaultCompareBytes(head, kFileHead, sizeof head) == 0 ? QXM_OK : QXM_ERR_WRONG_FORMAT;
}

uint16_t ImportTokens(QxmFileSpec* fileRecord, const QxmTokenSink& sink, const QxmClientBlock* client) {
  auto* c = new (std::nothrow) Context;
  if (!c) return QXM_ERR_NO_MEMORY;
  c->fileRecord = fileRecord;
  c->client = client;
  uint16_t sinkCode = 0;
  try {
    c->options = qxmtb::ReadOptions("CDR import");
    if (!c->record.Allocate(kRecordCapacity)) Fail(Kind::Memory, 0);
    if (!c->transforms.Allocate(kMaxTransforms * sizeof(TransformEntry))) Fail(Kind::Memory, 0);
    if (!c->buffer.Start()) Fail(Kind::Memory, 0);
    c->src.Open(fileRecord);
    WalkRiff(*c);
  } catch (const Failure& f) {
    Report(*c, f);
  }
  // The buffer is replayed only after a walk without errors, so the sink does not receive part of
  // a drawing that turned out to be damaged.
  if (c->errorCount == 0) {
    qxmtb::ReplayRules rules;
    rules.pointToken = QXM_TOKEN_BEZIER;
    rules.singlePolyline = c->options['C'] == 'P';
    const uint8_t b = c->options['B'];
    // A digit from 1 to 9 is taken as its value; anything else, also an option not given, becomes
    // 0.
    rules.batchDigit = b >= '1' && b <= '9' ? static_cast<unsigned>(b - '0') : 0;
    rules.dump = c->options['D'] == 'Y';
    rules.inputPath = fileRecord->path;
    const qxmtb::ReplayResult r = qxmtb::Replay(c->buffer, sink, rules);
    sinkCode = r.sinkCode;
    // Found during the replay, when tokens may already have gone to the sink; it is counted as an
    // error all the same and so changes the return value.
    if (r.zeroLength) Report(*c, Failure{Kind::Structure, kZeroLengthToken});
  }
  c->buffer.Free();
  // A code from the sink takes precedence. Otherwise the number of errors is returned, which is 0
  // when all went well.
  const uint16_t answer = sinkCode ? sinkCode : c->errorCount;
  delete c;
  return answer;
}

}  // namespace cdr
