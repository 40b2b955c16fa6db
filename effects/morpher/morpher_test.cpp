// The blend tool driven through the real host: its settings and menu item, the dialog, the
// blends of shapes, paths and groups with their attributes, and undo, redo and forget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/object.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/host.h"
#include "hostapp/testing/kit.h"
#include "hostapp/undo.h"
#include "inks/inks.h"
#include "morpher.h"

namespace {

using namespace dxtest;
using morpher::BlendSettings;
using morpher::Handle;

class MorpherTest : public ToolKit<morpher::kSignature> {
 protected:
  BlendSettings* Settings() { return static_cast<BlendSettings*>(HostLockHandle(ToolData(tool_))); }

  std::vector<ObjectNumber> Layer() { return host_->LayerObjects(); }

  // The blend at once with the present settings (the repeat of the last blend).
  void BlendNow(int16_t shapes, int16_t start, int16_t stop) {
    BlendSettings* s = Settings();
    s->shapes = static_cast<uint16_t>(shapes);
    s->startPercent = start;
    s->stopPercent = stop;
    QueueUser("click 1");
    std::string error;
    ASSERT_TRUE(host_->ChooseMenuCommand("Blend", &error)) << error;
  }

  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : dxwin::Shown().messageBoxes) out.push_back(m.text);
    return out;
  }
};

// ---- settings and the menu item -----------------------------------------------------------------

TEST_F(MorpherTest, StartsWithTheDefaultsAndItsMenuItem) {
  ExpectDescriptor(tool_, 0, 0x10440200, 0x00000022);
  const BlendSettings* s = Settings();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(int{s->colourMethod}, 1);
  EXPECT_EQ(int{s->colourRate}, 1);
  EXPECT_EQ(int{s->positionRate}, 1);
  EXPECT_EQ(int{s->shapes}, 15);
  EXPECT_EQ(int{s->startPercent}, 6);
  EXPECT_EQ(int{s->stopPercent}, 94);
  EXPECT_EQ(int{s->pointToPoint}, 0);
  const struct {
    int16_t shapes, start, stop;
  } cases[] = {{15, 6, 94}, {3, 25, 75}, {1, 50, 50}, {999, 0, 100}, {4, 20, 80}};
  for (const auto& c : cases) {
    int16_t start = 0, stop = 0;
    morpher::DefaultPercents(c.shapes, &start, &stop);
    EXPECT_EQ(start, c.start) << c.shapes;
    EXPECT_EQ(stop, c.stop) << c.shapes;
  }
}

TEST_F(MorpherTest, TheItemIsEnabledForTwoOrMorePathsOnly) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 10, 10)), b = MakeOval(LTRB(20, 0, 30, 10));
  ObjectNumber c = MakePolygon({XY(40, 0), XY(50, 0), XY(45, 8), XY(40, 0)});
  ObjectNumber link = MakeRect(LTRB(60, 0, 70, 10));
  host_->Header(link)->kind = OBJ_TOOL;
  host_->Header(link)->owner = morpher::kConnectorOwner;
  ObjectNumber m1 = MakeRect(LTRB(0, 40, 5, 45)), m2 = MakeRect(LTRB(10, 40, 15, 45));
  ObjectNumber group = MakeGroup({m1, m2});
  ObjectNumber n1 = MakeRect(LTRB(0, 60, 5, 65)), n2 = MakeRect(LTRB(10, 60, 15, 65));
  host_->Header(n2)->kind = OBJ_TOOL;
  host_->Header(n2)->owner = morpher::kConnectorOwner;
  ObjectNumber bad = MakeGroup({n1, n2});
  ObjectNumber text = MakeText(LTRB(0, 80, 40, 90), "abc");
  const struct {
    const char* name;
    std::vector<ObjectNumber> selection;
    bool enabled;
  } cases[] = {
      {"two shapes", {a, b}, true},      {"three paths", {a, b, c}, true},
      {"one object", {a}, false},        {"a smart line", {a, link}, false},
      {"a group of paths", {group, a}, true}, {"a smart line in a group", {bad, a}, false},
      {"a text", {a, text}, false},      {"nothing", {}, false},
  };
  for (const auto& c : cases) {
    Pick(c.selection);
    std::string error;
    if (c.enabled) QueueUser("click 2");  // the dialog opens and is cancelled
    EXPECT_EQ(host_->ChooseMenuCommand("Blend", &error), c.enabled) << c.name << ": " << error;
  }
}

