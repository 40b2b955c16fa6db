// The speller's storage layer: library files, the dictionary header and index, the block cache,
// the lists' search, insertion and removal, and the memory routines.
//
// Positions: a found entry answers its start + 1 (always positive); a word not found answers
// -(lower + 2), lower being the final lower bound of the byte bisection (-1 or the end byte of
// the last entry below the word), so the insertion reads the entry that holds that byte.
//
// Entry boundaries follow one rule everywhere (the bisection, the reader, the removal walk and
// the builder's block keys): the entry that holds byte p starts one byte after the nearest end
// byte at or before p, so an entry's end byte counts as the first byte of the next one.
#include "speller_engine.h"

#include <algorithm>
#include <cstring>

#include "host/values.h"
#include "windows.h"

namespace speller {

namespace {

constexpr int32_t kHugeBlock = 65536;
constexpr int16_t kAllocFlags = 2;
constexpr int kGroupBufferSize = 2048;
constexpr int kGroupLimit = 1792;
constexpr int32_t kInsertProbe = 20000;
constexpr int32_t kMainProbeExtra = 50000;
constexpr int kPathRoom = 4096;
constexpr int kProfileRoom = 80;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The directory part of a path ("" without one) and the name after it.
void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  size_t at = path.find_last_of("\\/");
  if (at == std::string::npos) {
    dir->clear();
    *name = path;
    return;
  }
  *dir = path.substr(0, at == 0 ? 1 : at);
  *name = path.substr(at + 1);
}

// Opens `path` read-write; a path with a directory is opened from inside that directory, the
// current directory restored afterwards. 0 when it cannot be opened.
int16_t OpenInPlace(const std::string& path) {
  std::string dir, name;
  SplitPath(path, &dir, &name);
  if (name.empty()) return 0;
  if (dir.empty()) {
    HFILE h = _lopen(name.c_str(), READ_WRITE);
    return h > 0 ? int16_t(h) : 0;
  }
  char saved[kPathRoom];
  if (DosGetCurrentDir(saved, sizeof saved) <= 0) return 0;
  if (!DosSetCurrentDir(dir.c_str())) return 0;
  HFILE h = _lopen(name.c_str(), READ_WRITE);
  DosSetCurrentDir(saved);
  return h > 0 ? int16_t(h) : 0;
}

std::string ProfileDir(const char* key) {
  char value[kProfileRoom] = {};
  GetProfileString("Draxel", key, "", value, kProfileRoom);
  return value;
}

// The directory of the host application's module file.
std::string HostModuleDir() {
  char path[kPathRoom] = {};
  HINSTANCE module = HINSTANCE(uint16_t(HostGetValueShort(HV_HOST_MODULE)));
  if (!module || GetModuleFileName(module, path, sizeof path) <= 0) return {};
  std::string dir, name;
  SplitPath(path, &dir, &name);
  return dir;
}

}  // namespace

const char* EngineText(int id) {
  switch (id) {
    case 313: return "overflow building buffer";
    case 329:
    case 330: return "\\the dictionary files are corrupted.";
    case 4999: return "Spell Checker Error";
    case 5001: return "Memory not properly allocated";
    case 5002: return "Warning: Memory was not properly allocated";
    default: return "";
  }
}

HostHandle Allocate(int32_t size) {
  if (size < 0) return 0;
  HostHandle h = size >= kHugeBlock ? HostAllocHugeHandle(size, kAllocFlags) : HostAllocHandle(size, kAllocFlags);
  if (!h || HostGetHandleSize(h) != size) {
    HWND owner = HWND(uint16_t(HostGetValueShort(HV_DRAW_WINDOW)));
    MessageBox(owner, EngineText(5001), EngineText(4999), MB_OK);
    if (h) HostFreeHandle(h);
    return 0;
  }
  return h;
}

bool Resize(HostHandle* handle, int32_t size) {
  if (size < 0) return false;
  if (size >= kHugeBlock) HostReallocHandle(handle, size);
  else HostSetHandleSize(handle, size);
  if (!*handle || HostGetHandleSize(*handle) != size) {
    HostShowAlert(EngineText(5002));
    return false;
  }
  return true;
}

