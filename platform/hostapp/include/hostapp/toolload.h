// What the host saw of tools added while it runs (for tests): the modules HostRegisterTool was
// given, the tool boxes' notices, and how often the tool lists were made again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/host.h"

namespace hostapp {

struct RegisteredModule {
  std::string name;    // the file name given
  uint32_t stamp = 0;  // DOS date (high word) and time (low word)
  int added = 0;       // tools added, 0 when refused
  std::string why;     // the refusal
};

struct ToolLoadCounts {
  std::vector<RegisteredModule> registered;
  int boxNotices[3] = {};  // WM_USER + 2 to the paint (HV_323), object (HV_324) and effect (HV_325) boxes
  int listsMade = 0;       // HostCall903
  int boxesDrawn = 0;      // HostCall908
  int flagsMade = 0;       // HostCall912
  int loaded = 0;          // HostToolsLoaded
};

ToolLoadCounts ToolLoadActivity(Host& host);

}  // namespace hostapp
