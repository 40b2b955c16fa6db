// The host's point editor as scripts reach it: `dragpoint N|selected I X Y [constrain]`
// (services_envelope_edit.cpp, docs/host.md "Point editing").
#pragma once

#include <string>
#include <vector>

#include "hostapp/host.h"

namespace hostapp {

bool IsPointEditScriptCommand(const std::string& command);
bool PointEditScriptCommand(Host& host, const std::vector<std::string>& w, std::string* error);

}  // namespace hostapp
