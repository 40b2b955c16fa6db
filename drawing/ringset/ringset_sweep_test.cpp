// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class RingsetSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(RingsetSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {"draw rings", "view 1.5 20 10\ntool CCir\n", "draw 40 30 260 230\n"},
      {.name = "manager OK", .setup = "tool CCir\n", .command = "type 21 \"8\"\ntype 22 \"0\"\nclick 1\nmanager\n", .undoable = false},
      {.name = "manager Cancel", .setup = "tool CCir\n", .command = "type 21 \"8\"\nclick 2\nmanager\n", .undoable = false},
      {"undo", "view 1.5 20 10\ntool CCir\ndraw 40 30 260 230\n", "undo\n"},
  });
}

}  // namespace
