// The combine tool driven through the host as a user drives it: the pop-up's enabling, the
// operations checked against Clipper on the same outlines (flattened finely in double
// precision), the rollback of a failed command, undo/redo/forget, and the intersection request
// of other tools.
#include <functional>
#include "fuser_fixture.h"

namespace {

using namespace fusertest;

// ---- the pop-up --------------------------------------------------------------------------------

TEST_F(FuserTest, PopupEnablingFollowsTheSelection) {
  ObjectNumber a = Square(0, 0, 10, 10);
  ObjectNumber b = Square(5, 5, 15, 15);
  ObjectNumber line = Line(-5, 5, 20, 5);
  ObjectNumber c = Square(20, 20, 30, 30);
  ObjectNumber group = host_->CreateObject(OBJ_GROUP, LongRect{});
  ObjectNumber m1 = Square(40, 40, 50, 50), m2 = Square(45, 45, 55, 55);
  host_->Call(HostAddToGroup.kNumber, {group, m1});
  host_->Call(HostAddToGroup.kNumber, {group, m2});
  ObjectNumber connector = Square(60, 60, 70, 70);
  host_->Header(connector)->owner = 0x6B6E4C4F;  // 'OLnk'
  ObjectNumber carrier = Square(0, 0, 8, 8);
  ObjectNumber attached = Square(1, 1, 2, 2);
  host_->Header(attached)->owner = 0x6B6E4C4F;
  host_->Header(carrier)->attachedTo = attached;
  ObjectNumber nest = host_->CreateObject(OBJ_GROUP, LongRect{});
  ObjectNumber n1 = Square(80, 80, 90, 90), n2 = Square(82, 82, 84, 84);
  host_->Header(n2)->owner = 0x6B6E4C4F;
  host_->Call(HostAddToGroup.kNumber, {nest, n1});
  host_->Call(HostAddToGroup.kNumber, {nest, n2});

  ObjectNumber oval = host_->CreateObject(OBJ_OVAL, dxtest::LTRB(100, 0, 120, 20));
  ObjectNumber rounded = host_->CreateObject(OBJ_ROUND_RECT, dxtest::LTRB(110, 10, 130, 30));

  struct Case {
    const char* name;
    std::vector<ObjectNumber> selection;
    std::string enabled;
  };
  const Case cases[] = {
      {"two ovals and rounded rectangles", {oval, rounded}, "02346"},
      {"an oval and a path", {oval, a}, "02346"},
      {"one object", {a}, "0"},
      {"two closed paths", {a, b}, "02346"},
      {"path and line", {a, line}, "46"},
      {"line and path", {line, a}, "46"},
      {"group and path", {group, a}, "0346"},
      {"three objects with a line", {line, a, b}, "046"},
      {"three closed paths", {a, b, c}, "0346"},
      {"connector selected", {a, connector}, ""},
      {"connector attached", {carrier, a}, ""},
      {"connector nested in a group", {nest, a}, ""},
      {"no selection", {}, ""},
  };
  for (const Case& c : cases) {
    host_->Select(c.selection);
    EXPECT_EQ(EnabledPositions(), c.enabled) << c.name;
  }
  host_->Select({a, b});
  host_->SetValueInt(HV_BUSY, 1);
  EXPECT_EQ(EnabledPositions(), "") << "busy";
  host_->SetValueInt(HV_BUSY, 0);
  EXPECT_EQ(EnabledPositions(), "02346");
}

TEST_F(FuserTest, NothingSelectedOrNoEntryChosenChangesNothing) {
  Square(0, 0, 10, 10);
  host_->Select({});
  Snapshot before = Take();
  std::string error;
  // The host greys the item for an empty selection, so the user cannot choose it; the command
  // sent anyway only beeps.
  EXPECT_FALSE(host_->ChooseMenuCommand("Combine", &error, kAdd));
  EXPECT_NE(error.find("greyed"), std::string::npos) << error;
  EXPECT_EQ(Take(), before);
  EXPECT_TRUE(dxwin::Shown().beeps.empty());
  Command(kAdd);
  EXPECT_EQ(Take(), before);
  EXPECT_EQ(dxwin::Shown().beeps.size(), 1u);
  EXPECT_TRUE(Messages().empty());
  // The item itself (no pop-up entry) chooses nothing either.
  ObjectNumber b = Square(5, 5, 15, 15);
  host_->Select({b, Layer().front()});
  before = Take();
  EXPECT_TRUE(host_->ChooseMenuCommand("Combine", &error, 0)) << error;
  EXPECT_EQ(Take(), before);
  EXPECT_TRUE(Messages().empty());
}

// ---- the operations against the oracle ---------------------------------------------------------

TEST_F(FuserTest, AddOfOverlappingSquaresIsOneOutline) {
  ObjectNumber a = Square(0, 0, 10, 10), b = Square(5, 5, 15, 15);
  Poly pa = OutlineOf(a), pb = OutlineOf(b);
  Run({a, b}, kAdd);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 1u);
  EXPECT_FALSE(host_->Exists(a) && std::count(layer.begin(), layer.end(), a));
  EXPECT_NEAR(EvenOddArea({Flat(layer[0])}), Oracle(ClipperLib::ctUnion, pa, pb), 1e-3);
  EXPECT_EQ(host_->Selection(), layer);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(FuserTest, IntersectOfTwoCirclesIsTheLens) {
  ObjectNumber a = Oval(0, 0, 20, 20), b = Oval(12, 0, 32, 20);
  Poly pa = OutlineOf(a), pb = OutlineOf(b);
  Run({a, b}, kIntersect);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 2u);  // B stays as the common operand
  ASSERT_NE(std::find(layer.begin(), layer.end(), b), layer.end());
  ObjectNumber lens = layer[0] == b ? layer[1] : layer[0];
  EXPECT_EQ(host_->Header(lens)->kind, OBJ_CURVE);
  double expected = Oracle(ClipperLib::ctIntersection, pa, pb);
  EXPECT_NEAR(EvenOddArea({Flat(lens)}), expected, expected * 0.01);
}

