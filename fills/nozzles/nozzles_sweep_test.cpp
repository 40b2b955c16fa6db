// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class NozzlesSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(NozzlesSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "manager OK", .setup = "view 2 0 0\ncreate rect 10 10 110 80\npick all\ntool SprM\n", .command = "drag 32512 184 143 184 143\nclick 3003\ntype 3013 \"8\"\nclick 3001\nmanager\n", .undoable = false},
      {.name = "manager Cancel", .setup = "tool SprM\n", .command = "click 3002\nmanager\n", .undoable = false},
  });
}

}  // namespace
