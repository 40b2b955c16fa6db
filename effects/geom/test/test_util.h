// Small helpers shared by the geometry tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "fake_host.h"
#include "geom/records.h"
#include "host/services.h"

namespace dx::geom {

inline bool operator==(const IntersectionEntry& a, const IntersectionEntry& b) {
  return a.tA == b.tA && a.segA == b.segA && a.tB == b.tB && a.segB == b.segB;
}

inline std::ostream& operator<<(std::ostream& os, const IntersectionEntry& e) {
  return os << "{tA " << e.tA << " segA " << e.segA << " tB " << e.tB << " segB " << e.segB
            << "}";
}

}  // namespace dx::geom

namespace dx::geom::testing {

// The crossings of a crossing-list handle (empty for 0).
inline std::vector<IntersectionEntry> Entries(Handle list) {
  std::vector<IntersectionEntry> out;
  if (list == 0) return out;
  const auto& block = fake::FakeHost::Current().Block(list);
  int32_t count = 0;
  std::memcpy(&count, block.data() + 4, 4);
  out.resize(static_cast<size_t>(count / 2));
  if (count > 0) std::memcpy(out.data(), block.data() + 8, out.size() * sizeof(IntersectionEntry));
  return out;
}

inline std::vector<LongPt> Points(Handle list) {
  const auto& block = fake::FakeHost::Current().Block(list);
  int32_t count = 0;
  std::memcpy(&count, block.data() + 4, 4);
  std::vector<LongPt> out(static_cast<size_t>(count));
  if (count > 0) std::memcpy(out.data(), block.data() + 8, out.size() * 8);
  return out;
}

// Fixed from whole units.
constexpr Fixed U(int32_t units) { return units * 65536; }
constexpr LongPt P(int32_t h, int32_t v) { return {U(v), U(h)}; }

// A point-list record on the stack: head plus points, as callers build them.
struct Record {
  explicit Record(const std::vector<LongPt>& pts) : bytes(8 + 8 * pts.size()) {
    const int32_t count = static_cast<int32_t>(pts.size());
    std::memcpy(bytes.data() + 4, &count, 4);
    if (!pts.empty()) std::memcpy(bytes.data() + 8, pts.data(), 8 * pts.size());
  }
  const PointList* get() const { return reinterpret_cast<const PointList*>(bytes.data()); }
  std::vector<uint8_t> bytes;
};

}  // namespace dx::geom::testing