bool Probe(int32_t size) {
  HostHandle h = Allocate(size);
  if (!h) return false;
  HostFreeHandle(h);
  return true;
}

// ---- lifecycle ---------------------------------------------------------------------------------

void Engine::FreeHandle(HostHandle* h) {
  if (*h) HostFreeHandle(*h);
  *h = 0;
}

void Engine::ShowAlert(int id) { HostShowAlert(EngineText(id)); }

bool Engine::Reset() {
  Close(true);
  decodedLength_ = 0;
  capital_ = period_ = false;
  tag_ = 0;
  rawDiff_ = 0;
  changed_ = memoryShort_ = false;
  lastError_ = 0;
  numberGuard_ = true;
  current_ = ListKind::User;
  resetFailure_ = 0;
  header_ = Allocate(kHeaderSize);
  if (!header_) resetFailure_ = -5;
  group_ = resetFailure_ ? 0 : Allocate(kGroupBufferSize);
  if (!resetFailure_ && !group_) resetFailure_ = -8;
  cache_ = resetFailure_ ? 0 : Allocate(kBlockSize);
  if (!resetFailure_ && !cache_) resetFailure_ = -9;
  if (resetFailure_) {
    lastError_ = kErrMemory;
    Close(true);
    return false;
  }
  Relock();
  return true;
}

void Engine::Close(bool full) {
  FreeHandle(&index_);
  keyCount_ = 0;
  FreeHandle(&mainList_);
  FreeHandle(&userList_);
  userSize_ = 0;
  if (full) {
    FreeHandle(&header_);
    FreeHandle(&group_);
    FreeHandle(&cache_);
  }
  if (dictFile_) HostFileClose(dictFile_);
  if (userFile_) HostFileClose(userFile_);
  dictFile_ = userFile_ = cacheFile_ = 0;
  cacheBlock_ = -1;
  filePos_ = -1;
  Relock();
}

// Host blocks keep their address until they are resized or freed: the engine takes the
// addresses once after each change instead of asking the host on every byte.
void Engine::Relock() {
  auto lock = [](HostHandle h) { return h ? static_cast<uint8_t*>(HostLockHandle(h)) : nullptr; };
  hdr_ = reinterpret_cast<DictionaryHeader*>(lock(header_));
  indexBytes_ = lock(index_);
  mainBytes_ = lock(mainList_);
  userBytes_ = lock(userList_);
  cacheBytes_ = lock(cache_);
  groupBytes_ = lock(group_);
}

void Engine::ResetReadCount() {
  blockReads_ = 0;
  lowestBlock_ = highestBlock_ = -1;
}

// ---- files -------------------------------------------------------------------------------------

int Engine::OpenLibraryFile(const char* name, int16_t* file) {
  *file = 0;
  if (!name || !*name) return kErrNotFound;
  const std::string given = name;
  if ((*file = OpenInPlace(given)) != 0) return 0;
  char cwd[kPathRoom];
  if (DosGetCurrentDir(cwd, sizeof cwd) <= 0) return kErrNotFound;
  std::string dir, base;
  SplitPath(given, &dir, &base);
  auto tryDir = [&](const std::string& folder) -> bool {
    if (folder.empty() || !DosSetCurrentDir(folder.c_str())) return false;
    std::string full = folder;
    if (!IsSeparator(full.back())) full += "\\";
    full += base;
    *file = OpenInPlace(full);
    DosSetCurrentDir(cwd);
    if (*file && onFoundElsewhere) onFoundElsewhere(full);
    return *file != 0;
  };
  std::string app = ProfileDir("AppDir");
  if (app.empty()) app = HostModuleDir();
  if (tryDir(app)) return 0;
  if (tryDir(ProfileDir("UserDir"))) return 0;
  return kErrNotFound;
}

int Engine::ReadAt(int16_t file, int32_t offset, void* buffer, int32_t count) {
  if (file == dictFile_) filePos_ = -1;
  if (count == 0) return 0;
  if (_llseek(file, offset, 0) != offset) return -1;
  int32_t n = count;
  if (HostFileRead(file, &n, buffer) != 0 || n != count) return -1;
  return 0;
}

