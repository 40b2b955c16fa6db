// Modules and resources. LoadLibrary reads the tool file, checks it as strictly as the
// tool picker does, copies the ELF object it carries into the cache under a name made of the
// module name and the object's hash (written once, atomically) and dlopen's that copy, so
// debuggers and sanitizers see the module's symbols. The container's resource bytes stay in
// memory for the resource calls.
//
// A start reads each tool file once and nothing else, and of it only the container, the
// resources and the object's ELF magic: the object's body is read, and its hash checked, only when
// its copy is written, and the copy is stamped with a modification time made from that hash. A
// copy of the right size that still carries its stamp is the verified object the file names and
// is used as it is; one that does not (written over, truncated, left by an older build) is
// compared with the file's object, verified by its hash first, and restamped or rewritten.
//
// What comes from the file is checked before it names anything on disk: the module name
// becomes part of the cache file's name only when it is a plain 8.3 base name, a file above
// kMaxToolFileBytes is refused before it is read, and a second file that claims the module name
// of a loaded one is refused (a module name stands for one module) rather than bound to the
// first one's code.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <sstream>
#include <unistd.h>

#include "dxne/container.h"
#include "dxne/format.h"
#include "dxwin/kernel_hooks.h"
#include "internal.h"

#ifndef DX_TOOL_DIR
#define DX_TOOL_DIR ""
#endif

