// The files and folders a fuzzing process keeps in the temporary folder: named after the process,
// so runs side by side keep apart, and removed when the process exits. A fuzzer exits many times
// a day; left behind, these pile up by the ten thousand.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzz {

// `base`/`stem`_PID`suffix` (base defaults to /tmp): a path of this process's own, which is
// removed, whatever it then is (a file or a whole folder), when the process exits. The same
// path asked for again is one path, removed once.
inline std::string TempPath(const std::string& stem, const std::string& suffix = "", const std::string& base = "/tmp") {
  static std::vector<std::string>& paths = *new std::vector<std::string>;
  const std::string path = base + "/" + stem + "_" + std::to_string(::getpid()) + suffix;
  for (const std::string& p : paths) {
    if (p == path) return path;
  }
  if (paths.empty()) {
    std::atexit([] {
      for (const std::string& p : paths) {
        std::error_code ec;
        std::filesystem::remove_all(p, ec);
      }
    });
  }
  paths.push_back(path);
  return path;
}

}  // namespace fuzz
