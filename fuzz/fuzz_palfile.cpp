// Arbitrary bytes as a colour set file, read through the host's file services in both forms,
// and as the clipboard's block of colour records. A set that reads must have its count,
// selection and names inside its blocks; nothing may be read or written past a block.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "color_set_file.h"
#include "fuzz_host.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckSet(const ColorSet& set) {
  Check(set.count >= 0 && set.first >= 0 && set.first <= set.count && set.last >= set.first - 1 &&
        set.last < set.count);
  int64_t entries = HostGetHandleSize(set.entriesHandle), names = HostGetHandleSize(set.namesHandle);
  Check(entries >= int64_t{set.count} * 16);
  int64_t at = 0;
  for (int32_t i = 0; i < set.count; ++i) {
    Check(at < names);
    at += 1 + set.names[at];
    Check(at <= names);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  fuzz::StartHost("fuzz_palfile");
  static const std::string path = fuzz::TempPath("fuzz_palfile", ".pal");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  ColorSet set{};
  Check(HostNewColorSet(&set) != 0);
  int16_t file = -1;
  if (HostFileOpen(path.c_str(), 0, &file) == 0) {
    if (huebook::ReadColorSetFile(file, &set)) CheckSet(set);
    HostFileClose(file);
  }
  HostDisposeColorSet(&set);

  Check(HostNewColorSet(&set) != 0);
  huebook::AppendColorRecords(data, size, &set);
  CheckSet(set);
  HostDisposeColorSet(&set);
  return 0;
}
