// The extrusion effect's engines: a working outline prepared and cut at its silhouette points
// and corners, so that each piece sweeps into one side face without folding.
//
// The outline is a curve's point data in the builder's frame: the extrusion runs along +h and,
// in a perspective run, the vanishing point is the origin. Point indices are 1-based and 32-bit
// throughout (a point list may exceed 64 KB).
#pragma once

#include <cstdint>

#include "host/fourcc.h"
#include "host/geometry.h"
#include "host/services.h"

// The host's root finder is handed BezierPerspectiveProc by name, so a module build exports it.
#if defined(DX_MODULE_EXPORTS)
#define DX_EXTRUDE_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define DX_EXTRUDE_EXPORT extern "C"
#endif

// The sign function of the silhouette search for one cubic (its four points at `controls`):
// parallel run, the tangent's v (0 where it runs along +h); perspective, the intercept the
// selector names (0 where the tangent line passes through the origin).
DX_EXTRUDE_EXPORT int32_t BezierPerspectiveProc(Fixed t, void* controls);
// Put in slot 55 of the drawing table while the text tool converts: one call per text run.
DX_EXTRUDE_EXPORT void myWizStringEnd();

namespace extrude {

inline constexpr uint32_t kSignature = FourCC("Extr");
inline constexpr Fixed kOne = 0x10000;
inline constexpr Fixed kSizeThreshold = 0x00800000;  // 128.0
inline constexpr Fixed kMargin = 0x00400000;         // 64.0
inline constexpr Fixed kTinySegment = 2048;          // 1/32 unit per coordinate
inline constexpr Fixed kMatchTolerance = 255;
inline constexpr int16_t kMostRoots = 10;
inline constexpr int16_t kSearchSteps = 256;

// The state of one builder call the split works on.
struct RunState {
  int16_t perspective = 0;  // the run's perspective flag
  uint8_t selector = 1;     // BezierPerspectiveProc's intercept: 1 the v at h = 0, 0 the h at v = 0
  HostHandle splitList = 0; // the cut list: sorted 32-bit point indices
  int32_t splitCount = 0;
  Fixed factor = 0x10000;   // f: the back outline's scale (1.0 in a parallel run)
  LongPt vanish{};          // V in the builder's frame
  LongRect runBounds{};     // the selection's bounds
  int16_t resultGroup = 0;  // the group OrderFaces made last
  Fixed length = 0;         // L: the offset's length, the parallel back outline's distance
  int16_t degrees = 0;      // the working copy's turn (0: none)
  bool turned = false;
  bool compound = false;    // faces of several outlines collected for one ordering
  int32_t faceCount = 0;    // entries of the face list the last builder made
};
RunState& Run();

// ---- the run
// A growing host handle of 16-bit words (object numbers, table entries); made on first use.
struct NumberList {
  HostHandle handle = 0;
  int32_t count = 0;
  bool Make() {
    if (!handle) handle = HostAllocHandle(0, kHandleRelocatable);
    return handle != 0 && HostMemError() == 0;
  }
  bool Add(int16_t n) {
    if (!Make()) return false;
    HostReallocHandle(&handle, 2 * (count + 1));
    if (HostMemError() != 0) return false;
    static_cast<int16_t*>(HostLockHandle(handle))[count++] = n;
    return true;
  }
  int16_t At(int32_t i) const { return static_cast<const int16_t*>(HostLockHandle(handle))[i]; }
  void Free() {
    if (handle) HostFreeHandle(handle);
    handle = 0;
    count = 0;
  }
};

// The parameters every run reads (16.16): the back outline's offset from the front's centre and
// its size in per cent. Held while the module is loaded.
struct ExtrusionParameters {
  Fixed offsetX = 0;
  Fixed offsetY = 0;
  Fixed scale = 100 * kOne;
};
static_assert(sizeof(ExtrusionParameters) == 12);
ExtrusionParameters& Parameters();

// What outlives one run: its result R and the holder H of several sources (0 when none).
struct RunOutcome {
  int16_t result = 0;
  int16_t holder = 0;
};
RunOutcome& Outcome();

// The flags the placement with the mouse leaves: the back outline grew past the source's side
// (a scaling placement), and the result group's members are to be reversed after the run.
struct PlacementFlags {
  bool grew = false;
  bool reverse = false;
};
PlacementFlags& Placement();

// The object into the group on top (`HostInsertIntoGroup`); false when the group's list could not
// grow, and the object is then where it was.
bool IntoGroup(int16_t group, int16_t object);

// Reverses a group's member order (its drawing order): 0 done, 1 out of memory, nothing changed.
int16_t ReverseMembers(int16_t group);

// The factor and mode the scale gives: 100.0 exactly a parallel run with 1.0, 0 a run toward a
// vanishing point with 1/256, any other such run with scale / 100.
Fixed FactorFor(Fixed scale, bool* vanishing);

// One run over the selection with Run().factor set: 1 done (R selected in place of the
// sources, HV_165 and HV_166 set for the host's replacement step), 0 failed (the drawing as it
// was). The state bit of the parallel run is raised and cleared here.
int16_t RunExtrusion(bool vanishing);
inline int16_t RunPerspectiveExtrusion() { return RunExtrusion(true); }
inline int16_t RunParallelExtrusion() { return RunExtrusion(false); }

// A new kind 10 object holding the host's curve of `object` (-1 on failure).
int16_t ConvertToCurve(int16_t object);
// The side faces of one outline, ordered into Run().resultGroup: the face list (16-bit object
// numbers, Run().faceCount of them), 0 on failure (nothing made is left behind).
HostHandle BuildCurveFaces(int16_t object);
HostHandle BuildPolylineFaces(int16_t object);

// ---- text and compound outlines
// The module's message boxes for the text routines (string id; the main window or the drawing
// window as owner); none until the module sets it.
using TextMessageProc = void (*)(int16_t stringId, bool mainWindow);
TextMessageProc& TextMessages();
// Text runs drawn during the last conversion (myWizStringEnd counts them).
int16_t& RunCounter();
// The text-to-Bezier tool's outlines of `object`: the new unlinked object, 0 nothing made, -1
// refused or failed, -2 no such tool loaded.
int16_t ConvertTextToOutlines(int16_t object);
// The extrusion of a text, bound text or enveloped text into Run().resultGroup: 1 done, 0 failed
// (nothing made is left behind).
int16_t ExtrudeText(int16_t text);
int16_t ExtrudeBoundText(int16_t toolObject);
int16_t ExtrudeEnvelopedText(int16_t group);
// The contours of `group` (from member 0 when `whole`, else after its compound path) swept and
// ordered together into Run().resultGroup: 0 done, -1 failed.
int16_t CollectCompoundFaces(int16_t group, int16_t whole, int16_t top);
// Each member of a group of characters extruded on its own, the groups over those before: 0 done.
int16_t ExtrudeCharacters(int16_t group);

// The tool's state bit (4) in its tool-table entry's word +16 and the host's state word +8.
void RaiseStateBit();
void ClearStateBit();

// 16.16 products of the silhouette function (their own rounding; see docs/extrude.md).
Fixed FractionProduct(Fixed a, Fixed b);        // both factors in [0, 1.0]
Fixed SignedFractionProduct(Fixed a, Fixed b);  // b in [0, 1.0], rounds toward zero
Fixed GeneralProduct(Fixed a, Fixed b);

// The cut list. NewSplitList makes it empty (false when memory ran out); FreeSplitList frees it.
bool NewSplitList();
void FreeSplitList();
const int32_t* SplitEntries();  // locked entries, splitCount of them (null when none)

enum AddResult : int16_t { kAddNoMemory = -1, kAddPresent = 0, kAddInserted = 1 };
// Sorted insert without repeats; the handle grows by one entry.
AddResult AddSplitIndex(int32_t index);

// Removes every segment shorter than 1/32 unit in both coordinates, renumbering the cuts.
void RemoveTinySegments(int16_t object);

// The perspective search's root handling, on arrays of at most kMostRoots parameters: the roots
// of the two searches paired within the tolerance (their averages into `out`; used roots become
// 2.0), and the pairs snapped to 0 or 1.0 and merged. Each answers the new count.
int MatchRoots(Fixed* a, int na, Fixed* b, int nb, Fixed* out);
int SnapAndMerge(Fixed* t, int n);

// Up to kMostRoots silhouette parameters of one cubic into `buffer`; answers their count.
int16_t FindSilhouetteParameters(const LongPt* segment, Fixed* buffer);

// Cuts the working outline at its silhouette points and corners and closes the cut list.
// 1 done, 0 out of memory (the outline is then fitted back to its bounds all the same).
int16_t SplitOutline(int16_t object);

// ---- side face ordering
// Puts the `count` faces (a handle of 16-bit object numbers, faces built in the side-face layout:
// front piece of n points, a segment, the back piece, a segment) into `group` (0: a new group,
// which becomes Run().resultGroup) so that nearer faces are drawn later. `contours` entries of
// `table` describe a compound outline (0 and null for one outline). Answers the group, 0 on
// failure (no group made is left behind).
int16_t OrderFaces(HostHandle faces, int16_t count, int16_t group, int16_t closed, int16_t contours,
                   const int16_t* table);

// The predicates of the ordering.
bool BoundsOverlap(int16_t a, int16_t b);
bool LineIntersection(const LongPt& a, const LongPt& b, const LongPt& s, const LongPt& e, LongPt* x);
bool PointWithinSegment(const LongPt& a, const LongPt& b, const LongPt& x);
bool RayCrossesFrontEdge(const LongPt& a, int16_t face);
bool PointsInsideFace(int16_t outer, int16_t inner, int16_t front);

}  // namespace extrude
