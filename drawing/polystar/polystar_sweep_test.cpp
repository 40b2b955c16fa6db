// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class PolystarSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(PolystarSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "manager OK", .setup = "tool NGON\n", .command = "type 104 \"6\"\nclick 103\nclick 1\nmanager\n", .undoable = false},
      {.name = "manager Cancel", .setup = "tool STAR\n", .command = "type 101 \"7\"\nclick 2\nmanager\n", .undoable = false},
      {"undo", "view 1.5 0 -10\ntool STAR\ndraw 20 45 80 105\n", "undo\n"},
  });
  // The drawing gestures: a figure whose copy for erasing cannot be made still follows the
  // mouse, so the polygon made on release has the last point's corners.
  SweepFailures({
      {"draw a polygon", "view 1.5 0 -10\ntool NGON\n", "draw 20 45 80 105\n"},
      {"draw a star", "view 1.5 0 -10\ntool STAR\n", "draw 230 45 290 105\n"},
  });
}

}  // namespace
