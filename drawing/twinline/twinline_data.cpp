#include "twinline_data.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/services.h"

namespace twinline {

// Only the mark bit 0x10 is dropped, so any other stray bit makes the kind invalid: 0x13 gives 3,
// while 0x23 stays 35 and gives 0.
int KindOf(uint16_t pathKind) {
  int k = pathKind & kPathKindMask;
  return k >= kTwoPoint && k <= kClosedCurve ? k : 0;
}

int64_t BlockSize(int lineCount, int pointCount) {
  // Summed in 64 bits so that large counts cannot wrap to a small size: 3 lines and 4 points need
  // 30 + 546 + 32 = 608 bytes.
  return static_cast<int64_t>(kHeaderSize) + static_cast<int64_t>(kLineSize) * lineCount +
         8 * static_cast<int64_t>(pointCount);
}

bool ParseBlock(void* bytes, size_t size, DataView* view) {
  if (!bytes || size < kHeaderSize) return false;
  auto* header = static_cast<LineHeader*>(bytes);
  int kind = KindOf(header->pathKind);
  int lines = header->lineCount, points = header->pointCount;
  if (kind == 0 || lines < 1 || lines > kMaxLines || points < 0) return false;
  // A two-point kind never reads points, whatever its count says.
  if (kind == kTwoPoint) points = 0;
  int64_t need = BlockSize(lines, points);
  // A longer block is accepted; view->size then holds the bytes the counts need, not the length
  // passed in.
  if (static_cast<int64_t>(size) < need) return false;
  auto* base = static_cast<uint8_t*>(bytes);
  view->header = header;
  view->lines = reinterpret_cast<LineRecord*>(base + kHeaderSize);
  view->points = points ? reinterpret_cast<LongPt*>(base + kHeaderSize + kLineSize * lines) : nullptr;
  view->kind = kind;
  view->lineCount = lines;
  view->pointCount = points;
  view->size = static_cast<size_t>(need);
  return true;
}

namespace {

// Takes the first byte as the high one whatever the host's byte order, and needs no alignment:
// 0x00 0x03 gives 3.
uint16_t SwappedWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

bool CheckOldBlock(const void* bytes, size_t size, int* lineCount, int* pointCount) {
  if (!bytes || size < kOldHeaderSize) return false;
  const auto* p = static_cast<const uint8_t*>(bytes);
  // Without a version word the point count sits at 0, the path kind at 2 and the line count at 4.
  // The cast to int16_t keeps a negative count negative, so the test below can refuse it.
  int points = static_cast<int16_t>(SwappedWord(p + 0));
  int kind = KindOf(SwappedWord(p + 2));
  int lines = static_cast<int16_t>(SwappedWord(p + 4));
  if (kind == 0 || lines < 1 || lines > kMaxLines || points < 0) return false;
  if (kind == kTwoPoint) points = 0;
  int64_t need = static_cast<int64_t>(kOldHeaderSize) + static_cast<int64_t>(kOldLineSize) * lines + 8 * int64_t{points};
  if (static_cast<int64_t>(size) < need) return false;
  *lineCount = lines;
  *pointCount = points;
  return true;
}

void BuildDefaults(uint8_t* out) {
  auto* header = reinterpret_cast<LineHeader*>(out);
  header->version = kVersion;
  header->pointCount = 0;
  header->pathKind = kTwoPoint | kPathKindMark;
  header->lineCount = 2;
  header->equidistant = 1;
  header->identical = 1;
  header->endCaps = 0;
  header->startPoint = LongPt{0, 0};
  header->endPoint = LongPt{0, 0};
  static const uint16_t kBlack[3] = {0, 0, 0};
  static const uint16_t kWhite[3] = {65535, 65535, 65535};
  for (int i = 0; i < 2; ++i) {
    auto* line = reinterpret_cast<LineRecord*>(out + kHeaderSize + kLineSize * i);
    // Signed offsets +8 and -8: the pair is already in SortLines order, 16 apart.
    line->side = i == 0 ? 1 : 0;
    line->penPattern = 1;
    line->penWidth = kFixedOne;
    line->penHeight = kFixedOne;
    line->offset = 8 * kFixedOne;
    HostRgbWordsToColorEntry(kBlack, &line->foreColor);
    HostRgbWordsToColorEntry(kWhite, &line->backColor);
    std::memset(&line->dash, 0, sizeof line->dash);
  }
}

// Records with equal offsets may change places: offsets 1, 1, 2 swap the first record with the
// third. Drawing takes the first and last records as the outer edges of fills and caps, so this
// order decides where those run.
void SortLines(LineRecord* lines, int count) {
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (SignedOffset(lines[j]) > SignedOffset(lines[i])) std::swap(lines[i], lines[j]);
    }
  }
}

// In bounds from 100 to 200, v 150 becomes 0.5. The zero tests also keep a zero divisor away from
// the host's divide.
LongPt Normalise(const LongPt& p, const LongRect& b) {
  Fixed height = Sub(b.bottom, b.top), width = Sub(b.right, b.left);
  LongPt f;
  f.v = height == 0 ? 0 : HostFixedDivide(Sub(p.v, b.top), height);
  f.h = width == 0 ? 0 : HostFixedDivide(Sub(p.h, b.left), width);
  return f;
}

LongPt Restore(const LongPt& f, const LongRect& b) {
  return LongPt{Add(HostFixedMultiply(f.v, Sub(b.bottom, b.top)), b.top),
                Add(HostFixedMultiply(f.h, Sub(b.right, b.left)), b.left)};
}

