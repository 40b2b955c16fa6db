// The data record the colour dialogs share with their controls, and the control geometry the
// sample box, the channel sliders and the palettes compute.
//
// The record only ever passes in memory (the dialog's creation parameter, found again by the
// controls with HostGetWindowData of their dialog): its fields keep their order and its
// pointers are native.
#pragma once

#include <cstdint>
#include <vector>

#include "host/color.h"
#include "host/services.h"

namespace huebook {

// The head: what the colour manager's record and Color Info's record both start with.
struct ColorDialogHead {
  int16_t system;            // the colour system shown, 1..5 (bound to the pop-up)
  int16_t shownSystem;       // the system the controls are set up for; 0x8000: for several colours
  int16_t spot;              // the spot check box (Color Info)
  int32_t channel[4];        // bound to the edits 110, 115, 120, 125
  int32_t savedChannel[4];   // at the last undo snapshot (manager)
  int32_t sliderMin[4];
  int32_t sliderMax[4];
  int32_t trackStart;        // the pressed slider's value at the press
  HostWinHandle activeSlider;  // the slider being dragged, 0 for none
  char name[30];             // length byte and up to 29 characters, zero-terminated while edited
  ColorSetEntry* sliderColour;   // the colour the sliders paint their scales for
  int32_t selectionCount;
  ColorSetEntry* selectionFirst;
  int32_t referenceCount;
  ColorSetEntry* referenceFirst;
};

// Color Info's record: the head, then the colour edited in place and its copy as it came in.
struct ColorInfoRecord {
  ColorDialogHead head;
  ColorRecord* colour;    // the caller's record
  ColorRecord* backup;    // &backupCopy
  int32_t setIndex;       // where the colour stands in the document's set (-1: not there); Find starts there
  ColorRecord backupCopy;
};

// The colour manager's record: the head, then its sets. The palettes show `working`.
struct ColorManagerRecord {
  ColorDialogHead head;
  ColorSet working;      // the set being edited
  ColorSet reference;    // the selected colours as they were when selected or last committed
  ColorSet undoWorking;
  ColorSet undoReference;
  ColorSet clipboard;    // the manager's own clipboard
};

// The set a palette of the dialog with this record shows.
inline ColorSet* PaletteWorkingSet(ColorDialogHead* head) { return &reinterpret_cast<ColorManagerRecord*>(head)->working; }

// The Find request message 141 points at (and the Find dialog's parameter).
struct FindRequest {
  ColorSet* set;      // the set searched
  int32_t* index;     // in: the colour after which to start; out: the colour found
  uint8_t* text;      // length byte and characters; nullptr: the module's own buffer
};

constexpr int16_t kShownSeveral = static_cast<int16_t>(0x8000);
constexpr int16_t kShownStart = static_cast<int16_t>(0x8002);

// Control ids of the dialogs.
enum : int {
  kNameLabel = 102, kNameEdit = 103, kSpotBox = 104, kSystemLabel = 105, kSystemPopup = 106, kSampleBox = 107,
  kFirstChannelRow = 108,  // label, slider, edit, spin, unit: 108..112, 113..117, 118..122, 123..127
  kPaletteFrame = 128, kPalette = 129, kPaletteScrollBar = 130,
  kFindButton = 100,
};
constexpr int kRowStep = 5;
inline int SliderId(int k) { return kFirstChannelRow + 1 + kRowStep * k; }
inline int EditId(int k) { return kFirstChannelRow + 2 + kRowStep * k; }
// The channel (0..3) of slider id, or -1.
inline int SliderChannel(int id) {
  for (int k = 0; k < 4; ++k) {
    if (SliderId(k) == id) return k;
  }
  return -1;
}

// Notification codes of the tool's own controls (the high word of WM_COMMAND's lParam).
enum : uint16_t {
  kCodeRestore = 128,    // sample box: the reference part pressed
  kCodeSnap = 129,       // sample box: the nearest device colour pressed (one colour)
  kCodeCommit = 130,     // sample box: the colour pressed
  kCodeSlider = 131,     // a slider's value changed
  kCodePalette = 132,    // the palette's selection changed
  kCodeSliderDown = 133, // a slider was pressed
};

// ---- geometry (no window needed)

constexpr int kThumbWidth = 13;
constexpr int kContentInset = 5;

// The thumb's left edge in a slider `width` pixels wide for `value` in minimum..maximum.
int ThumbLeft(int32_t value, int32_t minimum, int32_t maximum, int width);

// A slider's value for the cursor at x (the press band applies to the caller); clamped to the range.
int32_t SliderValueAt(int x, int32_t minimum, int32_t maximum, int width);

// The stripes of `count` colours across left..right: one [left, right) span per stripe that has
// width, with the index of its colour.
struct Stripe {
  int left, right, index;
};
std::vector<Stripe> Stripes(int left, int right, int32_t count);

// The two 21-point polygons of the thumb's outline, relative to its top-left corner (the
// bottom one already moved to the slider's bottom less 11).
struct ThumbPoint {
  int16_t x, y;
};
void ThumbOutline(int left, int height, ThumbPoint top[21], ThumbPoint bottom[21]);

// The RGB (8 bits each) of bar i of n of channel k's scale for `colour` in `system`, through the
// host's conversions.
uint32_t ScaleBarColor(const ColorSetEntry& colour, int16_t system, int k, int i, int n);

// Palette layouts: columns, rows, cell width, cell height.
struct PaletteLayout {
  int16_t columns, rows, width, height;
};
constexpr PaletteLayout kSwatchLayout{16, 16, 11, 11};
constexpr PaletteLayout kNamedLayout{1, 8, 176, 22};
constexpr PaletteLayout kNamePaletteLayout{2, 8, 88, 22};

// The selection a palette drag gives: anchor and current cell (1-based) to first..last (0-based).
// With shift the anchor is the far end of the old selection.
int AnchorCell(int pressed, bool shift, int32_t oldFirst, int32_t oldLast);

// ---- the search of Find Color

// The first colour after *index (wrapping; the start itself only in a one-colour set) whose name
// holds `text` (length byte first) in upper case; *index is set to it. An empty text or set finds
// nothing.
bool SearchColorSet(const ColorSet& set, int32_t* index, const uint8_t* text);

}  // namespace huebook
