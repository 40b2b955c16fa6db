// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class BristlesSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(BristlesSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "manager OK", .setup = "view 1.5 -20 -20\ncreate rect 10 10 110 80\npick all\ntool BshM\n", .command = "drag 32512 126 210 126 210\ndrag 17 5 50 95 50\nclick 16\nclick 1\nmanager\n", .undoable = false},
      {.name = "manager Cancel", .setup = "tool BshM\n", .command = "click 2\nmanager\n", .undoable = false},
  });
}

}  // namespace
