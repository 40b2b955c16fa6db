// A uniform grid over a set of boxes, to find the boxes that may meet a query box without
// testing every one. Candidates come out in ascending index order, so a search that visits them
// finds its crossings in the same order as a search over all boxes would.
#pragma once

#include <cstdint>
#include <vector>

#include "host/geometry.h"

namespace dx::geom {

class BoxGrid {
 public:
  // Boxes are kept by reference; they must outlive the grid.
  explicit BoxGrid(const std::vector<LongRect>& boxes);

  // Indices (0-based, ascending) of the boxes that meet `query` (overlap or touch).
  void Candidates(const LongRect& query, std::vector<int32_t>& out);

 private:
  void Build(int32_t cellsPerAxis);
  int32_t Column(int64_t h) const;
  int32_t Row(int64_t v) const;

  const std::vector<LongRect>& boxes_;
  bool linear_ = true;  // few boxes: every box is a candidate
  int64_t top_ = 0, left_ = 0, cellV_ = 1, cellH_ = 1;
  int32_t rows_ = 1, cols_ = 1;
  std::vector<int32_t> start_;  // cell c's box indices are entries_[start_[c] .. start_[c+1])
  std::vector<int32_t> entries_;
  std::vector<uint32_t> stamp_;  // de-duplicates boxes that sit in several cells
  uint32_t generation_ = 0;
};

// Overlap or touch, as the host's rectangle intersection decides it.
inline bool Meet(const LongRect& a, const LongRect& b) {
  return (a.bottom < b.bottom ? a.bottom : b.bottom) >= (a.top > b.top ? a.top : b.top) &&
         (a.right < b.right ? a.right : b.right) >= (a.left > b.left ? a.left : b.left);
}

}  // namespace dx::geom
