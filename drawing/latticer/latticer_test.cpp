// The grid: the line sequence for a table of counts and bounds, and the tool as the host drives
// it (defaults, drawing, outline, the manager).
#include "grid_figure.h"
#include "host/services.h"
#include "hostapp/testing/kit.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace {

using dxtest::DrawCall;
using dxtest::DrawRecorder;
using dxtest::HostKit;
using dxtest::LTRB;
using dxtest::U;

DrawCall Line(const LongPt& from, const LongPt& to) { return dxtest::LineCall(from, to); }
DrawCall Rect(int verb, const LongRect& r) { return dxtest::RectCall(verb, r); }

// Vertical line at h, horizontal line at v, across the rectangle.
DrawCall V(const LongRect& r, Fixed h) { return Line({r.top, h}, {r.bottom, h}); }
DrawCall H(const LongRect& r, Fixed v) { return Line({v, r.left}, {v, r.right}); }

// The whole call list is compared, so order and count matter as well as positions. The last row
// covers a step of zero: a side of 1 divided by 2 truncates to 0, which puts both stepped lines at
// 0 and the closing line at 1.
TEST(GridFigureTest, Lines) {
  const LongRect sq = LTRB(0, 0, 10, 10);
  // Starts away from the origin and has unequal sides, so a step added to the wrong edge or taken
  // from the wrong side would show. Two across gives 60 / 2 = 30 and lines at 10, 40 and 70.
  const LongRect wide = LTRB(10, 5, 70, 25);
  struct Case {
    const char* what;
    int16_t across, down;
    LongRect bounds;
    std::vector<DrawCall> want;
  } cases[] = {
      {"no boxes: nothing", 0, 0, sq, {}},
      {"negative counts: nothing", -2, -1, sq, {}},
      {"one box across: both edges", 1, 0, sq, {V(sq, 0), V(sq, U(10))}},
      // 10.0 / 3 truncates to 218453; the closing line is the exact right edge, not 3 steps.
      {"a width that is no multiple of 3", 3, 0, sq,
       {V(sq, 0), V(sq, 218453), V(sq, 436906), V(sq, U(10))}},
      {"down only", 0, 2, wide, {H(wide, U(5)), H(wide, U(15)), H(wide, U(25))}},
      {"across then down", 2, 1, wide,
       {V(wide, U(10)), V(wide, U(40)), V(wide, U(70)), H(wide, U(5)), H(wide, U(25))}},
      {"more boxes than units", 2, 0, LongRect{0, 0, 1, 1}, {V(LongRect{0, 0, 1, 1}, 0),
       V(LongRect{0, 0, 1, 1}, 0), V(LongRect{0, 0, 1, 1}, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawRecorder rec;
    latticer::DrawGridLines(rec.Table(), c.bounds, c.across, c.down);
    EXPECT_EQ(rec.calls, c.want);
  }
}

TEST(GridFigureTest, FillPassIsTheFrame) {
  DrawRecorder rec;
  latticer::DrawGridFill(rec.Table(), LTRB(2, 1, 4, 3));
  EXPECT_EQ(rec.calls, (std::vector<DrawCall>{Rect(2, LTRB(2, 1, 4, 3))}));
}

#if DX_HAVE_USER

using LatticerToolTest = dxtest::ToolKit<latticer::kSignature>;

TEST_F(LatticerToolTest, DefaultGridDrawnAndOutlined) {
  ExpectDescriptor(tool_, 0x0001u, 0x80440402u, 0x08004102u);

  int16_t o = DragWith(tool_, LTRB(0, 0, 100, 50));
  // The default 0x000A000A splits into its high word, across, in param1 and its low word, down, in
  // param2.
  EXPECT_EQ(host_->Header(o)->param1, 10);
  EXPECT_EQ(host_->Header(o)->param2, 10);

  DrawRecorder rec;
  rec.Install(*host_);
  // The messages carry the address of these bytes, so the vector has to outlive both sends.
  std::vector<uint8_t> request = RequestFor(o);
  Send(tool_, TM_DRAW_FILL, reinterpret_cast<intptr_t>(request.data()));
  Send(tool_, TM_DRAW_OUTLINE, reinterpret_cast<intptr_t>(request.data()));
  // Index 0 is the frame, 1 to 11 are the vertical lines from left to right and 12 to 22 the
  // horizontal ones from top to bottom. So index 2 lies one step in, at 100 / 10 = 10, and index
  // 22 is the closing line on the bottom edge.
  ASSERT_EQ(rec.calls.size(), 1u + 11 + 11);
  EXPECT_EQ(rec.calls[0], Rect(2, LTRB(0, 0, 100, 50)));
  EXPECT_EQ(rec.calls[2], V(LTRB(0, 0, 100, 50), U(10)));
  EXPECT_EQ(rec.calls[22], H(LTRB(0, 0, 100, 50), U(50)));

  OutlineRequest outline{};
  outline.object = o;
  Send(tool_, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&outline));
  EXPECT_EQ(outline.outlineKind, OUTLINE_POLYGON);
  ASSERT_NE(outline.outline, 0u);
  const auto* list = static_cast<const PointList*>(HostLockHandle(outline.outline));
  // Four corners with the first repeated. At counts from 1, so item 3 is the bottom right corner,
  // v 50 and h 100.
  ASSERT_EQ(list->count, 5);
  EXPECT_TRUE(list->At(1) == list->At(5)) << "closed";
  EXPECT_TRUE(list->At(3) == (LongPt{U(50), U(100)}));
  HostFreeHandle(outline.outline);
}

TEST_F(LatticerToolTest, ManagerSetsTheToolsSettingsWhenNoOwnObjectIsSelected) {
  int16_t other = host_->CreateObject(OBJ_RECT, LTRB(0, 0, 10, 10));
  host_->Select({other});
  // The input is queued first because the dialog uses it up before Send returns. The 0 typed for
  // the rows is kept, not replaced by the default: 3 and 0 pack into 0x00030000.
  QueueUser("type 21 \"3\"\ntype 22 \"0\"\nclick 1\n");
  Send(tool_, TM_OPEN_MANAGER);
  ASSERT_FALSE(dxwin::Shown().dialogs.empty());
  EXPECT_EQ(dxwin::Shown().dialogs.back().caption, "GridMaker Manager");
  EXPECT_EQ(host_->Params(tool_)->toolData, 0x00030000u);
  int16_t o = DragWith(tool_, LTRB(0, 0, 30, 30));
  EXPECT_EQ(host_->Header(o)->param1, 3);
  EXPECT_EQ(host_->Header(o)->param2, 0);

  // With the tool's own object selected, the same message edits that object and leaves toolData
  // alone.
  host_->Select({o});
  QueueUser("type 22 \"4\"\nclick 1\n");
  Send(tool_, TM_OPEN_MANAGER);
  EXPECT_EQ(dxwin::Shown().dialogs.back().caption, "Edit GridMaker");
  EXPECT_EQ(host_->Header(o)->param2, 4);
  EXPECT_EQ(host_->Params(tool_)->toolData, 0x00030000u);

  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

// As a user does it, at zoom 1.5 scrolled to (20, 10): a grid of four boxes by two set in the
// manager and dragged out, then that grid alone given three rows through the manager with it
// selected. Window pixel = (unit - scroll) * 1.5.
TEST_F(LatticerToolTest, DrawnAndEditedThroughAScriptAtAZoomedScrolledView) {
  Run("view 1.5 20 10\n"
      "tool grid\n"
      "type 21 \"4\"\n"
      "type 22 \"2\"\n"
      "click 1\n"
      "manager\n"
      "draw 40 30 120 90\n");
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  ASSERT_EQ(layer.size(), 1u);
  const ObjectNumber grid = layer[0];
  EXPECT_EQ(dxtest::Text(host_->Bounds(grid)), dxtest::Text(LTRB(40, 30, 120, 90)));
  // Columns at x 40, 60, 80, 100, 120 (pixels 30..150 by 30); rows at y 30, 60, 90 (30, 75, 120).
  const dxtest::Image two = Render(200, 160, "two-rows");
  // The band from y 40 to 70 lies between the rows at 30 and 75, so the ink counted comes from the
  // column line.
  for (int x : {30, 60, 90, 120, 150}) EXPECT_GT(two.InkIn(x - 1, 40, x + 2, 70), 20) << "column " << x << " " << two.path;
  for (int y : {30, 75, 120}) EXPECT_GT(two.InkIn(35, y - 1, 55, y + 2), 15) << "row " << y << " " << two.path;
  // This patch is inside the first box, around y 60, where a line appears once the grid has three
  // rows.
  EXPECT_EQ(two.InkIn(35, 58, 55, 63), 0) << two.path;
  EXPECT_EQ(two.InkIn(0, 0, 200, 27) + two.InkIn(0, 0, 27, 160) + two.InkIn(154, 0, 200, 160), 0) << two.path;

  // Only the row count is typed, so across has to stay 4. The row step becomes 60 / 3 = 20 units,
  // or 30 pixels.
  Run("tool grid\n"
      "pick all\n"
      "type 22 \"3\"\n"
      "click 1\n"
      "manager\n");
  EXPECT_EQ(host_->Header(grid)->param1, 4);
  EXPECT_EQ(host_->Header(grid)->param2, 3);
  EXPECT_EQ(host_->Params(tool_)->toolData, 0x00040002u) << "the tool's own settings stay";
  // Rows at y 30, 50, 70, 90: pixels 30, 60, 90, 120.
  const dxtest::Image three = Render(200, 160, "three-rows");
  for (int y : {30, 60, 90, 120}) EXPECT_GT(three.InkIn(35, y - 1, 55, y + 2), 15) << "row " << y << " " << three.path;
  // Covers y 75, where the two-row grid had its middle line; ink here would mean the old count was
  // still drawn.
  EXPECT_EQ(three.InkIn(35, 73, 55, 78), 0) << three.path;
}

#endif  // DX_HAVE_USER

}  // namespace