namespace dxwin {
namespace {

namespace fs = std::filesystem;

// Larger than any tool file: a file above it is refused before a byte of it is read.
constexpr uint64_t kMaxToolFileBytes = uint64_t(64) << 20;

struct LoadedResource {
  HGLOBAL handle = 0;
  int count = 0;
};

struct Module {
  HINSTANCE instance = 0;
  std::string path;
  std::string codePath;
  dev_t device = 0;  // the file's identity: a second path to the same file is the same module
  ino_t inode = 0;
  size_t fileSize = 0;  // and its bytes: an identical copy is the same module too
  uint64_t fileHash = 0;
  std::vector<uint8_t> image;       // the file up to the end of its last resource
  dxne::Container container;
  void* dl = nullptr;
  uintptr_t base = 0;
  int usage = 0;
  std::map<size_t, HRSRC> resourceHandles;    // resource index -> handle
  std::map<size_t, LoadedResource> loaded;    // resource index -> loaded copy
};

struct State {
  std::recursive_mutex mutex;
  std::vector<std::unique_ptr<Module>> modules;
  std::map<HRSRC, std::pair<HINSTANCE, size_t>> resources;
  HINSTANCE nextInstance = 0x1000;
  HRSRC nextResource = 1;
  bool customSearch = false;
  std::vector<std::string> search;
  std::string lastError;
};

State& S() {
  static State* s = new State;
  return *s;
}

Module* FindModule(State& s, HINSTANCE h) {
  for (auto& m : s.modules) {
    if (m->instance == h) return m.get();
  }
  return nullptr;
}

HINSTANCE NewInstance(State& s) {
  // Even values from 0x1000 on, as instance handles were; cycling through the range before a
  // freed value comes back.
  while (true) {
    HINSTANCE h = s.nextInstance;
    s.nextInstance = HINSTANCE(s.nextInstance + 2);
    if (s.nextInstance < 0x1000) s.nextInstance = 0x1000;
    if (!FindModule(s, h)) return h;
  }
}

HRSRC HandleFor(State& s, Module& m, size_t index) {
  auto it = m.resourceHandles.find(index);
  if (it != m.resourceHandles.end()) return it->second;
  if (s.resources.size() >= 0xFFFE) return 0;
  while (true) {
    HRSRC h = s.nextResource;
    s.nextResource = HRSRC(s.nextResource + 1);
    if (s.nextResource == 0) s.nextResource = 1;
    if (!s.resources.count(h)) {
      s.resources[h] = {m.instance, index};
      m.resourceHandles[index] = h;
      return h;
    }
  }
}

dxne::ResourceRef RefOf(LPCSTR p) {
  if (IS_INTRESOURCE(p)) return dxne::ResourceRef::Number(LOWORD(p));
  return dxne::ResourceRef::Name(p);
}

const dxne::Resource* Lookup(Module& m, LPCSTR type, LPCSTR name, size_t* index) {
  if (!type || !name) return nullptr;
  const dxne::Resource* r = dxne::FindResource(m.container, RefOf(type), RefOf(name));
  if (r && index) *index = size_t(r - m.container.resources.data());
  return r;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Hex64(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// A tool file read as far as the load needs it. The container and its resources are read at
// once; the body of the code object (all of it past the ELF magic) only when its cached copy
// cannot be trusted. Most of a tool file is its object, so a start whose cache holds every
// object reads a small part of each file. The bytes not read stay zero (the buffer is a fresh
// anonymous mapping, whose pages are neither cleared nor touched until read into; a heap block
// would be cleared whole) and the parser is told which they are.
struct ToolFile {
  int fd = -1;
  size_t size = 0;
  uint8_t* bytes = nullptr;
  dxne::Span unread;  // the bytes not read yet

  ToolFile() = default;
  ToolFile(const ToolFile&) = delete;
  ToolFile& operator=(const ToolFile&) = delete;
  ~ToolFile() {
    if (fd >= 0) ::close(fd);
    if (bytes) ::munmap(bytes, std::max<size_t>(size, 1));
  }
  bool Allocate() {
    void* p = ::mmap(nullptr, std::max<size_t>(size, 1), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bytes = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    return bytes != nullptr;
  }
  std::span<const uint8_t> Bytes() const { return {bytes, size}; }

  bool ReadRange(uint64_t from, uint64_t to) {
    while (from < to) {
      ssize_t n = ::pread(fd, bytes + from, size_t(to - from), off_t(from));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      from += uint64_t(n);
    }
    return true;
  }
  // Reads what is unread outside `keep` (which stays unread); everything when that would leave
  // the unread bytes as they are.
  bool ReadAllBut(dxne::Span keep) {
    dxne::Span left{std::max(unread.from, keep.from), std::min(unread.to, keep.to)};
    if (left.from >= left.to || (left.from == unread.from && left.to == unread.to)) left = {};
    if (left.from >= left.to) {
      if (!ReadRange(unread.from, unread.to)) return false;
    } else if (!ReadRange(unread.from, left.from) || !ReadRange(left.to, unread.to)) {
      return false;
    }
    unread = left;
    return true;
  }
  bool ReadAll() { return ReadAllBut({}); }
};

// What is read first: the container and resources of most tool files (a larger one is read on
// as far as its container needs); a file not much larger is read whole.
constexpr size_t kToolFileHead = size_t(16) << 10;

// Opens a tool file and reads its first bytes, refused before reading when the file is no plain
// file or larger than a tool file can be.
bool OpenToolFile(const std::string& path, ToolFile* f, struct stat* st, std::string* why) {
  f->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f->fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (::fstat(f->fd, st) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st->st_mode)) {
    *why = "not a regular file";
    return false;
  }
  if (uint64_t(st->st_size) > kMaxToolFileBytes) {
    *why = "larger than the " + std::to_string(kMaxToolFileBytes >> 20) + " MB a tool file may have (" +
           std::to_string(uint64_t(st->st_size) >> 20) + " MB)";
    return false;
  }
  f->size = size_t(st->st_size);
  if (!f->Allocate()) {
    *why = "out of memory";
    return false;
  }
  const size_t head = f->size <= 2 * kToolFileHead ? f->size : kToolFileHead;
  f->unread = {head, f->size};
  if (!f->ReadRange(0, head)) {
    *why = "cannot read";
    return false;
  }
  return true;
}

// The container of a tool file, its object located and its ELF magic checked; the object's body
// is left unread where the container does not need it.
bool ParseToolFile(ToolFile& f, dxne::Container& c, dxne::Error* error) {
  while (true) {
    *error = dxne::ReadContainer(f.Bytes(), c, true, false, f.unread);
    if (*error != dxne::Error::Unread) break;
    // With the object located, everything but its body is read; without (the parse stopped
    // before its locator), the part read so far is doubled.
    dxne::Span keep{std::min(f.unread.to, 2 * f.unread.from), f.unread.to};
    if (c.payload) keep = {uint64_t(c.payload->offset) + 4, uint64_t(c.payload->offset) + c.payload->length};
    if (!f.ReadAllBut(keep)) return false;
  }
  // The module keeps its resources' bytes: a resource inside the unread part (no packer puts one
  // there) has them read.
  for (const dxne::Resource& r : c.resources) {
    if (r.offset < f.unread.to && uint64_t(r.offset) + r.size > f.unread.from) return f.ReadAll();
  }
  return true;
}

// A module name that may become part of a file name: one to eight characters of the 8.3 set
// (letters, digits and _ - $ ~ ! # % & ' ( ) { } ^ @), so no folder separator, dot, NUL or
// control character can reach the cache's path.
bool IsModuleName(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u < 128) continue;
    if (!std::strchr("_-$~!#%&'(){}^@", c) || c == 0) return false;
  }
  return true;
}

// The name as the user may read it in a message: control characters and bytes above 126 as \xNN.
std::string Printable(const std::string& name) {
  std::string out;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127) {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    }
  }
  return out;
}

