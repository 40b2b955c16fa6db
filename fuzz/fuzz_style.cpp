// Arbitrary bytes as a stored list of style sets of the other byte order: the conversion must
// touch only the entries the block holds and leave every name zero-terminated inside its field.
#include <cstring>
#include <vector>

#include "fuzz_host.h"
#include "style_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  fuzz::StartHost("fuzz_style");
  // The block sits in a larger buffer: a write past it shows as a changed guard byte.
  std::vector<uint8_t> buffer(size + 64, 0xA5);
  if (size) std::memcpy(buffer.data(), data, size);
  style::ConvertStoredList(buffer.data(), size);
  for (size_t i = size; i < buffer.size(); ++i) {
    if (buffer[i] != 0xA5) __builtin_trap();
  }
  const size_t n = style::EntriesHeld(buffer.data(), size);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* name = buffer.data() + 8 + i * sizeof(style::StyleSetEntry) + offsetof(style::StyleSetEntry, name);
    if (!std::memchr(name, 0, style::kNameMax + 1)) __builtin_trap();
  }
  return 0;
}
