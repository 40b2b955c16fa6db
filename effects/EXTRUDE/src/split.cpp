// Outline preparation: tiny segments removed, the outline cut at its silhouette points and at
// its corners, the cut list closed. docs/extrude.md, "The split".
#include <cstdlib>
#include <cstring>

#include "extrude.h"

namespace extrude {
namespace {

PointList* Data(int16_t object) { return static_cast<PointList*>(HostGetObjectData(object)); }

int32_t* Entries() {
  RunState& r = Run();
  return r.splitList ? static_cast<int32_t*>(HostLockHandle(r.splitList)) : nullptr;
}

bool SamePoint(const LongPt& a, const LongPt& b) { return a.v == b.v && a.h == b.h; }

// One more entry at the end of the cut list, not sorted in.
bool AppendSplitIndex(int32_t index) {
  RunState& r = Run();
  HostReallocHandle(&r.splitList, 4 * (r.splitCount + 1));
  if (HostMemError()) return false;
  Entries()[r.splitCount++] = index;
  return true;
}

int32_t Distance(Fixed a, Fixed b) { return static_cast<int32_t>(std::llabs(static_cast<int64_t>(a) - b)); }

// The parameters of one segment (at most kMostRoots).
struct Params {
  Fixed t[kMostRoots];
  int n = 0;
  void Add(Fixed x) {
    if (n < kMostRoots) t[n++] = x;
  }
};

// Pairs the roots of the two perspective searches that lie within the tolerance; used roots
// are set to 2.0.
void Match(Fixed* a, int na, Fixed* b, int nb, Params& out) {
  constexpr Fixed kUsed = 2 * kOne;
  for (int i = 0; i < na; ++i) {
    for (int j = 0; j < nb; ++j) {
      if (a[i] > kOne || b[j] > kOne) continue;
      if (Distance(b[j], a[i]) < kMatchTolerance) {
        out.Add(static_cast<Fixed>((static_cast<int64_t>(a[i]) + b[j]) >> 1));
        a[i] = b[j] = kUsed;
      }
    }
  }
}

void SnapAndMerge(Params& p) {
  for (int k = 0; k < p.n; ++k) {
    if (static_cast<int64_t>(p.t[k]) + kMatchTolerance >= kOne) {
      p.t[k] = kOne;
      continue;
    }
    if (p.t[k] < kMatchTolerance) {
      p.t[k] = 0;
      continue;
    }
    for (int j = k + 1; j < p.n;) {
      if (Distance(p.t[j], p.t[k]) < kMatchTolerance) {
        p.t[k] = static_cast<Fixed>((static_cast<int64_t>(p.t[k]) + p.t[j]) >> 1);
        std::memmove(&p.t[j], &p.t[j + 1], sizeof(Fixed) * static_cast<size_t>(p.n - j - 1));
        --p.n;
      } else {
        ++j;
      }
    }
  }
}

void Sort(Params& p) {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int k = 1; k < p.n; ++k) {
      if (p.t[k] < p.t[k - 1]) {
        const Fixed x = p.t[k];
        p.t[k] = p.t[k - 1];
        p.t[k - 1] = x;
        swapped = true;
      }
    }
  }
}

// Each parameter refers to what is left of the segment after the previous split.
void MakeRelative(Params& p) {
  for (int k = p.n - 1; k >= 1; --k) {
    const Fixed t = p.t[k], prev = p.t[k - 1];
    if (t == 0 || t == kOne || prev == 0 || prev == kOne) continue;
    p.t[k] = HostFixedDivide(t - prev, kOne - prev);
  }
}

// A handle on the chord between the segment's ends, within the raw unit its rounding may miss
// by (a straight edge of this host's curves has its handles at the chord's thirds).
bool OnChord(const LongPt& a, const LongPt& e, const LongPt& c) {
  const long double dv = static_cast<long double>(e.v) - a.v, dh = static_cast<long double>(e.h) - a.h;
  const long double cv = static_cast<long double>(c.v) - a.v, ch = static_cast<long double>(c.h) - a.h;
  const long double along = cv * dv + ch * dh, length2 = dv * dv + dh * dh;
  if (length2 == 0 || along < 0 || along > length2) return false;
  const long double across = cv * dh - ch * dv;
  return across * across <= 4 * length2;
}

// Straight: the handles on their end points, or on the chord.
bool Straight(const LongPt* seg) {
  if (SamePoint(seg[1], seg[0]) && SamePoint(seg[2], seg[3])) return true;
  return OnChord(seg[0], seg[3], seg[1]) && OnChord(seg[0], seg[3], seg[2]);
}

