// Failure injection for tests and `dxhost --fail`, and the host's alert for a command that ran
// out of memory without a word (docs/host.md "Failures during a command").
//
// Four kinds of failure, each armed at a position K (the K-th from now fails, 1 the next):
//   alloc   an allocation or resize a host service makes for a tool (Host::FailAllocation)
//   resize  a resize of one of the host's own lists (Host::FailHostResize)
//   global  a Windows global allocation or resize, the host's and the tools' own
//   write   a write of a user's file (an export, a saved settings file), failing as a full disk
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hostapp/host.h"

namespace hostapp {

enum class FailureKind { kAllocation = 0, kListResize = 1, kGlobal = 2, kFileWrite = 3 };
constexpr FailureKind kFailureKinds[] = {FailureKind::kAllocation, FailureKind::kListResize, FailureKind::kGlobal,
                                         FailureKind::kFileWrite};

// "alloc", "resize", "global", "write".
const char* FailureKindName(FailureKind kind);
// "KIND:K" with K from 1 to 1000000; false with `why` otherwise.
bool ParseFailure(const std::string& text, FailureKind* kind, int* position, std::string* why);

// Arms the failure (k 0 cancels that kind); scripts then note in their transcript the line at
// which it happened ("failure alloc:3 reached at line 5").
void ArmFailure(Host& host, FailureKind kind, int k);
// Every kind disarmed.
void DisarmFailures(Host& host);
// While on (dxhost's `--fail` and whole-scene sweeps), the script line during which the armed
// failure happened fails when the user was told anything during it (a message box, a beep): a
// command that had to tell of the failure is not the command as asked, and the lines after it
// would run on another document. Armed failures of the test kit's own sweeps are not affected.
void FailToldLines(Host& host, bool on);
// The armed failure of this kind has not happened yet.
bool FailurePending(Host& host, FailureKind kind);

// Runs `action` as the host runs a script line, watched for a failed allocation it neither
// answered with a change nor told the user of: false with the host's alert in `alert` then.
// For tests that send a message a user's gesture would send.
bool RunAsCommand(Host& host, const std::function<void()>& action, std::string* alert);

// The document's change counter, the memory alert's test of "changed nothing": it moves when an
// object (header, data, size, layer), a layer list or the selection differs from when it was last
// counted, or an object came or went; a change taken back before the count does not move it.
uint64_t DocumentChangeCount(Host& host);

// The texts of the memory alerts the host showed since it started, in order.
std::vector<std::string> MemoryAlerts(Host& host);

}  // namespace hostapp