TEST_F(FuserTest, SubtractCutsAHoleWhenBLiesInsideA) {
  ObjectNumber a = Square(0, 0, 20, 20), b = Square(6, 6, 14, 14);
  Poly pa = OutlineOf(a), pb = OutlineOf(b);
  Run({a, b}, kSubtract);
  // A visible pen: the keyhole, the hole's outline and the outer outline, grouped.
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 2u);
  ObjectNumber group = host_->Header(layer[0])->kind == OBJ_GROUP ? layer[0] : layer[1];
  ASSERT_EQ(host_->Header(group)->kind, OBJ_GROUP);
  std::vector<uint8_t> d = host_->ObjectData(group);
  int16_t count, keyhole;
  std::memcpy(&count, d.data(), 2);
  std::memcpy(&keyhole, d.data() + 2, 2);
  ASSERT_EQ(count, 3);
  EXPECT_NEAR(EvenOddArea({Flat(keyhole)}), Oracle(ClipperLib::ctDifference, pa, pb), 1e-3);
  EXPECT_NE(host_->Header(keyhole)->fillPattern, 0);
}

TEST_F(FuserTest, SubtractRemovesAWhenItLiesInsideB) {
  ObjectNumber a = Square(6, 6, 14, 14), b = Square(0, 0, 20, 20);
  Run({a, b}, kSubtract);
  EXPECT_EQ(Layer(), std::vector<ObjectNumber>{b});
  EXPECT_TRUE(Messages().empty());
}

TEST_F(FuserTest, AddOfNestedShapesKeepsTheOuter) {
  ObjectNumber a = Oval(4, 4, 16, 16), b = Oval(0, 0, 20, 20);
  Snapshot outer = Take();
  Run({a, b}, kAdd);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 1u);
  EXPECT_EQ(layer[0], b);
  EXPECT_EQ(host_->ObjectData(b), outer.data[b]);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(FuserTest, IntersectOfNestedShapesIsTheInnerShape) {
  ObjectNumber a = Oval(0, 0, 20, 20), b = Oval(4, 4, 16, 16);
  Poly pb = OutlineOf(b);
  Run({a, b}, kIntersect);
  EXPECT_TRUE(Messages().empty());
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 2u);
  ObjectNumber result = layer[0] == b ? layer[1] : layer[0];
  EXPECT_NEAR(EvenOddArea({OutlineOf(result)}), EvenOddArea({pb}), 1e-3);
}

TEST_F(FuserTest, SubtractOfShapesThatOnlyShareBoxesLeavesAUnchanged) {
  ObjectNumber a = Oval(0, 0, 10, 10), b = Oval(8.5, 8.5, 18.5, 18.5);
  Snapshot before = Take();
  Run({a, b}, kSubtract);
  EXPECT_TRUE(Messages().empty());
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 2u);
  EXPECT_EQ(host_->ObjectData(a), before.data[a]);
}

TEST_F(FuserTest, SquaresSharingAVertexCombineThroughTheNudges) {
  ObjectNumber a = Square(0, 0, 10, 10);
  ObjectNumber b = Polygon({{10, 10}, {5, 13}, {2, 8}, {7, 5}, {10, 10}});
  Poly pa = OutlineOf(a), pb = OutlineOf(b);
  Run({a, b}, kAdd);
  EXPECT_TRUE(Messages().empty());
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 1u);
  EXPECT_NEAR(EvenOddArea({Flat(layer[0])}), Oracle(ClipperLib::ctUnion, pa, pb), 0.1);
  for (const LongPt& p : PointsOf(layer[0])) {
    double d = std::min(DistanceToOutline(ToP(p), pa), DistanceToOutline(ToP(p), pb));
    EXPECT_LE(d, std::sqrt(2.0) / 16 + 1e-6);
  }
}

TEST_F(FuserTest, SubtractByALineCrossingTwiceGivesTwoPieces) {
  ObjectNumber a = Square(0, 0, 10, 10), line = Line(-5, 4, 15, 4);
  Poly pa = OutlineOf(a);
  Run({a, line}, kSubtract);
  EXPECT_TRUE(Messages().empty());
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 3u);  // two pieces and the line
  std::vector<double> areas;
  for (ObjectNumber n : layer) {
    if (n != line) areas.push_back(EvenOddArea({Flat(n)}));
  }
  std::sort(areas.begin(), areas.end());
  EXPECT_NEAR(areas[0], 40, 1e-3);
  EXPECT_NEAR(areas[1], 60, 1e-3);
}


// ---- keys and longer selections ----------------------------------------------------------------

