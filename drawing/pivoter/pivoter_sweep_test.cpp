// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class PivoterSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(PivoterSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "rotate points", .setup = "view 1.5 0 -40\npolygon 20 60 100 60 100 140 180 140\npick all\ntool PtRt\n", .command = "draw 100 60 140 60 140 20 100 20\n", .undoable = false},
  });
}

}  // namespace
