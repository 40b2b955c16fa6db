// The extrusion effect's engines: a working outline prepared and cut at its silhouette points
// and corners, so that each piece sweeps into one side face without folding.
//
// The outline is a curve's point data in the builder's frame: the extrusion runs along +h and,
// in a perspective run, the vanishing point is the origin. Point indices are 1-based and 32-bit
// throughout (a point list may exceed 64 KB).
#pragma once

#include <cstdint>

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

namespace extrude {

inline constexpr uint32_t kSignature = 0x45787472;  // 'Extr'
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
};
RunState& Run();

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
