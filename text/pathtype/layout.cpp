// The layout along a path: the working point list, the element loop, the chord search, the
// character records and the placing of characters and group members.
//
// Geometry is 16.16 document units through the host's fixed-point services, distances in
// extended precision; the cost of one layout is O(elements x segments passed).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "host/document.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/text.h"
#include "host/values.h"
#include "pathtype_core.h"
#include "windows.h"

namespace pathtype {

// What one layout call holds: every handle here is freed on every exit.
struct LayoutWork {
  HostHandle list = 0;     // the working PointList
  HostHandle traced = 0;   // the traced list
  HostHandle edit = 0;     // the private text-edit record
  HostHandle buffer = 0;   // the result buffer: header and records
  int16_t source = 0;
  int16_t resultGroup = -2;  // the group made for a group source, -2 none
  // When not 0, LayOut draws each character as soon as placeCharRecord has filed it, through
  // drawBoundText with no request, which then reads the buffer below.
  int16_t drawEach = 0;
  int32_t count = 0;       // characters (capped) or members
  int16_t charIndex = 0;   // characters of the text read so far (for the tab count)
};

namespace {

// Set once LayOut has allocated the buffer and cleared by Cleanup before the buffer is freed, so
// drawBoundText(nullptr, k) finds a live handle or 0.
HostHandle g_layoutBuffer = 0;  // the running layout's buffer, for drawing its new records

constexpr Fixed kOne = kFixedOne;
constexpr Fixed kPi = 0x32440;      // 3.14159 in 16.16, as the angle formula wants it
constexpr Fixed kTolerance = 0x1000;  // 1/16 unit
// The two host reals that Cleanup saves when a layout begins and writes back when it ends.
constexpr int16_t kRealSelectors[2] = {HV_313, HV_314};

// Sums and differences of coordinates are formed in 64 bits and clamped here. 0x7FFFFFFF + 1 stays
// 0x7FFFFFFF instead of wrapping to the far negative side of the document.
Fixed Sat(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// INT32_MIN has no positive counterpart in 32 bits, and negating it would overflow, so it maps to
// the largest value.
Fixed Abs(Fixed v) { return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v); }

HostProc* DrawProcs() { return reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)); }
uint8_t* Port() { return reinterpret_cast<uint8_t*>(HostGetValueLong(HV_PORT)); }

template <typename F>
F Slot(int slot) {
  return ProcSlot<F>(DrawProcs(), slot);
}

// The buffer is relocatable, so callers fetch the header afresh after host calls instead of
// keeping the pointer across them.
BoundTextHeader* Header(LayoutWork* w) { return static_cast<BoundTextHeader*>(HostLockHandle(w->buffer)); }
// BoundDataSize(k) is the size of a header with k records, which is also the byte offset of record
// k. Index 0 therefore starts right behind the header.
PlacedCharRecord* Record(LayoutWork* w, int32_t k) {
  return reinterpret_cast<PlacedCharRecord*>(static_cast<uint8_t*>(HostLockHandle(w->buffer)) + BoundDataSize(k));
}
TextEditRecord* Edit(LayoutWork* w) { return static_cast<TextEditRecord*>(HostLockHandle(w->edit)); }

// Only ever grows the rectangle. It has to start from a real point: started from zeros, it would
// always take in the document's origin.
void Widen(LongRect* r, const LongPt& p) {
  r->top = std::min(r->top, p.v);
  r->left = std::min(r->left, p.h);
  r->bottom = std::max(r->bottom, p.v);
  r->right = std::max(r->right, p.h);
}

// The handles' clean-up, and the two host reals put back, on every exit.
struct Cleanup {
  // Must outlive every use of the handles in `w`. LayOut declares it right after the work record
  // and before the first allocation, so that each early return passes through the destructor.
  LayoutWork* w;
  long double reals[2] = {0, 0};
  explicit Cleanup(LayoutWork* work) : w(work) {
    for (int i = 0; i < 2; ++i) {
      if (auto* r = reinterpret_cast<long double*>(HostGetValueLong(kRealSelectors[i]))) reals[i] = *r;
    }
  }
  ~Cleanup() {
    // Cleared before the buffer is freed below, so no drawing can pick up a dead handle.
    g_layoutBuffer = 0;
    if (w->edit) HostDisposeTextEdit(w->edit);
    for (HostHandle h : {w->traced, w->list, w->buffer}) {
      if (h) HostFreeHandle(h);
    }
    for (int i = 0; i < 2; ++i) {
      if (auto* r = reinterpret_cast<long double*>(HostGetValueLong(kRealSelectors[i]))) *r = reals[i];
    }
  }
};

// Opens the text in a record of the layout's own, so that the text the user has open is neither
// stored from nor into it; false when the text does not open.
bool OpenText(LayoutWork* w, int16_t text) {
  int16_t empty[4] = {0, 0, 0, 0};
  // Cleanup disposes of the new record on every path out, including the failures below, because it
  // is stored in the work record at once.
  w->edit = HostNewTextEdit(empty, empty);
  if (!w->edit) return false;
  auto* doc = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  if (!doc) return false;
  // The host opens text into the record the document names. The document is pointed at the
  // layout's record for the one call and then gets its former handle back.
  const uint32_t previous = DocGet<uint32_t>(doc, kDocTextEdit);
  DocSet<uint32_t>(doc, kDocTextEdit, w->edit);
  HostEditTextObject(text);
  w->edit = DocGet<uint32_t>(doc, kDocTextEdit);  // the host may have moved the record
  DocSet<uint32_t>(doc, kDocTextEdit, previous);
  // -1 means that no text object is open, so the host did not take this one. After success the
  // selector is set to -1 again, because the record now belongs to the layout and not to an
  // editing session.
  if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) == -1) return false;
  HostSetValueShort(HV_EDIT_TEXT_OBJECT, -1);
  HostTextEditActivate(previous);
  return true;
}

// Reset by layoutAlongPath. It keeps the closing memory check there from showing a second message
// for one failure.
bool g_reported = false;  // the running layout told the user of its failure
// Raised when a member cannot be duplicated, turned or filed in the result group. The layout still
// returns its group, so the caller has to ask layoutDroppedMembers to learn of the gap.
bool g_dropped = false;   // the running layout of a group lost a member to a failure

// The host's memory message (1) for `code`, once per layout.
void ReportFailure(int32_t code) {
  g_reported = true;
  HostReportError(reinterpret_cast<const char*>(1), code, 0);
}

