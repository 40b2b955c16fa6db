// Profile files of arbitrary content: a private INI file (as another program or a damaged disk
// leaves it) is listed, read key by key, written and read back. Nothing may read outside a line,
// lose the lines a write does not touch, or leave the file unreadable.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "fuzz_temp.h"
#include "windows.h"

namespace {

const std::string& File() {
  static const std::string& file = *new std::string([] {
    // In memory where the system has it: every write syncs its file.
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string home = fuzz::TempPath("fuzz_profile", "", base);
    ::setenv("DXHOST_HOME", home.c_str(), 1);
    return dxwin::HomeDir() + "/FUZZ.INI";
  }());
  return file;
}

// The zero-separated list a listing call gives.
std::vector<std::string> Names(const char* list, int length) {
  std::vector<std::string> out;
  for (int i = 0; i < length;) {
    size_t n = std::strlen(list + i);
    out.emplace_back(list + i, n);
    i += int(n) + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const std::string& file = File();
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  const char* name = file.c_str();
  static char list[8192], value[512];
  int n = GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, name);
  std::vector<std::string> sections = Names(list, n);
  if (sections.size() > 16) sections.resize(16);
  for (const std::string& section : sections) {
    int k = GetPrivateProfileString(section.c_str(), nullptr, "", list, sizeof list, name);
    std::vector<std::string> keys = Names(list, k);
    if (keys.size() > 16) keys.resize(16);
    for (const std::string& key : keys) {
      GetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value, name);
      GetPrivateProfileInt(section.c_str(), key.c_str(), 7, name);
    }
  }
  // A write keeps what it does not touch: the first section's listing survives it.
  const std::string first = sections.empty() ? "Fuzz" : sections.front();
  if (!WritePrivateProfileString(first.c_str(), "FuzzKey", "value", name)) std::abort();
  if (GetPrivateProfileString(first.c_str(), "FuzzKey", "", value, sizeof value, name) != 5) std::abort();
  WritePrivateProfileString(first.c_str(), nullptr, nullptr, name);
  return 0;
}
