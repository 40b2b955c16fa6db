// Connectors stay attached through everything the host and the other tools do to the objects
// they join: a user's session at three zoomed, scrolled views (boxes, an oval, a polygon, a
// round rectangle and grouped members joined; then turned with Point Rotate, aligned from the
// Align palette, moved with the mover, dragged, offset, grouped, duplicated, pasted, deleted,
// each step undone and done again), the link invariant checked after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hostapp/testing/kit.h"
#include "hostapp/testing/links.h"
#include "host/services.h"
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
    // Copies: the joined pair with its connector, one linked object alone, the connector alone;
    // duplicated and pasted, each undone and done again.
    for (const std::string& picked : {"pick " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(ab) + "\n",
                                      Pick(c), Pick(ab)}) {
      for (const char* how : {"duplicate\n", "copy\npaste\n"}) {
        SCOPED_TRACE(picked + how);
        Step(picked + how);
        Step("undo\n");
        Step("undo\n");
      }
    }
    // A tool's own calls of the host's transforms (here from outside any tool): flip, fit to a
    // rectangle, turn, move; and a curve and a text joined in.
    const ObjectNumber curve = MakeCurve({dxtest::XY(260, 220), dxtest::XY(280, 200), dxtest::XY(300, 240), dxtest::XY(320, 220)});
    const ObjectNumber text = Number(Step("text new 260 20 320 40\ntext type \"Joined\"\ntext end\n"), "created");
    Connect(240, 80, 290, 30);
    Connect(220, 175, 290, 222);
    const LongRect wide = dxtest::LTRB(190, 50, 260, 110);
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"flip", [&] { Call(HostFlipObject.kNumber, {static_cast<intptr_t>(d), 0}); }},
        {"fit", [&] { Call(HostFitObjectToRect.kNumber, {static_cast<intptr_t>(b), reinterpret_cast<intptr_t>(&wide), 1}); }},
        {"turn", [&] { Call(HostRotateObject.kNumber, {static_cast<intptr_t>(curve), 30, 0}); }},
        {"move", [&] { Call(HostMoveObject.kNumber, {static_cast<intptr_t>(text), U(-8), U(6)}); }},
    };
    for (const auto& [name, call] : calls) {
      SCOPED_TRACE(name);
      call();
      EXPECT_EQ(dxtest::CheckLinks(host()), "");
    }
    // Grouped members: the group dragged, its members' connectors follow.
    const ObjectNumber g = Number(Step("pick " + std::to_string(a) + " " + std::to_string(b) + "\ngroup\n"), "grouped");
    ASSERT_NE(g, 0);
    Step(Pick(g) + "offset 15 -5\n");
    Step("undo\n");
    Step("undo\n");
  }
}

}  // namespace

