// The spiral: its geometry against golden point lists, and the tool as the host drives it.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/services.h"
#include "spiral_build.h"
#include "hostapp/testing/kit.h"
#if DX_HAVE_USER
#include "dxwin/script.h"
#endif

namespace {

using dxtest::HostKit;
using dxtest::U;

// A rectangle from its top, left, bottom and right edges in units.
constexpr LongRect R(double top, double left, double bottom, double right) {
  return dxtest::LTRB(left, top, right, bottom);
}

std::vector<LongPt> PointsOf(hostapp::Host& host, int16_t object) {
  std::vector<uint8_t> d = host.ObjectData(object);
  std::vector<LongPt> pts;
  if (d.size() < 8) return pts;
  int32_t count;
  std::memcpy(&count, d.data() + 4, 4);
  for (int32_t i = 0; i < count && 8 + 8 * (i + 1) <= static_cast<int32_t>(d.size()); ++i) {
    LongPt p;
    std::memcpy(&p, d.data() + 8 + 8 * i, 8);
    pts.push_back(p);
  }
  return pts;
}

// Golden lists: one point a line, "v h" as raw Fixed values. DX_UPDATE_GOLDEN=1 rewrites them.
std::string GoldenPath(const std::string& name) { return std::string(DX_TEST_DATA_DIR) + "/" + name; }

void CheckGolden(const std::string& name, const std::vector<LongPt>& pts) {
  std::string path = GoldenPath(name);
  if (const char* update = std::getenv("DX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream out(path);
    for (const LongPt& p : pts) out << p.v << " " << p.h << "\n";
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << "no golden file " << path;
  std::vector<LongPt> want;
  Fixed v, h;
  while (in >> v >> h) want.push_back({v, h});
  ASSERT_EQ(pts.size(), want.size()) << name;
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_TRUE(pts[i] == want[i]) << name << " point " << i + 1 << ": (" << pts[i].v << ", " << pts[i].h
                                   << ") instead of (" << want[i].v << ", " << want[i].h << ")";
  }
}

class SpiralBuildTest : public HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
  int16_t NewObjectIn(const LongRect& bounds) { return host_->CreateObject(OBJ_TOOL, bounds); }
};

// The shape every spiral has, whatever its bounds: the centre start (with no horizontal arm, the
// radius there being 0), the joins stored twice, the axis each segment ends on, and the last
// point on the horizontal axis half the width from the centre.
void CheckShape(const std::vector<LongPt>& pts, const LongRect& b, int turns) {
  ASSERT_EQ(pts.size(), static_cast<size_t>(16 * turns));
  const Fixed vc = (b.top + b.bottom) / 2, hc = (b.left + b.right) / 2;
  EXPECT_TRUE(pts[0] == (LongPt{vc, hc})) << "starts at the centre";
  EXPECT_EQ(pts[1].h, hc) << "the first arm runs straight down";
  EXPECT_GT(pts[1].v, vc);
  EXPECT_TRUE(pts[2] == pts[3]) << "no horizontal arm at radius 0";
  for (size_t seg = 0; seg + 1 < pts.size() / 4; ++seg) {
    EXPECT_TRUE(pts[4 * seg + 3] == pts[4 * seg + 4]) << "join after segment " << seg + 1;
  }
  for (size_t seg = 0; seg < pts.size() / 4; ++seg) {
    const LongPt& end = pts[4 * seg + 3];
    if (seg % 2 == 0) {
      EXPECT_EQ(end.h, hc) << "segment " << seg + 1 << " ends on the vertical axis";
    } else {
      EXPECT_EQ(end.v, vc) << "segment " << seg + 1 << " ends on the horizontal axis";
    }
  }
  // First toward larger v, then toward smaller h.
  EXPECT_GT(pts[3].v, vc);
  EXPECT_LT(pts[7].h, hc);
  const Fixed halfWidth = (b.right - b.left) >> 1;
  // The last half turn is an odd one: it ends right of the centre. The radius per radian is
  // rounded once and multiplied by up to 2 pi N, so the end may be off by about pi N units.
  EXPECT_NEAR(pts.back().h, hc + halfWidth, 4 * turns + 1);
  EXPECT_EQ(pts.back().v, vc);
}

TEST_F(SpiralBuildTest, NoTurnsGiveACurveWithoutPoints) {
  int16_t o = NewObjectIn(R(0, 0, 1, 1));
  ASSERT_TRUE(spiral::BuildSpiral(o, 0));
  EXPECT_EQ(host_->Header(o)->kind, OBJ_CURVE);
  std::vector<uint8_t> data = host_->ObjectData(o);
  ASSERT_EQ(data.size(), 8u);
  EXPECT_TRUE(PointsOf(*host_, o).empty());
  int32_t count = -1;
  std::memcpy(&count, data.data() + 4, 4);
  EXPECT_EQ(count, 0);
}

TEST_F(SpiralBuildTest, GoldenPointLists) {
  struct Case {
    const char* golden;
    int turns;
    LongRect bounds;
  } cases[] = {
      {"spiral_n1_unit.txt", 1, R(0, 0, 1, 1)},
      {"spiral_n4_unit.txt", 4, R(0, 0, 1, 1)},
      // Not square and not at the origin: the two axes get their own radius.
      {"spiral_n4_wide.txt", 4, R(10, 20, 110, 320)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    int16_t o = NewObjectIn(c.bounds);
    ASSERT_TRUE(spiral::BuildSpiral(o, static_cast<int16_t>(c.turns)));
    EXPECT_EQ(host_->Header(o)->kind, OBJ_CURVE);
    EXPECT_EQ(host_->ObjectData(o).size(), static_cast<size_t>(8 + 128 * c.turns));
    std::vector<LongPt> pts = PointsOf(*host_, o);
    CheckShape(pts, c.bounds, c.turns);
    CheckGolden(c.golden, pts);
  }
}

TEST_F(SpiralBuildTest, ARefusedResizeLeavesTheObjectAsItWas) {
  int16_t o = NewObjectIn(R(0, 0, 1, 1));
  host_->FailAllocation(1);
  EXPECT_FALSE(spiral::BuildSpiral(o, 4));
  EXPECT_EQ(host_->Header(o)->kind, OBJ_TOOL);
  EXPECT_TRUE(host_->ObjectData(o).empty());
}

TEST_F(SpiralBuildTest, MouseDownBuildsInAUnitSquareAtThePoint) {
  int16_t o = NewObjectIn(R(30.5, 12.25, 30.5, 12.25));
  ObjectRequest request{};
  request.bounds = R(30.5, 12.25, 30.5, 12.25);
  request.object = o;
  ASSERT_TRUE(spiral::MakeSpiralAt(request, 2));
  EXPECT_EQ(host_->Header(o)->kind, OBJ_CURVE);
  std::vector<LongPt> pts = PointsOf(*host_, o);
  ASSERT_EQ(pts.size(), 32u);
  // Built in the square from the mouse point, then moved so that its bounds start there.
  LongRect b = host_->Bounds(o);
  EXPECT_EQ(b.top, U(30.5));
  EXPECT_EQ(b.left, U(12.25));
  EXPECT_LE(b.bottom - b.top, U(1));
  EXPECT_LE(b.right - b.left, U(1));
  EXPECT_EQ(+host_->Header(o)->kindLong, 8 + 128 * 2) << "the data size survives the kind change";
}

// Bounds that span the coordinate range (wider than a Fixed can measure) give a spiral inside
// them (the radii round to a few millionths of a unit), the last point at the right edge.
TEST_F(SpiralBuildTest, BoundsSpanningTheCoordinateRangeKeepThePointsInside) {
  const LongRect cases[] = {R(-32767, -32767, 32767, 32767), LongRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                            R(-32767, 0, 32767, 10)};
  for (const LongRect& b : cases) {
    SCOPED_TRACE(dxtest::Text(b));
    int16_t o = NewObjectIn(b);
    ASSERT_TRUE(spiral::BuildSpiral(o, spiral::kMaxTurns));
    std::vector<LongPt> pts = PointsOf(*host_, o);
    ASSERT_EQ(pts.size(), 16u * spiral::kMaxTurns);
    const int64_t slack = 64;
    for (size_t i = 0; i < pts.size(); ++i) {
      ASSERT_TRUE(pts[i].v >= b.top - slack && pts[i].v <= b.bottom + slack && pts[i].h >= b.left - slack &&
                  pts[i].h <= b.right + slack)
          << "point " << i << " (" << pts[i].v << ", " << pts[i].h << ") left the bounds";
    }
    EXPECT_GE(pts.back().h, b.right - slack) << "ends at the right edge";
  }
}

#if DX_HAVE_USER

class SpiralToolTest : public HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex(spiral::kSignature);
  }
  uint32_t ToolData() { return host_->Params(tool_)->toolData; }
  int tool_ = -1;
};

