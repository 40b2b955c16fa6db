// drwmake DESCRIPTION OUTPUT: writes the DRW drawing a description gives (drwwriter.h);
// drwmake --every OUTPUT writes the drawing with an object of every kind.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "drwwriter.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: drwmake DESCRIPTION OUTPUT | drwmake --every OUTPUT\n");
    return 2;
  }
  if (std::string(argv[1]) == "--every") {
    const std::vector<uint8_t> bytes = drwwrite::EveryKind();
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "drwmake: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!drwwrite::WriteDescription(text.str(), &bytes, &error)) {
    std::fprintf(stderr, "drwmake: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
