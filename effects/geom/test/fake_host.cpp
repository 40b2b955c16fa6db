// The fake host's services. Each one states what it answers; the engines rely on exactly that.
#include "fake_host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/registry.h"
#include "host/services.h"

namespace dx::geom::fake {
namespace {

FakeHost* g_current = nullptr;

intptr_t FakeDispatch(int service, const intptr_t* args, int count) {
  return g_current->Dispatch(service, args, count);
}

[[noreturn]] void Unimplemented(int service, const char* why) {
  const dx::host::ServiceInfo* info = dx::host::FindService(service);
  std::fprintf(stderr, "fake host: service %d (%s): %s\n", service,
               info != nullptr ? info->name : "unknown", why);
  std::fflush(stderr);
  std::abort();
}

int32_t Saturate(long double x) {
  if (!(x == x)) return 0;  // NaN: nothing sensible; never produced by the services below
  if (x >= 2147483647.0L) return INT32_MAX;
  if (x <= -2147483648.0L) return INT32_MIN;
  return static_cast<int32_t>(x);
}

int32_t Saturate64(int64_t x) {
  if (x > INT32_MAX) return INT32_MAX;
  if (x < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// Nearest integer, halves away from zero.
int64_t RoundDiv(int64_t num, int64_t den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

Fixed RoundFixed(long double units) { return Saturate(std::roundl(units * 65536.0L)); }

template <typename T>
T* Ptr(intptr_t a) {
  return reinterpret_cast<T*>(a);
}

LongPt Bezier(const LongPt* c, long double t) {
  const long double mt = 1 - t;
  const long double w0 = mt * mt * mt, w1 = 3 * t * mt * mt, w2 = 3 * t * t * mt, w3 = t * t * t;
  LongPt p;
  p.v = Saturate(std::roundl(w0 * c[0].v + w1 * c[1].v + w2 * c[2].v + w3 * c[3].v));
  p.h = Saturate(std::roundl(w0 * c[0].h + w1 * c[1].h + w2 * c[2].h + w3 * c[3].h));
  return p;
}

long double Units(Fixed f) { return static_cast<long double>(f) / 65536.0L; }

long double Dist(const LongPt& a, const LongPt& b) {
  return std::hypot(Units(a.v) - Units(b.v), Units(a.h) - Units(b.h));
}

LongPt PixelPoint(intptr_t x, intptr_t y) {
  return {static_cast<Fixed>(static_cast<int16_t>(y)) * 65536,
          static_cast<Fixed>(static_cast<int16_t>(x)) * 65536};
}

bool Near(const LongPt& a, const LongPt& b) {
  const int64_t dv = static_cast<int64_t>(a.v) - b.v, dh = static_cast<int64_t>(a.h) - b.h;
  return std::llabs(dv) <= FakeHost::kHitTolerance && std::llabs(dh) <= FakeHost::kHitTolerance;
}

}  // namespace

// ---- Arithmetic -------------------------------------------------------------------------------

// atan2(dy, dx) in Fixed radians, v growing downward, in (-pi, pi]. Only the lower half-plane
// (dy < 0, or dy = 0 with dx > 0), whose angles lie in (-pi, 0], is computed; a vector of the
// other half takes the angle of its negation plus pi exactly. So the angle of -w is the angle of
// w plus or minus pi to the last bit, which the inside tests need to see a point on an edge as a
// step of exactly pi. The axes are exact: 0, -pi/2 = -102944, pi/2, pi = 205888. The zero vector
// answers 0 (the engines never ask for it).
Fixed FixedAtan2(Fixed dx, Fixed dy) {
  if (dx == 0 && dy == 0) return 0;
  const int64_t x = dx, y = dy;
  const bool lower = y < 0 || (y == 0 && x > 0);
  const int64_t cx = lower ? x : -x, cy = lower ? y : -y;
  Fixed a;
  if (cy == 0) {
    a = 0;
  } else if (cx == 0) {
    a = -kFixedHalfPi;
  } else {
    // Double precision is ample: the answer is rounded to 2^-16 radians, and both coordinates
    // (at most 2^32 in magnitude) are exact in a double.
    a = static_cast<Fixed>(
        std::lround(std::atan2(static_cast<double>(cy), static_cast<double>(cx)) * 65536.0));
    // Near the negative h axis the rounded angle may reach -pi; keep the half-plane open there so
    // that its mirror image stays within pi.
    if (a <= -kFixedPi) a = -kFixedPi + 1;
    if (a > 0) a = 0;
  }
  return lower ? a : a + kFixedPi;
}

// (a * b) / 65536, rounded to nearest, saturating.
Fixed FixedMultiply(Fixed a, Fixed b) {
  return Saturate64(RoundDiv(static_cast<int64_t>(a) * b, 65536));
}

// a / b in 16.16, rounded to nearest; division by zero saturates by the sign of a (0 / 0 gives
// the largest positive value).
Fixed FixedDivide(Fixed a, Fixed b) {
  if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
  return Saturate64(RoundDiv(static_cast<int64_t>(a) * 65536, b));
}

// a * b / 2^30, rounded to nearest, saturating.
Fract FractMultiply(Fract a, Fract b) {
  return Saturate64(RoundDiv(static_cast<int64_t>(a) * b, int64_t{1} << 30));
}

// a / b * 2^30, rounded to nearest; division by zero saturates like FixedDivide.
Fract FractDivide(Fract a, Fract b) {
  if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
  const long double q = static_cast<long double>(a) / b * 1073741824.0L;
  return Saturate(std::roundl(q));
}

// x * 2^30 rounded to nearest, saturating: an extended fraction in [0, 1) becomes its 2.30 value
// (a value within half a unit of 1.0 becomes 1.0 itself).
Fract ExtendedToFract(long double x) { return Saturate(std::roundl(x * 1073741824.0L)); }

// Euclidean distance in Fixed units, rounded to nearest.
Fixed LongPtDistance(const LongPt& a, const LongPt& b) { return RoundFixed(Dist(a, b)); }

// ---- The point walker --------------------------------------------------------------------------

// Mode 1: the cubic's start point, n - 1 points at t = i / n computed in double precision and
// rounded to Fixed, and its end point, exactly as stored. n is one step per two units of control
// polygon, from 4 to 64.
template <typename Visit>
void Walk(const LongPt* c, Visit visit) {
  auto dist = [](const LongPt& p, const LongPt& q) {
    return std::hypot((p.v - static_cast<double>(q.v)) / 65536.0,
                      (p.h - static_cast<double>(q.h)) / 65536.0);
  };
  const double length = dist(c[0], c[1]) + dist(c[1], c[2]) + dist(c[2], c[3]);
  int32_t n = length < 256 ? static_cast<int32_t>(std::ceil(length / 2)) : 64;
  if (n < 4) n = 4;
  if (n > 64) n = 64;
  visit(c[0]);
  for (int32_t i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n, mt = 1 - t;
    const double w0 = mt * mt * mt, w1 = 3 * t * mt * mt, w2 = 3 * t * t * mt, w3 = t * t * t;
    const double v = w0 * c[0].v + w1 * c[1].v + w2 * c[2].v + w3 * c[3].v;
    const double h = w0 * c[0].h + w1 * c[1].h + w2 * c[2].h + w3 * c[3].h;
    visit(LongPt{Saturate(std::nearbyint(v)), Saturate(std::nearbyint(h))});
  }
  visit(c[3]);
}

std::vector<LongPt> WalkPoints(const LongPt* c) {
  std::vector<LongPt> pts;
  Walk(c, [&pts](const LongPt& p) { pts.push_back(p); });
  return pts;
}

// ---- FakeHost ---------------------------------------------------------------------------------

FakeHost::FakeHost() {
  if (g_current != nullptr) std::abort();
  g_current = this;
  dx::host::SetHostDispatch(&FakeDispatch);
}

FakeHost::~FakeHost() {
  dx::host::SetHostDispatch(nullptr);
  g_current = nullptr;
}

FakeHost& FakeHost::Current() { return *g_current; }

Handle FakeHost::NewHandle(const void* bytes, int32_t size) {
  const Handle h = next_++;
  std::vector<uint8_t> block(static_cast<size_t>(size));
  if (size > 0) std::memcpy(block.data(), bytes, static_cast<size_t>(size));
  blocks_[h] = std::move(block);
  return h;
}

Handle FakeHost::NewPointList(const std::vector<LongPt>& points) {
  std::vector<uint8_t> bytes(8 + 8 * points.size());
  const int32_t count = static_cast<int32_t>(points.size());
  std::memcpy(bytes.data() + 4, &count, 4);
  if (!points.empty()) std::memcpy(bytes.data() + 8, points.data(), 8 * points.size());
  return NewHandle(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::vector<uint8_t>& FakeHost::Block(Handle h) {
  auto it = blocks_.find(h);
  if (it == blocks_.end()) Unimplemented(20, "no such handle");
  return it->second;
}

int64_t FakeHost::Calls(int service) const {
  return service >= 0 && service < static_cast<int>(calls_.size())
             ? calls_[static_cast<size_t>(service)]
             : 0;
}

bool FakeHost::AllocationFails() {
  if (failAfter_ > 0 && --failAfter_ == 0) {
    memFailed_ = 1;
    return true;
  }
  memFailed_ = 0;
  return false;
}

intptr_t FakeHost::Dispatch(int service, const intptr_t* a, int count) {
  if (service >= 0 && service < static_cast<int>(calls_.size())) ++calls_[static_cast<size_t>(service)];
  switch (service) {
    case 2:
      return FixedAtan2(static_cast<Fixed>(a[0]), static_cast<Fixed>(a[1]));
    case 8:
      return FixedMultiply(static_cast<Fixed>(a[0]), static_cast<Fixed>(a[1]));
    case 15:
      return FixedDivide(static_cast<Fixed>(a[0]), static_cast<Fixed>(a[1]));
    case 94:
      return LongPtDistance(*Ptr<const LongPt>(a[0]), *Ptr<const LongPt>(a[1]));
    case 103:  // Fixed -> extended, exactly: value / 65536
      *Ptr<long double>(a[1]) = Units(static_cast<Fixed>(a[0]));
      return 0;
    case 152:
      return FractMultiply(static_cast<Fract>(a[0]), static_cast<Fract>(a[1]));
    case 153:
      return FractDivide(static_cast<Fract>(a[0]), static_cast<Fract>(a[1]));
    case 215:
      return ExtendedToFract(*Ptr<const long double>(a[0]));

    case 214: {
      // The raw intersection: larger top and left, smaller bottom and right, written whether
      // or not it is empty (callers test out.bottom >= out.top themselves). Answers 1 when it
      // has area.
      const LongRect& x = *Ptr<const LongRect>(a[0]);
      const LongRect& y = *Ptr<const LongRect>(a[1]);
      LongRect out{x.top > y.top ? x.top : y.top, x.left > y.left ? x.left : y.left,
                   x.bottom < y.bottom ? x.bottom : y.bottom,
                   x.right < y.right ? x.right : y.right};
      *Ptr<LongRect>(a[2]) = out;
      return out.bottom > out.top && out.right > out.left;
    }
    case 216: {
      // Grows the rectangle just enough to hold the point.
      LongRect& r = *Ptr<LongRect>(a[0]);
      const LongPt& p = *Ptr<const LongPt>(a[1]);
      if (p.v < r.top) r.top = p.v;
      if (p.v > r.bottom) r.bottom = p.v;
      if (p.h < r.left) r.left = p.h;
      if (p.h > r.right) r.right = p.h;
      return 0;
    }
    case 226: {
      if (static_cast<int16_t>(a[2]) != 1) Unimplemented(service, "only mode 1 is implemented");
      const auto proc = reinterpret_cast<PathPointProc>(a[3]);
      Walk(Ptr<const LongPt>(a[0]), [&](const LongPt& p) { proc(p.h, p.v, Ptr<void>(a[4])); });
      return 0;
    }

    // Memory: blocks are zero-filled; a resize always moves the block, so a caller that keeps a
    // pointer across a resize reads freed memory (and the sanitizers say so).
    case 150: {
      if (AllocationFails()) return 0;
      const int32_t size = static_cast<int32_t>(a[0]);
      if (size < 0) {
        memFailed_ = 1;
        return 0;
      }
      const Handle h = next_++;
      blocks_[h] = std::vector<uint8_t>(static_cast<size_t>(size));
      return h;
    }
    case 20: {
      std::vector<uint8_t>& b = Block(static_cast<Handle>(a[0]));
      if (b.capacity() == 0) b.reserve(8);
      return reinterpret_cast<intptr_t>(b.data());
    }
    case 24:
      return static_cast<intptr_t>(Block(static_cast<Handle>(a[0])).size());
    case 46:
    case 125: {
      Handle* var = Ptr<Handle>(a[0]);
      std::vector<uint8_t>& b = Block(*var);
      const int32_t size = static_cast<int32_t>(a[1]);
      if (AllocationFails() || size < 0) {
        memFailed_ = 1;
        return 0;
      }
      std::vector<uint8_t> moved(static_cast<size_t>(size));
      std::memcpy(moved.data(), b.data(), b.size() < moved.size() ? b.size() : moved.size());
      b.swap(moved);
      return 0;
    }
    case 31:
      blocks_.erase(static_cast<Handle>(a[0]));
      return 0;
    case 44:
      return memFailed_ ? kHostMemFull : 0;
    case 157:
      if (static_cast<int32_t>(a[0]) != HV_266) Unimplemented(service, "only HV_266 is known");
      return memFailed_;

    case 79:
      return 0;
    case 88:
      return abortAfter_ > 0 && --abortAfter_ == 0 ? (abortAfter_ = 1, 1) : 0;

    // Hit tests: x, y are pixels and a pixel is one document unit (origin 0, 0); a point hits
    // within kHitTolerance on both axes.
    case 200: {
      // 0-based index of the first vertex hit, -1 for none.
      const LongPt p = PixelPoint(a[0], a[1]);
      const PointList* list = Ptr<const PointList>(a[2]);
      for (int32_t i = 1; i <= list->count; ++i)
        if (Near(list->At(i), p)) return i - 1;
      return -1;
    }
    case 199: {
      // 1-based index of the first on-curve point hit, counted as the end point of a cubic
      // (4, 8, ...); the path's start point answers 0, so that the answer plus one is always the
      // start of the cubic that begins there. -1 for none.
      const LongPt p = PixelPoint(a[0], a[1]);
      const PointList* list = Ptr<const PointList>(a[2]);
      if (list->count >= 1 && Near(list->At(1), p)) return 0;
      for (int32_t i = 4; i <= list->count; i += 4)
        if (Near(list->At(i), p)) return i;
      return -1;
    }
    case 198:
    case 196: {
      // Parameter (Fixed, 0 .. 1.0) of the point of the segment (polygon) or cubic (curve)
      // nearest to the point, when that is within the hit distance; *segment its start index.
      // -1.0 and *segment 0 for none.
      const PointList* list = Ptr<const PointList>(a[0]);
      const LongPt p = PixelPoint(a[1], a[2]);
      int32_t* segment = Ptr<int32_t>(a[3]);
      *segment = 0;
      long double best = 1e300L;
      Fixed bestT = -65536;
      const long double limit = Units(kHitTolerance) * std::sqrt(2.0L);
      if (service == 198) {
        for (int32_t i = 1; i < list->count; ++i) {
          const LongPt& s = list->At(i);
          const LongPt& e = list->At(i + 1);
          const long double dv = Units(e.v) - Units(s.v), dh = Units(e.h) - Units(s.h);
          const long double len2 = dv * dv + dh * dh;
          long double t = len2 == 0 ? 0
                                    : ((Units(p.v) - Units(s.v)) * dv + (Units(p.h) - Units(s.h)) * dh) / len2;
          t = t < 0 ? 0 : (t > 1 ? 1 : t);
          const LongPt foot{RoundFixed(Units(s.v) + t * dv), RoundFixed(Units(s.h) + t * dh)};
          const long double d = Dist(foot, p);
          if (d < best && d <= limit) {
            best = d;
            bestT = RoundFixed(t);
            *segment = i;
          }
        }
      } else {
        for (int32_t i = 1; i + 3 <= list->count; i += 4) {
          for (int32_t k = 0; k <= 64; ++k) {
            const long double t = k / 64.0L;
            const long double d = Dist(Bezier(&list->At(i), t), p);
            if (d < best && d <= limit) {
              best = d;
              bestT = RoundFixed(t);
              *segment = i;
            }
          }
        }
      }
      return bestT;
    }
    case 197: {
      // Inserts after point `segment` the point at t (0 .. 1.0) along the segment to the next
      // point (a Fixed multiply per coordinate). The block must have room; 1 when it has none or
      // the arguments are out of range, else 0.
      PointList* list = Ptr<PointList>(a[0]);
      const int32_t s = static_cast<int32_t>(a[1]);
      const Fixed t = static_cast<Fixed>(a[2]);
      if (s < 1 || s >= list->count || t < 0 || t > 65536) return 1;
      if (!HasRoom(list, 1)) return 1;
      const LongPt& p0 = list->At(s);
      const LongPt& p1 = list->At(s + 1);
      // Differences and sums wrap in 32 bits, as every coordinate computation of the host does.
      auto along = [t](Fixed a, Fixed b) {
        const Fixed d = static_cast<Fixed>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
        return static_cast<Fixed>(static_cast<uint32_t>(a) +
                                  static_cast<uint32_t>(FixedMultiply(d, t)));
      };
      const LongPt m{along(p0.v, p1.v), along(p0.h, p1.h)};
      std::memmove(&list->At(s + 2), &list->At(s + 1), 8 * static_cast<size_t>(list->count - s));
      list->At(s + 1) = m;
      ++list->count;
      return 0;
    }
    case 188: {
      // Splits the cubic starting at `segment` at t (0 .. 1.0) by de Casteljau's construction
      // in extended precision, rounded to Fixed: the cubic becomes two, sharing the split point,
      // four points more. The block must have room; 1 when it has none or the arguments are out
      // of range, else 0.
      PointList* list = Ptr<PointList>(a[0]);
      const int32_t s = static_cast<int32_t>(a[1]);
      const Fixed t = static_cast<Fixed>(a[2]);
      if (s < 1 || (s - 1) % 4 != 0 || s + 3 > list->count || t < 0 || t > 65536) return 1;
      if (!HasRoom(list, 4)) return 1;
      const long double u = Units(t);
      LongPt c[4];
      std::memcpy(c, &list->At(s), sizeof c);
      auto lerp = [u](long double x, long double y) { return x + (y - x) * u; };
      long double v[4], h[4];
      for (int k = 0; k < 4; ++k) {
        v[k] = c[k].v;
        h[k] = c[k].h;
      }
      const long double v01 = lerp(v[0], v[1]), v12 = lerp(v[1], v[2]), v23 = lerp(v[2], v[3]);
      const long double h01 = lerp(h[0], h[1]), h12 = lerp(h[1], h[2]), h23 = lerp(h[2], h[3]);
      const long double v012 = lerp(v01, v12), v123 = lerp(v12, v23);
      const long double h012 = lerp(h01, h12), h123 = lerp(h12, h23);
      const long double vm = lerp(v012, v123), hm = lerp(h012, h123);
      auto pt = [](long double pv, long double ph) {
        return LongPt{Saturate(std::roundl(pv)), Saturate(std::roundl(ph))};
      };
      const LongPt m = t == 0 ? c[0] : (t == 65536 ? c[3] : pt(vm, hm));
      const LongPt out[8] = {c[0], pt(v01, h01), pt(v012, h012), m,
                             m,    pt(v123, h123), pt(v23, h23), c[3]};
      std::memmove(&list->At(s + 8), &list->At(s + 4),
                   8 * static_cast<size_t>(list->count - (s + 3)));
      std::memcpy(&list->At(s), out, sizeof out);
      list->count += 4;
      return 0;
    }
    case 99: {
      // Rotates the cubics of a closed path so that the one starting at point n comes first.
      // Anything but a cubic start index leaves the list alone.
      PointList* list = Ptr<PointList>(a[0]);
      const int32_t n = static_cast<int32_t>(a[1]);
      const int32_t whole = list->count / 4 * 4;
      if (n < 1 || (n - 1) % 4 != 0 || n + 3 > whole) return 0;
      std::vector<LongPt> pts(&list->At(1), &list->At(1) + whole);
      std::vector<LongPt> rotated(pts.begin() + (n - 1), pts.end());
      rotated.insert(rotated.end(), pts.begin(), pts.begin() + (n - 1));
      std::memcpy(&list->At(1), rotated.data(), 8 * rotated.size());
      return 0;
    }
    default:
      Unimplemented(service, "not implemented by the fake host");
  }
  (void)count;
  return 0;
}

bool FakeHost::HasRoom(const PointList* list, int32_t extra) const {
  const auto* p = reinterpret_cast<const uint8_t*>(list);
  for (const auto& [h, block] : blocks_) {
    if (block.empty() || p < block.data() || p >= block.data() + block.size()) continue;
    const size_t used = static_cast<size_t>(p - block.data());
    return used + 8 + 8 * (static_cast<size_t>(list->count) + static_cast<size_t>(extra)) <=
           block.size();
  }
  return true;  // not a host block (a caller's own record): its room is the caller's business
}

}  // namespace dx::geom::fake