// ---- the rate curves -----------------------------------------------------------------------------

TEST_F(MorpherTest, RateCurvesAtTheQuarters) {
  const Fixed q[] = {0, 0x4000, 0x8000, 0xC000, 0x10000};
  auto w = [](Fixed t) { return HostFractCosine(HostFixedMultiply(t, 0x00032440)) >> 14; };
  for (Fixed t : q) {
    EXPECT_EQ(morpher::RateCurve(1, t), t);
    EXPECT_EQ(morpher::RateCurve(2, t), HostFixedMultiply(t, t));
    EXPECT_EQ(morpher::RateCurve(3, t), 0x10000 - HostFixedMultiply(0x10000 - t, 0x10000 - t));
    EXPECT_EQ(morpher::RateCurve(4, t), (t - ((0x10000 - w(t)) >> 2)) * 2);
    EXPECT_EQ(morpher::RateCurve(5, t), (0x10000 - w(t)) >> 1);
    EXPECT_EQ(morpher::RateCurve(9, t), t) << "an unknown code is constant";
  }
  // The exact values where they are exact.
  const struct {
    int16_t rate;
    Fixed at[5];
  } table[] = {
      {1, {0, 0x4000, 0x8000, 0xC000, 0x10000}},
      {2, {0, 0x1000, 0x4000, 0x9000, 0x10000}},
      {3, {0, 0x7000, 0xC000, 0xF000, 0x10000}},
  };
  for (const auto& row : table) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(morpher::RateCurve(row.rate, q[i]), row.at[i]) << row.rate << " " << i;
  }
  for (int16_t rate : {4, 5}) {
    EXPECT_NEAR(morpher::RateCurve(rate, 0), 0, 2);
    EXPECT_NEAR(morpher::RateCurve(rate, 0x8000), 0x8000, 2);
    EXPECT_NEAR(morpher::RateCurve(rate, 0x10000), 0x10000, 2);
  }
  EXPECT_NEAR(morpher::RateCurve(5, 0x4000), 0x10000 * (1 - 0.70710678) / 2, 2);
  EXPECT_NEAR(morpher::RateCurve(4, 0x4000), 0x10000 * (0.5 - (1 - 0.70710678) / 2), 3);
}

// ---- blends --------------------------------------------------------------------------------------

TEST_F(MorpherTest, TwoRectanglesAtTheDefaults) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 20, 10)), b = MakeRect(LTRB(100, 50, 160, 90));
  const LongRect ra = host_->Bounds(a), rb = host_->Bounds(b);
  Pick({a, b});
  BlendNow(15, 6, 94);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 17u);
  EXPECT_EQ(layer.front(), a);
  EXPECT_EQ(layer.back(), b);
  const Fixed s = HostFixedRatio(6, 100), e = HostFixedRatio(94, 100);
  for (int i = 0; i < 15; ++i) {
    ObjectNumber w = layer[static_cast<size_t>(i) + 1];
    EXPECT_EQ(host_->Header(w)->kind, OBJ_RECT);
    const Fixed t = s + HostFixedMultiply(HostFixedRatio(static_cast<int16_t>(i), 14), e - s);
    const LongRect want{ra.top + HostFixedMultiply(rb.top - ra.top, t), ra.left + HostFixedMultiply(rb.left - ra.left, t),
                        ra.bottom + HostFixedMultiply(rb.bottom - ra.bottom, t),
                        ra.right + HostFixedMultiply(rb.right - ra.right, t)};
    EXPECT_EQ(host_->Bounds(w), want) << i;
  }
  std::vector<ObjectNumber> sel = host_->Selection();
  EXPECT_EQ(sel.size(), 17u);
  EXPECT_TRUE(Messages().empty());
  ExpectSoundDocument();
}

TEST_F(MorpherTest, RectangleIntoOvalPassesThroughARoundedRectangle) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 40, 20)), b = MakeOval(LTRB(100, 0, 140, 40));
  Pick({a, b});
  BlendNow(3, 0, 100);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 5u);
  EXPECT_EQ(host_->Header(layer[1])->kind, OBJ_RECT);
  EXPECT_EQ(host_->Bounds(layer[1]), host_->Bounds(a));
  EXPECT_EQ(host_->Header(layer[2])->kind, OBJ_CURVE);
  EXPECT_EQ(host_->Bounds(layer[2]), LTRB(50, 0, 90, 30));
  EXPECT_EQ(host_->Header(layer[3])->kind, OBJ_OVAL);
  EXPECT_EQ(host_->Bounds(layer[3]), host_->Bounds(b));
  std::vector<ObjectNumber> sel = host_->Selection();
  std::sort(sel.begin(), sel.end());
  std::sort(layer.begin(), layer.end());
  EXPECT_EQ(sel, layer) << "A and B are selected with the shapes";
}

