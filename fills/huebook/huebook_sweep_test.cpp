// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class HuebookSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(HuebookSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "manager OK", .setup = "view 1.5 40 30\ncreate rect 20 20 120 90\ntool clrM\n", .command = "menu 522\nmenu 515\nclick 1\nmanager\n"},
      {.name = "manager Cancel", .setup = "view 1.5 40 30\ncreate rect 20 20 120 90\ntool clrM\n", .command = "click 2\nmanager\n", .undoable = false},
  });
}

}  // namespace
