// DOS-style files over one table of handles. Handles run from 5 up to 32767 (they fit the
// 16-bit fields records keep them in) and then wrap, skipping open ones, so a closed handle is
// not issued again until some thirty thousand opens later: a stale or second close finds no
// entry and answers HFILE_ERROR instead of closing somebody else's file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dxwin/file_writer.h"
#include "dxwin/kernel_hooks.h"
#include "internal.h"

namespace dxwin {
namespace {

namespace fs = std::filesystem;

constexpr HFILE kFirstHandle = 5;
constexpr HFILE kLastHandle = 32767;

struct Entry {
  int fd = -1;  // a created file's: read through Fd(), which writes the buffered bytes first
  std::string path;
  // A created file: written beside its target and renamed over it when it is closed
  // (dxwin/file_writer.h), so the user's old file survives a failed save.
  std::unique_ptr<FileReplacement> replacing;
  // An existing file opened for writing: the first write copies it beside itself and goes on in
  // the copy, which replaces the file when it is closed. Until then it is read in place.
  bool copyOnWrite = false;
};

// The first write to a file opened for writing: from here on the entry works on a copy that
// replaces the file when it is closed, so a failed save leaves the file as it was. False (the
// reason kept for TakeWriteFailures) when the file may not be written or cannot be copied.
// The descriptor to read, seek or truncate through: a created file's buffered writes reach it
// first, so what is read back is what was written.
int Fd(Entry& e) { return e.replacing ? e.replacing->fd() : e.fd; }

bool StartReplacing(Entry& e) {
  if (!e.copyOnWrite) return true;
  auto replacing = std::make_unique<FileReplacement>();
  std::string why;
  if (!replacing->Open(e.path, &why)) {
    NoteWriteFailure(why);
    return false;
  }
  int source = open(e.path.c_str(), O_RDONLY | O_CLOEXEC);
  off_t at = lseek(e.fd, 0, SEEK_CUR);
  if (source < 0 || at < 0) {
    if (source >= 0) close(source);
    NoteWriteFailure("cannot write " + ShownPath(e.path) + ": " + std::strerror(errno));
    return false;
  }
  char buffer[65536];
  ssize_t n;
  bool ok = true;
  while ((n = read(source, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || !replacing->Write(buffer, size_t(n))) {
      ok = false;
      break;
    }
  }
  close(source);
  if (!ok || lseek(replacing->fd(), at, SEEK_SET) < 0) {
    int error = errno;
    replacing->Abandon();
    NoteWriteFailure("cannot write " + ShownPath(e.path) + ": " + std::strerror(error ? error : EIO));
    return false;
  }
  close(e.fd);
  e.fd = replacing->fd();
  e.replacing = std::move(replacing);
  e.copyOnWrite = false;
  return true;
}

struct Table {
  std::mutex mutex;
  std::map<HFILE, Entry> open;
  HFILE next = kFirstHandle;
  // DeferFilesFor: the export's target, and the created files closed for it, oldest first.
  std::string deferTarget;
  std::vector<std::unique_ptr<FileReplacement>> deferred;
};

Table& T() {
  static Table* t = new Table;
  return *t;
}

int DosError(int err, const std::string& path) {
  switch (err) {
    case ENOENT: {
      fs::path parent = fs::path(path).parent_path();
      std::error_code ec;
      return parent.empty() || fs::is_directory(parent, ec) ? 2 : 3;
    }
    case ENOTDIR: case ENAMETOOLONG: return 3;
    case EMFILE: case ENFILE: return 4;
    default: return 5;
  }
}

bool EqualsFolded(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The entry of `dir` whose name matches `name` ignoring case; the smallest such name when
// several do, so the choice does not depend on directory order.
std::string MatchInDir(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (EqualsFolded(n, name) && (best.empty() || n < best)) best = n;
  }
  closedir(d);
  return best;
}

Entry* Find(Table& t, HFILE h) {
  auto it = t.open.find(h);
  return it == t.open.end() ? nullptr : &it->second;
}

// The current directory of DosSetCurrentDir; empty until one is set, so relative names keep
// resolving against the process's working directory.
std::mutex& CurrentDirMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::string& CurrentDirValue() {
  static std::string* dir = new std::string;
  return *dir;
}

// A relative DOS or Linux name joined to the current directory (when one was set).
std::string InCurrentDir(std::string_view given) {
  std::string path(given);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') path.erase(0, 2);
  if (path.empty() || path[0] == '/') return path;
  std::lock_guard lock(CurrentDirMutex());
  const std::string& dir = CurrentDirValue();
  if (dir.empty()) return path;
  return dir.back() == '/' ? dir + path : dir + "/" + path;
}

}  // namespace

std::string CurrentDir() {
  {
    std::lock_guard lock(CurrentDirMutex());
    if (!CurrentDirValue().empty()) return CurrentDirValue();
  }
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? std::string() : cwd.string();
}

bool SetCurrentDir(std::string_view path) {
  std::string resolved = ResolveDosPath(InCurrentDir(path));
  std::error_code ec;
  if (resolved.empty() || !fs::is_directory(resolved, ec)) return false;
  fs::path absolute = fs::absolute(resolved, ec).lexically_normal();
  if (ec) return false;
  std::string text = absolute.string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  std::lock_guard lock(CurrentDirMutex());
  CurrentDirValue() = text;
  return true;
}

void ResetCurrentDir() {
  std::lock_guard lock(CurrentDirMutex());
  CurrentDirValue().clear();
}

std::string ResolveDosPath(std::string_view given) {
  std::string path(given);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') path.erase(0, 2);
  if (path.empty()) return path;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return path;
  bool absolute = path[0] == '/';
  std::string resolved = absolute ? "/" : "";
  size_t pos = absolute ? 1 : 0;
  bool matching = true;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    pos = slash == std::string::npos ? path.size() + 1 : slash + 1;
    if (part.empty()) continue;
    std::string next = part;
    if (matching && part != "." && part != "..") {
      std::string candidate = resolved + part;
      if (lstat(candidate.c_str(), &st) != 0) {
        std::string match = MatchInDir(resolved.empty() ? "." : resolved, part);
        if (match.empty()) matching = false;
        else next = match;
      }
    }
    resolved += next;
    if (pos <= path.size()) resolved += "/";
  }
  return resolved;
}

namespace {

// The DOS error of a refused or failed replacement, from its message.
int RefusalError(const std::string& why) {
  return why.find("no such folder") != std::string::npos ? 3 : 5;
}

HFILE Issue(Table& t, Entry entry) {
  HFILE h;
  do {
    h = t.next;
    t.next = t.next >= kLastHandle ? kFirstHandle : t.next + 1;
  } while (t.open.count(h));
  t.open[h] = std::move(entry);
  return h;
}

}  // namespace

HFILE FileOpen(std::string_view path, FileMode mode, bool create, int* dosError) {
  std::string resolved = ResolveDosPath(InCurrentDir(path));
  std::string target;
  if (!create && !resolved.empty()) WriteRefusal(resolved, &target);
  int flags = O_CLOEXEC;
  if (mode == FileMode::Read) flags |= O_RDONLY;
  else if (mode == FileMode::Write) flags |= O_WRONLY;
  else flags |= O_RDWR;
  Table& t = T();
  std::lock_guard lock(t.mutex);
  if (t.open.size() >= size_t(kLastHandle - kFirstHandle)) {
    if (dosError) *dosError = 4;
    return HFILE_ERROR;
  }
  if (resolved.empty()) {
    if (dosError) *dosError = 2;
    return HFILE_ERROR;
  }
  if (create) {
    auto replacing = std::make_unique<FileReplacement>();
    std::string why;
    if (!replacing->Open(resolved, &why)) {
      NoteWriteFailure(why);
      if (dosError) *dosError = RefusalError(why);
      return HFILE_ERROR;
    }
    Entry e;
    e.fd = replacing->fd();
    e.path = resolved;
    e.replacing = std::move(replacing);
    if (dosError) *dosError = 0;
    return Issue(t, std::move(e));
  }
  // While an export runs, its target opened by name is the file the export made for it (the
  // last one closed for it): a tool that wrote the file again by name reads and changes what
  // will be put in place, never the user's old file.
  // A target whose file was deleted (or is not made yet) is not there: the user's old file is not
  // the export's.
  // So is every other file the export created and closed (a file it writes beside its target):
  // the file it made, which goes in place with the target or not at all.
  std::string exportFile;
  if (!target.empty() && !t.deferTarget.empty()) {
    for (auto it = t.deferred.rbegin(); it != t.deferred.rend() && exportFile.empty(); ++it)
      if ((*it)->target() == target) exportFile = (*it)->temp();
    for (auto& [h, e] : t.open) {
      if (exportFile.empty() && e.replacing && e.replacing->target() == target) {
        e.replacing->Flush();  // opened by name: it holds every byte written to it so far
        exportFile = e.replacing->temp();
      }
    }
  }
  const bool deferred = !exportFile.empty() || (!target.empty() && target == t.deferTarget);
  if (deferred && exportFile.empty()) {
    if (dosError) *dosError = 2;
    return HFILE_ERROR;
  }
  int fd = open(deferred ? exportFile.c_str() : resolved.c_str(), flags, 0644);
  if (fd < 0) {
    if (dosError) *dosError = DosError(errno, resolved);
    return HFILE_ERROR;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    if (dosError) *dosError = 5;
    return HFILE_ERROR;
  }
  if (dosError) *dosError = 0;
  Entry e;
  e.fd = fd;
  e.path = resolved;
  e.copyOnWrite = !deferred && mode != FileMode::Read && S_ISREG(st.st_mode);
  return Issue(t, std::move(e));
}

int FileClose(HFILE file) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Entry* e = Find(t, file);
  if (!e) return HFILE_ERROR;
  std::unique_ptr<FileReplacement> replacing = std::move(e->replacing);
  if (!replacing) close(e->fd);
  t.open.erase(file);
  if (!replacing) return 0;
  if (!t.deferTarget.empty()) {
    replacing->Flush();  // a failure stays with it: putting it in place fails
    t.deferred.push_back(std::move(replacing));
    return 0;
  }
  std::string why;
  if (replacing->Commit(&why)) return 0;
  NoteWriteFailure(why);
  return HFILE_ERROR;
}

