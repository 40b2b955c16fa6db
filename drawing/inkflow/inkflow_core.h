// The pressure pen's stroke: the settings record, the reading of a pen pressure, one step of the
// stroke (the width from pressure or speed, the two edge points across the way) and the closed
// outline made from the two edges, as a polygon or as fitted curves joined by rounded caps.
// The arithmetic goes through the host's Fixed and Fract services, as the tool's own does.
#pragma once

#include <cstdint>
#include <vector>

#include "host/geometry.h"

namespace inkflow {

#pragma pack(push, 1)
// The tool's settings block (toolData), 22 bytes; the dialog edits the 32-bit copies.
struct SettingsRecord {
  int16_t maximum;          // 0: thickness in document units
  int16_t minimum;          // 2
  int16_t sensitivity;      // 4
  int32_t editMaximum;      // 6: as edited in the dialog
  int32_t editMinimum;      // 10
  int32_t editSensitivity;  // 14
  int16_t accepted;         // 18: 1 when the dialog ended with OK
  int16_t unused;           // 20
};
#pragma pack(pop)
static_assert(sizeof(SettingsRecord) == 22);

constexpr SettingsRecord kDefaults{15, 1, 7, 15, 1, 7, 0, 0};

struct Settings {
  int16_t maximum = 15;
  int16_t minimum = 1;
  int16_t sensitivity = 7;
};

constexpr int kMaxPairs = 901;      // more would take the outline past 2000 points
constexpr int32_t kListBytes = 8192;

// A raw pen pressure as the stroke uses it: above 60 gives 60, below 3 gives 0 (no pressure).
int16_t UsablePressure(int32_t raw);

// The pen description (74 bytes): from byte 20, 6-byte descriptors of the extra data words, each
// starting with its 16-bit type. The index (0 to 6) of the first of type 1, the pressure; 0
// when there is none.
constexpr int kDescriptionSize = 74;
int16_t PressureIndex(const uint8_t* description);

// What one stroke carries from step to step (all 0 at its start).
struct StrokeState {
  LongPt last{};      // L: the last point
  LongPt before{};    // P: the point before it
  LongPt lastLeft{};  // PL, PR: the previous edge points
  LongPt lastRight{};
  int32_t width = 0;  // w of the last step, whole units
  Fixed raw[5] = {};  // R1..R5: raw widths of the last pressure steps
  Fixed vert[4] = {}; // V1..V4, H1..H4: averaged step lengths of the last speed steps
  Fixed horiz[4] = {};
  Fixed lastAv = 0, lastAh = 0;  // the averages of the last speed step
  int16_t pressure = 0;          // p of the last input message (UsablePressure)
  int32_t steps = 0;
};

// The edge points a step made, and the previous ones: the stretch EL, PL, PR, ER.
struct StepResult {
  LongPt left{}, right{};
  LongPt lastLeft{}, lastRight{};
};

// The width of a step to `next` at the state's pressure (before the clamp to the settings).
int32_t PressureWidth(const StrokeState& s, const Settings& settings, Fixed* raw);
int32_t SpeedWidth(const StrokeState& s, const Settings& settings, LongPt next, Fixed* av, Fixed* ah);

// One step toward `next`: false (and nothing changed) when the pointer moved less than two whole
// units both ways; otherwise the edge points and the state moved on.
bool Step(StrokeState& s, const Settings& settings, LongPt next, StepResult* out);

// The closed polygon of n pairs: the left points, the right points back, the first left again.
std::vector<LongPt> PolygonOutline(const LongPt* left, const LongPt* right, int32_t n);

// Four cap points from piece a (start, control, control, end) to piece b, bulging in proportion
// to the distance between a's end and b's start.
void Cap(const LongPt* a, const LongPt* b, LongPt* q);

// The closed curve of the two fitted edges (four points a piece; counts multiples of four and
// at least four): the left curve, the end cap, the right curve backwards, the start cap.
std::vector<LongPt> CurveOutline(const LongPt* left, int32_t lc, const LongPt* right, int32_t rc);

}  // namespace inkflow
