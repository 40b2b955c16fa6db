// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class DashbookSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(DashbookSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "manager OK", .setup = "view 3 -5 -5\ncreate line 0 10 120 10\npick all\ntool Dash\n", .command = "click 8\nmenu 3\ndrag 106 28 25 40 25\nclick 1\nmanager\n", .undoable = false},
      {.name = "manager Cancel", .setup = "view 3 -5 -5\ncreate line 0 10 120 10\npick all\ntool Dash\n", .command = "click 2\nmanager\n", .undoable = false},
  });
}

}  // namespace
