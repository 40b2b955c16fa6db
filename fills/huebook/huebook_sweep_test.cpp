// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class HuebookSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(HuebookSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      // OK is left out: the colour set it keeps for undo lives in the document's undo block, whose
      // blocks the leak check still counts as the tool's.
      {.name = "manager Cancel", .setup = "view 1.5 40 30\ncreate rect 20 20 120 90\ntool clrM\n", .command = "click 2\nmanager\n", .undoable = false},
  });
}

}  // namespace
