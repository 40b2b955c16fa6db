// A running host for the alignment tests: a fresh home folder, the tool folder of the test (or
// none), every unimplemented service a test failure, and the test's own service stubs pointed at
// the host so the engine can run directly.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "host/object.h"
#include "host/services.h"
#include "hostapp/host.h"

namespace lineup::testing {

constexpr Fixed U(double units) { return static_cast<Fixed>(units * 65536.0); }
// A rectangle from its left, top, width and height in units.
constexpr LongRect Box(double left, double top, double width, double height) {
  return LongRect{U(top), U(left), U(top + height), U(left + width)};
}

class AlignHostTest : public ::testing::Test {
 protected:
  void StartHost(const std::string& toolDir = "") {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    home_ = ::testing::TempDir() + "/lineup_" + std::to_string(::getpid()) + "_" + name;
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    ::setenv("DXHOST_HOME", home_.c_str(), 1);
    dxwin::ResetUser();
    hostapp::HostOptions options;
    options.toolDir = toolDir;
    options.homeDir = home_;
    std::string error;
    host_ = hostapp::Host::Start(options, &error);
    ASSERT_TRUE(host_) << error;
    host_->SetFailureHook([](int, const std::string& what) { ADD_FAILURE() << "host failure: " << what; });
    ASSERT_TRUE(host_->LoadErrors().empty()) << host_->LoadErrors().front();
    dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  }

  void TearDown() override {
    if (host_) host_->Shutdown();
    host_.reset();
    dxwin::ResetKernelState();
  }

  // Rectangles in the current layer, selected in the order given.
  std::vector<ObjectNumber> MakeRects(const std::vector<LongRect>& rects) {
    std::vector<ObjectNumber> made;
    for (const LongRect& r : rects) {
      ObjectNumber n = host_->CreateObject(OBJ_RECT, r);
      LongRect data = r;
      host_->SetObjectData(n, &data, sizeof data);
      made.push_back(n);
    }
    host_->Select(made);
    return made;
  }

  std::vector<LongRect> BoundsOf(const std::vector<ObjectNumber>& objects) {
    std::vector<LongRect> out;
    for (ObjectNumber n : objects) out.push_back(host_->Bounds(n));
    return out;
  }

  std::unique_ptr<hostapp::Host> host_;
  std::string home_;
};

inline std::string Text(const LongRect& r) {
  auto u = [](Fixed f) {
    if (f % 65536 == 0) return std::to_string(f / 65536);
    return std::to_string(f / 65536.0);
  };
  return "{l " + u(r.left) + " t " + u(r.top) + " r " + u(r.right) + " b " + u(r.bottom) + "}";
}

inline std::string Text(const std::vector<LongRect>& rs) {
  std::string s;
  for (const LongRect& r : rs) s += Text(r) + " ";
  return s;
}

}  // namespace lineup::testing