TEST_F(MorpherTest, StackingBeyondTheObjects) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 10, 10)), b = MakeRect(LTRB(100, 0, 110, 10));
  Pick({a, b});
  BlendNow(5, -50, 150);  // steps at -50, 0, 50, 100, 150 %
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 7u);
  std::vector<double> lefts;
  for (ObjectNumber o : layer) lefts.push_back(Units(host_->Bounds(o).left));
  EXPECT_EQ(lefts, (std::vector<double>{-50, 0, 0, 50, 100, 100, 150}));
  EXPECT_EQ(layer[1], a);
  EXPECT_EQ(layer[5], b);
  EXPECT_EQ(host_->Selection().size(), 5u) << "A and B stay unselected beyond 0 ... 100 %";
}


TEST_F(MorpherTest, ATriangleGainsTwoPointsAgainstAPentagon) {
  const std::vector<LongPt> triangle{XY(0, 0), XY(100, 0), XY(50, 100), XY(0, 0)};
  ObjectNumber a = MakePolygon(triangle);
  ObjectNumber b = MakePolygon({XY(200, 0), XY(260, 20), XY(250, 80), XY(190, 90), XY(170, 30), XY(200, 0)});
  Handle la = HostObjectToPolygon(a), lb = HostObjectToPolygon(b);
  ASSERT_EQ(morpher::MatchPointCounts(la, lb, false), 0);
  const auto* pa = static_cast<const PointList*>(HostLockHandle(la));
  ASSERT_EQ(pa->count, 6);
  // The pentagon's positions u/5 land at 3u/5 segments of the triangle: 1/5 and 3/5 fall in a
  // segment already reached (the first and the second), so a point goes there, mirrored from
  // the triangle's end: segment 3 at 1 - 0.6 and segment 2 at 1 - 0.8.
  auto mirrored = [](int16_t u) { return static_cast<Fixed>(static_cast<uint16_t>(1 - ((HostFixedRatio(u, 5) * 3) & 0xFFFF))); };
  auto on = [](LongPt p, LongPt q, Fixed t) {
    return LongPt{p.v + HostFixedMultiply(q.v - p.v, t), p.h + HostFixedMultiply(q.h - p.h, t)};
  };
  const LongPt in3 = on(triangle[2], triangle[3], mirrored(1));
  const LongPt in2 = on(triangle[1], triangle[2], mirrored(3));
  const std::vector<LongPt> want{triangle[0], triangle[1], in2, triangle[2], in3, triangle[3]};
  EXPECT_EQ(Text(std::vector<LongPt>(pa->Points(), pa->Points() + 6)), Text(want));
  EXPECT_NEAR(Units(in2.h), 90, 0.01);
  EXPECT_NEAR(Units(in3.h), 30, 0.01);
  HostFreeHandle(la);
  HostFreeHandle(lb);
  // Through the command: every shape between has the pentagon's six points.
  Pick({a, b});
  BlendNow(3, 25, 75);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 5u);
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(host_->Header(layer[i])->kind, OBJ_POLYGON);
    EXPECT_EQ(PathPoints(layer[i]).size(), 6u);
  }
  EXPECT_EQ(PathPoints(layer[2]).front(), XY(100, 0)) << "halfway between the first points";
}

