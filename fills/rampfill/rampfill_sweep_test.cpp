// Failure sweeps over the tool's main commands: with one allocation, list growth, Windows
// allocation or file write failing at a time, each command completes as it does without the
// failure, or leaves the document as it was and the user hears of it.
#include <string>

#include "hostapp/testing/kit.h"

namespace {

constexpr const char* kTwoShapes =
    "view 1.5 -10 -10\ntool ObFl\nclick 106\ntype 102 \"Sunset\"\nclick 1\nclick 1\nmanager\ncreate rect 0 0 80 50\n"
    "create oval 100 0 160 50\npick all\n";

class RampfillSweepTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
};

TEST_F(RampfillSweepTest, NoFailureHalfDoesACommand) {
  SweepFailures({
      {.name = "manager Cancel", .setup = "tool ObFl\n", .command = "click 2\nmanager\n", .undoable = false},
      {"copy", "view 1.5 -10 -10\ntool ObFl\nclick 106\ntype 102 \"Sunset\"\nclick 1\nclick 1\nmanager\ncreate rect 0 0 80 50\npick 3\npopup 10 2\n", "pick all\ncopy\n"},
      {.name = "undo", .setup = "view 1.5 -10 -10\ntool ObFl\nclick 106\ntype 102 \"Sunset\"\nclick 1\nclick 1\nmanager\ncreate rect 0 0 80 50\npick 3\npopup 10 2\n", .command = "undo\n", .undoable = false},
  });
  // The apply from the palette is whole or nothing: a fill object that cannot be made or given
  // its data takes back the whole apply, and the host tells the user memory ran out. (Its redo is
  // not compared byte for byte: it makes the fill objects anew, under other numbers.)
  SweepFailures({
      {.name = "apply from the palette", .setup = kTwoShapes, .command = "popup 10 2\n", .undoable = false},
  });
}

// Undo gives back the document before the apply, the fill patterns it gave shapes that had none
// included; Undo again gives the gradients back with those patterns.
TEST_F(RampfillSweepTest, UndoTakesBackTheApplyWhole) {
  Run("view 1.5 -10 -10\ntool ObFl\nclick 106\ntype 102 \"Sunset\"\nclick 1\nclick 1\nmanager\n");
  const int16_t rect = MakeRect(dxtest::LTRB(0, 0, 80, 50)), oval = MakeOval(dxtest::LTRB(100, 0, 160, 50));
  host().Header(rect)->fillPattern = 0;
  host().Header(oval)->fillPattern = 0;
  Pick({rect, oval});
  const std::string before = DrawingBytes();
  Run("popup 10 2\n");
  const std::string applied = DrawingBytes();
  ASSERT_NE(applied, before);
  Run("undo\n");
  EXPECT_EQ(DrawingBytes(), before);
  Run("undo\n");
  EXPECT_NE(DrawingBytes(), before);
  for (int16_t o : host().LayerObjects()) EXPECT_EQ(host().Header(o)->fillPattern, 20) << o;
}

}  // namespace

namespace {

// A gradient applied while memory runs out can always be undone: when the undo block cannot be
// had the gradient is not applied at all (the host tells the user), so no apply is left that
// Undo cannot take back.
TEST_F(RampfillSweepTest, AnAppliedGradientIsAlwaysUndone) {
  Run("view 1.5 -10 -10\ntool ObFl\nclick 106\ntype 102 \"Sunset\"\nclick 1\nclick 1\nmanager\n");
  int applied = 0, refused = 0;
  for (int k = 1; k < 200; ++k) {
    Run("document\ncreate rect 0 0 80 50\npick 3\n");
    const std::string before = DrawingBytes();
    host().FailAllocation(k);
    std::string out, error;
    const bool ok = TryRun("popup 10 2\n", &out, &error);
    const bool reached = !host().FailAllocationPending();
    host().FailAllocation(0);
    if (!reached) break;
    if (DrawingBytes() == before) {
      EXPECT_FALSE(ok) << "allocation " << k << ": refused without a word";
      ++refused;
      continue;
    }
    if (host().LayerObjects().size() != 1 || host().Header(host().LayerObjects()[0])->attachedTo == 0) continue;
    ++applied;
    ASSERT_TRUE(TryRun("undo\n", &out, &error)) << "allocation " << k << ": " << error;
    const ObjectHeader* h = host().Header(host().LayerObjects()[0]);
    EXPECT_EQ(h->attachedTo, 0) << "allocation " << k << ": the gradient stays after Undo";
  }
  EXPECT_GT(applied, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
