// MEMVAULT stand-in. Reads open the file, read and close again, with the read position kept in
// the file block, so a filter that never closes a file it only read (the filters close only
// what they write) leaves nothing open. Writers live in one table until VaultClose.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "dxwin/file_writer.h"
#include "memvault/memvault.h"
#include "win/kernel.h"

namespace {

struct Writers {
  std::mutex lock;
  // Each written file goes beside its target and replaces it when closed (dxwin/file_writer.h).
  std::map<uint32_t, std::unique_ptr<dxwin::FileReplacement>> files;
  uint32_t next = 1;
};

Writers& TheWriters() {
  static Writers w;
  return w;
}

VaultSpecState* StateOf(QxmFileSpec* fileSpec) { return reinterpret_cast<VaultSpecState*>(fileSpec->vault); }

// The path, when the file block holds a terminated, non-empty one.
const char* PathOf(const QxmFileSpec* fileSpec) {
  if (!fileSpec) return nullptr;
  if (!std::memchr(fileSpec->path, 0, sizeof fileSpec->path) || fileSpec->path[0] == 0) return nullptr;
  return fileSpec->path;
}

// The file's length, or -1 when it cannot be stat'ed as a regular file.
int64_t LengthOf(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

// Reads up to `count` bytes at `position`; the number read, or -1 when the file does not open.
int64_t ReadBytes(const char* path, uint64_t position, uint16_t count, void* buffer) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  int64_t got = 0;
  if (std::fseek(f, static_cast<long>(position), SEEK_SET) == 0) {
    got = static_cast<int64_t>(std::fread(buffer, 1, count, f));
  }
  std::fclose(f);
  return got;
}

}  // namespace

DX_VAULT_API uint16_t VaultClose(QxmFileSpec* fileSpec) {
  if (!fileSpec) return VAULT_ERR_ARGUMENT;
  VaultSpecState* st = StateOf(fileSpec);
  st->position = 0;
  if (st->writer == 0) return VAULT_ERR_NOT_OPEN;
  Writers& w = TheWriters();
  std::lock_guard<std::mutex> guard(w.lock);
  auto it = w.files.find(st->writer);
  st->writer = 0;
  if (it == w.files.end()) return VAULT_ERR_NOT_OPEN;
  std::unique_ptr<dxwin::FileReplacement> file = std::move(it->second);
  w.files.erase(it);
  return file->Commit(nullptr) ? VAULT_OK : VAULT_ERR_WRITE;
}

