// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class SpiralSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(SpiralSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {"draw a spiral", "view 1.5 10 10\ntool Spir\n", "draw 30 30 170 170\n"},
      {.name = "manager OK", .setup = "tool Spir\n", .command = "type 21 \"6\"\nclick 1\nmanager\n", .undoable = false},
      {.name = "manager Cancel", .setup = "tool Spir\n", .command = "type 21 \"6\"\nclick 2\nmanager\n", .undoable = false},
      {"undo", "view 1.5 10 10\ntool Spir\ndraw 30 30 170 170\n", "undo\n"},
  });
}

}  // namespace
