// Regions as span lists: construction from rectangles, ellipses and polygons, and the boolean
// combinations. A pixel (x, y) belongs to a shape when its centre (x + 0.5, y + 0.5) does.
#include <algorithm>
#include <cmath>
#include <functional>

#include "gdi_internal.h"
#include "polygon_scan.h"

namespace dxwin::detail {

using Spans = std::vector<std::pair<int, int>>;

namespace {

// In a region, rows[i] holds the spans of row top + i, each span half-open: {2, 6} covers pixels 2
// to 5. Spans in a row are sorted and disjoint, which the merges and Box rely on. Rows may be
// empty, so a region with rows can still have no pixels.
constexpr int kFirstRow = kFirstScanRow, kEndRow = kEndScanRow;

}  // namespace

// Corners may come in either order: (2, 5, 6, 3) gives top 3 and two rows of {2, 6}. Only rows are
// clipped to the band; columns are kept as given.
Region Region::FromRect(int l, int t, int r, int b, int bandTop, int bandBottom) {
  Region g;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // Keeping hi at or above lo gives std::clamp a valid range. A band that is empty or outside the
  // row space then makes t equal b, and the result is empty.
  const int lo = std::max(kFirstRow, bandTop), hi = std::max(lo, std::min(kEndRow, bandBottom));
  t = std::clamp(t, lo, hi);
  b = std::clamp(b, lo, hi);
  if (l == r || t == b) return g;
  g.top = t;
  g.rows.assign(size_t(b - t), Spans{{l, r}});
  return g;
}

Region Region::FromEllipse(int l, int t, int r, int b, int bandTop, int bandBottom) {
  Region g;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // The sizes are taken in double because r - l can overflow an int when the corners are far
  // apart.
  if (double(r) - l < 1 || double(b) - t < 1) return g;
  double cx = (double(l) + r) / 2.0, cy = (double(t) + b) / 2.0;
  double ax = (double(r) - l) / 2.0, ay = (double(b) - t) / 2.0;
  const int lo = std::max(kFirstRow, bandTop), hi = std::max(lo, std::min(kEndRow, bandBottom));
  int first = std::clamp(t, lo, hi), end = std::clamp(b, first, hi);
  if (first == end) return g;
  g.top = first;
  g.rows.resize(size_t(end - first));
  // Solves the ellipse for each row's centre line. In a 4 by 4 box at the origin, row 0 has dy =
  // -0.75 and dx about 1.32, which gives the span {1, 3}; row 1 gives {0, 4}.
  for (int y = first; y < end; ++y) {
    double dy = (y + 0.5 - cy) / ay;
    double q = 1.0 - dy * dy;
    if (q < 0) continue;
    double dx = ax * std::sqrt(q);
    double x0 = std::ceil(cx - dx - 0.5), x1 = std::floor(cx + dx - 0.5) + 1;
    // A row may hold no pixel centre: in a box two wide, rows near the ends have dx below 0.5 and
    // stay empty, so Trim is needed afterwards.
    if (x1 > x0) g.rows[size_t(y - first)].push_back({int(x0), int(x1)});
  }
  g.Trim();
  return g;
}

Region Region::FromPolygon(const std::vector<std::pair<double, double>>& pts, bool winding, int bandTop,
                           int bandBottom) {
  return FromPolygons({pts}, winding, bandTop, bandBottom);
}

Region Region::FromPolygons(const std::vector<std::vector<std::pair<double, double>>>& contours,
                            bool winding, int bandTop, int bandBottom) {
  Region g;
  ScanContours(contours, winding, bandTop, bandBottom, [&](int y, const Spans& spans) {
    if (g.rows.empty()) g.top = y;
    // The scan skips rows without spans, so the gap is padded to keep the index equal to y - top:
    // after row 3, row 6 first adds empty rows 4 and 5. This depends on rows arriving top to
    // bottom, as a lower y would cut rows off.
    g.rows.resize(size_t(y - g.top));
    g.rows.push_back(spans);
  });
  return g;
}

Region Region::FromPixels(std::vector<std::pair<int, int>> xy) {
  Region g;
  if (xy.empty()) return g;
  // Sort by row, then column.
  std::sort(xy.begin(), xy.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  g.top = xy.front().second;
  g.rows.resize(size_t(xy.back().second - g.top + 1));
  for (const auto& [x, y] : xy) {
    Spans& row = g.rows[size_t(y - g.top)];
    // Neighbours and duplicates both extend the last span: columns 4, 5, 5, 9 become {4, 6} and
    // {9, 10}. The sort above makes looking at the last span enough.
    if (!row.empty() && row.back().second >= x) {
      row.back().second = std::max(row.back().second, x + 1);
    } else {
      row.push_back({x, x + 1});
    }
  }
  return g;
}

bool Region::Empty() const {
  for (const auto& r : rows)
    if (!r.empty()) return false;
  return true;
}

RECT Region::Box() const {
  RECT box{0, 0, 0, 0};
  bool any = false;
  int l = 0, r = 0, t = 0, b = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].empty()) continue;
    int y = top + int(i);
    if (!any) {
      // The first row with pixels seeds the box; starting from zero would wrongly pull the origin
      // into it.
      l = rows[i].front().first;
      r = rows[i].back().second;
      t = y;
      any = true;
    }
    l = std::min(l, rows[i].front().first);
    r = std::max(r, rows[i].back().second);
    b = y + 1;
  }
  if (!any) return box;
  // The RECT's fields are 16-bit, so edges saturate instead of wrapping: a right edge of 40000 is
  // reported as 32767.
  auto c = [](int v) { return int16_t(std::clamp(v, -32768, 32767)); };
  box = RECT{c(l), c(t), c(r), c(b)};
  return box;
}

