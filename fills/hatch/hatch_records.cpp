/*
 * Turns flat hatch bytes into lines and back, bounds a fill record's segment count, and finds
 * where in its dash period a piece starts. Lines are sanitized both when read and when written, so
 * hatches with equal settings can be matched by comparing their bytes. The dash arithmetic widens
 * to 64 and 128 bits and saturates on the way back to Fixed.
 */
#include "hatch_records.h"

#include <cstring>

namespace hatch {

void ClearNameTail(ColorRecord* color) {
  if (color->nameLength > kColorNameMax) color->nameLength = kColorNameMax;
  std::memset(color->name + color->nameLength, 0, kColorNameMax - color->nameLength);
}

void SanitizeLine(HatchLine* line) {
  line->next = 0;
  ClearNameTail(&line->fore);
  ClearNameTail(&line->back);
  line->dash.count = static_cast<int16_t>(DashCount(line->dash));
}

std::vector<HatchLine> ReadFlat(const uint8_t* bytes, size_t size) {
  // Null bytes give no lines and a partial last record is dropped: 400 bytes hold two lines of
  // 180.
  std::vector<HatchLine> lines(bytes ? size / kFlatLineSize : 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::memcpy(&lines[i], bytes + i * kFlatLineSize, kFlatLineSize);
    SanitizeLine(&lines[i]);
  }
  return lines;
}

std::vector<uint8_t> WriteFlat(const std::vector<HatchLine>& lines) {
  std::vector<uint8_t> out(lines.size() * kFlatLineSize);
  for (size_t i = 0; i < lines.size(); ++i) {
    HatchLine l = lines[i];
    SanitizeLine(&l);
    std::memcpy(out.data() + i * kFlatLineSize, &l, kFlatLineSize);
  }
  return out;
}

int SegmentsHeld(const uint8_t* bytes, size_t size) {
  if (!bytes || size < kFillHeadSize) return 0;
  HatchFillHead head;
  std::memcpy(&head, bytes, sizeof head);
  if (head.count <= 0) return 0;
  // The size check above keeps this subtraction from wrapping. With 118 bytes, 40 follow the head,
  // so a count of 5 yields 2.
  size_t room = (size - kFillHeadSize) / sizeof(HatchSegment);
  return static_cast<int>(static_cast<size_t>(head.count) < room ? head.count : room);
}

namespace {

// The host's 16.16 rounding (nearest, halves away from zero), without saturation.
int64_t MulRound(int64_t a, int64_t b) {
  __int128 p = static_cast<__int128>(a) * b;
  bool neg = p < 0;
  if (neg) p = -p;
  // Rounding works on the magnitude, as a shift of a negative value would round down: -1.5 becomes
  // -2.
  __int128 q = (p + 32768) >> 16;
  return static_cast<int64_t>(neg ? -q : q);
}
int64_t DivRound(int64_t a, int64_t b) {
  if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
  __int128 n = static_cast<__int128>(a) * 65536;
  bool neg = (n < 0) != (b < 0);
  __int128 nn = n < 0 ? -n : n, d = b < 0 ? -static_cast<__int128>(b) : b;
  __int128 q = (nn + d / 2) / d;
  return static_cast<int64_t>(neg ? -q : q);
}
Fixed Sat(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<Fixed>(v); }

}  // namespace

LongPt ReducedPosition(const DashLaying& d, Fixed h, Fixed v) {
  if (d.ph == 0 && d.pv == 0) return {0, 0};
  if (d.ph == 0) {
    int64_t m = d.pv < 0 ? -static_cast<int64_t>(d.pv) : d.pv;
    int64_t r = static_cast<int64_t>(v) % m;
    // The remainder takes the sign of v, so a negative start moves up one period: -3 in a period
    // of 10 becomes 7.
    if (r < 0) r += m;
    return {Sat(r), 0};
  }
  if (d.pv == 0) {
    int64_t m = d.ph < 0 ? -static_cast<int64_t>(d.ph) : d.ph;
    int64_t r = static_cast<int64_t>(h) % m;
    if (r < 0) r += m;
    return {0, Sat(r)};
  }
  // u: the start projected on the dash direction. r * r + 1 is kept in 64 bits, so a steep
  // slope (r past about 181) no longer saturates; where it fits the host's rounding is the same.
  int64_t u = DivRound(static_cast<int64_t>(h) + MulRound(v, d.r), MulRound(d.r, d.r) + 65536);
  int64_t q = DivRound(Sat(u), d.ph);
  // The low 16 bits are the fraction of a period, also for negative q in two's complement: -0.25
  // is kept as 0.75. With ph = pv = 4 and a start of (5, 5), u is 5, q is 1.25 and the result is
  // (1, 1).
  Fixed f = static_cast<Fixed>(static_cast<uint16_t>(q & 0xFFFF));
  Fixed hp = Sat(MulRound(f, d.ph));
  Fixed vp = Sat(MulRound(d.r, hp));
  return {vp, hp};
}

}  // namespace hatch