TEST_F(MorpherTest, AGroupOfThreeAgainstOneObjectGivesThreeBlends) {
  ObjectNumber m1 = MakeRect(LTRB(0, 0, 10, 10)), m2 = MakeRect(LTRB(0, 20, 10, 30)), m3 = MakeRect(LTRB(0, 40, 10, 50));
  ObjectNumber g = MakeGroup({m1, m2, m3});
  ObjectNumber b = MakeRect(LTRB(100, 20, 110, 30));
  Pick({g, b});
  BlendNow(1, 50, 50);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 3u);
  ObjectNumber r = layer[1];
  ASSERT_EQ(host_->Header(r)->kind, OBJ_GROUP);
  std::vector<uint8_t> d = host_->ObjectData(r);
  int16_t count = 0;
  std::memcpy(&count, d.data(), 2);
  ASSERT_EQ(count, 3);
  const double tops[] = {10, 20, 30};
  for (int i = 0; i < 3; ++i) {
    int16_t member = 0;
    std::memcpy(&member, d.data() + 2 + 2 * i, 2);
    EXPECT_EQ(host_->Bounds(member), LTRB(50, tops[i], 60, tops[i] + 10)) << i;
  }
  Run("undo\nundo\nundo\n");
  Run("create rect 0 200 10 210\n");
  ExpectSoundDocument();
}

TEST_F(MorpherTest, TwoCompoundsBlendContourByContour) {
  auto compound = [&](double x) {
    ObjectNumber outer = MakeRect(LTRB(x, 0, x + 40, 40)), inner = MakeOval(LTRB(x + 10, 10, x + 30, 30));
    ObjectNumber g = MakeGroup({outer, inner});
    EXPECT_EQ(Call(HostCompoundGroup.kNumber, {g}), 1);
    return g;
  };
  ObjectNumber a = compound(0), b = compound(200);
  host_->Header(HostGetListItem(b, 0))->fillPattern = 1;
  Pick({a, b});
  const std::string before = DrawingBytes();
  BlendNow(1, 50, 50);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 3u);
  ObjectNumber r = layer[1];
  ASSERT_EQ(host_->Header(r)->kind, OBJ_GROUP);
  EXPECT_NE(host_->Header(r)->flags & OBJ_FLAG_COMPOUND, 0);
  ASSERT_EQ(HostGetListItem(r, kListCount), 3) << "the compound path and two contours";
  const ObjectHeader* path = host_->Header(HostGetListItem(r, 0));
  EXPECT_NE(path->flags & OBJ_FLAG_COMPOUND_PATH, 0);
  EXPECT_EQ(path->fillPattern, morpher::BlendPattern(0, 1, 0x8000)) << "the look blended from the two paths";
  EXPECT_EQ(host_->Bounds(HostGetListItem(r, 1)), LTRB(100, 0, 140, 40));
  EXPECT_EQ(host_->Bounds(HostGetListItem(r, 2)), LTRB(110, 10, 130, 30));
  Run("undo\n");
  EXPECT_EQ(DrawingBytes(), before) << "A and B exactly as they were";
  Run("create rect 0 200 10 210\n");
  ExpectSoundDocument();
}

// ---- attributes ----------------------------------------------------------------------------------

TEST(MorpherInks, InterpolateChannelInsideAndBeyond) {
  using dx::inks::InterpolateChannel;
  const struct {
    uint16_t a, b;
    Fixed t;
    uint16_t want;
  } cases[] = {
      {0, 40000, 0, 0},          {0, 40000, 0x8000, 20000},  {0, 40000, 0x10000, 40000},
      {40000, 0, 0x8000, 20000}, {40000, 0, 0x4000, 30000},  {1000, 3000, -0x8000, 0},
      {1000, 3000, 0x18000, 4000}, {60000, 64000, 0x30000, 65535}, {10000, 0, -0x8000, 15000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InterpolateChannel(c.a, c.b, c.t), c.want) << c.a << " " << c.b << " " << c.t;
  }
}

