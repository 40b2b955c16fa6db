// The grid: the line sequence for a table of counts and bounds, and the tool as the host drives
// it (defaults, drawing, outline, the manager).
#include "grid_figure.h"
#include "host/services.h"
#include "tool_host.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace {

using drawtools::testing::DrawCall;
using drawtools::testing::DrawRecorder;
using drawtools::testing::Line;
using drawtools::testing::R;
using drawtools::testing::Rect;
using drawtools::testing::ToolHostTest;
using drawtools::testing::U;

// Vertical line at h, horizontal line at v, across the rectangle.
DrawCall V(const LongRect& r, Fixed h) { return Line({r.top, h}, {r.bottom, h}); }
DrawCall H(const LongRect& r, Fixed v) { return Line({v, r.left}, {v, r.right}); }

TEST(GridFigureTest, Lines) {
  const LongRect sq = R(0, 0, 10, 10);
  const LongRect wide = R(5, 10, 25, 70);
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
  latticer::DrawGridFill(rec.Table(), R(1, 2, 3, 4));
  EXPECT_EQ(rec.calls, (std::vector<DrawCall>{Rect(2, R(1, 2, 3, 4))}));
}

#if DX_HAVE_USER

class LatticerToolTest : public ToolHostTest {
 protected:
  void SetUp() override {
    StartHost(TEST_TOOL_DIR);
    tool_ = ToolIndex(latticer::kSignature);
  }
  int16_t Drag(const LongRect& r) {
    std::string error;
    int16_t o = host_->DragWithTool(tool_, {r.top, r.left}, {r.bottom, r.right}, &error);
    EXPECT_GT(o, 0) << error;
    return o;
  }
  int tool_ = -1;
};

TEST_F(LatticerToolTest, DefaultGridDrawnAndOutlined) {
  const hostapp::ToolInfo& info = host_->Tool(tool_);
  EXPECT_EQ(info.descriptor.flagsB, 0x80440402u);
  EXPECT_EQ(info.descriptor.flagsC, 0x08004102u);

  int16_t o = Drag(R(0, 0, 50, 100));
  EXPECT_EQ(host_->Header(o)->param1, 10);
  EXPECT_EQ(host_->Header(o)->param2, 10);

  DrawRecorder rec;
  rec.Install(*host_);
  std::vector<uint8_t> request = RequestFor(*host_, o);
  Send(tool_, TM_DRAW_FILL, reinterpret_cast<intptr_t>(request.data()));
  Send(tool_, TM_DRAW_OUTLINE, reinterpret_cast<intptr_t>(request.data()));
  ASSERT_EQ(rec.calls.size(), 1u + 11 + 11);
  EXPECT_EQ(rec.calls[0], Rect(2, R(0, 0, 50, 100)));
  EXPECT_EQ(rec.calls[2], V(R(0, 0, 50, 100), U(10)));
  EXPECT_EQ(rec.calls[22], H(R(0, 0, 50, 100), U(50)));

  OutlineRequest outline{};
  outline.object = o;
  Send(tool_, TM_GET_OUTLINE, reinterpret_cast<intptr_t>(&outline));
  EXPECT_EQ(outline.outlineKind, OUTLINE_POLYGON);
  ASSERT_NE(outline.outline, 0u);
  const auto* list = static_cast<const PointList*>(HostLockHandle(outline.outline));
  ASSERT_EQ(list->count, 5);
  EXPECT_TRUE(list->At(1) == list->At(5)) << "closed";
  EXPECT_TRUE(list->At(3) == (LongPt{U(50), U(100)}));
  HostFreeHandle(outline.outline);
}

TEST_F(LatticerToolTest, ManagerSetsTheToolsSettingsWhenNoOwnObjectIsSelected) {
  int16_t other = host_->CreateObject(OBJ_RECT, R(0, 0, 10, 10));
  host_->Select({other});
  std::string error;
  ASSERT_TRUE(dxwin::ScriptLoad("type 21 \"3\"\ntype 22 \"0\"\nclick 1\n", &error)) << error;
  Send(tool_, TM_OPEN_MANAGER);
  ASSERT_FALSE(dxwin::Shown().dialogs.empty());
  EXPECT_EQ(dxwin::Shown().dialogs.back().caption, "GridMaker Manager");
  EXPECT_EQ(host_->Params(tool_)->toolData, 0x00030000u);
  int16_t o = Drag(R(0, 0, 30, 30));
  EXPECT_EQ(host_->Header(o)->param1, 3);
  EXPECT_EQ(host_->Header(o)->param2, 0);

  host_->Select({o});
  ASSERT_TRUE(dxwin::ScriptLoad("type 22 \"4\"\nclick 1\n", &error)) << error;
  Send(tool_, TM_OPEN_MANAGER);
  EXPECT_EQ(dxwin::Shown().dialogs.back().caption, "Edit GridMaker");
  EXPECT_EQ(host_->Header(o)->param2, 4);
  EXPECT_EQ(host_->Params(tool_)->toolData, 0x00030000u);

  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

#endif  // DX_HAVE_USER

}  // namespace