int Region::Complexity() const {
  if (Empty()) return NULLREGION;
  const Spans* first = nullptr;
  for (const auto& r : rows) {
    if (r.empty()) continue;
    if (r.size() != 1) return COMPLEXREGION;
    // A rectangle needs the same single span in each row that has pixels, so the first differing
    // row settles the answer.
    if (first && *first != r) return COMPLEXREGION;
    first = &r;
  }
  // Rows between the first and last non-empty rows must all be present for a rectangle.
  RECT b = Box();
  for (int y = b.top; y < b.bottom; ++y)
    if (!Row(y) || Row(y)->empty()) return COMPLEXREGION;
  return SIMPLEREGION;
}

bool Region::Contains(int x, int y) const {
  const Spans* r = Row(y);
  if (!r) return false;
  for (const auto& s : *r)
    if (x >= s.first && x < s.second) return true;
  return false;
}

void Region::Offset(int dx, int dy) {
  // Rows are stored relative to top, so a vertical move touches no row.
  top += dy;
  for (auto& r : rows)
    for (auto& s : r) {
      s.first += dx;
      s.second += dx;
    }
}

void Region::Trim() {
  size_t lead = 0;
  while (lead < rows.size() && rows[lead].empty()) ++lead;
  if (lead == rows.size()) {
    // A region without pixels ends with no rows and top 0, the form Combine recognises as empty.
    rows.clear();
    top = 0;
    return;
  }
  size_t tail = rows.size();
  while (tail > lead && rows[tail - 1].empty()) --tail;
  // The tail goes first, because erasing the leading rows would shift the index held in tail.
  rows.erase(rows.begin() + std::ptrdiff_t(tail), rows.end());
  rows.erase(rows.begin(), rows.begin() + std::ptrdiff_t(lead));
  top += int(lead);
}

namespace {

bool Op(bool a, bool b, int mode) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;
  }
}