// The folder the modules' code is copied to: the cache, or, when that cannot be written (a
// read-only home), a private folder of this process that is removed at exit.
std::string CodeFolder(bool cacheFailed) {
  static std::string& fallback = *new std::string;
  if (!cacheFailed) return CacheDir();
  if (fallback.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dxhost-code-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) return {};
    fallback = name.data();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(CodeFolder(true), ec);
    });
  }
  return fallback;
}

// Eight bytes a step, seeded with `seed`.
uint64_t HashBytes(const uint8_t* p, size_t n, uint64_t seed) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n ^ seed;
  auto mix = [](uint64_t v) {
    v ^= v >> 32;
    v *= 0xD6E8FEB86659FD93ull;
    return v ^ (v >> 32);
  };
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ mix(w)) * 0x9FB21C651E98DF25ull;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, p, n);
  return mix(h ^ mix(tail ^ (uint64_t(n) << 56)));
}

// The identity of a whole tool file (an identical copy is the same module): its bytes around the
// object and the object's own hash, which stands for the object's bytes (checked when its
// cached copy was made), so a start never hashes the objects.
uint64_t FileIdentity(const uint8_t* bytes, size_t size, const dxne::Payload& p) {
  uint64_t h = HashBytes(bytes, p.offset, p.hash);
  size_t end = size_t(p.offset) + p.length;
  return HashBytes(bytes + end, size - end, h);
}

// The modification time a verified copy of an object carries: made from its hash, so a copy
// that has been written since (any write sets the time to now) no longer matches.
struct timespec CodeStamp(uint64_t hash) {
  struct timespec t;
  t.tv_sec = time_t(946684800 + (hash >> 36));  // from 2000 on, within 2^28 seconds
  t.tv_nsec = long((hash & 0xFFFFFFFFull) % 1000000000ull);
  return t;
}

// True when the copy at `path` is the object of this size and hash as it was written.
bool TrustedCode(const std::string& path, size_t size, uint64_t hash) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != size) return false;
  struct timespec want = CodeStamp(hash);
  return st.st_mtim.tv_sec == want.tv_sec && st.st_mtim.tv_nsec == want.tv_nsec;
}

bool StampCode(const std::string& path, uint64_t hash) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = CodeStamp(hash);
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0);
  out.resize(size_t(size));
  return bool(in.read(reinterpret_cast<char*>(out.data()), size));
}

bool SameBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::error_code ec;
  if (fs::file_size(path, ec) != size || ec) return false;
  std::vector<uint8_t> have;
  return ReadWhole(path, have) && have.size() == size && std::memcmp(have.data(), data, size) == 0;
}

std::vector<std::string>& MissingLibraries() {
  static auto* names = new std::vector<std::string>();
  return *names;
}

std::string WithExtension(std::string name) {
  if (name.find('.') == std::string::npos) name += ".dll";
  return Lower(name);
}

// The path LoadLibrary opens: a name with a folder as it stands, a bare name through the
// current directory and then the search folders. ".dll" is added to a name without extension.
std::string LocateLibrary(State& s, const std::string& given) {
  std::string name = given;
  std::replace(name.begin(), name.end(), '\\', '/');
  std::string base = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
  if (base.find('.') == std::string::npos) name += ".dll";
  const auto& missing = MissingLibraries();
  if (name.find('/') == std::string::npos &&
      std::find(missing.begin(), missing.end(), WithExtension(name)) != missing.end()) {
    return {};
  }
  if (name.find('/') != std::string::npos || (name.size() > 1 && name[1] == ':')) {
    std::string p = ResolveDosPath(name);
    std::error_code ec;
    return fs::is_regular_file(p, ec) ? p : std::string();
  }
  std::vector<std::string> folders = {"."};
  if (s.customSearch) {
    folders.insert(folders.end(), s.search.begin(), s.search.end());
  } else {
    folders.push_back(HomeDir());
    if (std::strlen(DX_TOOL_DIR) > 0) folders.push_back(DX_TOOL_DIR);
  }
  for (const std::string& f : folders) {
    std::string p = ResolveDosPath(detail::JoinPath(f, name));
    std::error_code ec;  // a folder that cannot be examined holds nothing to load
    if (fs::is_regular_file(p, ec)) return p;
  }
  return {};
}

