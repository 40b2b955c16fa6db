/*
 * Runs a host for a test and converts between point vectors and the bytes of a point list.
 * StartHost must come first, because ToolIndex and MakePath use host_ without checking it.
 * Failures the host reports through its hook are kept in failures_ and also fail the running test.
 * TearDown ends the host before it resets the kernel state.
 */
#include "edit_host.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "host/object.h"
#include "host/services.h"
#include "hostapp/edittools.h"

namespace edittools::testing {
namespace {

std::string FreshDir(const std::string& name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "x";
  for (char& c : test) {
    // Parameterized test names contain slashes, which would otherwise split the name into nested
    // directories.
    if (c == '/') c = '_';
  }
  std::string dir = ::testing::TempDir() + "/edittools_" + std::to_string(::getpid()) + "_" + test + "_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

std::vector<uint8_t> PointListBytes(const std::vector<LongPt>& points) {
  // An 8-byte header with the count at offset 4, its first four bytes left zero; two points give
  // 24 bytes.
  std::vector<uint8_t> bytes(8 + 8 * points.size());
  const int32_t count = static_cast<int32_t>(points.size());
  std::memcpy(bytes.data() + 4, &count, 4);
  if (!points.empty()) std::memcpy(bytes.data() + 8, points.data(), 8 * points.size());
  return bytes;
}

std::vector<LongPt> PointsOf(const std::vector<uint8_t>& bytes) {
  std::vector<LongPt> out;
  if (bytes.size() < 8) return out;
  int32_t count;
  std::memcpy(&count, bytes.data() + 4, 4);
  // The sign is tested before the cast, which would turn a negative count into a huge size. Bytes
  // beyond the counted points are ignored.
  if (count < 0 || bytes.size() < 8 + 8 * static_cast<size_t>(count)) return out;
  out.resize(static_cast<size_t>(count));
  if (count > 0) std::memcpy(out.data(), bytes.data() + 8, 8 * out.size());
  return out;
}

void EditHostTest::StartHost(const std::string& toolDir) {
  home_ = FreshDir("home");
  ::setenv("DXHOST_HOME", home_.c_str(), 1);
  dxwin::ResetUser();
  hostapp::HostOptions options;
  options.toolDir = toolDir;
  options.homeDir = home_;
  std::string error;
  host_ = hostapp::Host::Start(options, &error);
  ASSERT_TRUE(host_) << error;
  host_->SetFailureHook([this](int, const std::string& what) {
    failures_.push_back(what);
    ADD_FAILURE() << "host failure: " << what;
  });
  ASSERT_TRUE(host_->LoadErrors().empty()) << host_->LoadErrors().front();
  dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  hostapp::ClearEditToolsRecord(*host_);
}

void EditHostTest::TearDown() {
  // host_ is null when the start failed or a test never called StartHost.
  if (host_) host_->Shutdown();
  host_.reset();
  dxwin::ResetKernelState();
}

int EditHostTest::ToolIndex(uint32_t signature) {
  const int index = host_->FindTool(signature);
  // Not fatal: a negative index is still returned to the caller.
  EXPECT_GE(index, 0) << "tool not loaded";
  return index;
}

ObjectNumber EditHostTest::MakePath(uint8_t kind, const std::vector<LongPt>& points) {
  const ObjectNumber n = host_->CreateObject(kind, LongRect{});
  const std::vector<uint8_t> bytes = PointListBytes(points);
  EXPECT_TRUE(host_->SetObjectData(n, bytes.data(), bytes.size()));
  host_->Call(HostFinishNewObject.kNumber, {n});
  return n;
}

}  // namespace edittools::testing
