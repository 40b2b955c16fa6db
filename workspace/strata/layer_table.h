// The layer manager's work on a copy of the layer table that needs no dialog: the reversal
// between the host's order and the list's, the number of a new layer's name, the check column a
// press falls in, and the move of a dragged record.
#pragma once

#include <cstdint>
#include <string>

#include "host/document.h"

namespace strata {

// The list shows the front-most layer first: record i goes to count - 1 - i (its own inverse).
void ReverseLayers(LayerRecord* rows, int count);

// The name of a layer record as text (at most 19 characters), and a name stored into it.
std::string LayerName(const LayerRecord& r);
void SetLayerName(LayerRecord* r, const std::string& name);

// The largest number among names that begin with `prefix`: the characters after it read as a
// signed decimal (blanks skipped, an optional sign, digits to the first other character; none
// gives 0), held as a signed 16-bit value. 0 when no name begins with the prefix.
int16_t LargestLayerNumber(const LayerRecord* rows, int count, const std::string& prefix);

// The check columns of a row, by the horizontal offset of their centre from the list's left edge.
enum Column { kNoColumn = 0, kVisibleColumn, kGrayedColumn, kColorColumn };
struct Columns {
  double visible = 0, grayed = 0, color = 0;  // pixels from the list's left edge
  double dpi = 96;
};
Columns ColumnsFor(int dpi);
// The column a press at screen x falls in, the list's left edge at `left`: strictly within 0.15
// inch before to 0.25 inch after a column's offset, V tested first, then G, then C.
Column ColumnAt(const Columns& c, int x, int left);

// Moves record `from` to place `to`, the records between shifting one place toward `from`.
void MoveLayer(LayerRecord* rows, int count, int from, int to);

}  // namespace strata