void ReleaseResources(State& s, Module& m) {
  for (auto& [index, lr] : m.loaded) GlobalFree(lr.handle);
  m.loaded.clear();
  for (auto& [index, h] : m.resourceHandles) s.resources.erase(h);
  m.resourceHandles.clear();
}

void Unload(State& s, Module* m) {
  ReleaseResources(s, *m);
  void* dl = m->dl;
  s.modules.erase(std::remove_if(s.modules.begin(), s.modules.end(),
                                 [&](const std::unique_ptr<Module>& p) { return p.get() == m; }),
                  s.modules.end());
  if (dl) dlclose(dl);
}

HINSTANCE Failed(State& s, HINSTANCE code, std::string message) {
  s.lastError = std::move(message);
  return code;
}

}  // namespace

namespace detail {

HINSTANCE InstanceOfAddress(const void* address) {
  Dl_info info;
  if (!address || !dladdr(address, &info)) return 0;
  State& s = S();
  std::lock_guard lock(s.mutex);
  for (auto& m : s.modules) {
    if (m->base == reinterpret_cast<uintptr_t>(info.dli_fbase)) return m->instance;
  }
  return 0;
}

std::string DescribeAddress(const void* address) {
  Dl_info info;
  if (!dladdr(address, &info)) return "?";
  std::string object = info.dli_fname ? fs::path(info.dli_fname).filename().string() : "?";
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    for (auto& m : s.modules) {
      if (m->base == reinterpret_cast<uintptr_t>(info.dli_fbase)) object = m->container.moduleName;
    }
  }
  std::ostringstream out;
  out << object << "!";
  if (info.dli_sname) {
    out << info.dli_sname << "+0x" << std::hex
        << (reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_saddr));
  } else {
    out << "0x" << std::hex
        << (reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase));
  }
  return out.str();
}

void ForgetLoadedResources() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  for (auto& m : s.modules) m->loaded.clear();
}

}  // namespace detail

void SetLibrarySearchPath(std::vector<std::string> folders) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.customSearch = true;
  s.search = std::move(folders);
}

std::vector<ModuleInfo> LoadedModules() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::vector<ModuleInfo> out;
  for (auto& m : s.modules)
    out.push_back({m->instance, m->container.moduleName, m->path, m->codePath, m->usage});
  return out;
}

std::string LastLoadLibraryError() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.lastError;
}

std::span<const uint8_t> ResourceBytes(HINSTANCE instance, LPCSTR type, LPCSTR name) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Module* m = FindModule(s, instance);
  if (!m) return {};
  const dxne::Resource* r = Lookup(*m, type, name, nullptr);
  if (!r) return {};
  return std::span<const uint8_t>(m->image.data() + r->offset, r->size);
}

void SetLibraryMissing(std::string_view fileName, bool missing) {
  auto& names = MissingLibraries();
  const std::string name = WithExtension(std::string(fileName));
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
  if (missing) names.push_back(name);
}

}  // namespace dxwin

using namespace dxwin;

