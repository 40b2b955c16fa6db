// What other tools and the host send about envelopes already in place: the rebuild of an
// envelope read from a foreign file, the edit of an enveloped text, and the removal that keeps
// the bent shape.
#include <cstring>

#include "envelope.h"
#include "envelope_arith.h"
#include "host/document.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "windows.h"

namespace envelope {
namespace {

static_assert(sizeof(RebuildRequest) == 6);

constexpr int32_t kUnderstood = 22;
constexpr uint32_t kTextTool = FourCC("bztx");
constexpr UINT kNoTextToolAlert = 352;
constexpr UINT kNewTextName = 366;
constexpr int16_t kBusyCursor = 24;
constexpr Fixed kPi = 0x00032440;
constexpr Fixed kDegrees360 = 360 << 16;

ObjectHeader* Header(int16_t object) { return ObjectOf(object); }

void LoadText(UINT id, const char* fallback, char* text, int size) {
  if (LoadString(m.instance, id, text, size) <= 0) std::strcpy(text, fallback);
}

// A direction in whole-and-fraction degrees, 0 to 360.
Fixed Degrees(const LongPt& from, const LongPt& to) {
  const Fixed a = HostFixedAtan2(Sub(to.h, from.h), Sub(to.v, from.v));
  Fixed d = HostFixedDivide(static_cast<Fixed>(static_cast<uint32_t>(a) * 180u), kPi);
  if (d < 0) d = Add(d, kDegrees360);
  return d;
}

// The anchors run clockwise on the page from the top-left corner when the outline is taken as
// the model's: a counter-clockwise outline (corners of 90 degrees each) is run backwards, a
// clockwise one (270 degrees) is turned by two pieces.
void Orient(EnvelopeOutline* o) {
  constexpr int n = kOutlinePoints / 4;
  LongPt anchors[n];
  anchors[0] = o->At(1);
  for (int k = 1; k < n; ++k) anchors[k] = o->At(4 * k);
  int32_t sum = 0;
  for (int k = 0; k < n; ++k) {
    const LongPt& p0 = anchors[(k + n - 1) % n];
    const LongPt& p1 = anchors[k];
    const LongPt& p2 = anchors[(k + 1) % n];
    const Fixed a1 = Degrees(p0, p1);  // of P1 - P0
    const Fixed a2 = Degrees(p2, p1);  // of P1 - P2
    Fixed corner = Sub(a2, a1);
    if (corner < 0) corner = Add(corner, kDegrees360);
    sum += corner >> 16;
  }
  if (sum > n * 180 - 360) {
    LongPt turned[kOutlinePoints];
    for (int k = 1; k <= 24; ++k) turned[k - 1] = o->At(k + 8);
    for (int k = 25; k <= 32; ++k) turned[k - 1] = o->At(k - 24);
    std::memcpy(o->points, turned, sizeof turned);
    return;
  }
  auto swap = [o](int a, int b) {
    const LongPt t = o->At(a);
    o->At(a) = o->At(b);
    o->At(b) = t;
  };
  for (int k = 1; k <= 11; ++k) swap(k, 25 - k);
  for (int j = 0; j <= 2; ++j) swap(25 + j, 32 - j);
}

int32_t CountOf(int16_t object) {
  const PointList* list = CurvePoints(object);
  return list ? FittingCount(object, list) : 0;
}

// A twelve-point curve closed with a straight piece back to its first point and every piece
// halved: a four-sided outline of 32 points.
bool CloseAndSplit(int16_t outline) {
  const PointList* list = CurvePoints(outline);
  uint8_t bytes[8 + 16 * 8];
  std::memcpy(bytes, list, 8 + 12 * 8);
  auto* closed = reinterpret_cast<PointList*>(bytes);
  closed->count = 16;
  const LongPt first = closed->At(1), last = closed->At(12);
  closed->At(13) = last;
  closed->At(14) = last;
  closed->At(15) = first;
  closed->At(16) = first;
  if (HostSetObjectData(outline, bytes, sizeof bytes) < 0) return false;
  return SplitEveryPiece(outline);
}

// The tree put back on its target or, when it cannot be (no memory for the trailer), taken
// apart: the target keeps its curves and its kept object, and nothing is left outside the
// drawing.
bool Reattach(const Tree& tree, EnvelopeTrailer* trailer) {
  if (Attach(tree, trailer)) return true;
  for (int16_t part : {tree.envelope, tree.reference, tree.source}) {
    if (Header(part)) HostDisposeObject(part);
  }
  if (ObjectHeader* hk = Header(tree.kept)) {
    hk->attachedTo = tree.target;
    Header(tree.target)->attachedObject = tree.kept;
  }
  return false;
}

void ForgetPreEditCopy(bool dispose) {
  if (dispose && m.keptTextCopy >= 3) HostDisposeObject(m.keptTextCopy);
  m.keptTextCopy = 0;
}

// The member that fits `object` from its own bounds onto the map of `from` to `to`.
void FitMembers(int16_t object, const LongRect& from, const LongRect& to) {
  auto fit = [&](int16_t n) { FitBetween(n, from, to); };
  if (Header(object)->kind == OBJ_GROUP) {
    const int16_t n = HostGetListItem(object, kListCount);
    for (int16_t i = 0; i < n; ++i) fit(HostGetListItem(object, i));
    HostUpdateObjectBounds(object);
  } else {
    fit(object);
    HostUpdateCurveBounds(object);
  }
}

// Steps after o' was made; false when one failed (the caller disposes what was made).
bool RebuildOnEditedText(int16_t edited, Tree* tree, EnvelopeTrailer* trailer) {
  if (Prepare(edited) != 1) return false;
  const LongRect before = PointBounds(edited);
  const LongRect reference = PointBounds(tree->reference);
  FitMembers(edited, before, reference);
  const EnvelopeOutline outline = InitialOutline(PointBounds(edited));
  if (HostSetObjectData(tree->reference, &outline, kOutlineBytes) < 0) return false;
  HostUpdateCurveBounds(tree->reference);
  const int16_t source = DuplicateWithoutLinks(edited);
  if (source < 3) return false;
  HostDisposeObject(tree->source);
  tree->source = source;
  tree->target = edited;
  HostBeginObjectChange(edited);
  g.mode = trailer->mode;
  ApplyEnvelope(edited, tree->source, tree->envelope, tree->reference);
  // The envelope comes to where the edited text stands.
  const Fixed dh = Sub(before.left, reference.left), dv = Sub(before.top, reference.top);
  for (int16_t n : {edited, tree->source, tree->envelope, tree->reference, tree->kept}) {
    if (n >= 3) HostMoveObject(n, dh, dv);
  }
  // The trailer takes o' 's bounds as it is attached, so the refit that would follow has nothing
  // left to move.
  if (!Attach(*tree, trailer)) return false;
  if (ObjectHeader* hk = Header(tree->kept)) hk->attachedTo = edited;
  HostSelectObject(edited);
  LongRect area{}, r{};
  HostGetObjectBounds(&area, tree->reference);
  for (int16_t n : {edited, tree->envelope}) {
    HostGetObjectBounds(&r, n);
    area = LongRect{area.top < r.top ? area.top : r.top, area.left < r.left ? area.left : r.left,
                    area.bottom > r.bottom ? area.bottom : r.bottom, area.right > r.right ? area.right : r.right};
  }
  RedrawArea(area);
  return true;
}

}  // namespace

int16_t UndoGroup() {
  const auto* record = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  return record ? DocGet<int16_t>(record, doc::kUndoGroup) : static_cast<int16_t>(0);
}

void RebuildEnvelope(RebuildRequest* request, int32_t* reply) {
  *reply = 0;
  if (!request) return;
  *reply = kUnderstood;
  const int16_t outline = request->outline, target = request->target;
  const ObjectHeader* ho = Header(outline);
  const int32_t count = ho ? CountOf(outline) : 0;
  if (ho && ho->kind == OBJ_POLYGON && count == 4) return;
  if (ho && ho->kind == OBJ_CURVE && count == 12) {
    if (!CloseAndSplit(outline)) return;
  }
  // An outline that still has not exactly 32 points cannot be the model's eight pieces.
  if (!ho || CountOf(outline) != kOutlinePoints) {
    request->result = -1;
    return;
  }
  request->result = 0;
  if (target < 2 || ho->kind != OBJ_CURVE || !Header(target)) return;
  EnvelopeOutline shape{};
  std::memcpy(&shape, CurvePoints(outline), kOutlineBytes);
  Orient(&shape);
  std::memcpy(HostGetObjectData(outline), &shape, kOutlineBytes);
  const int16_t q = Build(target, kStraightLine);
  request->result = q;
  if (q < 3) return;
  std::memcpy(HostGetObjectData(q), &shape, kOutlineBytes);
  HostUpdateCurveBounds(q);
  // Refit, map with the trailer's mode and attach, on one detached tree: nothing between needs
  // memory, so the tree is never left apart.
  Tree tree;
  EnvelopeTrailer trailer{};
  if (!Detach(target, &tree, &trailer)) return;
  RefitDetached(tree, trailer);
  g.mode = trailer.mode;
  ApplyEnvelope(target, tree.source, tree.envelope, tree.reference);
  if (!Reattach(tree, &trailer)) request->result = 0;
}

void KeepPreEditCopy(int16_t object) {
  ObjectHeader* h = Header(object);
  const int16_t kept = h ? h->attachedObject : static_cast<int16_t>(0);
  if (!Header(kept)) return;
  // A second notice before the edit ended: the copy it made before is no longer wanted.
  ForgetPreEditCopy(true);
  h->attachedObject = 0;
  HostLinkObjectAt(kept, kStackFront);
  const int16_t copy = HostDuplicateObject(kept);
  HostUnlinkObject(kept);
  if (copy >= 3) HostUnlinkObject(copy);
  Header(object)->attachedObject = kept;
  m.keptTextCopy = copy >= 3 ? copy : static_cast<int16_t>(0);
}

void TextEdited(int16_t o) {
  ObjectHeader* h = Header(o);
  if (!h) return;
  if (IsMemberChainForm(o)) {
    RemoveMemberChain(o);
    return;
  }
  const int16_t copy = m.keptTextCopy;
  if (HostFindTool(kTextTool) == -1) {
    char text[128];
    LoadText(kNoTextToolAlert, "Bezier Text Tool Not Loaded", text, sizeof text);
    HostShowAlert(text);
    if (copy >= 3) {
      if (h->attachedObject >= 3) HostDisposeObject(h->attachedObject);
      Header(o)->attachedObject = copy;
      Header(copy)->attachedTo = o;
      HostEndObjectChange(o);
    }
    ForgetPreEditCopy(false);
    return;
  }
  HostDeselectAll();
  // The enveloped object as it stands, kept for undo, and where it stood; then the tree is taken
  // off and refitted to where the host may have moved the target. (Refitting on the detached tree
  // needs no memory between the two, so a failure cannot leave o without its envelope.)
  const int16_t place = Header(o)->stackingPosition;
  const int16_t undoCopy = HostDuplicateObject(o);
  if (undoCopy >= 3) HostUnlinkObject(undoCopy);
  Tree tree;
  EnvelopeTrailer trailer{};
  if (undoCopy < 3 || !Detach(o, &tree, &trailer)) {
    HostRestoreCursor();
    if (undoCopy >= 3) HostDisposeObject(undoCopy);
    ForgetPreEditCopy(true);
    return;
  }
  RefitDetached(tree, trailer);
  HostRestoreCursor();
  HostDisposeObject(o);
  ObjectHeader* hs = Header(tree.kept);
  int16_t edited = 0;
  if (hs) {
    hs->attachedTo = 0;
    HostLinkObjectAt(tree.kept, kStackFront);
    edited = DuplicateWithoutLinks(tree.kept);
    HostUnlinkObject(tree.kept);
    if (edited >= 3) HostLinkObjectAt(edited, place);
  }
  if (edited < 3 || !RebuildOnEditedText(edited, &tree, &trailer)) {
    // The object goes back as it was before the edit was rebuilt on; nothing of the attempt stays.
    if (edited >= 3) HostDisposeObject(edited);
    for (int16_t part : {tree.envelope, tree.reference, tree.source, tree.kept}) {
      if (Header(part)) HostDisposeObject(part);
    }
    HostLinkObjectAt(undoCopy, place);
    ForgetPreEditCopy(true);
    return;
  }
  if (copy >= 3) {
    char name[64];
    LoadText(kNewTextName, "New Text", name, sizeof name);
    HostSetCursor(kBusyCursor);
    HostSetUndoName(name);
    m.undoObject = edited;
    const int16_t group = UndoGroup();
    if (group < 2) {
      HostRestoreCursor();
      HostDisposeObject(undoCopy);
      ForgetPreEditCopy(true);
      return;
    }
    // The undo copy holds the text as it was before the edit.
    ObjectHeader* hu = Header(undoCopy);
    if (hu->attachedObject >= 3) HostDisposeObject(hu->attachedObject);
    Header(undoCopy)->attachedObject = copy;
    Header(copy)->attachedTo = undoCopy;
    // The host's undo puts the copy back at the word it names.
    Header(undoCopy)->stackingPosition = place;
    HostInsertIntoGroup(group, undoCopy, 1);
    ForgetPreEditCopy(false);
    return;
  }
  HostDisposeObject(undoCopy);
  ForgetPreEditCopy(false);
}

void UpdateEnvelope(const int16_t* object) {
  if (!object) return;
  const int16_t o = *object;
  Remove(o, kRemoveKeepShape);
  const ObjectHeader* h = Header(o);
  if (!h) return;
  if (h->kind == OBJ_GROUP) {
    HostUpdateObjectBounds(o);
  } else {
    HostUpdateCurveBounds(o);
  }
}

}  // namespace envelope
