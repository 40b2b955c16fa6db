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

// A message to a tool answered in document units: the view 1:1 at the document origin for its
// length, as for TM_IMPORT (a paste's builder makes objects where the picture puts them).
int32_t SendInDocumentUnits(Host& host, int tool, int32_t msg, intptr_t arg);
// True while such a message runs: what is drawn then goes to a file at one unit a point, not to
// the window the user sees (HostDrawingToFile).
bool InDocumentUnits();

// services_wmf.cpp: the Paste of a metafile picture on the clipboard, sent to the metafile tool
// ("wmft"). 0 when there is none (or no such tool), 1 when it pasted, -1 with `error`.
int PasteMetafilePicture(Host& host, std::string* out, std::string* error);
// The host's Copy takes the clipboard: what other programs put there goes.
void TakeSystemClipboard();

}  // namespace hostapp
