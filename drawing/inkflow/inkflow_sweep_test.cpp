// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/stroke.h"
#include "hostapp/testing/kit.h"

namespace {

class InkflowSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(InkflowSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      // Long enough for the curve form: a fit that runs out of memory makes no stroke at all,
      // never the polygon form in its place.
      {"a stroke", "view 2 10 10\ntool PRES\n", "draw 30 40 120 40 150 80 200 60\n"},
      {.name = "a stroke where fitting is refused", .setup = "view 2 10 10\ntool PRES\n",
       .command = "draw 30 40 120 40 150 80 200 60\n",
       .prepare = [this] { hostapp::SetCurveFittingRefused(host(), true); }},
      {.name = "manager Cancel", .setup = "tool PRES\n", .command = "click 2\nmanager\n", .undoable = false},
      {"undo", "view 2 10 10\ntool PRES\ndraw 30 40 120 40 150 80\n", "undo\n"},
  });
}

}  // namespace
