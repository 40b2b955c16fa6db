// Script commands of the drawing tools (docs/dxhost.md): `manager` opens the picked tool's
// settings dialog, as double-clicking the tool in the toolbox does; `polygon X1 Y1 X2 Y2 ...`
// makes a polygon through the points, for the commands that work on paths.
#pragma once

#include <string>
#include <vector>

#include "hostapp/host.h"

namespace hostapp {

// True when `w[0]` is one of these commands.
bool IsDrawToolsScriptCommand(const std::string& command);
// Runs one; false with `error` when it cannot. `currentTool` is the picked tool (-1: none).
bool DrawToolsScriptCommand(Host& host, const std::vector<std::string>& w, int currentTool,
                            std::string* out, std::string* error);

}  // namespace hostapp
