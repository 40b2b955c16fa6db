// cdrmake DESCRIPTION OUTPUT: writes the CDR file of a text description (cdrwriter.h).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "cdrwriter.h"

// Exits with 2 for a wrong argument count and 1 for an unreadable input, a bad description or a
// failed write. The output is opened only after the description was converted, so a bad
// description leaves an existing file alone.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cdrmake DESCRIPTION OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "cdrmake: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  cdrwrite::Bytes bytes;
  std::string error;
  if (!cdrwrite::WriteDescription(text, &bytes, &error)) {
    std::fprintf(stderr, "cdrmake: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // Binary mode keeps bytes equal to a newline from being expanded on Windows.
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
