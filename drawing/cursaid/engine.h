// The smart mouse's engine: bends a dragged point by the active constraints of the settings.
// Line constraints act relative to the drag's source point; object snaps look at the objects of
// the current layer around the point. Every candidate is offered to a context that keeps the
// best one per axis (object snaps), per length and per direction (line constraints); the choice
// then picks the result by distance, writes it back and shows feedback lines and a cursor naming
// the constraint in force.
//
// All geometry is in 16.16 document units, v downward; angles are 16.16 radians as
// HostFixedAtan2 (dh, dv) gives them. Squares of lengths are taken in 64 bits or long double
// (the square of a Fixed overflows beyond 181 units).
//
// The engine calls the host (arithmetic, objects, the view, feedback): tests and the fuzz
// target run it on the headless host.
#pragma once

#include <cstdint>

#include "constraints.h"
#include "host/geometry.h"

namespace cursaid {

// One candidate context per tracked point (the point itself, or a corner of a dragged object).
struct Context {
  int32_t hValue, hDist, hKind;  // best h an object snap offered, |dh|, its kind
  int32_t vValue, vDist, vKind;
  int32_t hOther, vOther;        // the other coordinate of the candidates behind hValue, vValue
  LongPt point;
  LongPt source;
  Fixed sourceAngle;             // direction from the source to the point; 0 without a source
  Fixed sourceDist;              // distance from the source to the point; 0 without a source
  int32_t lengthValue, lengthDist, lengthKind;
  int32_t angleValue, angleDist, angleKind;
};
static_assert(sizeof(Context) == 80);

constexpr LongPt kNoPoint{-1, -1};
constexpr int32_t kNoKind = -1;

// Degrees to 16.16 radians (HostFixedDivide by 57.29578) and the constants of the choice.
constexpr Fixed kDegreesPerRadian = 3754937;  // 57.29578
constexpr Fixed kPi = 205888;                 // 3.14160
constexpr Fixed kTwoPi = 411775;
constexpr Fixed kQuarterPi = 51472;           // 0.78540

void InitContext(Context* c, const LongPt& point, const LongPt& source, bool hasSource);

// Offers candidate q of `kind` (an object snap 1 to 5 or a line constraint 0x81 to 0x88); r is
// the range R.
void Offer(Context* c, const LongPt& q, int kind, Fixed r);

// The line constraint of an entry applied to a context with a source (0x81 to 0x87; 0x88 needs
// the object scan, see ApplyTangents). An entry whose step is 0 offers nothing.
void ApplyLineConstraint(Context* c, uint8_t kind, int16_t value, Fixed r);

// What one tracked point needs beyond its contexts.
struct Reach {
  Fixed range = 0;   // R
  Fixed within = 0;  // W
};

// The object snap `kind` (1 to 5) with value `value`, for every object around the context's
// point; 0x88 (tangents and perpendiculars from the source) likewise.
void ApplyObjectSnap(Context* c, uint8_t kind, int16_t value, const Reach& reach);
void ApplyTangents(Context* c, const Reach& reach);

// The result of the choice: the point written back, the three feedback records, and the kinds.
struct Choice {
  LongPt point{};
  bool changed = false;
  LongPt records[3] = {kNoPoint, kNoPoint, kNoPoint};
  int32_t first = kNoKind;
  int32_t second = kNoKind;
  int32_t shown = kNoKind;  // the kind the feedback names
};

// The choice for the main context; with a dragged object, corners[0] and corners[1] are the
// top-left and bottom-right contexts (their snaps replace the main context's).
Choice Choose(const Context& main, const Context* corners, Fixed range);

// The whole message: the gates, the contexts, the entries in priority order, the choice, the
// point written back, feedback and cursor. `cursors` holds the 13 cursor handles by picture
// index. Answers true when the point was changed.
bool TrackPoint(const SettingsHeader& settings, const Entry* entries, int activeCount, const uint16_t* cursors,
                LongPt* point);

// The engine after the gates, for the fuzz target and the benchmark, which run it outside the
// host's tracked call: `source` stands for the call's anchor (null: none).
bool Bend(const SettingsHeader& settings, const Entry* entries, const uint16_t* cursors, LongPt* point,
          const LongPt* source);

}  // namespace cursaid