// Traced point i ({x, y} in eighths of a unit) as a document point.
LongPt TracedPoint(const int16_t* xy, int32_t i) {
  // The pairs are stored horizontal first, while LongPt is vertical first, hence the crossed
  // indexes. Shifting by 13 turns eighths into 16.16: 80 eighths become 80 << 13 = 655360, which
  // is 10.0. The shift is done unsigned because coordinates may be negative.
  return LongPt{static_cast<Fixed>(static_cast<uint32_t>(xy[2 * i + 1]) << 13),
                static_cast<Fixed>(static_cast<uint32_t>(xy[2 * i]) << 13)};
}

// The working list from the traced points: {v = y << 13, h = x << 13}, with room for the two
// points the start rules insert (the split and the centring point).
bool WorkingFromTraced(LayoutWork* w, int16_t count) {
  // Eight bytes of list header and eight per point. Five traced points get 8 * 7 + 8 = 64 bytes,
  // which lets insertPoint succeed twice and refuse the third time.
  w->list = HostAllocHandle(static_cast<int32_t>(8 * (count + 2) + 8), kHandleRelocatable);
  if (!w->list) return false;
  auto* pl = static_cast<PointList*>(HostLockHandle(w->list));
  const auto* xy = static_cast<const int16_t*>(HostLockHandle(w->traced));
  pl->host0 = 0;
  pl->host2 = pl->host3 = 0;
  pl->count = count;
  for (int32_t i = 0; i < count; ++i) {
    // The working list counts from 1, the traced pairs from 0.
    pl->At(i + 1) = TracedPoint(xy, i);
  }
  return true;
}

// An open polygon's points, copied as they are into a list of the layout's own: the copy
// HostCopyObjectBytes leaves is the document's undo handle, so the layout takes a copy of it.
bool WorkingFromPolygon(LayoutWork* w, int16_t path) {
  auto* data = static_cast<const PointList*>(HostGetObjectData(path));
  if (!data || data->count < 1) return false;
  const int32_t count = data->count;
  HostHandle copy = 0;
  int16_t r = HostCopyObjectBytes(data, &copy, 8 * count + 8);
  if (r != 0) {
    ReportFailure(r);
    return false;
  }
  HostHandle own = copy;
  HostCopyHandleVar(&own);
  // An unchanged variable means that no copy was made. Carrying on would resize, and in the end
  // free, the document's undo handle.
  if (own == copy || HostMemError() != 0) {
    ReportFailure(HostMemError());
    return false;
  }
  // The same spare room for two points as in WorkingFromTraced, since insertPoint never enlarges
  // the handle.
  HostSetHandleSize(&own, 8 * (count + 2) + 8);
  if (HostMemError() != 0) {
    // Not yet in the work record, so Cleanup would not free it. From the assignment to w->list on,
    // Cleanup owns it.
    HostFreeHandle(own);
    ReportFailure(HostMemError());
    return false;
  }
  w->list = own;
  return true;
}

// Swaps the points in place. Vertex and segment numbers taken before the call mean other points
// afterwards, so LayOut reverses the list before chooseStart picks any.
void ReverseList(PointList* pl) { std::reverse(&pl->At(1), &pl->At(1) + pl->count); }

// A member's chord: its width, or with the modifier the distance between its left edge and its
// neighbour's, at least 1.0.
Fixed MemberChord(LayoutRun* run, int16_t copy) {
  LongRect b{};
  HostGetObjectBounds(&b, copy);
  Fixed chord = Sat(int64_t{b.right} - b.left);
  const int16_t members = HostGetListItem(run->work->source, kListCount);
  // The distance is measured between the source's members, not the copies, so it keeps the spacing
  // of the original group. The last member has no successor and uses the gap before it: of three
  // members, index 0 uses 0 and 1, index 1 uses 1 and 2, and index 2 uses 1 and 2 again.
  if (run->modifier && members > 1 && run->index < members) {
    int32_t a = run->index, c = run->index + 1;
    if (c >= members) a = run->index - 1, c = run->index;
    LongRect ba{}, bc{};
    HostGetObjectBounds(&ba, HostGetListItem(run->work->source, static_cast<int16_t>(a)));
    HostGetObjectBounds(&bc, HostGetListItem(run->work->source, static_cast<int16_t>(c)));
    chord = Abs(Sat(int64_t{bc.left} - ba.left));
  }
  // The minimum keeps a member without width, such as an upright line, from being given a chord of
  // no length, which would have no direction and would not advance along the path.
  return std::max(chord, kOne);
}

// Draws a placed group copy where it now stands.
void DrawCopy(int16_t copy) {
  LongRect b{};
  HostGetObjectBounds(&b, copy);
  int16_t r[4] = {0, 0, 0, 0};  // the copy's bounds in the drawing window
  HostDocRectToWindow(&b, r);
  HostRedrawObjectRects(copy, r, r);
  HostDrawObject(copy);
}

// Bounds of the finished text made symmetric about the path's, so the frame keeps the path in
// its middle where the characters stick out on one side.
void Symmetric(LongRect* h, const LongRect& p) {
  // For example, a level path at v = 100 with characters reaching down to 112 gives a joined
  // rectangle of 100 to 112. The bottom sticks out by 12, so the top moves to 88 and the path lies
  // in the middle again. Each test needs the opposite edge to coincide with the path's, so text
  // standing out on both sides is left as it is.
  if (h->top == p.top && h->bottom > p.bottom) h->top = Sat(int64_t{h->top} - (int64_t{h->bottom} - p.bottom));
  if (h->left == p.left && h->right > p.right) h->left = Sat(int64_t{h->left} - (int64_t{h->right} - p.right));
  if (h->bottom == p.bottom && h->top < p.top) h->bottom = Sat(int64_t{h->bottom} + (int64_t{p.top} - h->top));
  if (h->right == p.right && h->left < p.left) h->right = Sat(int64_t{h->right} + (int64_t{p.left} - h->left));
}

