// Wrap bitmap rows, the margin table and the slanted margin's line answer.
#include "wrap_core.h"

#include <algorithm>
#include <cstring>

#include "host/object.h"

namespace typespec {
namespace {

// Callers compare the result only with 0 and 0xFFFF, so the byte order has no effect on them.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

int LeadingOnes(uint8_t b) {
  int n = 0;
  for (int bit = 7; bit >= 0 && (b >> bit) & 1; --bit) ++n;
  return n;
}

int TrailingOnes(uint8_t b) {
  int n = 0;
  for (int bit = 0; bit < 8 && (b >> bit) & 1; ++bit) ++n;
  return n;
}

// Mirrors a byte so that one at the right edge can be compared as a number with one at the left
// edge.
uint8_t Reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

// One side of the covered-middle scan: walks from `from` towards `to` (step +1 or -1) while the
// side's flag allows: a byte that is not 0xFF after the covered run makes it 2, a covered byte met
// while it is 2 makes it 0 (a second obstacle lies on this side).
void Walk(const uint8_t* row, int32_t from, int32_t to, int step, int* flag) {
  for (int32_t j = from; *flag != 0; j += step) {
    if (step > 0 ? j > to : j < to) break;
    uint8_t b = row[j];
    if (*flag == 2) {
      if (b != 0) *flag = 0;
    } else if (b != 0xFF) {
      *flag = 2;
    }
  }
}

void FinalPass(uint8_t* row, int32_t c) {
  // State 0 is inside the covered run at the left edge, 1 is in the free run after it, and 2
  // covers everything to the row's end.
  int s = row[0] == 0 ? 1 : 0;
  for (int32_t i = 0; i < c; ++i) {
    if (s == 2) {
      row[i] = 0xFF;
    } else if (s == 0) {
      // The byte that ends the edge run picks the next state by its last pixel: 0xF0 leads to the
      // free run (1), while 0xF1 is covered again at its end and goes straight to filling (2).
      if (row[i] != 0xFF) s = 1 + (row[i] & 1);
    } else if (row[i] != 0) {
      row[i] = RightFill(row[i]);
      s = 2;
    }
  }
}

}  // namespace

uint8_t LeftFill(uint8_t b) {
  uint8_t out = b;
  for (int bit = 7; bit >= 0; --bit) {
    if ((b >> bit) & 1) break;
    out = static_cast<uint8_t>(out | (1 << bit));
  }
  return out;
}

uint8_t RightFill(uint8_t b) {
  uint8_t out = b;
  for (int bit = 0; bit < 8; ++bit) {
    if ((b >> bit) & 1) break;
    out = static_cast<uint8_t>(out | (1 << bit));
  }
  return out;
}

void CleanRow(uint8_t* row, int32_t c) {
  if (!row || c <= 0) return;
  int32_t half = c / 2;
  bool odd = c % 2 != 0;
  // An odd row needs its whole middle byte clear. An even one is judged by the single pixel left
  // of the centre, pixel 15 in a 4-byte row.
  bool middleFree = odd ? row[half] == 0 : (half == 0 || (row[half - 1] & 1) == 0);
  if (middleFree) {
    bool met = false;
    // Goes outward from the middle: the first byte with a covered pixel is filled towards the edge
    // (0x20 becomes 0xE0) and the bytes beyond it are covered whole.
    for (int32_t i = half - 1; i >= 0; --i) {
      if (met) {
        row[i] = 0xFF;
      } else if (row[i] != 0) {
        row[i] = LeftFill(row[i]);
        met = true;
      }
    }
    met = false;
    for (int32_t i = odd ? half + 1 : half; i < c; ++i) {
      if (met) {
        row[i] = 0xFF;
      } else if (row[i] != 0) {
        row[i] = RightFill(row[i]);
        met = true;
      }
    }
    return;
  }
  if ((row[0] & 0x80) && (row[c - 1] & 1)) {
    FinalPass(row, c);
    return;
  }
  int32_t l = 0, r = c - 1;
  int wl = 1, wr = 1;
  while (l < r) {
    if ((row[l] != 0 && wl) || (row[r] != 0 && wr)) {
      uint8_t e = Reversed(row[r]);
      // The larger value has its covered pixel nearer its own edge, so that side has the shorter
      // free run and is filled. 0x1F on the left against 0xF0 on the right (mirrored 0x0F) fills
      // the left; equal values fill the right.
      if (wr == 0 || (row[l] > e && wl != 0)) {
        row[l] = LeftFill(row[l]);
        Walk(row, l, r, +1, &wl);
        for (int32_t i = 0; i < l; ++i) row[i] = 0xFF;
        if (wl != 0) return;
      } else {
        row[r] = RightFill(row[r]);
        Walk(row, r, l, -1, &wr);
        for (int32_t i = r + 1; i < c; ++i) row[i] = 0xFF;
        if (wr != 0) return;
      }
      // One flag has just become 0 and is not set again, so this repeats at most twice before the
      // cursors move on.
      continue;  // the other side is looked at from the same cursors
    }
    ++l;
    --r;
  }
}

void CleanRows(const WrapBits& bm, int32_t top, int32_t bottom) {
  if (!bm.bits || bm.stride <= 0) return;
  top = std::max<int32_t>(top, 0);
  bottom = std::min(bottom, bm.height);
  // The row is cleaned over its full stride, padding included: a 40-pixel row of 8 bytes has its
  // middle at pixel 32, not 20.
  for (int32_t y = top; y < bottom; ++y) CleanRow(bm.bits + static_cast<size_t>(bm.stride) * y, bm.stride);
}

void RowRuns(const uint8_t* row, int32_t c, int32_t* left, int32_t* right) {
  // A fully covered row leaves the scans at the row's end: its runs are the whole row.
  int32_t run = 0, i = 0;
  while (i + 1 < c && Word(row + i) == 0xFFFF) {
    run += 16;
    i += 2;
  }
  // A set last bit in the first byte is taken to mean that the whole byte is covered, so the run
  // must start at the row's edge. 0xFF, 0xE0 adds 8 + 3 = 11.
  if (i + 1 < c) run += (row[i] & 1) ? 8 + LeadingOnes(row[i + 1]) : LeadingOnes(row[i]);
  *left = run;
  *right = -1;
  if (c < 2 || Word(row + c - 2) == 0) return;
  run = 0;
  int32_t j = c - 2;
  while (j >= 0 && Word(row + j) == 0xFFFF) {
    run += 16;
    j -= 2;
  }
  if (j >= 0) run += (row[j] & 1) ? 8 + TrailingOnes(row[j]) : TrailingOnes(row[j + 1]);
  *right = run;
}

HostHandle BuildMarginTable(const WrapBits& bm) {
  if (!bm.bits || bm.stride < 2 || bm.height <= 0) return 0;
  auto rowAt = [&](int32_t y) { return bm.bits + static_cast<size_t>(bm.stride) * y; };
  // Looks only at the outer 16 pixels of each end, so the rows should already be cleaned out to
  // their edges.
  auto hasMargin = [&](int32_t y) { return Word(rowAt(y)) != 0 || Word(rowAt(y) + bm.stride - 2) != 0; };
  int32_t first = 0;
  while (first < bm.height && !hasMargin(first)) ++first;
  if (first >= bm.height) return 0;
  int32_t end = bm.height;
  while (end > first && !hasMargin(end - 1)) --end;
  // Rounds up so that a short last band counts: rows 3 to 14 give (12 + 4) / 5 = 3 bands.
  int32_t bands = (end - first + kWrapBandRows - 1) / kWrapBandRows;
  if (bands > 0x7FFF) return 0;
  int32_t size = TextExtensionMarginSize(static_cast<int16_t>(bands));
  HostHandle h = HostAllocHandle(size, 2);
  if (!h || HostMemError() != 0) return 0;
  auto* block = static_cast<uint8_t*>(HostLockHandle(h));
  if (!block) return 0;
  std::memset(block, 0, static_cast<size_t>(size));
  TextExtension head{};
  head.flags = TXE_MARGIN_TABLE;
  head.signature = kTextUtilitiesSignature;
  head.bandRows = kWrapBandRows;
  head.firstRow = first << 16;
  head.endRow = end << 16;
  head.bandCount = static_cast<int16_t>(bands);
  head.slopeSign = 0;
  std::memcpy(block, &head, sizeof head);
  const int64_t w = bm.width;
  // The outer remainder turns 32 into 0 for widths that already fill their last 32 pixels; a width
  // of 40 gives 24.
  const int64_t pad = (32 - bm.width % 32) % 32;
  int64_t leftIndent = 0, usable = 0;
  int32_t band = -1;
  auto store = [&] {
    // The first row of the first band calls this before there is a band to write.
    if (band < 0) return;
    Fixed pair[2] = {static_cast<Fixed>(leftIndent), static_cast<Fixed>(usable)};
    std::memcpy(block + 20 + 8 * band, pair, sizeof pair);
  };
  for (int32_t y = first; y < end; ++y) {
    HostBusyTick();
    if ((y - first) % kWrapBandRows == 0) {
      store();
      ++band;
      leftIndent = 0;
      usable = w << 16;
    }
    int32_t left = 0, right = -1;
    RowRuns(rowAt(y), bm.stride, &left, &right);
    leftIndent = std::max<int64_t>(leftIndent, int64_t{left} << 16);
    // The right run includes the padding, so the padding is added to the width first: (40 + 24) -
    // 8 - 28 - 2 = 26. The left value is the band's widest so far, not just this row's.
    int64_t u = right >= 0 ? ((w + pad) << 16) - leftIndent - (int64_t{right} << 16) - (2 << 16)
                           : (w << 16) - leftIndent;
    // A fully covered row comes out negative and is stored as no room.
    usable = std::min(usable, std::max<int64_t>(u, 0));
  }
  // The loop stores a band only when the next one starts, so the last is written here.
  store();
  return h;
}

Fixed SlantLineShift(const uint8_t* block, uint8_t* lineBytes) {
  if (!block || !lineBytes) return 0;
  TextExtension head;
  std::memcpy(&head, block, sizeof head);
  TextLineQuestion line;
  std::memcpy(&line, lineBytes, sizeof line);
  int16_t at = static_cast<int16_t>(static_cast<uint32_t>(line.pos1) >> 16);
  if (head.flags & TXE_LINK) {
    const TextWrapRecord* link = HostGetTextWrapRecord(const_cast<uint8_t*>(block));
    // Leaves before anything is written, so the host's record and its answered flag stay as they
    // were.
    if (link && link->extent < at) return 0;
  }
  if (line.answered) *line.answered = 1;
  // In a slanted block firstRow holds the saved frame width and endRow the slope, not rows as in a
  // margin table.
  line.value18 = head.firstRow;
  line.flags |= 0x1;
  std::memcpy(lineBytes, &line, sizeof line);
  int64_t p = int64_t{line.pos0} + line.pos1;
  // A negative slope is measured up from the frame's bottom, which keeps the shift positive inside
  // the frame: at the top of a 100-unit frame with slope -1/4 it is -100 x -1/4 = 25, and at the
  // bottom 0.
  if (head.endRow < 0) p -= int64_t{line.frameBottom - line.frameTop} << 16;
  return HostFixedMultiply(static_cast<Fixed>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX)), head.endRow);
}

