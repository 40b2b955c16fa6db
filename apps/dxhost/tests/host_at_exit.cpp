// A host held in a static, as a fuzz harness holds it, with every tool of the build loaded and
// used: it is destroyed at process exit, after other static state, and must unload cleanly
// (the sanitizer builds report any use of freed memory there).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "hostapp/host.h"

namespace {

std::unique_ptr<hostapp::Host>& Held() {
  static std::unique_ptr<hostapp::Host> host;
  return host;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: host_at_exit TOOLDIR HOME\n");
    return 2;
  }
  ::setenv("DXHOST_HOME", argv[2], 1);
  hostapp::HostOptions options;
  options.toolDir = argv[1];
  options.homeDir = argv[2];
  std::string error;
  Held() = hostapp::Host::Start(options, &error);
  if (!Held()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::string out;
  // Dialogs, a drag, a menu command and a picture: state in every layer the exit must unwind.
  const char* script =
      "view 2 10 10\n"
      "polygon 10 10 60 10 60 60 10 10\npick all\ntype 21 \"5\"\nclick 1\nchoose \"Fractalize...\"\n"
      "tool Spir\ntype 21 \"3\"\nclick 1\nmanager\ndraw 20 20 120 120\n"
      "tool CCir\ndraw 150 20 250 120\n"
      "text new 10 200 200 260\ntext type \"Exit\"\ntext end\n"
      "dump\n";
  if (!Held()->RunScript(script, &out, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("ran %zu bytes of transcript\n", out.size());
  return 0;  // the host goes with the other statics
}
