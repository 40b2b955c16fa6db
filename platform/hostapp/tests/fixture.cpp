#include "fixture.h"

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
