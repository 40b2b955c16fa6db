// wpgmake DESCRIPTION OUTPUT: writes the WPG drawing a description gives (wpgwriter.h).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "wpgwriter.h"

// Turns a text description into a drawing file, reading all of it into memory and letting
// WriteDescription build the bytes; exits 2 on wrong usage and 1 on failure.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wpgmake DESCRIPTION OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "wpgmake: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!wpgwrite::WriteDescription(text.str(), &bytes, &error)) {
    std::fprintf(stderr, "wpgmake: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // Opened only after the description has parsed, so a bad one leaves an existing output file
  // untouched.
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
