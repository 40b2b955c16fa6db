// The user's undo step as tests look at it (docs/host.md "Undo owner"): who owns it, which tools
// were told to forget theirs, and whether the document holds together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/host.h"

namespace hostapp {

// The owner's signature while the host's own action is the step.
constexpr uint32_t kHostStepOwner = 0x74736F48;  // 'Host'

// The signature of the tool owning the step, kHostStepOwner for the host's own, 0 for none.
uint32_t UndoOwner(Host& host);
// The name the current undo step was given (HostSetToolUndoName, HostSetUndoName).
std::string UndoName(Host& host);
// Every tool sent TM_FORGET_UNDO since the host started, by signature, in order.
std::vector<uint32_t> ForgottenSteps(Host& host);

// What does not hold together in the open document, one line each; empty when all is sound:
// every word of a layer list names a live object that says it is in that layer, once; every
// group member names its group; the selection holds only objects of the current layer; and
// every object is held: by a layer (directly, in a group, carried or on an attachment chain),
// by the clipboard or by the host's own undo step. Objects a tool keeps for the step it owns are
// not known to the host: ask while the host or nobody owns the step.
std::string DocumentFaults(Host& host);

}  // namespace hostapp
