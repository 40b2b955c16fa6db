// The duplication tool's host (services_duplicate.cpp, docs/host.md "Duplication"): the line a
// tool asks the user for after its command, the selection's holder, a text's run colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state.h"

namespace hostapp {

// After a tool's menu command: with DocumentRecord +204 at -99 the tool waits for a line.
void NoteLineRequest(Host::State& s, int tool);
// A tool waits for the user's line (the next drag in the drawing).
bool LineRequestPending(Host::State& s);
// The request ends with nothing run (Escape, the end of the script, HostDupOp402).
void EndLineRequest(Host::State& s);
// `draw X1 Y1 X2 Y2` while a line is asked for: the first and last points are the line, sent
// with TM_RUN_DUPLICATION to the tool that asked.
bool LineRequestCommand(Host& host, const std::vector<std::string>& w, std::string* out, std::string* error);
// HostDuplicateObject(1): with object 1's kind byte at OBJ_RECT a holder of the selected objects
// themselves, else a new group of their copies.
int16_t DuplicateSelectionObject(Host::State& s);
// Every style of the text object takes the colour; false when it is no text or could not be stored.
bool SetTextRunColor(Host::State& s, int16_t object, const uint16_t rgb[3]);
// After Undo took a creation out: the objects selected before it are selected again.
void AfterUndoOfCreation(Host::State& s, const std::vector<int16_t>& reselect);
// For the tools' undo group (services_textstyle.cpp): a group that left new objects selected (a
// run of copies) becomes a creation step of them, which Undo takes out selecting `before` again
// (false: no step was made); and of `objects`, those still in a layer selected.
bool CommitMadeGroup(Host::State& s, const std::vector<int16_t>& made, std::vector<int16_t> before,
                     const CommandWatch& watch);
void ReselectLive(Host::State& s, const std::vector<int16_t>& objects);
void BindDuplication();
// services_scale.cpp: the fit of an object to two points with its pens and type, HostCall189.
void BindScaling();

}  // namespace hostapp
