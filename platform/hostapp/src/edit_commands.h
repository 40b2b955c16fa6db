// The user's copy, paste, duplicate and delete, the notifications tools get while they run, and
// the host's own undo step of a delete (edit_commands.cpp, docs/host.md "Copies, deletes and
// their notifications").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state.h"

namespace hostapp {

// HV_74 while (and after) a user operation runs: the kind of the operation.
constexpr int16_t kUndoKindChanged = 3;    // one object changed; HV_243 names it
constexpr int16_t kUndoKindDelete = 4;     // HV_75 the holder of the deleted objects
constexpr int16_t kUndoKindDuplicate = 6;
constexpr int16_t kUndoKindPaste = 7;
constexpr int16_t kUndoKindDrawn = 1;      // a tool's gesture made a new object

// The undo owner's signature while the step is the host's own (a delete).
constexpr uint32_t kHostUndoOwner = 0x74736F48;  // 'Host'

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

// The host's own undo step: undo puts deleted objects back, a second undo deletes them again;
// forgetting it disposes what the holder keeps.
void UndoHostStep(Host::State& s);
void ForgetHostStep(Host::State& s);
// After a tool's TM_UNDO: the objects HV_165 and HV_166 name are selected (a holder's members).
void ReselectAfterUndo(Host::State& s);
// HostSwapObjectData, HostRectToPoints, HostBindAngleControl.
void BindEditCommands();
// The clipboard's copies go with the document.
void ForgetClipboard(Host::State& s);

}  // namespace hostapp
