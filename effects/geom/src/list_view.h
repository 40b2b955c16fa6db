// Reading a point-list style block (8-byte head, count at +4, 8-byte units from +8) from a host
// handle without trusting its count beyond the block's size.
#pragma once

#include "geom/records.h"
#include "host_calls.h"

namespace dx::geom {

struct ListView {
  PointList* head = nullptr;
  int32_t count = 0;  // units really present: min(head->count, what the block holds), >= 0

  LongPt* Points() const { return head->Points(); }
  IntersectionEntry* Entries() const { return reinterpret_cast<IntersectionEntry*>(head + 1); }
  int32_t Crossings() const { return count / 2; }
};

inline ListView ViewList(Handle h) {
  ListView view;
  if (h == 0) return view;
  const int32_t size = ::HostGetHandleSize(h);
  if (size < static_cast<int32_t>(sizeof(PointList))) return view;
  view.head = static_cast<PointList*>(::HostLockHandle(h));
  if (view.head == nullptr) return view;
  const int32_t room = (size - 8) / 8;
  const int32_t claimed = view.head->count;
  view.count = claimed < 0 ? 0 : (claimed < room ? claimed : room);
  return view;
}

}  // namespace dx::geom