int Engine::OpenDictionary(const char* name) {
  if (!header_ && !Reset()) return kErrMemory;
  int16_t file = 0;
  if (int r = OpenLibraryFile(name, &file)) return r;
  dictFile_ = file;
  cacheFile_ = 0;
  cacheBlock_ = -1;
  filePos_ = -1;
  auto fail = [this](int code) {
    FreeHandle(&index_);
    keyCount_ = 0;
    HostFileClose(dictFile_);
    dictFile_ = 0;
    lastError_ = code;
    Relock();
    return code;
  };
  DictionaryHeader* h = Header();
  if (ReadAt(file, 0, h, kHeaderSize)) return fail(kErrRead);
  HostSwapRecord(h, kHeaderSwapTemplate);
  // The checks read the converted sizes, and every later read is sized by them: a header that
  // does not describe this file is refused here rather than trusted.
  const int64_t fileSize = _llseek(file, 0, 2);
  const int64_t need = int64_t(kHeaderSize) + h->wordDataSize + h->indexSize;
  if (h->identity == 0 || h->wordDataSize < h->indexSize || h->indexSize % kKeySize != 0 ||
      h->digitBase == 0 || h->digitBase > 16 || fileSize < 0 || need > fileSize ||
      h->wordDataSize > uint32_t(INT32_MAX) - kMainProbeExtra) {
    return fail(kErrHeader);
  }
  keyCount_ = int(h->indexSize / kKeySize);
  if (h->indexSize > 0) {
    index_ = Allocate(int32_t(h->indexSize));
    if (!index_) return fail(kErrMemory);
    Relock();
    if (ReadAt(file, int32_t(kHeaderSize + h->wordDataSize), indexBytes_, int32_t(h->indexSize)))
      return fail(kErrRead);
  }
  return 0;
}

int Engine::OpenUserEnvironment(const char* name) {
  DictionaryHeader* h = Header();
  if (!h || !dictFile_) return kErrNotFound;
  int16_t file = 0;
  if (int r = OpenLibraryFile(name, &file)) return r;
  userFile_ = file;
  auto fail = [this](int code) {
    FreeHandle(&userList_);
    userSize_ = 0;
    HostFileClose(userFile_);
    userFile_ = 0;
    Relock();
    return code;
  };
  UserEnvironmentHeader u;
  if (ReadAt(file, 0, &u, kUserHeaderSize)) return fail(kErrRead);
  HostSwapRecord(reinterpret_cast<uint8_t*>(&u) + 4, kUserWordsSwapTemplate);
  HostSwapRecord(&u, kUserSizeSwapTemplate);
  if (u.identity == kUnboundIdentity) u.identity = h->identity;
  else if (u.identity != h->identity) return fail(kErrOtherDictionary);
  const int64_t fileSize = _llseek(file, 0, 2);
  if (fileSize < 0 || int64_t(kUserHeaderSize) + u.userDataSize > fileSize || u.userDataSize > uint32_t(INT32_MAX) / 2)
    return fail(kErrHeader);
  std::memcpy(reinterpret_cast<uint8_t*>(h) + kUserOverlayOffset, &u, kUserOverlaySize);
  userSize_ = int32_t(u.userDataSize);
  if (userSize_ > 0) {
    userList_ = Allocate(userSize_);
    if (!userList_) return fail(kErrMemory);
    Relock();
    if (ReadAt(file, kUserHeaderSize, userBytes_, userSize_)) return fail(kErrRead);
  }
  return 0;
}

bool Engine::LoadMainList() {
  DictionaryHeader* h = Header();
  if (!h || !dictFile_) return false;
  h->mainInMemory = 1;
  if (mainList_) return true;
  const int32_t size = int32_t(h->wordDataSize);
  if (size == 0 || !Probe(size + kMainProbeExtra)) return false;
  mainList_ = Allocate(size);
  if (!mainList_) return false;
  Relock();
  if (ReadAt(dictFile_, kHeaderSize, mainBytes_, size)) {
    FreeHandle(&mainList_);
    Relock();
    return false;
  }
  return true;
}

