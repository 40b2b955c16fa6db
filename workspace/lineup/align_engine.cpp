// The base alignment engine on the host's selection.
//
// The 32-bit arithmetic of cursors and spans wraps as the machine's does (through unsigned), so
// extreme coordinates give the same answer every time and never undefined behaviour. How far an
// object moves is computed wide and saturates instead: a wrapped displacement would throw the
// object to the far side of the drawing, and the host's move then stops it whole at the limit.
#include "align_engine.h"

#include "host/object.h"
#include "host/values.h"
#include "win/types.h"

namespace lineup {
namespace {

constexpr int16_t kBusyCursor = 12;
constexpr int32_t kEdgeInset = 15;  // pixels the selection's window rectangle is grown by

Fixed Add(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
Fixed Sub(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
Fixed Mul(Fixed a, int32_t b) { return static_cast<Fixed>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
Fixed Half(Fixed extent) { return extent >> 1; }
// Between a and b whatever their distance (taken wide), rounding toward a.
Fixed Centre(Fixed a, Fixed b) { return static_cast<Fixed>(a + ((static_cast<int64_t>(b) - a) >> 1)); }
// The displacement that takes `from` to `to`, saturated.
Fixed Shift(Fixed to, Fixed from) { return SaturateFixed(static_cast<int64_t>(to) - from); }
Fixed Units(int32_t whole) { return static_cast<Fixed>(static_cast<uint32_t>(whole) << 16); }

LongRect Union(const LongRect& a, const LongRect& b) {
  return LongRect{a.top < b.top ? a.top : b.top, a.left < b.left ? a.left : b.left,
                  a.bottom > b.bottom ? a.bottom : b.bottom, a.right > b.right ? a.right : b.right};
}

bool IsEmptyRect(const LongRect& r) { return r.top == r.bottom && r.left == r.right; }

int16_t ReadShort(int32_t selector) {
  int16_t v = 0;
  HostGetSetValue(selector, &v, kValueGet);
  return v;
}

// The order list's entries, bounded by the handle's size so a short list never reads past its
// end.
int16_t* Entries(HostHandle h, int32_t* capacity) {
  *capacity = 0;
  if (!h) return nullptr;
  auto* p = static_cast<int16_t*>(HostLockHandle(h));
  if (p) *capacity = HostGetHandleSize(h) / 2;
  return p;
}

// ---- The axis passes. The vertical pass is the horizontal one with top for left, bottom for
// right and Height for Width; both are written once over an axis view of the rectangles.
struct Axis {
  bool horizontal;
  Fixed Low(const LongRect& r) const { return horizontal ? r.left : r.top; }
  Fixed High(const LongRect& r) const { return horizontal ? r.right : r.bottom; }
  int16_t Mode(const AlignSpecs& s) const { return horizontal ? s.hMode : s.vMode; }
  int16_t EdgeOf(const AlignSpecs& s) const { return horizontal ? s.hEdge : s.vEdge; }
  Fixed& Cursor(AlignEngine* e) const { return horizontal ? e->hCursor : e->vCursor; }
  Fixed& Step(AlignEngine* e) const { return horizontal ? e->hStep : e->vStep; }
};

void Prepare(AlignEngine* e, int16_t count, Axis a) {
  const AlignSpecs& s = *e->specs;
  Fixed& cursor = a.Cursor(e);
  Fixed& step = a.Step(e);
  cursor = a.Low(e->refRect);
  step = 0;
  if (s.hMode != kModeDistribute && s.vMode != kModeDistribute) return;
  Fixed span = Sub(a.High(e->refRect), a.Low(e->refRect));
  if (a.Mode(s) != kModeDistribute) return;
  // Nothing to spread (an empty selection, or every object fixed): there is no first object to
  // measure and no count to divide by.
  if (count < 1) return;

  const bool line = s.alignTo == kAlignToLine;
  const int16_t edge = a.EdgeOf(s);
  LongRect first{};
  e->ops->ObjectBounds(e, e->ops->ObjectAt(e, 0), &first);
  const Fixed firstExtent = Sub(a.High(first), a.Low(first));
  if (!line && edge == kEdgeCenter) cursor = Add(cursor, Half(firstExtent));
  if (!line && edge == kEdgeHigh) cursor = Add(cursor, firstExtent);

  const int16_t m = static_cast<int16_t>(count - 1);
  if (m == 0) return;
  LongRect last{};
  e->ops->ObjectBounds(e, e->ops->ObjectAt(e, m), &last);
  const Fixed lastExtent = Sub(a.High(last), a.Low(last));
  switch (edge) {
    case kEdgeLow:
      if (!line) span = Sub(span, lastExtent);
      break;
    case kEdgeCenter:
      if (!line) span = Sub(Sub(span, Half(firstExtent)), Half(lastExtent));
      break;
    case kEdgeHigh:
      if (!line) span = Sub(span, firstExtent);
      break;
    case kEdgeExtent:
      for (int16_t i = 0; i <= m; ++i) {
        LongRect b{};
        e->ops->ObjectBounds(e, e->ops->ObjectAt(e, i), &b);
        span = Sub(span, Sub(a.High(b), a.Low(b)));
      }
      break;
    default:
      break;
  }
  step = span / m;
}

Fixed PlaceDelta(AlignEngine* e, int16_t object, Axis a) {
  const AlignSpecs& s = *e->specs;
  LongRect b{};
  e->ops->ObjectBounds(e, object, &b);
  Fixed& cursor = a.Cursor(e);
  const Fixed step = a.Step(e);
  const Fixed low = a.Low(b), high = a.High(b);
  Fixed d = 0;
  if (a.Mode(s) == kModeAlign) {
    switch (a.EdgeOf(s)) {
      case kEdgeLow: d = Shift(a.Low(e->refRect), low); break;
      case kEdgeCenter: d = Shift(Centre(a.Low(e->refRect), a.High(e->refRect)), Centre(low, high)); break;
      case kEdgeHigh: d = Shift(a.High(e->refRect), high); break;
      case kEdgeExtent:
        // Stacked side by side without gaps, in order-list order.
        d = Shift(cursor, low);
        cursor = Add(high, d);
        break;
      default: break;
    }
  } else if (a.Mode(s) == kModeDistribute) {
    switch (a.EdgeOf(s)) {
      case kEdgeLow: d = Shift(cursor, low); cursor = Add(cursor, step); break;
      case kEdgeCenter: d = Shift(cursor, Centre(low, high)); cursor = Add(cursor, step); break;
      case kEdgeHigh: d = Shift(cursor, high); cursor = Add(cursor, step); break;
      case kEdgeExtent:
        d = Shift(cursor, low);
        cursor = Add(cursor, Add(Sub(high, low), step));
        break;
      default: break;
    }
  }
  return d;
}

// ---- The operations

bool Begin(AlignEngine* e, const AlignSpecs*) {
  if (HostCheckMemory() != 0) return false;
  e->order = 0;
  uint8_t busy = 0;
  HostGetSetValue(HV_BUSY, &busy, kValueGet);
  if (busy) {
    HostRestoreCursor();
  } else {
    HostSetCursor(kBusyCursor);
  }
  return true;
}

void SnapAllToGrid(AlignEngine* e, int16_t count) {
  for (int16_t i = 0; i < count; ++i) e->ops->SnapToGrid(e, e->ops->ObjectAt(e, i));
}

void SnapToGrid(AlignEngine* e, int16_t object) {
  const AlignSpecs& s = *e->specs;
  LongRect b{};
  e->ops->ObjectBounds(e, object, &b);
  Fixed dh = 0, dv = 0;
  LongPt p{};
  if (s.hMode == kModeAlign && s.hEdge >= kEdgeLow && s.hEdge <= kEdgeHigh) {
    Fixed x = s.hEdge == kEdgeLow ? b.left : s.hEdge == kEdgeCenter ? Centre(b.left, b.right) : b.right;
    p.h = x;
    e->ops->SnapPoint(e, &p);
    dh = Shift(p.h, x);
  }
  if (s.vMode == kModeAlign && s.vEdge >= kEdgeLow && s.vEdge <= kEdgeHigh) {
    Fixed y = s.vEdge == kEdgeLow ? b.top : s.vEdge == kEdgeCenter ? Centre(b.top, b.bottom) : b.bottom;
    p.v = y;
    e->ops->SnapPoint(e, &p);
    dv = Shift(p.v, y);
  }
  e->ops->MoveObject(e, object, dh, dv);
}

void AlignToLine(AlignEngine* e, int16_t count) {
  const AlignSpecs& s = *e->specs;
  e->ops->LineBounds(e);
  const int16_t n = e->ops->BuildOrder(e, count);
  // Distribution first: an object spread by its top edge is then slid along the line at the
  // height of that edge.
  if (s.hMode == kModeDistribute) {
    if (s.distributeBy == kByPosition) e->ops->SortByLeft(e, 0, static_cast<int16_t>(n - 1));
    e->ops->PrepareHorizontal(e, n);
    for (int16_t i = 0; i < n; ++i) e->ops->PlaceHorizontally(e, e->ops->ObjectAt(e, i));
  }
  if (s.vMode == kModeDistribute) {
    if (s.distributeBy == kByPosition) e->ops->SortByTop(e, 0, static_cast<int16_t>(n - 1));
    e->ops->PrepareVertical(e, n);
    for (int16_t i = 0; i < n; ++i) e->ops->PlaceVertically(e, e->ops->ObjectAt(e, i));
  }
  if (s.hMode == kModeAlign || s.vMode == kModeAlign) {
    // Wide: a line across the whole drawing has a run and a rise no Fixed holds.
    const int64_t dh = static_cast<int64_t>(e->lineEnd.h) - e->lineStart.h;
    const int64_t dv = static_cast<int64_t>(e->lineEnd.v) - e->lineStart.v;
    // A vertical line: refRect's left and right are its position.
    if (dh == 0 && s.hMode == kModeAlign) {
      for (int16_t i = 0; i < n; ++i) e->ops->PlaceHorizontally(e, e->ops->ObjectAt(e, i));
    }
    if (dv == 0 && s.vMode == kModeAlign) {
      for (int16_t i = 0; i < n; ++i) e->ops->PlaceVertically(e, e->ops->ObjectAt(e, i));
    }
    if (dh != 0 && dv != 0) {
      // The line is v = slope * h + intercept.
      const long double slope = static_cast<long double>(dv) / static_cast<long double>(dh);
      const long double intercept = HostFixedToReal(e->lineStart.v) - slope * HostFixedToReal(e->lineStart.h);
      if (s.hMode == kModeAlign) {
        for (int16_t i = 0; i < n; ++i) e->ops->ProjectHorizontally(e, e->ops->ObjectAt(e, i), slope, intercept);
      }
      if (s.vMode == kModeAlign) {
        for (int16_t i = 0; i < n; ++i) e->ops->ProjectVertically(e, e->ops->ObjectAt(e, i), slope, intercept);
      }
    }
  }
  e->ops->FreeOrder(e);
}

void ProjectHorizontally(AlignEngine* e, int16_t object, long double slope, long double intercept) {
  const AlignSpecs& s = *e->specs;
  LongRect b{};
  e->ops->ObjectBounds(e, object, &b);
  Fixed v = Centre(b.top, b.bottom);
  if (s.vMode == kModeDistribute && s.vEdge == kEdgeLow) v = b.top;
  if (s.vMode == kModeDistribute && s.vEdge == kEdgeHigh) v = b.bottom;
  const Fixed h = HostRealToFixed((HostFixedToReal(v) - intercept) / slope);
  Fixed dh = 0;
  switch (s.hEdge) {
    case kEdgeLow: dh = Shift(h, b.left); break;
    case kEdgeCenter: dh = Shift(h, Centre(b.left, b.right)); break;
    case kEdgeHigh: dh = Shift(h, b.right); break;
    default: break;
  }
  e->ops->MoveObject(e, object, dh, 0);
}

void ProjectVertically(AlignEngine* e, int16_t object, long double slope, long double intercept) {
  const AlignSpecs& s = *e->specs;
  LongRect b{};
  e->ops->ObjectBounds(e, object, &b);
  Fixed h = Centre(b.left, b.right);
  if (s.hMode == kModeDistribute && s.hEdge == kEdgeLow) h = b.left;
  if (s.hMode == kModeDistribute && s.hEdge == kEdgeHigh) h = b.right;
  const Fixed v = HostRealToFixed(HostFixedToReal(h) * slope + intercept);
  Fixed dv = 0;
  switch (s.vEdge) {
    case kEdgeLow: dv = Shift(v, b.top); break;
    case kEdgeCenter: dv = Shift(v, Centre(b.top, b.bottom)); break;
    case kEdgeHigh: dv = Shift(v, b.bottom); break;
    default: break;
  }
  e->ops->MoveObject(e, object, 0, dv);
}

void LineBounds(AlignEngine* e) {
  const LongPt& a = e->lineStart;
  const LongPt& b = e->lineEnd;
  e->refRect = LongRect{a.v < b.v ? a.v : b.v, a.h < b.h ? a.h : b.h, a.v > b.v ? a.v : b.v, a.h > b.h ? a.h : b.h};
}

void AlignPerPage(AlignEngine* e, int16_t count) {
  const int16_t across = ReadShort(HV_33);
  const int16_t down = ReadShort(HV_34);
  const int16_t n = e->ops->BuildOrder(e, count);
  for (int16_t column = 0; column < across; ++column) {
    for (int16_t row = 0; row < down; ++row) {
      LongRect r{};
      e->ops->PageRect(e, column, row, &r);
      const int16_t k = e->ops->CollectInRect(e, &r, n);
      if (k != 0) e->ops->ArrangeInRect(e, &r, k);
      e->ops->EndCollect(e);
    }
  }
  e->ops->FreeOrder(e);
}

void ArrangeInRect(AlignEngine* e, const LongRect* rect, int16_t count) {
  const AlignSpecs& s = *e->specs;
  e->refRect = *rect;
  // The sort runs whenever Object Position is chosen, also when the axis only aligns.
  if (s.distributeBy == kByPosition) e->ops->SortByLeft(e, 0, static_cast<int16_t>(count - 1));
  e->ops->PrepareHorizontal(e, count);
  for (int16_t i = 0; i < count; ++i) e->ops->PlaceHorizontally(e, e->ops->ObjectAt(e, i));
  // The vertical pass sees the bounds after the horizontal moves.
  if (s.distributeBy == kByPosition) e->ops->SortByTop(e, 0, static_cast<int16_t>(count - 1));
  e->ops->PrepareVertical(e, count);
  for (int16_t i = 0; i < count; ++i) e->ops->PlaceVertically(e, e->ops->ObjectAt(e, i));
}

void PlaceHorizontally(AlignEngine* e, int16_t object) {
  e->ops->MoveObject(e, object, PlaceDelta(e, object, Axis{true}), 0);
}

void PlaceVertically(AlignEngine* e, int16_t object) {
  e->ops->MoveObject(e, object, 0, PlaceDelta(e, object, Axis{false}));
}

void PrepareHorizontal(AlignEngine* e, int16_t count) { Prepare(e, count, Axis{true}); }
void PrepareVertical(AlignEngine* e, int16_t count) { Prepare(e, count, Axis{false}); }

// The first rectangle covers where the host last had the selection, the second where it is now.
void Finish(AlignEngine*) {
  RECT r{};
  auto grow = [](RECT& w) {
    w.left = static_cast<int16_t>(w.left - kEdgeInset);
    w.top = static_cast<int16_t>(w.top - kEdgeInset);
    w.right = static_cast<int16_t>(w.right + kEdgeInset);
    w.bottom = static_cast<int16_t>(w.bottom + kEdgeInset);
  };
  HostGetObjectWindowRect(kSelectionObject, &r);
  grow(r);
  HostInvalidateWindowRect(&r);
  HostUpdateObjectBounds(kSelectionObject);
  HostGetObjectWindowRect(kSelectionObject, &r);
  grow(r);
  HostInvalidateWindowRect(&r);
}

// A page's own list: the objects of the full list whose centre lies in the rectangle (all four
// sides inclusive) and that no earlier page took. Taken entries of the full list become kTaken,
// so no object is collected twice.
int16_t CollectInRect(AlignEngine* e, const LongRect* rect, int16_t) {
  e->savedOrder = e->order;
  const int16_t n = e->ops->ObjectCount(e);
  e->order = HostAllocHandle(10, kHandleRelocatable);
  if (!e->order || !e->savedOrder) return 0;
  int16_t k = 0;
  for (int16_t i = 0; i < n; ++i) {
    int32_t savedCapacity = 0;
    int16_t* saved = Entries(e->savedOrder, &savedCapacity);
    if (!saved || i >= savedCapacity) break;
    const int16_t object = saved[i];
    if (object == kTaken) continue;
    LongRect b{};
    e->ops->ObjectBounds(e, object, &b);
    const Fixed cv = Centre(b.top, b.bottom), ch = Centre(b.left, b.right);
    if (cv < rect->top || cv > rect->bottom || ch < rect->left || ch > rect->right) continue;
    HostSetHandleSize(&e->order, HostGetHandleSize(e->order) + 2);
    if (HostMemError() != 0) break;  // what was collected so far is arranged
    int32_t capacity = 0;
    int16_t* list = Entries(e->order, &capacity);
    if (!list || k >= capacity) break;
    list[k++] = object;
    saved = Entries(e->savedOrder, &savedCapacity);
    saved[i] = kTaken;
  }
  return k;
}

void EndCollect(AlignEngine* e) {
  e->ops->FreeOrder(e);
  e->order = e->savedOrder;
  e->savedOrder = 0;
}

// The count argument is not used: the answer replaces it for everything that follows.
int16_t BuildOrder(AlignEngine* e, int16_t) {
  e->ops->FreeOrder(e);
  const int16_t n = e->ops->ObjectCount(e);
  HostHandle h = n > 0 ? HostAllocHandle(static_cast<int32_t>(n) * 2, kHandleRelocatable) : 0;
  if (n > 0 && !h) {
    e->orderCount = 0;
    return 0;
  }
  int16_t appended = 0;
  for (int16_t i = 0; i < n; ++i) {
    const int16_t object = e->ops->ObjectAt(e, i);
    if (e->ops->IsFixed(e, object)) continue;
    auto* list = static_cast<int16_t*>(HostLockHandle(h));
    if (!list) break;
    list[appended++] = object;
  }
  e->order = h;
  e->orderCount = appended;
  return appended;
}

void FreeOrder(AlignEngine* e) {
  if (e->order) HostFreeHandle(e->order);
  e->order = 0;
}

// Quicksort of order positions first..last on a key edge; equal keys may come out in either
// order.
void SortBy(AlignEngine* e, int16_t first, int16_t last, bool left) {
  if (first >= last) return;
  auto key = [&](int16_t position) {
    LongRect b{};
    e->ops->ObjectBounds(e, e->ops->ObjectAt(e, position), &b);
    return left ? b.left : b.top;
  };
  e->ops->SwapOrder(e, first, static_cast<int16_t>((first + last) >> 1));
  int16_t keep = first;
  const Fixed pivot = key(first);
  for (int16_t i = static_cast<int16_t>(first + 1); i <= last; ++i) {
    if (key(i) < pivot) {
      ++keep;
      e->ops->SwapOrder(e, keep, i);
    }
  }
  e->ops->SwapOrder(e, first, keep);
  (left ? e->ops->SortByLeft : e->ops->SortByTop)(e, first, static_cast<int16_t>(keep - 1));
  (left ? e->ops->SortByLeft : e->ops->SortByTop)(e, static_cast<int16_t>(keep + 1), last);
}

void SortByLeft(AlignEngine* e, int16_t first, int16_t last) { SortBy(e, first, last, true); }
void SortByTop(AlignEngine* e, int16_t first, int16_t last) { SortBy(e, first, last, false); }

void SwapOrder(AlignEngine* e, int16_t i, int16_t j) {
  int32_t capacity = 0;
  int16_t* list = Entries(e->order, &capacity);
  if (!list || i < 0 || j < 0 || i >= capacity || j >= capacity) return;
  const int16_t t = list[i];
  list[i] = list[j];
  list[j] = t;
}

void DocumentRect(AlignEngine*, LongRect* rect) {
  HostCall473(rect, 0);
  const int16_t across = ReadShort(HV_33), down = ReadShort(HV_34);
  rect->right = Add(rect->left, Mul(Sub(rect->right, rect->left), across));
  rect->bottom = Add(rect->top, Mul(Sub(rect->bottom, rect->top), down));
  rect->right = Sub(rect->right, Mul(Units(ReadShort(HV_109)), across - 1));
  rect->bottom = Sub(rect->bottom, Mul(Units(ReadShort(HV_110)), down - 1));
}

// For column >= 1 a cell begins at the previous page's right edge, so neighbouring cells do not
// overlap where the pages do.
void PageRect(AlignEngine*, int16_t column, int16_t row, LongRect* rect) {
  HostCall473(rect, 0);
  const Fixed w = Sub(rect->right, rect->left), h = Sub(rect->bottom, rect->top);
  const Fixed dx = Mul(w, column), dy = Mul(h, row);
  rect->left = Add(rect->left, dx);
  rect->right = Add(rect->right, dx);
  rect->top = Add(rect->top, dy);
  rect->bottom = Add(rect->bottom, dy);
  const Fixed overlapH = Units(ReadShort(HV_109)), overlapV = Units(ReadShort(HV_110));
  if (column != 0) {
    rect->left = Sub(rect->left, Mul(overlapH, column - 1));
    rect->right = Sub(rect->right, Mul(overlapH, column));
  }
  if (row != 0) {
    rect->top = Sub(rect->top, Mul(overlapV, row - 1));
    rect->bottom = Sub(rect->bottom, Mul(overlapV, row));
  }
}

// Each Other: the union of all selected objects; fixed objects, when there are any, become the
// anchor on an aligned axis (they never move, and Width or Height stack the others from their
// far side).
void CommonRect(AlignEngine* e, LongRect* rect) {
  const AlignSpecs& s = *e->specs;
  *rect = LongRect{};
  LongRect fixed{};
  const int16_t n = e->ops->ObjectCount(e);
  for (int16_t i = 0; i < n; ++i) {
    const int16_t object = e->ops->ObjectAt(e, i);
    LongRect b{};
    e->ops->ObjectBounds(e, object, &b);
    *rect = i == 0 ? b : Union(*rect, b);
    if (!e->ops->IsFixed(e, object)) continue;
    fixed = IsEmptyRect(fixed) ? b : Union(fixed, b);
  }
  if (IsEmptyRect(fixed)) return;
  if (s.hMode == kModeAlign) {
    rect->left = s.hEdge == kEdgeExtent ? fixed.right : fixed.left;
    rect->right = fixed.right;
  }
  if (s.vMode == kModeAlign) {
    rect->top = s.vEdge == kEdgeExtent ? fixed.bottom : fixed.top;
    rect->bottom = fixed.bottom;
  }
}

void ObjectBounds(AlignEngine*, int16_t object, LongRect* rect) { HostGetObjectBounds(rect, object); }

void MoveObject(AlignEngine* e, int16_t object, int32_t dh, int32_t dv) {
  if (e->ops->IsFixed(e, object)) return;
  HostMoveObject(object, dh, dv);
}

int16_t ObjectCount(AlignEngine* e) {
  if (e->order) return e->orderCount;
  return HostGetListItem(kSelectionObject, kListCount);
}

bool IsFixed(AlignEngine*, int16_t object) { return (HostTestObjectFlag(object) & 0xFF) != 0; }

void SnapPoint(AlignEngine*, LongPt* point) { HostCall470(point); }

}  // namespace

namespace base {

void Run(AlignEngine* e, const AlignSpecs* specs) {
  if (!e->ops->Begin(e, specs)) return;
  const int16_t n = e->ops->ObjectCount(e);
  LongRect r{};
  switch (specs->alignTo) {
    case kAlignToEachOther:
      e->ops->CommonRect(e, &r);
      e->ops->AlignToRect(e, &r, n);
      break;
    case kAlignToGrid:
      e->ops->SnapAllToGrid(e, n);
      break;
    case kAlignToPage:
      e->ops->AlignPerPage(e, n);
      break;
    case kAlignToDocument:
      e->ops->DocumentRect(e, &r);
      e->ops->AlignToRect(e, &r, n);
      break;
    case kAlignToLine:
    case kAlignToPoint:
      e->ops->AlignToLine(e, n);
      break;
    default:
      break;
  }
  e->ops->Finish(e);
}

int16_t ObjectAt(AlignEngine* e, int16_t index) {
  if (!e->order) return HostGetListItem(kSelectionObject, index);
  int32_t capacity = 0;
  const int16_t* list = Entries(e->order, &capacity);
  if (!list || index < 0 || index >= capacity) return 0;
  return list[index];
}

void AlignToRect(AlignEngine* e, const LongRect* rect, int16_t count) {
  const int16_t n = e->ops->BuildOrder(e, count);
  e->ops->ArrangeInRect(e, rect, n);
  e->ops->FreeOrder(e);
}

}  // namespace base

const AlignOps& BaseAlignOps() {
  static const AlignOps ops = {
      &base::Run,        &Begin,           &SnapAllToGrid,   &SnapToGrid,        &AlignToLine,
      &ProjectHorizontally, &ProjectVertically, &LineBounds, &AlignPerPage,     &base::AlignToRect,
      &ArrangeInRect,    &PlaceHorizontally, &PlaceVertically, &PrepareHorizontal, &PrepareVertical,
      &Finish,           &CollectInRect,   &EndCollect,      &BuildOrder,        &FreeOrder,
      &SortByLeft,       &SortByTop,       &SwapOrder,       &DocumentRect,      &PageRect,
      &CommonRect,       &ObjectBounds,    &MoveObject,      &ObjectCount,       &base::ObjectAt,
      &IsFixed,          &SnapPoint,
  };
  return ops;
}

}  // namespace lineup
