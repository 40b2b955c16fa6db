// Any bytes as a stroke: 6 bytes of settings, then 9-byte steps (a pressure byte and a point).
// The steps, the host's fit of the two edges and both outline forms must stay within their
// lists, whatever the points (the most negative and largest coordinates included).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_host.h"
#include "inkflow_core.h"

namespace {

// Fits a copy of the points as the tool does; the fitted points, or none when the fit failed.
std::vector<LongPt> Fit(const std::vector<LongPt>& points, int16_t tolerance) {
  const auto bytes = static_cast<int32_t>(sizeof(PointList) + sizeof(LongPt) * points.size());
  HostHandle h = HostAllocHandle(bytes, 2);
  if (!h) return {};
  auto* list = static_cast<PointList*>(HostLockHandle(h));
  list->count = static_cast<int32_t>(points.size());
  std::memcpy(list->Points(), points.data(), sizeof(LongPt) * points.size());
  HostFitCurves(&h, static_cast<Fixed>(tolerance) * 65536, 0, 1, 0, 140, 2, 5);
  std::vector<LongPt> out;
  if (HostMemError() == 0) {
    list = static_cast<PointList*>(HostLockHandle(h));
    if (list->count < 0 || list->count % 4 != 0) std::abort();
    if (static_cast<int64_t>(sizeof(PointList) + sizeof(LongPt) * static_cast<size_t>(list->count)) >
        HostGetHandleSize(h)) {
      std::abort();
    }
    out.assign(list->Points(), list->Points() + list->count);
  }
  HostFreeHandle(h);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartHost("fuzz_stroke");
  if (size < 6) return 0;
  inkflow::Settings settings;
  std::memcpy(&settings.maximum, data, 2);
  std::memcpy(&settings.minimum, data + 2, 2);
  std::memcpy(&settings.sensitivity, data + 4, 2);
  inkflow::StrokeState state;
  std::vector<LongPt> left, right;
  for (size_t at = 6; at + 9 <= size && left.size() < inkflow::kMaxPairs; at += 9) {
    state.pressure = inkflow::UsablePressure(static_cast<int8_t>(data[at]));
    LongPt next;
    std::memcpy(&next.v, data + at + 1, 4);
    std::memcpy(&next.h, data + at + 5, 4);
    inkflow::StepResult r;
    if (!inkflow::Step(state, settings, next, &r)) continue;
    left.push_back(r.left);
    right.push_back(r.right);
  }
  const auto n = static_cast<int32_t>(left.size());
  if (inkflow::PolygonOutline(left.data(), right.data(), n).size() != (n > 0 ? 2u * n + 1 : 0u)) std::abort();
  if (n == 0) return 0;
  const std::vector<LongPt> lc = Fit(left, static_cast<int16_t>(data[0] % 8));
  const std::vector<LongPt> rc = Fit(right, 3);
  const std::vector<LongPt> outline = inkflow::CurveOutline(lc.data(), static_cast<int32_t>(lc.size()), rc.data(),
                                                            static_cast<int32_t>(rc.size()));
  if (!outline.empty() && outline.size() != lc.size() + rc.size() + 8) std::abort();
  return 0;
}
