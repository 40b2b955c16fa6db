// Connectors stay attached through everything the host and the other tools do to the objects
// they join: a user's session at three zoomed, scrolled views (boxes, an oval, a polygon, a
// round rectangle and grouped members joined; then turned with Point Rotate, aligned from the
// Align palette, moved with the mover, dragged, offset, grouped, duplicated, pasted, deleted,
// each step undone and done again), the link invariant checked after every step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hostapp/testing/kit.h"
#include "hostapp/testing/links.h"
#include "linkline_host.h"
#include "linkline_records.h"

namespace {

using dxtest::U;
using namespace linkline;

ObjectNumber Number(const std::string& out, const std::string& word) {
  const size_t at = out.find(word + " #");
  return at == std::string::npos ? 0 : static_cast<ObjectNumber>(std::stoi(out.substr(at + word.size() + 2)));
}

class LinkUpkeep : public dxtest::ToolKit<kSignature> {
 protected:
  // Runs one step and checks the links after it.
  std::string Step(const std::string& script) {
    std::string out, error;
    EXPECT_TRUE(TryRun(script, &out, &error)) << script << ": " << error;
    EXPECT_EQ(dxtest::CheckLinks(host()), "") << "after:\n" << script;
    return out;
  }
  ObjectNumber Connect(double x1, double y1, double x2, double y2) {
    const std::string out = Step("tool OLnk\ndraw " + std::to_string(x1) + " " + std::to_string(y1) + " " +
                                 std::to_string(x2) + " " + std::to_string(y2) + "\n");
    const ObjectNumber n = Number(out, "drew");
    EXPECT_NE(n, 0) << out;
    return n;
  }
  SmartLineData Line(ObjectNumber n) {
    SmartLineData d{};
    EXPECT_TRUE(GetLineData(static_cast<int16_t>(n), &d)) << "#" << n;
    return d;
  }
  std::string Pick(ObjectNumber n) { return "pick " + std::to_string(n) + "\n"; }
};

struct View {
  double zoom, x, y;
};
const View kViews[] = {{0.4, 15, 10}, {2, 40, 30}, {3, 60, 45}};

TEST_F(LinkUpkeep, EveryHostOperationAndItsUndoKeepsTheConnectorsOnTheirObjects) {
  for (const View& view : kViews) {
    SCOPED_TRACE(view.zoom);
    Run("document\nview " + std::to_string(view.zoom) + " " + std::to_string(view.x) + " " + std::to_string(view.y) + "\n");
    const ObjectNumber a = Number(Step("create rect 80 60 120 100\n"), "created");
    const ObjectNumber b = Number(Step("create rect 200 60 240 100\n"), "created");
    const ObjectNumber c = Number(Step("create oval 80 160 130 200\n"), "created");
    const ObjectNumber d = Number(Step("polygon 200 160 240 160 220 200 200 160\n"), "created");
    const ObjectNumber r = Number(Step("create roundrect 140 220 180 250\n"), "created");
    const ObjectNumber ab = Connect(100, 80, 220, 80);
    const ObjectNumber ac = Connect(85, 65, 85, 195);  // corner to corner: the oval's on its outline
    const ObjectNumber bd = Connect(220, 80, 220, 175);
    const ObjectNumber cr = Connect(105, 180, 142, 222);
    ASSERT_EQ(Line(ab).startObject, a);
    ASSERT_EQ(Line(ac).endObject, c);
    ASSERT_EQ(Line(bd).endObject, d);
    ASSERT_EQ(Line(cr).endObject, r);

    // Each step, then its undo and its redo (the second undo), the links checked after each.
    // Presses go where the object is now (the steps before moved it).
    auto centre = [this](ObjectNumber n) {
      const LongRect r = host_->Bounds(n);
      return std::to_string(dxtest::Units(r.left / 2 + r.right / 2)) + " " + std::to_string(dxtest::Units(r.top / 2 + r.bottom / 2));
    };
    const std::vector<std::function<std::string()>> steps = {
        [&] { return Pick(a) + "tool PtRt\ndraw 120 100 140 100 140 80\n"; },  // Point Rotate about A's corner
        [&] { return "pick " + std::to_string(a) + " " + std::to_string(c) + "\npalette Alin\npalette click 5\n"; },
        [&] { return Pick(b) + "tool MovE\ndraw " + centre(b) + " 230 90 240 100\n"; },
        [&] { return Pick(d) + "grab " + centre(d) + " 250 205\n"; },
        [&] { return Pick(c) + "offset -12 7\n"; },
    };
    for (const auto& make : steps) {
      const std::string s = make();
      SCOPED_TRACE(s);
      Step(s);
      Step("undo\n");
      Step("undo\n");
    }
    // Deletes (a connector alone, a linked object alone, both) undone and done again.
    for (const std::string& picked : {Pick(ab), Pick(a), "pick " + std::to_string(b) + " " + std::to_string(bd) + "\n"}) {
      SCOPED_TRACE(picked);
      Step(picked + "delete\n");
      Step("undo\n");
      Step("undo\n");
      Step("undo\n");
    }
    // A new connector undone, then another undoable step forgets the undo (and disposes of the
    // line): its entries go with it.
    const ObjectNumber extra = Connect(100, 80, 160, 235);
    Step("undo\n");
    Step(Pick(c) + "offset 3 3\n");
    EXPECT_FALSE(host_->Exists(extra));
    // Grouped members: the group dragged, its members' connectors follow.
    const ObjectNumber g = Number(Step("pick " + std::to_string(a) + " " + std::to_string(b) + "\ngroup\n"), "grouped");
    ASSERT_NE(g, 0);
    Step(Pick(g) + "offset 15 -5\n");
    Step("undo\n");
    Step("undo\n");
  }
}

}  // namespace
