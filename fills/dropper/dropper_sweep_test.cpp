// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class DropperSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(DropperSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "pick up a colour", .setup = "view 2 10 10\npalette Colors\ncreate rect 20 20 90 70\ncreate oval 120 40 200 120\npick 3\nfill 1\ntool Dropper\n", .command = "press 300 300\nrelease 90 70 ctrl\npress 300 300\nrelease 220 140 shift\n", .undoable = false},
  });
}

}  // namespace
