// The replacing writer (dxwin/file_writer.h).
#include "dxwin/file_writer.h"
#include "dxwin/injection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace dxwin {
namespace {

// FailFileWrite: the countdown to the write that fails, and how many have failed.
std::mutex g_injectMutex;
// Zero means that no failure is armed.
unsigned g_writeCountdown = 0;
uint64_t g_writeFailures = 0;

bool g_skipSyncs = false;

// Counts one write per call and fails exactly one: armed with 3, the first two calls answer false,
// the third answers true, and the countdown then rests at zero.
bool InjectedWriteFailure() {
  std::lock_guard lock(g_injectMutex);
  if (g_writeCountdown == 0 || --g_writeCountdown != 0) return false;
  ++g_writeFailures;
  return true;
}


// A file is known by device and inode rather than by path, so a hard link, a symbolic link or
// another spelling of the name is still recognised.
struct Protected {
  dev_t dev;
  ino_t ino;
  std::string role;
};

struct Registry {
  std::mutex mutex;
  std::vector<Protected> inputs;
  std::vector<std::string> failures;
};

// Allocated once and never deleted, so it can still be used while other static objects are being
// destroyed at exit.
Registry& R() {
  static Registry* r = new Registry;
  return *r;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened as
// a folder.
std::string Folder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ErrnoText(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: return "no such folder";
    case EACCES: case EPERM: return "access denied";
    case EROFS: return "the file system is read-only";
    case ENOSPC: return "the disk is full";
    case EFBIG: return "the file is larger than allowed";
    case EDQUOT: return "the disk quota is used up";
    default: return std::strerror(e);
  }
}

// The folder holding the target, synced so the rename itself survives a crash. A folder that
// cannot be opened for it (some file systems) is no failure: the rename has happened.
void SyncFolder(const std::string& file) {
  int fd = ::open(Folder(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (!g_skipSyncs) ::fsync(fd);
  ::close(fd);
}

}  // namespace

// Makes a path fit for a one-line message: a line break becomes the two characters \n, and byte
// 0x01 becomes \x01. Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable.
std::string ShownPath(std::string_view path) {
  std::string out;
  for (char c : path) {
    auto u = static_cast<unsigned char>(c);
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (u < 0x20 || u == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

bool HasControlCharacter(std::string_view path) {
  for (char c : path) {
    auto u = static_cast<unsigned char>(c);
    if ((u > 0 && u < 0x20) || u == 0x7f) return true;
  }
  return false;
}

// Answers an empty string when the path may be written, otherwise the whole message. Only on
// success is the target set, with a link already followed to the file it names.
std::string WriteRefusal(const std::string& path, std::string* target) {
  const std::string head = "cannot write " + ShownPath(path) + ": ";
  if (path.empty()) return "cannot write: no file name given";
  if (HasControlCharacter(path)) return head + "the name holds a control character";
  std::string resolved = path;
  struct stat lst;
  // The link is resolved here because the later rename would otherwise replace the link itself and
  // leave its file untouched.
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return head + "it is a link to a file that does not exist";
    resolved = real;
    std::free(real);
  }
  struct stat st;
  if (::stat(resolved.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return head + "it is a folder";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return head + "it is a device, not a file";
    if (!S_ISREG(st.st_mode)) return head + "it is not a plain file";
    // A file nobody may write is read-only for every writer, even one the system would let
    // through (root): replacing it by a rename would pass over its protection.
    if ((st.st_mode & 0222) == 0 || ::access(resolved.c_str(), W_OK) != 0) return head + "it is read-only";
    Registry& r = R();
    std::lock_guard lock(r.mutex);
    for (const Protected& p : r.inputs) {
      if (p.dev == st.st_dev && p.ino == st.st_ino) return head + "it is " + p.role + ", which this run reads";
    }
  } else if (errno != ENOENT) {
    return head + ErrnoText(errno);
  } else {
    struct stat dir;
    // The file does not exist yet, which is fine as long as its folder does.
    if (::stat(Folder(resolved).c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return head + "no such folder";
  }
  if (target) *target = resolved;
  return "";
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept { *this = std::move(other); }

// Drops this object's own unfinished replacement, then takes over the descriptor and the temporary
// file. The other object's descriptor and temporary name are cleared, so that abandoning it cannot
// close or delete what now belongs here.
FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  if (this == &other) return *this;
  Abandon();
  fd_ = std::exchange(other.fd_, -1);
  buffer_ = std::move(other.buffer_);
  other.buffer_.clear();
  failed_ = other.failed_;
  writeErrno_ = other.writeErrno_;
  mode_ = other.mode_;
  path_ = std::move(other.path_);
  target_ = std::move(other.target_);
  temp_ = std::move(other.temp_);
  other.temp_.clear();
  return *this;
}

// Creates the temporary file in the target's own folder, because a rename is atomic only within
// one file system. The target itself is not touched before Commit.
bool FileReplacement::Open(const std::string& path, std::string* error) {
  Abandon();
  failed_ = false;
  writeErrno_ = 0;
  path_ = path;
  std::string refusal = WriteRefusal(path, &target_);
  if (!refusal.empty()) {
    if (error) *error = refusal;
    return false;
  }
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0) {
    mode_ = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 a new
    // file gets mode 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode_ = 0666 & ~mask;
  }
  // ".XXXXXX-NAME": hidden, and ending with the target's own name, so its type is the target's.
  std::string name = Name(target_);
  // The prefix ".XXXXXX-" takes 8 characters, so a long name is cut to keep the whole within
  // NAME_MAX.
  if (name.size() > NAME_MAX - 8) name.resize(NAME_MAX - 8);
  std::string pattern = Folder(target_) + "/.XXXXXX-" + name;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  // The suffix length counts the dash as well as the name, so that mkstemps finds the six X
  // characters just before it.
  int fd = ::mkstemps(buffer.data(), static_cast<int>(name.size() + 1));
  if (fd < 0) {
    if (error) *error = "cannot write " + ShownPath(path) + ": " + ErrnoText(errno);
    return false;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  fd_ = fd;
  temp_ = buffer.data();
  return true;
}

void SkipSyncs(bool on) { g_skipSyncs = on; }

bool SyncsSkipped() { return g_skipSyncs; }

void FailFileWrite(unsigned k) {
  std::lock_guard lock(g_injectMutex);
  g_writeCountdown = k;
}

bool FileWriteFailurePending() {
  std::lock_guard lock(g_injectMutex);
  return g_writeCountdown != 0;
}

uint64_t FileWriteFailureCount() {
  std::lock_guard lock(g_injectMutex);
  return g_writeFailures;
}

// The system may take only part of the bytes, so the loop goes on from where it stopped and
// repeats an interrupted call. A write that takes nothing counts as a full disk, which also keeps
// the loop from running forever.
bool FileReplacement::WriteThrough(const char* p, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeErrno_ = n < 0 ? errno : ENOSPC;
      failed_ = true;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool FileReplacement::Flush() {
  if (buffer_.empty()) return true;
  if (fd_ < 0) {
    buffer_.clear();
    return false;
  }
  const bool ok = WriteThrough(buffer_.data(), buffer_.size());
  // Bytes that did not reach the file are lost with it: the replacement has failed.
  buffer_.clear();
  return ok;
}

// True may mean only that the bytes were buffered. A disk error can therefore surface at a later
// Write or at Commit, and failed_ keeps it until then.
bool FileReplacement::Write(const void* data, size_t size) {
  if (fd_ < 0) return false;
  if (size > 0 && InjectedWriteFailure()) {
    writeErrno_ = ENOSPC;
    failed_ = true;
    return false;
  }
  const char* p = static_cast<const char*>(data);
  if (buffer_.size() + size <= kBufferSize) {
    if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
    buffer_.insert(buffer_.end(), p, p + size);
    return true;
  }
  // A full buffer goes out first, so the file keeps the order of the writes; a write as large
  // as the buffer goes straight through.
  if (!Flush()) return false;
  if (size >= kBufferSize) return WriteThrough(p, size);
  buffer_.reserve(kBufferSize);
  buffer_.insert(buffer_.end(), p, p + size);
  return true;
}

// The buffer goes out first, so that whoever uses the descriptor directly sees the bytes written
// so far and continues after them.
int FileReplacement::fd() {
  Flush();
  return fd_;
}

// Bytes still in the buffer count as written: with the file at 100 and 20 buffered, the answer is
// 120.
off_t FileReplacement::Position() const {
  if (fd_ < 0) return -1;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  return at < 0 ? at : at + static_cast<off_t>(buffer_.size());
}

// The order matters: contents are synced and the mode set before the rename, so the target's name
// never leads to a half-written file. Each failure before or at the rename removes the temporary
// file and leaves the old one in place.
bool FileReplacement::Commit(std::string* error) {
  if (fd_ < 0) {
    if (error) *error = "cannot write " + ShownPath(path_) + ": the file is not open";
    return false;
  }
  // The error number is passed by value, since Abandon makes system calls that may change errno.
  auto fail = [&](int e) {
    if (error) *error = "cannot write " + ShownPath(path_) + ": " + ErrnoText(e);
    Abandon();
    return false;
  };
  // The buffered bytes are written first: a disk found full here fails the replacement as a
  // failed write would have.
  Flush();
  if (failed_) return fail(writeErrno_ ? writeErrno_ : ENOSPC);
  // EINVAL means that this kind of file cannot be synced, which is not a lost write.
  if (!g_skipSyncs && ::fsync(fd_) != 0 && errno != EINVAL) return fail(errno);
  if (::fchmod(fd_, mode_) != 0) return fail(errno);
  // The descriptor is given up before closing, so that Abandon does not close the same number
  // again if close reports an error.
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return fail(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(errno);
  temp_.clear();
  SyncFolder(target_);
  return true;
}

// Can be called at any time and more than once, since the descriptor and the name are reset as
// they are released.
void FileReplacement::Abandon() {
  buffer_.clear();
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

// The result of Write need not be checked, because Commit fails on the error it left behind.
bool WriteFileReplacing(const std::string& path, std::string_view data, std::string* error) {
  FileReplacement file;
  if (!file.Open(path, error)) return false;
  file.Write(data.data(), data.size());
  return file.Commit(error);
}

// A file that cannot be examined is not registered, and one already listed keeps its first role.
void ProtectInput(const std::string& path, const std::string& role) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  for (const Protected& p : r.inputs) {
    if (p.dev == st.st_dev && p.ino == st.st_ino) return;
  }
  r.inputs.push_back({st.st_dev, st.st_ino, role});
}

void ClearProtectedInputs() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  r.inputs.clear();
}

std::vector<std::string> TakeWriteFailures() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  return std::exchange(r.failures, {});
}

void NoteWriteFailure(const std::string& text) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  r.failures.push_back(text);
}

}  // namespace dxwin
