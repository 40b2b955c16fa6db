// The polygon and star tools' settings and geometry: the settings record and its stored form,
// the point count of each drawing mode, the vertex construction and the Shift constraint, and
// the manager dialogs' validation rules. Everything here works on plain records; the arithmetic
// goes through the host's fixed-point services so the figures match the host's to the bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/geometry.h"

namespace polystar {

enum class Mode : int16_t {
  kFrame = 0,
  kSpokes = 1,
  kWheel = 2,
  kStar = 3,
  kStarOutline = 4,
};

constexpr int16_t kMinSides = 3;
constexpr int16_t kMaxSides = 100;

#pragma pack(push, 1)
// One tool's settings. The first six bytes of a settings-store record have this layout.
struct Settings {
  int16_t sides;   // 0: vertices or star points, 3..100
  int16_t mode;    // 2: a Mode
  int16_t object;  // 4: the object of the current mouse-down
};
#pragma pack(pop)
static_assert(sizeof(Settings) == 6);
static_assert(offsetof(Settings, sides) == 0 && offsetof(Settings, mode) == 2 &&
              offsetof(Settings, object) == 4);

constexpr Settings kPolygonDefaults{5, static_cast<int16_t>(Mode::kWheel), 0};
constexpr Settings kStarDefaults{5, static_cast<int16_t>(Mode::kStarOutline), 0};

// Whether a record can be drawn: 3..100 sides, a known mode, and for Star a count whose star
// path visits every point (odd, or a multiple of 4; any other even count would leave points of
// the list unwritten).
bool IsDrawable(const Settings& s);

// The settings a stored record gives: its first six bytes when it holds at least six and they
// are drawable, else `defaults` (an unusable record counts as no record). `bytes` may be null.
Settings SettingsFromStore(const uint8_t* bytes, size_t size, const Settings& defaults);

// Points of the mode's list (n + 1, 2n + 1 or 3n + 1); 0 for settings that are not drawable.
int32_t PointCount(const Settings& s);

// The Shift constraint: in centre mode the first vertex goes straight above, below or beside the
// anchor; in box mode the box becomes a square in the quadrant the point is in.
void ConstrainToAxis(const LongPt& anchor, LongPt* point, bool centreMode);

// Writes the figure for anchor A and point P into `list`, which holds PointCount(s) points and
// has its count set. Centre mode puts the centre at A and the first vertex at P; box mode fits
// the figure into the box from A to P. Cost: O(n) host calls.
void BuildShape(const Settings& s, const LongPt& anchor, const LongPt& point, bool centreMode,
                PointList* list);

// The factor the finished points are scaled by for the host's setting z: z when above 1, 1/|z|
// when below -1, else 1.0.
Fixed ScaleFactor(int16_t z);

// ---- the manager dialogs

// What the edit control's value becomes: `translated` false (not a number) gives 0 and a beep,
// above 100 gives 100 and a beep.
struct EditValue {
  int16_t value;
  bool rejected;  // beep, write the value back, select the text
};
EditValue ReadEditValue(int32_t read, bool translated);

// The check made on OK. `message` is 0 when the count passes, else the string id to show
// (50: fewer than three sides; 51: a Star count rounded up to the next multiple of 4, followed
// by the corrected number and a full stop). `sides` is the corrected count.
struct OkCheck {
  bool valid;
  int16_t sides;
  int message;
};
OkCheck CheckOnOk(int16_t sides, int16_t mode, bool starDialog);

}  // namespace polystar
