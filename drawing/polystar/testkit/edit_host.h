// Test support for the polygon, mover, point-rotate and split tools: a running host on a tool
// folder of the test's choosing, with every call of a service the host does not implement a
// test failure, and helpers to build point lists and send the tools their mouse messages.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/geometry.h"
#include "host/tool.h"
#include "hostapp/host.h"

namespace edittools::testing {

// Fixed from units.
constexpr Fixed U(double units) { return static_cast<Fixed>(units * 65536.0); }
constexpr LongPt P(double v, double h) { return LongPt{U(v), U(h)}; }

// A point list's bytes.
std::vector<uint8_t> PointListBytes(const std::vector<LongPt>& points);
// The points of a point list's bytes (empty when it is not one).
std::vector<LongPt> PointsOf(const std::vector<uint8_t>& bytes);

class EditHostTest : public ::testing::Test {
 protected:
  // Starts the host on `toolDir` ("" loads no tools) and points this process's service stubs at
  // it, so a test may call a module's internal code directly.
  void StartHost(const std::string& toolDir = "");
  void TearDown() override;

  int ToolIndex(uint32_t signature);
  int32_t Send(int tool, int32_t msg, intptr_t msgArg = 0, intptr_t msgData = 0) {
    return host_->SendMessage(tool, msg, msgArg, msgData);
  }
  // A polygon (kind 9) or curve (kind 10) object holding `points`, linked in front.
  ObjectNumber MakePath(uint8_t kind, const std::vector<LongPt>& points);
  std::vector<LongPt> PathPoints(ObjectNumber object) { return PointsOf(host_->ObjectData(object)); }

  std::unique_ptr<hostapp::Host> host_;
  std::string home_;
  std::vector<std::string> failures_;
};

}  // namespace edittools::testing
