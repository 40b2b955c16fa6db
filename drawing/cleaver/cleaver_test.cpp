// The split-curve tool through the host: the pieces an open or closed polygon or curve is cut
// into, the reply, and the refused cuts that must leave the drawing as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "dxwin/script.h"
#include "hostapp/drawing.h"
#include "hostapp/testing/kit.h"
#include "host/services.h"

namespace {

// A point from its vertical and horizontal coordinates, in the order of LongPt.
constexpr LongPt P(double v, double h) { return LongPt{dxtest::U(v), dxtest::U(h)}; }
using dxtest::U;

using Points = std::vector<LongPt>;

class CleaverTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex(FourCC("Splt"));
  }
  // The user clicks at window point (x, y) (at the host's first view a pixel is one unit): the
  // host's gesture sends TM_EDIT_MOUSE_DOWN.
  int32_t ClickAt(int x, int y) {
    std::string error;
    EXPECT_TRUE(dxwin::ScriptLoad("press " + std::to_string(x) + " " + std::to_string(y) + "\nrelease\n", &error)) << error;
    dxwin::ClearShown();
    hostapp::GestureResult result;
    EXPECT_TRUE(hostapp::PressWithTool(*host_, tool_, &result, &error)) << error;
    EXPECT_TRUE(result.edit);
    return result.reply;
  }
  size_t Beeps() { return dxwin::Shown().beeps.size(); }
  // A piece's points: a path's list, or the two ends of a line (a piece of one straight segment
  // is committed as a line).
  Points Piece(ObjectNumber n) {
    if (host_->Header(n)->kind != OBJ_LINE) return PathPoints(n);
    const std::vector<uint8_t> d = host_->ObjectData(n);
    Points ends(2);
    if (d.size() >= 16) std::memcpy(ends.data(), d.data(), 16);
    return ends;
  }
  int tool_ = -1;
};

TEST_F(CleaverTest, OpenPolygonAtAVertexAndOnASegment) {
  const Points path{P(50, 50), P(50, 150), P(150, 150), P(150, 250)};
  const ObjectNumber o = MakePath(OBJ_POLYGON, path);
  EXPECT_EQ(ClickAt(150, 50), 0);  // the second vertex
  std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 2u);
  const ObjectNumber n = objects[0] == o ? objects[1] : objects[0];
  EXPECT_EQ(Piece(o), (Points{P(50, 50), P(50, 150)}));
  EXPECT_EQ(host_->Header(o)->kind, OBJ_LINE);
  EXPECT_EQ(PathPoints(n), (Points{P(50, 150), P(150, 150), P(150, 250)}));
  // The new piece sits just behind the old one and is the selection.
  EXPECT_EQ(objects, (std::vector<ObjectNumber>{n, o}));
  EXPECT_EQ(host_->Selection(), (std::vector<ObjectNumber>{o, n}));
  EXPECT_EQ(host_->GetValueInt(HV_166), n);
  EXPECT_EQ(host_->Header(n)->kind, OBJ_POLYGON);

  // The middle of the new piece's last segment: a point is inserted and shared.
  EXPECT_EQ(ClickAt(200, 150), 0);
  objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(PathPoints(n), (Points{P(50, 150), P(150, 150), P(150, 200)}));
  EXPECT_EQ(objects[1], n);  // the newest piece goes behind the one it was cut from
  EXPECT_EQ(Piece(objects[0]), (Points{P(150, 200), P(150, 250)}));
  EXPECT_EQ(Beeps(), 0u);
}

TEST_F(CleaverTest, OpenCurveMidSegmentGivesTwoOneSegmentCurves) {
  const ObjectNumber o = MakePath(OBJ_CURVE, {P(100, 40), P(100, 70), P(100, 100), P(100, 130)});
  EXPECT_EQ(ClickAt(85, 100), 0);
  const std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(PathPoints(o), (Points{P(100, 40), P(100, 55), P(100, 70), P(100, 85)}));
  EXPECT_EQ(PathPoints(objects[0]), (Points{P(100, 85), P(100, 100), P(100, 115), P(100, 130)}));
  EXPECT_EQ(host_->Header(objects[0])->kind, OBJ_CURVE);
}