// Turns the filled buffer into the bound object, either a new one or `target`. A new object is
// disposed of again on failure; a given target never is. The buffer stays the property of Cleanup.
int16_t Finish(LayoutRun* run, int16_t target) {
  LayoutWork* w = run->work;
  int16_t result = target;
  if (!result) {
    result = HostNewObject();
    if (result < 0) return -1;
    if (HostSetObjectKind(kBoundTextKind, result) != 0) {
      HostDisposeObject(result);
      return -1;
    }
  }
  LongRect pathBounds{};
  HostGetObjectBounds(&pathBounds, run->path);
  BoundTextHeader* h = Header(w);
  // With no record placed, for instance when every character is a space, the header's bounds are
  // still zeros. Joining those with the path's would stretch the object to the document's origin.
  if (h->count == 0) h->bounds = pathBounds;
  LongRect joined{};
  HostUnionLongRect(&h->bounds, &pathBounds, &joined);
  Symmetric(&joined, pathBounds);
  h->bounds = joined;
  h->startParam = run->startParam;
  h->startSegment = run->startSegment;
  h->startKind = run->startKind;
  h->indent = run->indent;
  if (target && HostGetObjectKind(target) == OBJ_GROUP) {
    // Item 0 is taken each time because the list closes up as members go. The count is read once,
    // before the first is disposed of.
    for (int16_t n = HostGetListItem(target, kListCount); n > 0; --n) HostDisposeObject(HostGetListItem(target, 0));
  }
  const int32_t size = static_cast<int32_t>(BoundDataSize(h->count));
  // Copied out before HostSetObjectData, as `h` points into the relocatable buffer and the bounds
  // are needed after that call.
  LongRect bounds = h->bounds;
  if (HostSetObjectData(result, HostLockHandle(w->buffer), size) != 1) {
    if (!target) HostDisposeObject(result);
    return -1;
  }
  ObjectHeader* oh = HostGetObjectHeader(result);
  oh->kind = kBoundTextKind;
  oh->host60 = 15;
  oh->owner = kSignature;
  HostSetObjectBounds(&bounds, result);
  // The header is fetched again because setting the bounds is a host call after which the earlier
  // pointer may be stale.
  oh = HostGetObjectHeader(result);
  oh->fillPattern = 1;
  return result;
}

}  // namespace

// ---- shared helpers ------------------------------------------------------------------------------

HostHandle layoutBuffer() { return g_layoutBuffer; }

// The pointer is for immediate use. Fetch it again after any call that may move the list.
PointList* workingList(LayoutRun* run) { return static_cast<PointList*>(HostLockHandle(run->work->list)); }

// Puts `point` behind point number `after`, counted from 1. With 5 points and after = 2, points 3
// to 5 move to 4 to 6 and the new one becomes number 3. It returns false and changes nothing when
// the position is outside the list or the spare room is used up. Vertex numbers above `after` held
// elsewhere are then one too low.
bool insertPoint(LayoutRun* run, int32_t after, LongPt point) {
  PointList* pl = workingList(run);
  if (!pl || after < 1 || after > pl->count) return false;
  if (HostGetHandleSize(run->work->list) < 8 * (pl->count + 1) + 8) return false;
  std::memmove(&pl->At(after + 2), &pl->At(after + 1), 8 * static_cast<size_t>(pl->count - after));
  pl->At(after + 1) = point;
  ++pl->count;
  return true;
}

// Adds up the widths of all lines, since the text runs along the path as a single line. The line
// count is limited to what the width table really holds. A group has no text record and gets the
// minimum, as does empty text.
Fixed textWidth(LayoutRun* run) {
  Fixed total = 0;
  if (run->work->edit) {
    const TextEditRecord* r = Edit(run->work);
    const int32_t n = HostGetHandleSize(r->lineWidths) / 4;
    const auto* widths = static_cast<const Fixed*>(HostLockHandle(r->lineWidths));
    const int32_t lines = std::min<int32_t>(int32_t{r->lineCount}, n);
    for (int32_t i = 0; widths && i < lines; ++i) total = Sat(int64_t{total} + widths[i]);
  }
  return std::max(total, kMinTextWidth);
}

// Guards the division dv / dh. A dh of 200/65536 against a dv of 2.0 counts as vertical, whereas
// with a dv of 0.5 it does not and the slope is still computed. Two equal points count as vertical
// too.
bool nearlyVertical(Fixed dh, Fixed dv) { return dh == 0 || (Abs(dh) < 255 && Abs(dv) > kOne); }

// Level and upright distances are returned exactly, without a root. The rest goes through extended
// precision because the squares of 16.16 differences can exceed 64 bits when added.
Fixed pointDistance(LongPt a, LongPt b) {
  const int64_t dh = int64_t{b.h} - a.h, dv = int64_t{b.v} - a.v;
  if (dh == 0) return Sat(dv < 0 ? -dv : dv);
  if (dv == 0) return Sat(dh < 0 ? -dh : dh);
  long double d = std::sqrt(static_cast<long double>(dh) * dh + static_cast<long double>(dv) * dv);
  return HostRealToFixed(d / 65536.0L);
}

// Whole degrees, 0 for a chord running left to right. From (h 0, v 0) to (h 100, v 0) the
// arctangent of (-100, 0) is pi, which is 180 degrees, and 180 - 180 = 0. A chord running straight
// down gives 180 + 90 = 270. Swapping the two ends turns the result by half a circle, so the order
// of the arguments matters.
int16_t chordAngle(LongPt s, LongPt e) {
  Fixed a = HostFixedAtan2(Sat(int64_t{s.h} - e.h), Sat(int64_t{s.v} - e.v));
  return static_cast<int16_t>(180 - HostFixedToShort(HostFixedDivide(Sat(int64_t{a} * 180), kPi)));
}

// Gives the point `length` away from p on the line towards v. It solves dh = L / sqrt(1 + m * m)
// and dv = m * dh. For v 30 right and 40 down of p and a length of 5, m is 4/3 and 25 / (1 + 16/9)
// = 9, so dh is 3 and dv is 4. The callers first check that v is at least `length` away.
LongPt slopePlace(LongPt p, LongPt v, Fixed length, bool openTest) {
  const Fixed dH = Sat(int64_t{v.h} - p.h), dV = Sat(int64_t{v.v} - p.v);
  if (nearlyVertical(dH, dV)) {
    return LongPt{Sat(v.v < p.v ? int64_t{p.v} - length : int64_t{p.v} + length), v.h};
  }
  const Fixed m = HostFixedDivide(dV, dH);
  // L·L and m·m + 1.0 leave the 16.16 range for chords over about 181 units and slopes over
  // about 181; the host would saturate and put the point off the path. There the same dh comes
  // from L / sqrt(1 + m²) in extended precision.
  const int64_t ll = int64_t{length} * length >> 16, mm = (int64_t{m} * m >> 16) + kOne;
  Fixed dh;
  if (ll > INT32_MAX || mm > INT32_MAX) {
    long double lu = length / 65536.0L, mu = m / 65536.0L;
    dh = HostRealToFixed(lu / std::sqrt(1.0L + mu * mu));
  } else {
    // The root routine works on 2.30 numbers. Fed a 16.16 value, it returns the root scaled by
    // 2^23, and the shift by 7 brings that back to 16.16: 9.0 gives 3 * 2^23, then 3.0.
    dh = HostFractSqrt(HostFixedDivide(static_cast<Fixed>(ll), static_cast<Fixed>(mm))) >> 7;
  }
  // The root is positive, so the direction must be restored. The open test turns the step round
  // when it leads away from v: with dH = -10 and dh = 3, |-10 - 3| = 13 is more than 10 + 1/16, so
  // dh becomes -3. The other test compares the signs directly.
  if (openTest) {
    if (Abs(Sat(int64_t{dH} - dh)) >= Sat(int64_t{Abs(dH)} + kTolerance)) dh = -dh;
  } else if ((dH < 0) != (dh < 0)) {
    dh = -dh;
  }
  return LongPt{Sat(int64_t{p.v} + HostFixedMultiply(m, dh)), Sat(int64_t{p.h} + dh)};
}

