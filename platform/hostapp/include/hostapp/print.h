// The host's print set-up and its own Print (docs/host.md, "Printing"): what `dxhost print` and
// the script's `printer` and `print` do.
#pragma once

#include <string>
#include <vector>

#include "hostapp/host.h"

namespace hostapp {

// The printer the print set-up names: kind "postscript" (the job goes into `output`), "raster"
// (page n becomes "<output without .png>-<n>.png") or "none"; the page in points. False with
// `error` for another kind, a page size out of 1..8192 or an output that may not be written.
bool SetPrinter(Host& host, const std::string& kind, const std::string& output, int width, int height,
                std::string* error);
// The print dialog (answers from the scripted user), and on OK the document printed as one page
// to the printer set up; `out` says what was printed or that it was cancelled.
bool PrintDocument(Host& host, std::string* out, std::string* error);
// The PNG files of the last raster job.
std::vector<std::string> PrintedPages(Host& host);
// The script's `printer KIND FILE [W H]` and `print`.
bool PrintScriptCommand(Host& host, const std::vector<std::string>& w, std::string* out, std::string* error);

}  // namespace hostapp