TEST_F(MorpherTest, ColoursByRgbHslAndPalette) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 10, 10)), b = MakeRect(LTRB(100, 0, 110, 10));
  auto setFore = [&](ObjectNumber o, uint16_t r, uint16_t g, uint16_t bl) {
    host_->Header(o)->foreColor[0] = r;
    host_->Header(o)->foreColor[1] = g;
    host_->Header(o)->foreColor[2] = bl;
  };
  auto fore = [&](ObjectNumber o) {
    const uint16_t* c = host_->Header(o)->foreColor;
    return std::vector<int>{c[0], c[1], c[2]};
  };
  // RGB at -50, 0, 50, 100, 150 %: clamped beyond the two colours.
  setFore(a, 10000, 60000, 0);
  setFore(b, 30000, 20000, 65535);
  Pick({a, b});
  BlendNow(5, -50, 150);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 7u);
  EXPECT_EQ(fore(layer[0]), (std::vector<int>{0, 65535, 0}));
  EXPECT_EQ(fore(layer[2]), (std::vector<int>{10000, 60000, 0}));
  EXPECT_EQ(fore(layer[3]), (std::vector<int>{20000, 40000, 32767}));
  EXPECT_EQ(fore(layer[6]), (std::vector<int>{40000, 0, 65535}));
  Run("undo\n");

  // HSL from pure red to pure blue: the middle shape is green.
  setFore(a, 65535, 0, 0);
  setFore(b, 0, 0, 65535);
  Settings()->colourMethod = 2;
  Pick({a, b});
  BlendNow(3, 0, 100);
  layer = Layer();
  ASSERT_EQ(layer.size(), 5u);
  std::vector<int> mid = fore(layer[2]);
  EXPECT_LE(mid[0], 8);
  EXPECT_GE(mid[1], 65527);
  EXPECT_LE(mid[2], 8);
  Run("undo\n");

  // Palette colours: the set's colour halfway between A's and B's indexes, rounded to nearest.
  ColorSet* set = HostGetColorSet();
  ASSERT_NE(set, nullptr);
  ColorRecord c[8] = {};
  for (int i = 0; i < 8; ++i) ASSERT_EQ(HostGetColorSetEntry(set, i, &c[i], 0), 1);
  const struct {
    int from, to;
    Fixed t;
    int want;
  } steps[] = {{1, 5, 0x8000, 3}, {1, 4, 0x8000, 3}, {4, 1, 0x8000, 3}, {2, 7, 0x3333, 3}, {2, 6, -0x10000, 0}};
  for (const auto& st : steps) {
    ColorRecord out{};
    morpher::BlendColor(c[st.from], c[st.to], st.t, 3, out);
    EXPECT_EQ(std::memcmp(&out, &c[st.want], 16), 0) << st.from << " " << st.to << " " << st.t;
  }
}

TEST_F(MorpherTest, AnInkedFillAgainstBlack) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 10, 10)), b = MakeRect(LTRB(100, 0, 110, 10));
  ColorRecord pantone{};
  pantone.flags = COLOR_PANTONE;
  pantone.red = 65535;
  pantone.green = 20000;
  pantone.blue = 0;
  pantone.cyan = 0;
  pantone.magenta = 40000;
  pantone.yellow = 60000;
  pantone.black = 2000;
  HostSetObjectForeColor(a, &pantone);
  HostSetObjectInks(a, &pantone, nullptr);
  host_->Header(b)->foreColor[0] = host_->Header(b)->foreColor[1] = host_->Header(b)->foreColor[2] = 0;
  Pick({a, b});
  BlendNow(3, 0, 100);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 5u);
  ColorRecord mid{};
  HostGetObjectFillInk(layer[2], &mid);
  EXPECT_EQ(mid.flags, 0x4000);
  EXPECT_EQ(mid.red, 32767);
  EXPECT_EQ(mid.green, 10000);
  EXPECT_EQ(mid.blue, 0);
  EXPECT_EQ(mid.cyan, 16384) << "black's ink: cyan, magenta and yellow at half, black full";
  EXPECT_EQ(mid.magenta, 36384);
  EXPECT_EQ(mid.yellow, 46384);
  EXPECT_EQ(mid.black, 33767);
  // The pens have no ink of their own and are neither black nor white: no pen ink.
  ColorRecord pen{};
  HostGetObjectPenInk(layer[2], &pen);
  EXPECT_LT(static_cast<int16_t>(pen.flags), 0);
  // The colour record keeps its flags: the dialog offers CMYK values for it.
  Pick({a, b});
  dxwin::DialogRecord d = OpenDialog(tool_, "click 2", TM_MENU_COMMAND);
  for (const auto& control : d.controls) {
    if (control.id == 111) {
      EXPECT_EQ(control.items, (std::vector<std::string>{"CMYK Values", "HSL Values", "Palette Colors"}));
      EXPECT_EQ(control.selection, 0);
    }
  }
}

