// The preferences' page records and their mapping to the host values: what each page loads from
// the host and writes back to it. The dialog binds its controls to these 16-bit fields.
#pragma once

#include <cstdint>

namespace optdesk {

constexpr int kPageCount = 10;
constexpr int kFirstPage = 200;
constexpr int PageId(int index) { return kFirstPage + 100 * index; }
constexpr int PageIndex(int id) { return id / 100 - 2; }

struct BezierPage {  // 200
  int16_t autoEdit, showOriginalCurve, alwaysCusps, tolerance;
};
struct CoordPage {  // 300
  int16_t system;
};
struct DoubleClickPage {  // 400
  int16_t action;  // 0 edit mode, 1 the object's settings dialog, 2 nothing
};
struct DragPage {  // 500
  int16_t show;          // 0 outlines, 1 objects, 2 both
  int16_t showOriginal;  // the real flag
  int16_t alwaysOn;      // what the box shows while outlines are chosen: always 1
};
struct OffsetPage {  // 600
  int16_t dx, dy;
};
struct GeneralPage {  // 700
  int16_t retainTool, noBackground, smoothText, smoothRedraw, onlyOutlineFonts, dither;
};
struct InfoPage {  // 800
  int16_t format;  // 0..4 decimals, 5 fractions
};
struct MovePage {  // 900
  int16_t alt, control, autoScroll;
};
struct PaintPage {  // 1000
  int16_t autoCreate, autoExpand;
};
struct SelectPage {  // 1100
  int16_t acrossLayers, resizeMultiple;
};

struct Pages {
  BezierPage bezier;
  CoordPage coord;
  DoubleClickPage doubleClick;
  DragPage drag;
  OffsetPage offset;
  GeneralPage general;
  InfoPage info;
  MovePage move;
  PaintPage paint;
  SelectPage select;
};

// The dialog's parameter record.
struct PrefsRecord {
  int16_t currentPage = 0;
  int16_t changed[kPageCount] = {};
  Pages pages{};
  int16_t redraw[4] = {-32000, -32000, 32000, 32000};  // left, top, right, bottom
};

// The page with id `page` (200 ... 1100) from the host values.
void LoadPage(Pages& p, int page);
// Writes the page back: each byte value is read again and only the page's own bits change.
void WritePage(const Pages& p, int page);

// A stored duplication offset (Fixed) as the whole number the page shows: halves away from zero.
int16_t RoundOffset(int32_t fixed);

}  // namespace optdesk
