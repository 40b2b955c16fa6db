// Building an envelope: every part of an object made into curves whose pieces can bend, the tree
// put together on a free object with everything undone when a step fails, the removal of an
// envelope in its three kinds, and the removal of the member-chain form older documents keep on
// enveloped groups.
#include <cstring>
#include <vector>

#include "envelope.h"
#include "envelope_arith.h"
#include "host/document.h"
#include "host/services.h"
#include "host/tool.h"
#include "windows.h"

namespace envelope {
namespace {

constexpr uint32_t kTextTool = FourCC("bztx");
constexpr int16_t kTextToCurvesMode = 2;
constexpr int kMaxDepth = 64;
constexpr UINT kNoTextToolAlert = 352;
constexpr UINT kNotConvertedAlert = 367;
constexpr Fixed kSplitHalf = 0x8000;
constexpr int32_t kMemberChainTrailer = 32;  // the first 32 bytes of an EnvelopeTrailer

ObjectHeader* Header(int16_t object) { return ObjectOf(object); }

void Alert(UINT id, const char* fallback) {
  char text[128] = {};
  if (LoadString(m.instance, id, text, sizeof text) <= 0) std::strcpy(text, fallback);
  HostShowAlert(text);
}

bool IsKind(int16_t object, uint8_t kind) {
  const ObjectHeader* h = Header(object);
  return h && h->kind == kind;
}

// ---- the straight-piece split ----------------------------------------------------------------

bool SamePoint(const LongPt& a, const LongPt& b) { return a.v == b.v && a.h == b.h; }

// One curve's pieces split at t = 0.5 into a work block with room for every piece to double:
// the straight ones (controls on their ends, the host's form) or, with `every`, all of them; a
// straight piece's halves get their controls at the thirds.
bool SplitCurve(int16_t curve, bool every) {
  const PointList* list = CurvePoints(curve);
  if (!list) return false;
  const int32_t n = FittingCount(curve, list);
  if (n <= 0) return true;
  const HostHandle block = HostAllocHandle(16 * n + 8, kHandleFlags);
  auto* work = block ? static_cast<PointList*>(HostLockHandle(block)) : nullptr;
  if (!work) {
    if (block) HostFreeHandle(block);
    return false;
  }
  list = CurvePoints(curve);
  std::memcpy(work, list, static_cast<size_t>(PointListSize(n)));
  work->count = n;
  // What the data holds after the points (an open path's arrowhead record) stays after them.
  const int32_t tail = static_cast<int32_t>(Header(curve)->kindLong - PointListSize(n));
  int32_t pieces = n / 4;
  bool split = false;
  for (int32_t i = 1; i <= pieces; ++i) {
    HostBusyTick();
    const int32_t s = 4 * i - 3;
    const bool straight = SamePoint(work->At(s + 1), work->At(s)) && SamePoint(work->At(s + 2), work->At(s + 3));
    if (!straight && !every) continue;
    if (HostSplitCurveSegment(work, s, kSplitHalf) != 0) {
      HostFreeHandle(block);
      return false;
    }
    work = static_cast<PointList*>(HostLockHandle(block));
    if (straight) {
      for (int32_t half : {s, s + 4}) {
        const Piece p = Straight(work->At(half), work->At(half + 3));
        work->At(half + 1) = p.q[1];
        work->At(half + 2) = p.q[2];
      }
    }
    ++pieces;
    ++i;
    split = true;
  }
  if (!split) {
    HostFreeHandle(block);
    return true;
  }
  std::vector<uint8_t> after(static_cast<size_t>(tail));
  if (tail > 0) std::memcpy(after.data(), static_cast<const uint8_t*>(HostGetObjectData(curve)) + PointListSize(n), after.size());
  const int32_t size = static_cast<int32_t>(PointListSize(work->count));
  if (HostSetObjectDataSize(curve, size + tail, 0) < 0) {
    HostFreeHandle(block);
    return false;
  }
  auto* data = static_cast<uint8_t*>(HostGetObjectData(curve));
  std::memcpy(data, HostLockHandle(block), static_cast<size_t>(size));
  if (tail > 0) std::memcpy(data + size, after.data(), after.size());
  HostFreeHandle(block);
  return true;
}

// Every curve of the object (a group member by member).
bool SplitAll(int16_t object, int depth) {
  const ObjectHeader* h = Header(object);
  if (!h || depth > kMaxDepth) return false;
  if (h->kind == OBJ_GROUP) {
    const int16_t n = HostGetListItem(object, kListCount);
    for (int16_t i = 0; i < n; ++i) {
      if (!SplitAll(HostGetListItem(object, i), depth + 1)) return false;
    }
    return true;
  }
  return h->kind != OBJ_CURVE || SplitCurve(object, false);
}

// ---- preparing one leaf ------------------------------------------------------------------------

bool PrepareWalk(int16_t object, int depth);

bool TextToCurves(int16_t leaf) {
  const int16_t tool = HostFindTool(kTextTool);
  if (tool == -1) {
    Alert(kNoTextToolAlert, "Bezier Text Tool Not Loaded");
    return false;
  }
  TextToBezierRequest request{leaf, -1, kTextToCurvesMode};
  HostSendToolMessage(tool, nullptr, TM_TEXT_TO_BEZIER, reinterpret_cast<intptr_t>(&request));
  if (request.result > 1 && request.result != leaf && Header(request.result)) {
    HostReplaceObject(request.result, leaf);
    HostDisposeObject(request.result);
    return true;
  }
  Alert(kNotConvertedAlert, "The Text could not be converted to beziers.");
  return false;
}

bool Convertible(int16_t object) {
  const ObjectHeader* h = Header(object);
  if (!h || h->kind != OBJ_TOOL) return false;
  if (h->attachedTo != 0) return HostCanConvertObject(h->attachedTo) != 0;
  return HostCanConvertObject(object) != 0;
}

// The owner's separate copy takes the leaf's place: the leaf keeps its number and its place and
// holds the converted content; the copy, now holding the tool object, goes.
bool ConvertToolObject(int16_t leaf, int depth) {
  const int16_t copy = HostConvertObject(leaf, 0);
  if (copy < 3 || copy == leaf || !Header(copy)) return false;
  ExchangeContent(leaf, copy);
  HostDisposeObject(copy);
  if (!IsKind(leaf, OBJ_GROUP)) return false;
  return PrepareWalk(leaf, depth + 1);
}

// Shapes become curves; the dash and arrowheads the conversion would lose are kept around it.
bool ShapeToCurve(int16_t leaf) {
  const ObjectHeader* h = Header(leaf);
  if (h->kind == OBJ_CURVE) return true;
  // Rectangles, rounded rectangles, ovals and arcs are no path objects to the host, but the host
  // gives their outlines as curves all the same: an envelope bends every shape.
  const bool shape = h->kind >= OBJ_RECT && h->kind <= OBJ_ARC;
  if (HostIsPathObject(leaf) == 0 && !shape) return false;
  uint8_t arrowheads[32] = {};
  uint8_t dashRecord[60] = {};
  static_assert(sizeof dashRecord >= sizeof(DashRecord));
  bool hasArrows = false, hasDash = false;
  if ((h->kind == OBJ_ARC || h->kind == OBJ_LINE) && HostObjectHasArrows(leaf) != 0) {
    HostGetObjectArrowheads(leaf, arrowheads);
    hasArrows = true;
  }
  if (h->kind == OBJ_LINE && HostObjectHasDash(leaf) != 0) {
    HostGetObjectDash(leaf, reinterpret_cast<DashRecord*>(dashRecord));
    hasDash = true;
  }
  HostObjectOp450(leaf);
  const HostHandle points = HostObjectToCurve(leaf);
  if (!points) return false;
  if (HostSetObjectDataFromHandle(leaf, points, HostGetHandleSize(points)) < 0) {
    HostFreeHandle(points);
    return false;
  }
  ObjectHeader* hl = Header(leaf);
  if (hl->attachedObject > 0) HostDisposeObject(hl->attachedObject);
  hl = Header(leaf);
  hl->attachedObject = 0;
  hl->host58 = 0;
  hl->host60 = 0;
  hl->kind = OBJ_CURVE;
  HostUpdateCurveBounds(leaf);
  if (hasDash) HostSetObjectDash(leaf, reinterpret_cast<const DashRecord*>(dashRecord));
  if (hasArrows) HostSetObjectArrowheads(leaf, arrowheads);
  HostFreeHandle(points);
  return true;
}

bool PrepareLeaf(int16_t leaf, int depth) {
  const ObjectHeader* h = Header(leaf);
  if (!h) return false;
  if (h->kind == OBJ_TEXT || IsKind(h->attachedObject, OBJ_TEXT)) return TextToCurves(leaf) && SplitAll(leaf, depth);
  if (h->kind == OBJ_TOOL && Convertible(leaf)) return ConvertToolObject(leaf, depth);
  return ShapeToCurve(leaf) && SplitAll(leaf, depth);
}

bool PrepareWalk(int16_t object, int depth) {
  const ObjectHeader* h = Header(object);
  if (!h || depth > kMaxDepth) return false;
  if (h->kind != OBJ_GROUP) return PrepareLeaf(object, depth);
  const int16_t n = HostGetListItem(object, kListCount);
  for (int16_t i = 0; i < n; ++i) {
    HostBusyTick();
    if (!PrepareWalk(HostGetListItem(object, i), depth + 1)) return false;
  }
  return true;
}

// ---- the member-chain form ---------------------------------------------------------------------

// Member 0 of groups down to a non-group; an empty group stands for itself.
int16_t FirstLeaf(int16_t group) {
  int16_t at = group;
  for (int depth = 0; depth <= kMaxDepth && IsKind(at, OBJ_GROUP); ++depth) {
    if (HostGetListItem(at, kListCount) <= 0) return at;
    const int16_t next = HostGetListItem(at, 0);
    if (!Header(next)) return at;
    at = next;
  }
  return at;
}

// The chain member naming `object` takes its attached-to, and `object` leaves the chain.
void TakeOffChain(int16_t leaf, int16_t object) {
  std::vector<int16_t> chain;
  if (!ChainOf(leaf, &chain)) return;
  int16_t below = leaf;
  for (int16_t n : chain) {
    if (n == object) {
      Header(below)->attachedTo = Header(object)->attachedTo;
      Header(object)->attachedTo = 0;
      return;
    }
    below = n;
  }
}

// The first 'Enve' object of the leaf's chain goes; the leaf is no handle object any more; the
// groups on the way are the effect's.
void StripLeaves(int16_t object, int depth) {
  ObjectHeader* h = Header(object);
  if (!h || depth > kMaxDepth) return;
  if (h->kind == OBJ_GROUP) {
    h->owner = kSignature;
    const int16_t n = HostGetListItem(object, kListCount);
    for (int16_t i = 0; i < n; ++i) StripLeaves(HostGetListItem(object, i), depth + 1);
    return;
  }
  int16_t holder = 0;
  if (Classify(object, &holder) == 1) {
    TakeOffChain(object, holder);
    HostDisposeObject(holder);
  }
  if ((h = Header(object)) != nullptr) h->flags = static_cast<uint16_t>(h->flags & ~kHandleObjectFlag);
}

// The handle object of the form and the object above it on the first leaf's chain.
bool MemberChainParts(int16_t group, int16_t* leaf, int16_t* handle, int16_t* second) {
  if (!IsKind(group, OBJ_GROUP)) return false;
  *leaf = FirstLeaf(group);
  if (*leaf == group) return false;
  int16_t holder = 0;
  if (Classify(*leaf, &holder) != 1) return false;
  const ObjectHeader* he = Header(holder);
  const ObjectHeader* hh = he ? Header(he->attachedTo) : nullptr;
  if (!hh || !(hh->flags & kHandleObjectFlag)) return false;
  const PointList* list = CurvePoints(he->attachedTo);
  if (!list || list->count < 0 || PointListSize(list->count) + kMemberChainTrailer > hh->kindLong) return false;
  // Both must be members of the leaf's chain, or taking them off it would leave a word naming a
  // disposed object.
  std::vector<int16_t> chain;
  if (!ChainOf(*leaf, &chain)) return false;
  auto onChain = [&chain](int16_t n) {
    for (int16_t c : chain) {
      if (c == n) return true;
    }
    return false;
  };
  if (!onChain(he->attachedTo)) return false;
  *handle = he->attachedTo;
  *second = Header(hh->attachedTo) && onChain(hh->attachedTo) ? hh->attachedTo : static_cast<int16_t>(0);
  return true;
}

}  // namespace

void ExchangeContent(int16_t a, int16_t b) {
  ObjectHeader* ha = Header(a);
  ObjectHeader* hb = Header(b);
  if (!ha || !hb || a == b) return;
  // The data blocks go with their sizes (+22); every other header word but the parent, the
  // stacking position and the link words (+32 to +43) is exchanged, so each object keeps its
  // place, its group and its attached-to chain.
  HostSwapObjectData(a, b);
  ha = Header(a);
  hb = Header(b);
  auto* pa = reinterpret_cast<uint8_t*>(ha);
  auto* pb = reinterpret_cast<uint8_t*>(hb);
  for (size_t i = 0; i < sizeof(ObjectHeader); ++i) {
    if ((i >= 22 && i < 26) || (i >= 32 && i < 44)) continue;
    const uint8_t t = pa[i];
    pa[i] = pb[i];
    pb[i] = t;
  }
  for (int16_t holder : {a, b}) {
    if (!IsKind(holder, OBJ_GROUP)) continue;
    const int16_t n = HostGetListItem(holder, kListCount);
    for (int16_t i = 0; i < n; ++i) {
      if (ObjectHeader* mh = Header(HostGetListItem(holder, i))) mh->parent = holder;
    }
  }
}

int16_t DuplicateWithoutLinks(int16_t object) {
  ObjectHeader* h = Header(object);
  if (!h) return 0;
  int16_t links[4];
  std::memcpy(links, &h->attachedTo, sizeof links);
  std::memset(&h->attachedTo, 0, sizeof links);
  const int16_t copy = HostDuplicateObject(object);
  std::memcpy(&Header(object)->attachedTo, links, sizeof links);
  if (copy < 3 || !Header(copy)) return 0;
  HostUnlinkObject(copy);
  return copy;
}

void RedrawArea(LongRect r) {
  constexpr Fixed kMargin = 20 << 16;
  r.top = Sub(r.top, kMargin);
  r.left = Sub(r.left, kMargin);
  r.bottom = Add(r.bottom, kMargin);
  r.right = Add(r.right, kMargin);
  RECT window{};
  HostDocRectToWindow(&r, &window);
  HostInvalidateWindowRect(&window);
}

int Prepare(int16_t object) {
  const int ok = PrepareWalk(object, 0) ? 1 : 0;
  HostSetDefaultCursor();
  return ok;
}

bool SplitStraightPieces(int16_t curve) { return SplitCurve(curve, false); }
bool SplitEveryPiece(int16_t curve) { return SplitCurve(curve, true); }

int16_t Build(int16_t d, int16_t mode) {
  g.envelope = g.reference = g.source = g.kept = g.handle = 0;
  g.target = d;
  HostUpdateDocument();
  ObjectHeader* hd = Header(d);
  if (!hd || !EnsureBlocks()) {
    HostUpdateDocument();
    return 0;
  }
  HostBeginObjectChange(d);
  Tree tree;
  tree.target = d;
  // The kept object: d's own attached object, else a copy of d as it was, which undo puts back.
  bool own = hd->attachedObject > 0;
  int16_t kept = hd->attachedObject;
  if (!own && HostIsObjectEmpty985(d) == 0) kept = DuplicateWithoutLinks(d);
  // The copy is d's attached object from now on, carried as d's own would be.
  if (!own && kept >= 3) Header(kept)->attachedTo = d;
  Header(d)->attachedObject = 0;
  int16_t work = 0;
  bool ok = kept >= 3 && Header(kept);
  if (ok) {
    HostUnlinkObject(kept);
    tree.kept = kept;
    // The preparation runs on a copy that takes d's place only when every leaf was prepared, so
    // a failure leaves d as it was.
    work = DuplicateWithoutLinks(d);
    ok = work >= 3 && Prepare(work) == 1;
  }
  // d holds the prepared content from here on; a later failure exchanges it back.
  bool exchanged = false;
  if (ok) {
    ExchangeContent(d, work);
    exchanged = true;
    tree.source = DuplicateWithoutLinks(d);
    ok = tree.source >= 3;
    if (ok) Header(tree.source)->attachedTo = 0;
  }
  if (ok) {
    g.bounds = PointBounds(d);
    *g.savedOutline = InitialOutline(g.bounds);
    tree.envelope = NewEnvelopeObject(*g.savedOutline);
    if (tree.envelope >= 3) {
      Header(tree.envelope)->link = d;
      HostUnlinkObject(tree.envelope);
      tree.reference = DuplicateWithoutLinks(tree.envelope);
    }
    ok = tree.envelope >= 3 && tree.reference >= 3;
  }
  EnvelopeTrailer trailer{};
  trailer.mode = mode;
  if (ok) ok = Attach(tree, &trailer);
  if (exchanged) {
    if (!ok) ExchangeContent(d, work);
    HostDisposeObject(work);
    work = 0;
  }
  if (!ok) {
    if (work >= 3) HostDisposeObject(work);
    for (int16_t part : {tree.envelope, tree.reference, tree.source}) {
      if (part >= 3) HostDisposeObject(part);
    }
    if (ObjectHeader* h = Header(d); h && own) h->attachedObject = kept;
    else if (kept >= 3) HostDisposeObject(kept);
    HostEndObjectChange(d);
    HostUpdateDocument();
    g.target = 0;
    return 0;
  }
  g.envelope = tree.envelope;
  g.reference = tree.reference;
  g.source = tree.source;
  g.kept = tree.kept;
  g.mode = mode;
  HostUpdateDocument();
  return tree.envelope;
}

int Remove(int16_t target, int kind) {
  if (Classify(target) != 1) return 0;
  Tree tree;
  EnvelopeTrailer trailer{};
  if (!Detach(target, &tree, &trailer)) return 0;
  for (int16_t part : {tree.envelope, tree.source, tree.reference}) HostDisposeObject(part);
  ObjectHeader* hs = Header(tree.kept);
  switch (kind) {
    case kRemoveForUndo:
      if (hs) {
        ExchangeContent(target, tree.kept);
        Header(tree.kept)->attachedTo = 0;
        HostDisposeObject(tree.kept);
      }
      break;
    case kRemoveKeepShape:
      if (hs) {
        hs->attachedTo = 0;
        HostDisposeObject(tree.kept);
      }
      break;
    default:
      Header(target)->attachedObject = tree.kept;
      break;
  }
  return 1;
}

bool IsMemberChainForm(int16_t group) {
  int16_t leaf = 0, handle = 0, second = 0;
  return MemberChainParts(group, &leaf, &handle, &second);
}

void RemoveMemberChain(int16_t group) {
  ObjectHeader* hg = Header(group);
  if (!hg || hg->kind != OBJ_GROUP) return;
  const int16_t kept = hg->attachedObject;
  hg->attachedObject = 0;
  if (ObjectHeader* hs = Header(kept)) {
    std::memcpy(hs->foreColor, hg->foreColor, sizeof hs->foreColor);
    std::memcpy(hs->backColor, hg->backColor, sizeof hs->backColor);
  }
  int16_t leaf = 0, handle = 0, second = 0;
  const bool form = MemberChainParts(group, &leaf, &handle, &second);
  if (form) {
    // The handle object's data loses the trailer; both leave the chain and go.
    const int32_t count = CurvePoints(handle)->count;
    HostSetObjectDataSize(handle, static_cast<int32_t>(PointListSize(count)), 0);
    TakeOffChain(leaf, handle);
    if (second) TakeOffChain(leaf, second);
    HostDisposeObject(handle);
    if (second) HostDisposeObject(second);
    StripLeaves(group, 0);
  }
  hg = Header(group);
  if (form && second && hg && hg->kind == OBJ_GROUP && !(hg->flags & OBJ_FLAG_COMPOUND) &&
      HostGetListItem(group, kListCount) == 1 && IsKind(HostGetListItem(group, 0), OBJ_GROUP)) {
    // The outer group only held the inner one: the inner takes its place, with the kept object.
    const int16_t inner = HostGetListItem(group, 0);
    ObjectHeader* hi = Header(inner);
    const int16_t at = hg->stackingPosition;
    hg->kind = OBJ_RECT;
    hg->owner = 0;
    hi->owner = 0;
    hi->parent = 0;
    hi->stackingPosition = at;
    HostLinkObjectAt(inner, at);
    HostDisposeObject(group);
    if (ObjectHeader* hs = Header(kept)) {
      Header(inner)->attachedObject = kept;
      hs->attachedTo = inner;
    }
    return;
  }
  if (!hg) return;
  hg->owner = 0;
  hg->attachedObject = kept;
}

}  // namespace envelope
