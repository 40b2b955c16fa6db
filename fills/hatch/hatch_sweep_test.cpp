// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

class HatchSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(HatchSweepTest, NoFailureHalfDoesACommand) {
  // Undo and redo of an apply or a move are not checked byte for byte: the redo makes the fill
  // object again under a new number.
  // The library of hatches the palette's pop-up offers, as the showcase scene's user had it.
  dxtest::SweepOptions options;
  options.homeFiles = {{std::string(DX_SOURCE_DIR) + "/examples/gallery/hatch.db", "settings.db"}};
  SweepFailures({
      {"copy", "view 1.5 -10 -10\ncreate rect 0 0 60 40\npick 3\npopup 11 2\n", "pick all\ncopy\n"},
      {.name = "undo", .setup = "view 1.5 -10 -10\ncreate rect 0 0 60 40\npick 3\npopup 11 2\n", .command = "undo\n", .undoable = false},
      // A fill record that cannot hold all its pieces is not made, so the apply is whole or
      // nothing under every kind of failure.
      {.name = "apply from the palette", .setup = "view 1.5 -10 -10\ncreate rect 0 0 60 40\npick 3\n", .command = "popup 11 2\n", .undoable = false},
  }, options);
  // A move without allocations (the host's or the Windows layer's): one failing while the new
  // pieces are made leaves the moved object with its old pieces under their old checksum, no
  // longer up to date and made again at the next copy: the move itself stands
  // (HatchTest.AMoveThatCannotMakeTheNewPiecesLeavesThemToBeMadeAgain runs those positions).
  dxtest::SweepOptions moving = options;
  moving.kinds = {hostapp::FailureKind::kListResize, hostapp::FailureKind::kFileWrite};
  SweepFailures({
      {.name = "move a hatched object", .setup = "view 1.5 -10 -10\ncreate rect 0 0 60 40\npick 3\npopup 11 2\n", .command = "offset 20 10\n", .undoable = false},
  }, moving);
}

}  // namespace
