// The C runtime's DOS directory search (_dos_findfirst, _dos_findnext) and rename, over Linux
// folders. Tools list folders by 8.3 names into 13-byte fields, so a search finds only names
// that fit: a longer name is never found. A search keeps its list of names in a table of this
// file; the caller's record names its entry.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "win/kernel.h"

namespace {

namespace fs = std::filesystem;

struct Found {
  std::string name;
  bool folder = false;
  uint32_t size = 0;
  uint16_t date = 0, time = 0;
};

struct Search {
  std::vector<Found> names;
  size_t next = 0;
};

struct Searches {
  std::mutex mutex;
  std::map<uint32_t, Search> open;
  uint32_t last = 0;
};

Searches& TheSearches() {
  static Searches* s = new Searches;
  return *s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A name DOS could hold: at most 8 characters, then at most one dot and 3 more.
bool IsShortName(const std::string& n) {
  if (n.empty() || n == "." || n == "..") return false;
  const size_t dot = n.find('.');
  if (dot == std::string::npos) return n.size() <= 8;
  return dot >= 1 && dot <= 8 && n.find('.', dot + 1) == std::string::npos && n.size() - dot - 1 <= 3;
}

// `*` any run of characters, `?` any one; both sides already in upper case.
bool Matches(const char* p, const char* n) {
  const char* star = nullptr;
  const char* after = nullptr;
  while (*n) {
    if (*p == '?' || *p == *n) {
      ++p;
      ++n;
    } else if (*p == '*') {
      star = p++;
      after = n;
    } else if (star) {
      p = star + 1;
      n = ++after;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // "*.*" finds names without an extension too, as DOS does.
  if (p[0] == '.' && p[1] == '*' && p[2] == 0) return true;
  return *p == 0;
}

void Stamp(time_t when, uint16_t* date, uint16_t* time) {
  tm local{};
  localtime_r(&when, &local);
  const int year = std::clamp(local.tm_year + 1900, 1980, 2107);
  *date = static_cast<uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  *time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

// The folder part of a DOS name as a Linux folder (relative to the current directory), and the
// name part.
void Split(const std::string& given, std::string* folder, std::string* name) {
  std::string path = given;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') path.erase(0, 2);
  const size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (dir.empty() || dir[0] != '/') {
    const std::string current = dxwin::CurrentDir();
    dir = current.empty() ? dir : current + "/" + dir;
  }
  *folder = dxwin::ResolveDosPath(dir.empty() ? "." : dir);
}

void Fill(const Found& f, find_t* out, uint32_t id) {
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->reserved, &id, sizeof id);
  out->attrib = static_cast<char>(f.folder ? _A_SUBDIR : _A_ARCH);
  out->wr_date = f.date;
  out->wr_time = f.time;
  out->size = f.size;
  std::memcpy(out->name, f.name.c_str(), std::min(f.name.size(), sizeof out->name - 1));
}

}  // namespace

extern "C" {

unsigned _dos_findfirst(const char* pattern, unsigned attributes, find_t* found) {
  if (!pattern || !found) return 2;
  std::string folder, name;
  Split(pattern, &folder, &name);
  const std::string want = Upper(name.empty() ? "*.*" : name);
  Search search;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (!IsShortName(n) || !Matches(want.c_str(), Upper(n).c_str())) continue;
    struct stat st;
    if (stat(it->path().c_str(), &st) != 0) continue;
    const bool folderEntry = S_ISDIR(st.st_mode);
    if (folderEntry ? !(attributes & _A_SUBDIR) : !S_ISREG(st.st_mode)) continue;
    Found f;
    f.name = n;
    f.folder = folderEntry;
    f.size = static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
    Stamp(st.st_mtime, &f.date, &f.time);
    search.names.push_back(f);
  }
  std::sort(search.names.begin(), search.names.end(), [](const Found& a, const Found& b) { return Upper(a.name) < Upper(b.name); });
  std::memset(found, 0, sizeof *found);
  if (search.names.empty()) return 2;
  Searches& all = TheSearches();
  std::lock_guard lock(all.mutex);
  const uint32_t id = ++all.last;
  search.next = 1;
  Fill(search.names[0], found, id);
  if (search.names.size() > 1) all.open[id] = std::move(search);
  return 0;
}

unsigned _dos_findnext(find_t* found) {
  if (!found) return 18;
  uint32_t id = 0;
  std::memcpy(&id, found->reserved, sizeof id);
  Searches& all = TheSearches();
  std::lock_guard lock(all.mutex);
  auto it = all.open.find(id);
  if (it == all.open.end()) return 18;
  Search& s = it->second;
  Fill(s.names[s.next++], found, id);
  // The search ends with its last name: nothing stays behind for a caller that stops there.
  if (s.next >= s.names.size()) all.open.erase(it);
  return 0;
}

int DosRename(const char* oldName, const char* newName) {
  if (!oldName || !newName || !*newName) return -1;
  std::string folder, name;
  Split(oldName, &folder, &name);
  std::string fromPath = folder + "/" + name;
  struct stat st;
  if (stat(fromPath.c_str(), &st) != 0) {
    // The name ignoring case within its folder.
    std::error_code ec;
    std::string match;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string n = it->path().filename().string();
      if (Upper(n) == Upper(name) && (match.empty() || n < match)) match = n;
    }
    if (match.empty()) return -1;
    fromPath = folder + "/" + match;
  }
  std::string toFolder, toName;
  Split(newName, &toFolder, &toName);
  const std::string toPath = toFolder + "/" + toName;
  if (lstat(toPath.c_str(), &st) == 0) return -1;
  // Another letter case of an existing name is that file, as DOS sees it.
  std::error_code ec;
  for (fs::directory_iterator it(toFolder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (Upper(it->path().filename().string()) == Upper(toName) && it->path().string() != fromPath) return -1;
  }
  return std::rename(fromPath.c_str(), toPath.c_str()) == 0 ? 0 : -1;
}

}  // extern "C"