TEST_F(FuserTest, ShiftSwapsTheTwoOperandsAndTheModifierKeepsThem) {
  struct Case {
    const char* name;
    const char* key;  // held while the command runs
    Op op;
    double area;       // of the result
    bool aStays, bStays;
  };
  const Case cases[] = {
      {"subtract", nullptr, kSubtract, 75, false, true},          // A minus B
      {"subtract, shift", "SHIFT", kSubtract, 75, true, false},   // B minus A
      {"add, modifier", "CONTROL", kAdd, 175, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (ObjectNumber n : Layer()) host_->Call(HostDisposeObject.kNumber, {n});
    ObjectNumber a = Square(0, 0, 10, 10), b = Square(5, 5, 15, 15);
    Poly pa = OutlineOf(a), pb = OutlineOf(b);
    if (c.key) {
      std::string error;
      ASSERT_TRUE(dxwin::ScriptLoad(std::string("keydown ") + c.key, &error)) << error;
      dxwin::PollInput();
    }
    Run({a, b}, c.op);
    if (c.key) {
      std::string error;
      dxwin::ScriptLoad(std::string("keyup ") + c.key, &error);
      dxwin::PollInput();
    }
    std::vector<ObjectNumber> layer = Layer();
    EXPECT_EQ(std::count(layer.begin(), layer.end(), a), c.aStays ? 1 : 0);
    EXPECT_EQ(std::count(layer.begin(), layer.end(), b), c.bStays ? 1 : 0);
    std::vector<ObjectNumber> results;
    for (ObjectNumber n : layer) {
      if (n != a && n != b) results.push_back(n);
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NEAR(EvenOddArea({Flat(results[0])}), c.area, 1e-3);
    if (c.key && c.key[0] == 'S') {
      // The piece left of B after A was taken away lies right of and below A.
      EXPECT_GE(host_->Bounds(results[0]).left, ToFixed(5));
    }
  }
}

TEST_F(FuserTest, SubtractOverThreeObjectsPassesAnObjectThatDoesNotMeetB) {
  ObjectNumber far = Square(50, 50, 60, 60), a = Square(0, 0, 10, 10), b = Square(5, 5, 15, 15);
  Snapshot before = Take();
  Run({far, a, b}, kSubtract);
  EXPECT_TRUE(Messages().empty());
  std::vector<ObjectNumber> layer = Layer();
  EXPECT_EQ(std::count(layer.begin(), layer.end(), far), 1);
  EXPECT_EQ(host_->ObjectData(far), before.data[far]);
  EXPECT_EQ(std::count(layer.begin(), layer.end(), a), 0);
  EXPECT_EQ(layer.size(), 3u);  // far, A's remains and B
}

// ---- failures roll back -------------------------------------------------------------------------

TEST_F(FuserTest, AFailedCommandLeavesTheDrawingAsItWas) {
  struct Case {
    const char* name;
    Op op;
    const char* message;
  };
  const Case cases[] = {
      {"two apart", kAdd, "The objects do not touch."},
      {"boxes overlap, shapes do not", kAdd, "The objects do not touch."},
      // The first pair fails, the second succeeds: the command fails all the same.
      {"one pair of three", kIntersect, "The objects do not touch."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (ObjectNumber n : Layer()) host_->Call(HostDisposeObject.kNumber, {n});
    dxwin::ClearShown();
    std::vector<ObjectNumber> selection;
    if (c.name[0] == 't') {
      selection = {Square(0, 0, 10, 10), Square(30, 30, 40, 40)};
    } else if (c.name[0] == 'b') {
      selection = {Oval(0, 0, 10, 10), Oval(8.5, 8.5, 18.5, 18.5)};
    } else {
      ObjectNumber b = Oval(0, 0, 10, 10);
      selection = {Polygon({{9.2, 9.2}, {20, 9.2}, {9.2, 20}, {9.2, 9.2}}), Square(2, 2, 12, 12), b};
    }
    host_->Select(selection);
    host_->SetValueInt(HV_74, 0);
    Snapshot before = Take();
    std::string error;
    EXPECT_TRUE(host_->ChooseMenuCommand("Combine", &error, c.op)) << error;
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(host_->GetValueInt(HV_74), -1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], c.message);
    host_->SendMessage(tool_, TM_FORGET_UNDO);
    EXPECT_EQ(Held(), "");
  }
}

TEST_F(FuserTest, RunningOutOfMemoryAnywhereRollsBack) {
  const ObjectNumber a = Oval(0, 0, 20, 20), b = Oval(12, 0, 32, 20);
  ExpectEveryFailedAddRollsBack(a, b);
}

// Every failure kind at every position, through the menu as a user chooses it: when a result
// cannot be filed in the result group or the results cannot take the group's place, the command
// rolls back and says so instead of leaving the results outside the selection.
TEST_F(FuserTest, NoFailureHalfDoesACombine) {
  const std::string two = "view 1.5 10 10\ncreate rect 20 20 100 90\ncreate rect 60 60 140 150\npick all\n";
  SweepFailures({
      {"add", two, "choose \"Combine\" 3\n"},
      {"intersect", two, "choose \"Combine\" 4\n"},
      {"undo", two + "choose \"Combine\" 4\n", "undo\n"},
  });
}

// ---- undo ----------------------------------------------------------------------------------------

TEST_F(FuserTest, UndoRedoAndForgetAfterAdd) {
  Square(40, 40, 50, 50);  // a bystander keeps its place
  ObjectNumber a = Square(0, 0, 10, 10), b = Square(5, 5, 15, 15);
  host_->Select({a, b});
  Snapshot before = Take();
  Run({a, b}, kAdd);
  Snapshot after = Take();
  ASSERT_NE(after, before);
  host_->SendMessage(tool_, TM_UNDO);
  EXPECT_EQ(Take(), before);
  host_->SendMessage(tool_, TM_UNDO);  // redo
  EXPECT_EQ(Take().layer, after.layer);
  EXPECT_EQ(Take().data, after.data);
  host_->SendMessage(tool_, TM_FORGET_UNDO);
  EXPECT_FALSE(host_->Exists(a));
  EXPECT_FALSE(host_->Exists(b));
  EXPECT_EQ(Held(), "");
}

TEST_F(FuserTest, ForgetAfterUndoDisposesTheResultsOnce) {
  ObjectNumber a = Square(0, 0, 10, 10), b = Square(5, 5, 15, 15);
  Run({a, b}, kAdd);
  std::vector<ObjectNumber> results = Layer();
  host_->SendMessage(tool_, TM_UNDO);
  host_->SendMessage(tool_, TM_FORGET_UNDO);
  for (ObjectNumber r : results) EXPECT_FALSE(host_->Exists(r));
  EXPECT_TRUE(host_->Exists(a));
  EXPECT_TRUE(host_->Exists(b));
  EXPECT_EQ(Layer(), (std::vector<ObjectNumber>{a, b}));
  EXPECT_EQ(Held(), "");
  // The restored operands are ordinary objects again: disposing one leaves no stale number.
  host_->Call(HostDisposeObject.kNumber, {a});
  EXPECT_EQ(Layer(), std::vector<ObjectNumber>{b});
}

TEST_F(FuserTest, QuitFreesHeldUndoData) {
  ObjectNumber a = Square(0, 0, 10, 10), b = Square(5, 5, 15, 15);
  Run({a, b}, kAdd);
  host_->QuitTool(tool_);
  EXPECT_EQ(Held(), "");
  EXPECT_FALSE(host_->Exists(a));
}


// ---- hole cutting, slice and outline ----------------------------------------------------------


TEST_F(FuserTest, HoleCutWithAVisiblePenGivesKeyholeInnerAndOuterOutlines) {
  ObjectNumber a = Oval(0, 0, 30, 30), b = Oval(8, 8, 22, 22);
  ObjectHeader* ha = host_->Header(a);
  ha->fillPattern = 3;
  ha->penWidth = 2;
  ha->penHeight = 2;
  ha->penPattern = 1;
  ha->foreColor[0] = 0x1234;
  ha->backColor[1] = 0x5678;
  const ObjectHeader aBefore = *ha;
  Run({a, b}, kSubtract);
  EXPECT_TRUE(Messages().empty());
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 2u);  // the group and B
  ObjectNumber group = layer[0] == b ? layer[1] : layer[0];
  ASSERT_EQ(host_->Header(group)->kind, OBJ_GROUP);
  std::vector<ObjectNumber> parts = Members(*host_, group);
  ASSERT_EQ(parts.size(), 3u);
  const ObjectHeader* keyhole = host_->Header(parts[0]);
  const ObjectHeader* inner = host_->Header(parts[1]);
  const ObjectHeader* outer = host_->Header(parts[2]);
  EXPECT_EQ(keyhole->fillPattern, 3);
  EXPECT_EQ(keyhole->penPattern, 3);
  EXPECT_EQ(keyhole->penWidth, 2);
  EXPECT_EQ(inner->fillPattern, 0);
  EXPECT_EQ(inner->penWidth, aBefore.penWidth);
  EXPECT_EQ(inner->penPattern, aBefore.penPattern);
  EXPECT_EQ(inner->foreColor[0], 0x1234);
  EXPECT_EQ(inner->backColor[1], 0x5678);
  EXPECT_EQ(outer->fillPattern, 0);
  EXPECT_EQ(outer->penPattern, aBefore.penPattern);

  Poly hole = Flat(parts[0]);
  EXPECT_FALSE(InsideEvenOdd(P{15, 15}, hole)) << "a point in the hole";
  EXPECT_TRUE(InsideEvenOdd(P{4, 15}, hole)) << "a point in the ring";
  double expected = Oracle(ClipperLib::ctDifference, Flat(parts[2]), Flat(parts[1]));
  EXPECT_NEAR(EvenOddArea({hole}), expected, expected * 0.01);
}

TEST_F(FuserTest, HoleCutWithoutAPenIsTheKeyholeAlone) {
  ObjectNumber a = Oval(0, 0, 30, 30), b = Oval(8, 8, 22, 22);
  host_->Header(a)->penPattern = 0;
  Run({a, b}, kSubtract);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 2u);
  ObjectNumber keyhole = layer[0] == b ? layer[1] : layer[0];
  EXPECT_EQ(host_->Header(keyhole)->kind, OBJ_CURVE);
  EXPECT_FALSE(InsideEvenOdd(P{15, 15}, Flat(keyhole)));
  // Undo and forget leave nothing behind (the copies the cut threw away are not named again).
  host_->SendMessage(tool_, TM_UNDO);
  EXPECT_EQ(Layer(), (std::vector<ObjectNumber>{a, b}));
  host_->SendMessage(tool_, TM_FORGET_UNDO);
  EXPECT_FALSE(host_->Exists(keyhole));
  EXPECT_EQ(Held(), "");
}