int FileAbandon(HFILE file) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Entry* e = Find(t, file);
  if (!e) return HFILE_ERROR;
  if (e->replacing) e->replacing->Abandon();
  else close(e->fd);
  t.open.erase(file);
  return 0;
}

int FileCloseKeepingWritten(HFILE file) {
  {
    Table& t = T();
    std::lock_guard lock(t.mutex);
    if (Entry* e = Find(t, file); e && e->replacing) e->replacing->ClearFailure();
  }
  return FileClose(file);
}

void FileMarkFailed(HFILE file) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  if (Entry* e = Find(t, file); e && e->replacing) e->replacing->MarkFailed();
}

int64_t FileRead(HFILE file, void* buffer, uint64_t count) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Entry* e = Find(t, file);
  if (!e || (!buffer && count)) return -1;
  uint64_t done = 0;
  while (done < count) {
    ssize_t n = read(Fd(*e), static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += uint64_t(n);
  }
  return int64_t(done);
}

int64_t FileWrite(HFILE file, const void* buffer, uint64_t count) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Entry* e = Find(t, file);
  if (!e || (!buffer && count)) return -1;
  if (count > 0 && !StartReplacing(*e)) return -1;
  if (e->replacing) return e->replacing->Write(buffer, count) ? int64_t(count) : -1;
  uint64_t done = 0;
  while (done < count) {
    ssize_t n = write(e->fd, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += uint64_t(n);
  }
  return int64_t(done);
}

