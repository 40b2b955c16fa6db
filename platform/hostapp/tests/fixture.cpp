#include "fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "dxwin/kernel_hooks.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace hostapp::testing {

std::string FreshDir(const std::string& name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string base = ::testing::TempDir();
  std::string dir = base + "/hostapp_" + std::to_string(::getpid()) + "_" +
                    (info ? std::string(info->test_suite_name()) + "." + info->name() : "x") + "_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string AsUnprivileged(const std::function<std::string()>& run, const std::vector<std::string>& giveTo) {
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

void HostTest::StartHost(const std::string& toolDir) {
  home_ = FreshDir("home");
  ::setenv("DXHOST_HOME", home_.c_str(), 1);
#if DX_HAVE_USER
  dxwin::ResetUser();
#endif
  HostOptions options;
  options.toolDir = toolDir;
  options.homeDir = home_;
  std::string error;
  host_ = Host::Start(options, &error);
  ASSERT_TRUE(host_) << error;
  host_->SetFailureHook([this](int service, const std::string& what) {
    failures_.push_back(what);
    if (!expectFailures_) ADD_FAILURE() << "host failure: " << what;
  });
}

void HostTest::TearDown() {
  if (host_) host_->Shutdown();
  host_.reset();
  dxwin::ResetKernelState();
}

}  // namespace hostapp::testing