TEST_F(SpiralToolTest, DescriptorAndDefaultTurns) {
  const hostapp::ToolInfo& info = host_->Tool(tool_);
  EXPECT_EQ(info.descriptor.kindFlags, 0x0001u);
  EXPECT_EQ(info.descriptor.flagsB, 0x00440502u);
  EXPECT_EQ(info.descriptor.flagsC, 0x08004002u);
  EXPECT_EQ(info.name, "Spiral");
  // toolData 0 becomes 4 on the first message, handled or not: 0x00010005 is not TM_CURSOR.
  host_->Params(tool_)->toolData = 0;
  EXPECT_EQ(Send(tool_, 0x00010005), 0);
  EXPECT_EQ(ToolData(), 4u);
}

TEST_F(SpiralToolTest, DraggingMakesACurveOfTheDraggedSize) {
  std::string error;
  int16_t o = host_->DragWithTool(tool_, {U(10), U(10)}, {U(110), U(210)}, &error);
  ASSERT_GT(o, 0) << error;
  EXPECT_EQ(host_->Header(o)->kind, OBJ_CURVE);
  EXPECT_EQ(PointsOf(*host_, o).size(), 64u);
  LongRect b = host_->Bounds(o);
  EXPECT_EQ(b.top, U(10));
  EXPECT_EQ(b.left, U(10));
  EXPECT_EQ(b.bottom, U(110));
  EXPECT_EQ(b.right, U(210));
}