void Engine::ReleaseMainList() {
  if (DictionaryHeader* h = Header()) h->mainInMemory = 0;
  FreeHandle(&mainList_);
  Relock();
}

void Engine::SelectList(ListKind list) { current_ = list; }

void Engine::CacheDictionary() {
  if (cacheFile_ != dictFile_) {
    cacheFile_ = dictFile_;
    cacheBlock_ = -1;
    filePos_ = -1;
  }
}

// ---- reading entries ---------------------------------------------------------------------------

uint8_t Engine::ReadThroughCache(int32_t p) {
  const int32_t block = p / kBlockSize;
  CacheDictionary();
  uint8_t* cache = cacheBytes_;
  if (cacheBlock_ != block) {
    const int32_t size = int32_t(Header()->wordDataSize);
    const int32_t count = std::min<int32_t>(kBlockSize, size - block * kBlockSize);
    if (count <= 0) return 0x0C;
    // A block right after the last one read needs no seek: the file is there already.
    const int32_t offset = int32_t(kHeaderSize) + block * kBlockSize;
    int32_t n = count;
    if ((filePos_ != offset && _llseek(dictFile_, offset, 0) != offset) || HostFileRead(dictFile_, &n, cache) != 0 ||
        n != count) {
      lastError_ = kErrRead;
      cacheBlock_ = -1;
      filePos_ = -1;
      return 0x0C;
    }
    filePos_ = offset + count;
    cacheBlock_ = block;
    ++blockReads_;
    if (lowestBlock_ < 0 || block < lowestBlock_) lowestBlock_ = block;
    if (block > highestBlock_) highestBlock_ = block;
  }
  return cache[p % kBlockSize];
}

int32_t Engine::ListSize() const {
  return current_ == ListKind::User ? userSize_ : hdr_ ? int32_t(hdr_->wordDataSize) : 0;
}

int32_t Engine::EntryStart(int32_t p) {
  // An entry is at most kMaxEntryBytes long: an end byte further back than that would make the
  // entry a corrupt one, which the reader cuts anyway.
  const int32_t stop = std::max<int32_t>(1, p - kMaxEntryBytes);
  auto scan = [&](auto byteAt) -> int32_t {
    uint8_t b = byteAt(p);
    for (int32_t i = p; i >= stop; --i) {
      const uint8_t previous = byteAt(i - 1);
      if (IsEndByte(previous, b)) return i + 1;
      b = previous;
    }
    return stop == 1 ? 0 : stop;
  };
  if (const uint8_t* list = InMemory()) return scan([list](int32_t at) { return list[at]; });
  return scan([this](int32_t at) { return ByteAt(at); });
}

void Engine::ReadEntry(int32_t p, EntryBytes* e) {
  const int32_t size = ListSize();
  e->start = EntryStart(p);
  const int32_t limit = std::min<int32_t>(size, e->start + kMaxEntryBytes);
  int32_t i = e->start;
  bool ended = false;
  // One pass: each byte read once, kept, and tested as an end with the one before it.
  auto scan = [&](auto byteAt) {
    uint8_t previous = i > 0 ? byteAt(i - 1) : 0;
    for (; i < limit; ++i) {
      const uint8_t b = byteAt(i);
      e->bytes[i - e->start] = b;
      if (i > 0 && IsEndByte(previous, b)) {
        ++i;
        ended = true;
        return;
      }
      previous = b;
    }
  };
  if (const uint8_t* list = InMemory()) scan([list](int32_t at) { return list[at]; });
  else scan([this](int32_t at) { return ByteAt(at); });
  e->length = i - e->start;
  e->end = i;
  if (!ended && i < size) ShowAlert(current_ == ListKind::Main && !mainList_ ? 330 : 329);
}

void Engine::EntryBounds(int32_t p, int32_t* start, int32_t* end) {
  EntryBytes e;
  ReadEntry(p, &e);
  *start = e.start;
  *end = e.end;
}

