// A running host for a test: a fresh home folder, a chosen tool directory, and a failure hook
// that turns any call of an unimplemented service into a test failure naming it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hostapp/host.h"

namespace hostapp::testing {

// A fresh, empty folder under the test's temporary directory.
std::string FreshDir(const std::string& name);

class HostTest : public ::testing::Test {
 protected:
  // Starts the host; an empty tool directory loads no tools.
  void StartHost(const std::string& toolDir = "");
  void TearDown() override;
  intptr_t Call(int service, std::initializer_list<intptr_t> args) { return host_->Call(service, args); }

  std::unique_ptr<Host> host_;
  std::string home_;
  std::vector<std::string> failures_;  // what the failure hook saw
  bool expectFailures_ = false;        // a test that provokes failures on purpose
};

}  // namespace hostapp::testing
