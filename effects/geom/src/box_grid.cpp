// Uniform grid of boxes. About one cell per box on each axis' square root; a set whose boxes
// span many cells (long edges) is rebuilt coarser until the grid holds at most 8 entries per
// box, so building stays O(n) and a query costs the cells it covers plus the boxes found there.
#include "box_grid.h"

#include <algorithm>
#include <cmath>

namespace dx::geom {
namespace {

constexpr size_t kLinearBelow = 24;

}  // namespace

BoxGrid::BoxGrid(const std::vector<LongRect>& boxes) : boxes_(boxes) {
  if (boxes_.size() < kLinearBelow) return;
  linear_ = false;
  stamp_.assign(boxes_.size(), 0);
  int32_t cells = static_cast<int32_t>(std::sqrt(static_cast<double>(boxes_.size())));
  cells = std::clamp(cells, 1, 2048);
  Build(cells);
}

int32_t BoxGrid::Column(int64_t h) const {
  const int64_t c = (h - left_) / cellH_;
  return static_cast<int32_t>(std::clamp<int64_t>(c, 0, cols_ - 1));
}

int32_t BoxGrid::Row(int64_t v) const {
  const int64_t r = (v - top_) / cellV_;
  return static_cast<int32_t>(std::clamp<int64_t>(r, 0, rows_ - 1));
}

void BoxGrid::Build(int32_t cellsPerAxis) {
  int64_t top = INT64_MAX, left = INT64_MAX, bottom = INT64_MIN, right = INT64_MIN;
  for (const LongRect& b : boxes_) {
    top = std::min<int64_t>(top, std::min(b.top, b.bottom));
    left = std::min<int64_t>(left, std::min(b.left, b.right));
    bottom = std::max<int64_t>(bottom, std::max(b.top, b.bottom));
    right = std::max<int64_t>(right, std::max(b.left, b.right));
  }
  const size_t budget = 8 * boxes_.size() + 64;
  for (int32_t n = cellsPerAxis;; n = std::max(1, n / 2)) {
    rows_ = cols_ = n;
    top_ = top;
    left_ = left;
    cellV_ = std::max<int64_t>(1, (bottom - top) / n + 1);
    cellH_ = std::max<int64_t>(1, (right - left) / n + 1);
    size_t total = 0;
    for (const LongRect& b : boxes_) {
      if (b.top > b.bottom || b.left > b.right) continue;  // an inverted box meets nothing
      total += static_cast<size_t>(Row(b.bottom) - Row(b.top) + 1) *
               static_cast<size_t>(Column(b.right) - Column(b.left) + 1);
    }
    if (total <= budget || n == 1) break;
  }
  const size_t cells = static_cast<size_t>(rows_) * static_cast<size_t>(cols_);
  start_.assign(cells + 1, 0);
  for (const LongRect& b : boxes_) {
    if (b.top > b.bottom || b.left > b.right) continue;
    for (int32_t r = Row(b.top); r <= Row(b.bottom); ++r)
      for (int32_t c = Column(b.left); c <= Column(b.right); ++c)
        ++start_[static_cast<size_t>(r) * cols_ + c + 1];
  }
  for (size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
  entries_.assign(static_cast<size_t>(start_[cells]), 0);
  std::vector<int32_t> fill(start_.begin(), start_.end() - 1);
  for (size_t i = 0; i < boxes_.size(); ++i) {
    const LongRect& b = boxes_[i];
    if (b.top > b.bottom || b.left > b.right) continue;
    for (int32_t r = Row(b.top); r <= Row(b.bottom); ++r)
      for (int32_t c = Column(b.left); c <= Column(b.right); ++c)
        entries_[static_cast<size_t>(fill[static_cast<size_t>(r) * cols_ + c]++)] =
            static_cast<int32_t>(i);
  }
}

void BoxGrid::Candidates(const LongRect& query, std::vector<int32_t>& out) {
  out.clear();
  if (linear_) {
    for (size_t i = 0; i < boxes_.size(); ++i)
      if (Meet(query, boxes_[i])) out.push_back(static_cast<int32_t>(i));
    return;
  }
  if (query.top > query.bottom || query.left > query.right) return;
  if (++generation_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    generation_ = 1;
  }
  const int32_t r0 = Row(query.top), r1 = Row(query.bottom);
  const int32_t c0 = Column(query.left), c1 = Column(query.right);
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) {
      const size_t cell = static_cast<size_t>(r) * cols_ + c;
      for (int32_t k = start_[cell]; k < start_[cell + 1]; ++k) {
        const int32_t i = entries_[static_cast<size_t>(k)];
        if (stamp_[static_cast<size_t>(i)] == generation_) continue;
        stamp_[static_cast<size_t>(i)] = generation_;
        if (Meet(query, boxes_[static_cast<size_t>(i)])) out.push_back(i);
      }
    }
  }
  std::sort(out.begin(), out.end());
}

}  // namespace dx::geom