int Engine::Strip(uint8_t* word, int length, bool* capital, bool* period, uint32_t* tag) const {
  const DictionaryHeader* h = hdr_;
  *capital = *period = false;
  *tag = 0;
  int digits = current_ == ListKind::User ? 1 : h->mainTagDigits;
  if (digits < 0) {
    // Variable length: the last character's digit value is the number of digits less one.
    digits = length > 0 ? std::max(DigitValue(*h, word[--length]), 0) + 1 : 0;
  }
  digits = std::clamp(digits, 0, length);
  uint32_t value = 0, place = 1;
  for (int i = 0; i < digits; ++i) {
    int v = DigitValue(*h, word[length - digits + i]);
    value += uint32_t(std::max(v, 0)) * place;
    place *= h->digitBase;
  }
  length -= digits;
  *tag = value;
  if (length > 0 && word[length - 1] == kCapitalMark) {
    *capital = true;
    --length;
  }
  if (length > 0 && word[length - 1] == '.') {
    *period = true;
    --length;
  }
  if (h->stripMark238) length = int(std::remove(word, word + length, kMark238) - word);
  return length;
}

int32_t Engine::DecodeEntryAt(int32_t p) {
  if (!Header() || p < 0 || p >= ListSize()) return p + 1;
  EntryBytes e;
  DecodeAt(p, &e);
  return e.end;
}

void Engine::DecodeAt(int32_t p, EntryBytes* e) {
  ReadEntry(p, e);
  Decoded d = DecodeEntry(*Header(), e->bytes, e->length, true, decoded_, kDecodeRoom);
  decodedLength_ = Strip(decoded_, d.length, &capital_, &period_, &tag_);
  entryStart_ = e->start;
  entryEnd_ = e->end;
}

int Engine::Compare(const uint8_t* a, int la, const uint8_t* b, int lb) {
  const DictionaryHeader* h = Header();
  uint8_t ca[kMaxEntryBytes * 2], cb[kMaxEntryBytes * 2];
  la = std::clamp(la, 0, int(sizeof ca));
  lb = std::clamp(lb, 0, int(sizeof cb));
  if (h->stripMark238) {
    la = int(std::remove_copy(a, a + la, ca, kMark238) - ca);
    lb = int(std::remove_copy(b, b + lb, cb, kMark238) - cb);
    a = ca;
    b = cb;
  }
  rawDiff_ = 0;
  const int n = std::min(la, lb);
  for (int i = 0; i < n; ++i) {
    uint8_t wa = h->collation[a[i]], wb = h->collation[b[i]];
    if (wa != wb) return wa < wb ? -1 : 1;
    if (a[i] != b[i]) rawDiff_ = i + 1;
  }
  return la < lb ? -1 : la > lb ? 1 : 0;
}

// ---- search ------------------------------------------------------------------------------------

void Engine::IndexBounds(const uint8_t* word, int length, int32_t* lower, int32_t* upper) {
  DictionaryHeader* h = Header();
  const int32_t size = ListSize();
  *lower = -1;
  *upper = size;
  if (current_ == ListKind::Main && cacheFile_ == dictFile_ && dictFile_) {
    uint8_t key[kKeySize] = {};
    std::memcpy(key, word, size_t(std::min(length, kKeySize)));
    const uint8_t* keys = indexBytes_;
    auto cmp = [&](int i) {
      for (int k = 0; k < kKeySize; ++k) {
        uint8_t a = h->collation[keys[i * kKeySize + k]], b = h->collation[key[k]];
        if (a != b) return a < b ? -1 : 1;
      }
      return 0;
    };
    int lo = -1, hi = keyCount_;
    while (hi - lo > 1) {
      int mid = (lo + hi) / 2;
      int c = cmp(mid);
      if (c < 0) {
        lo = mid;
      } else if (c > 0) {
        hi = mid;
      } else {
        lo = mid;
        while (lo >= 0 && cmp(lo) == 0) --lo;
        hi = mid;
        while (hi < keyCount_ && cmp(hi) == 0) ++hi;
        break;
      }
    }
    // The last key's block may be a partial one: the bound stays inside the list.
    *lower = int32_t(std::min<int64_t>(int64_t(lo + 1) * kBlockSize - 1, size - 1));
    *upper = int32_t(std::min<int64_t>(int64_t(hi + 1) * kBlockSize + 2, size));
  }
  if (*upper > 1) --*upper;
}