TEST_F(MorpherTest, PatternsAndPens) {
  // The host's patterns are the clear one (0) and solid ones: both ends special, they blend
  // between the codes 154 and 254, and the two ends give the host's own numbers back.
  const struct {
    uint8_t a, b;
    Fixed t;
    uint8_t want;
  } cases[] = {
      {7, 7, 0x8000, 7},      {0, 1, 0, 0},          {0, 1, 0x10000, 1},   {0, 1, 0x8000, 204},
      {1, 0, 0x4000, 229},    {0, 200, 0x8000, 177}, {0, 1, -0x8000, 0},   {0, 1, 0x18000, 1},
      {10, 20, 0x8000, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(morpher::BlendPattern(c.a, c.b, c.t), c.want) << int{c.a} << " " << int{c.b} << " " << c.t;
  }
  // Pen sizes: interpolated with their fractions, never below 0.
  ObjectNumber a = MakeRect(LTRB(0, 0, 10, 10)), b = MakeRect(LTRB(100, 0, 110, 10));
  host_->Header(a)->penWidth = 1;
  host_->Header(a)->penHeight = 1;
  host_->Header(b)->penWidth = 4;
  host_->Header(b)->penWidthFraction = 0x80;
  host_->Header(b)->penHeight = 3;
  Pick({a, b});
  BlendNow(3, -100, 100);
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 5u);
  EXPECT_EQ(host_->Header(layer[0])->penWidth, 0) << "-2.5 clamped";
  EXPECT_EQ(host_->Header(layer[0])->penHeight, 0);
  EXPECT_EQ(layer[1], a) << "the shape at -100 % lies below A";
  const ObjectHeader* mid = host_->Header(layer[2]);  // at 0 %
  EXPECT_EQ(mid->penWidth, 1);
  const ObjectHeader* last = host_->Header(layer[3]);  // at 100 %
  EXPECT_EQ(last->penWidth, 4);
  EXPECT_EQ(last->penWidthFraction, 0x80);
  EXPECT_EQ(last->penHeight, 3);
}

// ---- the dialog ----------------------------------------------------------------------------------

TEST_F(MorpherTest, TheDialogReadsAndBoundsItsNumbers) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 10, 10)), b = MakeRect(LTRB(100, 0, 110, 10));
  Pick({a, b});
  struct Case {
    const char* name;
    std::string actions;
    int16_t shapes, start, stop;
    size_t beeps;
  };
  const Case cases[] = {
      {"shapes 3 give new defaults", "type 104 \"3\"\nclick 1", 3, 25, 75, 0},
      {"shapes 0 becomes 1", "type 104 \"0\"\nclick 1", 1, 50, 50, 1},
      {"shapes 1000 becomes 999", "type 104 \"1000\"\nclick 1", 999, 0, 100, 1},
      {"start -2000 becomes -1000", "type 104 \"15\"\ntype 105 \"-2000\"\nclick 1", 15, -1000, 94, 1},
      {"stop 5000 becomes 1000", "type 106 \"5000\"\nclick 1", 15, -1000, 1000, 1},
  };
  for (const Case& c : cases) {
    const size_t before = dxwin::Shown().beeps.size();
    dxwin::DialogRecord d = OpenDialog(tool_, c.actions, TM_MENU_COMMAND);
    EXPECT_EQ(d.caption, "Blend Specifications") << c.name;
    const BlendSettings* s = Settings();
    EXPECT_EQ(int{s->shapes}, c.shapes) << c.name;
    EXPECT_EQ(int{s->startPercent}, c.start) << c.name;
    EXPECT_EQ(int{s->stopPercent}, c.stop) << c.name;
    EXPECT_EQ(dxwin::Shown().beeps.size() - before, c.beeps) << c.name;
    Run("undo\n");  // the blend is taken back before the next case
  }
  // The edit shows the bound it took.
  dxwin::DialogRecord d = OpenDialog(tool_, "type 104 \"0\"\nclick 2", TM_MENU_COMMAND);
  for (const auto& control : d.controls) {
    if (control.id == 104) {
      EXPECT_EQ(control.text, "1");
    }
  }
}

TEST_F(MorpherTest, PointToPointIsIndeterminateForThreeObjects) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 10, 10)), b = MakeRect(LTRB(50, 0, 60, 10)), c = MakeRect(LTRB(100, 0, 110, 10));
  Settings()->pointToPoint = 1;
  Pick({a, b, c});
  dxwin::DialogRecord d = OpenDialog(tool_, "click 107\nclick 1", TM_MENU_COMMAND);
  int check = -1;
  std::vector<std::string> methods;
  for (const auto& control : d.controls) {
    if (control.id == 107) check = control.check;
    if (control.id == 111) methods = control.items;
  }
  EXPECT_EQ(check, 2) << "indeterminate, and the click does not toggle it";
  EXPECT_EQ(methods, (std::vector<std::string>{"RGB Values", "HSL Values", "Palette Colors"}));
  EXPECT_EQ(int{Settings()->pointToPoint}, 0);
  // Two objects: the box toggles.
  Run("undo\n");
  Pick({a, b});
  d = OpenDialog(tool_, "click 107\nclick 2", TM_MENU_COMMAND);
  for (const auto& control : d.controls) {
    if (control.id == 107) {
      EXPECT_EQ(control.check, 1);
    }
  }
}

