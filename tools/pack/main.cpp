// dxpack: writes a tool file from a compiled resource file and the module's ELF object.
//   dxpack --module name --res in.res --elf module.so [--description text] -o out.dxt
// The output is written to a temporary file and renamed, so a failed run leaves no half file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pack.h"

namespace {

// Replaces out with the file's bytes. An empty file counts as read and gives an empty vector.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  out.assign(text.begin(), text.end());
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: dxpack --module name --res in.res --elf module.so [--description text] -o out\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  dxpack::Input in;
  std::string resPath, elfPath, output;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that comes last without its value matches no branch below and ends in the usage
    // text.
    bool hasValue = i + 1 < argc;
    if (a == "--module" && hasValue) in.moduleName = argv[++i];
    else if (a == "--res" && hasValue) resPath = argv[++i];
    else if (a == "--elf" && hasValue) elfPath = argv[++i];
    else if (a == "--description" && hasValue) in.description = argv[++i];
    else if (a == "-o" && hasValue) output = argv[++i];
    else return Usage();
  }
  // The description may be missing; WriteContainer then puts the module name in its place.
  if (in.moduleName.empty() || resPath.empty() || elfPath.empty() || output.empty()) return Usage();
  // Only the letter case is checked here; WriteContainer checks the length.
  for (char c : in.moduleName) {
    if (c >= 'A' && c <= 'Z') {
      std::fprintf(stderr, "dxpack: module name '%s' must be lower case\n", in.moduleName.c_str());
      return 1;
    }
  }
  if (!ReadFile(resPath, in.resources)) {
    std::fprintf(stderr, "dxpack: cannot read %s\n", resPath.c_str());
    return 1;
  }
  if (!ReadFile(elfPath, in.elf)) {
    std::fprintf(stderr, "dxpack: cannot read %s\n", elfPath.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!dxpack::Pack(in, bytes, error)) {
    std::fprintf(stderr, "dxpack: %s: %s\n", output.c_str(), error.c_str());
    return 1;
  }
  // The temporary file stands beside the output, so the rename stays within one directory.
  std::string temp = output + ".tmp";
  {
    // The enclosing block closes the stream before the rename below.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open is caught here too, because the stream's error state lasts through write and
    // flush.
    if (!out.flush()) {
      std::fprintf(stderr, "dxpack: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  std::error_code ec;
  // This overload reports failure through ec instead of throwing.
  std::filesystem::rename(temp, output, ec);
  if (ec) {
    std::fprintf(stderr, "dxpack: cannot rename %s: %s\n", temp.c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}
