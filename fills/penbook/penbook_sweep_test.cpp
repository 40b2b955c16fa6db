// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class PenbookSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(PenbookSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "manager OK", .setup = "view 1.5 -20 -20\ncreate rect 10 10 110 80\ntool PnSz\n", .command = "select 105 3\ntype 104 \"10\"\nclick 1\nmanager\n", .undoable = false},
      {.name = "manager Cancel", .setup = "tool PnSz\n", .command = "select 105 3\ntype 104 \"10\"\nclick 2\nmanager\n", .undoable = false},
  });
}

}  // namespace
