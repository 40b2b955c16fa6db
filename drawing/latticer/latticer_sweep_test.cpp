// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class LatticerSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(LatticerSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {"draw a grid", "view 1.5 10 10\ntool grid\n", "draw 30 30 290 210\n"},
      {.name = "manager OK", .setup = "tool grid\n", .command = "type 21 \"6\"\ntype 22 \"4\"\nclick 1\nmanager\n", .undoable = false},
      {.name = "manager on a grid", .setup = "view 1.5 10 10\ntool grid\ndraw 30 30 290 210\npick all\n", .command = "type 22 \"3\"\nclick 1\nmanager\n", .undoable = false},
      {.name = "manager Cancel", .setup = "tool grid\n", .command = "type 21 \"6\"\nclick 2\nmanager\n", .undoable = false},
  });
}

}  // namespace
