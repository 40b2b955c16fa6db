// The object builder and the text-to-outline services: shapes drawn into the builder become
// objects mapped through the port's scale and origin, group levels nest and close as asked, and
// the glyph helpers answer what the conversion relies on.
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "hostapp/testing/kit.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "hostapp/outline.h"

namespace {


constexpr Fixed U(double v) { return static_cast<Fixed>(v * 65536.0); }

// A value for the arithmetic's differential tests: an end of the range or a value next to a
// rounding edge, a small one, a middling one (both centred on 0, spans given) or any at all.
Fixed RandomFixed(std::mt19937_64& rng, uint32_t small, uint32_t middling) {
  static const Fixed kEdges[] = {INT32_MIN, INT32_MIN + 1, -0x8000, -3, -2, -1, 0, 1, 2, 3, 0x8000, 0x18000,
                                 INT32_MAX - 1, INT32_MAX};
  switch (rng() % 4) {
    case 0: return kEdges[rng() % std::size(kEdges)];
    case 1: return static_cast<Fixed>(static_cast<int64_t>(rng() % small) - small / 2);
    case 2: return static_cast<Fixed>(static_cast<int64_t>(rng() % middling) - middling / 2);
    default: return static_cast<Fixed>(static_cast<uint32_t>(rng()));
  }
}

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

// The builder maps points in integers; they must land where the exact 16.16 product rounded to
// nearest (halves away from zero, saturating) puts them, as extended reals did before. Random
// scales, origins and points, ties and the ends of the range among them.
TEST_F(BuilderTest, MappedPointsRoundAsTheExactProduct) {
  auto reference = [](Fixed p, Fixed origin, Fixed scale) {
    long double v = (static_cast<long double>(p) - origin) * (scale / 65536.0L);
    if (!(v > -2147483648.0L)) return static_cast<Fixed>(INT32_MIN);
    if (v > 2147483647.0L) return static_cast<Fixed>(INT32_MAX);
    return static_cast<Fixed>(std::llround(v));
  };
  HostProc* t = Open();
  using SetScale = void (*)(Fixed, Fixed);
  using SetOrigin = void (*)(const LongPt*);
  Fixed oldH = port_->scale[kPortScaleH], oldV = port_->scale[kPortScaleV];
  LongPt oldOrigin{port_->originV, port_->originH};
  std::mt19937_64 rng(5757);
  auto any = [&] { return RandomFixed(rng, 0x40000, 1 << 26); };
  auto scale = [&]() -> Fixed {
    switch (rng() % 3) {
      case 0: return static_cast<Fixed>(1 + rng() % 0x40000);  // up to 4, every fraction
      case 1: return U(1) / static_cast<Fixed>(1 + rng() % 16);
      default: return any();
    }
  };
  int wrong = 0;
  for (int round = 0; round < 400 && wrong < 5; ++round) {
    ProcSlot<SetScale>(t, 27)(scale(), scale());
    LongPt origin{any(), any()};
    ProcSlot<SetOrigin>(t, 31)(&origin);
    const Fixed sh = port_->scale[kPortScaleH], sv = port_->scale[kPortScaleV];
    const Fixed oh = port_->originH, ov = port_->originV;
    std::vector<LongPt> in(64);
    for (LongPt& p : in) p = LongPt{any(), any()};
    const int16_t c = Bezier(t, kDrawFrame, in);
    ASSERT_GT(c, 0);
    const std::vector<LongPt> out = Points(c);
    ASSERT_GE(out.size(), in.size());
    for (size_t i = 0; i < in.size() && wrong < 5; ++i) {
      const LongPt want{reference(in[i].v, ov, sv), reference(in[i].h, oh, sh)};
      if (out[i].v == want.v && out[i].h == want.h) continue;
      ++wrong;
      ADD_FAILURE() << "(" << in[i].h << ", " << in[i].v << ") at scale (" << sh << ", " << sv << "), origin (" << oh
                    << ", " << ov << "): got (" << out[i].h << ", " << out[i].v << "), want (" << want.h << ", "
                    << want.v << ")";
    }
    HostDisposeObject(c);
  }
  ProcSlot<SetScale>(t, 27)(oldH, oldV);
  ProcSlot<SetOrigin>(t, 31)(&oldOrigin);
  HostCloseObjectBuilder();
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
  uint8_t clear[8] = {};
  ProcSlot<void (*)(const uint8_t*)>(t, 70)(clear);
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
  // A pattern's clear bits paint the fill colour: 8 zero bytes are the solid fill.
  EXPECT_NE(host_->Header(fill)->fillPattern, 0);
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
  // Members of an open level are not in the layer: the outer group is linked in front when its
  // level closes, in front of the loose object made (linked) while it was open.
  EXPECT_EQ(host_->LayerObjects(), (std::vector<int16_t>{loose, outer, left}));
}

TEST_F(BuilderTest, AFailingOpenAndAMissingSlotAreReported) {
  hostapp::FailObjectBuilder(*host_, true);
  EXPECT_EQ(HostOpenObjectBuilder(1), nullptr);
  hostapp::FailObjectBuilder(*host_, false);
  HostProc* t = Open();
  expectFailures_ = true;
  reinterpret_cast<void (*)(int16_t, const uint8_t*, void*, void*)>(t[DP_TEXT_RUN])(1, reinterpret_cast<const uint8_t*>("x"),
                                                                                   nullptr, nullptr);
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

// The control points of lines and quadratics are integer arithmetic; they must be what the
// exact value rounded to nearest (halves away from zero) gives, which is what extended reals
// gave before. Random pairs of every spread, the ends of the range among them.
TEST_F(BuilderTest, ControlPointsAtTheThirdsRoundAsTheExactValue) {
  auto reference = [](Fixed a, Fixed b, int k) {
    return static_cast<Fixed>(std::llround(a + (static_cast<long double>(b) - a) * k / 3.0L));
  };
  std::mt19937_64 rng(57);
  auto draw = [&] { return RandomFixed(rng, 64, 1 << 24); };
  int wrong = 0;
  for (int i = 0; i < 200000 && wrong < 5; ++i) {
    const LongPt p0{draw(), draw()}, p1{draw(), draw()};
    LongPt line[4];
    HostLineToBezier(p0.h, p0.v, p1.h, p1.v, line);
    LongPt pair{};
    HostMapPointPair(&p0, &p1, &pair);
    const LongPt want1{reference(p0.v, p1.v, 1), reference(p0.h, p1.h, 1)};
    const LongPt want2{reference(p0.v, p1.v, 2), reference(p0.h, p1.h, 2)};
    for (const auto& [got, want] : {std::pair{line[1], want1}, std::pair{line[2], want2}, std::pair{pair, want2}}) {
      if (got.v == want.v && got.h == want.h) continue;
      ++wrong;
      ADD_FAILURE() << "from (" << p0.h << ", " << p0.v << ") to (" << p1.h << ", " << p1.v << "): got (" << got.h
                    << ", " << got.v << "), want (" << want.h << ", " << want.v << ")";
    }
    EXPECT_EQ(line[0].v, p0.v);
    EXPECT_EQ(line[3].h, p1.h);
  }
}

}  // namespace

namespace {

// An arc built through slot 38 is bounded by the quarters it crosses and turns into its own
// curve: open along the ellipse, or, filled, a pie closed through the centre; a whole turn is a
// closed ellipse.
TEST_F(BuilderTest, ArcsKeepTheirOwnCurve) {
  HostProc* t = Open();
  constexpr double kPi = 3.14159265358979323846;
  struct Case {
    const char* what;
    double start, sweep;  // radians, counter-clockwise from three o'clock
    bool filled;
    LongPt first, last;
    LongRect bounds;
    bool closed;
  } cases[] = {
      {"a quarter up from three o'clock", 0, kPi / 2, false, {U(50), U(100)}, {0, U(50)}, {0, U(50), U(50), U(100)}, false},
      {"a quarter down from three o'clock", 0, -kPi / 2, false, {U(50), U(100)}, {U(100), U(50)},
       {U(50), U(50), U(100), U(100)}, false},
      {"the left half", kPi / 2, kPi, false, {0, U(50)}, {U(100), U(50)}, {0, 0, U(100), U(50)}, false},
      {"a filled quarter is a pie", 0, kPi / 2, true, {U(50), U(100)}, {U(50), U(100)}, {0, U(50), U(50), U(100)}, true},
      {"a whole turn", 0, 2 * kPi, false, {U(50), U(100)}, {U(50), U(100)}, {0, 0, U(100), U(100)}, true},
  };
  using PatternNumber = void (*)(int16_t);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcSlot<PatternNumber>(t, 71)(c.filled ? 1 : 0);
    const LongRect oval{0, 0, U(100), U(100)};
    DrawProc<DP_ARC>(t)(static_cast<int16_t>(c.filled ? kDrawFrame | kDrawFill : kDrawFrame), &oval, U(c.start), U(c.sweep));
    const int16_t arc = HostGetBuiltObject();
    ASSERT_GT(arc, 0);
    const LongRect b = host_->Bounds(arc);
    auto near = [](Fixed a, Fixed e) { return std::abs(static_cast<int64_t>(a) - e) <= (1 << 16); };
    EXPECT_TRUE(near(b.top, c.bounds.top) && near(b.left, c.bounds.left) && near(b.bottom, c.bounds.bottom) &&
                near(b.right, c.bounds.right))
        << b.top / 65536.0 << " " << b.left / 65536.0 << " " << b.bottom / 65536.0 << " " << b.right / 65536.0;
    const HostHandle curve = HostObjectToCurve(arc);
    ASSERT_NE(curve, 0u);
    const auto* list = static_cast<const PointList*>(HostLockHandle(curve));
    ASSERT_GE(list->count, 4);
    EXPECT_EQ(list->count % 4, 0);
    const LongPt first = list->At(1), last = list->At(list->count);
    EXPECT_TRUE(near(first.v, c.first.v) && near(first.h, c.first.h)) << first.h / 65536.0 << "," << first.v / 65536.0;
    EXPECT_TRUE(near(last.v, c.last.v) && near(last.h, c.last.h)) << last.h / 65536.0 << "," << last.v / 65536.0;
    EXPECT_EQ(first == last, c.closed);
    if (c.filled) {
      bool centre = false;
      for (int32_t i = 1; i <= list->count; ++i) centre |= near(list->At(i).v, U(50)) && near(list->At(i).h, U(50));
      EXPECT_TRUE(centre) << "a pie passes through the centre";
    }
    HostFreeHandle(curve);
  }
  HostCloseObjectBuilder();
}

}  // namespace
