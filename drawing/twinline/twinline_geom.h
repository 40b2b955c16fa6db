// Where the lines of a parallel-line object lie, and drawing them: offsets of each skeleton
// segment, mitre points at the vertices, band fills, end caps, the computed bounds and the band
// outline. All arithmetic but the mitre intersection is the host's 16.16 and 2.30 arithmetic;
// drawing goes through the primitive table in force.
#pragma once

#include <cstdint>
#include <vector>

#include "host/procs.h"
#include "twinline_data.h"

namespace twinline {

// Slope of a vertical segment.
constexpr Fixed kVerticalSlope = 0x7FFFFFFF;
// Mitre points are kept within this many document units of the origin on both axes.
constexpr long double kMitreLimit = 32000.0L;

// The indices of a vertex window: the mitre points at w[1], w[2], w[3] come from the triples
// (w0, w1, w2), (w1, w2, w3), (w2, w3, w4). Closed kinds wrap around, open kinds are clamped.
struct Window {
  int w[5];
};
Window VertexWindow(int i, int n, bool closed);
// Number of windows of a path: n closed, n - 1 open.
int WindowCount(int n, bool closed);

// Direction class of the first vertex (1..4) from the last point L, the first F and the second G.
int DirectionClass(const LongPt& last, const LongPt& first, const LongPt& second);

// The computation state the drawing shares: the pen of the line selected last, the bounds built
// up by the last computation, and the reshape switch.
class Engine {
 public:
  // The primitive table to draw with; null computes without drawing or selecting pens.
  void SetTable(HostProc* table) { table_ = table; }
  bool reshape = false;

  Fixed penWidth = 0, penHeight = 0, halfWidth = 0, halfHeight = 0;
  LongRect bounds{};
  bool boundsSet = false;
  void ResetBounds() { boundsSet = false; bounds = LongRect{}; }

  static Fixed Slope(const LongPt& a, const LongPt& b);
  // Slots 3 and 6 get the line's pen; the pen values follow it.
  void SelectPen(const LineRecord& line);
  // Offsets the segment a -> b in place for the line (and selects its pen).
  void OffsetSegment(const LineRecord& line, LongPt* a, LongPt* b);
  // Intersection of the line through p with slope m1 and the line through s (and r) with slope
  // m2; written into *end1 and *start2 unless the slopes are equal.
  static void Mitre(const LongPt& p, Fixed m1, const LongPt& s, const LongPt& r, Fixed m2, LongPt* end1,
                    LongPt* start2);
  // The line's point at vertex p1 between p0 and p2.
  LongPt MitreAtVertex(const LineRecord& line, const LongPt& p0, const LongPt& p1, const LongPt& p2);
  // The line's offset polyline over a skeleton of n points (one point per skeleton point).
  void OffsetPolyline(const LineRecord& line, const LongPt* pts, int n, bool closed, std::vector<LongPt>* out);

  // Draws a from-to segment with the line's dash (slots 8, 9, 10), then DrawLine.
  void DrawSegment(const LineRecord& line, const LongPt& a, const LongPt& b);
  // The line's dash in force for what is drawn next (solid when it has none).
  void SetDash(const LineRecord& line);

  // A two-point object (skeleton a -> b). `object` > 0 allows its band fill; lastStart and
  // lastEnd of every line are written.
  void DrawTwoPoint(const DataView& data, const LongPt& a, const LongPt& b, int16_t object);
  // A polygon or curve object over its restored skeleton.
  void DrawPolygon(const DataView& data, const LongPt* pts, int16_t object);
  void DrawCurve(const DataView& data, const LongPt* pts);

  // Bounds of a path object as stored: every segment's mitre rectangle (bottom and right grown by
  // the pen, top raised by half the pen height on a dashed line), then grown on every side by the
  // largest offset plus the largest pen.
  LongRect PathBounds(const DataView& data, const LongPt* pts);
  // Bounds of a two-point object: the union of the lines' end rectangles (lastStart, lastEnd set).
  LongRect TwoPointBounds(const DataView& data, const LongPt& a, const LongPt& b);

  // The band outline as a point-list handle (OUTLINE_POLYGON or OUTLINE_CURVE into *kind); 0 when
  // there is none (a smoothing the host refused). Two-point objects take a and b.
  uint32_t Outline(const DataView& data, const LongPt* pts, const LongPt& a, const LongPt& b, int16_t* kind);

 private:
  void Grow(const LongRect& r);
  void GrowSegment(const LongPt& a, const LongPt& b, Fixed bottomGrow, Fixed rightGrow, Fixed topRaise);
  void FillBand(int16_t object, const std::vector<LongPt>& points);
  // A cap segment between the first and the last line, with the last line's record and pen.
  void DrawCap(const DataView& data, const LongPt& first, const LongPt& last);

  // A skeleton segment with its slope, moved to the line.
  struct MovedSegment {
    Fixed slope;
    LongPt a, b;
  };
  MovedSegment Moved(const LineRecord& line, const LongPt& from, const LongPt& to);
  // The line's point where the two moved segments meet (the vertex between them).
  static LongPt MitreOf(const MovedSegment& first, const MovedSegment& second);
  // OffsetSegment with the segment's slope already known.
  void OffsetSegmentAlong(const LineRecord& line, LongPt* a, LongPt* b, Fixed slope);

  HostProc* table_ = nullptr;
  std::vector<uint8_t> listBuffer_;
};

// A stored object as the tool draws it: the points restored against `bounds` (the h snapping
// written back into the stored points), then drawn by its kind. Bounds whose top and bottom, or
// left and right, share their integer part draw nothing.
void DrawStored(Engine& engine, const DataView& data, const LongRect& bounds, int16_t object);
// The band outline of a stored object, restored against `bounds`; 0 when there is none.
uint32_t StoredOutline(Engine& engine, const DataView& data, const LongRect& bounds, int16_t* kind);

// Largest offset plus the largest pen width or height of any line: how far lines reach beyond
// the skeleton.
Fixed Reach(const DataView& data);
// `r` grown by Reach on every side.
LongRect GrowByReach(const LongRect& r, const DataView& data);

}  // namespace twinline
