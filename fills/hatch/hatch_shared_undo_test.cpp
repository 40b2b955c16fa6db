// The document's undo blocks shared by two managers, as the user reaches them through dxhost:
// the colour manager's step (its header and data blocks at +2758 and +2762) forgotten when the
// Hatch Manager applies a hatch with undo, and the other way round.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fill_objects.h"
#include "host/fourcc.h"
#include "host/palette.h"
#include "host/services.h"
#include "hostapp/testing/kit.h"

namespace {

constexpr uint32_t kHatch = FourCC("HATC");

class SharedUndoTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }
  size_t Hatches() {
    std::vector<ObjectNumber> objects = host().LayerObjects();
    return objects.size() == 1 ? fills::FillObjectsOf(objects[0], kHatch).size() : 99;
  }
  uint16_t RedOfColour2() {
    ColorRecord c{};
    HostGetColorSetEntry(HostGetColorSet(), 2, &c, 1);
    return c.red;
  }
};

// The colour manager's forget empties its two blocks; the Hatch Manager then reads the block at
// +2758 to keep its own step there. An emptied block has to stay one that locks: it used to be
// discarded by the resize to 0, and the hatch's read of it was a host failure.
TEST_F(SharedUndoTest, TheHatchManagerTakesTheUndoFromTheColourManager) {
  Run("view 1.25 -20 -20\n"
      "create rect 0 0 100 60\n"
      "tool clrM\n"
      "drag 129 27 5 27 5\n"  // cell 2, Red
      "menu 775\n"            // its complement
      "click 1\n"
      "manager\n");
  ASSERT_EQ(RedOfColour2(), 0);
  Run("pick all\ntool HATC\nclick 4\nclick 1\nmanager\n");
  EXPECT_EQ(Hatches(), 1u);
  Run("undo\n");
  EXPECT_EQ(Hatches(), 0u);
  EXPECT_EQ(RedOfColour2(), 0) << "the colours' step was forgotten, not undone";
  Run("undo\n");
  EXPECT_EQ(Hatches(), 1u);
  // The picture at the view: the rectangle's hatch inside its outline.
  dxtest::Image image = Render(200, 120, "hatched_after_redo");
  EXPECT_GT(image.InkIn(30, 30, 145, 95), 200);
}

// And the other way round: the hatch's step forgotten, the colours' step undone and redone.
TEST_F(SharedUndoTest, TheColourManagerTakesTheUndoFromTheHatchManager) {
  Run("create rect 0 0 100 60\npick all\ntool HATC\nclick 4\nclick 1\nmanager\n");
  ASSERT_EQ(Hatches(), 1u);
  Run("tool clrM\ndrag 129 27 5 27 5\nmenu 775\nclick 1\nmanager\n");
  ASSERT_EQ(RedOfColour2(), 0);
  Run("undo\n");
  EXPECT_EQ(RedOfColour2(), 65535);
  EXPECT_EQ(Hatches(), 1u);
  Run("undo\n");
  EXPECT_EQ(RedOfColour2(), 0);
}

}  // namespace
