// What the host's start of its tools did (for tests): the start-up phases each tool was sent, the
// tools the second reading of the tool folder dropped, and the start-up dialogs shown.
#pragma once

#include <string>
#include <vector>

#include "hostapp/host.h"

namespace hostapp {

struct ToolStartRecord {
  std::vector<std::string> phases;   // "SIGN 1", "SIGN 2" in the order sent
  std::vector<std::string> dropped;  // signatures of the tools unloaded during the start
  int dialogsBegun = 0;              // HostBeginStartupDialog
  int dialogsEnded = 0;              // HostEndStartupDialog
};

// The latest start (the host's own, or the script's `restart`).
ToolStartRecord ToolStartActivity(Host& host);

}  // namespace hostapp