// ---- undo ----------------------------------------------------------------------------------------

TEST_F(MorpherTest, UndoRedoAndForgetThroughTheScript) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 20, 10)), b = MakeOval(LTRB(100, 50, 160, 90));
  ObjectNumber c = MakePolygon({XY(0, 100), XY(30, 100), XY(15, 130), XY(0, 100)});
  Pick({a, b, c});
  const std::string before = DrawingBytes();
  const std::vector<ObjectNumber> selection = host_->Selection();
  Settings()->shapes = 4;
  Settings()->startPercent = 20;  // the defaults of 4 shapes
  Settings()->stopPercent = 80;
  Run("click 1\nchoose \"Blend\"\n");
  const std::string blended = DrawingBytes();
  const std::vector<ObjectNumber> blendedSelection = host_->Selection();
  EXPECT_EQ(host_->LayerObjects().size(), 3u + 8u);
  EXPECT_EQ(hostapp::UndoOwner(*host_), morpher::kSignature);
  Run("undo\n");
  EXPECT_EQ(DrawingBytes(), before);
  EXPECT_EQ(host_->Selection(), selection);
  Run("undo\n");
  EXPECT_EQ(DrawingBytes(), blended);
  EXPECT_EQ(host_->Selection(), blendedSelection);
  Run("undo\n");
  EXPECT_EQ(DrawingBytes(), before);
  // A host action forgets the step: the objects the undo took out are disposed, once.
  Run("create rect 200 200 210 210\n");
  ExpectSoundDocument("after the forget");
  EXPECT_EQ(host_->LayerObjects().size(), 4u);
  Run("undo\n");  // the host's own step
  EXPECT_EQ(DrawingBytes(), before);
}

TEST_F(MorpherTest, UndoAfterOtherActions) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 20, 10)), b = MakeRect(LTRB(100, 50, 160, 90));
  Pick({a, b});
  BlendNow(3, 25, 75);
  const std::string blended = DrawingBytes();
  // Moving the results is a host step: the blend's step is forgotten and only the move undoes.
  Run("offset 5 5\n");
  Run("undo\n");
  EXPECT_EQ(DrawingBytes(), blended);
  Run("undo\n");  // the move again: the blend cannot come back
  EXPECT_NE(DrawingBytes(), blended);
  EXPECT_EQ(hostapp::UndoOwner(*host_), hostapp::kHostStepOwner);
  ExpectSoundDocument();
  // A second blend forgets the first (its own step).
  Pick({a, b});
  BlendNow(2, 0, 100);
  Run("undo\n");
  Run("create rect 0 200 10 210\n");

  ExpectSoundDocument();
}

TEST_F(MorpherTest, AllocationFailuresAreReportedAndLeaveASoundDocument) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 20, 10)), b = MakeRoundRect(LTRB(100, 50, 160, 90));
  Pick({a, b});
  Settings()->shapes = 2;
  Settings()->startPercent = 0;
  Settings()->stopPercent = 100;
  // Each allocation of the command fails in turn, the last ones being the undo record's and the
  // undo handle's: every failure that stops the blend says so with one of the tool's messages,
  // and whatever is left can be undone (or, with no step kept, stays) with a sound document.
  int failures = 0;
  for (int k = 1; k < 60; ++k) {
    const std::string before = DrawingBytes();
    const size_t shown = dxwin::Shown().messageBoxes.size();
    host_->FailAllocation(k);
    Run("click 1\nchoose \"Blend\"\n");
    const bool failed = !host_->FailAllocationPending();
    host_->FailAllocation(0);
    if (!failed) break;
    ++failures;
    const auto& boxes = dxwin::Shown().messageBoxes;
    for (size_t i = shown; i < boxes.size(); ++i) {
      EXPECT_TRUE(boxes[i].text.find("Out of memory while blending.") == 0 ||
                  boxes[i].text.find("Error occured while blending objects.") == 0)
          << k << ": " << boxes[i].text;
    }
    // Undo takes the blend back; when the step itself could not be kept (the undo handle could
    // not grow) the blend stays.
    const std::string blended = DrawingBytes();
    std::string out, error;
    if (hostapp::UndoOwner(*host_) == morpher::kSignature && host_->RunScript("undo\n", &out, &error)) {
      const std::string now = DrawingBytes();
      EXPECT_TRUE(now == before || now == blended) << k;
    }
    Run("create rect 0 300 5 305\n");  // a host step: the blend's is forgotten
    ExpectSoundDocument("failure " + std::to_string(k));
    Pick({a, b});
  }
  EXPECT_GT(failures, 3);
}
// ---- as the user does it -------------------------------------------------------------------------

