// Arbitrary bytes as a tool file read without loading it: the picker's reader follows the
// headers, the resource table and the name table wherever their offsets point, and must neither
// read past what it loaded nor keep a handle. The same bytes as a category table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_host.h"
#include "host/fourcc.h"
#include "tool_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static hostapp::Host* host = fuzz::StartHost("toolsift");
  if (!host) return 0;
  const std::string path = fuzz::InputFile("toolsift", "dxt", data, size);
  if (path.empty()) return 0;
  char name[toolsift::kNameBytes];
  uint16_t picture = 1;
  const uint8_t* d = toolsift::ReadToolFileDescriptor(path.c_str(), name, &picture);
  if (picture != 0 || !std::memchr(name, 0, sizeof name)) __builtin_trap();
  if (d) {
    uint32_t kind = 0;
    std::memcpy(&kind, d + 4, 4);
    (void)toolsift::ToolCategoryOf(data, size, FourCC("Fixt"), kind);
  }
  (void)toolsift::ToolCategoryOf(data, size, size >= 4 ? FourCC("Grid") : 0, size);
  return 0;
}