// Sums in 64 bits and clamps only the total. A missing list or a single point has length 0.
Fixed pathLength(HostHandle list) {
  const auto* pl = static_cast<const PointList*>(HostLockHandle(list));
  if (!pl) return 0;
  int64_t total = 0;
  for (int32_t i = 1; i < pl->count; ++i) total += pointDistance(pl->At(i), pl->At(i + 1));
  return Sat(total);
}

// Gives the same points the layout starts from, but without reversal and without the points
// chooseStart may add. It is false for kinds that cannot be followed and for an empty result.
bool pathWorkingPoints(int16_t path, std::vector<LongPt>* out) {
  out->clear();
  const int16_t kind = HostGetObjectKind(path);
  const ObjectHeader* h = HostGetObjectHeader(path);
  if (kind == OBJ_POLYGON && h && !(h->flags & 1)) {
    // An open polygon's own points, read by what its data holds.
    const auto* data = static_cast<const uint8_t*>(HostGetObjectData(path));
    if (!data) return false;
    const int64_t size = HostGetHandleSize(static_cast<HostHandle>(GlobalHandle(const_cast<uint8_t*>(data))));
    int32_t count = 0;
    if (size >= 8) std::memcpy(&count, data + 4, 4);
    count = static_cast<int32_t>(std::clamp<int64_t>(count, 0, (size - 8) / 8));
    for (int32_t i = 0; i < count; ++i) {
      LongPt p;
      std::memcpy(&p, data + 8 + 8 * static_cast<size_t>(i), sizeof p);
      out->push_back(p);
    }
    return !out->empty();
  }
  if (kind != OBJ_CURVE && kind != OBJ_LINE && kind != OBJ_POLYGON) return false;
  int16_t count = 0;
  // The traced handle is the caller's to free, which happens below once the points are copied out.
  HostHandle traced = tracePath(path, kind, &count);
  if (!traced) return false;
  const auto* xy = static_cast<const int16_t*>(HostLockHandle(traced));
  for (int32_t i = 0; xy && i < count; ++i) {
    out->push_back(TracedPoint(xy, i));
  }
  HostFreeHandle(traced);
  return !out->empty();
}

// ---- tracing -------------------------------------------------------------------------------------

HostHandle tracePath(int16_t path, int16_t kind, int16_t* count) {
  *count = 0;
  auto* port = Port();
  if (!port) return 0;
  // The capture draws at eight device units per document unit from the document's origin.
  uint8_t saved295[8];
  int32_t saved307, saved311;
  // These port fields belong to whatever the host is drawing. No branch below returns before they
  // are put back at the end, and a new branch has to keep to that.
  std::memcpy(saved295, port + 295, 8);
  std::memcpy(&saved307, port + 307, 4);
  std::memcpy(&saved311, port + 311, 4);
  const Fixed eight = 8 * kOne;
  std::memcpy(port + 307, &eight, 4);
  std::memcpy(port + 311, &eight, 4);
  std::memset(port + 295, 0, 8);
  HostHandle traced = 0;
  if (kind == OBJ_LINE) {
    const auto* ends = static_cast<const LongPt*>(HostGetObjectData(path));
    if (ends) {
      LongRect r{};
      HostPointsToRect(&ends[0], &ends[1], &r);
      traced = HostAllocHandle(8, kHandleRelocatable);
      if (traced) {
        auto* xy = static_cast<int16_t*>(HostLockHandle(traced));
        // The two ends as the rectangle's corners: left-top, then right-bottom.
        xy[0] = static_cast<int16_t>(r.left >> 13);
        xy[1] = static_cast<int16_t>(r.top >> 13);
        xy[2] = static_cast<int16_t>(r.right >> 13);
        xy[3] = static_cast<int16_t>(r.bottom >> 13);
        *count = 2;
      }
    }
  } else if (kind == OBJ_CURVE) {
    auto* data = static_cast<PointList*>(HostGetObjectData(path));
    // A curve is a run of pieces of four points each, so fewer than four draw nothing. Eight
    // points give pieces starting at 1 and 5, numbered 0 and 1 of 2. One to three points left over
    // at the end are not drawn.
    if (data && data->count >= 4) {
      HostBeginPointCapture(1);
      const int32_t n = data->count;
      using PieceProc = void (*)(const LongPt*, int32_t, int32_t);
      for (int32_t i = 1; i + 3 <= n; i += 4) {
        // Fetched again for each piece, because the drawing call before it may have moved the
        // object's data.
        data = static_cast<PointList*>(HostGetObjectData(path));
        Slot<PieceProc>(43)(&data->At(i), (i - 1) / 4, n / 4);
      }
      int32_t c = 0;
      traced = HostEndPointCapture(&c);
      *count = static_cast<int16_t>(std::min<int32_t>(c, 0x7FFF));
    }
  } else if (kind == OBJ_POLYGON) {
    ObjectHeader* h = HostGetObjectHeader(path);
    // Only closed polygons are traced. For an open one the result is 0, and the callers read its
    // own points instead.
    if (h && (h->flags & 1)) {
      Fixed half[2];
      int32_t pen6, pen14;
      std::memcpy(&pen14, port + 14, 4);
      std::memcpy(&pen6, port + 6, 4);
      half[0] = pen14 / 2;
      half[1] = pen6 / 2;
      HostBeginPointCapture(1);
      HostCall495(HostGetObjectData(path), half, 0, 0, 0);
      int32_t c = 0;
      traced = HostEndPointCapture(&c);
      *count = static_cast<int16_t>(std::min<int32_t>(c, 0x7FFF));
    }
  }
  std::memcpy(port + 295, saved295, 8);
  std::memcpy(port + 307, &saved307, 4);
  std::memcpy(port + 311, &saved311, 4);
  // One point has no direction to follow, so it counts as no path. The handle is freed here
  // because callers treat 0 as failure and free nothing.
  if (traced && *count < 2) {
    HostFreeHandle(traced);
    traced = 0;
    *count = 0;
  }
  return traced;
}

