// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class FractalSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(FractalSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "fractalize", .setup = "view 2 60 40\npolygon 160 50 220 85 220 155 160 190 100 155 100 85 160 50\npick all\n", .command = "type 21 \"15\"\ntype 22 \"3\"\nclick 1\nchoose \"Fractalize...\"\n", .undoable = false},
      {.name = "fractalize Cancel", .setup = "view 2 60 40\npolygon 160 50 220 85 220 155 160 50\npick all\n", .command = "click 2\nchoose \"Fractalize...\"\n", .undoable = false},
  });
}

}  // namespace
