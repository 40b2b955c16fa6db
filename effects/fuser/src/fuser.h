// The combine tool's shared state and the routines its files call on one another.
//
// One command (or one TM_INTERSECT_OBJECTS request) runs at a time on the host's thread; its
// state is the one CombineState below, and the undo record lives from the start of a command
// until the host asks the tool to forget it. Every routine that can fail leaves its code in
// g.error (the codes are those of ShowCombineError) and frees what it allocated.
#pragma once

#include <cstdint>
#include <vector>

#include "geom/records.h"
#include "host/geometry.h"
#include "host/object.h"

namespace fuser {

using dx::geom::Handle;

// The pop-up's command ids double as the operation codes.
enum Operation : int16_t {
  kOutline = 1,
  kAdd = 3,
  kIntersect = 4,
  kSubtract = 5,
  kSlice = 7,
};

// Error codes of one pair (and of the command); each has its message in the string table.
constexpr int16_t kErrMemory = -108;
constexpr int16_t kErrEdge = 1;        // outlines meet along an edge, or a probe lies on one
constexpr int16_t kErrFewPoints = 2;   // a result of fewer than 2 points
constexpr int16_t kErrSplit = 3;       // a split while slicing failed
constexpr int16_t kErrOpenHole = 4;    // an operand of a hole cut is open
constexpr int16_t kErrHole = 5;        // no hole could be cut
constexpr int16_t kErrOdd = 6;         // an odd number of crossings
constexpr int16_t kErrAbort = 7;       // the user stopped the work
constexpr int16_t kErrNoTouch = 8;     // the outlines do not cross
constexpr int16_t kErrCoincident = 9;  // two crossings at one place
constexpr int16_t kErrNotPath = 10;    // an operand that is no path
constexpr int16_t kErrTooMany = 11;    // too many contours, pieces or group levels

constexpr uint32_t kSignature = 0x424D4F43;  // 'COMB'
constexpr uint32_t kTemporaryOwner = 0xFFFFFFFF;  // owner words -1, -1: made by Outline
constexpr uint32_t kConnectorOwner = 0x6B6E4C4F;  // 'OLnk'

struct CombineState {
  int16_t operation = 0;
  int16_t error = 0;
  int16_t objectA = 0;
  int16_t objectB = 0;
  int16_t kindA = 0;
  int16_t kindB = 0;
  uint8_t fillA = 0;
  uint8_t fillB = 0;
  uint8_t removeA = 0;
  uint8_t removeB = 0;
  int16_t curveMode = 0;
  uint8_t isCommand = 0;
  int16_t resultGroup = 0;
  Handle requestResult = 0;
  int64_t work = 0;  // outline points searched for crossings since the command began
};

// One command searches at most this many outline points for crossings (every attempt of every
// pair whose boxes meet counts both outlines): some seconds of work. Beyond it the command stops with
// kErrTooMany instead of running on for minutes over degenerate input.
constexpr int64_t kWorkBudget = int64_t{1} << 25;
extern CombineState g;

// Operand A or B: the number with its kind and fill, recorded together.
void SetA(int16_t object);
void SetB(int16_t object);

// ---- object-number lists (a 16-bit count, then the numbers) -------------------------------------
Handle NewNumberList();  // 0 and kErrMemory on failure
bool AppendNumber(Handle& list, int16_t object);  // false and kErrMemory on failure
int16_t NumberCount(Handle list);
int16_t NumberAt(Handle list, int16_t i);  // 0-based
bool ListHolds(Handle list, int16_t object);
void RemoveNumber(Handle list, int16_t object);  // every occurrence
// A private copy of an object's member list (the selection, a group); 0 on failure.
Handle CopyMembers(int16_t object);

// ---- point lists ---------------------------------------------------------------------------------
PointList* Lock(Handle list);
int32_t Count(Handle list);
LongPt PointAt(Handle list, int32_t i);  // 1-based
// The points of a list as they stand, read without a host call each: good until the list is
// resized or freed. At(i) is PointAt's answer.
struct PointView {
  const LongPt* pts = nullptr;
  int32_t count = 0;
  LongPt At(int32_t i) const { return i < 1 || i > count ? LongPt{0, 0} : pts[i - 1]; }
};
PointView ViewPoints(Handle list);
// A new list holding `count` points copied from `from` (1-based first index); 0 on failure.
Handle CopyPoints(Handle list, int32_t first, int32_t count);
bool ResizePoints(Handle& list, int32_t count);
// A new list holding `pts`; 0 and kErrMemory on failure.
Handle NewPointList(const std::vector<LongPt>& pts);
// A point list handle made from an object's data; 0 when it has none.
Handle ObjectPoints(int16_t object);
bool SamePoint(const LongPt& a, const LongPt& b);

// ---- tests of objects ----------------------------------------------------------------------------
LongRect Bounds(int16_t object);
// The box a path of cubics covers (its ends and turning points), `fallback` for any other list.
LongRect CurveExtent(Handle list, const LongRect& fallback);
bool BoxesMeet(int16_t a, int16_t b);
bool IsOpenLike(int16_t object);
bool IsClosedObject(int16_t object);
bool IsTemporary(int16_t object);
bool IsGroup(int16_t object);
bool IsUnusable(int16_t object);  // locked, or a tool object that is neither a path nor convertible

// ---- result objects and undo (results.cpp, undo.cpp) -------------------------------------------
void RemoveOperand(int16_t object);
void RecordCreated(int16_t object);
// The command disposed an object it had made: it must not be named any more.
void DisposeCreated(int16_t object);
bool MadeByCommand(int16_t object);
int16_t UnwrapSingleMember(int16_t group);
int16_t BuildResultObject(Handle list, int16_t templ, bool requireTwo, uint8_t kind, bool copyAttached);
int16_t NewGroup();  // a new empty group (kind 99) in the drawing, or -1 with kErrMemory
// The object into the group. A group's list that cannot grow leaves the object where it was:
// the command then fails with kErrMemory (and rolls back) rather than leave a result outside.
void AddMember(int16_t group, int16_t object);
// Files an object in the result group the way the running operation does.
void FileResult(int16_t group, int16_t object);
void FileInParent(int16_t parent, int16_t object);

int16_t BeginCombineUndo();
void UndoCombine();
// Undoes the running command after a failure, without memory of its own; false when the
// selection could not be set back.
bool RollBackCombine();
void ForgetCombineUndo();
bool UndoHeld();

// ---- one pair (pair.cpp, walk.cpp) -------------------------------------------------------------
void CombinePair();
void CloseList(Handle& list);
bool ListClosed(Handle list);
int16_t ClassifyAgainst(const LongPt& point, Handle list, const LongRect& box);
// The side of a closed outline a point lies on: 0 outside, 1 inside, -1 on the outline. No
// error is set.
int SideOf(const LongPt& point, Handle list, const LongRect& box);
LongPt PointOnSegment(Handle list, int32_t seg, Fract t);
// The point at t (2.30) of the segment from p to q, as PointOnSegment forms it.
LongPt PointBetween(const LongPt& p, const LongPt& q, Fract t);
// 1 when the closed contour x lies within the closed contour y (the two do not cross), 0 when
// not, -1 with kErrMemory when their outlines could not be made.
int ContourWithin(int16_t x, int16_t y);
// An object's outline runs through itself (kErrMemory when it could not be made).
bool ContourCrossesItself(int16_t object);
void BridgeToAnchor(Handle& list, const LongPt& anchor);
void WalkContours(Handle listA, Handle listB, Handle crossings, const LongRect& boxA,
                  const LongRect& boxB, int keepA, int keepB);

// ---- hole cut, slice, outline (hole.cpp, slice.cpp, outline.cpp) -------------------------------
void CutHole(Handle listA, Handle listB);
void SliceList(Handle listA, Handle crossings);
bool SplitGroupByLine(int16_t group, int16_t* first, int16_t* second);
int16_t OutlineObjectList(Handle list, int depth);
int16_t SimplifyOutlineGroup(int16_t object);
void FileOutlineResult(int16_t group, int16_t object);

// ---- the command (command.cpp) -----------------------------------------------------------------
void UpdateCombineMenu(uint32_t menuTable, int16_t index, uint16_t popup);
void RunCombineCommand(uint16_t module);
int16_t CombineObjectList(Handle list, int depth);
Handle IntersectObjectsForTool(int16_t a, int16_t b);
void ShowCombineError(uint16_t module, int16_t code);
int16_t ErrorString(int16_t code);

}  // namespace fuser