// ---- the chord search ------------------------------------------------------------------------------

namespace {

// Keeps the furthest bulge on one side and adds bulges of opposite sign together. A correction of
// 0x8000 followed by -0x2000 becomes 0x6000. A value of 0 matches no branch and would never grow,
// which is why LayOut starts and resets the corrections at 1, or 1/65536 of a unit.
void UpdateCorrection(Fixed* k, Fixed d) {
  if (d > 0) {
    if (*k > 0 && *k < d) *k = d;
    if (*k < 0) *k = Sat(int64_t{*k} + d);
  } else if (d < 0) {
    if (*k < 0 && *k > d) *k = d;
    if (*k > 0) *k = Sat(int64_t{*k} + d);
  }
}

bool InList(const PointList* pl, int32_t i) { return i >= 1 && i <= pl->count; }

void TracedChordEnd(LongPt* out, LayoutRun* run, const PointList* pl) {
  const LongPt p = run->position;
  const Fixed L = run->width;
  // No vertex left in the walking direction means the path is used up. `failed` ends LayOut's
  // loop, and the element in hand is not placed.
  if (!InList(pl, run->nextVertex)) {
    run->failed = 1;
    return;
  }
  if (pointDistance(p, pl->At(run->nextVertex)) > L) {
    *out = slopePlace(p, pl->At(run->nextVertex), L, false);
    return;
  }
  const int32_t first = run->nextVertex;
  // The vertex just tested lies within L of the position, so the search goes on from the one
  // behind it and stops at the first vertex at least L away. The circle of radius L around the
  // position therefore crosses the segment leading to that vertex.
  int32_t nv = run->nextVertex + run->direction;
  while (InList(pl, nv) && pointDistance(p, pl->At(nv)) < L) nv += run->direction;
  if (!InList(pl, nv)) {
    run->failed = 1;
    return;
  }
  // The next element starts on this segment, so its search begins with this vertex.
  run->nextVertex = static_cast<int16_t>(nv);
  const LongPt a = pl->At(nv - run->direction), b = pl->At(nv);
  LongPt q;
  if (nearlyVertical(Sat(int64_t{b.h} - a.h), Sat(int64_t{b.v} - a.v))) {
    q.h = b.h;
    q.v = b.v >= p.v ? std::min(Sat(int64_t{a.v} + L), b.v) : std::max(Sat(int64_t{a.v} - L), b.v);
  } else {
    const Fixed theta = HostFixedAtan2(Sat(int64_t{b.h} - a.h), Sat(int64_t{b.v} - a.v));
    const Fract c = HostFractCosine(theta), s = HostFractSine(theta);
    const Fixed xv = Sat(int64_t{a.v} - p.v), xh = Sat(int64_t{a.h} - p.h);
    const Fixed zv = Sat(int64_t{b.v} - p.v), zh = Sat(int64_t{b.h} - p.h);
    // d is the distance of the position from the segment's line, x and along are the places of a
    // and b on that line. With L = 5, the position at the origin and a segment from (h 1, v 3) to
    // (h 10, v 3), d is 3 and r is sqrt((5 + 3) * (5 - 3)) = 4, so the chord ends at (h 4, v 3).
    const Fixed d = Sat(int64_t{HostFractMultiply(c, xv)} - HostFractMultiply(s, xh));
    const Fixed along = Sat(int64_t{HostFractMultiply(c, zh)} + HostFractMultiply(s, zv));
    const Fixed x = Sat(int64_t{HostFractMultiply(c, xh)} + HostFractMultiply(s, xv));
    Fixed r = HostFractSqrt(HostFixedMultiply(Sat(int64_t{L} + d), Sat(int64_t{L} - d))) >> 7;
    // A line cuts the circle twice. The crossing wanted lies between a and b, so its distance from
    // b cannot exceed the segment's length, and if it does, the other root is taken.
    if (Abs(Sat(int64_t{along} - r)) >= Sat(int64_t{Abs(Sat(int64_t{along} - x))} + kTolerance)) r = -r;
    q.v = Sat(int64_t{p.v} + HostFractMultiply(s, r) + HostFractMultiply(c, d));
    q.h = Sat(int64_t{p.h} + HostFractMultiply(c, r) - HostFractMultiply(s, d));
  }
  // The chord cuts the corners it passes: how far they bulge beyond it moves the character out.
  if (!nearlyVertical(Sat(int64_t{q.h} - p.h), Sat(int64_t{q.v} - p.v))) {
    const Fixed phi = HostFixedAtan2(Sat(int64_t{q.h} - p.h), Sat(int64_t{q.v} - p.v));
    const Fract c = HostFractCosine(phi), s = HostFractSine(phi);
    // Runs over the vertices between the two chord ends and excludes nv, which lies at or beyond
    // the end. Each is compared with its foot on the chord, and LayOut later shifts the element by
    // half of the result.
    for (int32_t i = first; i != nv; i += run->direction) {
      const LongPt wpt = pl->At(i);
      const Fixed along = Sat(int64_t{HostFractMultiply(c, Sat(int64_t{wpt.h} - p.h))} +
                              HostFractMultiply(s, Sat(int64_t{wpt.v} - p.v)));
      const LongPt foot{Sat(int64_t{p.v} + HostFractMultiply(s, along)), Sat(int64_t{p.h} + HostFractMultiply(c, along))};
      UpdateCorrection(&run->hCorrection, Sat(int64_t{wpt.h} - foot.h));
      UpdateCorrection(&run->vCorrection, Sat(int64_t{wpt.v} - foot.v));
    }
  }
  *out = q;
}

// Unlike the traced search, this may move run->position forward to a vertex, so the caller must
// read the chord's start only after the call.
void PolygonChordEnd(LongPt* out, LayoutRun* run, const PointList* pl) {
  const Fixed L = run->width;
  if (!InList(pl, run->nextVertex)) {
    run->failed = 1;
    return;
  }
  if (pointDistance(pl->At(run->nextVertex), run->position) > L) {
    *out = slopePlace(run->position, pl->At(run->nextVertex), L, true);
    return;
  }
  int32_t nv = run->nextVertex;
  // The element does not fit before this vertex. If the vertex is an end of the list, no further
  // segment exists and the layout stops.
  if (!(nv > 1 && nv < pl->count)) {
    run->failed = 1;
    return;
  }
  // An element never spans a vertex: segments shorter than it are skipped whole, and the rest
  // of the segment it did not fit stays empty.
  while (true) {
    const int32_t next = nv + run->direction;
    if (!InList(pl, next)) {
      run->failed = 1;
      return;
    }
    if (pointDistance(pl->At(nv), pl->At(next)) >= L) break;
    nv = next;
  }
  // With 3 units left before a corner and an element 5 wide, the element starts at the corner,
  // provided the next segment measures at least 5. The 3 units remain empty.
  run->position = pl->At(nv);
  nv += run->direction;
  run->nextVertex = static_cast<int16_t>(nv);
  *out = slopePlace(run->position, pl->At(nv), L, true);
}

}  // namespace

