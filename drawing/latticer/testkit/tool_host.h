// Test support for the drawing tools: a running host (fresh home folder, a chosen tool folder,
// every unimplemented service a test failure), and a drawing table that records what a tool
// draws through the host's DrawProcTable.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/geometry.h"
#include "host/procs.h"
#include "hostapp/host.h"

namespace drawtools::testing {

class ToolHostTest : public ::testing::Test {
 protected:
  // Starts the host on `toolDir` ("" loads no tools) and points this test's service stubs at it,
  // so a test may call a module's internal code directly.
  void StartHost(const std::string& toolDir = "");
  void TearDown() override;

  // The index of the loaded tool with this signature (fails the test when none).
  int ToolIndex(uint32_t signature);
  // Sends a tool message; the reply.
  int32_t Send(int tool, int32_t msg, intptr_t msgArg = 0, intptr_t msgData = 0) {
    return host_->SendMessage(tool, msg, msgArg, msgData);
  }
  // An ObjectRequest for an existing object (its bounds, a copy of its header, its number), as
  // the bytes the host would pass.
  static std::vector<uint8_t> RequestFor(hostapp::Host& host, int16_t object);

  std::unique_ptr<hostapp::Host> host_;
  std::string home_;
  std::vector<std::string> failures_;
};

// One call of a recorded drawing slot.
struct DrawCall {
  int slot = 0;  // DP_LINE, DP_RECT or DP_OVAL
  int verb = 0;  // DrawRect / DrawOval
  LongRect rect{};
  LongPt from{}, to{};  // DrawLine

  bool operator==(const DrawCall& o) const {
    return slot == o.slot && verb == o.verb && rect == o.rect && from == o.from && to == o.to;
  }
};
DrawCall Oval(int verb, const LongRect& r);
DrawCall Rect(int verb, const LongRect& r);
DrawCall Line(const LongPt& from, const LongPt& to);
std::ostream& operator<<(std::ostream& os, const DrawCall& c);

// A DrawProcTable whose line, rectangle and oval slots record their calls; any other slot
// fails the test when called. One recorder is active at a time.
class DrawRecorder {
 public:
  DrawRecorder();
  ~DrawRecorder();
  HostProc* Table() { return table_.data(); }
  // Makes the table the host's HV_DRAW_PROCS.
  void Install(hostapp::Host& host);
  std::vector<DrawCall> calls;

 private:
  std::vector<HostProc> table_;
};

// Fixed from units, for readable cases.
constexpr Fixed U(double units) { return static_cast<Fixed>(units * 65536.0); }
constexpr LongRect R(double top, double left, double bottom, double right) {
  return LongRect{U(top), U(left), U(bottom), U(right)};
}

}  // namespace drawtools::testing
