// Feeds arbitrary bytes to the speller's library level. The first byte chooses what they are: a
// user environment file (header and list; its identity set to unbound when the first byte's
// second bit is set, so the list behind it is what varies) opened with the dictionary the build makes, its words
// searched, added, ignored, deleted, listed and saved; or the stored configuration and options
// records, read by an open whose dialogs are all cancelled.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz_host.h"
#include "speller_library.h"

namespace {

const std::string& Folder() {
  static const std::string dir = fuzz::TempPath("fuzz_speller_user");
  return dir;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void Put(uint32_t type, const uint8_t* name, const uint8_t* data, size_t size) {
  HostHandle h = speller::Allocate(int32_t(size));
  if (!h) return;
  if (size) std::memcpy(HostLockHandle(h), data, size);
  HostNamedListPut(speller::kSignature, type, h, 0, name);
  HostFreeHandle(h);
}

constexpr uint8_t kConfigName[] = {4, 'F', 'L', 'I', 'F'};
constexpr uint8_t kOptionsName[] = {4, 'D', 'S', 'I', 'f'};

const char* const kWords[] = {"zebrafish", "Paris", "paris", "cat", "etc.", "HeLLo", "x-ray", "qwerty.", "a"};

void UserFile(const uint8_t* data, size_t size, bool unbound) {
  std::string file(reinterpret_cast<const char*>(data), size);
  if (file.size() >= 22 && unbound) {
    file[20] = char(speller::kUnboundIdentity >> 8);
    file[21] = char(speller::kUnboundIdentity & 0xFF);
  }
  const std::string path = Folder() + "/USER.DIC";
  Write(path, reinterpret_cast<const uint8_t*>(file.data()), file.size());
  uint8_t config[speller::kConfigSize] = {};
  speller::SetSlotPath(config, speller::kDictionarySlot, SPELLER_DICTIONARY);
  speller::SetSlotPath(config, speller::kUserSlot, path);
  Put(speller::kConfigType, kConfigName, config, sizeof config);
  speller::Library lib;
  lib.chooseFile = [](uint32_t, const char*, const char*, std::string*) { return false; };
  if (!lib.Open(false)) return;
  for (const char* w : kWords) {
    const auto* b = reinterpret_cast<const uint8_t*>(w);
    const int n = int(std::strlen(w));
    lib.AddWord(b, n, speller::TAG_USER_ADDED);
    lib.AddWord(b, n, speller::TAG_IGNORED);
    lib.engine().Check(b, n);
  }
  lib.AddedWords();
  for (const char* w : kWords) lib.DeleteWord(reinterpret_cast<const uint8_t*>(w), int(std::strlen(w)));
  lib.Close();
  // What was saved opens again.
  if (lib.Open(false)) lib.Close();
}

void Records(const uint8_t* data, size_t size) {
  const size_t split = size ? data[0] * size / 256 : 0;
  Put(speller::kConfigType, kConfigName, data, split);
  Put(speller::kOptionsType, kOptionsName, data + split, size - split);
  speller::ReadOptions();
  speller::Library lib;
  lib.chooseFile = [](uint32_t, const char*, const char*, std::string*) { return false; };
  if (lib.Open(false)) lib.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 100000) return 0;
  fuzz::StartHost("fuzz_speller_user");
  static const bool made = [] { return ::mkdir(Folder().c_str(), 0755) == 0 || errno == EEXIST; }();
  (void)made;
  const int mode = data[0] % 2;
  if (mode == 0) UserFile(data + 1, size - 1, (data[0] & 2) != 0);
  else Records(data + 1, size - 1);
  return 0;
}
