// Bytes as a PPD file: the first bytes choose a keyword (one of the screen keywords, or bytes of
// the input), a caller's capacity and a screen option; the rest is the file. Every query the
// separations tool makes runs on it: the keyword search, the value reads at several capacities,
// the screen key, the angles and the procedures.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_host.h"
#include "ppd_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartHost("fuzz_ppd");
  if (size < 4 || size > (1 << 20)) return 0;
  const uint8_t keywordLength = data[0] % 48, keyLength = data[1] % 24;
  const int32_t capacity = static_cast<int32_t>(data[2]) * 16 + data[3] % 16;
  data += 4;
  size -= 4;
  const size_t taken = std::min<size_t>(size, size_t{keywordLength} + keyLength);
  std::string keyword(reinterpret_cast<const char*>(data), std::min<size_t>(taken, keywordLength));
  std::string key(reinterpret_cast<const char*>(data) + keyword.size(), taken - keyword.size());
  keyword = keyword.c_str();  // up to a NUL, as a C string
  key = key.c_str();
  const char* file = reinterpret_cast<const char*>(data);
  const auto n = static_cast<int32_t>(size);

  std::string out(static_cast<size_t>(capacity), '\0');
  int32_t room = capacity;
  sep::ReadPpdValue(file, n, keyword.c_str(), out.data(), &room);
  room = capacity;
  sep::ReadPpdValue(file, n, keyword.c_str(), nullptr, &room);
  for (int32_t at = 0; at >= 0 && at < n;) at = sep::FindPpdKeyword(file, n, at, keyword.c_str());
  int32_t count = 0;
  char small[8];
  sep::ReadPpdQuotedValue(file, n, 0, small, sizeof small, &count);

  const HostHandle ppd = HostAllocHandle(n > 0 ? n : 1, kHandleRelocatable);
  if (!ppd) return 0;
  if (n > 0) std::memcpy(HostLockHandle(ppd), file, static_cast<size_t>(n));
  Fixed angles[4] = {};
  Fixed* const angleOut[4] = {&angles[0], &angles[1], &angles[2], &angles[3]};
  sep::ReadScreenAngles(ppd, key.c_str(), angleOut);
  char procs[4][64];
  char* const procOut[4] = {procs[0], procs[1], procs[2], procs[3]};
  int32_t lengths[4] = {64, 11, 3, 0};
  sep::ReadScreenProcs(ppd, key.c_str(), procOut, lengths);
  HostFreeHandle(ppd);
  return 0;
}