Fixed EdgeSlope(const LongPt& a, const LongPt& b, bool* ok) {
  *ok = b.v != a.v;
  if (!*ok) return 0;
  // Horizontal change per unit of depth; both differences run from a to b, so swapping the ends
  // keeps the sign.
  return HostFixedDivide(b.h - a.h, b.v - a.v);
}

bool CarriesWrap(int16_t text) {
  TextLayoutInfo info{};
  if (HostGetTextLayout(text, &info) != 0) return false;
  if (!(info.flags & TER_HAS_EXTENSION) || !info.extension) return false;
  uint16_t flags;
  std::memcpy(&flags, info.extension, sizeof flags);
  // A block that holds only a frame link does not count as a wrap.
  return (flags & (TXE_MARGIN_TABLE | TXE_SLANTED)) != 0;
}

WrapMenuState WrapMenuForSelection() {
  int16_t count = HostGetListItem(1, kListCount);
  int n = count;
  int texts = 0, wrapped = 0;
  // Above ten objects the selection is not examined: the preset counts enable Outside and Remove
  // Wrap and leave the other two off.
  if (n > 10) {
    n = 10;
    texts = 1;
    wrapped = 1;
  } else {
    for (int16_t i = 0; i < count; ++i) {
      int16_t o = HostGetListItem(1, i);
      ObjectHeader* h = HostGetObjectHeader(o);
      if (!h || h->kind != OBJ_TEXT) continue;
      ++texts;
      if (CarriesWrap(o)) ++wrapped;
    }
  }
  WrapMenuState st;
  st.inside = n == 2 && texts == 1;
  st.outside = n >= 2 && texts == 1;
  st.slant = n == 1 && texts == 1;
  st.remove = wrapped > 0;
  return st;
}

}  // namespace typespec
