// dxhost: the command-line front of the headless host.
//
// What a run prints follows the habits of command-line programs: nothing but a one-line summary
// on success, errors and warnings on standard error, the transcript of a script (what its lines
// print: dumps, dialogs shown, the objects drawn) only when asked for with --dump. The exit status
// says what went wrong (kUsage text and docs/dxhost.md).
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "dxwin/file_writer.h"
#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "hostapp/drawing.h"
#include "hostapp/failures.h"
#include "hostapp/fileio.h"
#include "hostapp/host.h"
#include "hostapp/print.h"
#include "hostapp/unseen.h"

#ifndef DXHOST_VERSION
#define DXHOST_VERSION "0"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // a script line or a conversion failed
constexpr int kExitUsage = 2;   // bad usage, an unreadable input, a host that cannot start
constexpr int kExitUnimplemented = 3;  // a tool called a service the host does not implement

constexpr const char* kUsage =
    "usage: dxhost [--tooldir DIR] COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  tools        list the tools the host loads: signature, kind, name, file, menu items\n"
    "  run SCRIPT [--dump] [--fail KIND:K]\n"
    "               run a script (a file, or - for standard input); see docs/dxhost.md\n"
    "  render SCRIPT OUT.png [--size WIDTHxHEIGHT] [--dump] [--fail KIND:K]\n"
    "               run a script, then draw the document it leaves into a PNG picture\n"
    "               (default size: the drawing window's); see docs/drawing-pipeline.md\n"
    "  print SCRIPT OUT [--dump] [--fail KIND:K]\n"
    "               run a script, then print the document it leaves: PostScript into OUT, or\n"
    "               one PNG picture a page when OUT ends in .png; see docs/host.md, Printing\n"
    "  formats      list the file types the tools read and write\n"
    "  convert IN OUT [--selection] [--answer ACTION]... [--answers FILE] [--dump] [--fail KIND:K]\n"
    "               import IN (or run it, a .dxs script) and export OUT; see docs/file-tools.md\n"
    "  --help       this text\n"
    "  --version    the program's version\n"
    "\n"
    "--dump prints the script's transcript: what its lines print (dump, shown, echo, the objects\n"
    "drawn and created). Without it a run prints only its summary line.\n"
    "\n"
    "--fail KIND:K (a test aid) makes the K-th failure of KIND from the start of the script fail:\n"
    "alloc (a host allocation for a tool), resize (one of the host's lists), global (a Windows\n"
    "global allocation), write (a write of a file). The transcript names the line it reached.\n"
    "\n"
    "The tool directory is --tooldir, else $DXHOST_TOOLDIR, else the build's tool directory.\n"
    "The home folder ($DXHOST_HOME, else $XDG_DATA_HOME/dxhost or ~/.local/share/dxhost) holds\n"
    "WIN.INI and the settings database.\n"
    "\n"
    "Exit status: 0 success; 1 a script line or a conversion failed; 2 bad usage, an unreadable\n"
    "input or a host that cannot start; 3 a tool called a service the host does not implement.\n";

int Usage(const char* why) {
  if (why) {
    std::fprintf(stderr, "dxhost: %s\n(dxhost --help shows the usage)\n", why);
    return kExitUsage;
  }
  std::fputs(kUsage, stdout);
  return kExitOk;
}

// A path given on the command line holding a control character is refused before anything
// runs: such a name is never what the user meant, and it could break the lines it is shown on.
bool BadPath(const std::string& path, std::string* why) {
  if (!dxwin::HasControlCharacter(path)) return false;
  *why = "the path \"" + dxwin::ShownPath(path) + "\" holds a control character";
  return true;
}

// "WIDTHxHEIGHT", each a whole number of pixels from 1 to 8192.
bool ParseSize(const std::string& text, int* width, int* height) {
  size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  auto number = [](const std::string& digits, int* out) {
    if (digits.empty() || digits.size() > 5) return false;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
    }
    *out = std::stoi(digits);
    return *out >= 1 && *out <= 8192;
  };
  return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

