// Folders, version, error mode and the reset of the whole KERNEL state.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "dxwin/file_writer.h"
#include "internal.h"

namespace dxwin {
namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one look the same to the callers, and both lead to the fallback.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// HOME wins over the password database, and /tmp is the last resort, so the answer is never empty
// for want of HOME alone.
std::string UserHome() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return "/tmp";
}

// The error code keeps a failed creation from throwing. The path is returned either way, so a
// failure shows only when a caller uses the folder.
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

// With DXHOST_HOME set, that folder itself is the answer and nothing is appended. Otherwise it is
// "dxhost" under XDG_DATA_HOME, or under ~/.local/share.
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

namespace {
std::atomic<DWORD> g_version{kDefaultVersion};
std::atomic<DWORD> g_winFlags{kDefaultWinFlags};
}  // namespace

void SetSystemAnswers(DWORD version, DWORD winFlags) {
  g_version = version;
  g_winFlags = winFlags;
}

// The mutex is taken only for the error mode, after the other resets have returned, so none of
// them runs while it is held.
void ResetKernelState() {
  SetSystemAnswers(kDefaultVersion, kDefaultWinFlags);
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
  return WriteFileReplacing(path, data);
}

}  // namespace detail
}  // namespace dxwin

using namespace dxwin;

extern "C" {

UINT WINAPI GetWindowsDirectory(LPSTR buffer, UINT size) {
  // The size must leave room for the closing zero: a path of 20 characters needs 21 bytes, so a
  // size of 20 is refused with the answer 21, while success answers 20.
  std::string dir = HomeDir();
  // Windows answers the size needed when the buffer is too small, without cutting the path.
  if (!buffer || size <= dir.size()) return UINT(dir.size() + 1);
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return UINT(dir.size());
}

DWORD WINAPI GetVersion(void) { return dxwin::g_version; }
DWORD WINAPI GetWinFlags(void) { return dxwin::g_winFlags; }
HTASK WINAPI GetCurrentTask(void) { return HTASK(1); }

UINT WINAPI SetErrorMode(UINT mode) {
  std::lock_guard lock(ErrorModeMutex());
  UINT previous = g_errorMode;
  g_errorMode = mode;
  return previous;
}

}  // extern "C"