TEST_F(MorpherTest, AScriptBlendsAtAZoomedScrolledView) {
  const std::string out = Run(
      "view 2 -10 -5\n"
      "create rect 0 0 30 20\n"
      "create oval 120 0 150 40\n"
      "pick all\n"
      "type 104 \"3\"\n"
      "click 1\n"
      "choose \"Blend\"\n"
      "polygon 0 60 30 60 15 90 0 60\n"
      "polygon 120 60 140 66 136 90 114 90 110 66 120 60\n"
      "pick 8 9\n"
      "type 104 \"1\"\n"
      "click 1\n"
      "choose \"Blend\"\n");
  std::vector<ObjectNumber> layer = Layer();
  ASSERT_EQ(layer.size(), 8u);
  // Rectangle to oval at 25, 50 and 75 %: rounded rectangles kept as curves; the view changes
  // none of it.
  EXPECT_EQ(host_->Bounds(layer[1]), LTRB(30, 0, 60, 25));
  EXPECT_EQ(host_->Bounds(layer[2]), LTRB(60, 0, 90, 30));
  EXPECT_EQ(host_->Bounds(layer[3]), LTRB(90, 0, 120, 35));
  for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(host_->Header(layer[i])->kind, OBJ_CURVE) << i;
  // One polygon halfway, with the pentagon's six points.
  EXPECT_EQ(host_->Header(layer[6])->kind, OBJ_POLYGON);
  EXPECT_EQ(PathPoints(layer[6]).size(), 6u);
  EXPECT_EQ(PathPoints(layer[6]).front(), XY(60, 60));
  // The picture at that view: each shape drawn where the view puts it (window x = 2 (x + 10)).
  Image image = Render(360, 240);
  EXPECT_GT(image.InkIn(78, 8, 84, 52), 10) << "the first rounded shape's left edge at x = 30";
  EXPECT_EQ(image.InkIn(90, 20, 130, 40), 0) << "inside it";
  EXPECT_GT(image.InkIn(138, 130, 146, 190), 5) << "the polygon's left side near x = 60";
  EXPECT_EQ(image.InkIn(0, 100, 360, 120), 0) << "between the rows";
}

// The gallery's scene against its reference picture: at most 0.2 % of the pixels may differ
// (anti-aliasing apart, the blend's shapes must be where they were).
TEST_F(MorpherTest, TheGalleryScenePaintsItsReferencePicture) {
  RunFile(std::string(DX_SOURCE_DIR) + "/examples/gallery/blend.dxs");
  Image image = Render(480, 360);
  Image reference = LoadPng(std::string(DX_TEST_DATA_DIR) + "/blend_reference.png");
  ASSERT_EQ(reference.width(), image.width());
  ASSERT_EQ(reference.height(), image.height());
  int differing = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) differing += image.Rgb(x, y) != reference.Rgb(x, y) ? 1 : 0;
  }
  EXPECT_LE(differing, 480 * 360 / 500) << image.path;
  EXPECT_GT(image.Ink(), 1500);
}

TEST_F(MorpherTest, RepeatWithOneObjectReportsNotEnoughObjects) {
  ObjectNumber a = MakeRect(LTRB(0, 0, 10, 10));
  Run("paint 4\n");  // the host's state that blends at once, with the settings as they are
  Pick({a});
  const std::string before = DrawingBytes();
  QueueUser("answer ok");
  Send(tool_, TM_MENU_COMMAND);
  EXPECT_EQ(DrawingBytes(), before);
  std::vector<std::string> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Error Not Enough Objects For A Blend Action"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("Error 4"), std::string::npos) << messages[0];
  Run("paint off\n");
}

}  // namespace