// Takes "--dump" out of the arguments after the command; true when it was there.
bool TakeDumpOption(std::vector<std::string>* args) {
  bool dump = false;
  for (auto it = args->begin(); it != args->end();) {
    if (*it == "--dump") {
      dump = true;
      it = args->erase(it);
    } else {
      ++it;
    }
  }
  return dump;
}

// Takes "--fail KIND:K" out of the arguments after the command. False with `why` for a bad value.
bool TakeFailOption(std::vector<std::string>* args, bool* armed, hostapp::FailureKind* kind, int* position,
                    std::string* why) {
  for (auto it = args->begin(); it != args->end();) {
    if (*it != "--fail") {
      ++it;
      continue;
    }
    if (it + 1 == args->end()) return *why = "--fail needs KIND:K", false;
    if (*armed) return *why = "--fail is given once", false;
    if (!hostapp::ParseFailure(*(it + 1), kind, position, why)) return false;
    *armed = true;
    it = args->erase(it, it + 2);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file size limit (ulimit -f) fails with EFBIG instead of killing the run,
  // so the writer can remove its temporary file and the user's old file stays.
  std::signal(SIGXFSZ, SIG_IGN);
  // What modules write for a debugger (a filter's error texts) goes to standard error.
  dxwin::EchoDebugOutput(true);
  std::string toolDir;
  if (const char* env = std::getenv("DXHOST_TOOLDIR"); env && *env) toolDir = env;
#ifdef DX_TOOL_DIR
  if (toolDir.empty()) toolDir = DX_TOOL_DIR;
#endif
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Usage(nullptr);
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("dxhost %s\n", DXHOST_VERSION);
      return kExitOk;
    }
    if (std::strcmp(argv[i], "--tooldir") == 0) {
      if (i + 1 >= argc) return Usage("--tooldir needs a directory");
      toolDir = argv[++i];
      std::string why;
      if (BadPath(toolDir, &why)) return Usage(why.c_str());
      continue;
    }
    break;
  }
  if (i >= argc) return Usage("no command given");
  std::string command = argv[i++];
  std::vector<std::string> args(argv + i, argv + argc);
  bool failArmed = false;
  hostapp::FailureKind failKind = hostapp::FailureKind::kAllocation;
  int failPosition = 0;
  if (command == "run" || command == "render" || command == "print") {
    std::string why;
    if (!TakeFailOption(&args, &failArmed, &failKind, &failPosition, &why)) return Usage(why.c_str());
  }
  bool dump = false;
  std::string script, picture, printed, why;
  int width = 0, height = 0;
  auto Unreadable = [](const std::string& why) {
    std::fprintf(stderr, "dxhost: %s\n", why.c_str());
    return kExitUsage;
  };
  if (command == "tools") {
    if (!args.empty()) return Usage("tools takes no arguments");
    script = "tools\n";
    dump = true;  // the listing is what the user asked for
  } else if (command == "render") {
    dump = TakeDumpOption(&args);
    constexpr const char* kRenderUsage = "render takes SCRIPT OUT.png [--size WIDTHxHEIGHT] [--dump]";
    if (args.size() != 2 && args.size() != 4) return Usage(kRenderUsage);
    if (args.size() == 4) {
      if (args[2] != "--size") return Usage(kRenderUsage);
      if (!ParseSize(args[3], &width, &height))
        return Usage(("--size takes WIDTHxHEIGHT, each 1 to 8192 pixels, not \"" + dxwin::ShownPath(args[3]) + "\"").c_str());
    }
    if (BadPath(args[0], &why) || BadPath(args[1], &why)) return Usage(why.c_str());
    if (args[1].empty()) return Usage("render needs a picture's path (OUT.png), not an empty word");
    if (!hostapp::ReadInputFile(args[0], hostapp::kMaxScriptBytes, &script, &why)) return Unreadable(why);
    picture = args[1];
  } else if (command == "print") {
    dump = TakeDumpOption(&args);
    if (args.size() != 2) return Usage("print takes SCRIPT OUT [--dump]");
    if (BadPath(args[0], &why) || BadPath(args[1], &why)) return Usage(why.c_str());
    if (args[1].empty()) return Usage("print needs the printer's file (OUT), not an empty word");
    if (!hostapp::ReadInputFile(args[0], hostapp::kMaxScriptBytes, &script, &why)) return Unreadable(why);
    printed = args[1];
  } else if (command == "convert" || command == "formats") {
    std::string out, err;
    int status = hostapp::RunFileVerb(command, args, toolDir, &out, &err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return status;
  } else if (command == "run") {
    dump = TakeDumpOption(&args);
    if (args.size() != 1) return Usage("run takes one SCRIPT [--dump]");
    if (BadPath(args[0], &why)) return Usage(why.c_str());
    if (!hostapp::ReadInputFile(args[0], hostapp::kMaxScriptBytes, &script, &why)) return Unreadable(why);
  } else {
    return Usage(("unknown command " + command).c_str());
  }

  // The run never writes over the script it runs, whatever a line of it or OUT names.
  if (command == "run" || command == "render" || command == "print") {
    if (args[0] != "-") dxwin::ProtectInput(args[0], "the script " + args[0]);
  }
  for (const std::string& out : {picture, printed}) {
    if (out.empty()) continue;
    std::string refusal = dxwin::WriteRefusal(out);
    if (refusal.find("which this run reads") != std::string::npos) return Unreadable(refusal);
  }

  hostapp::HostOptions options;
  options.toolDir = toolDir;
  std::string error;
  std::unique_ptr<hostapp::Host> host = hostapp::Host::Start(options, &error);
  if (!host) {
    std::fprintf(stderr, "dxhost: %s\n", error.c_str());
    return kExitUsage;
  }
  // A tool that calls a service the host lacks stops the run: its result would be made up.
  host->SetFailureHook([](int, const std::string& what) {
    std::fprintf(stderr, "dxhost: %s\n", what.c_str());
    dxwin::ResetFileTable();  // a created file still open is abandoned: the old file stays
    std::fflush(stdout);
    std::_Exit(kExitUnimplemented);
  });
  // Its pictures are drawn afresh (render) or are dialogs' own: nobody looks at the screen.
  hostapp::SetScreenUnseen(*host, true);
  for (const std::string& n : host->Notices()) std::fprintf(stderr, "dxhost: %s\n", n.c_str());
  for (const std::string& e : host->LoadErrors()) std::fprintf(stderr, "dxhost: warning: %s\n", e.c_str());
  std::string transcript;
  if (failArmed) {
    hostapp::ArmFailure(*host, failKind, failPosition);
    hostapp::FailToldLines(*host, true);
  }
  bool ok = host->RunScript(script, &transcript, &error);
  if (dump) std::fputs(transcript.c_str(), stdout);
  if (ok && !picture.empty()) {
    // The picture's path goes to the host as a value, never as script text: whatever it holds
    // names one file and does nothing else. The summary line is "rendered OUT.png 780x560".
    std::string summary;
    ok = hostapp::RenderPicture(*host, picture, width, height, &summary, &error);
    std::fputs(summary.c_str(), stdout);
  }
  if (ok && !printed.empty()) {
    // The printer's file goes to the host as a value, never as script text; the user confirms
    // the print dialog.
    const bool raster = printed.size() > 4 && printed.compare(printed.size() - 4, 4, ".png") == 0;
    std::string summary;
    ok = hostapp::SetPrinter(*host, raster ? "raster" : "postscript", printed, 612, 792, &error);
    if (ok) {
      dxwin::Action confirm;
      bool has = false;
      std::string unused;
      if (dxwin::ParseScriptLine("click 1", &confirm, &has, &unused) && has) dxwin::ScriptAdd(confirm);
      ok = hostapp::PrintDocument(*host, &summary, &error);
    }
    std::fputs(summary.c_str(), stdout);
  }
  std::fflush(stdout);
  if (!ok) {
    std::fprintf(stderr, "dxhost: %s\n", error.c_str());
    return kExitFailed;
  }
  host->Shutdown();
  // `tools` fails when it skipped a tool file: the listing is not the whole folder.
  if (command == "tools" && !host->LoadErrors().empty()) return kExitFailed;
  return kExitOk;
}
