// Regions as span lists: construction from rectangles, ellipses and polygons, and the boolean
// combinations. A pixel (x, y) belongs to a shape when its centre (x + 0.5, y + 0.5) does.
#include <algorithm>
#include <cmath>

#include "gdi_internal.h"

namespace dxwin::detail {

using Spans = std::vector<std::pair<int, int>>;

Region Region::FromRect(int l, int t, int r, int b) {
  Region g;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (l == r || t == b) return g;
  g.top = t;
  g.rows.assign(size_t(b - t), Spans{{l, r}});
  return g;
}

Region Region::FromEllipse(int l, int t, int r, int b) {
  Region g;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (r - l < 1 || b - t < 1) return g;
  double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
  double ax = (r - l) / 2.0, ay = (b - t) / 2.0;
  g.top = t;
  g.rows.resize(size_t(b - t));
  for (int y = t; y < b; ++y) {
    double dy = (y + 0.5 - cy) / ay;
    double q = 1.0 - dy * dy;
    if (q < 0) continue;
    double dx = ax * std::sqrt(q);
    int x0 = int(std::ceil(cx - dx - 0.5));
    int x1 = int(std::floor(cx + dx - 0.5)) + 1;
    if (x1 > x0) g.rows[size_t(y - t)].push_back({x0, x1});
  }
  g.Trim();
  return g;
}

Region Region::FromPolygon(const std::vector<std::pair<double, double>>& pts, bool winding) {
  return FromPolygons({pts}, winding);
}

// Scan conversion of any number of closed contours: O(rows x edges).
Region Region::FromPolygons(const std::vector<std::vector<std::pair<double, double>>>& contours,
                            bool winding) {
  Region g;
  bool any = false;
  double minY = 0, maxY = 0;
  for (const auto& c : contours)
    for (const auto& p : c) {
      if (!any) {
        minY = maxY = p.second;
        any = true;
      }
      minY = std::min(minY, p.second);
      maxY = std::max(maxY, p.second);
    }
  if (!any) return g;
  int y0 = int(std::floor(minY)), y1 = int(std::ceil(maxY));
  g.top = y0;
  g.rows.resize(size_t(std::max(0, y1 - y0)));
  std::vector<std::pair<double, int>> cross;
  for (int y = y0; y < y1; ++y) {
    double sy = y + 0.5;
    cross.clear();
    for (const auto& pts : contours) {
      if (pts.size() < 3) continue;
      for (size_t i = 0; i < pts.size(); ++i) {
        auto a = pts[i], b = pts[(i + 1) % pts.size()];
        if (a.second == b.second) continue;
        int dir = a.second < b.second ? 1 : -1;
        if (dir < 0) std::swap(a, b);
        if (sy < a.second || sy >= b.second) continue;
        double x = a.first + (sy - a.second) * (b.first - a.first) / (b.second - a.second);
        cross.push_back({x, dir});
      }
    }
    std::sort(cross.begin(), cross.end());
    Spans& row = g.rows[size_t(y - y0)];
    int wind = 0;
    for (size_t i = 0; i + 1 < cross.size(); ++i) {
      wind += cross[i].second;
      bool inside = winding ? wind != 0 : (i % 2 == 0);
      if (!inside) continue;
      int xa = int(std::ceil(cross[i].first - 0.5));
      int xb = int(std::ceil(cross[i + 1].first - 0.5));
      if (xb <= xa) continue;
      if (!row.empty() && row.back().second >= xa) {
        row.back().second = std::max(row.back().second, xb);
      } else {
        row.push_back({xa, xb});
      }
    }
  }
  g.Trim();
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
    rows.clear();
    top = 0;
    return;
  }
  size_t tail = rows.size();
  while (tail > lead && rows[tail - 1].empty()) --tail;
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
  if (!a) a = &kNone;
  if (!b) b = &kNone;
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

bool RegionsEqual(const Region& a, const Region& b) {
  Region x = Combine(a, b, RGN_XOR);
  return x.Empty();
}

}  // namespace dxwin::detail
