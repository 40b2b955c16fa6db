// The separation procedure sets (the resource SEPDICT of type PS_CODE, docs/separator.md) as a
// separation job writes them into its prolog.
#pragma once

#include <cstdint>
#include <string>

#include "host/procs.h"
#include "windows.h"

namespace sep {

// The resource's bytes up to its first NUL (the container pads it with NULs to its stored
// size), or to its end when it has none; empty when the module has no such resource. The
// resource is found by name "sepdict" in type "PS_code": names are matched ignoring case.
std::string ProcedureSetText(HINSTANCE instance);

// Writes that text in one call of OutputProcTable slot 9; answers the slot's answer, -1 when
// there is no text or no table.
int16_t WriteProcedureSets(HINSTANCE instance, HostProc* outputProcs);

}  // namespace sep
