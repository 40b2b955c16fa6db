// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class TilebookSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(TilebookSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "manager OK", .setup = "view 2 -10 -10\ncreate rect 10 10 110 80\npick all\ntool PEdt\n", .command = "drag 32512 110 10 110 10\nclick 3003\nclick 3008\nclick 3001\nmanager\n", .undoable = false},
      {.name = "manager Cancel", .setup = "tool PEdt\n", .command = "click 3002\nmanager\n", .undoable = false},
  });
}

}  // namespace