namespace {

// Every object's header and data (by number) and every layer's list (at -1-layer), for "left
// exactly as it was".
std::map<int, std::string> Picture(hostapp::Host& host) {
  std::map<int, std::string> out;
  for (int layer = 0; layer < host.LayerCount(); ++layer)
    for (ObjectNumber n : host.LayerObjects(layer)) out[-1 - layer] += std::to_string(n) + ",";
  for (int n = 1; n < 2000; ++n) {
    if (!host.Exists(static_cast<ObjectNumber>(n))) continue;
    const ObjectHeader* h = host.Header(static_cast<ObjectNumber>(n));
    const std::vector<uint8_t> d = host.ObjectData(static_cast<ObjectNumber>(n));
    out[n] = std::string(reinterpret_cast<const char*>(h), sizeof *h) + std::string(d.begin(), d.end());
  }
  return out;
}

// The numbers whose pictures differ ("" when none).
std::string Changed(const std::map<int, std::string>& a, const std::map<int, std::string>& b) {
  std::string out;
  for (const auto& [n, bytes] : a) {
    auto it = b.find(n);
    if (it == b.end() || it->second != bytes) out += " " + std::to_string(n);
  }
  for (const auto& [n, bytes] : b)
    if (!a.count(n)) out += " " + std::to_string(n) + "(new)";
  return out;
}

class LinkFailures : public LinkUpkeep {
 protected:
  struct Made {
    ObjectNumber a, b, c, ab, ac;
  };
  // Three boxes, A joined to B and to C, at zoom 2 on a scrolled view; the clipboard holds A, B
  // and their connector.
  Made Fresh() {
    Run("document\nview 2 40 30\n");
    Made m{};
    m.a = Number(Run("create rect 80 60 120 100\n"), "created");
    m.b = Number(Run("create rect 200 60 240 100\n"), "created");
    m.c = Number(Run("create oval 80 160 130 200\n"), "created");
    m.ab = Connect(100, 80, 220, 80);
    m.ac = Connect(100, 80, 105, 180);
    Run("pick " + std::to_string(m.a) + " " + std::to_string(m.b) + " " + std::to_string(m.ab) + "\ncopy\npick none\n");
    return m;
  }
  // Runs `script` with the k-th allocation (or host list resize) failing, for every k the work
  // reaches: each run completes with the links whole, or fails and leaves the document exactly
  // as it was.
  void Sweep(const std::string& what, const std::function<std::string(const Made&)>& script, bool hostLists) {
    for (int k = 1; k < 400; ++k) {
      SCOPED_TRACE(what + ", failure " + std::to_string(k) + (hostLists ? " (host list)" : ""));
      const Made m = Fresh();
      const std::string s = script(m);
      const std::string pick = s.substr(0, s.find('\n') + 1);
      Run(pick);
      const std::map<int, std::string> before = Picture(host());
      if (hostLists) {
        host_->FailHostResize(k);
      } else {
        host_->FailAllocation(k);
      }
      std::string out, error;
      const bool ok = TryRun(s.substr(pick.size()), &out, &error);
      const bool reached = hostLists ? !host_->HostResizeFailurePending() : !host_->FailAllocationPending();
      host_->FailHostResize(0);
      host_->FailAllocation(0);
      EXPECT_EQ(dxtest::CheckLinks(host()), "") << out << error;
      if (!ok) {
        EXPECT_EQ(Changed(before, Picture(host())), "") << "a failed " << what << " left these changed: " << error;
      }
      if (!reached) return;
    }
    ADD_FAILURE() << what << ": the sweep did not end";
  }
};

TEST_F(LinkFailures, CopiesEitherCompleteOrLeaveTheDocumentAsItWas) {
  const auto pair = [](const Made& m) {
    return "pick " + std::to_string(m.a) + " " + std::to_string(m.b) + " " + std::to_string(m.ab) + "\n";
  };
  const auto one = [](const Made& m) { return "pick " + std::to_string(m.a) + "\n"; };
  const auto line = [](const Made& m) { return "pick " + std::to_string(m.ab) + "\n"; };
  for (bool hostLists : {false, true}) {
    Sweep("duplicate of a joined pair", [&](const Made& m) { return pair(m) + "duplicate\n"; }, hostLists);
    Sweep("duplicate of one linked box", [&](const Made& m) { return one(m) + "duplicate\n"; }, hostLists);
    Sweep("duplicate of a connector", [&](const Made& m) { return line(m) + "duplicate\n"; }, hostLists);
    Sweep("paste", [&](const Made& m) { return "pick none\npaste\n"; }, hostLists);
    Sweep("delete and its undo", [&](const Made& m) { return one(m) + "delete\nundo\n"; }, hostLists);
    Sweep("a new connector", [&](const Made& m) { return "pick none\ntool OLnk\ndraw 220 80 105 185\n"; }, hostLists);
  }
}

// A selection change with a line selected whose bounds hold its arrowheads (wider than its
// points): the connector tool's selection notice leaves that line alone, also when an allocation
// or a host list fails on the way.
TEST_F(LinkFailures, TheSelectionNoticeLeavesOtherObjectsAlone) {
  for (bool hostLists : {false, true}) {
    for (int k = 0; k < 200; ++k) {
      SCOPED_TRACE(k);
      const Made m = Fresh();
      const ObjectNumber line = Number(Run("create line 20 200 100 200\n"), "created");
      const LongRect headed = dxtest::LTRB(17, 196, 103, 204);
      Call(HostSetObjectBounds.kNumber, {reinterpret_cast<intptr_t>(&headed), static_cast<intptr_t>(line)});
      Run("pick " + std::to_string(line) + " " + std::to_string(m.ab) + "\n");
      const std::map<int, std::string> before = Picture(host());
      if (k > 0 && hostLists) host_->FailHostResize(k);
      if (k > 0 && !hostLists) host_->FailAllocation(k);
      std::string out, error;
      const bool ok = TryRun("pick " + std::to_string(m.a) + "\n", &out, &error);
      const bool reached = hostLists ? !host_->HostResizeFailurePending() : !host_->FailAllocationPending();
      host_->FailHostResize(0);
      host_->FailAllocation(0);
      EXPECT_EQ(dxtest::Text(host_->Bounds(line)), dxtest::Text(headed));
      EXPECT_EQ(dxtest::CheckLinks(host()), "");
      if (!ok) {
        EXPECT_EQ(Changed(before, Picture(host())), "") << error;
      }
      if (k > 0 && !reached) break;
    }
  }
}

}  // namespace

