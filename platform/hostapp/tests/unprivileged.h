// Running part of a test where file permissions apply as they do to users.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace hostapp::testing {

// Runs `run` in a child process under an unprivileged user id when the test runs as root (the
// folders of `giveTo` are handed to that user first), else in this process. Answers what `run`
// answered, and says so when the child did not end normally.
inline std::string AsUnprivileged(const std::function<std::string()>& run, const std::vector<std::string>& giveTo = {}) {
  if (::geteuid() != 0) return run();
  constexpr uid_t kNobody = 65534;
  for (const std::string& folder : giveTo) {
    if (::chown(folder.c_str(), kNobody, kNobody) != 0) return "cannot hand over " + folder;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
      if (::lchown(e.path().c_str(), kNobody, kNobody) != 0) return "cannot hand over " + e.path().string();
    }
  }
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(fds[0]);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(2);
    std::string out;
    try {
      out = run();
    } catch (const std::exception& e) {
      out = std::string("exception: ") + e.what();
    }
    _exit(::write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 3);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "\n(the child process ended with status " + std::to_string(status) + ")";
  return out;
}

}  // namespace hostapp::testing