int32_t Engine::Search(const uint8_t* word, int length) {
  DictionaryHeader* h = Header();
  if (!h || (current_ == ListKind::Main && !dictFile_)) return -1;
  length = std::clamp(length, 0, kMaxEntryBytes);
  int32_t lower, upper;
  IndexBounds(word, length, &lower, &upper);
  lastLower_ = lower;
  lastUpper_ = upper;
  bool upperMoved = false;
  EntryBytes e;
  while (int64_t(upper) - lower > 1) {
    const int32_t mid = int32_t((int64_t(lower) + upper) / 2);
    DecodeAt(mid, &e);
    int c = Compare(decoded_, decodedLength_, word, length);
    if (c == 0) return e.start + 1;
    if (c < 0) {
      // A cut (corrupt) entry may end before mid: the bounds still move past it.
      lower = std::max(e.end - 1, mid);
    } else {
      upper = std::min(e.start - 1, mid);
      upperMoved = true;
    }
  }
  if (current_ == ListKind::Main && upper > 0) {
    const int32_t p = upperMoved ? upper - 1 : lower - 1;
    if (p >= 0) {
      int32_t r = SearchGroup(p, word, length);
      if (r > 0) return r;
    }
  }
  return -(lower + 2);
}

// Expands the group of entry `e` into the group buffer: the words one after another, each
// ended by a zero byte; answers their count.
int Engine::ExpandGroup(const EntryBytes& e, GroupWord* words) {
  const DictionaryHeader* h = Header();
  uint8_t chars[kMaxNibbles + 2];
  Decoded d = DecodeEntry(*h, e.bytes, e.length, false, chars, int(sizeof chars));
  uint8_t* g = groupBytes_;
  int count = 0, total = 0;
  uint8_t current[sizeof chars];
  int currentLength = 0;
  int i = 0;
  for (bool first = true;; first = false) {
    if (!first) {
      if (i >= d.length) break;
      int k = chars[i++] - kGroupBase;
      currentLength = std::max(0, currentLength - k);
    }
    while (i < d.length && chars[i] < kGroupBase) current[currentLength++] = chars[i++];
    if (total + currentLength + 1 > kGroupBufferSize) {
      ShowAlert(313);
      break;
    }
    std::memcpy(g + total, current, size_t(currentLength));
    g[total + currentLength] = 0;
    words[count++] = {total, currentLength};
    total += currentLength + 1;
    if (total > kGroupLimit) {
      ShowAlert(313);
      break;
    }
  }
  return count;
}

int Engine::WordsOfEntry(int32_t p, std::vector<std::string>* words, int32_t* start, int32_t* end) {
  words->clear();
  *start = *end = p;
  if (!Header() || p < 0 || p >= ListSize()) return 0;
  EntryBytes e;
  ReadEntry(p, &e);
  GroupWord found[kMaxNibbles + 2];
  const int count = ExpandGroup(e, found);
  for (int i = 0; i < count; ++i)
    words->emplace_back(reinterpret_cast<const char*>(groupBytes_) + found[i].at, size_t(found[i].length));
  *start = e.start;
  *end = e.end;
  return count;
}

int Engine::StripWord(uint8_t* word, int length, bool* capital, bool* period, uint32_t* tag) const {
  return Strip(word, length, capital, period, tag);
}

int32_t Engine::SearchGroup(int32_t p, const uint8_t* word, int length) {
  EntryBytes e;
  ReadEntry(p, &e);
  GroupWord words[kMaxNibbles + 2];  // a word per group mark at most, and the first
  const int count = ExpandGroup(e, words);
  const uint8_t* g = groupBytes_;
  // The further words by bisection (the first one was compared already).
  int lo = 1, hi = count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int n = std::min(words[mid].length, kDecodeRoom);
    std::memcpy(decoded_, g + words[mid].at, size_t(n));
    decodedLength_ = Strip(decoded_, n, &capital_, &period_, &tag_);
    int c = Compare(decoded_, decodedLength_, word, length);
    if (c == 0) {
      entryStart_ = e.start;
      entryEnd_ = e.end;
      return e.start + 1;
    }
    if (c > 0) hi = mid;
    else lo = mid + 1;
  }
  return -1;
}

