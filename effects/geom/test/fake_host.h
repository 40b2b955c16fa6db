// A host that implements just the services the geometry engines call, for their tests and
// benchmarks. Each service's semantics are written next to its implementation (fake_host.cpp)
// and in docs/effects-geometry.md, so that the real host can take them over unchanged.
//
// One FakeHost at a time: constructing one installs its dispatcher, destroying it removes it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "geom/records.h"

namespace dx::geom::fake {

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  static FakeHost& Current();

  // Memory. Blocks live in the fake; a handle is a small id.
  Handle NewHandle(const void* bytes, int32_t size);
  // A point-list handle (8-byte head, count at +4) holding `points`.
  Handle NewPointList(const std::vector<LongPt>& points);
  std::vector<uint8_t>& Block(Handle h);
  size_t LiveHandles() const { return blocks_.size(); }

  // The n-th allocation or resize from now on (1 = the next one) fails; 0 turns failures off.
  void FailAllocationAfter(int32_t n) { failAfter_ = n; }
  // HostCheckAbort answers 1 from its n-th call on (1 = the next one); 0 never.
  void AbortAfter(int32_t n) { abortAfter_ = n; }

  // Calls made, by service number.
  int64_t Calls(int service) const;
  void ResetCalls() { calls_.fill(0); }

  // Document units per pixel of the hit tests' x, y (1: pixel = unit, origin at 0, 0).
  static constexpr int32_t kHitTolerance = 3 << 16;  // hit distance, in Fixed units

  intptr_t Dispatch(int service, const intptr_t* args, int count);

 private:
  bool AllocationFails();
  bool HasRoom(const PointList* list, int32_t extra) const;

  std::map<Handle, std::vector<uint8_t>> blocks_;
  Handle next_ = 1;
  int32_t failAfter_ = 0;
  int32_t abortAfter_ = 0;
  int16_t memFailed_ = 0;
  std::array<int64_t, 4096> calls_{};  // by service number; cheap enough for benchmarks
};

// The fake's arithmetic, callable directly (tests compare the engines' work against these).
Fixed FixedAtan2(Fixed dx, Fixed dy);
Fixed FixedMultiply(Fixed a, Fixed b);
Fixed FixedDivide(Fixed a, Fixed b);
Fract FractMultiply(Fract a, Fract b);
Fract FractDivide(Fract a, Fract b);
Fract ExtendedToFract(long double x);
Fixed LongPtDistance(const LongPt& a, const LongPt& b);

// Points the point walker passes for one cubic (start and end included).
std::vector<LongPt> WalkPoints(const LongPt* cubic);

}  // namespace dx::geom::fake
