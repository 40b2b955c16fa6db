/*
 * Turns link rules into arithmetic on points and rectangles: codes become points, clicks become
 * codes, and link kinds give a new place for a line's far end. HitObject reaches the document
 * through the callbacks of HitSource, and no function here keeps state between calls. Settle
 * repeats a caller's pass, while the thresholds in ConstrainOtherEnd and NeedsPull let such passes
 * come to rest.
 */
#include "linkline_geom.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "host/object.h"
#include "host/services.h"

namespace linkline {
namespace {

// Stored coordinates may hold anything: sums and differences wrap as 32-bit values do.
Fixed Add(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
Fixed Sub(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// Widened before subtracting, so coordinates at opposite ends of the range give their true
// distance, not a wrapped one.
int64_t Abs64(Fixed a, Fixed b) { return std::llabs(static_cast<int64_t>(a) - b); }

// centre + (x - centre) x 0.70711
Fixed PullToward(Fixed centre, Fixed x) { return Add(centre, HostFixedMultiply(Sub(x, centre), kDiagonal)); }

}  // namespace

LongPt Centre(const LongRect& rect) {
  LongPt c{};
  HostLongRectToRect(&rect, &c);
  return c;
}

// A line's target rectangle keeps the start as top left and the end as bottom right, even when
// reversed. A vertical start puts the elbow at the end's v and the start's h, hence code 6; the
// opposite case gives code 2. With equal flags the path's middle is the centre already.
int SquareLineCode(const SmartLineData& line, int code) {
  if (line.linkKind != kSquare || code != kCentreCode) return code;
  if (VerticalStart(line) == VerticalStop(line)) return code;
  return VerticalStart(line) ? 6 : 2;
}

LongPt AttachmentPoint(const Target& target, int code) {
  if (code < 0 || code > 8) code = kCentreCode;
  const LongRect& r = target.rect;
  LongPt c = Centre(r);
  int row = code / 3, column = code % 3;
  LongPt p{row == 0 ? r.top : row == 1 ? c.v : r.bottom, column == 0 ? r.left : column == 1 ? c.h : r.right};
  bool corner = code == 0 || code == 2 || code == 6 || code == 8;
  if (!corner) return p;
  if (target.kind == OBJ_OVAL) {
    p.v = PullToward(c.v, p.v);
    p.h = PullToward(c.h, p.h);
  } else if (target.kind == OBJ_ROUND_RECT) {
    // The stored sizes are diameters: a corner 20 wide has radius 10, and its point lies about
    // 2.93 in from the edge.
    Fixed r1 = target.cornerHeight / 2, r2 = target.cornerWidth / 2;
    Fixed in1 = Sub(r1, HostFixedMultiply(r1, kDiagonal));  // how far the 45-degree point lies in
    Fixed in2 = Sub(r2, HostFixedMultiply(r2, kDiagonal));
    p.v = row == 0 ? Add(r.top, in1) : Sub(r.bottom, in1);
    p.h = column == 0 ? Add(r.left, in2) : Sub(r.right, in2);
  }
  return p;
}

int HitCode(const LongRect& rect, LongPt p, Fixed padV, Fixed padH, bool line) {
  LongRect r = rect;
  // A line's rectangle may run backwards; the padding and the ratios below need ordered edges.
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.left > r.right) std::swap(r.left, r.right);
  LongRect grown = r;
  HostInsetLongRect(&grown, Sub(0, padH), Sub(0, padV));
  if (!HostPtInLongRect(&p, &grown)) return kNoHit;
  // Thirds of 65536: on a width of 90, a click 40 from the left gives 0.444, or 29127, hence
  // column 1.
  auto band = [](Fixed f) { return f < 21845 ? 0 : f <= 43691 ? 1 : 2; };
  Fixed fh = HostFixedDivide(Sub(p.h, r.left), Sub(r.right, r.left));
  Fixed fv = HostFixedDivide(Sub(p.v, r.top), Sub(r.bottom, r.top));
  int code = 3 * band(fv) + band(fh);
  if (!line) return code;
  // Across so thin a line the column means nothing, so the table keeps the row: 3, 4 and 5 all
  // become 4.
  if (static_cast<int64_t>(r.right) - r.left <= padH) {
    static const int narrow[9] = {0, 0, 0, 4, 4, 4, 8, 8, 8};
    code = narrow[code];
  } else if (static_cast<int64_t>(r.bottom) - r.top <= padV) {
    static const int flat[9] = {0, 4, 8, 0, 4, 8, 0, 4, 8};
    code = flat[code];
  }
  return code;
}

namespace {

// `searched` holds the groups already tried in this test: a group that missed once misses again,
// so a stored document whose groups hold each other is searched once per group, not for ever.
Hit HitAt(const HitSource& source, int32_t object, LongPt p, Fixed padV, Fixed padH, int depth,
          std::set<int32_t>* searched) {
  if (depth > kMaxGroupDepth) return {};
  std::vector<int32_t> members = source.members ? source.members(object) : std::vector<int32_t>{};
  if (!members.empty()) {
    if (!searched->insert(object).second) return {};
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
      Hit h = HitAt(source, *it, p, padV, padH, depth + 1, searched);
      if (h.code != kNoHit) return h;
    }
    return {};
  }
  LongRect rect{};
  bool line = false;
  if (!source.target || !source.target(object, &rect, &line)) return {};
  int code = HitCode(rect, p, padV, padH, line);
  // Lines are linked only at their centre.
  if (code == kNoHit || (line && code != kCentreCode)) return {};
  return {object, code};
}

}  // namespace

Hit HitObject(const HitSource& source, int32_t object, LongPt p, Fixed padV, Fixed padH) {
  std::set<int32_t> searched;
  return HitAt(source, object, p, padV, padH, 0, &searched);
}

std::vector<LongPt> ElbowPath(LongPt s, LongPt e, bool vs, bool ve) {
  std::vector<LongPt> path{s};
  if (vs != ve) {
    path.push_back(vs ? LongPt{e.v, s.h} : LongPt{s.v, e.h});
  } else if (vs) {
    // Halved before adding, so the sum cannot overflow; two odd values lose one raw unit, as 3 and
    // 5 give 3.
    Fixed m = Add(s.v >> 1, e.v >> 1);
    path.push_back({m, s.h});
    path.push_back({m, e.h});
  } else {
    Fixed m = Add(s.h >> 1, e.h >> 1);
    path.push_back({s.v, m});
    path.push_back({e.v, m});
  }
  path.push_back(e);
  return path;
}

int32_t DefaultSquareFlags(int startCode, int endCode) {
  auto vertical = [](int c) { return c == 1 || c == 7; };
  return SquareFlags(vertical(startCode), vertical(endCode));
}

bool ConstrainOtherEnd(int16_t kind, int32_t linkValue, LongPt p, LongPt old, LongPt other, LongPt* moved) {
  LongPt next = other;
  switch (kind) {
    case kFixedLength: {
      Fixed theta = HostFixedAtan2(Sub(other.h, p.h), Sub(other.v, p.v));
      next.v = Add(p.v, HostFractMultiply(linkValue, HostFractSine(theta)));
      next.h = Add(p.h, HostFractMultiply(linkValue, HostFractCosine(theta)));
      break;
    }
    case kFixedAngle: {
      Fract s = HostFractSine(linkValue), c = HostFractCosine(linkValue);
      // t is the signed projection of the present offset on the line's direction: at angle 0 an
      // offset of h 30, v 10 gives t = 30, and the far end comes level with p.
      Fixed t = Add(HostFractMultiply(Sub(other.h, p.h), c), HostFractMultiply(Sub(other.v, p.v), s));
      next.v = Add(p.v, HostFractMultiply(t, s));
      next.h = Add(p.h, HostFractMultiply(t, c));
      break;
    }
    case kLocked:
      next.v = Add(other.v, Sub(p.v, old.v));
      next.h = Add(other.h, Sub(p.h, old.h));
      break;
    default:
      return false;
  }
  // Rounding in the products can shift a point by a few raw units; counting that as no move keeps
  // repeated passes from chasing it. `*moved` is then left untouched.
  if (Abs64(next.h, other.h) < kEndThreshold && Abs64(next.v, other.v) < kEndThreshold) return false;
  if (moved) *moved = next;
  return true;
}

bool NeedsPull(LongPt a, LongPt end) {
  return !(Abs64(a.h, end.h) < kPullThreshold && Abs64(a.v, end.v) < kPullThreshold);
}

Fixed Direction(LongPt from, LongPt to) {
  // The angle is taken with h first and v down, so straight up comes out as minus a quarter turn
  // and is returned as three quarters.
  Fixed a = HostFixedAtan2(Sub(to.h, from.h), Sub(to.v, from.v));
  return a < 0 ? Add(a, kTwoPi) : a;
}

Fixed Length(LongPt from, LongPt to) { return HostLongPtDistance(&from, &to); }

int Settle(const std::function<bool()>& pass) {
  // Ten changing passes give the message even if an eleventh would have changed nothing.
  for (int i = 0; i < kSettlePasses; ++i)
    if (!pass()) return 0;
  return kMessageTooMany;
}

}  // namespace linkline
