// Feeds arbitrary bytes to the speller's engine. The first byte chooses what they are: a
// dictionary file whose header stands as given, or one whose sizes, identity and digit base are
// set to fit the file (so the word data and the index behind a sane header are what varies),
// opened with an empty user environment, searched on file and in memory, words checked
// (learning main-list hits), trimmed and removed again by tag; or running text, checked word by
// word (words split at zero bytes) against the dictionary built from the system word list.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz_host.h"
#include "speller_engine.h"

namespace {

const std::string& Folder() {
  static const std::string dir = fuzz::TempPath("fuzz_speller");
  return dir;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void WriteUserEnvironment(const std::string& path) {
  const speller::UserEnvironmentHeader u = speller::EmptyUserEnvironment();
  Write(path, reinterpret_cast<const uint8_t*>(&u), sizeof u);
}

const char* const kWords[] = {"a", "cat", "hello", "zebra", "Paris", "etc.", "well-known", "9AM", "x-ray",
                              "HeLLo", "\"quoted,\"", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "\xE9t\xE9", "a...b"};

void Exercise(speller::Engine& engine) {
  for (speller::ListKind list : {speller::ListKind::Main, speller::ListKind::User}) {
    engine.SelectList(list);
    for (const char* w : kWords) engine.Search(reinterpret_cast<const uint8_t*>(w), int(std::strlen(w)));
  }
  for (const char* w : kWords) engine.Check(reinterpret_cast<const uint8_t*>(w), int(std::strlen(w)));
}

}  // namespace

// Words of running text, each checked and trimmed to its core; the caller's bytes must stay.
void CheckText(const uint8_t* data, size_t size) {
  speller::Engine engine;
  if (engine.Reset() && engine.OpenDictionary(SPELLER_DICTIONARY) == 0 &&
      engine.OpenUserEnvironment((Folder() + "/USER.DIC").c_str()) == 0) {
    for (size_t at = 0; at < size;) {
      size_t end = at;
      while (end < size && data[end] != 0 && end - at < 300) ++end;
      uint8_t word[300];
      const int n = int(end - at);
      std::memcpy(word, data + at, size_t(n));
      engine.Check(word, n);
      if (std::memcmp(word, data + at, size_t(n)) != 0) std::abort();
      engine.TrimToCore(word, n, nullptr, nullptr);
      at = end + 1;
    }
  }
  engine.Close(true);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200000) return 0;
  fuzz::StartHost("fuzz_speller");
  static const bool made = [] {
    ::mkdir(Folder().c_str(), 0755);
    WriteUserEnvironment(Folder() + "/USER.DIC");
    return true;
  }();
  (void)made;
  const int mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 2) {
    CheckText(data, size);
    return 0;
  }
  const bool fit = mode == 1;
  std::string file(reinterpret_cast<const char*>(data), size);
  if (fit && file.size() >= speller::kHeaderSize) {
    speller::DictionaryHeader h;
    std::memcpy(&h, file.data(), sizeof h);
    speller::ToStoredOrder(&h, speller::kHeaderSwapTemplate);
    const uint32_t rest = uint32_t(file.size() - speller::kHeaderSize);
    h.indexSize = std::min<uint32_t>(h.indexSize % 4096, rest / 2) & ~3u;
    h.wordDataSize = rest - h.indexSize;
    if (h.identity == 0 || h.identity == speller::kUnboundIdentity) h.identity = 1;
    h.digitBase = h.digitBase % 16 + 1;
    speller::ToStoredOrder(&h, speller::kHeaderSwapTemplate);
    std::memcpy(file.data(), &h, sizeof h);
  }
  const std::string path = Folder() + "/FUZZ.DIC";
  Write(path, reinterpret_cast<const uint8_t*>(file.data()), file.size());
  speller::Engine engine;
  if (engine.Reset() && engine.OpenDictionary(path.c_str()) == 0 &&
      engine.OpenUserEnvironment((Folder() + "/USER.DIC").c_str()) == 0) {
    Exercise(engine);
    if (engine.LoadMainList()) Exercise(engine);
    engine.RemoveTagRange(speller::TAG_LEARNED, speller::TAG_LEARNED);
    uint8_t word[32] = "\"Hello's,\"";
    engine.TrimToCore(word, 10, nullptr, nullptr);
  }
  engine.Close(true);
  return 0;
}
