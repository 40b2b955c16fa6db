// Growable lists in host handles and the crossing-list helpers.
//
// The lists grow in fixed steps (16 units for crossing lists, 40 entries for parameter and point
// lists), as the combine and blend tools that read them expect. Every allocation and resize is
// followed by the host's memory test.
#include "geom/lists.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "host_calls.h"
#include "list_view.h"

namespace dx::geom {
namespace {

using namespace host;

constexpr int16_t kRelocatable = 2;

Handle Allocate(int32_t bytes, int16_t& error) {
  const Handle h = HostAllocHandle(bytes, kRelocatable);
  if (h == 0 || MemoryFailed()) {
    if (h != 0) HostFreeHandle(h);
    error = kErrorMemory;
    return 0;
  }
  std::memset(HostLockHandle(h), 0, 8);
  return h;
}

bool Resize(Handle& h, int64_t bytes, int16_t& error) {
  if (bytes > INT32_MAX) {
    error = kErrorMemory;
    return false;
  }
  Handle moved = h;
  HostReallocHandle(&moved, static_cast<int32_t>(bytes));
  if (MemoryFailed()) {
    error = kErrorMemory;
    return false;
  }
  h = moved;
  return true;
}

// Appends one 8-byte unit (or two) to a point-list style block, growing it by `step` units when
// the count reaches a non-zero multiple of the step.
bool AppendUnits(Handle& list, const void* units, int32_t n, int32_t step, int16_t& error) {
  int32_t count = static_cast<PointList*>(HostLockHandle(list))->count;
  if (count != 0 && count % step == 0) {
    if (!Resize(list, (static_cast<int64_t>(count) + step + 1) * 8, error)) return false;
  }
  auto* head = static_cast<PointList*>(HostLockHandle(list));
  std::memcpy(reinterpret_cast<uint8_t*>(head) + 8 + 8 * static_cast<int64_t>(count), units,
              8 * static_cast<size_t>(n));
  head->count = count + n;
  return true;
}

}  // namespace

int32_t UnitCount(Handle list) { return ViewList(list).count; }

Handle NewCrossingList(int16_t& error) { return Allocate(8 + 8 * kCrossingListStep, error); }

bool AppendCrossing(Handle& list, const IntersectionEntry& entry, int16_t& error) {
  return AppendUnits(list, &entry, 2, kCrossingListStep, error);
}

Handle NewParameterList(int16_t& error) {
  const Handle h = Allocate(4 + 4 * kParameterListStep, error);
  return h;
}

bool AppendParameter(Handle& list, Fract t, int16_t& error) {
  int32_t count = static_cast<ParameterListHead*>(HostLockHandle(list))->count;
  if (count != 0 && count % kParameterListStep == 0) {
    if (!Resize(list, (static_cast<int64_t>(count) + kParameterListStep + 1) * 4, error))
      return false;
  }
  auto* head = static_cast<ParameterListHead*>(HostLockHandle(list));
  std::memcpy(reinterpret_cast<uint8_t*>(head) + 4 + 4 * static_cast<int64_t>(count), &t, 4);
  head->count = count + 1;
  return true;
}

Handle NewPointList(int16_t& error) { return Allocate(8 + 8 * kPointListStep, error); }

bool AppendPoint(Handle& list, const LongPt& p, int16_t& error) {
  return AppendUnits(list, &p, 1, kPointListStep, error);
}

bool AppendList(Handle& dst, Handle src, int16_t& error) {
  const ListView s = ViewList(src);
  if (dst == 0) {
    dst = Allocate(8, error);
    if (dst == 0) return false;
  }
  const int32_t nd = ViewList(dst).count;
  if (!Resize(dst, 8 + 8 * (static_cast<int64_t>(nd) + s.count), error)) return false;
  // Both blocks may have moved: lock again after the resize.
  const ListView d = ViewList(dst);
  const ListView s2 = ViewList(src);
  std::memcpy(d.Points() + nd, s2.Points(), 8 * static_cast<size_t>(s2.count));
  d.head->count = nd + s2.count;
  return true;
}

bool PrependList(Handle& dst, Handle src, bool dropLast, int16_t& error) {
  int32_t ns = ViewList(src).count;
  if (dropLast && ns > 0) --ns;
  const int32_t nd = ViewList(dst).count;
  if (!Resize(dst, 8 + 8 * (static_cast<int64_t>(nd) + ns), error)) return false;
  const ListView d = ViewList(dst);
  const ListView s = ViewList(src);
  std::memmove(d.Points() + ns, d.Points(), 8 * static_cast<size_t>(nd));
  std::memcpy(d.Points(), s.Points(), 8 * static_cast<size_t>(ns));
  d.head->count = nd + ns;
  return true;
}

void SortByA(IntersectionEntry* e, int32_t count) {
  // When no two tA are equal every correct sort gives the same order, so a fast sort is used for
  // long lists; with ties the order is the one the swapping selection sort leaves (it is not
  // stable), so that sort itself runs. O(n^2) on short lists or lists with ties.
  if (count > 32) {
    std::vector<Fract> keys(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) keys[static_cast<size_t>(i)] = e[i].tA;
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) == keys.end()) {
      std::sort(e, e + count, [](const IntersectionEntry& x, const IntersectionEntry& y) {
        return x.tA < y.tA;
      });
      return;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) {
      if (e[j].tA < e[i].tA) std::swap(e[i], e[j]);
    }
  }
}

void SortByA(Handle list) {
  const ListView v = ViewList(list);
  if (v.head == nullptr) return;
  SortByA(v.Entries(), v.Crossings());
}

uint8_t HasCoincidentCrossings(Handle list) {
  const ListView v = ViewList(list);
  const int32_t n = v.Crossings();
  if (n < 2) return 0;
  const IntersectionEntry* e = v.Entries();
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (e[i].tA == e[i + 1].tA && e[i].segA == e[i + 1].segA) return 1;
  }
  // Any two equal B halves: sorted, equal ones are neighbours. O(n log n).
  std::vector<std::pair<int32_t, int32_t>> b(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) b[static_cast<size_t>(i)] = {e[i].segB, e[i].tB};
  std::sort(b.begin(), b.end());
  return std::adjacent_find(b.begin(), b.end()) != b.end();
}

void MakeParametersRelative(Handle list) {
  const ListView v = ViewList(list);
  IntersectionEntry* e = v.Entries();
  const int32_t n = v.Crossings();
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (e[i].segA != e[i + 1].segA) continue;
    // A following crossing at the segment's start leaves nothing to divide by: the earlier one
    // (sorted, so also at 0) stays at the start.
    if (e[i + 1].tA == 0) continue;
    e[i].tA = HostFractDivide(e[i].tA, e[i + 1].tA);
  }
}

}  // namespace dx::geom
