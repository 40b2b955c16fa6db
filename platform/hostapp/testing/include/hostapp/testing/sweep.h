// The document's invariants and the failure sweep (docs/testing.md, "Failure sweeps").
//
// The invariant checker says what does not hold together in the open document: every object's
// data sized for its kind and counts, no object without data where its kind needs data (a
// tool's own objects by the rule the test gives for them), groups
// whose members exist, name their group and are in no layer, attachment chains without a cycle
// whose fill objects name live objects, layer lists naming live objects (hostapp::DocumentFaults),
// and the link records of connector lines.
//
// A sweep runs a scenario once clean, then once per failure position for each failure kind, each
// run on a fresh host, and checks after each: the document is the clean run's or byte for byte as
// before the command; when it is as before, the user was told (a message box, the host's memory
// alert, a failed line); the invariants hold; undo and redo of a completed command are exact; no
// tool holds a handle after TM_QUIT.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/object.h"
#include "hostapp/failures.h"
#include "hostapp/host.h"

namespace dxtest {

// What is wrong with a tool object's data (its header and bytes, empty when it has none), ""
// when nothing. Some tools keep an object's settings in its header alone: whether an object
// without data is whole is its owner's rule.
using DataRule = std::function<std::string(const ObjectHeader& header, const std::vector<uint8_t>& data)>;

// Rules a module adds to the checker for its own objects, by owner signature.
struct DocumentRules {
  std::map<uint32_t, DataRule> toolData;
};

// What does not hold together, one line each; "" when the document is whole.
std::string DocumentInvariantFaults(hostapp::Host& host, const DocumentRules& rules = {});

// The link records of connector lines against the lines, by the connector tests' checker
// (`CheckLinks`, hostapp/testing/links.h).
std::string LinkRecordFaults(hostapp::Host& host);

// One command swept: `setup` builds the document (run clean), then `command` (one user action:
// a gesture, a menu command with its dialog answers, a palette apply, copy, undo, ...) runs with
// one failure armed.
struct SweepCase {
  std::string name = {};
  std::string setup = {};
  std::string command = {};
  // Optional: run after `setup` (objects a script cannot make), and, in place of `command`, an
  // action of the test's own (a message a user's gesture sends) answering whether it completed
  // as far as the user can tell.
  std::function<void()> prepare = {};
  std::function<bool()> act = {};
  // False for a command that takes no undo step of its own (a manager's edit of its settings):
  // undo then goes to the step before, and only the document's soundness is checked after it.
  bool undoable = true;
};

struct SweepOptions {
  std::vector<hostapp::FailureKind> kinds{std::begin(hostapp::kFailureKinds), std::end(hostapp::kFailureKinds)};
  // A sweep that still meets failures after this many positions of one kind fails: the
  // scenario is too big for a sweep.
  int maxPositions = 600;
  // Undo and redo are checked after the command completed under a failure (and once clean).
  bool checkUndo = true;
  DocumentRules rules;
  // Files copied into the home before every start, as (source path, name in the home): a
  // settings store (`settings.db`) the commands need.
  std::vector<std::pair<std::string, std::string>> homeFiles;
};

struct SweepResult {
  int runs = 0;       // runs with a failure armed that reached it
  int completed = 0;  // of those, runs whose result is the clean run's
  int refused = 0;    // runs that left the document as before and told the user
};

}  // namespace dxtest
