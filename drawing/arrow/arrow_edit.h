// The arrowhead manager's edit area without windows: where the four handles of a working
// record lie, what a point hits, what one step of a handle drag does to the record, and the
// rules that take a basic shape's template and set the dialog's controls from the flags.
//
// Everything is in document units of the area (the client rectangle at the area's 3.0 scale);
// the geometry goes through the host's services (HostPointAtPolar, HostVectorAngle,
// HostPointDistance, HostArrowOp359 and the fixed-point arithmetic), so the host must be up.
// Records come from documents: a step whose divisor would be 0 leaves its value as it was, and
// a notch ratio of 0 has no notch handle.
#pragma once

#include <cstdint>

#include "host/arrow.h"
#include "host/geometry.h"

namespace arrow {

// The area: the box (the client rectangle inset by 3 pixels), the tip, and one pixel in
// document units horizontally and vertically.
struct Area {
  LongRect box{};
  LongPt tip{};
  Fixed pixelH = 0, pixelV = 0;
};

// The area of a client rectangle already in document units: the tip at
// (v = (bottom - top) / 2, h = (right - 2 x left) / 3).
Area MakeArea(const LongRect& client, Fixed pixelH, Fixed pixelV);
// The far end of the sample shaft: (tip v, 2 x right).
LongPt FarEnd(const LongRect& client, const Area& a);

struct alignas(4) Handles {  // LongPt is packed: aligned here so its fields can be read as ints
  LongPt at[5] = {};
  bool has[5] = {};  // 1..4
};
Handles HandlePoints(const ArrowheadRecord& r, const Area& a);

// Handle k's hit box (also the box drawn) around point p.
LongRect HitBox(int k, const LongPt& p, const Area& a);
// The highest-numbered handle whose box holds p, 0 for none.
int HitTest(const ArrowheadRecord& r, const Area& a, const LongPt& p);
// One step of a drag of handle k to the mouse point p.
void DragStep(ArrowheadRecord* r, const Area& a, int k, LongPt p);

// ---- the dialog's controls

constexpr int kFirstShapeButton = 7;  // buttons 7..11: shapes 1, 2, 3, the tail alone, shape 4
constexpr int kTailOnlyButton = 10;

struct Controls {
  int shapeButton = 0;  // the checked one of 7..11, 0 for none
  bool tailEnabled = true, tailChecked = false;
  bool hollowEnabled = true, hollowChecked = false;
  bool radiosEnabled = true;
  int radio = 0;  // 24 Full, 25 Top, 26 Bottom, 0 none checked
};

// The controls as a record's flags show them (on opening and after a pop-up choice).
Controls ControlsFromFlags(uint16_t flags);
// Button b (7..11) applies template t to the working record; `tailChecked` is the tail box as it
// was. Answers the controls afterwards (and clears the flags they disable).
Controls ApplyTemplate(ArrowheadRecord* r, const ArrowheadRecord& t, int button, bool tailChecked);
// The tail box: checked takes the tail of the tail template (its angle negated), unchecked clears
// the tail bit.
void SetTail(ArrowheadRecord* r, const ArrowheadRecord& tailTemplate, bool checked);

}  // namespace arrow
