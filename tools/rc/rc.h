// The resource compiler: a small .rc dialect compiled into the resources of a tool file.
// See docs/tool-files.md for the dialect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dxne/container.h"
#include "dxne/writer.h"

namespace dxrc {

struct Result {
  std::vector<dxne::ResourceData> resources;   // the type-15 name table included
  std::vector<dxne::Export> exports;           // from the EXPORTS block
  std::vector<std::string> dependencies;       // every file read, for the build's depfile
  std::string error;                           // "file:line: message" when compiling failed
};

// Compiles `text` as if read from `path` (relative file names resolve against its folder,
// then against `includeDirs`).
bool CompileText(std::string_view text, const std::string& path,
                 const std::vector<std::string>& includeDirs, Result& out);
bool CompileFile(const std::string& path, const std::vector<std::string>& includeDirs, Result& out);

}  // namespace dxrc