void SegmentParameters(const LongPt* seg, Params& out) {
  RunState& r = Run();
  if (Straight(seg)) return;
  Fixed a[kMostRoots], b[kMostRoots];
  r.selector = 1;
  int na = FindSilhouetteParameters(seg, a);
  if (!r.perspective) {
    for (int k = 0; k < na; ++k)
      if (a[k] >= 0 && a[k] <= kOne) out.Add(a[k]);
    return;
  }
  r.selector = 0;
  int nb = FindSilhouetteParameters(seg, b);
  if (na > 0 && nb > 0) {
    Match(a, na, b, nb, out);
    SnapAndMerge(out);
    return;
  }
  // No silhouette through the vanishing point: fall back to where the tangent runs along +h.
  r.perspective = 0;
  r.selector = 1;
  if (na == 0)
    na = FindSilhouetteParameters(seg, a);
  else
    nb = FindSilhouetteParameters(seg, b);
  r.perspective = 1;
  if (na > 0 && nb > 0) Match(a, na, b, nb, out);
}

bool StraightAngle(const LongPt& a, const LongPt& b, const LongPt& c) {
  const int angle = std::abs(static_cast<int>(HostAngleAtPoint(&a, &b, &c)));
  return angle > 175 && angle < 185;
}

bool Flat(const LongPt& a, const LongPt& b, const LongPt& c, Fixed tolerance) {
  return HostPointsCollinear(&a, &b, &c, tolerance) && StraightAngle(a, b, c);
}

// The joint at point s (the start of a segment) is smooth.
bool SmoothJoint(const PointList* d, int32_t s) {
  const int32_t count = d->count;
  const LongPt& in = d->At(s == 1 ? count - 1 : s - 2);
  const LongPt& j = d->At(s);
  const LongPt& out = d->At(s + 1);
  const LongPt& prevAnchor = d->At(s == 1 ? count - 3 : s - 4);
  const LongPt& nextAnchor = d->At(s + 3 == count ? count : s + 4);
  const bool inRetracted = SamePoint(in, j), outRetracted = SamePoint(j, out);
  if (inRetracted && outRetracted) return Flat(prevAnchor, j, nextAnchor, 0x8000);
  if (inRetracted) {
    if (!Flat(prevAnchor, j, out, kOne)) return false;
  } else if (outRetracted) {
    if (!Flat(in, j, nextAnchor, kOne)) return false;
  }
  if (inRetracted || outRetracted) return true;
  return Flat(in, j, out, kOne);
}

// The bounds the search runs at: small outlines are enlarged so that the 16.16 search keeps
// its resolution. False when the outline stays as it is.
bool EnlargedBounds(const LongRect& b, LongRect& out) {
  const int64_t width = static_cast<int64_t>(b.right) - b.left, height = static_cast<int64_t>(b.bottom) - b.top;
  if (width >= kSizeThreshold && height >= kSizeThreshold) return false;
  if (Run().perspective) {
    // A line of no width takes its factor from its height; a point is not enlarged.
    const int64_t size = width > 0 ? width : height;
    if (size <= 0) return false;
    // A saturated quotient (a size of a few raw units) stays saturated rather than wrapping.
    const int64_t factor = static_cast<int64_t>(HostFixedDivide(kMargin, static_cast<Fixed>(size > INT32_MAX ? INT32_MAX : size))) + kOne;
    const Fixed k = static_cast<Fixed>(factor > INT32_MAX ? INT32_MAX : factor);
    out = LongRect{HostFixedMultiply(b.top, k), HostFixedMultiply(b.left, k), HostFixedMultiply(b.bottom, k),
                   HostFixedMultiply(b.right, k)};
    return true;
  }
  auto shifted = [](Fixed x, int64_t by) {
    const int64_t v = static_cast<int64_t>(x) + by;
    return static_cast<Fixed>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
  };
  out = LongRect{shifted(b.top, -kMargin), shifted(b.left, -kMargin), shifted(b.bottom, kMargin), shifted(b.right, kMargin)};
  return true;
}

// The silhouette cuts and splits of every segment. False when memory ran out.
bool CutSilhouettes(int16_t object) {
  const int32_t count = Data(object)->count;
  const int32_t segments = count / 4;
  int32_t inserted = 0;
  for (int32_t s = 0; s < segments; ++s) {
    if (s % 4 == 3) HostBusyTick();
    int32_t i = 4 * s + 1 + inserted;
    LongPt seg[4];
    std::memcpy(seg, &Data(object)->At(i), sizeof seg);
    Params p;
    SegmentParameters(seg, p);
    if (p.n > 1) {
      Sort(p);
      MakeRelative(p);
    }
    for (int k = 0; k < p.n; ++k) {
      const Fixed t = p.t[k];
      AddResult added;
      if (t == 0) {
        added = AddSplitIndex(i);
      } else if (t == kOne) {
        added = AddSplitIndex(s == segments - 1 ? 1 : i + 4);
      } else {
        added = AddSplitIndex(i + 4);
        if (added == kAddInserted) {
          inserted += 4;
          if (HostSetObjectDataSize(object, (count + inserted + 1) * 8, 0) < 0) return false;
          if (HostSplitCurveSegment(Data(object), i, t) != 0) return false;
          HostObjectChanged(object);
          i += 4;
          continue;
        }
        if (added == kAddPresent) break;
      }
      if (added == kAddNoMemory) return false;
    }
  }
  return true;
}

