// Hatching the selection as one undoable step, and the undo record the step leaves in the
// document (DocumentRecord +2758).
//
// The record: +0 word count, +2 word cursor, +4 count handles of saved hatches, then the mark
// 'HATC' and count words, the object each saved hatch belongs to. Undo restores by object: an
// object whose hatch could not be saved, or that was not part of the step, keeps its hatch. The
// block at +2758 is shared with other tools' steps, so it is read as a hatch record only when its
// size, mark, cursor and object numbers agree; anything else is left alone.
#pragma once

#include <cstdint>
#include <vector>

#include "host/services.h"

namespace hatch {

struct UndoEntry {
  int16_t object = 0;
  HostHandle hatch = 0;  // a HatchList
};

// The entries of a hatch undo record; false when the block is not one (0 bytes, or fewer than
// four, is an empty record).
bool ReadUndoRecord(const uint8_t* bytes, size_t size, std::vector<UndoEntry>* entries);
std::vector<uint8_t> WriteUndoRecord(const std::vector<UndoEntry>& entries);

// Applies `hatch` to every fillable, unlocked object of the selection (groups entered, carried
// objects visited) and records what each had for undo.
void ApplyToSelection(HostHandle hatch);
// TM_UNDO: every object of the selection the record names gets its saved hatch back and the one
// it had is saved in its place (a second undo redoes). Nothing while the selection word is -1.
void UndoSelection();
// TM_FORGET_UNDO: the record's hatches freed and an empty block in its place; a block that is
// not a hatch record is left alone.
void ForgetUndo();

}  // namespace hatch