TEST_F(FuserTest, AShapeInTheNotchOfACIsNotHoled) {
  ObjectNumber c = Polygon({{0, 0}, {20, 0}, {20, 6}, {8, 6}, {8, 14}, {20, 14}, {20, 20}, {0, 20}, {0, 0}});
  ObjectNumber b = Square(12, 8, 16, 12);
  Snapshot before = Take();
  Run({c, b}, kSubtract);
  EXPECT_TRUE(Messages().empty());
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 2u);
  for (ObjectNumber n : layer) {
    if (n != b) {
      EXPECT_EQ(host_->ObjectData(n), before.data[c]);
    }
  }
}

TEST_F(FuserTest, SliceOfAnOpenLineByAClosedShapeGivesThreePieces) {
  ObjectNumber line = Polygon({{-5, 5}, {15, 5}}, 0);
  ObjectNumber b = Square(0, 0, 10, 10);
  Run({line, b}, kSlice);
  EXPECT_TRUE(Messages().empty());
  std::vector<double> lefts;
  for (ObjectNumber n : Layer()) {
    if (n == b) continue;
    EXPECT_NE(n, line);
    lefts.push_back(host_->Bounds(n).left / 65536.0);
  }
  std::sort(lefts.begin(), lefts.end());
  ASSERT_EQ(lefts.size(), 3u);
  EXPECT_NEAR(lefts[0], -5, 1e-3);
  EXPECT_NEAR(lefts[1], 0, 1e-3);
  EXPECT_NEAR(lefts[2], 10, 1e-3);
}

