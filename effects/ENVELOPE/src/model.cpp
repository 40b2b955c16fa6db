// The tool's blocks, the initial outline, point bounds, the new envelope object and the tool's
// bits in the host's state flags.
#include <cstring>
#include <initializer_list>

#include "envelope.h"
#include "geom/layer.h"
#include "envelope_arith.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"

namespace envelope {

// Holds the tool's shared globals and the helpers that the tree operations build on. EnsureBlocks
// and FreeBlocks keep each block's pointer and handle in g in step. ObjectOf, CurvePoints and
// FittingCount are successive checks that PointBounds applies to a curve before reading its
// points. InitialOutline builds the eight-piece outline that NewEnvelopeObject can store in a host
// object. The bit functions edit the tool's own table entry through ChangeEntry, which then
// derives the host's state words from the whole table, while m.editingUses counts overlapping
// editing uses.
EnvelopeState g;
ModuleValues m;

namespace {

// One block of the tool: allocated and locked unless already there.
template <typename T>
bool EnsureBlock(int32_t size, T** pointer, HostHandle* handle) {
  if (*pointer && *handle) return true;
  // A handle left without a pointer is locked again here, not allocated a second time.
  if (!*handle) *handle = HostAllocHandle(size, kHandleFlags);
  if (!*handle) return false;
  *pointer = static_cast<T*>(HostLockHandle(*handle));
  if (*pointer) return true;
  // Handle and pointer both end up null after a failed lock, so a later call starts over with a
  // fresh allocation.
  HostFreeHandle(*handle);
  *handle = 0;
  return false;
}

template <typename T>
void FreeBlock(T** pointer, HostHandle* handle) {
  if (*handle) HostFreeHandle(*handle);
  *handle = 0;
  *pointer = nullptr;
}

constexpr int kMaxGroupDepth = 64;
// Members visited by one walk over nested groups at most: a member list that names groups again
// and again is corrupt, not a drawing.
constexpr int kMaxWalk = 1 << 16;

struct BoundsWalk {
  // Inverted limits let the first point set all four sides. If no point is read, PointBounds
  // returns this inverted rectangle.
  LongRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  bool ended = false;
  int visited = 0;
};

void WalkBounds(int16_t object, int depth, BoundsWalk& w) {
  if (w.ended) return;
  const ObjectHeader* h = ObjectOf(object);
  // Ending is final for the whole walk, not just this branch: the flag stops every enclosing group
  // loop too, and the bounds gathered so far are kept.
  if (!h || depth > kMaxGroupDepth || ++w.visited > kMaxWalk) {
    w.ended = true;
    return;
  }
  if (h->kind == OBJ_GROUP) {
    const int16_t n = HostGetListItem(object, kListCount);
    for (int16_t i = 0; i < n && !w.ended; ++i) WalkBounds(HostGetListItem(object, i), depth + 1, w);
    return;
  }
  // A member that is neither group nor curve ends the walk, so its later siblings add nothing. A
  // curve without point data is merely passed over.
  if (h->kind != OBJ_CURVE) {
    w.ended = true;
    return;
  }
  const PointList* list = CurvePoints(object);
  if (!list) return;
  const int32_t count = FittingCount(object, list);
  for (int32_t i = 1; i <= count; ++i) {
    const LongPt& p = list->At(i);
    if (p.v < w.r.top) w.r.top = p.v;
    if (p.h < w.r.left) w.r.left = p.h;
    if (p.v > w.r.bottom) w.r.bottom = p.v;
    if (p.h > w.r.right) w.r.right = p.h;
  }
}

// The tool's own entry of the host's tool table (256-byte entries) and the table, or null.
uint8_t* ToolTable(int* entries, int* own) { return dx::geom::ToolTableEntries(kSignature, entries, own); }

uint16_t Word(const uint8_t* p, int offset) {
  uint16_t w;
  std::memcpy(&w, p + offset, 2);
  return w;
}
void PutWord(uint8_t* p, int offset, uint16_t w) { std::memcpy(p + offset, &w, 2); }
void ChangeBit(uint8_t* p, int offset, uint16_t bit, bool on) {
  const uint16_t w = Word(p, offset);
  PutWord(p, offset, on ? static_cast<uint16_t>(w | bit) : static_cast<uint16_t>(w & ~bit));
}

constexpr uint16_t kEditingBit = 0x0001;  // entry word 14, state word 6
constexpr uint16_t kUseBit = 0x0004;      // entry word 10, state word 2
constexpr uint16_t kDragBit = 0x2000;     // entry word 8, state word 0

// State words 0, 2 and 6 take the tool's bits as the OR over every entry; the rest as read.
void RecomputeState(const uint8_t* table, int entries) {
  uint8_t state[sizeof(HostStateFlags)];
  HostGetSetValue(HV_STATE_FLAGS, state, kValueGet);
  struct Pair {
    int entryWord, stateWord;
    uint16_t bit;
  };
  for (const Pair& p : {Pair{8, 0, kDragBit}, Pair{10, 2, kUseBit}, Pair{14, 6, kEditingBit}}) {
    bool any = false;
    // The search covers all entries, so clearing the tool's own bit leaves the state bit set while
    // another entry still has it.
    for (int i = 0; i < entries && !any; ++i) any = (Word(table + i * sizeof(ToolTableEntry), p.entryWord) & p.bit) != 0;
    ChangeBit(state, p.stateWord, p.bit, any);
  }
  HostGetSetValue(HV_STATE_FLAGS, state, kValueSet);
}

// Runs `change` on the tool's entry, then recomputes the state words.
template <typename Change>
void ChangeEntry(Change change) {
  int entries = 0, own = 0;
  uint8_t* table = ToolTable(&entries, &own);
  // Without a table nothing is written, though TakeEditing and ReleaseEditing have already changed
  // their count by then.
  if (!table) return;
  change(table + own * sizeof(ToolTableEntry));
  RecomputeState(table, entries);
}

}  // namespace

ObjectHeader* ObjectOf(int16_t object) { return object >= 3 ? HostGetObjectHeader(object) : nullptr; }

const PointList* CurvePoints(int16_t object) {
  const ObjectHeader* h = ObjectOf(object);
  if (!h || h->kindLong < 8) return nullptr;
  return static_cast<const PointList*>(HostGetObjectData(object));
}

// Bounds the stored count by what the data can hold: 8 bytes of head, then 8 per point. With
// kindLong 40, (40 - 8) / 8 = 4 points fit, so a count of 10 gives 4 and a count of 3 stays 3.
int32_t FittingCount(int16_t object, const PointList* list) {
  const ObjectHeader* h = ObjectOf(object);
  if (!h || !list || h->kindLong < 8 || list->count <= 0) return 0;
  const int32_t fit = (h->kindLong - 8) / 8;
  return list->count < fit ? list->count : fit;
}

bool EnsureBlocks() {
  // Both blocks are tried even if the first fails; one that succeeded stays in g for the next call
  // or FreeBlocks.
  const bool outline = EnsureBlock(kOutlineBytes, &g.savedOutline, &g.savedOutlineHandle);
  const bool tracked = EnsureBlock(kTrackedPointBytes, &g.trackedPoint, &g.trackedPointHandle);
  return outline && tracked;
}

void FreeBlocks() {
  FreeBlock(&g.savedOutline, &g.savedOutlineHandle);
  FreeBlock(&g.trackedPoint, &g.trackedPointHandle);
}

EnvelopeOutline InitialOutline(const LongRect& r) {
  const Fixed midV = Add(r.top, Sub(r.bottom, r.top) / 2);
  const Fixed midH = Add(r.left, Sub(r.right, r.left) / 2);
  // Corners and side midpoints as (v, h), going round from the top left; the first is repeated so
  // that the eighth piece closes the outline.
  const LongPt anchors[9] = {{r.top, r.left},    {r.top, midH},     {r.top, r.right},
                             {midV, r.right},    {r.bottom, r.right}, {r.bottom, midH},
                             {r.bottom, r.left}, {midV, r.left},    {r.top, r.left}};
  EnvelopeOutline out{};
  out.head.count = kOutlinePoints;
  for (int k = 1; k <= 8; ++k) {
    const Piece p = Straight(anchors[k - 1], anchors[k]);
    // Points count from 1: piece 1 fills 1 to 4, piece 2 fills 5 to 8, piece 8 fills 29 to 32.
    for (int j = 0; j < 4; ++j) out.At(4 * k - 3 + j) = p.q[j];
  }
  return out;
}

LongRect PointBounds(int16_t object) {
  BoundsWalk w;
  WalkBounds(object, 0, w);
  return w.r;
}

int16_t NewEnvelopeObject(const EnvelopeOutline& outline) {
  const int16_t q = HostNewObject();
  if (q < 3) return 0;
  ObjectHeader* h = HostGetObjectHeader(q);
  if (!h || HostSetObjectKind(OBJ_CURVE, q) != 0) {
    HostDisposeObject(q);
    return 0;
  }
  h->penWidth = 1;
  h->penHeight = 1;
  h->penWidthFraction = 0;
  h->penHeightFraction = 0;
  h->penPattern = 1;
  h->fillPattern = 0;
  h->host44 = 0;
  h->foreColor[0] = 0;
  h->foreColor[1] = 0;
  h->foreColor[2] = 65535;
  h->backColor[0] = h->backColor[1] = h->backColor[2] = 65535;
  // The kind is still OBJ_CURVE, so FindEnvelope passes this object over until Attach makes it
  // OBJ_TOOL. Classify looks at the owner alone.
  h->owner = kSignature;
  if (HostSetObjectData(q, &outline, kOutlineBytes) < 0) {
    HostDisposeObject(q);
    return 0;
  }
  HostUpdateCurveBounds(q);
  return q;
}

void SetEditingBit(bool on) {
  ChangeEntry([on](uint8_t* e) { ChangeBit(e, 14, kEditingBit, on); });
}

void TakeEditing() {
  // Tested before the increment, so only the step from 0 to 1 sets the editing bit; the use bit is
  // cleared on every call.
  const bool first = m.editingUses == 0;
  ++m.editingUses;
  ChangeEntry([first](uint8_t* e) {
    if (first) ChangeBit(e, 14, kEditingBit, true);
    ChangeBit(e, 10, kUseBit, false);
  });
}

void ReleaseEditing() {
  const bool last = m.editingUses <= 1;
  // The count never drops below zero. From 2 it goes to 1 and the editing bit stays; from 1 or 0
  // it ends at 0 and the bit is cleared. The use bit is set either way.
  m.editingUses = last ? 0 : static_cast<int16_t>(m.editingUses - 1);
  ChangeEntry([last](uint8_t* e) {
    if (last) ChangeBit(e, 14, kEditingBit, false);
    ChangeBit(e, 10, kUseBit, true);
  });
}

void SetDragBit(bool on) {
  ChangeEntry([on](uint8_t* e) { ChangeBit(e, 8, kDragBit, on); });
}

}  // namespace envelope
