// The criteria sets of the selection by attributes and the matching of objects against them.
//
// A set names object attributes that an object must all have; the sets are alternatives. The
// module keeps them one after another in one host handle, 232 bytes each, in the layout below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/color.h"
#include "host/dash.h"
#include "host/object.h"

namespace selection {

// Every field lies at its natural alignment (the colour and dash records are byte-aligned), so
// the layout needs no packing and the pop-ups may be bound to the fields' addresses.
struct SelectionCriteria {
  uint16_t criteria;       // 0: bit k set = criterion k is used
  int16_t objectType;      // 2: object type index 1..14
  ColorRecord foreColor;   // 4
  ColorRecord backColor;   // 50
  uint16_t fillPattern;    // 96
  uint16_t penPattern;     // 98
  uint16_t penFraction;    // 100: with the next word a Fixed pen size (the pen size pop-up's)
  int16_t penSize;         // 102: whole points
  int16_t penMode;         // 104
  uint8_t arrowType[32];   // 106: an arrow record; its word at +30 is the arrow type compared
  uint8_t arrowhead[32];   // 138: an arrow record; its first word is the arrowhead compared
  DashRecord dash;         // 170
  uint8_t owner[4];        // 228
};
static_assert(sizeof(SelectionCriteria) == 232);
static_assert(offsetof(SelectionCriteria, foreColor) == 4 && offsetof(SelectionCriteria, backColor) == 50 &&
              offsetof(SelectionCriteria, fillPattern) == 96 && offsetof(SelectionCriteria, penFraction) == 100 &&
              offsetof(SelectionCriteria, penSize) == 102 && offsetof(SelectionCriteria, penMode) == 104 &&
              offsetof(SelectionCriteria, arrowType) == 106 && offsetof(SelectionCriteria, arrowhead) == 138 &&
              offsetof(SelectionCriteria, dash) == 170 && offsetof(SelectionCriteria, owner) == 228);

constexpr int kCriteria = 10;
constexpr int kMaxSets = 51;
constexpr uint16_t kTypeBit = 0x001;

enum Criterion : int {
  kObjectType, kForeColor, kBackColor, kFillPattern, kPenPattern, kPenSize, kPenMode, kArrowType, kDash, kArrowhead,
};

// The object kind of a type index (1..14 as the host's type pop-up numbers them), 0 for none.
uint8_t KindOfType(int16_t type);
// The criteria that cannot apply to objects of the type (bits, the type's own never among them).
uint16_t DisabledFor(int16_t type);
// Word k of an arrow record (k = 0 or 15).
int16_t ArrowWord(const uint8_t* record, int k);

// Every criterion of the set holds for the object, tested in the order 0, 1, 2, 3, 4, 6, 5, 7, 8,
// 9 up to the first that fails. A set with no criteria matches nothing.
bool Matches(const SelectionCriteria& set, ObjectNumber object);

// Selects every object of the walked layers that matches any of the sets (the current layer, or
// every visible one with `acrossLayers`); the selection is dropped first unless `addTo`. Answers
// whether anything was selected.
bool SelectByCriteria(const SelectionCriteria* sets, int count, bool addTo, bool acrossLayers);

}  // namespace selection