TEST_F(SpiralToolTest, AFailedBuildDiscardsTheNewObject) {
  std::string error;
  size_t before = host_->LayerObjects().size();
  host_->FailAllocation(1);
  EXPECT_EQ(host_->DragWithTool(tool_, {U(0), U(0)}, {U(50), U(50)}, &error), 0);
  EXPECT_EQ(host_->LayerObjects().size(), before);
}

TEST_F(SpiralToolTest, ManagerStoresTurnsOnOkOnly) {
  Send(tool_, 0x00010005);  // defaults in place
  std::string error;
  ASSERT_TRUE(dxwin::ScriptLoad("type 21 \"9\"\nclick 2\n", &error)) << error;
  Send(tool_, TM_OPEN_MANAGER);
  EXPECT_EQ(ToolData(), 4u) << "Cancel leaves the turns";
  ASSERT_FALSE(dxwin::Shown().dialogs.empty());
  const dxwin::DialogRecord& shown = dxwin::Shown().dialogs.back();
  EXPECT_EQ(shown.caption, "Spiral Manager");
  EXPECT_EQ(shown.className, "FancyDialogBoxClass");

  ASSERT_TRUE(dxwin::ScriptLoad("type 21 \"9\"\nclick 1\n", &error)) << error;
  Send(tool_, TM_OPEN_MANAGER);
  EXPECT_EQ(ToolData(), 9u);
  std::string drag;
  int16_t o = host_->DragWithTool(tool_, {U(0), U(0)}, {U(20), U(20)}, &drag);
  EXPECT_EQ(PointsOf(*host_, o).size(), 9u * 16) << drag;
}

TEST_F(SpiralToolTest, HoldsNothingAfterQuit) {
  std::string error;
  ASSERT_TRUE(dxwin::ScriptLoad("click 1\n", &error)) << error;
  Send(tool_, TM_OPEN_MANAGER);
  host_->DragWithTool(tool_, {U(0), U(0)}, {U(20), U(20)}, &error);
  Send(tool_, TM_CURSOR);
  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

// As a user does it: a drawing at zoom 2 scrolled to (40, 30), with the turns set in the manager
// first; the curve fills the dragged rectangle in document units and shows in the picture.
TEST_F(SpiralToolTest, DrawnThroughAScriptAtAZoomedScrolledView) {
  std::string out = Run(
      "view 2 40 30\n"
      "tool Spir\n"
      "type 21 \"6\"\n"
      "click 1\n"
      "manager\n"
      "draw 50 40 150 120\n");
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  ASSERT_EQ(layer.size(), 1u) << out;
  EXPECT_EQ(host_->Header(layer[0])->kind, OBJ_CURVE);
  EXPECT_EQ(PointsOf(*host_, layer[0]).size(), 6u * 16);
  const LongRect b = host_->Bounds(layer[0]);
  EXPECT_EQ(dxtest::Text(b), dxtest::Text(dxtest::LTRB(50, 40, 150, 120)));
  // Window pixel = (unit - scroll) * zoom: the spiral covers x 20..220, y 20..180.
  const dxtest::Image image = Render(260, 220);
  EXPECT_GT(image.InkIn(20, 20, 221, 181), 200) << image.path;
  EXPECT_EQ(image.InkIn(0, 0, 260, 16) + image.InkIn(0, 186, 260, 220), 0) << image.path;
}

// Dragged across the whole drawing at a zoomed view: a spiral over the coordinate range, with
// every point inside its bounds (none wrapped round to the far side).
TEST_F(SpiralToolTest, DrawnAcrossTheWholeCoordinateRange) {
  Run("view 0.5 -100 -100\ntool Spir\ndraw -32767 -32767 32767 32767\n");
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  ASSERT_EQ(layer.size(), 1u);
  const LongRect b = host_->Bounds(layer[0]);
  EXPECT_LE(b.left, U(-32767));
  EXPECT_LE(b.top, U(-32767));
  EXPECT_GE(b.right, U(32767));
  EXPECT_GE(b.bottom, U(32767));
  const std::vector<LongPt> pts = PointsOf(*host_, layer[0]);
  ASSERT_EQ(pts.size(), 64u);
  for (const LongPt& p : pts) {
    ASSERT_TRUE(p.v >= b.top && p.v <= b.bottom && p.h >= b.left && p.h <= b.right) << p.v << ", " << p.h;
  }
  // The last point ends the outermost turn on the horizontal axis at the right.
  EXPECT_GT(pts.back().h, U(30000));
}

#endif  // DX_HAVE_USER

}  // namespace