int64_t FileSeek(HFILE file, int64_t offset, int origin) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Entry* e = Find(t, file);
  if (!e || origin < 0 || origin > 2) return -1;
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // Asking where the file stands writes nothing out (a writer that asks after every record).
  if (origin == 1 && offset == 0 && e->replacing) return int64_t(e->replacing->Position());
  off_t r = lseek(Fd(*e), off_t(offset), kWhence[origin]);
  return r < 0 ? -1 : int64_t(r);
}

bool IsOpenFile(HFILE file) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  return Find(t, file) != nullptr;
}

std::string FilePath(HFILE file) {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  Entry* e = Find(t, file);
  return e ? e->path : std::string();
}

std::vector<OpenFileInfo> OpenFiles() {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  std::vector<OpenFileInfo> out;
  for (auto& [h, e] : t.open) out.push_back({h, e.path});
  return out;
}

void DeferFilesFor(const std::string& target) {
  std::string resolved;
  if (!target.empty()) WriteRefusal(target, &resolved);
  Table& t = T();
  std::lock_guard lock(t.mutex);
  t.deferTarget = resolved;
  t.deferred.clear();
}

bool DropDeferredFilesFor(const std::string& path) {
  std::string target;
  WriteRefusal(path, &target);
  std::vector<std::unique_ptr<FileReplacement>> files;
  Table& t = T();
  std::lock_guard lock(t.mutex);
  if (target.empty() || t.deferTarget.empty()) return false;
  for (auto it = t.deferred.begin(); it != t.deferred.end();) {
    if ((*it)->target() == target) {
      files.push_back(std::move(*it));
      it = t.deferred.erase(it);
    } else {
      ++it;
    }
  }
  return target == t.deferTarget;  // the replacements abandon themselves as they go
}