TEST_F(FuserTest, SliceOfAClosedSquareByALineGivesTwoPieces) {
  ObjectNumber a = Square(0, 0, 10, 10), line = Line(-5, 4, 15, 4);
  Run({a, line}, kSlice);
  EXPECT_TRUE(Messages().empty());
  std::vector<ObjectNumber> pieces;
  for (ObjectNumber n : Layer()) {
    if (n != line) pieces.push_back(n);
  }
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(std::count(pieces.begin(), pieces.end(), a), 0);
  int overStart = 0;
  for (ObjectNumber n : pieces) {
    std::vector<LongPt> pts = PointsOf(n);
    ASSERT_GE(pts.size(), 2u);
    EXPECT_FALSE(pts.front() == pts.back()) << "a piece is open";
    for (size_t i = 1; i + 1 < pts.size(); ++i) overStart += pts[i] == ToLong(0, 0) ? 1 : 0;
  }
  EXPECT_EQ(overStart, 1) << "the piece over the start point is one path";
}

TEST_F(FuserTest, SliceOfAGroupByALineGathersThePiecesByTheSideOfTheLine) {
  ObjectNumber group = host_->CreateObject(OBJ_GROUP, LongRect{});
  host_->Call(HostAddToGroup.kNumber, {group, Square(0, 0, 10, 10)});
  host_->Call(HostAddToGroup.kNumber, {group, Square(20, 0, 30, 10)});
  ObjectNumber line = Line(-5, 4, 35, 4);
  Run({group, line}, kSlice);
  EXPECT_TRUE(Messages().empty());
  std::vector<ObjectNumber> sides;
  for (ObjectNumber n : Layer()) {
    if (n != line) sides.push_back(n);
  }
  ASSERT_EQ(sides.size(), 2u);
  for (ObjectNumber side : sides) {
    ASSERT_EQ(host_->Header(side)->kind, OBJ_GROUP);
    std::vector<ObjectNumber> pieces = Members(*host_, side);
    EXPECT_EQ(pieces.size(), 2u);
    // Slices are cut at 16.16 parameters along their segments: within a ten-thousandth here.
    bool above = host_->Bounds(side).bottom <= ToFixed(4) + 16;
    bool below = host_->Bounds(side).top >= ToFixed(4) - 16;
    EXPECT_TRUE(above || below) << "all pieces of a group lie on one side of the line";
  }
}

TEST_F(FuserTest, OutlineMergesOverlappingShapesAndKeepsTheOneApart) {
  ObjectNumber a = Square(0, 0, 10, 10), b = Square(5, 5, 15, 15), c = Square(12, 12, 22, 22);
  ObjectNumber apart = Square(50, 50, 60, 60);
  ClipperLib::Clipper clip;
  for (ObjectNumber n : {a, b, c}) clip.AddPath(ToPath(OutlineOf(n)), ClipperLib::ptSubject, true);
  ClipperLib::Paths merged;
  clip.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  Run({a, b, c, apart}, kOutline);
  EXPECT_TRUE(Messages().empty());
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 2u);
  std::vector<double> areas;
  for (ObjectNumber n : layer) {
    uint32_t owner = host_->Header(n)->owner;
    EXPECT_EQ(owner, 0u) << "no temporary mark is left";
    areas.push_back(EvenOddArea({Flat(n)}));
  }
  std::sort(areas.begin(), areas.end());
  EXPECT_NEAR(areas[0], 100, 1e-3);
  EXPECT_NEAR(areas[1], AreaOf(merged), 1e-3);
}

TEST_F(FuserTest, OutlineNestsSevenGroupLevelsButNotEight) {
  for (int levels : {7, 8}) {
    SCOPED_TRACE(levels);
    for (ObjectNumber n : Layer()) host_->Call(HostDisposeObject.kNumber, {n});
    dxwin::ClearShown();
    ObjectNumber inner = host_->CreateObject(OBJ_GROUP, LongRect{});
    host_->Call(HostAddToGroup.kNumber, {inner, Square(0, 0, 10, 10)});
    host_->Call(HostAddToGroup.kNumber, {inner, Square(5, 5, 15, 15)});
    for (int i = 1; i < levels; ++i) {
      ObjectNumber outer = host_->CreateObject(OBJ_GROUP, LongRect{});
      host_->Call(HostAddToGroup.kNumber, {outer, inner});
      inner = outer;
    }
    host_->Select({inner});
    Snapshot before = Take();
    // A group of one member greys the menu item: the outline is asked for as a message.
    Command(kOutline);
    if (levels == 7) {
      EXPECT_TRUE(Messages().empty());
      std::vector<ObjectNumber> layer = Layer();
      ASSERT_EQ(layer.size(), 1u);
      EXPECT_NEAR(EvenOddArea({Flat(layer[0])}), 175, 1e-3);
    } else {
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_EQ(Messages()[0], "The object intersections\ncannot be determined.");
      EXPECT_EQ(Take(), before);
    }
    host_->SendMessage(tool_, TM_FORGET_UNDO);
    EXPECT_EQ(Held(), "");
  }
}

