// The envelope mapping: every point of the source copy P goes through the reference outline E0
// (the rectangle the source was in) and the current outline E into the target T.
//
// Every product and quotient is the host's (HostFixedMultiply, HostFixedDivide), halves and
// thirds are divisions truncated toward zero and sums wrap as 32-bit values, in one fixed order,
// so a mapping gives the same bits on every run and in every module that asks for it.
#include <cstring>

#include "envelope.h"
#include "envelope_arith.h"
#include "host/services.h"
#include "windows.h"

namespace envelope {
namespace {

constexpr UINT kOutsideAlert = 5000;
constexpr int kMaxGroupDepth = 64;
constexpr int kMaxMembers = 1 << 16;

// Piece k (1 to 8) of an outline, forwards or end to start.
Piece PieceOf(const EnvelopeOutline& e, int k) { return Piece{{e.At(4 * k - 3), e.At(4 * k - 2), e.At(4 * k - 1), e.At(4 * k)}}; }
Piece Reversed(const EnvelopeOutline& e, int k) {
  return Piece{{e.At(4 * k), e.At(4 * k - 1), e.At(4 * k - 2), e.At(4 * k - 3)}};
}

// How far control point j (1 or 2) lies from its chord third.
LongPt Dev(const Piece& p, int j) { return Sub(p.q[j], Straight(p.q[0], p.q[3]).q[j]); }

LongPt Scale(Fixed w, const LongPt& d) { return LongPt{Multiply(w, d.v), Multiply(w, d.h)}; }

// The parameter of h along a piece of E0 running from s to e, kept within 0 ... 1.0; a piece of
// no width gives 0.
Fixed EdgeParameter(Fixed h, Fixed s, Fixed e) {
  if (e == s) return 0;
  const Fixed t = HostFixedDivide(Sub(h, s), Sub(e, s));
  return t < 0 ? 0 : t > kFixedOne ? kFixedOne : t;
}

// Points on piece k of E0 and of E at the point's h.
void EdgePoints(const EnvelopeOutline& e0, const EnvelopeOutline& e, int k, Fixed h, LongPt* onE0, LongPt* onE) {
  const Piece reference = PieceOf(e0, k);
  const Fixed t = EdgeParameter(h, reference.q[0].h, reference.q[3].h);
  *onE0 = Bez(reference, t);
  *onE = Bez(PieceOf(e, k), t);
}

struct Application {
  const EnvelopeOutline& e0;
  const EnvelopeOutline& e;
  LongRect bounds;
  bool allMapped = true;
  bool outOfMemory = false;
  int members = 0;
};

void ShowOutsideAlert() {
  char text[128] = {};
  if (LoadString(m.instance, kOutsideAlert, text, sizeof text) <= 0) {
    std::strcpy(text, "Alert !!!! Its not within the Rectangle");
  }
  HostShowAlert(text);
}

// One member pair: t gets p's points mapped. A point outside B leaves t as it was (one alert);
// false when the pair cannot be mapped at all.
bool MapPair(int16_t t, int16_t p, Application& a) {
  const ObjectHeader* ht = ObjectOf(t);
  const ObjectHeader* hp = ObjectOf(p);
  if (!ht || !hp || ht->kind != OBJ_CURVE || hp->kind != OBJ_CURVE) return false;
  const PointList* source = CurvePoints(p);
  if (!source || !CurvePoints(t)) return false;
  const int32_t count = FittingCount(p, source);
  const int32_t size = static_cast<int32_t>(PointListSize(count));
  const HostHandle block = HostAllocHandle(size, kHandleFlags);
  auto* copy = block ? static_cast<PointList*>(HostLockHandle(block)) : nullptr;
  if (!copy) {
    if (block) HostFreeHandle(block);
    a.outOfMemory = true;
    return false;
  }
  source = CurvePoints(p);
  std::memcpy(copy, source, static_cast<size_t>(size));
  copy->count = count;
  bool inside = true;
  for (int32_t i = 1; i <= count && inside; ++i) {
    inside = HostPtInLongRect(&copy->At(i), &a.bounds) != 0;
    if (inside) MapPoint(a.e0, a.e, a.bounds, &copy->At(i));
  }
  bool ok = true;
  if (!inside) {
    ShowOutsideAlert();
    a.allMapped = false;
  } else {
    ok = HostSetObjectData(t, copy, size) >= 0;
    if (ok) HostUpdateCurveBounds(t);
    if (!ok) a.outOfMemory = true;
  }
  HostFreeHandle(block);
  return ok;
}

// T against P: member by member for groups (by index), else one pair.
bool MapTree(int16_t t, int16_t p, int depth, Application& a) {
  const ObjectHeader* ht = ObjectOf(t);
  if (!ht || ht->kind != OBJ_GROUP) return MapPair(t, p, a);
  const ObjectHeader* hp = ObjectOf(p);
  if (!hp || hp->kind != OBJ_GROUP || depth >= kMaxGroupDepth) return false;
  const int16_t n = HostGetListItem(t, kListCount);
  for (int16_t i = 0; i < n; ++i) {
    if (++a.members > kMaxMembers) return false;
    const int16_t tm = HostGetListItem(t, i), pm = HostGetListItem(p, i);
    HostBusyTick();
    const ObjectHeader* hm = ObjectOf(tm);
    if (hm && hm->kind == OBJ_GROUP) {
      // A nested group that fails does not end the walk; its members were not all mapped.
      if (tm == t || !MapTree(tm, pm, depth + 1, a)) a.allMapped = false;
    } else if (!MapPair(tm, pm, a)) {
      return false;
    }
  }
  return true;
}

// The 32 points of an object's outline; false when its data holds fewer.
bool ReadOutline(int16_t object, EnvelopeOutline* out) {
  const PointList* list = CurvePoints(object);
  if (!list || FittingCount(object, list) < kOutlinePoints) return false;
  std::memcpy(out, list, kOutlineBytes);
  out->head.count = kOutlinePoints;
  return true;
}

}  // namespace

void MapPoint(const EnvelopeOutline& e0, const EnvelopeOutline& e, const LongRect& b, LongPt* pt) {
  (void)b;  // B decided already that the point is inside
  const Fixed top = e0.At(1).v, bottom = e0.At(25).v, left = e0.At(1).h, right = e0.At(9).h;
  const Fixed midV = e0.At(29).v, midH = e0.At(5).h;
  const Fixed cH = Add(e0.At(29).h, Sub(e0.At(13).h, e0.At(29).h) / 2);
  const LongPt p = *pt;
  (void)bottom;

  // Quadrants 1 and 4 (left of or on midH) take pieces 1 and 6, quadrants 2 and 3 pieces 2 and 5.
  const bool leftQuadrants = p.h <= midH;
  LongPt a0, a1, b0, b1;
  EdgePoints(e0, e, leftQuadrants ? 1 : 2, p.h, &a0, &a1);
  EdgePoints(e0, e, leftQuadrants ? 6 : 5, p.h, &b0, &b1);

  // The centre K of E and the bent middle line M through it; X on M at the point's h.
  const LongPt k = Add(Add(Mid(e.At(5), e.At(21)), Half(Sub(e.At(29), Mid(e.At(1), e.At(25))))),
                       Half(Sub(e.At(13), Mid(e.At(9), e.At(17)))));
  Piece mline;
  Fixed w;
  if (left <= p.h && p.h <= midH) {
    const Fixed num = Sub(a0.h, e0.At(29).h), den = Sub(cH, e0.At(29).h);
    w = num == 0 || den == 0 ? 0 : HostFixedDivide(num, den);
    mline = Straight(e.At(29), k);
    const Piece upper = PieceOf(e, 1), lower = Reversed(e, 6);
    for (int j = 1; j <= 2; ++j) mline.q[j] = Add(mline.q[j], Add(Half(Dev(upper, j)), Scale(w, Dev(lower, j))));
  } else {
    const Fixed num = Sub(a0.h, cH), den = Sub(e0.At(13).h, cH);
    w = num == 0 || den == 0 ? 0 : HostFixedDivide(num, den);
    mline = Straight(k, e.At(13));
    const Piece upper = PieceOf(e, 2), lower = Reversed(e, 5);
    for (int j = 1; j <= 2; ++j) mline.q[j] = Add(mline.q[j], Add(Half(Dev(upper, j)), Scale(w, Dev(lower, j))));
  }
  const LongPt x = Bez(mline, w);

  // The reference fibre G through the point and the new fibre N, bent by the sides of E.
  Piece gfib, nfib, right1, left1;
  if (top <= p.v && p.v <= midV) {
    gfib = Straight(a0, LongPt{midV, a0.h});
    nfib = Straight(a1, x);
    right1 = PieceOf(e, 3);
    left1 = Reversed(e, 8);
  } else {
    gfib = Straight(LongPt{midV, b0.h}, b0);
    nfib = Straight(x, b1);
    right1 = PieceOf(e, 4);
    left1 = Reversed(e, 7);
  }
  const Fixed u = Ratio(Sub(gfib.q[1].h, left), Sub(right, left));
  const Fixed u2 = Ratio(Sub(gfib.q[1].h, right), Sub(left, right));
  for (int j = 1; j <= 2; ++j) nfib.q[j] = Add(nfib.q[j], Add(Scale(u, Dev(right1, j)), Scale(u2, Dev(left1, j))));

  Fixed s = Ratio(Sub(gfib.q[0].v, p.v), Sub(gfib.q[0].v, gfib.q[3].v));
  if (s >= kFixedOne) s = kFixedOne;
  *pt = Bez(nfib, s);
}

int ApplyEnvelope(int16_t target, int16_t source, int16_t envelope, int16_t reference) {
  EnvelopeOutline e0, e;
  if (!ReadOutline(reference, &e0) || !ReadOutline(envelope, &e)) return 0;
  g.bounds = PointBounds(source);
  HostBusyTick();
  Application a{e0, e, g.bounds};
  const bool walked = MapTree(target, source, 0, a);
  const ObjectHeader* ht = ObjectOf(target);
  if (!ht) return 0;
  if (ht->kind == OBJ_GROUP) {
    HostUpdateObjectBounds(target);
  } else {
    HostUpdateCurveBounds(target);
  }
  uint8_t r[8];
  std::memcpy(r, ht, sizeof r);
  HostRedrawObjectRects(target, r, r);
  if (a.outOfMemory) return kMappingOutOfMemory;
  return walked && a.allMapped ? 1 : 0;
}

}  // namespace envelope