bool FinishDeferredFiles(bool keep, std::string* error) {
  std::vector<std::unique_ptr<FileReplacement>> files;
  {
    Table& t = T();
    std::lock_guard lock(t.mutex);
    files = std::move(t.deferred);
    t.deferred.clear();
    t.deferTarget.clear();
  }
  if (!keep || files.empty()) return true;  // the replacements abandon themselves as they go
  // The last file closed for each target goes in place, in the order they were closed.
  bool ok = true;
  for (size_t i = 0; i < files.size(); ++i) {
    bool last = true;
    for (size_t j = i + 1; j < files.size() && last; ++j) last = files[j]->target() != files[i]->target();
    if (!last) continue;
    std::string why;
    if (!files[i]->Commit(&why)) {
      if (ok && error) *error = why;
      ok = false;
    }
  }
  return ok;
}

void ResetFileTable() {
  Table& t = T();
  std::lock_guard lock(t.mutex);
  // A created file still open is abandoned: what it would have replaced stays as it was.
  for (auto& [h, e] : t.open) {
    if (e.replacing) e.replacing->Abandon();
    else close(e.fd);
  }
  t.open.clear();
  t.deferred.clear();
  t.deferTarget.clear();
}

}  // namespace dxwin

using namespace dxwin;

namespace {

FileMode ModeOf(int mode) {
  switch (mode & 3) {
    case OF_WRITE: return FileMode::Write;
    case OF_READWRITE: return FileMode::ReadWrite;
    default: return FileMode::Read;
  }
}

bool HasFolder(const std::string& name) {
  return name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
         (name.size() > 1 && name[1] == ':');
}

// The host's temporary folder, made on first use and removed at exit.
std::string TempFolder() {
  static std::string& folder = *new std::string;
  if (folder.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dxhost-temp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) return {};
    folder = name.data();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(TempFolder(), ec);
    });
  }
  return folder;
}

}  // namespace

extern "C" {

UINT WINAPI GetTempFileName(BYTE, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
  if (!tempFileName) return 0;
  tempFileName[0] = 0;
  const std::string folder = TempFolder();
  std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
  if (folder.empty() || folder.size() + 1 + pre.size() + 8 >= 144 || HasControlCharacter(pre) ||
      pre.find('/') != std::string::npos || pre.find('\\') != std::string::npos)
    return 0;
  auto nameOf = [&](unsigned n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", n & 0xFFFF);
    return folder + "/" + pre + digits + ".TMP";
  };
  if (unique != 0) {
    const std::string path = nameOf(unique);
    std::memcpy(tempFileName, path.c_str(), path.size() + 1);
    return unique & 0xFFFF;
  }
  static unsigned next = 1;
  for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
    const unsigned n = next;
    next = next % 0xFFFF + 1;
    const std::string path = nameOf(n);
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return 0;
    }
    close(fd);
    std::memcpy(tempFileName, path.c_str(), path.size() + 1);
    return n;
  }
  return 0;
}

