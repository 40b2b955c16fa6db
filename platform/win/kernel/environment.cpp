// Folders, version, error mode and the reset of the whole KERNEL state.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "internal.h"

namespace dxwin {
namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string UserHome() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return "/tmp";
}

std::string Ensure(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

std::mutex& ErrorModeMutex() {
  static std::mutex m;
  return m;
}
UINT g_errorMode = 0;

}  // namespace

std::string HomeDir() {
  std::string home = Env("DXHOST_HOME");
  if (!home.empty()) return Ensure(home);
  std::string data = Env("XDG_DATA_HOME");
  if (data.empty()) data = UserHome() + "/.local/share";
  return Ensure(data + "/dxhost");
}

std::string CacheDir() {
  std::string home = Env("DXHOST_HOME");
  if (!home.empty()) return Ensure(home + "/cache");
  std::string cache = Env("XDG_CACHE_HOME");
  if (cache.empty()) cache = UserHome() + "/.cache";
  return Ensure(cache + "/dxhost");
}

void ResetKernelState() {
  ResetGlobalMemory();
  ResetFileTable();
  ResetCurrentDir();
  std::lock_guard lock(ErrorModeMutex());
  g_errorMode = 0;
}

namespace detail {

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool WriteFileAtomically(const std::string& path, std::string_view data) {
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  bool ok = done == data.size() && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = fchmodat(AT_FDCWD, name.data(), 0644, 0) == 0;
  if (ok) ok = rename(name.data(), path.c_str()) == 0;
  if (!ok) unlink(name.data());
  return ok;
}

}  // namespace detail
}  // namespace dxwin

using namespace dxwin;

extern "C" {

UINT WINAPI GetWindowsDirectory(LPSTR buffer, UINT size) {
  std::string dir = HomeDir();
  // Windows answers the size needed when the buffer is too small, without cutting the path.
  if (!buffer || size <= dir.size()) return UINT(dir.size() + 1);
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return UINT(dir.size());
}

DWORD WINAPI GetVersion(void) { return 0x05000A03; }

UINT WINAPI SetErrorMode(UINT mode) {
  std::lock_guard lock(ErrorModeMutex());
  UINT previous = g_errorMode;
  g_errorMode = mode;
  return previous;
}

}  // extern "C"
