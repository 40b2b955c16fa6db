// Feeds arbitrary bytes to the speller's engine as a dictionary file. The first byte chooses
// whether the header stands as given or has its sizes, identity and digit base set to fit the
// file (so the word data and the index behind a sane header are what varies), then the file is
// opened with an empty user environment, searched on file and in memory, and words are checked
// (learning main-list hits), trimmed and removed again by tag.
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
  static const std::string dir = "/tmp/fuzz_speller_" + std::to_string(::getpid());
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200000) return 0;
  fuzz::StartHost("fuzz_speller");
  static const bool made = [] {
    ::mkdir(Folder().c_str(), 0755);
    WriteUserEnvironment(Folder() + "/USER.DIC");
    return true;
  }();
  (void)made;
  const bool fit = data[0] & 1;
  ++data;
  --size;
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
