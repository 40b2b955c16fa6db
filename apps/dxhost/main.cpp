// dxhost: the command-line front of the headless host.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "hostapp/fileio.h"
#include "hostapp/host.h"

namespace {

constexpr const char* kUsage =
    "usage: dxhost [--tooldir DIR] COMMAND\n"
    "\n"
    "Commands:\n"
    "  tools        list the tools the host loads: signature, kind, name, file, menu items\n"
    "  run SCRIPT   run a script (a file, or - for standard input); see docs/dxhost.md\n"
    "  render SCRIPT OUT.png [--size WIDTHxHEIGHT]\n"
    "               run a script, then draw the document it leaves into a PNG picture\n"
    "               (default size: the drawing window's); see docs/drawing-pipeline.md\n"
    "  formats      list the file types the tools read and write\n"
    "  convert IN OUT [--selection] [--answer ACTION]... [--answers FILE]\n"
    "               import IN (or run it, a .dxs script) and export OUT; see docs/file-tools.md\n"
    "  --help       this text\n"
    "\n"
    "The tool directory is --tooldir, else $DXHOST_TOOLDIR, else the build's tool directory.\n"
    "The home folder ($DXHOST_HOME, else $XDG_DATA_HOME/dxhost or ~/.local/share/dxhost) holds\n"
    "WIN.INI and the settings database.\n";

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "dxhost: %s\n\n", why);
  std::fputs(kUsage, why ? stderr : stdout);
  return why ? 2 : 0;
}

bool ReadAll(const std::string& path, std::string* text) {
  if (path == "-") {
    std::ostringstream s;
    s << std::cin.rdbuf();
    *text = s.str();
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string toolDir;
  if (const char* env = std::getenv("DXHOST_TOOLDIR"); env && *env) toolDir = env;
#ifdef DX_TOOL_DIR
  if (toolDir.empty()) toolDir = DX_TOOL_DIR;
#endif
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Usage(nullptr);
    if (std::strcmp(argv[i], "--tooldir") == 0) {
      if (i + 1 >= argc) return Usage("--tooldir needs a directory");
      toolDir = argv[++i];
      continue;
    }
    break;
  }
  if (i >= argc) return Usage("no command given");
  std::string command = argv[i++];
  std::string script;
  if (command == "tools") {
    if (i != argc) return Usage("tools takes no arguments");
    script = "tools\n";
  } else if (command == "render") {
    if (argc - i != 2 && argc - i != 4) return Usage("render takes SCRIPT OUT.png [--size WIDTHxHEIGHT]");
    std::string size;
    if (argc - i == 4) {
      if (std::strcmp(argv[i + 2], "--size") != 0) return Usage("render takes SCRIPT OUT.png [--size WIDTHxHEIGHT]");
      unsigned width = 0, height = 0;
      char tail = 0;
      if (std::sscanf(argv[i + 3], "%ux%u%c", &width, &height, &tail) != 2) return Usage("--size takes WIDTHxHEIGHT");
      size = " " + std::to_string(width) + " " + std::to_string(height);
    }
    if (!ReadAll(argv[i], &script)) {
      std::fprintf(stderr, "dxhost: cannot read %s\n", argv[i]);
      return 2;
    }
    std::string out = argv[i + 1];
    if (out.find('"') != std::string::npos) return Usage("the picture's path may not hold a double quote");
    script += "\nrender \"" + out + "\"" + size + "\n";
  } else if (command == "convert" || command == "formats") {
    std::string out, err;
    int status = hostapp::RunFileVerb(command, std::vector<std::string>(argv + i, argv + argc), toolDir, &out, &err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return status;
  } else if (command == "run") {
    if (i + 1 != argc) return Usage("run takes one SCRIPT");
    if (!ReadAll(argv[i], &script)) {
      std::fprintf(stderr, "dxhost: cannot read %s\n", argv[i]);
      return 2;
    }
  } else {
    return Usage(("unknown command " + command).c_str());
  }

  hostapp::HostOptions options;
  options.toolDir = toolDir;
  std::string error;
  std::unique_ptr<hostapp::Host> host = hostapp::Host::Start(options, &error);
  if (!host) {
    std::fprintf(stderr, "dxhost: %s\n", error.c_str());
    return 2;
  }
  // A tool that calls a service the host lacks stops the run: its result would be made up.
  host->SetFailureHook([](int, const std::string& what) {
    std::fprintf(stderr, "dxhost: %s\n", what.c_str());
    std::fflush(stdout);
    std::_Exit(3);
  });
  for (const std::string& e : host->LoadErrors()) std::fprintf(stderr, "dxhost: warning: %s\n", e.c_str());
  std::string out;
  bool ok = host->RunScript(script, &out, &error);
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
  if (!ok) {
    std::fprintf(stderr, "dxhost: %s\n", error.c_str());
    return 1;
  }
  host->Shutdown();
  return 0;
}