namespace {

// A Locked connector pulls a grouped box: the whole group moves, and the connectors of the
// other member follow too (not only those of the member pulled).
TEST_F(LinkUpkeep, APulledMemberMovesItsGroupWithEveryMembersConnectors) {
  Run("view 3 30 20\n");
  const ObjectNumber x = Number(Step("create rect 40 40 70 70\n"), "created");
  const ObjectNumber a = Number(Step("create rect 120 40 150 70\n"), "created");
  const ObjectNumber b = Number(Step("create rect 120 120 150 150\n"), "created");
  const ObjectNumber y = Number(Step("create rect 220 120 250 150\n"), "created");
  Step("tool OLnk\npalette OLnk\npalette click 4\n");
  const ObjectNumber locked = Connect(55, 55, 135, 55);
  Step("palette click 1\n");
  const ObjectNumber basic = Connect(135, 135, 235, 135);
  ASSERT_EQ(Line(locked).endObject, a);
  ASSERT_EQ(Line(basic).startObject, b);
  Step("pick " + std::to_string(a) + " " + std::to_string(b) + "\ngroup\n");
  const LongRect before = host_->Bounds(b);
  Step("pick " + std::to_string(x) + "\ngrab 55 55 75 85\n");
  EXPECT_EQ(host_->Bounds(b).left - before.left, U(20)) << "the group went along with its pulled member";
  EXPECT_EQ(host_->Bounds(b).top - before.top, U(30));
  (void)y;
}

// A duplicated connector goes under the boxes it joins as the copy is made: a grab on a box right
// after it takes the box, not the copy in front of both.
TEST_F(LinkUpkeep, ADuplicatedConnectorIsStackedUnderItsBoxesAtOnce) {
  Run("view 2 40 30\n");
  const ObjectNumber a = Number(Step("create rect 80 60 120 100\n"), "created");
  const ObjectNumber b = Number(Step("create rect 200 60 240 100\n"), "created");
  const ObjectNumber line = Connect(100, 80, 220, 80);
  const ObjectNumber copy = Number(Step(Pick(line) + "duplicate\n"), "duplicated");
  ASSERT_NE(copy, 0);
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  auto at = [&](ObjectNumber n) { return std::find(layer.begin(), layer.end(), n) - layer.begin(); };
  EXPECT_LT(at(copy), at(a));
  EXPECT_LT(at(copy), at(b));
  const LongRect before = host_->Bounds(b);
  Step("grab 100 80 110 90\n");
  EXPECT_EQ(dxtest::Text(host_->Bounds(b)), dxtest::Text(before)) << "only the box under the press moves";
}

}  // namespace

namespace {

// A new connector between two boxes under every failure kind and position, through the kit's
// sweep: the line is made whole, joined and undoable, or nothing changed and the user heard of it.
TEST_F(LinkFailures, ANewConnectorIsWholeOrToldUnderEveryFailure) {
  SweepFailures({
      {"a new connector", "view 2 40 30\ncreate rect 80 60 120 100\ncreate rect 200 60 240 100\ntool OLnk\n",
       "draw 120 50 220 50\n"},
  });
}

}  // namespace
