// Applying a gradient to the selection as one undoable step (the centre picked with the mouse
// and, for Directional, a direction line dragged), the tool's undo and redo, and the gradients
// the tool keeps between messages: the pending one (the palette's choice with nothing selected,
// given to the next new object) and the manager's last settings.
#pragma once

#include <cstdint>
#include <vector>

#include "gradient_record.h"

namespace rampfill {

// Between messages.
struct Kept {
  GradientRecord pending{};   // method 0: none
  GradientRecord lastManager{};
  int16_t savedIndex = 0;     // the manager's saved-setting index, 0 none
  bool defaultsSet = false;   // the manager's first-time defaults were made
};
Kept& KeptState();

// The undo data: host value 345 holds a handle of n x 126 bytes, one record per object, +114 the
// object, +116 -1 when it had a gradient (the record then holds it), 0 when it had none.
std::vector<GradientRecord> UndoElements();

// The selection's objects a gradient step touches, in order: groups entered, each object after
// the objects it carries (+38, theirs first), locked objects left out, each object once.
std::vector<int16_t> SelectionObjects();

// Removes the selection's gradients and, with a record, applies it (the centre and direction
// asked of the user as the record says). `flag` 0 with nothing selected applies nothing. Every
// object's previous gradient goes into the undo data; host value 58 grows by 2.
void ApplyToSelection(const GradientRecord* record, int16_t flag);

// TM_UNDO: each object the undo data names gets its recorded gradient back (or loses the one it
// has) and what it had becomes the redo data. Without undo data nothing changes.
void UndoGradients();

// The undo data freed (TM_FORGET_UNDO, TM_QUIT).
void ForgetGradientUndo();

// The label the centre pick shows (string 60), set by the module; "Pick Center" without one.
void SetPickLabel(const char* text);

}  // namespace rampfill
