// The contour follower: from the first black pixel, one step at a time in the direction kept, or
// the previous one, or the first black neighbour in the search order of the direction; every
// pixel taken is cleared, so the follow ends where no black neighbour is left.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shapehub/element_list.h"
#include "trace_core.h"

namespace tracer {
namespace {

// The pixel steps by direction code: right, right-up, up, right-down, down, left-up, left-down,
// left ("up" is the previous row in memory).
constexpr int kStepX[8] = {1, 1, 0, 1, 0, -1, -1, -1};
constexpr int kStepRow[8] = {0, -1, -1, 1, 1, -1, 1, 0};

// The directions tried after the current one, in order, by current direction.
constexpr int kSearch[8][8] = {
    {0, 3, 1, 4, 2, 6, 5, 7}, {1, 0, 2, 3, 5, 4, 7, 6}, {2, 1, 5, 0, 7, 3, 6, 4}, {3, 4, 0, 6, 1, 7, 2, 5},
    {4, 6, 3, 7, 0, 5, 1, 2}, {5, 2, 7, 1, 6, 0, 4, 3}, {6, 7, 4, 5, 3, 2, 0, 1}, {7, 5, 6, 2, 4, 1, 3, 0},
};

constexpr int kStartDirection = 0;
constexpr int kStartPrevious = 3;

struct Cursor {
  Bits* bits = nullptr;
  size_t byte = 0;  // the current pixel's byte
  uint8_t mask = 0; // and its bit
  // Where the pixel stands: left = -x, top = -row, right = width - x, bottom = height - row.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int direction = kStartDirection;
  int previous = kStartPrevious;
  int32_t points = 0;
  HostElementList* list = nullptr;
  int16_t command = kCurveCommand;
  bool full = false;  // the list could not grow: the follow ends
};

void PlaceAt(Cursor& c, int32_t x, int32_t row) {
  c.byte = static_cast<size_t>(row) * static_cast<size_t>(c.bits->stride) + (static_cast<uint32_t>(x) >> 3);
  c.mask = static_cast<uint8_t>(0x80u >> (x & 7));
  c.left = -x;
  c.top = -row;
  c.right = c.bits->width - x;
  c.bottom = c.bits->height - row;
}

// The pixel one step away in direction d, when it lies in the picture (a probe past an edge
// fails without looking) and is black.
bool Probe(const Cursor& c, int d) {
  const int sx = kStepX[d], sr = kStepRow[d];
  if (sx < 0 && c.left >= 0) return false;
  if (sx > 0 && c.right <= 1) return false;
  if (sr < 0 && c.top >= 0) return false;
  if (sr > 0 && c.bottom <= 1) return false;
  const int32_t x = -c.left + sx;
  const size_t byte = static_cast<size_t>(-c.top + sr) * static_cast<size_t>(c.bits->stride) +
                      (static_cast<uint32_t>(x) >> 3);
  return (c.bits->data[byte] & (0x80u >> (x & 7))) != 0;
}

void Move(Cursor& c, int d) { PlaceAt(c, -c.left + kStepX[d], -c.top + kStepRow[d]); }

LongPt PointAt(const Cursor& c) { return LongPt{static_cast<Fixed>(-c.top) * 65536, static_cast<Fixed>(-c.left) * 65536}; }

// Whether `mid` lies within half a pixel of the line from `a` to `b`, measured across the line's
// longer axis; a point equal to either end is on the line.
bool OnLine(const LongPt& a, const LongPt& mid, const LongPt& b) {
  if ((mid.h == a.h && mid.v == a.v) || (mid.h == b.h && mid.v == b.v)) return true;
  const int64_t dh = (int64_t{b.h} - a.h) >> 16, dv = (int64_t{b.v} - a.v) >> 16;
  const int64_t mh = (int64_t{mid.h} - a.h) >> 16, mv = (int64_t{mid.v} - a.v) >> 16;
  const int64_t major = std::max(std::llabs(dh), std::llabs(dv));
  if (major == 0) return false;
  // The cross product over the longer axis is the distance across it.
  return 2 * std::llabs(mh * dv - mv * dh) <= major;
}

void RecordPoint(Cursor& c) {
  c.bits->data[c.byte] &= static_cast<uint8_t>(~c.mask);
  const LongPt p = PointAt(c);
  ++c.points;
  const int32_t n = c.list->count;
  if (c.command == kPolygonCommand && n >= 2) {
    LongPt before{}, last{};
    ElementCall<HEL_GET>(c.list)(c.list, n - 1, &before);
    ElementCall<HEL_GET>(c.list)(c.list, n, &last);
    if (OnLine(before, last, p)) {
      ElementCall<HEL_PUT>(c.list)(c.list, n, &p);
      return;
    }
  }
  if (ElementCall<HEL_APPEND>(c.list)(c.list, &p) != 0) c.full = true;
}

bool StepContour(Cursor& c) {
  if (c.full) return false;
  if (c.command == kPolygonCommand && c.list->count >= kPolygonLimit) return false;
  if (c.command == kSmoothCommand && c.list->count >= kSmoothLimit) return false;
  int taken = -1;
  if (Probe(c, c.direction)) {
    taken = c.direction;
  } else if (c.previous != c.direction && Probe(c, c.previous)) {
    taken = c.previous;
    std::swap(c.direction, c.previous);
  } else {
    for (int k = 1; k < 8 && taken < 0; ++k) {
      const int d = kSearch[c.direction][k];
      if (d == c.previous || !Probe(c, d)) continue;
      taken = d;
      c.previous = c.direction;
      c.direction = d;
    }
  }
  if (taken < 0) return false;
  Move(c, taken);
  RecordPoint(c);
  return true;
}

}  // namespace

int32_t TraceOneContour(Bits& bits, HostHandle* out, int16_t command, size_t* scanFrom) {
  *out = 0;
  const size_t size = bits.Size();
  size_t at = scanFrom ? *scanFrom : 0;
  while (at < size && bits.data[at] == 0) ++at;
  if (scanFrom) *scanFrom = at;
  if (at >= size) return 0;
  HostElementList* list = NewHostElementList();
  if (!list) return -1;
  if (ElementCall<HEL_INIT>(list)(list, sizeof(LongPt), 1) != 0) {
    ElementCall<HEL_DESTROY>(list)(list);
    return -1;
  }
  ElementCall<HEL_GROWTH>(list)(list, 500);
  const uint8_t byte = bits.data[at];
  int bit = 0;
  while (!(byte & (0x80u >> bit))) ++bit;
  const auto row = static_cast<int32_t>(at / static_cast<size_t>(bits.stride));
  const auto x = static_cast<int32_t>(8 * (at % static_cast<size_t>(bits.stride)) + static_cast<size_t>(bit));

  Cursor c;
  c.bits = &bits;
  c.list = list;
  c.command = command;
  PlaceAt(c, x, row);
  RecordPoint(c);
  while (StepContour(c)) {
  }
  // And the other way from the start.
  ElementCall<HEL_REVERSE>(list)(list);
  PlaceAt(c, x, row);
  c.direction = kStartDirection;
  c.previous = kStartPrevious;
  while (StepContour(c)) {
  }

  // The answer counts the pixels followed; the handle holds the points kept of them. A list
  // that could not grow, or a handle that cannot be had, is a contour cut short: -1.
  int32_t followed = c.points;
  int32_t n = list->count;
  if (!c.full && n > 0) {
    LongPt first{}, last{};
    ElementCall<HEL_GET>(list)(list, 1, &first);
    ElementCall<HEL_GET>(list)(list, n, &last);
    if (HostCall598(&first, &last) != 0) {
      if (ElementCall<HEL_APPEND>(list)(list, &first) == 0) {
        ++n;
      } else {
        c.full = true;
      }
    }
  }
  if (c.full) {
    followed = -1;
  } else if (n > 0) {
    const int32_t bytes = static_cast<int32_t>(sizeof(PointList) + sizeof(LongPt) * static_cast<size_t>(n));
    HostHandle h = HostAllocHandle(bytes, 2);
    auto* points = h ? static_cast<PointList*>(HostLockHandle(h)) : nullptr;
    if (points) {
      points->count = n;
      for (int32_t i = 1; i <= n; ++i) ElementCall<HEL_GET>(list)(list, i, &points->At(i));
      *out = h;
    } else {
      if (h) HostFreeHandle(h);
      followed = -1;
    }
  } else {
    followed = 0;
  }
  ElementCall<HEL_DESTROY>(list)(list);
  return followed;
}

}  // namespace tracer
