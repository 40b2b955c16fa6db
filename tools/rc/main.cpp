// dxrc: compiles a resource script into a resource file (a tool-file container without code),
// which the packer then completes.
//   dxrc [-I dir]... -o out.res [--depfile out.d] script.rc
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dxne/writer.h"
#include "rc.h"

namespace {

std::string EscapeDep(const std::string& path) {
  std::string r;
  for (char c : path) {
    if (c == ' ' || c == '#') r.push_back('\\');
    if (c == '$') r.push_back('$');
    r.push_back(c);
  }
  return r;
}

int Usage() {
  std::fprintf(stderr, "usage: dxrc [-I dir]... -o out.res [--depfile out.d] script.rc\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> includes;
  std::string output, depfile, input;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Both "-I dir" and "-Idir" are accepted; the joined form is handled by the next branch.
    if (a == "-I" && i + 1 < argc) includes.push_back(argv[++i]);
    else if (a.rfind("-I", 0) == 0 && a.size() > 2) includes.push_back(a.substr(2));
    else if (a == "-o" && i + 1 < argc) output = argv[++i];
    else if (a == "--depfile" && i + 1 < argc) depfile = argv[++i];
    else if (!a.empty() && a[0] != '-' && input.empty()) input = a;
    else return Usage();
  }
  if (input.empty() || output.empty()) return Usage();

  dxrc::Result result;
  if (!dxrc::CompileFile(input, includes, result)) {
    std::fprintf(stderr, "%s\n", result.error.c_str());
    return 1;
  }
  dxne::ContainerSpec layout;
  // WriteContainer demands a name of 1 to 8 characters. The packer sets its own name, so this one
  // does not reach the finished tool file.
  layout.moduleName = "rc";
  layout.resources = std::move(result.resources);
  // With no payload set, the writer adds neither a locator nor a code object.
  layout.exports = std::move(result.exports);
  std::string error;
  std::vector<uint8_t> bytes = dxne::WriteContainer(layout, &error);
  // An empty vector is how the writer reports failure.
  if (bytes.empty()) {
    std::fprintf(stderr, "%s: %s\n", input.c_str(), error.c_str());
    return 1;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "%s: cannot write\n", output.c_str());
    return 1;
  }
  // Written after the output has been flushed, so a failed compilation leaves no new rule.
  if (!depfile.empty()) {
    std::ofstream d(depfile, std::ios::trunc);
    d << EscapeDep(output) << ":";
    // CompileFile puts the script itself first in this list, followed by the files it drew in.
    for (const std::string& dep : result.dependencies) d << " \\\n  " << EscapeDep(dep);
    d << "\n";
  }
  return 0;
}
