// The undo record of the running (or last) command, shared by the result and undo routines.
#pragma once

#include <cstdint>
#include <vector>

#include "fuser.h"

namespace fuser {

// A group's member list as it stood, swapped back in by undo: the host keeps an object in one
// group, so filing an operand into a result takes it out of its group.
struct SavedGroupList {
  int16_t group = 0;
  std::vector<int16_t> members;
};

struct CombineUndoRecord {
  Handle removed = 0;             // operands taken out of the drawing (unlinked, not disposed)
  Handle created = 0;             // objects the command made
  Handle savedLayerList = 0;      // the current layer's object list before the command
  Handle savedSelection = 0;      // the selection data before the command
  Handle savedRedoSelection = 0;  // the selection data the last undo found, for the next one
  int16_t savedObjectCount = 0;   // the current layer's word count before the command
  int16_t layer = 0;              // the layer the command ran in
  bool held = false;              // a record is held (from BeginCombineUndo to the forget)
  bool redoSaved = false;         // the first undo has saved the selection for the redo
  std::vector<SavedGroupList> groups;  // every group reachable from the selection at the start
};
extern CombineUndoRecord undo;

// Everything the running command made, whether or not it is a result: only these may be
// dissolved or disposed by the command itself.
void NoteMade(int16_t object);
void ForgetMade(int16_t object);
bool IsMade(int16_t object);
void ClearMade();
// The objects made so far, to dispose of what one attempt at a pair made when it fails:
// DisposeMadeSince takes every object made after the mark out of the created list and disposes
// it, so that only the attempt that succeeds leaves objects. Objects made before the mark live
// on, also when an object of the attempt holds them (a group the attempt filed an operand in).
using MadeMark = std::vector<int16_t>;
MadeMark MarkMade();
void DisposeMadeSince(const MadeMark& mark);

}  // namespace fuser
