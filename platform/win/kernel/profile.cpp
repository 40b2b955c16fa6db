// Profile strings over real INI files: WIN.INI in the home folder and private files by name.
// A file is read once and kept while it stays the same file (checked on every call), so an edit
// by another program (or a test) is seen at once without reading it again on every call, and
// written whole through the replacing writer, so an interrupted write never leaves half a file.
// A profile over 1 MB reads as empty and is never written over. Lines the calls do not touch (comments, other sections) are kept as they
// were. Section and key names ignore case, as on Windows.
//
// A write is read-modify-rename; two processes doing that at once would each write back the
// file without the other's key. Writers therefore hold an exclusive lock on the file's folder
// (flock on the folder itself: no lock file is left beside the profile) from the read to the
// rename. Readers need no lock: the rename replaces the whole file at once.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "internal.h"

namespace dxwin {
namespace {

std::mutex& ProfileMutex() {
  static std::mutex m;
  return m;
}

// Holds the writers' lock on the folder of `path` for its lifetime. A folder that cannot be
// opened gives no lock; the write then fails on its own.
class FolderLock {
 public:
  explicit FolderLock(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool Same(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// A profile larger than this is refused: it reads as empty and is never written over (a write
// would keep only what was read). Profiles are small files of settings.
constexpr off_t kMaxProfileBytes = 1 << 20;

// A profile is read once and kept while the file stays the same (device, inode, size and time
// of change, checked on every call): an edit by another program is still seen at once, and a
// write of ours replaces the kept lines with what it wrote.
struct Kept {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec changed = {};
  struct timespec readAt = {};  // when the lines were taken
  bool tooLarge = false;
  std::vector<std::string> lines;
};

std::map<std::string, Kept>& KeptProfiles() {
  static auto* kept = new std::map<std::string, Kept>;
  return *kept;
}

int64_t Nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The kept lines still are the file's. File times tick coarsely (a few milliseconds), so an edit
// in the same tick as the one the lines were read after would look unchanged: lines read within
// 50 ms of the file's last change are not trusted and the file is read again.
bool SameFile(const Kept& k, const struct stat& st) {
  return k.dev == st.st_dev && k.ino == st.st_ino && k.size == st.st_size &&
         k.changed.tv_sec == st.st_mtim.tv_sec && k.changed.tv_nsec == st.st_mtim.tv_nsec &&
         Nanoseconds(k.readAt) - Nanoseconds(k.changed) > 50000000;
}

void Remember(Kept& k, const struct stat& st) {
  k.dev = st.st_dev;
  k.ino = st.st_ino;
  k.size = st.st_size;
  k.changed = st.st_mtim;
  clock_gettime(CLOCK_REALTIME, &k.readAt);
}

// The lines of the profile at `path` (the caller holds ProfileMutex); `tooLarge` when it is
// past the limit.
const std::vector<std::string>& ReadLines(const std::string& path, bool* tooLarge = nullptr) {
  static const std::vector<std::string> kNone;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    KeptProfiles().erase(path);
    if (tooLarge) *tooLarge = false;
    return kNone;
  }
  Kept& k = KeptProfiles()[path];
  if (!SameFile(k, st)) {
    k = Kept{};
    Remember(k, st);
    if (st.st_size > kMaxProfileBytes) {
      k.tooLarge = true;
    } else {
      std::ifstream in(path, std::ios::binary);
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        k.lines.push_back(line);
      }
    }
  }
  if (tooLarge) *tooLarge = k.tooLarge;
  return k.lines;
}

// After a write of ours: `lines` are what the file holds now.
void Wrote(const std::string& path, std::vector<std::string> lines) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    KeptProfiles().erase(path);
    return;
  }
  Kept& k = KeptProfiles()[path];
  k = Kept{};
  Remember(k, st);
  k.lines = std::move(lines);
}

// The section name of a "[name]" line, or false.
bool SectionOf(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = Trim(t.substr(1, close - 1));
  return true;
}

// The key and value of a "key=value" line, or false (comments, blank lines).
bool KeyOf(const std::string& line, std::string& key, std::string& value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

std::string FileFor(LPCSTR fileName) {
  if (!fileName) return detail::JoinPath(HomeDir(), "WIN.INI");
  std::string name = fileName;
  bool hasFolder = name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
                   (name.size() > 1 && name[1] == ':');
  return ResolveDosPath(hasFolder ? name : detail::JoinPath(HomeDir(), name));
}

// Copies a list of zero-terminated names ending with a second zero; Windows answers size - 2
// when the list does not fit.
int CopyList(const std::vector<std::string>& items, LPSTR buffer, int size) {
  if (size < 2) {
    if (size == 1) buffer[0] = 0;
    return 0;
  }
  std::string all;
  for (const std::string& s : items) {
    all += s;
    all.push_back(0);
  }
  if (all.size() + 1 > size_t(size)) {
    std::memcpy(buffer, all.data(), size_t(size - 2));
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
  }
  std::memcpy(buffer, all.data(), all.size());
  buffer[all.size()] = 0;
  return int(all.size());
}

// Section and key names as the file holds them: without surrounding blanks, so that a name
// given with a trailing blank finds (and writes) the same line it reads back.
struct Names {
  std::string section, key;
  LPCSTR Section() const { return section.c_str(); }
  LPCSTR Key() const { return key.c_str(); }
};

int GetString(LPCSTR sectionName, LPCSTR keyName, LPCSTR defaultValue, LPSTR buffer, int size, LPCSTR file) {
  if (!buffer || size <= 0) return 0;
  Names given{sectionName ? Trim(sectionName) : "", keyName ? Trim(keyName) : ""};
  LPCSTR section = sectionName ? given.Section() : nullptr;
  LPCSTR key = keyName ? given.Key() : nullptr;
  std::lock_guard lock(ProfileMutex());
  const std::vector<std::string>& lines = ReadLines(FileFor(file));
  std::vector<std::string> names;
  std::string current, k, v;
  bool inSection = false;
  std::string found;
  bool has = false;
  for (const std::string& line : lines) {
    if (SectionOf(line, current)) {
      inSection = section && Same(current, section);
      if (!section) names.push_back(current);
      continue;
    }
    if (!inSection || !KeyOf(line, k, v)) continue;
    if (!key) {
      names.push_back(k);
    } else if (!has && Same(k, key)) {
      found = v;
      has = true;
    }
  }
  if (!section || !key) return CopyList(names, buffer, size);
  std::string value = has ? found : std::string(defaultValue ? defaultValue : "");
  size_t n = std::min(value.size(), size_t(size - 1));
  std::memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  return int(n);
}

BOOL WriteString(LPCSTR sectionName, LPCSTR keyName, LPCSTR value, LPCSTR file) {
  if (!sectionName) return FALSE;
  Names given{Trim(sectionName), keyName ? Trim(keyName) : ""};
  LPCSTR section = given.Section();
  LPCSTR key = keyName ? given.Key() : nullptr;
  std::lock_guard lock(ProfileMutex());
  std::string path = FileFor(file);
  FolderLock writers(path);
  bool tooLarge = false;
  const std::vector<std::string>& lines = ReadLines(path, &tooLarge);
  if (tooLarge) return FALSE;
  std::vector<std::string> out;
  std::string current, k, v;
  bool inSection = false, sawSection = false, done = false;
  size_t insertAt = std::string::npos;  // after the section's last key line
  for (const std::string& line : lines) {
    if (SectionOf(line, current)) {
      inSection = Same(current, section);
      if (inSection) {
        sawSection = true;
        if (!key) continue;  // deleting the section: drop its header
        out.push_back(line);
        insertAt = out.size();
        continue;
      }
      out.push_back(line);
      continue;
    }
    if (inSection) {
      if (!key) continue;  // and its lines
      if (KeyOf(line, k, v) && Same(k, key)) {
        if (!done && value) out.push_back(k + "=" + value);
        done = true;
        insertAt = out.size();
        continue;
      }
      out.push_back(line);
      if (!Trim(line).empty()) insertAt = out.size();
      continue;
    }
    out.push_back(line);
  }
  if (key && value && !done) {
    std::string entry = std::string(key) + "=" + value;
    if (sawSection) {
      out.insert(out.begin() + long(insertAt), entry);
    } else {
      if (!out.empty() && !Trim(out.back()).empty()) out.push_back("");
      out.push_back("[" + std::string(section) + "]");
      out.push_back(entry);
    }
  }
  std::string text;
  for (const std::string& line : out) text += line + "\n";
  if (!detail::WriteFileAtomically(path, text)) return FALSE;
  Wrote(path, std::move(out));
  return TRUE;
}

UINT GetInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file) {
  char buffer[64];
  const char kMissing[] = "\x01missing";
  GetString(section, key, kMissing, buffer, sizeof buffer, file);
  if (std::strcmp(buffer, kMissing) == 0) return UINT(defaultValue);
  // Leading digits count; a value that is not a number, or is negative, reads as 0.
  const char* p = buffer;
  while (*p == ' ' || *p == '\t') ++p;
  UINT v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + UINT(*p++ - '0');
  return v;
}

}  // namespace
}  // namespace dxwin

using namespace dxwin;

extern "C" {

int WINAPI GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size) {
  return GetString(section, key, defaultValue, buffer, size, nullptr);
}

BOOL WINAPI WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
  return WriteString(section, key, value, nullptr);
}

UINT WINAPI GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue) {
  return GetInt(section, key, defaultValue, nullptr);
}

int WINAPI GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                   int size, LPCSTR fileName) {
  if (!fileName) return 0;
  return GetString(section, key, defaultValue, buffer, size, fileName);
}

BOOL WINAPI WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!fileName) return FALSE;
  return WriteString(section, key, value, fileName);
}

UINT WINAPI GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName) {
  if (!fileName) return UINT(defaultValue);
  return GetInt(section, key, defaultValue, fileName);
}

}  // extern "C"