// Needs position, width, direction and nextVertex set, and advances nextVertex for the following
// element. When it sets `failed`, `out` holds nothing to use.
void findChordEnd(LongPt* out, LayoutRun* run) {
  const PointList* pl = workingList(run);
  if (run->traced) {
    TracedChordEnd(out, run, pl);
  } else {
    PolygonChordEnd(out, run, pl);
  }
}

// ---- characters -------------------------------------------------------------------------------------

Fixed buildCharRecord(LayoutRun* run) {
  LayoutWork* w = run->work;
  // The record is written into the slot behind the last counted one. Only placeCharRecord raises
  // the count, so the slot of a space is simply overwritten by the next character.
  const int32_t k = Header(w)->count;
  // -2 stands for a character to be placed. It becomes -1 below for a space, which uses up path
  // but gets no record.
  run->element = -2;
  TextEditRecord* er = Edit(w);
  const int32_t length = er->textLength;
  const auto* chars = static_cast<const uint8_t*>(HostLockHandle(er->text));
  if (!chars || run->index < 0 || run->index >= length) return -1;
  PlacedCharRecord* rec = Record(w, k);
  std::memset(rec, 0, sizeof *rec);
  uint8_t ch = chars[run->index];
  // Kept because a two-byte character moves run->index on to its second byte, while the tab count
  // and the look at the preceding character need the first.
  const int32_t at = run->index;
  rec->code = ch;
  rec->byteCount = 1;
  HostTextEditOp71(run->index + 1, rec->style, w->edit);
  TextAttributeRecord style{};
  std::memcpy(&style, rec->style, sizeof rec->style);
  if (HostGetValueByte(HV_301) != 0 && HostCall965(style.font) != 0) {
    style.caseBits &= ~0xFu;
    if (HostCharCode967(&chars[run->index], 0) < 0 && run->index + 1 < length) {
      run->index += 1;
      rec->code2 = chars[run->index];
      rec->byteCount = 2;
    }
  }
  // A tab takes the width of its stop; the n-th tab reads entry n of the table, and a tab the
  // table holds no entry for advances like a space.
  bool tab = ch == 9;
  Fixed tabWidth = 0;
  if (tab) {
    int32_t n = 0;
    // Counts the tabs before this one. In "a, tab, b, tab, c" the second tab is at index 3, so n
    // is 1 and its width is read from byte 6: entries take six bytes and begin with the width.
    for (int32_t i = 0; i < at; ++i) n += chars[i] == 9 ? 1 : 0;
    er = Edit(w);
    const int32_t entries = HostGetHandleSize(er->tabWidths) / 6;
    const auto* tabs = static_cast<const uint8_t*>(HostLockHandle(er->tabWidths));
    if (tabs && n < entries) {
      std::memcpy(&tabWidth, tabs + 6 * n, 4);
    } else {
      tab = false;
      ch = ' ';
    }
  }
  // A carriage return advances like a space, as the lines of the text follow one another on the
  // same path.
  if (ch == 13) ch = ' ';
  if (style.caseBits & 0x100) {
    style.caseBits &= ~0x100u;
    // The start of the text counts as following a space, so its first letter is raised too.
    const uint8_t before = at > 0 ? chars[at - 1] : ' ';
    if (ch >= 'a' && ch <= 'z' && (before == ' ' || before == 13 || before == 9)) ch = static_cast<uint8_t>(ch - 32);
  }
  // Letters become capitals and the size drops to three quarters, 12 to 9, for every character
  // with this bit. It is done before measuring, so the width belongs to the reduced form.
  if (style.caseBits & 0x2) {
    style.caseBits &= ~0x7u;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 32);
    style.size = static_cast<int16_t>(style.size * 3 / 4);
  } else if (style.caseBits & 0x4) {
    style.caseBits &= ~0x7u;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 32);
  } else if (style.caseBits & 0x10) {
    style.caseBits &= ~0x7u;
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<uint8_t>(ch + 32);
  }
  std::memcpy(rec->style, &style, sizeof rec->style);
  rec->code = ch;
  if (k > 0 && HostCompareMemory(rec->style + 2, Record(w, k - 1)->style + 2, 48) != 0) {
    const int16_t same = kSameStyle;
    std::memcpy(rec->style, &same, 2);
  }

  // Measure at a text scale of 1.0 in the character's font.
  using GetScaleProc = void (*)(Fixed*, Fixed*);
  using SetScaleProc = void (*)(Fixed, Fixed);
  using WidthProc = int32_t (*)(int16_t, const char*);
  using MetricsProc = void (*)(Fixed*);
  // The port's own text scale is read first and put back as soon as the width is known, so that a
  // zoomed view does not change the layout.
  Fixed sh = kOne, sv = kOne;
  Slot<GetScaleProc>(28)(&sh, &sv);
  Slot<SetScaleProc>(27)(kOne, kOne);
  HostCall816(reinterpret_cast<int32_t*>(Port() + 343), rec->style, style.size);
  Fixed width = tabWidth;
  if (!tab) width = Sat(int64_t{Slot<WidthProc>(47)(rec->byteCount, reinterpret_cast<const char*>(&rec->code))} + style.kerning);
  Slot<SetScaleProc>(27)(sh, sv);
  Fixed m[3] = {0, 0, 0};
  Slot<MetricsProc>(72)(m);
  const Fixed shift = style.baselineShift;
  run->height = Sat(int64_t{m[0]} + m[1] + m[2] + Abs(shift));
  // A negative baseline shift enlarges the part above the baseline, a positive one the part below.
  // With metrics 10, 3 and 1, a shift of -3 gives a height of 17, top 13 and descent 4, while a
  // shift of 3 gives top 10 and descent 7.
  const Fixed top = shift < 0 ? Sat(int64_t{m[0]} - shift) : m[0];
  run->descent = Sat(int64_t{run->height} - top);
  // How far the mode moves the character is read from this value in placeCharRecord. With top 12
  // and descent 4, kTop puts the baseline 12 below the path, kBottom 4 above it, kCenter 6 - 4 = 2
  // below it, and kOffset exactly `offset` below it. kPlain leaves the baseline on the path.
  switch (run->mode) {
    case kPlain: run->baselineValue = Sat(int64_t{run->height} - top); break;
    case kTop: run->baselineValue = top; break;
    case kBottom: run->baselineValue = 0; break;
    case kCenter: run->baselineValue = top / 2; break;
    default: run->baselineValue = Sat(int64_t{run->descent} + run->offset); break;
  }
  // The host's character set is Windows ANSI: its non-breaking space is 0xA0.
  if (ch == 0xA0 || tab) ch = ' ';
  if (ch == ' ') run->element = -1;
  return width;
}