void RestorePoints(LongPt* stored, int count, const LongRect& bounds, LongPt* out) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // Taken in 64 bits because two stored values can differ by more than 32 bits hold. The
      // previous point may itself have just been changed: h 100, 102, 104 becomes 100, 100, 104.
      int64_t d = static_cast<int64_t>(stored[i].h) - stored[i - 1].h;
      if (d > -3 && d < 3) stored[i].h = stored[i - 1].h;
    }
    out[i] = Restore(stored[i], bounds);
  }
}

namespace {

// Swap templates of the older layout, passed to HostSwapRecord as they are.
constexpr uint8_t kHeaderTemplate[] = {0x09, 0x06, 0x00, 0x00, 0x00, 0x07, 0x04, 0x00, 0x00, 0x00, 0x7F};
constexpr uint8_t kColorTemplate[] = {0x09, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x00, 0x04, 0x00, 0x05, 0x01, 0x00,
                                      0x18, 0x00, 0x0C, 0x1E, 0x00, 0x00, 0x00, 0x7F};
constexpr uint8_t kDashTemplate[] = {0x09, 0x01, 0x00, 0x00, 0x00, 0x07, 0x0E, 0x00, 0x00, 0x00, 0x7F};
constexpr uint8_t kPointTemplate[] = {0x02, 0x02, 0x00, 0x00, 0x00, 0x7F};

template <typename T>
T Read(const uint8_t* p) {
  // Copied bytewise because the older record's fields need not be aligned for T.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

uint32_t ConvertOlderLayout(const void* older, size_t size, size_t* newSize) {
  int lines = 0, points = 0;
  if (!CheckOldBlock(older, size, &lines, &points)) return 0;
  // Only the bytes the counts describe are copied; for a two-point kind that leaves out any points
  // stored after the lines.
  size_t oldSize = kOldHeaderSize + kOldLineSize * lines + 8 * static_cast<size_t>(points);
  size_t outSize = static_cast<size_t>(BlockSize(lines, points));
  // The swaps work on a copy in host memory, so the object's own bytes never change.
  HostHandle work = HostAllocHandle(static_cast<int32_t>(oldSize), kHandleRelocatable);
  if (!work) return 0;
  HostHandle out = HostAllocHandle(static_cast<int32_t>(outSize), kHandleRelocatable);
  if (!out) {
    HostFreeHandle(work);
    return 0;
  }
  auto* w = static_cast<uint8_t*>(HostLockHandle(work));
  auto* o = static_cast<uint8_t*>(HostLockHandle(out));
  std::memcpy(w, older, oldSize);
  std::memset(o, 0, outSize);
  HostSwapRecord(w, kHeaderTemplate);
  uint16_t version = kVersion;
  std::memcpy(o, &version, 2);
  // The version word followed by the 28 swapped bytes makes the 30-byte header.
  std::memcpy(o + 2, w, kOldHeaderSize);
  for (int i = 0; i < lines; ++i) {
    uint8_t* r = w + kOldHeaderSize + kOldLineSize * i;
    // Each field is swapped once, before the reads below; a second swap would undo the first.
    for (int off : {0, 2, 4, 168, 170, 172}) HostSwapWord(reinterpret_cast<uint16_t*>(r + off));
    HostSwapLong(reinterpret_cast<uint32_t*>(r + 6));
    HostSwapRecord(r + 10, kColorTemplate);
    HostSwapRecord(r + 56, kColorTemplate);
    HostSwapRecord(r + 110, kDashTemplate);
    LineRecord line{};
    line.side = Read<uint16_t>(r + 0);
    line.penPattern = Read<uint16_t>(r + 2);
    // The whole part and the fraction lie in separate words: 1 at offset 4 and 0x8000 at 172 make
    // 0x00018000, or 1.5. Shifting as uint32_t also works for a negative whole part.
    line.penWidth = static_cast<Fixed>(static_cast<uint32_t>(Read<int16_t>(r + 4)) << 16 | Read<uint16_t>(r + 172));
    line.offset = Read<Fixed>(r + 6);
    std::memcpy(&line.foreColor, r + 10, sizeof(ColorRecord));
    std::memcpy(&line.backColor, r + 56, sizeof(ColorRecord));
    std::memcpy(&line.dash, r + 110, sizeof(DashRecord));
    line.penHeight = static_cast<Fixed>(static_cast<uint32_t>(Read<int16_t>(r + 168)) << 16 | Read<uint16_t>(r + 170));
    // lastStart and lastEnd stay zero from the initialiser; bytes 102 to 109 of the older record
    // are not carried over.
    std::memcpy(o + kHeaderSize + kLineSize * i, &line, sizeof line);
  }
  uint8_t* from = w + kOldHeaderSize + kOldLineSize * lines;
  uint8_t* to = o + kHeaderSize + kLineSize * lines;
  for (int i = 0; i < points; ++i) {
    HostSwapRecord(from + 8 * i, kPointTemplate);
    std::memcpy(to + 8 * i, from + 8 * i, 8);
  }
  // Only the working copy is released; the new handle passes to the caller.
  HostFreeHandle(work);
  *newSize = outSize;
  return out;
}

void SpreadOffsets(LineRecord* lines, int count, Fixed distance) {
  if (count <= 0) return;
  // Half the bundle's height. Three lines at distance 4 give half 4 and p 8, 4, 0, so the offsets
  // are 4 above, 0 above and 4 below.
  const Fixed half = HostFixedMultiply(distance, static_cast<Fixed>(count - 1) << 16) >> 1;
  for (int i = 0; i < count; ++i) {
    const Fixed p = HostFixedMultiply(distance, static_cast<Fixed>(count - 1 - i) << 16);
    if (p >= half) {
      lines[i].side = 1;
      lines[i].offset = Sub(p, half);
    } else {
      lines[i].side = 0;
      lines[i].offset = Sub(half, p);
    }
  }
}

}  // namespace twinline
