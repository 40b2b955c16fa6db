// The object builder and the text-to-outline services: shapes drawn into the builder become
// objects mapped through the port's scale and origin, group levels nest and close as asked, and
// the glyph helpers answer what the conversion relies on.
#include <cstring>
#include <vector>

#include "hostapp/testing/kit.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "hostapp/outline.h"

namespace {


constexpr Fixed U(double v) { return static_cast<Fixed>(v * 65536.0); }

class BuilderTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    HostGetSetValue(HV_PORT, &port_, kValueGet);
  }
  HostProc* Open() {
    HostProc* t = HostOpenObjectBuilder(1);
    EXPECT_NE(t, nullptr);
    return t;
  }
  int16_t Bezier(HostProc* t, int16_t verb, std::vector<LongPt> pts) {
    std::vector<uint8_t> bytes(8 + 8 * pts.size());
    auto* list = reinterpret_cast<PointList*>(bytes.data());
    list->count = static_cast<int32_t>(pts.size());
    std::memcpy(list->Points(), pts.data(), 8 * pts.size());
    DrawProc<DP_BEZIER>(t)(verb, list);
    return HostGetBuiltObject();
  }
  std::vector<LongPt> Points(int16_t object) {
    std::vector<uint8_t> d = host_->ObjectData(object);
    int32_t n = 0;
    std::memcpy(&n, d.data() + 4, 4);
    std::vector<LongPt> pts(static_cast<size_t>(n));
    std::memcpy(pts.data(), d.data() + 8, pts.size() * 8);
    return pts;
  }
  PortRecord* port_ = nullptr;
};

TEST_F(BuilderTest, ShapesBecomeObjectsThroughThePortsScaleAndOrigin) {
  HostProc* t = Open();
  using SetScale = void (*)(Fixed, Fixed);
  using SetOrigin = void (*)(const LongPt*);
  Fixed oldH = port_->scale[kPortScaleH], oldV = port_->scale[kPortScaleV];
  LongPt oldOrigin{port_->originV, port_->originH};
  ProcSlot<SetScale>(t, 27)(U(0.5), U(2));
  LongPt origin{U(10), U(20)};
  ProcSlot<SetOrigin>(t, 31)(&origin);
  int16_t c = Bezier(t, kDrawFrame, {{U(10), U(20)}, {U(10), U(40)}, {U(30), U(40)}, {U(30), U(60)}});
  ASSERT_GT(c, 0);
  EXPECT_EQ(host_->Header(c)->kind, OBJ_CURVE);
  std::vector<LongPt> p = Points(c);
  EXPECT_EQ(p[0].v, 0);
  EXPECT_EQ(p[0].h, 0);
  EXPECT_EQ(p[3].v, U(40));  // (30 - 10) x 2
  EXPECT_EQ(p[3].h, U(20));  // (60 - 20) x 0.5
  ProcSlot<SetScale>(t, 27)(oldH, oldV);
  ProcSlot<SetOrigin>(t, 31)(&oldOrigin);
  HostCloseObjectBuilder();
  EXPECT_EQ(host_->LayerObjects(), std::vector<int16_t>{c});
}

TEST_F(BuilderTest, VerbsDecideFrameAndFill) {
  HostProc* t = Open();
  ColorRecord red{}, white{};
  red.red = 0xFFFF;
  white.red = white.green = white.blue = 0xFFFF;
  ProcSlot<void (*)(const ColorRecord*, const ColorRecord*)>(t, 67)(&red, &white);
  std::vector<LongPt> square = {{0, 0}, {0, U(3)}, {0, U(6)}, {0, U(9)}};
  int16_t frame = Bezier(t, kDrawFrame, square);
  int16_t band = Bezier(t, kDrawBandFill, square);
  uint8_t none[8] = {};
  ProcSlot<void (*)(const uint8_t*)>(t, 70)(none);
  int16_t fill = Bezier(t, kDrawFill, square);
  HostCloseObjectBuilder();
  ObjectHeader* h = host_->Header(frame);
  EXPECT_NE(h->penPattern, 0);
  EXPECT_EQ(h->fillPattern, 0);
  EXPECT_EQ(h->foreColor[0], 0xFFFF);
  h = host_->Header(band);  // a band fill paints with the pen's pattern and colour
  EXPECT_EQ(h->penPattern, 0);
  EXPECT_NE(h->fillPattern, 0);
  EXPECT_EQ(h->backColor[0], 0xFFFF);
  EXPECT_EQ(h->backColor[1], 0);
  EXPECT_EQ(host_->Header(fill)->fillPattern, 0);  // an empty fill pattern fills nothing
}