void placeCharRecord(LayoutRun* run) {
  LayoutWork* w = run->work;
  BoundTextHeader* h = Header(w);
  const int32_t k = h->count;
  PlacedCharRecord* rec = Record(w, k);
  using TurnProc = void (*)(int16_t);
  const Fixed wAbs = Abs(run->width);
  if (run->angle % 360 != 0) {
    HostRotateText819(static_cast<Fixed>(static_cast<uint32_t>(static_cast<int32_t>(run->angle)) << 16), &run->position);
    Slot<TurnProc>(15)(1);
  }
  // The character is first laid out level, with position halfway along its width and `corner` at
  // the left end of its baseline. Vertical values grow downwards.
  LongPt corner{run->position.v, Sat(int64_t{run->position.h} - wAbs / 2)};
  if (run->baselineValue != run->descent) {
    if (run->mode == kTop) corner.v = Sat(int64_t{corner.v} + run->baselineValue);
    else if (run->mode == kBottom) corner.v = Sat(int64_t{corner.v} - run->descent);
    else if (run->mode == kCenter || run->mode == kOffset) corner.v = Sat(int64_t{corner.v} + run->baselineValue - run->descent);
  }
  rec->centre = run->position;
  rec->angle = static_cast<Fixed>(static_cast<uint32_t>(static_cast<int32_t>(run->angle)) << 16);
  const Fixed base = Sat(int64_t{corner.v} + run->descent);
  const Fixed top = Sat(int64_t{base} - run->height);
  const Fixed right = Sat(int64_t{corner.h} + run->width);
  LongPt corners[4] = {{top, corner.h}, {base, right}, {base, corner.h}, {top, right}};
  // The corners go through HostCall818 while the turn set above is still in force; slot 15 ends it
  // only at the bottom. The rectangles below are widened from the results, not from the level box.
  for (LongPt& c : corners) HostCall818(&c);
  h = Header(w);
  rec = Record(w, k);
  // Records lie at odd addresses: their rectangles are widened in copies.
  LongRect all = k == 0 ? LongRect{corners[0].v, corners[0].h, corners[0].v, corners[0].h} : LongRect(h->bounds);
  LongRect box{corners[0].v, corners[0].h, corners[0].v, corners[0].h};
  for (const LongPt& c : corners) {
    Widen(&all, c);
    Widen(&box, c);
  }
  h->bounds = all;
  rec->bounds = box;
  // Moves from the baseline up to the top of the level box. The bounds above had to be computed
  // from the baseline first.
  corner.v = Sat(int64_t{corner.v} - (int64_t{run->height} - run->descent));
  rec->corner = corner;
  // Raised last, when the record is complete, because drawBoundText reads no further than this
  // count.
  h->count = k + 1;
  Slot<TurnProc>(15)(0);
}

void placeGroupMember(LayoutRun* run) {
  const int16_t copy = run->element;
  LongRect b{};
  HostGetObjectBounds(&b, copy);
  int32_t a = run->angle;
  ObjectHeader* h = HostGetObjectHeader(copy);
  // The copy's own host58 is added to the path's angle. The bounds are read again because
  // HostObjectOp75 may change them, and the move below relies on them.
  if (h && h->host58 != 0 && h->host60 == 0) {
    HostObjectOp75(copy);
    HostGetObjectBounds(&b, copy);
    h = HostGetObjectHeader(copy);
    a += static_cast<int16_t>(h->host58);
  }
  // Brings the bottom left corner of the bounds to the position. The rectangle for the turn
  // reaches 5 units to each side of that same point, so the point is its centre.
  HostMoveObject(copy, Sat(int64_t{run->position.h} - b.left), Sat(int64_t{run->position.v} - b.bottom));
  const Fixed five = 5 * kOne;
  LongRect about{Sat(int64_t{run->position.v} - five), Sat(int64_t{run->position.h} - five),
                 Sat(int64_t{run->position.v} + five), Sat(int64_t{run->position.h} + five)};
  // A copy that cannot be turned is removed, and -1 tells LayOut neither to draw it nor to file it
  // in the group.
  if (HostRotateObject(copy, static_cast<int16_t>(a), &about) != 0) {
    HostDisposeObject(copy);
    run->element = -1;
    g_dropped = true;
  }
}

// ---- the layout -----------------------------------------------------------------------------------------

