// Any stored alignment value reads as settings inside their ranges, and reading what those
// settings write gives them back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "align_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t stored = 0;
  std::memcpy(&stored, data, size < sizeof stored ? size : sizeof stored);
  const lineup::AlignSpecs s = lineup::ReadAlignSpecs(stored);
  if (s.alignTo < 1 || s.alignTo > 6 || s.hMode < 0 || s.hMode > 2 || s.vMode < 0 || s.vMode > 2 ||
      s.hEdge < 1 || s.hEdge > 4 || s.vEdge < 1 || s.vEdge > 4 || s.distributeBy < 1 || s.distributeBy > 2) {
    std::abort();
  }
  if (!(lineup::ReadAlignSpecs(lineup::WriteAlignSpecs(s)) == s)) std::abort();
  return 0;
}