bool CutCorners(int16_t object, int16_t closed) {
  const PointList* d = Data(object);
  const int32_t count = d->count;
  if (count <= 4) return true;
  for (int32_t s = closed ? 1 : 5; s + 3 <= count; s += 4) {
    if (SmoothJoint(Data(object), s)) continue;
    if (AddSplitIndex(s) == kAddNoMemory) return false;
  }
  return true;
}

bool CloseList(int16_t object, int16_t closed) {
  RunState& r = Run();
  const int32_t count = Data(object)->count;
  if (r.splitCount == 0) return AppendSplitIndex(1) && AppendSplitIndex(count + 1);
  if (!closed) return AppendSplitIndex(count + 1);
  return AppendSplitIndex(Entries()[0]);
}

}  // namespace

bool NewSplitList() {
  RunState& r = Run();
  r.splitCount = 0;
  r.splitList = HostAllocHandle(0, kHandleRelocatable);
  return r.splitList != 0 && !HostMemError();
}

void FreeSplitList() {
  RunState& r = Run();
  if (r.splitList) HostFreeHandle(r.splitList);
  r.splitList = 0;
  r.splitCount = 0;
}

const int32_t* SplitEntries() { return Run().splitCount ? Entries() : nullptr; }

AddResult AddSplitIndex(int32_t index) {
  RunState& r = Run();
  int32_t* e = Entries();
  int32_t at = 0;
  while (at < r.splitCount && e[at] < index) ++at;
  if (at < r.splitCount && e[at] == index) return kAddPresent;
  HostReallocHandle(&r.splitList, 4 * (r.splitCount + 1));
  if (HostMemError()) return kAddNoMemory;
  e = Entries();
  std::memmove(&e[at + 1], &e[at], 4 * static_cast<size_t>(r.splitCount - at));
  e[at] = index;
  ++r.splitCount;
  return kAddInserted;
}

void RemoveTinySegments(int16_t object) {
  RunState& r = Run();
  for (bool removed = true; removed;) {
    removed = false;
    PointList* d = Data(object);
    if (!d) return;
    for (int32_t i = 1; i + 3 <= d->count; i += 4) {
      const LongPt& a = d->At(i);
      const LongPt& b = d->At(i + 3);
      if (Distance(b.h, a.h) >= kTinySegment || Distance(b.v, a.v) >= kTinySegment) continue;
      if (HostRemoveCurveSegment(i, d, object) != 0) return;
      HostObjectChanged(object);
      // The cuts after the segment move down with its points; the list's closing repeat of a
      // first cut at 1 to 4 keeps its value.
      int32_t* e = Entries();
      for (int32_t k = 0; k < r.splitCount; ++k) {
        if (e[k] != i) continue;
        std::memmove(&e[k], &e[k + 1], 4 * static_cast<size_t>(r.splitCount - k - 1));
        --r.splitCount;
        break;
      }
      for (int32_t k = 0; k < r.splitCount; ++k)
        if (e[k] > i && e[k] > 4) e[k] -= 4;
      removed = true;
      break;
    }
  }
}

int MatchRoots(Fixed* a, int na, Fixed* b, int nb, Fixed* out) {
  Params p;
  Match(a, na, b, nb, p);
  std::memcpy(out, p.t, sizeof(Fixed) * static_cast<size_t>(p.n));
  return p.n;
}

int SnapAndMerge(Fixed* t, int n) {
  Params p;
  for (int k = 0; k < n; ++k) p.Add(t[k]);
  SnapAndMerge(p);
  std::memcpy(t, p.t, sizeof(Fixed) * static_cast<size_t>(p.n));
  return p.n;
}

int16_t FindSilhouetteParameters(const LongPt* segment, Fixed* buffer) {
  return HostSolveOnInterval(buffer, kMostRoots, 0, kOne, BezierPerspectiveProc, const_cast<LongPt*>(segment), 1, 0,
                             kSearchSteps);
}

int16_t SplitOutline(int16_t object) {
  LongRect first{};
  HostGetObjectBounds(&first, object);
  LongRect search{};
  const bool enlarged = EnlargedBounds(first, search);
  if (enlarged) HostFitObjectToRect(object, &search, 1);
  const int16_t closed = HostIsPointDataClosed(Data(object));
  bool ok = closed || AddSplitIndex(1) != kAddNoMemory;
  ok = ok && CutSilhouettes(object);
  ok = ok && CutCorners(object, closed);
  if (enlarged) {
    HostFitObjectToRect(object, &first, 1);
    HostObjectChanged(object);
  }
  ok = ok && CloseList(object, closed);
  return ok ? 1 : 0;
}

}  // namespace extrude