// ---- insertion and removal ---------------------------------------------------------------------

int Engine::Insert(const uint8_t* word, int length, uint32_t tag, bool capital, bool period,
                   int32_t searchResult) {
  DictionaryHeader* h = Header();
  if (!h || length < 0 || length > kMaxEntryBytes) return kErrTooLong;
  uint8_t chars[kMaxEntryBytes + 4];
  int n = length;
  std::memcpy(chars, word, size_t(length));
  if (period) chars[n++] = '.';
  if (capital) chars[n++] = kCapitalMark;
  if (WriteTag(*h, tag, 1, chars + n, 1) != 1) return kErrBadChar;
  ++n;
  uint8_t entry[kMaxEntryBytes];
  int bytes = EncodeEntry(*h, chars, n, entry);
  if (bytes == -1) return kErrBadChar;
  if (bytes < 0) return kErrTooLong;

  const ListKind saved = current_;
  current_ = ListKind::User;
  int32_t at = 0;
  if (userSize_ > 0) {
    // The entry next to the place: a found one, or the one holding the final lower bound.
    const int64_t place = searchResult > 0 ? int64_t(searchResult) - 1 : -int64_t(searchResult) - 2;
    const int32_t p = int32_t(std::clamp<int64_t>(place, 0, std::max(0, userSize_ - 2)));
    EntryBytes e;
    DecodeAt(p, &e);
    int c = Compare(decoded_, decodedLength_, word, length);
    at = c <= 0 ? e.end : e.start;
  }
  current_ = saved;

  if (userSize_ / kGroupBufferSize != (userSize_ + bytes) / kGroupBufferSize && !Probe(kInsertProbe)) {
    memoryShort_ = true;
    return kErrMemory;
  }
  if (!userList_) {
    userList_ = Allocate(bytes);
    if (!userList_) {
      memoryShort_ = true;
      return kErrMemory;
    }
  } else if (HostGetHandleSize(userList_) < userSize_ + bytes) {
    bool grown = Resize(&userList_, userSize_ + bytes);
    Relock();
    if (!grown) {
      memoryShort_ = true;
      return kErrMemory;
    }
  }
  Relock();
  uint8_t* list = userBytes_;
  HostMoveMemory(list + at, list + at + bytes, userSize_ - at);
  std::memcpy(list + at, entry, size_t(bytes));
  userSize_ += bytes;
  changed_ = true;
  return 0;
}

void Engine::RemoveEntry(int32_t start, int32_t end) {
  uint8_t* list = userBytes_;
  if (!list || start < 0 || end > userSize_ || end <= start) return;
  HostMoveMemory(list + end, list + start, userSize_ - end);
  userSize_ -= end - start;
  changed_ = true;
}

void Engine::RemoveAt(int32_t position) {
  if (position <= 0 || position > userSize_) return;
  const ListKind saved = current_;
  current_ = ListKind::User;
  EntryBytes e;
  ReadEntry(position - 1, &e);
  RemoveEntry(e.start, e.end);
  current_ = saved;
  if (DictionaryHeader* h = Header()) h->userDataSize = uint32_t(userSize_);
}

void Engine::RemoveTagRange(uint32_t low, uint32_t high) {
  const ListKind saved = current_;
  current_ = ListKind::User;
  // The last entry holds the bytes up to the one before the list's final end byte.
  for (int32_t p = userSize_ - 2; p >= 0;) {
    EntryBytes e;
    DecodeAt(p, &e);
    if (tag_ >= low && tag_ <= high) RemoveEntry(e.start, e.end);
    p = std::min(e.start - 2, p - 1);
  }
  current_ = saved;
  if (DictionaryHeader* h = Header()) h->userDataSize = uint32_t(userSize_);
}

}  // namespace speller
