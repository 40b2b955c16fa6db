// The test filter's script parser on arbitrary bytes.
#include <cstdint>

#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testflt::Script s = testflt::ParseScript(reinterpret_cast<const char*>(data), size);
  for (const testflt::Command& c : s.commands) {
    if (c.op == testflt::Op::Var && c.data.size() > c.want) __builtin_trap();
  }
  return 0;
}