// Merges two sorted span lists: O(n + m).
Spans CombineRow(const Spans* a, const Spans* b, int mode) {
  static const Spans kNone;
  // A null row, from outside a region's rows, counts as a row without spans.
  if (!a) a = &kNone;
  if (!b) b = &kNone;
  if (mode == RGN_AND || mode == RGN_OR) {
    // Both lists are sorted: one walk along both gives the spans of the general merge below
    // (touching or overlapping pieces joined).
    Spans out;
    size_t i = 0, j = 0;
    if (mode == RGN_AND) {
      while (i < a->size() && j < b->size()) {
        const int lo = std::max((*a)[i].first, (*b)[j].first), hi = std::min((*a)[i].second, (*b)[j].second);
        if (lo < hi) {
          if (!out.empty() && out.back().second >= lo) {
            out.back().second = std::max(out.back().second, hi);
          } else {
            out.push_back({lo, hi});
          }
        }
        // The span that ends first can meet nothing further, while the other may reach the next
        // one. With {0, 10} against {2, 4} and {6, 12}, the long span stays for both and gives {2,
        // 4} and {6, 10}.
        if ((*a)[i].second < (*b)[j].second) {
          ++i;
        } else {
          ++j;
        }
      }
      return out;
    }
    out.reserve(a->size() + b->size());
    while (i < a->size() || j < b->size()) {
      // Taking the span with the lower start keeps the output sorted, so each new span can only
      // join the last one or follow it.
      const bool fromA = j >= b->size() || (i < a->size() && (*a)[i].first <= (*b)[j].first);
      const std::pair<int, int>& s = fromA ? (*a)[i++] : (*b)[j++];
      if (s.second <= s.first) continue;
      if (!out.empty() && out.back().second >= s.first) {
        out.back().second = std::max(out.back().second, s.second);
      } else {
        out.push_back(s);
      }
    }
    return out;
  }
  // Every span end becomes a cut, and between two neighbouring cuts membership cannot change, so
  // testing the left cut decides the whole piece. XOR of {0, 10} and {4, 6} cuts at 0, 4, 6, 10
  // and keeps {0, 4} and {6, 10}.
  std::vector<int> edges;
  edges.reserve((a->size() + b->size()) * 2);
  for (const auto& s : *a) {
    edges.push_back(s.first);
    edges.push_back(s.second);
  }
  for (const auto& s : *b) {
    edges.push_back(s.first);
    edges.push_back(s.second);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  Spans out;
  size_t ia = 0, ib = 0;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    int x = edges[i];
    while (ia < a->size() && (*a)[ia].second <= x) ++ia;
    while (ib < b->size() && (*b)[ib].second <= x) ++ib;
    bool inA = ia < a->size() && (*a)[ia].first <= x;
    bool inB = ib < b->size() && (*b)[ib].first <= x;
    if (!Op(inA, inB, mode)) continue;
    // Pieces that touch are joined: XOR of {0, 4} and {4, 8} gives the single span {0, 8}.
    if (!out.empty() && out.back().second == x) {
      out.back().second = edges[i + 1];
    } else {
      out.push_back({x, edges[i + 1]});
    }
  }
  return out;
}

}  // namespace

Region Combine(const Region& a, const Region& b, int mode) {
  if (mode == RGN_COPY) return a;
  Region out;
  // The top of a region without rows says nothing about position, so it must not widen the row
  // range below.
  bool aEmpty = a.rows.empty(), bEmpty = b.rows.empty();
  if (aEmpty && bEmpty) return out;
  int t0, t1;
  if (aEmpty) {
    t0 = b.top;
    t1 = b.top + int(b.rows.size());
  } else if (bEmpty) {
    t0 = a.top;
    t1 = a.top + int(a.rows.size());
  } else {
    t0 = std::min(a.top, b.top);
    t1 = std::max(a.top + int(a.rows.size()), b.top + int(b.rows.size()));
  }
  // Only rows present in both can survive an AND: rows 0 to 9 with rows 8 to 19 leave just 8 and
  // 9. Regions that share no row give t1 <= t0 and an empty result.
  if (mode == RGN_AND && !aEmpty && !bEmpty) {
    t0 = std::max(a.top, b.top);
    t1 = std::min(a.top + int(a.rows.size()), b.top + int(b.rows.size()));
  }
  if (t1 <= t0) return out;
  out.top = t0;
  out.rows.resize(size_t(t1 - t0));
  for (int y = t0; y < t1; ++y) out.rows[size_t(y - t0)] = CombineRow(a.Row(y), b.Row(y), mode);
  out.Trim();
  return out;
}

// Compares pixels rather than storage, so extra empty rows or a different top on an empty region
// make no difference.
bool RegionsEqual(const Region& a, const Region& b) {
  Region x = Combine(a, b, RGN_XOR);
  return x.Empty();
}

}  // namespace dxwin::detail
