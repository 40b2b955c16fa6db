// The host's own undo steps (host_steps.cpp, docs/host.md "Undo owner"): every host action that
// changes the drawing is one step. Beginning one ends the step before (TM_FORGET_UNDO to a tool
// owning it) before the action changes anything; the user's Undo takes the action back, a second
// Undo does it again, and forgetting the step disposes the objects it keeps out of the drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state.h"

namespace hostapp {

using HostStepKind = Host::State::HostStep::Kind;

// Begins the host's step of `kind`: for a delete, a holder with room for `count` numbers is made
// first (false, with `error`, when it cannot be, and nothing has changed); then the previous
// owner forgets its step and the host owns the new one.
bool BeginHostStep(Host::State& s, HostStepKind kind, size_t count, std::string* error);
// The step begun is still the host's (a tool may take the step while the action runs: then the
// action is the tool's step, and the host keeps nothing of its own).
bool HostStepOpen(Host::State& s, HostStepKind kind);
// An action that changed nothing after all: the host owns no step.
void AbandonHostStep(Host::State& s);

// A creation (create, polygon, a tool's gesture, a new text, duplicate, paste): the objects the
// action made in the current layer, in any order.
void CommitCreated(Host::State& s, const std::vector<int16_t>& objects);

// A change (a move, a fill, a lock): before the action, the state of every object it may change
// (with `trees`, also their members, carried objects and attachment chains, which a move takes
// along and tools set again when they hear of it); after it, the step keeps them.
std::vector<Host::State::HostStep::Kept> KeepStates(Host::State& s, const std::vector<int16_t>& tops, bool trees);
void CommitChange(Host::State& s, std::vector<Host::State::HostStep::Kept> before, const std::vector<int16_t>& tops,
                  bool moved);
// A change taken back before it became a step: every kept state goes back into the drawing.
void PutBackStates(Host::State& s, std::vector<Host::State::HostStep::Kept> kept);

// Grouping. `members` with the words of the layer list they hold before `group` takes them.
std::vector<std::pair<int16_t, int>> PlacesOf(Host::State& s, const std::vector<int16_t>& objects);
// The same in the list of `layer`: each object's place counting from 1, kStackFront for one
// not in it. Linear in the list and the objects.
std::vector<std::pair<int16_t, int>> PlacesIn(Host::State& s, int layer, const std::vector<int16_t>& objects);
void CommitGroup(Host::State& s, int16_t group, std::vector<std::pair<int16_t, int>> members);
// Ungroup: each group of the current layer among `objects` gives way to its members, at its place
// and in member order; the groups are kept for undo. False when none of them is a group of the
// layer, or (with `error`) when the layer's list could not grow. Answers the new selection.
bool UngroupForUser(Host::State& s, const std::vector<int16_t>& objects, std::vector<int16_t>* selection,
                    std::string* error);

// A tool's menu command may replace objects by others without an undo record of its own: before
// it, HV_165 and HV_166 are cleared and the layer's list noted; a command that leaves both naming
// objects (HV_165 one it took out or a holder listing them, HV_166 the new one in the layer) and
// took no step itself becomes the host's replacement step. docs/host.md, "Replacement steps".
struct ReplaceWatch {
  std::vector<int16_t> list;
  uint32_t steps = 0;
  int layer = -1;
};
ReplaceWatch WatchReplacement(Host::State& s);
void CommitReplacement(Host::State& s, const ReplaceWatch& watch, int tool);

// The host's undo group of a menu command or a text edit: before it, a new unlinked group object
// in DocumentRecord +158; after it, when the command named the step (HostSetUndoName) and took no
// step of its own, the group becomes the host's step (the step before forgotten then), else it
// is disposed. docs/host.md, "Undo groups".
struct UndoGroupWatch {
  int16_t group = 0;
  uint32_t steps = 0;
  uint32_t namings = 0;
  std::string name;  // the name of the step before, which an unused naming leaves it
  int layer = -1;
};
UndoGroupWatch OpenUndoGroup(Host::State& s);
void CommitUndoGroup(Host::State& s, const UndoGroupWatch& watch);

// The user's Undo of the host's step: false (with `error`) when it could not be done (its list
// could not grow); the step is then as it was.
bool UndoHostStep(Host::State& s, std::string* error);
// Ends the host's step: what it keeps out of the drawing is disposed (a step forgotten while it is
// being undone is forgotten when that ends).
void ForgetHostStep(Host::State& s);

// HV_74 for a frame the text utilities' tool made (its chain's copy from before in its +42).
constexpr int16_t kChainKindNewFrame = 5;
// Undo (while the new frames are still in the drawing) or redo (once they are back) of a
// creation: each new linked frame's chain exchanged with the copy of it in the frame's +42
// (services_framechains.cpp).
void ExchangeNewFrameChains(Host::State& s, const std::vector<int16_t>& created);

}  // namespace hostapp
