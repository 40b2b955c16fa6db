// A stored tint settings record of any size and content: it is taken only when it is exactly a
// TintSettings with both percentages in 0 ... 100, and a taken one makes the parameters of a tint
// whose fractions stay within 0 ... 1.0. The input is copied into a block of its own size, so a
// read past the record is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_host.h"
#include "tint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  fuzz::StartHost("fuzz_washer_settings");
  std::vector<uint8_t> block(data, data + size);
  washer::TintSettings s{};
  if (washer::ValidSettings(block.empty() ? nullptr : block.data(), static_cast<int64_t>(block.size()))) {
    std::memcpy(&s, block.data(), sizeof s);
  } else {
    washer::DefaultSettings(&s);
  }
  const washer::TintGroupParams p = washer::MakeParams(s);
  if (p.foreFraction < 0 || p.foreFraction > 0x10000 || p.backFraction < 0 || p.backFraction > 0x10000) std::abort();
  return 0;
}
