// The user's copy, paste, duplicate and delete and the notifications tools get while they run
// (edit_commands.cpp, docs/host.md "Copies, deletes and their notifications").
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "hostapp/undo.h"
#include "state.h"

namespace hostapp {

// HV_74 while (and after) a user operation runs: the kind of the operation.
constexpr int16_t kUndoKindChanged = 3;    // one object changed; HV_243 names it
constexpr int16_t kUndoKindDelete = 4;     // HV_75 the holder of the deleted objects
constexpr int16_t kUndoKindDuplicate = 6;
constexpr int16_t kUndoKindPaste = 7;
constexpr int16_t kUndoKindDrawn = 1;      // a tool's gesture made a new object
constexpr int16_t kUndoKindObjectSpecs = 26;  // HostMakeObjectFromSpec changed objects; HV_75 -1

// The undo owner's signature while the step is the host's own (host_steps.h).
constexpr uint32_t kHostUndoOwner = kHostStepOwner;

bool IsEditCommand(const std::string& command);  // copy, paste, duplicate, delete
bool EditCommand(Host& host, const std::string& command, std::string* out, std::string* error);

// One object copied as the Duplicate command copies it, without the bracket or the selection:
// its copy notices, then TM_DUPLICATED with HV_218 = 1. -1 when it could not be made.
int16_t DuplicateWithNotices(Host::State& s, int16_t object);

// A copy a tool asks for (HostDuplicateObject): linked at the front; the owner of every copied
// tool object outside an attachment chain hears TM_OBJECT_31 before the call returns.
int16_t DuplicateForTool(Host::State& s, int16_t object);

// After a tool's gesture made a new object: TM_NOTIFY_157 and TM_NOTIFY_158 to every tool with
// HV_74 = kUndoKindDrawn (the connector tool records its new connector's undo then).
void BracketNewObject(Host::State& s);

// The object and everything it takes with it (its members, what it carries, its attachment
// chain), each once, in that order, into `out`; `seen` holds what was met already.
void CollectTree(Host::State& s, int16_t object, std::set<int16_t>& seen, std::vector<int16_t>* out, int depth = 0);
// The selection the user's action leaves: TM_NOTIFY_91 to every tool first.
void SelectAsUser(Host::State& s, const std::vector<int16_t>& objects);
// The objects leave their layer with a delete's notices (TM_NOTIFY_157 with HV_74 = 4 and HV_75
// the holder of the host's step, TM_OBJECT_30 to the owners of their tool objects while they are
// still in it, TM_NOTIFY_158): a delete, and the undo of a creation.
void TakeOutOfLayer(Host::State& s, const std::vector<int16_t>& objects);
// After a tool's TM_UNDO: the objects HV_165 and HV_166 name are selected (a holder's members).
void ReselectAfterUndo(Host::State& s);
// HostSwapObjectData, HostRectToPoints, HostBindAngleControl.
void BindEditCommands();
// The clipboard's copies go with the document.
void ForgetClipboard(Host::State& s);
// The user's "pick all": the current layer's objects, or every visible layer's with HV_230 bit 0x01.
std::vector<int16_t> PickAllObjects(Host::State& s);

}  // namespace hostapp