namespace {

int16_t LayOut(int16_t source, int16_t path, int16_t drawEach, int16_t target, int16_t signedMode, Fixed offset,
               Fixed startParam, int32_t startSegment, int16_t startKind, Fixed indent) {
  const int16_t sourceKind = HostGetObjectKind(source);
  if (sourceKind != OBJ_TEXT && sourceKind != OBJ_GROUP) return -1;
  LayoutWork work;
  Cleanup cleanup(&work);
  work.source = source;
  work.drawEach = drawEach;
  LayoutRun run{};
  run.work = &work;
  run.direction = 1;
  // The sign of the mode carries the direction and its absolute value the baseline rule. The
  // signed form goes into the header, so a later layout of the same object can run the same way.
  run.reverse = signedMode < 0 ? 1 : 0;
  run.mode = static_cast<int16_t>(signedMode < 0 ? -signedMode : signedMode);
  run.offset = offset;
  run.startParam = startParam;
  run.startSegment = startSegment;
  run.indent = indent;
  run.pickMode = startKind;
  run.startKind = startKind;
  run.modifier = HostIsModifierDown();
  run.path = path;
  run.vCorrection = run.hCorrection = 1;
  if (sourceKind == OBJ_TEXT) {
    run.textMode = 1;
    const auto* data = static_cast<const TextObjectData*>(HostGetObjectData(source));
    const int16_t justification = data ? data->justification : 0;
    run.centred = justification == TEXT_JUSTIFY_CENTER ? 1 : 0;
    // Right-justified text is placed from its last character backwards. LayOut swaps the ends of
    // each chord in that case, so the characters still read forwards.
    if (justification == TEXT_JUSTIFY_RIGHT) run.direction = -1;
  }

  // The working list.
  const int16_t pathKind = HostGetObjectKind(path);
  ObjectHeader* ph = HostGetObjectHeader(path);
  const bool closedPolygon = pathKind == OBJ_POLYGON && ph && (ph->flags & 1);
  int16_t tracedCount = 0;
  if (pathKind == OBJ_CURVE || pathKind == OBJ_LINE || closedPolygon) {
    work.traced = tracePath(path, pathKind, &tracedCount);
    if (!work.traced) return -1;
    run.traced = 1;
  } else if (pathKind == OBJ_POLYGON) {
    if (!WorkingFromPolygon(&work, path)) return -1;
  } else {
    return -1;
  }

  // The source.
  if (run.textMode) {
    if (!OpenText(&work, source)) return -1;
    const int32_t length = Edit(&work)->textLength;  // a packed field: read, never bound
    // The buffer is sized once for this many records and never grown. A two-byte character uses
    // two bytes of text but one record, so the records cannot outnumber it.
    work.count = std::min<int32_t>(length, kMaxChars);
    work.buffer = HostAllocHandle(static_cast<int32_t>(BoundDataSize(work.count)), kHandleRelocatable);
    if (!work.buffer) return -1;
    g_layoutBuffer = work.buffer;
    BoundTextHeader* h = Header(&work);
    std::memset(h, 0, sizeof *h);
    h->mode = signedMode;
    h->offset = offset;
  } else {
    work.count = HostGetListItem(source, kListCount);
    // A group stores no mode, so its direction comes from the Shift key at the moment of the
    // layout and replaces the one taken from the sign.
    run.reverse = HostIsShiftDown();
  }
  // One past the last element, which the loop below refuses. Nothing is placed unless chooseStart
  // picks a first element.
  run.index = work.count;

  if (!run.textMode && !target) {
    work.resultGroup = HostNewObject();
    if (work.resultGroup < 0) return -1;
    if (HostSetObjectKind(OBJ_GROUP, work.resultGroup) != 0) {
      HostDisposeObject(work.resultGroup);
      return -1;
    }
  }
  // From here on a new result group may exist, so failures must go through this instead of
  // returning -1 directly.
  auto fail = [&]() -> int16_t {
    if (work.resultGroup > 0) HostDisposeObject(work.resultGroup);
    return -1;
  };
  if (run.traced && !WorkingFromTraced(&work, tracedCount)) {
    ReportFailure(HostMemError());
    return fail();
  }

  if (run.reverse) ReverseList(workingList(&run));
  chooseStart(&run);

  // The element loop.
  while (!run.failed && run.index >= 0 && run.index < work.count) {
    int16_t copy = -1;
    if (run.textMode) {
      const Fixed width = buildCharRecord(&run);
      if (width < 0) break;
      run.width = width;
    } else {
      const int16_t member = HostGetListItem(source, static_cast<int16_t>(run.index));
      ObjectHeader* mh = HostGetObjectHeader(member);
      const int16_t parent = mh ? mh->parent : 0;
      // The member is without a parent only while it is duplicated. The parent is put back before
      // the result is tested, so a failed copy does not leave the source group damaged.
      if (mh) mh->parent = 0;
      copy = HostDuplicateObject(member);
      if ((mh = HostGetObjectHeader(member)) != nullptr) mh->parent = parent;
      if (copy == -1) {
        g_dropped = true;
        break;
      }
      run.element = copy;
      run.width = MemberChord(&run, copy);
    }
    LongPt end{};
    findChordEnd(&end, &run);
    // Read after findChordEnd, since the search on an open polygon may have moved the position to
    // a vertex.
    LongPt start = run.position;
    if (run.element != -1 && !run.failed) {
      const LongPt found = end;
      if (run.direction == -1) std::swap(start, end);
      run.angle = chordAngle(start, end);
      if (run.textMode) {
        // Characters are placed by their middle: a chord from h = 10 to h = 16 gives 13. Group
        // members stay at the chord's start, where placeGroupMember puts their bottom left corner.
        start.v = Sat(int64_t{start.v} - HostFixedDivide(Sat(int64_t{start.v} - end.v), 2 * kOne));
        start.h = Sat(int64_t{start.h} - HostFixedDivide(Sat(int64_t{start.h} - end.h), 2 * kOne));
      }
      start.h = Sat(int64_t{start.h} + run.hCorrection / 2);
      start.v = Sat(int64_t{start.v} + run.vCorrection / 2);
      // Back to 1, so the corners passed by this element do not shift the following one.
      run.hCorrection = run.vCorrection = 1;
      run.position = start;
      if (run.textMode) {
        const int16_t k = static_cast<int16_t>(Header(&work)->count);
        placeCharRecord(&run);
        if (drawEach) drawBoundText(nullptr, k);
      } else {
        placeGroupMember(&run);
        if (run.element != -1) {
          DrawCopy(run.element);
          if (work.resultGroup > 0) {
            HostInsertIntoGroup(work.resultGroup, run.element, 1);
            // A copy the group could not take would be left loose in the layer: it goes, as a
            // copy that could not be turned does.
            const ObjectHeader* eh = HostGetObjectHeader(run.element);
            if (!eh || eh->parent != work.resultGroup) {
              HostDisposeObject(run.element);
              run.element = -1;
              g_dropped = true;
            }
          }
        }
      }
      // The swap put the old position into `end`. Without this, a backward layout would begin
      // every element at the same place.
      if (run.direction == -1) end = found;
    }
    // The path ran out after the copy was made, so the copy was never placed and would stay loose
    // in the layer.
    if (run.failed && !run.textMode && run.element > 0) HostDisposeObject(run.element);
    run.position = end;
    run.index += run.direction;
  }

  if (!run.textMode) return work.resultGroup > 0 ? work.resultGroup : target;
  // Reached also when the path was too short: the characters placed so far are kept and the rest
  // of the text is left out.
  return Finish(&run, target);
}

}  // namespace

// Tells about the latest layoutAlongPath call only, as the next one clears it. Ask before laying
// out again.
bool layoutDroppedMembers() { return g_dropped; }

int16_t layoutAlongPath(int16_t source, int16_t path, int16_t drawEach, int16_t target, int16_t signedMode,
                        Fixed offset, Fixed startParam, int32_t startSegment, int16_t startKind, Fixed indent) {
  // Both flags describe a single layout and are cleared first, so an earlier failure neither
  // silences a message nor marks this group as incomplete.
  g_reported = false;
  g_dropped = false;
  const int16_t r = LayOut(source, path, drawEach, target, signedMode, offset, startParam, startSegment, startKind, indent);
  // A layout that ran out of memory where no message was given yet (a text record, a buffer, the
  // result object) says so: the user learns why nothing was bound.
  if (r == -1 && !g_reported && HostMemError() != 0) ReportFailure(HostMemError());
  return r;
}

}  // namespace pathtype
