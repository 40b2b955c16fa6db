// The headless host the benchmarks that draw through it start: on a home folder of their own
// (so a run leaves the user's settings alone), its dispatcher in force for the service calls.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/services.h"
#include "hostapp/host.h"

namespace dxbench {

// Null (with the reason on standard error) when the host does not start. The host's home is a
// folder of the run's own under the temporary directory (TMPDIR), removed when the program ends.
inline std::unique_ptr<hostapp::Host> StartBenchHost(const char* program) {
  namespace fs = std::filesystem;
  struct RemovedAtExit {
    std::string dir;
    ~RemovedAtExit() {
      std::error_code ec;
      if (!dir.empty()) fs::remove_all(dir, ec);
    }
  };
  static RemovedAtExit folder;
  std::string home = (fs::temp_directory_path() / (std::string(program) + "_" + std::to_string(::getpid()))).string();
  folder.dir = home;
  ::setenv("DXHOST_HOME", home.c_str(), 1);
  hostapp::HostOptions options;
  options.homeDir = home;
  std::string error;
  std::unique_ptr<hostapp::Host> host = hostapp::Host::Start(options, &error);
  if (!host) {
    std::fprintf(stderr, "%s: the host did not start: %s\n", program, error.c_str());
    return nullptr;
  }
  dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  return host;
}

// The host on a folder of its own under the temporary directory (`dir` answers it), with a tool
// folder holding the tool files given as (source path, name there); exits when it does not start.
// `homeFiles` are copied into the home folder first, as (source path, name there): a settings
// store the tools read.
inline std::unique_ptr<hostapp::Host> StartBenchHostWithTools(
    const char* program, const std::vector<std::pair<std::string, std::string>>& tools, std::string* dir,
    const std::vector<std::pair<std::string, std::string>>& homeFiles = {}) {
  namespace fs = std::filesystem;
  *dir = (fs::temp_directory_path() / (std::string("dx_") + program + "_" + std::to_string(::getpid()))).string();
  fs::create_directories(*dir + "/tools");
  fs::create_directories(*dir + "/home");
  for (const auto& [from, name] : tools) fs::copy_file(from, *dir + "/tools/" + name, fs::copy_options::overwrite_existing);
  for (const auto& [from, name] : homeFiles) fs::copy_file(from, *dir + "/home/" + name, fs::copy_options::overwrite_existing);
  ::setenv("DXHOST_HOME", (*dir + "/home").c_str(), 1);
  hostapp::HostOptions options;
  options.toolDir = *dir + "/tools";
  options.homeDir = *dir + "/home";
  std::string error;
  std::unique_ptr<hostapp::Host> host = hostapp::Host::Start(options, &error);
  if (!host) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    std::exit(1);
  }
  return host;
}

// A host with one tool file, and that tool's index (-1 when it did not load): what a benchmark
// that drives one tool through the real host starts from.
struct ToolBench {
  std::string dir;
  std::unique_ptr<hostapp::Host> host;
  int tool = -1;
};
inline ToolBench StartToolBench(const char* program, const std::string& file, const std::string& name,
                                uint32_t signature) {
  ToolBench b;
  b.host = StartBenchHostWithTools(program, {{file, name}}, &b.dir);
  b.tool = b.host->FindTool(signature);
  return b;
}

// The box of object i of a drawing of shapes laid in rows of `columns`, 20 units apart across and
// 16 down, the rows starting again at the top below `height`.
inline void ShapeBox(int64_t i, int columns, int height, int* x, int* y) {
  *x = static_cast<int>(i % columns) * 20;
  *y = static_cast<int>(i / columns) * 16 % height;
}

// A new document of n shapes (rectangles, ovals and lines in turn, 15 x 12 each) in those boxes,
// made through the script's `create`.
inline void MakeShapeDrawing(hostapp::Host& host, int64_t n, int columns, int height) {
  host.CloseDocument();
  host.NewDocument();
  std::string script;
  for (int64_t i = 0; i < n; ++i) {
    int x, y;
    ShapeBox(i, columns, height, &x, &y);
    const char* kind = i % 3 == 0 ? "rect" : i % 3 == 1 ? "oval" : "line";
    script += std::string("create ") + kind + " " + std::to_string(x) + " " + std::to_string(y) + " " +
              std::to_string(x + 15) + " " + std::to_string(y + 12) + "\n";
  }
  std::string out, error;
  host.RunScript(script, &out, &error);
}

}  // namespace dxbench
