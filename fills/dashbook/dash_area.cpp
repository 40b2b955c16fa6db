// The dash manager's edit area without windows (see dash_area.h).
#include "dash_area.h"

#include <algorithm>

namespace dashbook {
namespace {

// Turns a dash record into pixel positions and turns clicks, drags and typed text back into edits.
// Lengths are Fixed and are summed in 64 bits; WholePixels rounds the sum, not each length, so
// rounding errors do not pile up along the line. HitTest lays the dash out again with LayOut, so
// it tests the positions that are painted. Nothing is kept here between calls: the caller owns the
// record, the area and the Drag that carries a removed pair from step to step.
constexpr Fixed kOne = kFixedOne;
constexpr Fixed kNewSkip = 16 * kOne;

// The record with its count clamped and widened to `n` (for sums over a pair that is out).
DashRecord WithCount(const DashRecord& d, int n) {
  DashRecord r = d;
  r.count = static_cast<int16_t>(std::clamp(n, 0, kDashMaxSegments));
  return r;
}

int BoundaryX(const DashRecord& d, const Area& a, int i) { return a.left + WholePixels(DashSum(d, i + 1)); }

int StartX(const DashRecord& d, const Area& a, int i) { return i <= 0 ? a.left : BoundaryX(d, a, i - 1); }

// With right at 400 and lengths 48, 16, 32, 16, the end of segment 0 has 64 pixels after it and
// may go to 400 - 16 - 64 = 320.
int LimitX(const DashRecord& d, const Area& a, int i) {
  int64_t after = DashPeriod(d) - DashSum(d, i + 1);
  return a.right - kEndReserve - WholePixels(after);
}

bool Inside(int x, int y, int left, int top, int width, int height) {
  return x >= left && x < left + width && y >= top && y < top + height;
}

}  // namespace

DashRecord NewDash() {
  DashRecord d{};
  d.count = 4;
  d.lengths[0] = 48 * kOne;
  d.lengths[1] = 16 * kOne;
  d.lengths[2] = 32 * kOne;
  d.lengths[3] = 16 * kOne;
  return d;
}

bool EndMarkerOffered(const DashRecord& d) { return DashCount(d) + 2 <= kDashMaxSegments; }

int WholePixels(int64_t fixedSum) {
  // The shift rounds down and bit 15 adds the half back: 2.5 gives 3 and -2.5 gives -2.
  int64_t whole = (fixedSum >> 16) + ((fixedSum & 0x8000) ? 1 : 0);
  return static_cast<int>(std::clamp<int64_t>(whole, -32768, 32767));
}

int NextRow(const Area& a, int row, bool* down) {
  // With top 0 and bottom 60, rows starting at 22 run 22, 34, 46, 34, 46: row 58 would pass the
  // bottom limit, and row 22 is not used again.
  if (*down) {
    if (row + 12 < a.bottom - kMarkerHeight) return row + 12;
    *down = false;
  }
  if (row - 12 > a.top + 22) return row - 12;
  *down = true;
  if (row + 12 < a.bottom - kMarkerHeight) return row + 12;
  return row;  // an area too low for a second row keeps every marker on one
}

Layout LayOut(const DashRecord& d, const Area& a) {
  Layout l;
  int n = DashCount(d);
  int row = a.top + 22;
  bool down = true;
  for (int i = 0; i < n; ++i) {
    l.x.push_back(BoundaryX(d, a, i));
    l.rows.push_back(row);
    row = NextRow(a, row, &down);
  }
  l.endRow = l.rows.empty() ? a.top + 22 : l.rows.back();
  l.endMarker = EndMarkerOffered(d);
  l.barTop = a.bottom - 1 - kBarHeight;
  l.barBottom = a.bottom - 1;
  return l;
}

int SegmentStart(const Layout& l, const Area& a, int i) {
  if (i <= 0 || l.x.empty()) return a.left;
  return l.x[static_cast<size_t>(std::min<int>(i, static_cast<int>(l.x.size())) - 1)];
}

int SegmentLimit(const DashRecord& d, const Area& a, int i) { return LimitX(d, a, i); }

Fixed SegmentMaximum(const DashRecord& d, const Area& a, int i) {
  int width = LimitX(d, a, i) - StartX(d, a, i);
  // Clamping before the shift keeps the result within a Fixed; a segment with no room gets 0.
  return static_cast<Fixed>(std::clamp(width, 0, 32767)) << 16;
}

Hit HitTest(const DashRecord& d, const Area& a, int x, int y) {
  Layout l = LayOut(d, a);
  Hit h;
  // Targets can overlap, so the order decides: the end marker, then boundary markers, then bar and
  // guide lines. Among equals the lower index wins.
  if (l.endMarker && Inside(x, y, a.right - kEndReserve, l.endRow, kMarkerWidth, kMarkerHeight)) {
    h.kind = HitKind::EndMarker;
    h.segment = DashCount(d);
    return h;
  }
  int n = static_cast<int>(l.x.size());
  for (int i = 0; i < n; ++i) {
    if (Inside(x, y, l.x[i] - 6, l.rows[i], 13, kMarkerHeight)) {
      h.kind = HitKind::Boundary;
      h.segment = i;
      // DragTo subtracts this offset, so a marker grabbed 4 pixels right of its line does not jump
      // when the drag starts.
      h.grabOffset = x - l.x[i];
      return h;
    }
  }
  for (int i = 0; i < n; ++i) {
    int start = SegmentStart(l, a, i);
    bool onBar = y >= l.barTop && y < l.barBottom && x >= start && x < l.x[i];
    bool onGuide = x >= l.x[i] - 1 && x <= l.x[i] + 1 && y >= a.top + kRulerBand && y < a.bottom;
    if (onBar || onGuide) {
      h.kind = HitKind::Segment;
      h.segment = i;
      return h;
    }
  }
  return h;
}

bool AddPair(DashRecord* d) {
  int n = DashCount(*d);
  if (n + 2 > kDashMaxSegments) return false;
  // The last skip: the last segment at an even position (1-based).
  int lastSkip = n % 2 == 0 ? n - 1 : n - 2;
  Fixed last = kNewSkip;
  if (lastSkip >= 0) last = d->lengths[lastSkip];  // copied, never bound: the record is packed
  Fixed skip = last > kOne ? last : kOne;
  d->count = static_cast<int16_t>(n);
  d->lengths[n] = kOne;
  d->lengths[n + 1] = skip;
  d->count = static_cast<int16_t>(n + 2);
  return true;
}

void DragTo(DashRecord* d, const Area& a, Drag* drag, int cursorX) {
  int n = drag->removed ? drag->shownCount : DashCount(*d);
  int i = drag->segment;
  if (i < 0 || i >= n) return;
  // The sums must include a pair that is out, or the limit would move as soon as the pair left and
  // the way back would be lost.
  DashRecord full = WithCount(*d, n);
  int target = cursorX - drag->grabOffset;
  int start = StartX(full, a, i), limit = LimitX(full, a, i);
  bool last = i == n - 1;
  if (last && n > 2 && target > limit) {
    // Past the limit the last pair leaves the working dash; its lengths stay for a way back.
    d->count = static_cast<int16_t>(n - 2);
    drag->removed = true;
    return;
  }
  if (drag->removed) {
    d->count = static_cast<int16_t>(n);
    drag->removed = false;
  }
  // The lower bound is applied last, so it wins when the limit lies left of start + 1.
  target = std::max(std::min(target, limit), start + 1);
  int now = BoundaryX(full, a, i);
  const Fixed old = d->lengths[i];  // a copy: the record is packed
  // Adding the pixel difference to the old length keeps its fraction: 10.25 moved 3 pixels right
  // becomes 13.25.
  int64_t length = static_cast<int64_t>(old > 0 ? old : 0) + (static_cast<int64_t>(target - now) << 16);
  // Half a unit is the least length because it still rounds to one pixel: 1.5 from start 0 shows
  // at 2, and dragged to 1 it becomes 0.5.
  d->lengths[i] = static_cast<Fixed>(std::clamp<int64_t>(length, kOne / 2, INT32_MAX));
}

bool FilterLengthText(std::string* text) {
  bool dot = false;
  int decimals = 0;
  for (char c : *text) {
    bool ok = false;
    if (c >= '0' && c <= '9') {
      ok = !dot || ++decimals <= 3;
    } else if (c == '.') {
      ok = !dot;
      dot = true;
    }
    if (!ok) {
      // One character goes per call, always the last: 12.3456 becomes 12.345. Returning at once
      // also ends the loop over the string just shortened.
      text->pop_back();
      return true;
    }
  }
  return false;
}

}  // namespace dashbook