extern "C" {

HINSTANCE WINAPI LoadLibrary(LPCSTR path) {
  State& s = S();
  std::unique_lock lock(s.mutex);
  if (!path || !*path) return Failed(s, 2, "no file name");
  std::string file = LocateLibrary(s, path);
  if (file.empty()) return Failed(s, 2, std::string(path) + ": file not found");
  ToolFile tool;
  struct stat st;
  std::string why;
  if (!OpenToolFile(file, &tool, &st, &why)) return Failed(s, 2, file + ": " + why);
  const size_t size = tool.size;
  const std::span<const uint8_t> bytes = tool.Bytes();
  dxne::Container c;
  dxne::Error parsed = dxne::Error::None;
  if (!ParseToolFile(tool, c, &parsed)) return Failed(s, 2, file + ": cannot read");
  if (parsed != dxne::Error::None) return Failed(s, 11, file + ": " + dxne::ErrorText(parsed));
  if (!IsModuleName(c.moduleName))
    return Failed(s, 11, file + ": not a tool file (the module name \"" + Printable(c.moduleName) +
                             "\" is not an 8.3 name)");
  std::string moduleName = Lower(c.moduleName);
  for (auto& m : s.modules) {
    if (!dxne::EqualsIgnoreCase(m->container.moduleName, moduleName)) continue;
    // The same file, or a copy of it (a disabled twin), is the module already loaded; any other
    // file under that name would silently get the first one's code.
    bool same = (m->device == st.st_dev && m->inode == st.st_ino) ||
                (m->fileSize == size && m->fileHash == FileIdentity(bytes.data(), size, *c.payload));
    if (!same)
      return Failed(s, 11, file + ": module name \"" + moduleName + "\" is already that of " + m->path +
                               ", a different file");
    ++m->usage;
    return m->instance;
  }

  // The code goes to the cache once per distinct object; the file's object is verified by its
  // hash only when no stamped copy of it is there.
  const dxne::Payload& p = *c.payload;
  const uint8_t* code = bytes.data() + p.offset;
  std::string codePath;
  bool verified = false;
  for (bool cacheFailed : {false, true}) {
    std::string folder = CodeFolder(cacheFailed);
    if (folder.empty()) continue;
    codePath = detail::JoinPath(folder, moduleName + "-" + Hex64(p.hash) + ".so");
    if (TrustedCode(codePath, p.length, p.hash)) break;
    if (!verified && !tool.ReadAll()) return Failed(s, 2, file + ": cannot read");
    if (!verified && dxne::Fnv1a64(code, p.length) != p.hash)
      return Failed(s, 11, file + ": " + dxne::ErrorText(dxne::Error::BadPayload));
    verified = true;
    if (SameBytes(codePath, code, p.length) ||
        detail::WriteFileAtomically(codePath, std::string_view(reinterpret_cast<const char*>(code), p.length))) {
      StampCode(codePath, p.hash);  // without its stamp the copy is merely verified again next time
      break;
    }
    if (cacheFailed) return Failed(s, 8, codePath + ": cannot write the module's code");
  }

#ifdef DX_KEEP_CODE_MAPPED
  void* dl = dlopen(codePath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
#else
  void* dl = dlopen(codePath.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  if (!dl) {
    const char* why = dlerror();
    return Failed(s, 11, file + ": " + (why ? why : "cannot load the module's code"));
  }

  auto m = std::make_unique<Module>();
  m->instance = NewInstance(s);
  m->path = fs::absolute(file).lexically_normal().string();
  m->device = st.st_dev;
  m->inode = st.st_ino;
  m->fileSize = size;
  m->fileHash = FileIdentity(bytes.data(), size, p);
  m->codePath = codePath;
  m->container = std::move(c);
  m->dl = dl;
  m->usage = 1;
  link_map* map = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map) m->base = map->l_addr;
  uint64_t keep = 0;
  for (const dxne::Resource& r : m->container.resources) keep = std::max<uint64_t>(keep, uint64_t(r.offset) + r.size);
  m->image.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min<uint64_t>(keep, size)));
  HINSTANCE instance = m->instance;
  s.modules.push_back(std::move(m));

  // LibMain runs without the lock: it may load strings, allocate or load other libraries.
  using LibMainFn = int (*)(HINSTANCE, WORD, WORD, LPSTR);
  auto libMain = reinterpret_cast<LibMainFn>(dlsym(dl, "LibMain"));
  if (libMain) {
    lock.unlock();
    char noCommandLine[1] = {0};
    int ok = libMain(instance, 0, 0, noCommandLine);
    lock.lock();
    if (!ok) {
      if (Module* mod = FindModule(s, instance)) Unload(s, mod);
      return Failed(s, 20, file + ": LibMain failed");
    }
  }
  return instance;
}

void WINAPI FreeLibrary(HINSTANCE instance) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Module* m = FindModule(s, instance);
  if (!m) return;
  if (--m->usage > 0) return;
  Unload(s, m);
}

