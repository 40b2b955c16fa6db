// The auto-trace tool through the host: its menu entry and when it is offered, the sources it
// finds, the trace as the user chooses it at a zoomed and scrolled view, the paint selection,
// and failures of the port and of memory that leave nothing of the trace behind.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/bitmap.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "shapehub/testing.h"
#include "tracer.h"
#include "tracer_testing.h"

namespace {

using dxtest::LTRB;

class TracerToolTest : public dxtest::ToolKit<tracer::kSignature> {
 protected:
  void TearDown() override {
    shapehub::ClearPaintSelection();
    shapehub::FailSlot(0, 0);
    shapehub::FailCreate(0);
    dxtest::ToolKit<tracer::kSignature>::TearDown();
  }

  ObjectNumber MakePicture(const LongRect& dest, const std::vector<std::string>& rows) {
    return tracertest::Paint(MakeBitmap(dest, int32_t(rows[0].size()), int32_t(rows.size()), 1), rows);
  }
  static std::vector<std::string> Rows(int w, int h, const std::vector<std::array<int, 4>>& boxes) {
    return tracertest::Rows(w, h, boxes);
  }
  // The layer's objects in order.
  std::vector<ObjectNumber> LayerObjects() { return host().LayerObjects(); }
  std::vector<ObjectNumber> Members(ObjectNumber group) {
    std::vector<ObjectNumber> out;
    for (int16_t i = 0; i < HostGetListItem(group, kListCount); ++i) out.push_back(HostGetListItem(group, i));
    return out;
  }
  uint8_t Depth() {
    uint8_t v = 0;
    HostGetSetValue(HV_293, &v, kValueGet);
    return v;
  }
  std::string Choose(const std::string& what, std::string* error) {
    std::string out;
    return TryRun("choose \"" + what + "\"\n", &out, error) ? "chosen" : "refused";
  }
};

TEST_F(TracerToolTest, TheEntryIsAPopupOfTheThreeForms) {
  ExpectDescriptor(tool_, 0x0004, 0x10000600, 0x00000002);
  const std::string tools = Run("tools\n");
  EXPECT_NE(tools.find("menu \"&Auto Trace To\" (kind 23"), std::string::npos) << tools;
  // Every form is a command of the pop-up; with nothing picturable each is greyed.
  MakeRect(LTRB(10, 10, 60, 60));
  Run("pick all\n");
  for (const char* form : {"Bézier Curve", "Polygon", "Smooth Polygon"}) {
    std::string error;
    EXPECT_EQ(Choose(form, &error), "refused") << form;
    EXPECT_NE(error.find("is greyed"), std::string::npos) << error;
  }
}

TEST_F(TracerToolTest, TheSourceIsTheFirstPictureOfTheSelection) {
  const auto rows = Rows(40, 30, {{8, 8, 30, 20}});
  struct Case {
    const char* name;
    std::function<std::vector<ObjectNumber>()> select;  // answers what is picked
    bool traced;
  };
  const Case cases[] = {
      {"a bitmap", [&] { return std::vector<ObjectNumber>{MakePicture(LTRB(0, 0, 40, 30), rows)}; }, true},
      {"a bitmap carrying an object",
       [&] {
         const ObjectNumber b = MakePicture(LTRB(0, 0, 40, 30), rows);
         host().Header(b)->attachedObject = MakeRect(LTRB(100, 100, 110, 110));
         return std::vector<ObjectNumber>{b};
       },
       false},
      {"a group holding a bitmap",
       [&] {
         const ObjectNumber r = MakeRect(LTRB(50, 50, 60, 60));
         return std::vector<ObjectNumber>{MakeGroup({r, MakePicture(LTRB(0, 0, 40, 30), rows)})};
       },
       true},
      {"a rectangle", [&] { return std::vector<ObjectNumber>{MakeRect(LTRB(0, 0, 40, 30))}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run("document\n");
    Pick(c.select());
    const size_t before = LayerObjects().size();
    std::string error;
    EXPECT_EQ(Choose("Polygon", &error), c.traced ? "chosen" : "refused") << error;
    EXPECT_EQ(LayerObjects().size(), before + (c.traced ? 1 : 0));
    if (c.traced) {
      const ObjectNumber group = LayerObjects().back();
      EXPECT_EQ(host().Header(group)->kind, OBJ_GROUP);
      EXPECT_EQ(Members(group).size(), 1u);  // the box's ring
    }
  }
}

TEST_F(TracerToolTest, ATraceAtAZoomedScrolledViewGivesASelectedGroupOfCurvesOverThePicture) {
  // An L and a ring, 1 unit a pixel, at (40, 30).
  auto rows = Rows(60, 50, {{6, 6, 16, 44}, {6, 34, 30, 44}, {36, 6, 54, 24}});
  for (int y = 11; y < 19; ++y)
    for (int x = 41; x < 49; ++x) rows[y][x] = '.';
  const ObjectNumber picture = MakePicture(LTRB(40, 30, 100, 80), rows);
  const std::string script = "view 2 30 20\npick " + std::to_string(picture) + "\nchoose \"Bézier Curve\"\n";
  Run(script);
  const std::vector<ObjectNumber> layer = LayerObjects();
  ASSERT_EQ(layer.size(), 2u);  // the picture and the group: the copy and its rendering are gone
  const ObjectNumber group = layer[1];
  EXPECT_EQ(host().Header(group)->kind, OBJ_GROUP);
  EXPECT_EQ(HostGetListItem(1, kListCount), 1);
  EXPECT_EQ(HostGetListItem(1, 0), group);
  const std::vector<ObjectNumber> curves = Members(group);
  ASSERT_EQ(curves.size(), 3u);  // the L's outline, the ring's outside and its hole
  const LongRect pic = BoundsOf({picture})[0];
  for (ObjectNumber c : curves) {
    EXPECT_EQ(host().Header(c)->kind, OBJ_CURVE);
    EXPECT_EQ(PathPoints(c).size() % 4, 0u);
    const LongRect b = BoundsOf({c})[0];
    EXPECT_TRUE(b.left >= pic.left && b.top >= pic.top && b.right <= pic.right && b.bottom <= pic.bottom)
        << dxtest::Text(b) << " in " << dxtest::Text(pic);
  }
  // The curves hug the shapes: the L's outline lies a pixel outside its foot.
  Run("pick " + std::to_string(picture) + "\ndelete\n");
  const dxtest::Image image = Render(240, 180);
  // At zoom 2 from (30, 20): the foot spans x 46..70, y 64..74 in units, (32..80, 88..108) in pixels.
  EXPECT_GT(image.InkIn(28, 84, 84, 112), 100);
  EXPECT_EQ(image.InkIn(40, 92, 76, 104), 0);  // inside the foot: only the outline is drawn
  EXPECT_EQ(image.InkIn(150, 130, 240, 180), 0);
}

TEST_F(TracerToolTest, APaintSelectionIsTracedThroughATemporaryObject) {
  const ObjectNumber picture = MakePicture(LTRB(0, 0, 60, 40), Rows(60, 40, {{5, 5, 25, 35}, {35, 5, 55, 35}}));
  // The selection holds only the left box.
  ASSERT_TRUE(shapehub::MakePaintSelection(picture, LTRB(0, 0, 30, 40)));
  const int taken = shapehub::SelectionsTaken();
  std::string error;
  ASSERT_EQ(Choose("Polygon", &error), "chosen") << error;
  EXPECT_EQ(shapehub::SelectionsTaken(), taken + 1);
  const std::vector<ObjectNumber> layer = LayerObjects();
  ASSERT_EQ(layer.size(), 2u);  // the picture and the group: no temporary object left
  EXPECT_EQ(Members(layer[1]).size(), 1u);
  const LongRect b = BoundsOf({Members(layer[1])[0]})[0];
  EXPECT_LT(b.right, 30 << 16);
}

TEST_F(TracerToolTest, APortFailureLeavesNothing) {
  const ObjectNumber picture = MakePicture(LTRB(0, 0, 40, 30), Rows(40, 30, {{8, 8, 30, 20}}));
  uint8_t depth = 0x27;
  HostGetSetValue(HV_293, &depth, kValueSet);
  for (int slot : {OSP_TAKE_OBJECT, OSP_RENDER_OBJECT}) {
    SCOPED_TRACE(slot);
    Pick({picture});
    const std::string before = DrawingBytes();
    const int ports = shapehub::LivePorts();
    shapehub::FailSlot(slot, 1);
    std::string error;
    Choose("Bézier Curve", &error);
    EXPECT_EQ(DrawingBytes(), before);
    EXPECT_EQ(shapehub::LivePorts(), ports);
    EXPECT_EQ(Depth(), 0x27);
  }
  // A trace that works also puts the value back.
  Pick({picture});
  std::string error;
  ASSERT_EQ(Choose("Bézier Curve", &error), "chosen") << error;
  EXPECT_EQ(Depth(), 0x27);
}

// A trace that runs short of memory anywhere (the point lists each contour grows, the handles,
// the fit, the work buffers, the group's and the selection's lists) leaves nothing of itself: no
// group with some of the contours, no copy, no rendering, no temporary source, the selection as
// it was; the host then tells the user. The trace keeps no undo step of its own.
TEST_F(TracerToolTest, NoFailureHalfDoesATrace) {
  const auto rows = Rows(48, 30, {{4, 4, 14, 26}, {20, 4, 30, 26}, {36, 4, 44, 26}});
  auto picked = [&] { Pick({MakePicture(LTRB(0, 0, 48, 30), rows)}); };
  auto painted = [&] {
    const ObjectNumber picture = MakePicture(LTRB(0, 0, 48, 30), rows);
    ASSERT_TRUE(shapehub::MakePaintSelection(picture, LTRB(0, 0, 48, 30)));
  };
  const std::string view = "view 1.5 10 5\n";
  // "72 DPI Line Art" traces centre lines, which thin the picture in three work buffers first.
  const std::string centreLines = view + "tool CFIT\nselect 108 1\nclick 1\nmanager\n";
  SweepFailures({
      {"curves", view, "choose \"B\u00e9zier Curve\"\n", picked, {}, false},
      {"polygon", view, "choose \"Polygon\"\n", picked, {}, false},
      {"smooth polygon", view, "choose \"Smooth Polygon\"\n", picked, {}, false},
      {"centre lines", centreLines, "choose \"Polygon\"\n", picked, {}, false},
      {"paint selection", view, "choose \"Polygon\"\n", painted, {}, false},
  });
  EXPECT_EQ(shapehub::LivePorts(), 0);
}

TEST_F(TracerToolTest, TheTraceTakesNoUndoStepAndUndoAfterItStaysSound) {
  // The trace keeps no undo record: Undo after it undoes the step before (a move of the
  // picture), and the traced group stays where it was made.
  const auto rows = Rows(40, 30, {{6, 6, 18, 24}, {24, 6, 34, 24}});
  const ObjectNumber picture = MakePicture(LTRB(10, 10, 50, 40), rows);
  Pick({picture});
  Run("offset 20 0\nview 2 5 5\nchoose \"Smooth Polygon\"\n");
  const ObjectNumber group = host().LayerObjects().back();
  const std::vector<ObjectNumber> members = Members(group);
  ASSERT_EQ(members.size(), 2u);
  for (ObjectNumber m : members) EXPECT_TRUE(host().Header(m)->flags & OBJ_FLAG_SMOOTHED);
  const LongRect traced = BoundsOf({group})[0];
  UndoLast();
  EXPECT_EQ(BoundsOf({picture})[0], LTRB(10, 10, 50, 40));
  EXPECT_EQ(BoundsOf({group})[0], traced);
  ExpectSoundDocument();
}

}  // namespace