// ---- the intersection request -------------------------------------------------------------------

TEST_F(FuserTest, IntersectionRequestOfOtherTools) {
  ObjectNumber a = Oval(0, 0, 20, 20), b = Oval(12, 0, 32, 20);
  ObjectNumber c = Oval(40, 0, 50, 10), d = Oval(48.5, 8.5, 58.5, 18.5);
  ObjectNumber outer = Oval(100, 0, 120, 20), inner = Oval(104, 4, 116, 16);
  Snapshot before = Take();
  auto request = [&](ObjectNumber x, ObjectNumber y) {
    return static_cast<HostHandle>(host_->SendMessage(tool_, TM_INTERSECT_OBJECTS, MakeMsgArg(y, x)));
  };
  auto flat = [](HostHandle h) {
    auto* p = static_cast<const PointList*>(GlobalLock(h));
    std::vector<LongPt> pts(p->Points(), p->Points() + p->count);
    int16_t kind;
    std::memcpy(&kind, p, 2);
    GlobalUnlock(h);
    return Flatten(pts, kind == OBJ_CURVE);
  };

  HostHandle lens = request(a, b);
  ASSERT_NE(lens, 0u);
  double expected = Oracle(ClipperLib::ctIntersection, OutlineOf(a), OutlineOf(b));
  EXPECT_NEAR(EvenOddArea({flat(lens)}), expected, expected * 0.01);
  GlobalFree(lens);

  EXPECT_EQ(request(c, d), 0u);

  HostHandle nested = request(outer, inner);
  ASSERT_NE(nested, 0u);
  EXPECT_NEAR(EvenOddArea({flat(nested)}), EvenOddArea({OutlineOf(inner)}), 1e-6);
  GlobalFree(nested);

  EXPECT_EQ(Take(), before);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Held(), "");
}

}  // namespace

namespace {

// ---- failures in the middle of a longer command ---------------------------------------------------

// Three objects intersected with the last: the first pair works, the second does not touch. Out
// of memory at any allocation, rollback included, leaves the drawing as it was and names the
// failure that stopped the command.
TEST_F(FuserTest, FailureSweepOverAThreeObjectIntersect) {
  ObjectNumber b = Oval(0, 0, 10, 10);
  ObjectNumber first = Square(2, 2, 12, 12);
  ObjectNumber apart = Polygon({{9.2, 9.2}, {20, 9.2}, {9.2, 20}, {9.2, 9.2}});
  const std::vector<ObjectNumber> selection = {first, apart, b};
  host_->Select(selection);
  Snapshot before = Take();
  int k = 1;
  for (; k < 2000; ++k) {
    SCOPED_TRACE(k);
    dxwin::ClearShown();
    host_->Select(selection);
    host_->FailAllocation(k);
    std::string error;
    ASSERT_TRUE(host_->ChooseMenuCommand("Combine", &error, kIntersect)) << error;
    const bool failed = host_->FailAllocationPending() == false;
    host_->FailAllocation(0);
    EXPECT_EQ(Take(), before);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], failed ? "Out of memory while\ncombining objects." : "The objects do not touch.");
    host_->SendMessage(tool_, TM_FORGET_UNDO);
    EXPECT_EQ(Held(), "");
    if (!failed) break;
  }
  EXPECT_GT(k, 5);
}

// The user moves to another layer between the command and its undo: undo and redo work in the
// layer the command ran in, and the other layer keeps what it holds.
TEST_F(FuserTest, UndoAfterSwitchingLayersStaysInTheCommandsLayer) {
  ObjectNumber a = Square(0, 0, 10, 10), b = Square(5, 5, 15, 15);
  ASSERT_TRUE(host_->AddLayer("second"));
  Run({a, b}, kAdd);
  const std::vector<ObjectNumber> results = host_->LayerObjects(0);
  ASSERT_EQ(results.size(), 1u);
  host_->Call(HostSelectLayer.kNumber, {1});
  ObjectNumber other = Square(40, 40, 50, 50);
  ASSERT_EQ(host_->LayerObjects(1), std::vector<ObjectNumber>{other});
  host_->SendMessage(tool_, TM_UNDO);
  EXPECT_EQ(host_->LayerObjects(0), (std::vector<ObjectNumber>{a, b}));
  EXPECT_EQ(host_->LayerObjects(1), std::vector<ObjectNumber>{other});
  host_->Call(HostSelectLayer.kNumber, {1});
  host_->SendMessage(tool_, TM_UNDO);  // redo
  EXPECT_EQ(host_->LayerObjects(0), results);
  EXPECT_EQ(host_->LayerObjects(1), std::vector<ObjectNumber>{other});
  host_->SendMessage(tool_, TM_FORGET_UNDO);
  EXPECT_FALSE(host_->Exists(a));
  EXPECT_TRUE(host_->Exists(other));
  EXPECT_EQ(Held(), "");
}

