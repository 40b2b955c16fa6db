#include "geom/closure.h"

#include <cstdlib>

#include "list_view.h"

namespace dx::geom {

void SnapPathClosure(Handle list) {
  const ListView view = ViewList(list);
  const int32_t n = view.count;
  if (n < 2) return;
  const LongPt first = view.head->At(1);
  const LongPt last = view.head->At(n);
  const int64_t dv = static_cast<int64_t>(last.v) - first.v, dh = static_cast<int64_t>(last.h) - first.h;
  if (std::llabs(dv) <= kSnapDistance && std::llabs(dh) <= kSnapDistance) view.head->At(n) = first;
}

void JoinCubicSegments(Handle list) {
  const ListView view = ViewList(list);
  for (int32_t k = 4; k < view.count; k += 4) view.head->At(k + 1) = view.head->At(k);
}

}  // namespace dx::geom
