// Connector geometry: the nine attachment points of an object, which point a click picks, the
// elbow path of Square lines, the constraint each link kind puts on a line's other end, and the
// thresholds and pass limit that end propagation. Coordinates are 16.16 document units, v down;
// products, quotients and angles go through the host's fixed-point services.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/geometry.h"
#include "linkline_records.h"

namespace linkline {

// Codes 0..8 name a 3 x 3 grid over the bounds, row by row from the top.
constexpr int kCentreCode = 4;
constexpr int kNoHit = -1;

// 0.70711 in 16.16: the point of an ellipse (or a rounded corner) at 45 degrees.
constexpr Fixed kDiagonal = 46341;
// A line end that the constraint would move by less than this (raw units, either axis) stays.
constexpr int32_t kEndThreshold = 15;
// An attached object whose point is off the line end by less than this on both axes stays.
constexpr int32_t kPullThreshold = 0x0FFF;
// Settling repeats at most this many passes.
constexpr int kSettlePasses = 10;
// Nested groups deeper than this are not searched (a stored group can hold itself).
constexpr int kMaxGroupDepth = 32;

// Message numbers the tool shows (string 999 + n).
constexpr int kMessageCircular = 4;
constexpr int kMessageNoMemory = 5;
constexpr int kMessageTooMany = 6;

LongPt Centre(const LongRect& rect);

// What the attachment point of an object depends on.
struct Target {
  LongRect rect{};           // bounds; for a smart line the rectangle its two ends span
  uint8_t kind = 0;          // OBJ_... (6 oval, 5 round rectangle)
  Fixed cornerHeight = 0;    // round rectangles: the corner's diameters
  Fixed cornerWidth = 0;
};

// A Square line with unequal leg flags is attached at its elbow's corner: code 4 becomes 6
// (vertical start) or 2.
int SquareLineCode(const SmartLineData& line, int code);

// The point of `code` on the target: the grid point, pulled onto the outline at 45 degrees for
// an oval's or a round rectangle's corners.
LongPt AttachmentPoint(const Target& target, int code);

// The code a click at `p` gives on `rect` (grown by padV, padH: eight screen pixels), kNoHit
// when outside. A smart line (`line`) narrower or flatter than padH / padV collapses onto its
// ends and centre (HitObject then takes a line only at code 4: lines link at their centre).
int HitCode(const LongRect& rect, LongPt p, Fixed padV, Fixed padH, bool line);

// The hit test over an object and, for a group, its members from the last to the first. The
// callbacks describe the document; each group is searched once per test and the walk stops
// at kMaxGroupDepth (a stored group can hold itself).
struct HitSource {
  std::function<bool(int32_t object, LongRect* rect, bool* line)> target;  // false: skip
  std::function<std::vector<int32_t>(int32_t group)> members;              // empty: not a group
};
struct Hit {
  int32_t object = 0;
  int code = kNoHit;
};
Hit HitObject(const HitSource& source, int32_t object, LongPt p, Fixed padV, Fixed padH);

// The points of a Square line: S, one or two corners, E.
std::vector<LongPt> ElbowPath(LongPt start, LongPt end, bool verticalStart, bool verticalStop);
// Default leg flags of a new Square line from its ends' codes: vertical at codes 1 and 7.
int32_t DefaultSquareFlags(int startCode, int endCode);

// Where a line's other end goes when one end moved from `oldPoint` to `point`. True (and
// `*moved` set) when the kind moves it by at least kEndThreshold on an axis.
bool ConstrainOtherEnd(int16_t kind, int32_t linkValue, LongPt point, LongPt oldPoint, LongPt other, LongPt* moved);

// Whether an attached object must be pulled so that its point meets the line's end.
bool NeedsPull(LongPt attachment, LongPt lineEnd);

// The direction from `from` to `to` in [0, kTwoPi): a Fixed Angle line's value.
Fixed Direction(LongPt from, LongPt to);
// The length from `from` to `to` (16.16): a Fixed Length line's value.
Fixed Length(LongPt from, LongPt to);

// Repeats `pass` while it reports a change, at most kSettlePasses times; answers
// kMessageTooMany when the last pass still changed something, else 0.
int Settle(const std::function<bool()>& pass);

}  // namespace linkline