// Outline over many wide outlines that cross each other hundreds of times: the command ends,
// with a result or a refusal that leaves the drawing as it was; and the user's Escape stops it.
TEST_F(FuserTest, OutlineOfDegenerateWideInputEnds) {
  std::vector<ObjectNumber> stars;
  for (int k = 0; k < 6; ++k) {
    std::vector<P> pts;
    const int n = 300;
    for (int i = 0; i <= n; ++i) {
      double a = 2 * M_PI * (i % n) / n, r = (i % 2 ? 31000 : 26000) - 700 * k;
      pts.push_back({r * std::cos(a + 0.01 * k), r * std::sin(a + 0.01 * k)});
    }
    stars.push_back(Polygon(pts));
  }
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "escape" : "no escape");
    dxwin::ClearShown();
    host_->Select(stars);
    Snapshot before = Take();
    if (escape) {
      std::string error;
      ASSERT_TRUE(dxwin::ScriptLoad("key ESC", &error)) << error;
    }
    Run(stars, kOutline);
    if (escape || !Messages().empty()) {
      EXPECT_EQ(Take(), before);
    }
    if (escape) {
      EXPECT_EQ(dxwin::ScriptRemaining(), 0u);
    }
    host_->SendMessage(tool_, TM_UNDO);
    host_->SendMessage(tool_, TM_FORGET_UNDO);
    EXPECT_EQ(Held(), "");
  }
}

// As a user does it, at zoom 2 scrolled to (10, 5): two rectangles added into one outline from
// the menu. The result is the union in document units, and the picture shows its outline but not
// the edges that went inside it. Window pixel = (unit - scroll) * zoom.
TEST_F(FuserTest, AddThroughAScriptAtAZoomedScrolledView) {
  std::string out = Run(
      "view 2 10 5\n"
      "create rect 20 20 60 50\n"
      "create rect 40 35 90 70\n"
      "pick all\n"
      "choose \"Combine\" 3\n");
  const std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 1u) << out;
  EXPECT_EQ(host_->Header(layer[0])->kind, OBJ_POLYGON);
  EXPECT_NEAR(EvenOddArea({Flat(layer[0])}), 40 * 30 + 50 * 35 - 20 * 15, 1e-3);
  EXPECT_EQ(dxtest::Text(host_->Bounds(layer[0])), dxtest::Text(dxtest::LTRB(20, 20, 90, 70)));
  const dxtest::Image image = Render(200, 150);
  EXPECT_GT(image.InkIn(18, 30, 23, 90), 40) << image.path;    // the left edge, x 20
  EXPECT_GT(image.InkIn(60, 128, 160, 133), 80) << image.path;  // the bottom edge, y 70
  EXPECT_EQ(image.InkIn(97, 66, 103, 86), 0) << image.path;     // A's right edge inside B
  EXPECT_EQ(image.InkIn(64, 57, 96, 63), 0) << image.path;      // B's top edge inside A
}

// Outline makes temporary objects on the way (merged outlines, the groups of a nested level):
// out of memory at any allocation leaves none of them outside the drawing, and the drawing as it
// was.
TEST_F(FuserTest, OutlineOutOfMemoryAnywhereLeavesNothingBehind) {
  ObjectNumber a = Square(0, 0, 10, 10), b = Square(5, 5, 15, 15);
  ObjectNumber group = MakeGroup({Square(12, 12, 22, 22), Oval(18, 2, 30, 14)});
  ObjectNumber apart = Square(50, 50, 60, 60);
  const std::vector<ObjectNumber> selection = {a, b, group, apart};
  host_->Select(selection);
  Snapshot before = Take();
  int k = 1;
  for (; k < 3000; ++k) {
    SCOPED_TRACE(k);
    dxwin::ClearShown();
    host_->Select(selection);
    host_->FailAllocation(k);
    std::string error;
    ASSERT_TRUE(host_->ChooseMenuCommand("Combine", &error, kOutline)) << error;
    const bool failed = !host_->FailAllocationPending();
    host_->FailAllocation(0);
    if (!failed) {
      EXPECT_TRUE(Messages().empty());
      break;
    }
    EXPECT_EQ(Take(), before);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Out of memory while\ncombining objects.");
    EXPECT_EQ(Held(), "");
  }
  EXPECT_GT(k, 10);
  EXPECT_EQ(Layer().size(), 2u);  // the merged outline and the square apart
  host_->SendMessage(tool_, TM_FORGET_UNDO);
  EXPECT_EQ(Held(), "");
}

// The showcase session (combine.dxs, also rendered by dxhost in CTest): two rectangles added
// into one outline, then a third cut out of it. The rectangles have no fill, so the cut gives the
// outline and the hole's outline in a group, and the third rectangle stays.
TEST_F(FuserTest, TheShowcaseScriptLeavesTheOutlineAndTheHole) {
  RunFile(DX_SOURCE_DIR "/effects/fuser/combine.dxs");
  const std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 2u);
  EXPECT_EQ(host_->Header(layer[0])->kind, OBJ_RECT);
  ASSERT_EQ(host_->Header(layer[1])->kind, OBJ_GROUP);
  const std::vector<ObjectNumber> parts = Members(*host_, layer[1]);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(dxtest::Text(host_->Bounds(parts[0])), dxtest::Text(dxtest::LTRB(20, 20, 200, 155)));
  EXPECT_NEAR(EvenOddArea({Flat(parts[0])}), 120 * 90 * 2 - 60 * 45, 1e-3);
  EXPECT_EQ(dxtest::Text(host_->Bounds(parts[1])), dxtest::Text(host_->Bounds(layer[0])));
  EXPECT_NEAR(EvenOddArea({Flat(parts[1])}), 60 * 42, 1e-3);
}

