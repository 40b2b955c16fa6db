// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class MoverSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(MoverSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "move points", .setup = "view 1.5 0 0\ncreate rect 20 20 80 70\npolygon 180 70 210 20 240 70 180 70\ntool MovE\n", .command = "draw 200 60 210 70 220 80\n", .undoable = false},
  });
}

}  // namespace
