// The dash manager's edit area without windows: where the boundaries and markers of a working
// dash lie, what a click hits, how far a drag may take a boundary, how a pair of segments is
// added at the end marker and taken out by dragging the last boundary past its limit, and which
// characters the length text takes.
//
// One document unit is one pixel along the sample line. Every reader clamps the record's count
// to 0..14 first and adds lengths in 64 bits, so any record a document brings is laid out
// without reading past the lengths or overflowing a sum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/dash.h"

namespace dashbook {

constexpr int kRulerBand = 16;    // the ruler along the top of the area
constexpr int kMarkerWidth = 16;  // both marker bitmaps are 16 x 7
constexpr int kMarkerHeight = 7;
constexpr int kBarHeight = 4;     // the black and white baseline bar above the bottom frame row
constexpr int kEndReserve = 16;   // the end marker's room at the right end

// The edit area: the client rectangle of control 106 with its left edge moved 16 pixels right.
struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The dash a new working record starts as: {4: 48, 16, 32, 16}.
DashRecord NewDash();

// The end marker is offered (drawn and taken) while a pair of segments still fits.
bool EndMarkerOffered(const DashRecord& d);

struct Layout {
  std::vector<int> x;     // x of boundary i (the end of segment i + 1), area coordinates
  std::vector<int> rows;  // top row of boundary i's marker
  int endRow = 0;         // the end marker's row: the last marker row drawn
  bool endMarker = false;
  int barTop = 0, barBottom = 0;  // rows of the baseline bar [top, bottom)
};

// Whole pixels of a Fixed sum, halves upward, saturating at 16 bits (HostFixedToShort's rule).
int WholePixels(int64_t fixedSum);
// The marker row after `row`: 12 pixels down while it stays above bottom - 7, then up while it
// stays below top + 23, and so on (`down` carries the direction from call to call).
int NextRow(const Area& a, int row, bool* down);
Layout LayOut(const DashRecord& d, const Area& a);

// The x where segment i (0-based) starts: the area's left edge or the boundary before it.
int SegmentStart(const Layout& l, const Area& a, int i);
// The furthest right the end of segment i may go: the area's right end less the end marker's
// room less the lengths of the segments after it.
int SegmentLimit(const DashRecord& d, const Area& a, int i);
// The length text's maximum for segment i (Fixed): the allowed drag range's width + 1.
Fixed SegmentMaximum(const DashRecord& d, const Area& a, int i);

enum class HitKind { None, EndMarker, Boundary, Segment };
struct Hit {
  HitKind kind = HitKind::None;
  int segment = -1;    // 0-based segment whose end was hit or that was clicked
  int grabOffset = 0;  // Boundary: the click's distance from the boundary
};
Hit HitTest(const DashRecord& d, const Area& a, int x, int y);

// Starts a pair at the end marker: the new drawing segment (1.0 for now) and a skip copying the
// last skip (16.0 when there is none). False, changing nothing, when no pair fits.
bool AddPair(DashRecord* d);

// One step of a boundary drag. `removed` is whether the last pair is out of the working dash.
struct Drag {
  int segment = 0;     // 0-based segment whose end is dragged
  int grabOffset = 0;
  bool removed = false;
  int shownCount = 0;  // the count when the drag started
};
// Moves the end of the dragged segment to follow the cursor x (area coordinates): clamped to at
// least 1 pixel after the segment's start and at most its limit; the last boundary of more
// than two segments dragged past its limit takes the last pair out (the count drops by 2), and
// dragged back within it brings the pair back with the length the drag gives.
void DragTo(DashRecord* d, const Area& a, Drag* drag, int cursorX);

// The segment length text after a character was typed: digits and one '.', at most three digits
// after it. Anything else drops the last character. Answers true when the text was changed.
bool FilterLengthText(std::string* text);

}  // namespace dashbook
