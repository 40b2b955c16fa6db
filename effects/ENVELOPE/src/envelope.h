// The envelope effect's model and mapping: the records it keeps in objects and host memory, the
// object tree of an enveloped object and the operations on it, the tool's entries in the host's
// state flags, and the mapping of an object's points through the envelope outline.
//
// This is the core library the envelope's building, editing and command code calls; every
// routine runs on the host's thread through the host's services, keeps no state of its own apart
// from the tool's working state `g` and the module values `m`, and reports failure by its answer
// (docs/envelope.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/fourcc.h"
#include "host/geometry.h"
#include "host/object.h"

namespace envelope {

using HostHandle = uint32_t;

constexpr uint32_t kSignature = FourCC("Enve");

// The outline: eight cubic pieces, two a side, 32 points (1-based; piece k is points 4k-3..4k).
constexpr int32_t kOutlinePoints = 32;
constexpr int32_t kOutlineBytes = 8 + 8 * kOutlinePoints;  // 264
constexpr int32_t kTrailerBytes = 34;
constexpr int32_t kRecordBytes = 272;
constexpr int32_t kTrackedPointBytes = 8;
constexpr int16_t kHandleFlags = 2;  // HostAllocHandle flags of the tool's blocks

// The anchors, clockwise from the top-left corner; the editing code names that corner 32.
enum Anchor : int16_t {
  kTopLeft = 32,
  kTopMiddle = 5,
  kTopRight = 9,
  kRightMiddle = 13,
  kBottomRight = 17,
  kBottomMiddle = 21,
  kBottomLeft = 25,
  kLeftMiddle = 29,
};

// Trailer and record modes.
enum Mode : int16_t { kStraightLine = 1, kSingleCusp = 2, kTwoCusps = 3, kBezierMode = 4 };

// What the word at record offset 8 says when the record is made.
constexpr int16_t kAppliedAgain = 1;  // the target already had an envelope
constexpr int16_t kAppliedNew = 2;    // a new envelope

// Object header flag of a handle object.
constexpr uint16_t kHandleObjectFlag = OBJ_FLAG_ENVELOPE_EDITABLE;  // 0x0008

#pragma pack(push, 1)

// A point list of exactly 32 points (host words 0, count 32).
struct EnvelopeOutline {
  PointList head;
  LongPt points[kOutlinePoints];
  LongPt& At(int i) { return points[i - 1]; }  // 1-based
  const LongPt& At(int i) const { return points[i - 1]; }
};
static_assert(sizeof(EnvelopeOutline) == kOutlineBytes);
// A handle object's outline takes another's count and points; its first four bytes (the handle
// of its record) stay.
inline void TakeOutlinePoints(EnvelopeOutline* to, const EnvelopeOutline& from) {
  std::memcpy(reinterpret_cast<uint8_t*>(to) + 4, reinterpret_cast<const uint8_t*>(&from) + 4, kOutlineBytes - 4);
}

// Directly after the envelope object's points while the envelope is in place.
struct EnvelopeTrailer {
  LongRect bounds;       // 0: HostGetObjectBounds of the target when written
  LongRect pointBounds;  // 16: the target's point bounds (smallest and largest v, h)
  int16_t mode;          // 32: Mode
};
static_assert(sizeof(EnvelopeTrailer) == kTrailerBytes);
static_assert(offsetof(EnvelopeTrailer, pointBounds) == 16 && offsetof(EnvelopeTrailer, mode) == 32);

// In a host block of its own; the handle object's first 4 data bytes hold its handle.
struct EnvelopeRecord {
  int16_t envelope;       // 0: Q
  uint32_t signature;     // 2: 'Enve'
  int16_t mode;           // 6: 1 to 4
  EnvelopeOutline saved;  // 8: the outline for undo; at creation word 8 = kApplied..., 10 = 0, count 0
};
static_assert(sizeof(EnvelopeRecord) == kRecordBytes);
static_assert(offsetof(EnvelopeRecord, signature) == 2 && offsetof(EnvelopeRecord, mode) == 6 &&
              offsetof(EnvelopeRecord, saved) == 8);

#pragma pack(pop)

// The tool's working state, one static record. The two block fields hold a pointer and a handle;
// on this build the pointer is pointer-sized (the record lives only in the module's memory).
struct EnvelopeState {
  int16_t envelope = 0;   // Q of the envelope in hand
  int16_t target = 0;     // T
  int16_t reference = 0;  // R
  int16_t source = 0;     // P
  int16_t kept = 0;       // S
  int16_t handle = 0;     // D, or the object a message concerns
  LongRect bounds{};      // B of the source copy while mapping
  EnvelopeOutline* savedOutline = nullptr;  // the 264-byte block of TM_INIT
  HostHandle savedOutlineHandle = 0;
  LongPt* trackedPoint = nullptr;           // the 8-byte block of TM_INIT
  HostHandle trackedPointHandle = 0;
  int16_t mode = 0;       // 1 to 4
  int16_t axisLock = 0;   // 0 none, 1 the drag keeps h, 2 the drag keeps v
  int16_t anchor = 0;     // anchor being dragged (5, 9, ... 29, 32), 0 none
};

// The module-wide values beside the state.
struct ModuleValues {
  void* document = nullptr;     // HV_DOCUMENT, fetched at every message
  uint16_t instance = 0;        // the module instance
  uint16_t menu = 0;            // the envelope menu
  uint32_t hooks[2] = {0, 0};   // keyboard and mouse hook handles
  int16_t hookUses[2] = {0, 0};
  int16_t editingUses = 0;      // the editing use count (0 after loading)
  uint16_t mainWindow = 0;      // the window the hooks watch
  int16_t keptTextCopy = 0;     // copy of a text object's kept object (TM_NOTIFY_186)
  int16_t undoType = 0;         // the last undo naming
  int16_t undoObject = 0;
  // The records of the handle objects still being edited: the tool made them, so it frees those
  // left when it quits with an edit open.
  std::vector<uint32_t> handleRecords;
};

extern EnvelopeState g;
extern ModuleValues m;

// ---- the tool's blocks ---------------------------------------------------------------------
// Allocates and locks the saved-outline and tracked-point blocks unless present; false when one
// cannot be had (what exists stays). Every message that needs them calls this first.
bool EnsureBlocks();
void FreeBlocks();

// ---- outlines and bounds --------------------------------------------------------------------
// The initial outline of a rectangle: anchors at the corners and the side middles, controls at
// the thirds, every division truncated toward zero.
EnvelopeOutline InitialOutline(const LongRect& r);
// Smallest and largest v and h over the points of the object's curve members (the object itself
// when it is a curve, its nested members when a group); a member that is no curve ends the walk.
// With no point seen the rectangle is inverted (top = left = INT32_MAX, bottom = right = INT32_MIN).
LongRect PointBounds(int16_t object);
// A new envelope object (in the current layer) holding the outline; 0 on failure, nothing left.
int16_t NewEnvelopeObject(const EnvelopeOutline& outline);

// ---- the tree -------------------------------------------------------------------------------
struct Tree {
  int16_t target = 0;     // T
  int16_t envelope = 0;   // Q
  int16_t reference = 0;  // R
  int16_t source = 0;     // P
  int16_t kept = 0;       // S (0: none)
};

// The objects of the attached-to chain above `object`, bottom first, by the host's chain rule;
// false when the chain loops, runs too long or names a missing object.
bool ChainOf(int16_t object, std::vector<int16_t>* members);
// Q on T's attached-to chain, or 0.
int16_t FindEnvelope(int16_t object);
// 1 enveloped (*holder: the object with owner 'Enve' on the chain), 2 free, 0 unreadable or a
// chain that loops.
int Classify(int16_t object, int16_t* holder = nullptr);
// Takes Q, R, P and S off T and the trailer out of Q. False changes nothing.
bool Detach(int16_t target, Tree* tree, EnvelopeTrailer* trailer);
// The headers and data of a tree as they are now: its target with every member, the envelope,
// reference, source and kept objects and the chain above the target. `PutBack` writes them all
// again, so an operation that ran out of memory half-way leaves the tree as it found it.
struct KeptObject {
  int16_t object = 0;
  ObjectHeader header{};
  std::vector<uint8_t> data;
};
std::vector<KeptObject> KeepTree(int16_t target);
void PutBack(const std::vector<KeptObject>& kept);
// Puts them back and writes a new trailer (its mode word kept, its bounds T's current ones,
// written back into *trailer). False changes nothing.
bool Attach(const Tree& tree, EnvelopeTrailer* trailer);
// The object from its own bounds to their image under the map of `from` onto `to` (the host's
// fitting, as a drag of its sizing handles).
void FitBetween(int16_t object, const LongRect& from, const LongRect& to);
// The trailer of an attached envelope object; false when its data does not hold one.
bool ReadTrailer(int16_t envelope, EnvelopeTrailer* out);
// After the host moved or scaled T: Q and S follow T's point bounds and R is rebuilt from P.
bool Refit(int16_t target);
// The same on a detached tree (Q and S to T's point bounds, R from P); false when R could not be
// rebuilt.
bool RefitDetached(const Tree& tree, const EnvelopeTrailer& trailer);

struct RecordView {
  HostHandle handle = 0;
  EnvelopeRecord* record = nullptr;  // locked
  int16_t envelope = 0;              // Q
  int16_t target = 0;                // Q's link
  int16_t mode = 0;
};
// The record of a handle object D; false when it has none or it cannot be locked.
bool ReadRecord(int16_t handleObject, RecordView* out);
// A copy D of Q without Q's links, flagged as a handle object, with a new record (kind: the word
// at record offset 8). 0 on failure, nothing left.
int16_t MakeHandleObject(int16_t envelope, int16_t mode, int16_t kind);
// The mode into the record and into Q's trailer; only 1 to 4 are taken.
bool StoreMode(int16_t handleObject, int16_t mode);
// The handle records made and not yet freed: one freed by finishing is forgotten, and those
// left are freed as the tool quits.
void ForgetHandleRecord(uint32_t handle);
void FreeHandleRecords();

// ---- building and removing (build.cpp) ---------------------------------------------------------
// Every leaf of the object made into curves whose straight pieces can bend: text through the
// text-to-Bezier tool, convertible tool objects through their owner, shapes through the host.
// 1 when every leaf was prepared, 0 when one failed (the walk stops there).
int Prepare(int16_t object);
// A curve's straight pieces (controls on their ends) split in two with controls at the thirds;
// with SplitEveryPiece the bent ones are halved too. False when the work block, a split or the
// resize failed (the curve is then as it was).
bool SplitStraightPieces(int16_t curve);
bool SplitEveryPiece(int16_t curve);
// A new envelope in `mode` on the free object d: the new envelope object, or 0 with d and the
// document as they were.
int16_t Build(int16_t d, int16_t mode);

// Removal kinds.
enum RemoveKind : int {
  kRemoveForUndo = 0,    // the kept object takes the target's place
  kRemoveKeepShape = 1,  // the target keeps its bent curves, the kept object goes
  kRemoveRefit = 2,      // the kept object stays attached to the target
};
// 1 when the envelope was removed, 0 when the target carries none that can be read.
int Remove(int16_t target, int kind);
// The member-chain form of an enveloped group, and its removal (the group is left free).
bool IsMemberChainForm(int16_t group);
void RemoveMemberChain(int16_t group);

// Every header word but the parent, the stacking position and the link words (+32 to +43), and
// the data blocks, exchanged between two objects; the members of a group name their new holder.
void ExchangeContent(int16_t a, int16_t b);
// A copy of the object without its attached-to chain and attached objects, in no layer; 0 when
// it cannot be made.
int16_t DuplicateWithoutLinks(int16_t object);
// The document rectangle widened by 20.0 invalidated in the drawing window.
void RedrawArea(LongRect r);

// ---- the maintenance messages (messages.cpp) ----------------------------------------------------
struct RebuildRequest {
  int16_t outline;  // 0: the envelope shape read from a file
  int16_t target;   // 2
  int16_t result;   // 4: the new envelope object, 0 or -1
};
// *reply is 22 once the request was read, 0 for a null request.
void RebuildEnvelope(RebuildRequest* request, int32_t* reply);
void KeepPreEditCopy(int16_t object);  // TM_NOTIFY_186
void TextEdited(int16_t object);       // TM_TEXT_EDITED
void UpdateEnvelope(const int16_t* object);  // TM_ENVELOPE_UPDATE
// The host's undo group of the command or text edit running now (DocumentRecord +158), below 2
// none.
int16_t UndoGroup();

// ---- editing (edit.cpp) ------------------------------------------------------------------------
#pragma pack(push, 1)
struct EditBeginRecord {  // TM_ENVELOPE_EDIT_BEGIN's argument
  int16_t object;         // D
  LongPt click;           // where the drag began
};
#pragma pack(pop)
// The host's segment record: +2 the object, +22 the address of the segment's first point.
constexpr int kSegmentObject = 2;
constexpr int kSegmentFirstPoint = 22;
using SegmentProc = void (*)(void* segment, const LongPt* newPoint, const LongPt* other, int16_t type, int32_t extra);

// TM_ENVELOPE_EDIT_BEGIN: the anchor, the "Dragging" step, the saved outline, the callback
// (`segmentProc`, the module's export) and the handles selected by the mode, the drag bit.
void EditBegin(const EditBeginRecord* begin, void* segmentProc);
// TM_TRACK_POINT: the tracked point and, with the constrain key, the axis lock.
void TrackPoint(const LongPt* point);
// The axis lock of a drag from `saved` (the anchor's saved point) to p: 0, 1 (h kept), 2 (v kept).
int16_t AxisLockFor(int16_t anchor, const LongPt& saved, const LongPt& p);
// The segment callback: the host's default update, then the mode's rules.
void UpdateSegment(void* segment, const LongPt* newPoint, const LongPt* other, int16_t type, int32_t extra);
// The target mapped again from D's outline; the area (joined with *extra when given) redrawn.
bool Reapply(int16_t d, const LongRect* extra);  // false: out of memory, the tree as it was
// TM_ENVELOPE_EDIT_END: the callback withdrawn, the re-application, the drag bit cleared.
void EditEnd(int16_t d);

// ---- hooks (hooks.cpp) -----------------------------------------------------------------------
constexpr const char* kMsgFilterName = "MsgFilterFunc";
constexpr const char* kMenuFilterName = "MenuFilterFunc";
constexpr int16_t kMessageHookType = 3;   // WH_GETMESSAGE
constexpr int16_t kMenuHookType = -1;     // WH_MSGFILTER
// The counted installer and remover (a count never goes below 0) and the uncounted pair.
void ForceSetHook(const char* name, int16_t type, uint32_t* hook, int16_t* count);
void ForceFreeHook(const char* name, int16_t type, uint32_t* hook, int16_t* count);
void ForceSetHookNoCount(const char* name, int16_t type, uint32_t* hook);
void ForceFreeHookNoCount(const char* name, int16_t type, uint32_t* hook);
// Both hooks counted in (message hook first) and out (menu hook first).
void InstallHooks();
void RemoveHooks();
// 1 when the only selected object is a handle object.
int16_t TestSelection();
intptr_t MessageFilter(int code, uintptr_t wParam, intptr_t lParam);
intptr_t MenuFilter(int code, uintptr_t wParam, intptr_t lParam);
void EnvelopePopUpMenu(int32_t position);

// ---- commands (commands.cpp) ------------------------------------------------------------------
// A handle object (flag 0x0008).
bool IsHandle(int16_t object);
// _checkProc: 1 when the object may take an envelope.
int16_t CheckObject(int16_t object);
void BuildMenu();                                  // TM_INIT
void MenuUpdate(int16_t index, intptr_t table);    // TM_MENU_UPDATE
void ApplyMode(int16_t mode);                      // commands 210 to 213
enum class FinishKind { kFinalise, kNotice, kUndo };
// The handle object's editing finished: hooks out, D disposed, an "Envelope Again" step.
void FinishEditing(int16_t d, FinishKind how);
void SelectionNotice();                            // TM_NOTIFY_91
void Undo();                                       // TM_UNDO
// Command 214: the selected object takes the envelope of one picked with the mouse (copy.cpp).
void CopyEnvelope();

// ---- host state flags -----------------------------------------------------------------------
void SetEditingBit(bool on);
void TakeEditing();
void ReleaseEditing();
void SetDragBit(bool on);

// ---- the mapping ----------------------------------------------------------------------------
// One point through E0 (reference) and E (current) within the bounds B, in place.
void MapPoint(const EnvelopeOutline& e0, const EnvelopeOutline& e, const LongRect& b, LongPt* pt);
// T's points become P's mapped through Q's outline (E) and R's (E0); g.bounds becomes B. 1 when
// every member was mapped, 0 when one was not (the members before it keep their new points),
// kMappingOutOfMemory when a member's points could not be had or stored.
constexpr int kMappingOutOfMemory = -1;
int ApplyEnvelope(int16_t target, int16_t source, int16_t envelope, int16_t reference);

}  // namespace envelope
