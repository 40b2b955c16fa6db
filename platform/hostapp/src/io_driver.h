// The import and export driver (io_driver.cpp) and the host's file services
// (services_files.cpp). The driver's API is public, in hostapp/fileio.h, and stays stable: the
// foreign-format bridge and dxhost build on it. This header adds what only the library uses.
#pragma once

#include <string>
#include <vector>

#include "hostapp/fileio.h"

namespace hostapp {

// Script commands of the driver (docs/dxhost.md): "formats", "import FILE", "export FILE
// [--selection]". Answers 0 when `words` is not one of them, 1 when it ran, -1 with `error` when
// it failed.
int FileScriptCommand(Host& host, const std::vector<std::string>& words, std::string* out, std::string* error);

// services_export.cpp: the geometry and arrowhead services the vector exporters call; bound by
// BindFiles (bind.h) with the file services.
void BindExportServices();

}  // namespace hostapp
