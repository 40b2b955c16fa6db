#include "reference.h"

#include <utility>

#include "fake_host.h"
#include "geom/crossings.h"
#include "geom/lists.h"
#include "geom/segments.h"
#include "host/services.h"

namespace dx::geom::reference {

void SelectionSortByA(std::vector<IntersectionEntry>& e) {
  for (size_t i = 0; i < e.size(); ++i)
    for (size_t j = i + 1; j < e.size(); ++j)
      if (e[j].tA < e[i].tA) std::swap(e[i], e[j]);
}

std::vector<IntersectionEntry> PolygonCrossings(const std::vector<LongPt>& a,
                                                const std::vector<LongPt>& b, int16_t& error) {
  std::vector<IntersectionEntry> result;
  const int32_t na = static_cast<int32_t>(a.size()), nb = static_cast<int32_t>(b.size());
  for (int32_t i = 1; i <= na - 1; ++i) {
    std::vector<IntersectionEntry> segment;
    LongRect boxA;
    SegmentBox(&a[static_cast<size_t>(i - 1)], &boxA);
    for (int32_t j = 1; j <= nb - 1; ++j) {
      LongRect boxB;
      SegmentBox(&b[static_cast<size_t>(j - 1)], &boxB);
      if (!BoxesMeet(&boxA, &boxB)) continue;
      Fract t[2];
      IntersectSegments(&a[static_cast<size_t>(i - 1)], &b[static_cast<size_t>(j - 1)], t, error);
      if (t[0] >= 0 && t[0] < kParamOne && t[1] >= 0 && t[1] < kParamOne)
        segment.push_back({t[0], i, t[1], j});
    }
    SelectionSortByA(segment);
    result.insert(result.end(), segment.begin(), segment.end());
  }
  return result;
}

namespace {

void Flatten(const LongPt* cubic, std::vector<LongPt>& pts, std::vector<Fract>& params) {
  int16_t error = 0;
  Handle hp = NewPointList(error);
  Handle ht = NewParameterList(error);
  FlattenCubic(cubic, hp, ht, error);
  auto& host = fake::FakeHost::Current();
  const auto* head = reinterpret_cast<const PointList*>(host.Block(hp).data());
  pts.assign(head->Points(), head->Points() + head->count);
  const auto* pb = reinterpret_cast<const int32_t*>(host.Block(ht).data());
  params.assign(pb + 1, pb + 1 + pb[0]);
  HostFreeHandle(hp);
  HostFreeHandle(ht);
}

LongRect ControlBox(const LongPt* c) {
  LongRect box;
  SegmentBox(c, &box);
  HostExtendLongRect(&box, &c[2]);
  HostExtendLongRect(&box, &c[3]);
  return box;
}

}  // namespace

std::vector<IntersectionEntry> CurveCrossings(const std::vector<LongPt>& a,
                                              const std::vector<LongPt>& b, int16_t& error) {
  std::vector<IntersectionEntry> result;
  const int32_t na = static_cast<int32_t>(a.size()), nb = static_cast<int32_t>(b.size());
  for (int32_t s = 1; s + 3 <= na; s += 4) {
    std::vector<IntersectionEntry> cubic;
    const LongRect boxA = ControlBox(&a[static_cast<size_t>(s - 1)]);
    for (int32_t k = 1; k + 3 <= nb; k += 4) {
      const LongRect boxB = ControlBox(&b[static_cast<size_t>(k - 1)]);
      if (!BoxesMeet(&boxA, &boxB)) continue;
      std::vector<LongPt> pa, pb;
      std::vector<Fract> ta, tb;
      Flatten(&a[static_cast<size_t>(s - 1)], pa, ta);
      Flatten(&b[static_cast<size_t>(k - 1)], pb, tb);
      for (const IntersectionEntry& e : PolygonCrossings(pa, pb, error)) {
        const Fract a0 = ta[static_cast<size_t>(e.segA - 1)], a1 = ta[static_cast<size_t>(e.segA)];
        const Fract b0 = tb[static_cast<size_t>(e.segB - 1)], b1 = tb[static_cast<size_t>(e.segB)];
        cubic.push_back({a0 + HostFractMultiply(a1 - a0, e.tA), s,
                         b0 + HostFractMultiply(b1 - b0, e.tB), k});
      }
    }
    SelectionSortByA(cubic);
    result.insert(result.end(), cubic.begin(), cubic.end());
  }
  return result;
}

}  // namespace dx::geom::reference