FARPROC WINAPI GetProcAddress(HINSTANCE instance, LPCSTR name) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Module* m = FindModule(s, instance);
  if (!m || !name) return nullptr;
  uint16_t ordinal = 0;
  if (IS_INTRESOURCE(name)) {
    ordinal = LOWORD(name);
    const auto& ords = m->container.entryOrdinals;
    if (!std::binary_search(ords.begin(), ords.end(), ordinal)) return nullptr;
  } else {
    ordinal = dxne::OrdinalOfName(m->container, name);
  }
  if (ordinal == 0) return nullptr;
  std::string symbol = dxne::NameOfOrdinal(m->container, ordinal);
  if (symbol.empty()) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(m->dl, symbol.c_str()));
}

HMODULE WINAPI GetModuleHandle(LPCSTR moduleName) {
  if (!moduleName) return 0;
  std::string name = moduleName;
  std::replace(name.begin(), name.end(), '\\', '/');
  name = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  State& s = S();
  std::lock_guard lock(s.mutex);
  for (auto& m : s.modules) {
    if (dxne::EqualsIgnoreCase(m->container.moduleName, name)) return m->instance;
  }
  return 0;
}

int WINAPI GetModuleUsage(HINSTANCE instance) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Module* m = FindModule(s, instance);
  return m ? m->usage : 0;
}

int WINAPI GetModuleFileName(HINSTANCE instance, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  State& s = S();
  std::lock_guard lock(s.mutex);
  Module* m = FindModule(s, instance);
  if (!m) {
    buffer[0] = 0;
    return 0;
  }
  int n = int(std::min<size_t>(m->path.size(), size_t(size - 1)));
  std::memcpy(buffer, m->path.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

HRSRC WINAPI FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Module* m = FindModule(s, instance);
  if (!m) return 0;
  size_t index = 0;
  if (!Lookup(*m, type, name, &index)) return 0;
  return HandleFor(s, *m, index);
}

DWORD WINAPI SizeofResource(HINSTANCE instance, HRSRC resource) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.resources.find(resource);
  if (it == s.resources.end() || it->second.first != instance) return 0;
  Module* m = FindModule(s, instance);
  return m ? m->container.resources[it->second.second].size : 0;
}

HGLOBAL WINAPI LoadResource(HINSTANCE instance, HRSRC resource) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.resources.find(resource);
  if (it == s.resources.end() || it->second.first != instance) return 0;
  Module* m = FindModule(s, instance);
  if (!m) return 0;
  size_t index = it->second.second;
  LoadedResource& lr = m->loaded[index];
  if (lr.handle != 0 && IsLiveGlobal(lr.handle)) {
    ++lr.count;
    return lr.handle;
  }
  const dxne::Resource& r = m->container.resources[index];
  HGLOBAL h = detail::AllocUncounted(GMEM_MOVEABLE, r.size, "LoadResource", instance);
  if (!h) {
    m->loaded.erase(index);
    return 0;
  }
  void* p = GlobalLock(h);
  std::memcpy(p, m->image.data() + r.offset, r.size);
  GlobalUnlock(h);
  lr.handle = h;
  lr.count = 1;
  return h;
}

void* WINAPI LockResource(HGLOBAL resource) { return GlobalLock(resource); }

BOOL WINAPI FreeResource(HGLOBAL resource) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  for (auto& m : s.modules) {
    for (auto it = m->loaded.begin(); it != m->loaded.end(); ++it) {
      if (it->second.handle != resource) continue;
      if (--it->second.count <= 0) {
        GlobalFree(resource);
        m->loaded.erase(it);
      }
      return FALSE;
    }
  }
  return TRUE;
}

int WINAPI LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (id > 0xFFFF) return 0;
  std::span<const uint8_t> block =
      ResourceBytes(instance, MAKEINTRESOURCE(6), MAKEINTRESOURCE(id / 16 + 1));
  size_t at = 0;
  for (UINT i = 0; i < id % 16; ++i) {
    if (at >= block.size()) return 0;
    at += 1 + block[at];
  }
  if (at >= block.size()) return 0;
  size_t length = block[at];
  size_t available = std::min(length, block.size() - at - 1);
  size_t n = std::min(available, size_t(size - 1));
  std::memcpy(buffer, block.data() + at + 1, n);
  buffer[n] = 0;
  return int(n);
}

}  // extern "C"