HFILE WINAPI OpenFile(LPCSTR fileName, OFSTRUCT* info, UINT style) {
  OFSTRUCT scratch;
  if (!info) info = &scratch;
  std::string name = (style & OF_REOPEN) ? std::string(info->szPathName, strnlen(info->szPathName, OFS_MAXPATHNAME))
                                         : std::string(fileName ? fileName : "");
  info->cBytes = BYTE(std::min<size_t>(sizeof(OFSTRUCT), 255));
  info->fFixedDisk = 1;
  info->nErrCode = 0;
  if (name.empty()) {
    info->nErrCode = 2;
    return HFILE_ERROR;
  }
  // Without a folder, an existing file is looked for in the current directory and then in the
  // Windows directory; a new file goes to the current directory.
  std::string path = ResolveDosPath(InCurrentDir(name));
  if (!HasFolder(name) && !(style & OF_CREATE)) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      std::string inWindows = ResolveDosPath(detail::JoinPath(HomeDir(), name));
      if (fs::exists(inWindows, ec)) path = inWindows;
    }
  }
  std::string full = fs::absolute(path).lexically_normal().string();
  if (full.size() >= OFS_MAXPATHNAME) {
    info->nErrCode = 3;
    return HFILE_ERROR;
  }
  std::memcpy(info->szPathName, full.c_str(), full.size() + 1);
  if (style & OF_PARSE) return 0;
  if (style & OF_DELETE) {
    // The target of a running export deleted by name: the files made for it go, and the user's
    // old file stays as it was (the export fails).
    if (DropDeferredFilesFor(full)) return 1;
    if (unlink(full.c_str()) == 0) return 1;
    info->nErrCode = UINT(errno == ENOENT ? 2 : 5);
    return HFILE_ERROR;
  }
  int error = 0;
  HFILE h = FileOpen(full, (style & OF_CREATE) ? FileMode::ReadWrite : ModeOf(int(style)),
                     (style & OF_CREATE) != 0, &error);
  if (h == HFILE_ERROR) {
    info->nErrCode = UINT(error);
    return HFILE_ERROR;
  }
  if (style & OF_EXIST) FileClose(h);
  return h;
}

HFILE WINAPI _lopen(LPCSTR path, int mode) {
  if (!path) return HFILE_ERROR;
  return FileOpen(path, ModeOf(mode), false);
}

int WINAPI DosGetCurrentDir(LPSTR buffer, int size) {
  std::string dir = CurrentDir();
  if (!buffer || dir.empty() || size <= int(dir.size())) return 0;
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return int(dir.size());
}

BOOL WINAPI DosSetCurrentDir(LPCSTR path) { return path && SetCurrentDir(path) ? TRUE : FALSE; }

HFILE WINAPI _lcreat(LPCSTR path, int attributes) {
  if (!path) return HFILE_ERROR;
  return FileOpen(path, FileMode::ReadWrite, true);
}

HFILE WINAPI _lclose(HFILE file) { return FileClose(file) == 0 ? 0 : HFILE_ERROR; }

UINT WINAPI _lread(HFILE file, void* buffer, UINT count) {
  int64_t n = FileRead(file, buffer, count);
  return n < 0 ? UINT(HFILE_ERROR) : UINT(n);
}

UINT WINAPI _lwrite(HFILE file, const void* buffer, UINT count) {
  if (count == 0) {
    // DOS: a write of no bytes moves the end of the file to the current position.
    int64_t at = FileSeek(file, 0, 1);
    if (at < 0) return UINT(HFILE_ERROR);
    Table& t = T();
    std::lock_guard lock(t.mutex);
    Entry* e = Find(t, file);
    if (!e || !StartReplacing(*e) || ftruncate(Fd(*e), off_t(at)) != 0) return UINT(HFILE_ERROR);
    return 0;
  }
  int64_t n = FileWrite(file, buffer, count);
  return n < 0 ? UINT(HFILE_ERROR) : UINT(n);
}

LONG WINAPI _llseek(HFILE file, LONG offset, int origin) {
  int64_t r = FileSeek(file, offset, origin);
  return r < 0 || r > INT32_MAX ? LONG(HFILE_ERROR) : LONG(r);
}

LONG WINAPI _hread(HFILE file, void* buffer, LONG count) {
  if (count < 0) return HFILE_ERROR;
  int64_t n = FileRead(file, buffer, uint64_t(count));
  return n < 0 ? LONG(HFILE_ERROR) : LONG(n);
}

LONG WINAPI _hwrite(HFILE file, const void* buffer, LONG count) {
  if (count < 0) return HFILE_ERROR;
  if (count == 0) return LONG(_lwrite(file, buffer, 0));
  int64_t n = FileWrite(file, buffer, uint64_t(count));
  return n < 0 ? LONG(HFILE_ERROR) : LONG(n);
}

}  // extern "C"
