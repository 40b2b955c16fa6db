/*
 * Starts a host in an empty home folder for a test and captures what tools draw through it.
 * StartHost has to run before the members that use host_, and TearDown shuts that host down and
 * resets the kernel state. A recorder fills a procedure table with plain functions, which find it
 * again through one global pointer; once Install has handed the table to the host, drawing calls
 * made through it end up in the recorder's list, ready to compare with expected calls.
 */
#include "tool_host.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <ostream>

#include "dxwin/kernel_hooks.h"
#include "host/object.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace drawtools::testing {
namespace {

// The table's functions get no context argument, so this is their way to the recorder. It must be
// set whenever one of the recording slots is called.
DrawRecorder* g_recorder = nullptr;

void RecordLine(const LongPt* from, const LongPt* to) {
  g_recorder->calls.push_back(Line(*from, *to));
}
void RecordRect(int16_t verb, const LongRect* r) { g_recorder->calls.push_back(Rect(verb, *r)); }
void RecordOval(int16_t verb, const LongRect* r) { g_recorder->calls.push_back(Oval(verb, *r)); }
void Unexpected() { ADD_FAILURE() << "a drawing slot the recorder does not expect was called"; }

std::string FreshDir(const std::string& name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "x";
  for (char& c : test) {
    if (c == '/') c = '_';  // parameterized tests
  }
  std::string dir = ::testing::TempDir() + "/drawtools_" + std::to_string(::getpid()) + "_" + test + "_" + name;
  // Whatever an earlier run left under the same name goes first, so the folder starts empty.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

void ToolHostTest::StartHost(const std::string& toolDir) {
  home_ = FreshDir("home");
  ::setenv("DXHOST_HOME", home_.c_str(), 1);
#if DX_HAVE_USER
  dxwin::ResetUser();
#endif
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
}

void ToolHostTest::TearDown() {
  // A failed start leaves host_ null, and gtest still runs TearDown.
  if (host_) host_->Shutdown();
  host_.reset();
  dxwin::ResetKernelState();
}

int ToolHostTest::ToolIndex(uint32_t signature) {
  int index = host_->FindTool(signature);
  EXPECT_GE(index, 0) << "tool not loaded";
  return index;
}

// The bytes are a snapshot: later changes to the object's bounds or header do not reach them.
std::vector<uint8_t> ToolHostTest::RequestFor(hostapp::Host& host, int16_t object) {
  ObjectRequest r{};
  r.bounds = host.Bounds(object);
  std::memcpy(&r.header, host.Header(object), sizeof r.header);
  r.object = object;
  std::vector<uint8_t> bytes(sizeof r);
  std::memcpy(bytes.data(), &r, sizeof r);
  return bytes;
}

DrawCall Oval(int verb, const LongRect& r) { return DrawCall{DP_OVAL, verb, r, {}, {}}; }
DrawCall Rect(int verb, const LongRect& r) { return DrawCall{DP_RECT, verb, r, {}, {}}; }
// Verb and rect stay zero, as in a recorded line, so the two compare equal.
DrawCall Line(const LongPt& from, const LongPt& to) { return DrawCall{DP_LINE, 0, {}, from, to}; }

std::ostream& operator<<(std::ostream& os, const DrawCall& c) {
  auto u = [](Fixed f) { return std::to_string(f / 65536.0); };
  if (c.slot == DP_LINE) {
    return os << "line (" << u(c.from.v) << "," << u(c.from.h) << ")-(" << u(c.to.v) << "," << u(c.to.h) << ")";
  }
  return os << (c.slot == DP_OVAL ? "oval " : "rect ") << c.verb << " (" << u(c.rect.top) << ","
            << u(c.rect.left) << "," << u(c.rect.bottom) << "," << u(c.rect.right) << ")";
}

// Every slot first gets the failing function, then the three recorded ones are replaced.
DrawRecorder::DrawRecorder() : table_(80, reinterpret_cast<HostProc>(&Unexpected)) {
  table_[DP_LINE] = reinterpret_cast<HostProc>(&RecordLine);
  table_[DP_RECT] = reinterpret_cast<HostProc>(&RecordRect);
  table_[DP_OVAL] = reinterpret_cast<HostProc>(&RecordOval);
  g_recorder = this;
}

DrawRecorder::~DrawRecorder() {
  // A recorder made later may have taken over the pointer, and it must keep it.
  if (g_recorder == this) g_recorder = nullptr;
}

void DrawRecorder::Install(hostapp::Host& host) {
  HostProc* table = Table();
  host.SetValue(HV_DRAW_PROCS, &table, sizeof table);
}

}  // namespace drawtools::testing
