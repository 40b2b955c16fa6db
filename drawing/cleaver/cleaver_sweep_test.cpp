// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class CleaverSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(CleaverSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "split a curve", .setup = "view 1.5 0 -40\npolygon 20 60 100 60 100 140 180 140\ntool Splt\n", .command = "draw 100 60\n", .undoable = false},
  });
}

}  // namespace
