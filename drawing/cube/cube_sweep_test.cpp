// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class CubeSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(CubeSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {"draw a cube", "view 2 10 10\ntool Cube\n", "draw 30 30 90 70\n"},
      {"convert", "view 2 10 10\ntool Cube\ndraw 30 30 90 70\n", "pick all\nconvert\n"},
      {"copy", "view 2 10 10\ntool Cube\ndraw 30 30 90 70\n", "pick all\ncopy\n"},
      {"undo", "view 2 10 10\ntool Cube\ndraw 30 30 90 70\n", "undo\n"},
  });
}

}  // namespace
