// Private to the GDI: the scan conversion of polygons row by row, shared by regions and the
// polygon fills that paint as they scan.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace dxwin::detail {

// The rows a region may hold: the 16-bit coordinate space of the system's drawing calls. A
// shape reaching past it (a hostile coordinate, a huge scale) keeps only the part inside, so a
// region never costs more than this many rows.
constexpr int kFirstScanRow = -32768, kEndScanRow = 32768;

// Scan conversion of any number of closed contours over the rows [bandTop, bandBottom) (within
// the 16-bit row space): edges sorted by their first row enter an active list as the scan
// reaches them and leave it past their last, so each row costs only the edges that cross it.
// A pixel is inside when its centre is: a centre on an edge belongs to the side to its right
// (or below), so polygons that share an edge never share a pixel along it and leave none out.
// `emit(y, spans)` gets each row that has spans, top to bottom, with its spans sorted and
// disjoint. A template, so that painting each row as it is made costs no call through a
// pointer (a gradient's rings make a few short spans on each of hundreds of thousands of rows).
template <typename Emit>
void ScanContours(const std::vector<std::vector<std::pair<double, double>>>& contours, bool winding, int bandTop,
                  int bandBottom, Emit&& emit) {
  struct Edge {
    double x0, y0, x1, y1;  // the upper end, then the lower
    int dir;
  };
  std::vector<Edge> edges;
  size_t total = 0;
  for (const auto& pts : contours) total += pts.size();
  edges.reserve(total);
  double minY = 0, maxY = 0;
  for (const auto& pts : contours) {
    if (pts.size() < 3) continue;
    for (size_t i = 0; i < pts.size(); ++i) {
      auto a = pts[i], b = pts[(i + 1) % pts.size()];
      if (a.second == b.second || !std::isfinite(a.first + a.second + b.first + b.second)) continue;
      int dir = a.second < b.second ? 1 : -1;
      if (dir < 0) std::swap(a, b);
      if (edges.empty()) minY = a.second, maxY = b.second;
      minY = std::min(minY, a.second);
      maxY = std::max(maxY, b.second);
      edges.push_back({a.first, a.second, b.first, b.second, dir});
    }
  }
  if (edges.empty()) return;
  const int lo = std::max({kFirstScanRow, bandTop}), hi = std::min({kEndScanRow, bandBottom});
  const int y0 = int(std::clamp(std::floor(minY), double(lo), double(std::max(lo, hi))));
  const int y1 = int(std::clamp(std::ceil(maxY), double(y0), double(std::max(lo, hi))));
  if (y1 <= y0) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  std::vector<const Edge*> active;
  std::vector<std::pair<double, int>> cross;
  std::vector<std::pair<int, int>> row;
  size_t next = 0;
  for (int y = y0; y < y1; ++y) {
    const double sy = y + 0.5;
    while (next < edges.size() && edges[next].y0 <= sy) active.push_back(&edges[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge* e) { return sy >= e->y1; }),
                 active.end());
    cross.clear();
    for (const Edge* e : active) cross.push_back({e->x0 + (sy - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0), e->dir});
    // Most rows cross a handful of edges: sorted in place by insertion, the same order as a
    // general sort gives (the crossings are finite pairs, ordered wholly).
    if (cross.size() <= 16) {
      for (size_t i = 1; i < cross.size(); ++i) {
        const std::pair<double, int> c = cross[i];
        size_t j = i;
        for (; j > 0 && c < cross[j - 1]; --j) cross[j] = cross[j - 1];
        cross[j] = c;
      }
    } else {
      std::sort(cross.begin(), cross.end());
    }
    row.clear();
    int wind = 0;
    for (size_t i = 0; i + 1 < cross.size(); ++i) {
      wind += cross[i].second;
      bool inside = winding ? wind != 0 : (i % 2 == 0);
      if (!inside) continue;
      double fa = std::ceil(cross[i].first - 0.5), fb = std::ceil(cross[i + 1].first - 0.5);
      int xa = int(std::clamp(fa, -2147483648.0, 2147483647.0));
      int xb = int(std::clamp(fb, -2147483648.0, 2147483647.0));
      if (xb <= xa) continue;
      if (!row.empty() && row.back().second >= xa) {
        row.back().second = std::max(row.back().second, xb);
      } else {
        row.push_back({xa, xb});
      }
    }
    if (!row.empty()) emit(y, row);
  }
}

}  // namespace dxwin::detail