TEST_F(CleaverTest, ClosedPathsOpenAtTheCutAndStayOneObject) {
  // A closed square cut at its third vertex starts there; the first point is raised by one unit
  // of the fraction so that the path is open.
  const ObjectNumber square = MakePath(OBJ_POLYGON, {P(50, 50), P(50, 150), P(150, 150), P(150, 50), P(50, 50)});
  EXPECT_EQ(ClickAt(150, 150), 1);
  EXPECT_EQ(host_->LayerObjects().size(), 1u);
  EXPECT_EQ(PathPoints(square),
            (Points{LongPt{U(150) + 1, U(150)}, P(150, 50), P(50, 50), P(50, 150), P(150, 150)}));
  host_->Call(HostDisposeObject.kNumber, {square});

  // A closed curve of two cubics, cut in the middle of the second: its second half comes first.
  const Points ring{P(100, 100), P(100, 140), P(140, 140), P(140, 100),
                    P(140, 100), P(140, 60),  P(100, 60),  P(100, 100)};
  const ObjectNumber c = MakePath(OBJ_CURVE, ring);
  EXPECT_EQ(ClickAt(70, 120), 1);  // t = 0.5 of the second cubic: (120, 70)
  const Points got = PathPoints(c);
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(got[0], (LongPt{U(120) + 1, U(70)}));
  EXPECT_EQ(got[3], P(100, 100));
  EXPECT_EQ(got[7], P(140, 100));
  EXPECT_EQ(got[11], P(120, 70));
  EXPECT_EQ(Beeps(), 0u);
}

TEST_F(CleaverTest, RefusedCutsBeepAndChangeNothing) {
  const Points path{P(50, 50), P(50, 150), P(150, 150)};
  const ObjectNumber o = MakePath(OBJ_POLYGON, path);
  struct Click {
    int x, y;
  } clicks[] = {
      {400, 400},  // off any path
      {50, 50},    // the first vertex would leave a piece of one point
      {150, 150},  // and so would the last
  };
  for (const Click& c : clicks) {
    EXPECT_EQ(ClickAt(c.x, c.y), -1) << c.x << "," << c.y;
    EXPECT_EQ(Beeps(), 1u);
    EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{o}));
    EXPECT_EQ(PathPoints(o), path);
  }
  // An open curve cut at its start or end anchor would leave a curve without points.
  host_->Call(HostDisposeObject.kNumber, {o});
  const Points curve{P(100, 40), P(100, 70), P(100, 100), P(100, 130)};
  const ObjectNumber c = MakePath(OBJ_CURVE, curve);
  EXPECT_EQ(ClickAt(40, 100), -1);
  EXPECT_EQ(ClickAt(130, 100), -1);
  EXPECT_EQ(PathPoints(c), curve);
  EXPECT_EQ(host_->LayerObjects().size(), 1u);
}

TEST_F(CleaverTest, AFillIsNotAPath) {
  const Points square{P(50, 50), P(50, 150), P(150, 150), P(150, 50), P(50, 50)};
  const ObjectNumber o = MakePath(OBJ_POLYGON, square);
  host_->Header(o)->fillPattern = 1;
  EXPECT_EQ(ClickAt(100, 100), -1);
  EXPECT_EQ(PathPoints(o), square);
  EXPECT_EQ(host_->Header(o)->fillPattern, 1);
  // The cursor says the same.
  Send(tool_, TM_CURSOR);
  const HCURSOR off = dxwin::Shown().cursors.back();
  ClickAt(150, 100);  // on the outline: cut, and the cursor over it is the other one
  Send(tool_, TM_CURSOR);
  EXPECT_NE(dxwin::Shown().cursors.back(), off);
}

TEST_F(CleaverTest, AFailedUpdateUndoesTheNewPiece) {
  const Points path{P(50, 50), P(50, 150), P(150, 150)};
  const ObjectNumber o = MakePath(OBJ_POLYGON, path);
  // The outline, the new piece's data, then the first piece's data: the third fails.
  host_->FailAllocation(3);
  EXPECT_EQ(ClickAt(150, 50), -1);
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{o}));
  EXPECT_EQ(PathPoints(o), path);
  EXPECT_EQ(Beeps(), 1u);
}

TEST_F(CleaverTest, QuitFreesTheCursorBlock) {
  EXPECT_NE(host_->Params(tool_)->toolData, 0u);
  host_->QuitTool(tool_);
  EXPECT_EQ(host_->Params(tool_)->toolData, 0u);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

}  // namespace