TEST_F(BuilderTest, GroupLevelsNestKeepAndDiscard) {
  HostProc* t = Open();
  std::vector<LongPt> seg = {{0, 0}, {0, U(1)}, {0, U(2)}, {0, U(3)}};
  HostBeginBuildGroup();
  HostBeginBuildGroup();
  int16_t a = Bezier(t, 1, seg), b = Bezier(t, 1, seg);
  int16_t inner = HostEndBuildGroup(1);
  ASSERT_GT(inner, 0);
  EXPECT_EQ(host_->Header(inner)->kind, OBJ_GROUP);
  HostBeginBuildGroup();
  int16_t only = Bezier(t, 1, seg);
  EXPECT_EQ(HostEndBuildGroup(1), only);  // one object stays itself
  HostBeginBuildGroup();
  EXPECT_EQ(HostEndBuildGroup(1), 0);  // nothing built
  HostBeginBuildGroup();
  int16_t dropped = Bezier(t, 1, seg);
  EXPECT_EQ(HostEndBuildGroup(0), 0);
  EXPECT_FALSE(host_->Exists(dropped));
  HostSetBuildGrouping(0);
  int16_t loose = Bezier(t, 1, seg);
  HostSetBuildGrouping(1);
  int16_t outer = HostEndBuildGroup(1);
  ASSERT_GT(outer, 0);
  EXPECT_EQ(HostGetListItem(outer, kListCount), 2);
  EXPECT_EQ(HostGetListItem(outer, 0), inner);
  EXPECT_EQ(HostGetListItem(outer, 1), only);
  EXPECT_EQ(HostGetListItem(inner, 0), a);
  EXPECT_EQ(HostGetListItem(inner, 1), b);
  // A level left open at the close keeps what it holds.
  HostBeginBuildGroup();
  int16_t left = Bezier(t, 1, seg);
  HostCloseObjectBuilder();
  // The outer group stands where its front-most member stood, behind the loose object.
  EXPECT_EQ(host_->LayerObjects(), (std::vector<int16_t>{outer, loose, left}));
}

TEST_F(BuilderTest, AFailingOpenAndAMissingSlotAreReported) {
  hostapp::FailObjectBuilder(*host_, true);
  EXPECT_EQ(HostOpenObjectBuilder(1), nullptr);
  hostapp::FailObjectBuilder(*host_, false);
  HostProc* t = Open();
  expectFailures_ = true;
  LongPt at{};
  DrawProc<DP_TEXT_AT>(t)(0, nullptr, &at, 1, "x");
  EXPECT_EQ(failures_.size(), 1u);
  HostCloseObjectBuilder();
}

TEST_F(BuilderTest, GlyphHelpers) {
  // Cubic controls two thirds of the way from each end to the quadratic's control.
  LongPt end{0, 0}, control{U(3), U(6)}, out{};
  HostMapPointPair(&end, &control, &out);
  EXPECT_EQ(out.v, U(2));
  EXPECT_EQ(out.h, U(4));
  // Contour bounds.
  HostHandle path = HostAllocHandle(8 + 3 * 8, kHandleZeroed);
  auto* list = static_cast<PointList*>(HostLockHandle(path));
  list->count = 3;
  list->At(1) = LongPt{U(5), U(-1)};
  list->At(2) = LongPt{U(-2), U(4)};
  list->At(3) = LongPt{U(1), U(1)};
  LongRect r{};
  HostCall483(path, &r);
  EXPECT_EQ(r.top, U(-2));
  EXPECT_EQ(r.left, U(-1));
  EXPECT_EQ(r.bottom, U(5));
  EXPECT_EQ(r.right, U(4));
  HostFreeHandle(path);
  // A mirrored curve keeps its bounds and reverses across them.
  int16_t c = host_->CreateObject(OBJ_CURVE, LongRect{});
  struct {
    PointList head;
    LongPt p[4];
  } data{{0, 0, 0, 4}, {{0, 0}, {0, U(1)}, {U(2), U(3)}, {U(2), U(10)}}};
  ASSERT_TRUE(host_->SetObjectData(c, &data, sizeof data));
  HostUpdateObjectBounds(c);
  EXPECT_EQ(HostFlipObject(c, 0), 0);
  std::vector<LongPt> p = Points(c);
  EXPECT_EQ(p[0].h, U(10));
  EXPECT_EQ(p[3].h, 0);
  EXPECT_EQ(p[3].v, U(2));
  EXPECT_EQ(HostCompoundGroup(c), 0);  // not a group
  EXPECT_EQ(HostGetFontType(reinterpret_cast<const uint8_t*>("\x05" "Arial")), 4);
  EXPECT_EQ(HostGetFontType(reinterpret_cast<const uint8_t*>("\x0B" "Nimbus Sans")), 0);
  EXPECT_EQ(HostGetWindowsVersion(), 0x030A);
}

}  // namespace