// The host's own shapes that have a curve form (an oval, a rounded rectangle) combine as that
// curve, chosen from the menu through a script as the user does: each operation offered with a
// square polygon that crosses the shape gives the region Clipper gives of the flattened shapes.
TEST_F(FuserTest, OvalsAndRoundedRectanglesCombineAsTheirCurves) {
  auto made = [](const std::string& out) { return static_cast<ObjectNumber>(std::stoi(out.substr(out.rfind('#') + 1))); };
  auto curveOf = [&](ObjectNumber n) {
    HostHandle list = static_cast<HostHandle>(host_->Call(HostObjectToCurve.kNumber, {n}));
    auto* p = static_cast<const PointList*>(GlobalLock(list));
    std::vector<LongPt> pts(p->Points(), p->Points() + p->count);
    GlobalUnlock(list);
    GlobalFree(list);
    return Flatten(pts, true);
  };
  struct Shape {
    const char* name;
    const char* make;
  };
  const Shape shapes[] = {{"oval", "create oval 0 0 40 30\n"}, {"rounded rectangle", "create roundrect 0 0 40 30\n"}};
  struct Operation {
    Op op;
    ClipperLib::ClipType type;
    const char* name;
  };
  // The shapes count as the closed paths they draw, so Add is offered as for two paths.
  const Operation operations[] = {{kAdd, ClipperLib::ctUnion, "Add"},
                                  {kIntersect, ClipperLib::ctIntersection, "Intersect"},
                                  {kSubtract, ClipperLib::ctDifference, "Subtract"},
                                  {kOutline, ClipperLib::ctUnion, "Outline"}};
  for (const Shape& shape : shapes) {
    for (const Operation& o : operations) {
      SCOPED_TRACE(std::string(shape.name) + " " + o.name);
      Run("document\n");
      const ObjectNumber a = made(Run(shape.make));
      const ObjectNumber b = made(Run("polygon 25 10 60 10 60 50 25 50 25 10\n"));
      const Poly pa = curveOf(a), pb = OutlineOf(b);
      Run("pick " + std::to_string(a) + " " + std::to_string(b) + "\nfill 1\n");
      EXPECT_EQ(EnabledPositions(), "02346");
      Run("choose \"Combine\" " + std::to_string(o.op) + "\n");
      std::vector<Poly> contours;
      std::function<void(ObjectNumber)> collect = [&](ObjectNumber n) {
        const ObjectHeader* h = host_->Header(n);
        if (h->kind == OBJ_GROUP) {
          std::vector<uint8_t> d = host_->ObjectData(n);
          int16_t count = 0;
          std::memcpy(&count, d.data(), 2);
          for (int16_t i = 0; i < count; ++i) {
            int16_t m = 0;
            std::memcpy(&m, d.data() + 2 + 2 * i, 2);
            if (!(host_->Header(m)->flags & OBJ_FLAG_COMPOUND_PATH)) collect(m);
          }
        } else {
          contours.push_back(Flat(n));
        }
      };
      for (ObjectNumber n : Layer()) {
        if (n != b) collect(n);
      }
      const double expected = Oracle(o.type, pa, pb);
      EXPECT_NEAR(EvenOddArea(contours), expected, expected * 0.005);
    }
  }
}

}  // namespace

namespace {

// A closed cubic inside the square (0, 0)-(100, 100) whose control points reach far past the
// square on both sides: the curve spans x 25 to 75, its control points -50 to 150. It is inside
// by where it runs, not by its control points' box.
class NestedCurveTest : public FuserTest {
 protected:
  ObjectNumber LoopInside() {
    return PointObject(OBJ_CURVE, {ToLong(50, 10), ToLong(150, 90), ToLong(-50, 90), ToLong(50, 10)}, 1);
  }
};

TEST_F(NestedCurveTest, AddKeepsTheOuterShape) {
  ObjectNumber a = LoopInside(), b = Square(0, 0, 100, 100);
  Run({a, b}, kAdd);
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  EXPECT_EQ(Layer(), std::vector<ObjectNumber>{b});
}

TEST_F(NestedCurveTest, IntersectIsTheCurve) {
  ObjectNumber a = Square(0, 0, 100, 100), b = LoopInside();
  Poly pb = OutlineOf(b);
  Run({a, b}, kIntersect);
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 2u);
  ObjectNumber result = layer[0] == b ? layer[1] : layer[0];
  EXPECT_NEAR(EvenOddArea({Flat(result)}), EvenOddArea({pb}), 1e-2);
}

TEST_F(NestedCurveTest, SubtractCutsTheCurveOutAsAHole) {
  ObjectNumber a = Square(0, 0, 100, 100), b = LoopInside();
  Poly pa = OutlineOf(a), pb = OutlineOf(b);
  Run({a, b}, kSubtract);
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 2u);
  ObjectNumber group = host_->Header(layer[0])->kind == OBJ_GROUP ? layer[0] : layer[1];
  ASSERT_EQ(host_->Header(group)->kind, OBJ_GROUP);
  std::vector<uint8_t> d = host_->ObjectData(group);
  int16_t keyhole;
  std::memcpy(&keyhole, d.data() + 2, 2);
  const double expected = EvenOddArea({pa}) - EvenOddArea({pb});
  EXPECT_NEAR(EvenOddArea({Flat(keyhole)}), expected, expected * 1e-3);  // the curve flattened two ways
}

}  // namespace