DX_VAULT_API uint32_t VaultFileSize(QxmFileSpec* fileSpec) {
  const char* path = PathOf(fileSpec);
  if (!path) return 0;
  int64_t n = LengthOf(path);
  if (n <= 0) return 0;
  return n >= 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

DX_VAULT_API uint16_t VaultOpenForWrite(QxmFileSpec* fileSpec) {
  const char* path = PathOf(fileSpec);
  if (!path) return fileSpec ? VAULT_ERR_PATH : VAULT_ERR_ARGUMENT;
  VaultSpecState* st = StateOf(fileSpec);
  Writers& w = TheWriters();
  std::lock_guard<std::mutex> guard(w.lock);
  if (st->writer != 0 && w.files.count(st->writer)) return VAULT_ERR_BUSY;
  auto f = std::make_unique<dxwin::FileReplacement>();
  if (!f->Open(path, nullptr)) return VAULT_ERR_OPEN;
  st->writer = w.next++;
  if (w.next == 0) w.next = 1;
  w.files[st->writer] = std::move(f);
  return VAULT_OK;
}

DX_VAULT_API uint16_t VaultReadAt(QxmFileSpec* fileSpec, uint32_t position, uint16_t count, void* buffer) {
  const char* path = PathOf(fileSpec);
  if (!path) return fileSpec ? VAULT_ERR_PATH : VAULT_ERR_ARGUMENT;
  if (!buffer && count) return VAULT_ERR_ARGUMENT;
  int64_t length = LengthOf(path);
  if (length < 0) return VAULT_ERR_OPEN;
  if (static_cast<uint64_t>(position) + count > static_cast<uint64_t>(length)) return VAULT_ERR_READ;
  if (count == 0) return VAULT_OK;
  int64_t got = ReadBytes(path, position, count, buffer);
  if (got < 0) return VAULT_ERR_OPEN;
  return got == count ? VAULT_OK : VAULT_ERR_READ;
}

DX_VAULT_API uint16_t VaultReadNext(QxmFileSpec* fileSpec, uint16_t count, void* buffer, uint16_t* actual) {
  if (actual) *actual = 0;
  const char* path = PathOf(fileSpec);
  if (!path) return fileSpec ? VAULT_ERR_PATH : VAULT_ERR_ARGUMENT;
  if ((!buffer && count) || !actual) return VAULT_ERR_ARGUMENT;
  VaultSpecState* st = StateOf(fileSpec);
  if (LengthOf(path) < 0) return VAULT_ERR_OPEN;
  if (count == 0) return VAULT_OK;
  int64_t got = ReadBytes(path, st->position, count, buffer);
  if (got < 0) return VAULT_ERR_OPEN;
  st->position += static_cast<uint32_t>(got);
  *actual = static_cast<uint16_t>(got);
  return VAULT_OK;
}

DX_VAULT_API uint16_t VaultWrite(QxmFileSpec* fileSpec, uint16_t count, const void* data, uint16_t* written) {
  if (written) *written = 0;
  if (!fileSpec || (!data && count)) return VAULT_ERR_ARGUMENT;
  VaultSpecState* st = StateOf(fileSpec);
  Writers& w = TheWriters();
  std::lock_guard<std::mutex> guard(w.lock);
  auto it = st->writer ? w.files.find(st->writer) : w.files.end();
  if (it == w.files.end()) return VAULT_ERR_NOT_OPEN;
  bool ok = count == 0 || it->second->Write(data, count);
  if (written) *written = ok ? count : 0;
  return ok ? VAULT_OK : VAULT_ERR_WRITE;
}

DX_VAULT_API uint16_t VaultSeek(QxmFileSpec* fileSpec, uint32_t position) {
  const char* path = PathOf(fileSpec);
  if (!path) return fileSpec ? VAULT_ERR_PATH : VAULT_ERR_ARGUMENT;
  int64_t length = LengthOf(path);
  if (length < 0) return VAULT_ERR_OPEN;
  if (position > length) return VAULT_ERR_SEEK;
  StateOf(fileSpec)->position = position;
  return VAULT_OK;
}

DX_VAULT_API uint32_t VaultTell(QxmFileSpec* fileSpec) { return fileSpec ? StateOf(fileSpec)->position : 0; }

DX_VAULT_API uint16_t VaultMakeSpec(QxmFileSpec* fileSpec, const char* path, uint32_t) {
  if (!fileSpec) return VAULT_ERR_ARGUMENT;
  std::memset(fileSpec, 0, sizeof *fileSpec);
  size_t n = path ? std::strlen(path) : 0;
  if (n == 0 || n >= sizeof fileSpec->path) return VAULT_ERR_PATH;
  StateOf(fileSpec)->magic = VAULT_SPEC_MAGIC;
  std::memcpy(fileSpec->path, path, n + 1);
  return VAULT_OK;
}

DX_VAULT_API uint16_t VaultCompareBytes(const void* a, const void* b, uint16_t n) {
  if (n == 0) return 0;
  if (!a || !b) return 1;
  return std::memcmp(a, b, n) == 0 ? 0 : 1;
}

DX_VAULT_API void VaultCopyBytes(void* destination, const void* source, uint16_t n) {
  if (n && destination && source) std::memmove(destination, source, n);
}

DX_VAULT_API void VaultFillBytes(void* destination, uint16_t value, uint16_t n) {
  if (n && destination) std::memset(destination, value & 0xFF, n);
}

namespace {

// Reverses the bytes of n elements of `size` bytes; the source is copied first, so the two
// blocks may overlap.
void SwapElements(const void* source, void* destination, uint16_t n, size_t size) {
  if (!n || !source || !destination) return;
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + n * size);
  auto* out = static_cast<uint8_t*>(destination);
  for (size_t i = 0; i < n; ++i) {
    for (size_t b = 0; b < size; ++b) out[i * size + b] = copy[i * size + size - 1 - b];
  }
}

}  // namespace

DX_VAULT_API void VaultSwapWords(const void* source, void* destination, uint16_t n) {
  SwapElements(source, destination, n, 2);
}

DX_VAULT_API void VaultSwapDwords(const void* source, void* destination, uint16_t n) {
  SwapElements(source, destination, n, 4);
}

DX_VAULT_API uint16_t VaultResizeHandle(HGLOBAL* handle, uint32_t size) {
  if (!handle || !*handle) return VAULT_ERR_ARGUMENT;
  HGLOBAL moved = GlobalReAlloc(*handle, size, GMEM_MOVEABLE);
  if (!moved) return VAULT_ERR_MEMORY;
  *handle = moved;
  return VAULT_OK;
}

DX_VAULT_API size_t VaultOpenWriterCount(void) {
  Writers& w = TheWriters();
  std::lock_guard<std::mutex> guard(w.lock);
  return w.files.size();
}

DX_VAULT_API void VaultCloseAllWriters(void) {
  Writers& w = TheWriters();
  std::lock_guard<std::mutex> guard(w.lock);
  w.files.clear();  // what was not closed is incomplete: the old files stay
}
