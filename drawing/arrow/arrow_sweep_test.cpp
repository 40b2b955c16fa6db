// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class ArrowSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(ArrowSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "manager OK", .setup = "view 2 -5 -5\ncreate line 0 20 160 20\npick all\ntool AEdt\n", .command = "click 28\nmenu 4\ndrag 106 160 40 168 30\nclick 1\nmanager\n", .undoable = false},
      {.name = "manager Cancel", .setup = "view 2 -5 -5\ncreate line 0 20 160 20\npick all\ntool AEdt\n", .command = "click 2\nmanager\n", .undoable = false},
  });
}

}  // namespace
