// The gradient fill tool on the real host: records and their byte order, the band iterator, the
// nine methods drawn through the host's pictures, the confinement strategies and conversion.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "dxwin/gdi_record.h"
#include "fill_objects.h"
#include "fill_tool.h"
#include "gradient_bands.h"
#include "gradient_draw.h"
#include "gradient_record.h"
#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/gradient.h"
#include "hostapp/outline.h"
#include "hostapp/testing/kit.h"
#include "hostapp/trace.h"
#include "dxwin/script.h"
#include "shapehub/testing.h"
#include "windows.h"
#include "test_records.h"

namespace {

using namespace rampfill;
using namespace rampfill_test;
using dxtest::LTRB;
using dxtest::U;
using dxtest::XY;

template <typename T>
T Copy(T v) {
  return v;
}

class RampFillTest : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    ToolKit::SetUp();
    Current() = Settings{};
  }
  // A gradient fill object on `object` holding `record` (points relative to the object).
  int16_t Fill(int16_t object, const GradientRecord& record) {
    int16_t f = fills::NewFillObject(object, kSignature, fills::FillReference::kLinkedObject);
    EXPECT_GT(f, 2);
    LongRect b{};
    HostGetObjectBounds(&b, object);
    HostSetObjectBounds(&b, f);
    host_->Header(f)->penPattern = 1;
    host_->Header(f)->fillPattern = 1;
    EXPECT_EQ(HostSetObjectData(f, &record, sizeof record), 1);
    return f;
  }
};

// ---- records

TEST_F(RampFillTest, RecordsLoadSaveLabelsAndCompare) {
  GradientRecord stored = MakeRecord(kCircular, Rgb(65535, 0, 0), Rgb(0, 0, 65535));
  stored.centreX = 11;
  stored.directionY = -7;
  stored.startIndex = 3;
  stored.bandSize = 9;
  stored.reserved102 = 5;
  Settings s;
  LoadRecord(stored, &s);
  GradientRecord dest{};
  std::memset(&dest, 0xA5, sizeof dest);
  SaveRecord(s, &dest);
  auto bytes = [](const GradientRecord& r) {
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(b, b + sizeof r);
  };
  std::vector<uint8_t> a = bytes(stored), d = bytes(dest);
  for (size_t i = 0; i < sizeof dest; ++i) {
    if (i >= 112 && i < 122) {
      EXPECT_EQ(d[i], 0xA5) << "offset " << i << " is the destination's";
    } else {
      EXPECT_EQ(d[i], a[i]) << "offset " << i;
    }
  }
  // The label of the second colour mode.
  ColorRecord cmyk{};
  uint16_t ink[4] = {1000, 2000, 3000, 0};
  HostColorOp141(ink, &cmyk);
  EXPECT_EQ(ColorModeLabel(kRgbColors, cmyk, cmyk), 33);
  EXPECT_EQ(ColorModeLabel(kRgbColors, Rgb(1, 2, 3), cmyk), 33);
  EXPECT_EQ(ColorModeLabel(kRgbColors, Rgb(1, 2, 3), Rgb(4, 5, 6)), 31);
  EXPECT_EQ(ColorModeLabel(kPaletteColors, cmyk, cmyk), 30);
  // The compare: names and CMYK words do not count; flags, RGB and the four choices do.
  GradientRecord item = stored;
  item.start.cyan ^= 0x1234;
  item.end.nameLength = 3;
  std::memcpy(item.end.name, "abc", 3);
  item.centreX = 99;
  EXPECT_TRUE(SameAsSaved(s, item));
  for (auto change : std::vector<std::function<void(GradientRecord&)>>{
           [](GradientRecord& r) { r.start.red ^= 1; }, [](GradientRecord& r) { r.end.blue ^= 1; },
           [](GradientRecord& r) { r.end.flags ^= COLOR_SPOT; }, [](GradientRecord& r) { r.rate = kDualBlend; },
           [](GradientRecord& r) { r.centre = kMousePoint; }, [](GradientRecord& r) { r.method = kShape; }}) {
    GradientRecord other = item;
    change(other);
    EXPECT_FALSE(SameAsSaved(s, other));
  }
}

TEST_F(RampFillTest, SwapBytesTwiceGivesTheSameBytesAndPointsTurnRound) {
  int16_t o = MakeRect(LTRB(10, 10, 60, 40));
  GradientRecord r = MakeRecord(kDirectional, Rgb(0x1234, 0x5678, 0x9ABC), Rgb(1, 2, 3));
  r.directionX = 0x0102;
  r.directionY = 0x0304;
  r.centreX = 0x0506;
  r.centreY = 0x0708;
  r.shapeChecksum = 0x11223344;
  r.start.nameLength = 4;
  std::memcpy(r.start.name, "Rose", 4);
  int16_t f = Fill(o, r);
  std::vector<uint8_t> before = host_->ObjectData(f);
  Send(tool_, TM_SWAP_BYTES, MakeMsgArg(static_cast<uint16_t>(f), 0));
  std::vector<uint8_t> once = host_->ObjectData(f);
  GradientRecord swapped;
  std::memcpy(&swapped, once.data(), sizeof swapped);
  EXPECT_EQ(Copy(swapped.method), static_cast<int16_t>(0x0800));
  EXPECT_EQ(Copy(swapped.directionX), static_cast<int16_t>(0x0403)) << "x and y exchanged";
  EXPECT_EQ(Copy(swapped.centreY), static_cast<int16_t>(0x0605));
  EXPECT_EQ(Copy(swapped.shapeChecksum), 0x44332211);
  EXPECT_EQ(Copy(swapped.start.red), 0x3412);
  EXPECT_EQ(std::memcmp(swapped.start.name, "Rose", 4), 0) << "names stay";
  Send(tool_, TM_SWAP_BYTES, MakeMsgArg(static_cast<uint16_t>(f), 0));
  EXPECT_EQ(host_->ObjectData(f), before);
  // An object without a record is left alone.
  int16_t empty = fills::NewFillObject(MakeRect(LTRB(0, 0, 5, 5)), kSignature, fills::FillReference::kLinkedObject);
  Send(tool_, TM_SWAP_BYTES, MakeMsgArg(static_cast<uint16_t>(empty), 0));
  EXPECT_TRUE(host_->ObjectData(empty).empty());
}

// ---- the nine methods on the host's pictures

class MethodsTest : public RampFillTest {
 protected:
  // The record of `method`, red to blue, its points relative to a `w` x `h` object.
  static GradientRecord Method(int16_t method, double w, double h) {
    GradientRecord r = MakeRecord(method, Rgb(65535, 0, 0), Rgb(0, 0, 65535));
    r.centreX = static_cast<int16_t>(w / 2);
    r.centreY = static_cast<int16_t>(h / 2);
    if (method == kDirectional) {
      r.centreX = 5;
      r.centreY = 5;
      r.directionX = static_cast<int16_t>(w - 10);
      r.directionY = static_cast<int16_t>(h - 20);
    }
    return r;
  }
  int16_t Concave(double l, double t, double w, double h) {
    return MakePolygon({XY(l, t), XY(l + w, t), XY(l + w, t + h), XY(l + w * 0.6, t + h), XY(l + w * 0.6, t + h * 0.4),
                        XY(l + w * 0.3, t + h * 0.4), XY(l + w * 0.3, t + h), XY(l, t + h), XY(l, t)});
  }
  // The pixels the host fills for `object` itself, drawn alone in black with its gradient taken
  // off: the area a gradient must cover exactly.
  std::vector<bool> OwnArea(int16_t object, int w, int h) {
    ObjectHeader saved = *host_->Header(object);
    std::vector<int16_t> others;
    for (int16_t n : host_->LayerObjects()) {
      if (n != object) others.push_back(n);
    }
    for (int16_t n : others) HostUnlinkObject(n);
    int16_t chain = host_->Header(object)->attachedTo;
    host_->Header(object)->attachedTo = 0;
    host_->Header(object)->fillPattern = 1;
    for (uint16_t& c : host_->Header(object)->backColor) c = 0;
    dxtest::Image pic = Render(w, h, "own-area");
    *host_->Header(object) = saved;
    host_->Header(object)->attachedTo = chain;
    for (int16_t n : others) HostLinkObjectAt(n, 0);
    std::vector<bool> area(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) area[static_cast<size_t>(y * w + x)] = !pic.IsWhite(x, y);
    }
    return area;
  }
  // A grey rectangle from the origin, drawn under what follows (0x606060 where nothing covers it).
  void GreyBackground(double w, double h) {
    int16_t back = MakeRect(LTRB(0, 0, w, h));
    host_->Header(back)->penPattern = 0;
    host_->Header(back)->fillPattern = 1;
    for (uint16_t& c : host_->Header(back)->backColor) c = 0x6000;
  }
  // Row 0 rectangles, row 1 ovals, row 2 concave polygons; one column a method.
  void NineMethods(double cell = 90, double w = 80, double h = 60) {
    for (int row = 0; row < 3; ++row) {
      for (int m = kTopBottom; m <= kShape; ++m) {
        double l = 5 + cell * (m - 1), t = 5 + row * (h + 10);
        int16_t o = row == 0 ? MakeRect(LTRB(l, t, l + w, t + h)) : row == 1 ? MakeOval(LTRB(l, t, l + w, t + h)) : Concave(l, t, w, h);
        host_->Header(o)->fillPattern = 0;
        Fill(o, Method(static_cast<int16_t>(m), w, h));
      }
    }
  }
};

TEST_F(MethodsTest, NineMethodsOnThreeShapesMatchTheReference) {
  NineMethods();
  hostapp::SetOutputKinds(host(), 1, 5);  // clip-path output: every method, Shape included
  dxtest::Image picture = Render(820, 220, "nine");
  dxtest::Image reference = dxtest::LoadPng(std::string(DX_TEST_DATA_DIR) + "/nine_methods.png");
  ASSERT_EQ(picture.width(), reference.width());
  int differ = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) differ += picture.Rgb(x, y) != reference.Rgb(x, y);
  }
  EXPECT_EQ(differ, 0) << picture.path;
  // Nothing outside the objects: the gaps between the cells stay white.
  for (int m = 0; m < 9; ++m) EXPECT_EQ(picture.InkIn(86 + 90 * m, 0, 95 + 90 * m, 220), 0) << "after column " << m;
  EXPECT_EQ(picture.InkIn(0, 66, 820, 75), 0);
}

// What a person sees on the display (exclusive-or masking): the gradient rectangle and the rings.
TEST_F(MethodsTest, GeometryOnTheDisplay) {
  int16_t o = MakeRect(LTRB(20, 20, 120, 80));
  host_->Header(o)->fillPattern = 20;  // as applying a gradient leaves it
  host_->Header(o)->penPattern = 0;
  GradientRecord down = MakeRecord(kTopBottom, Rgb(65535, 0, 0), Rgb(0, 0, 65535));
  int16_t f = Fill(o, down);
  int area = 0;
  for (bool in : OwnArea(o, 140, 100)) area += in;
  ASSERT_GE(area, 99 * 59);
  dxtest::Image topBottom = Render(140, 100, "top-bottom");
  {
    SCOPED_TRACE("a vertical direction line draws as Top - Bottom");
    GradientRecord dir = down;
    dir.method = kDirectional;
    dir.centreX = dir.directionX = 40;
    dir.centreY = 10;
    dir.directionY = 50;
    ASSERT_EQ(HostSetObjectData(f, &dir, sizeof dir), 1);
    dxtest::Image directional = Render(140, 100, "directional-vertical");
    int differ = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 140; ++x) differ += directional.Rgb(x, y) != topBottom.Rgb(x, y);
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(topBottom.Ink(), area) << "every pixel of the object and none outside it";
  }
  {
    SCOPED_TRACE("a Mouse Point outside the object still covers all of it");
    GradientRecord mouse = down;
    mouse.method = kCircular;
    mouse.centre = kMousePoint;
    mouse.centreX = -60;
    mouse.centreY = -40;
    ASSERT_EQ(HostSetObjectData(f, &mouse, sizeof mouse), 1);
    dxtest::Image pic = Render(140, 100, "mouse-point-outside");
    EXPECT_EQ(pic.Ink(), area);
  }
  {
    SCOPED_TRACE("Elliptical on a rectangle reaches beyond its corners");
    GradientRecord ell = down;
    ell.method = kElliptical;
    ASSERT_EQ(HostSetObjectData(f, &ell, sizeof ell), 1);
    dxtest::Image pic = Render(140, 100, "elliptical-rectangle");
    EXPECT_EQ(pic.Ink(), area);
    uint32_t corner = pic.Rgb(20, 20), middle = pic.Rgb(70, 50);
    EXPECT_GT(corner >> 16, 0xC0u) << std::hex << corner << ": near the start colour";
    EXPECT_GT(middle & 0xFF, 0xC0u) << std::hex << middle << ": near the end colour";
  }
}

TEST_F(MethodsTest, RingsFitAnOvalAndStayWholeAtTheBandLimit) {
  // Elliptical with Object Center on one oval: the rings are the oval's own.
  int16_t oval = MakeOval(LTRB(10, 10, 110, 70));
  host_->Header(oval)->fillPattern = 20;
  host_->Header(oval)->penPattern = 0;
  GradientRecord ell = MakeRecord(kElliptical, Rgb(65535, 0, 0), Rgb(0, 0, 65535));
  Fill(oval, ell);
  dxtest::Image pic = Render(120, 80, "elliptical-oval");
  EXPECT_GT(pic.Rgb(11, 40) >> 16, 0xF0u) << "the oval's edge is the start colour";
  EXPECT_GT(pic.Rgb(60, 40) & 0xFF, 0xE0u) << "its middle the end colour";
  EXPECT_TRUE(pic.IsWhite(12, 12)) << "nothing outside the oval";

  // A very large circle: 256 bands at most, and no pixel inside left uncoloured.
  HostDisposeObject(oval);
  SetView(0.5, 0, 0);
  int16_t big = MakeOval(LTRB(0, 0, 1600, 1200));
  host_->Header(big)->fillPattern = 20;
  host_->Header(big)->penPattern = 0;
  // On a printer the bands follow the inks: yellow to blue differs by 255 steps, over an extent of
  // 1000 that would be 333 bands of 3; the limit makes them 256.
  GradientRecord circ = MakeRecord(kCircular, Rgb(65535, 65535, 0), Rgb(0, 0, 65535));
  Fill(big, circ);
  dxwin::SetDefaultDeviceCaps(TECHNOLOGY, DT_RASPRINTER);
  dxtest::Image large = Render(800, 600, "large-circle");
  dxwin::SetDefaultDeviceCaps(TECHNOLOGY, DT_RASDISPLAY);
  int holes = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      double dx = (x + 0.5 - 400) / 400, dy = (y + 0.5 - 300) / 300;
      if (dx * dx + dy * dy < 0.98 && large.IsWhite(x, y)) ++holes;
    }
  }
  EXPECT_EQ(holes, 0);
}

TEST_F(MethodsTest, MaskingLeavesWhatIsOutsideTheObjectAsItWas) {
  GreyBackground(150, 110);
  int16_t oval = MakeOval(LTRB(20, 20, 120, 80));
  host_->Header(oval)->fillPattern = 20;
  host_->Header(oval)->penPattern = 0;
  std::vector<bool> own = OwnArea(oval, 140, 100);
  for (int m = kTopBottom; m < kShape; ++m) {
    SCOPED_TRACE(m);
    GradientRecord r = MakeRecord(static_cast<int16_t>(m), Rgb(65535, 0, 0), Rgb(0, 65535, 0));
    r.centreX = 20;
    r.directionX = 90;
    r.directionY = 45;
    for (int16_t f : fills::FillObjectsOf(oval, kSignature)) fills::RemoveFillObject(oval, f, kSignature);
    Fill(oval, r);
    dxtest::Image pic = Render(140, 100, "mask-" + std::to_string(m));
    int changed = 0, inside = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 140; ++x) {
        if (!own[static_cast<size_t>(y * 140 + x)]) {
          changed += pic.Rgb(x, y) != 0x606060;
        } else {
          inside += pic.Rgb(x, y) == 0x606060;
        }
      }
    }
    EXPECT_EQ(changed, 0) << "outside the oval";
    EXPECT_EQ(inside, 0) << "inside, the gradient";
  }
}

// On a device that clips, masking draws the bands once inside a clip made of the mask; where the
// device cannot clip, twice around the mask. Both leave the same pixels: each method on the
// three shapes over a grey background, at a zoomed and scrolled view.
TEST_F(MethodsTest, MaskingInOnePassLeavesThePixelsOfTwoPasses) {
  GreyBackground(830, 230);
  NineMethods();
  SetView(1.5, 7.3, 3.6);
  auto clipPaths = [](const std::string& call = "SelectClipPath") {
    const auto& calls = dxwin::GdiCalls();
    return std::count_if(calls.begin(), calls.end(), [&](const dxwin::GdiCall& c) {
      return call.find('(') == std::string::npos ? c.name == call : c.text == call;
    });
  };
  dxwin::RecordGdiCalls(true);
  dxwin::ClearGdiCalls();
  dxtest::Image once = Render(1200, 320, "one-pass");
  EXPECT_EQ(clipPaths("SelectClipPath(1)"), 3 * 8) << "every masked gradient in one pass";
  // The strips of the four linear methods tile their rectangle: drawn in copy mode, the mask then
  // painted where none came (the clip less their rectangle); the other methods exclusive-or.
  EXPECT_EQ(clipPaths("SelectClipPath(4)"), 3 * 4);
  dxwin::SetDefaultDeviceCaps(CLIPCAPS, 0);
  dxwin::ClearGdiCalls();
  dxtest::Image twice = Render(1200, 320, "two-passes");
  EXPECT_EQ(clipPaths(), 0);
  dxwin::SetDefaultDeviceCaps(CLIPCAPS, 1);
  dxwin::RecordGdiCalls(false);
  int differ = 0, grey = 0;
  for (int y = 0; y < once.height(); ++y) {
    for (int x = 0; x < once.width(); ++x) {
      differ += once.Rgb(x, y) != twice.Rgb(x, y);
      grey += once.Rgb(x, y) == 0x606060;
    }
  }
  EXPECT_EQ(differ, 0) << once.path << " " << twice.path;
  EXPECT_GT(grey, 1000) << "the background shows between the objects";
}

// Escape before the first strip: with no strip drawn in copy mode, the whole object is the mask's
// black, as exclusive-or over the mask leaves it; nothing outside the object changes.
TEST_F(MethodsTest, StripsStoppedByEscapeLeaveTheMask) {
  GreyBackground(150, 110);
  int16_t o = MakeRect(LTRB(20, 20, 120, 80));
  host_->Header(o)->fillPattern = 20;
  host_->Header(o)->penPattern = 0;
  Fill(o, MakeRecord(kTopBottom, Rgb(65535, 0, 0), Rgb(0, 0, 65535)));
  SetView(1.5, 4.5, 2.5);
  dxtest::Image whole = Render(140, 100, "escape-whole");
  QueueUser("key ESC");
  dxtest::Image pic = Render(140, 100, "escape");
  int object = 0, black = 0, changed = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 140; ++x) {
      if (whole.Rgb(x, y) == 0x606060) {
        changed += pic.Rgb(x, y) != 0x606060;
      } else {
        ++object;
        black += pic.Rgb(x, y) == 0;
      }
    }
  }
  EXPECT_EQ(changed, 0) << pic.path;
  EXPECT_GT(object, 100 * 60);
  EXPECT_EQ(black, object) << pic.path;
}

// A person's drawing at a zoom of 1.5, scrolled: the objects are made by the script; the gradients
// are attached as a document read from a file carries them (applying them is the manager's).
TEST_F(MethodsTest, ScriptedDrawingAtAZoomedScrolledView) {
  std::string out = Run("create rect 10 10 90 60\npolygon 110 10 190 10 190 60 160 60 160 30 140 30 140 60 110 60\n");
  std::vector<ObjectNumber> made = host_->LayerObjects();
  ASSERT_EQ(made.size(), 2u) << out;
  for (ObjectNumber o : made) host_->Header(o)->fillPattern = 20;
  Fill(made[0], MakeRecord(kTopBottom, Rgb(65535, 0, 0), Rgb(0, 0, 65535)));
  GradientRecord shape = MakeRecord(kShape, Rgb(65535, 65535, 0), Rgb(0, 40000, 0));
  shape.centreX = 40;
  shape.centreY = 10;
  Fill(made[1], shape);
  Run("view 1.5 -20 -10\nrender " + dxtest::FreshDir("render") + "/zoomed.png 330 120\n");
  dxtest::Image pic = Render(330, 120, "zoomed");
  // The rectangle spans x 45..165 and y 30..105 on the window.
  EXPECT_GT(pic.Rgb(100, 32) >> 16, 0xE0u) << std::hex << pic.Rgb(100, 32);
  EXPECT_GT(pic.Rgb(100, 103) & 0xFF, 0xE0u) << std::hex << pic.Rgb(100, 103);
  EXPECT_TRUE(pic.IsWhite(40, 60));
  EXPECT_TRUE(pic.IsWhite(172, 60));
  // The polygon's Shape gradient goes through two offscreen ports: inside it the gradient, its
  // notch white, and no port left behind.
  EXPECT_FALSE(pic.IsWhite(215, 40));
  EXPECT_FALSE(pic.IsWhite(300, 100));
  EXPECT_TRUE(pic.IsWhite(255, 100)) << "the notch";
  EXPECT_EQ(shapehub::LivePorts(), 0);
  // The same pixels as clip-path output gives.
  hostapp::SetOutputKinds(host(), 1, 5);
  dxtest::Image clipped = Render(330, 120, "clip-path");
  hostapp::SetOutputKinds(host(), 1, 1);
  int differ = 0;  // inside the polygon, off its edges: the top bar and the left leg
  for (auto [x0, y0, x1, y1] : {std::array{198, 33, 312, 57}, std::array{198, 57, 237, 102}}) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) differ += clipped.Rgb(x, y) != pic.Rgb(x, y);
    }
  }
  EXPECT_EQ(differ, 0);
  // Without ports Shape is drawn inside the object's clip path (masking cannot repeat its bands):
  // the same pixels again; the rectangle is masked as before; nothing is left behind.
  shapehub::FailCreate(1);
  dxtest::Image without = Render(330, 120, "no-ports");
  differ = 0;
  for (auto [x0, y0, x1, y1] : {std::array{198, 33, 312, 57}, std::array{198, 57, 237, 102}}) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) differ += clipped.Rgb(x, y) != without.Rgb(x, y);
    }
  }
  EXPECT_EQ(differ, 0) << without.path;
  EXPECT_TRUE(without.IsWhite(255, 100)) << "the notch";
  EXPECT_EQ(without.Rgb(100, 32), pic.Rgb(100, 32)) << "the rectangle's gradient is masked as before";
  EXPECT_EQ(shapehub::LivePorts(), 0);
}

// Every method on rectangles and ovals up to the whole coordinate range, in its middle and at
// both of its ends, seen whole on the display (exclusive-or masking, Shape through its ports):
// the bands cover the object (no masked black, no white inside it), and the strips run from the
// start colour at their first edge to the end colour at their last.
TEST_F(MethodsTest, EveryMethodOverTheWholeCoordinateRange) {
  constexpr double kZoom = 0.005, kFrom = -32767;
  SetView(kZoom, kFrom, kFrom);
  auto px = [&](double d) { return (d - kFrom) * kZoom; };
  const double sizes[] = {20000, 33000, 40000, 64000};
  for (double size : sizes) {
    for (int where : {-1, 0, 1}) {
      if (size == 64000 && where != 0) continue;  // it reaches both ends already
      for (bool oval : {false, true}) {
        const double w = size, h = size / 2;
        const double l = where < 0 ? -32700 : where > 0 ? 32700 - w : -w / 2;
        const double t = where < 0 ? -32700 : where > 0 ? 32700 - h : -h / 2;
        const int16_t o = oval ? MakeOval(LTRB(l, t, l + w, t + h)) : MakeRect(LTRB(l, t, l + w, t + h));
        host_->Header(o)->fillPattern = 0;
        for (int16_t m = kTopBottom; m <= kShape; ++m) {
          GradientRecord r = MakeRecord(m, Rgb(65535, 0, 0), Rgb(0, 0, 65535));
          r.centreX = static_cast<int16_t>(w / 2), r.centreY = static_cast<int16_t>(h / 2);
          r.directionX = static_cast<int16_t>(w / 2 + 500), r.directionY = static_cast<int16_t>(h / 2 + 500);
          const int16_t f = Fill(o, r);
          const std::string name = "m" + std::to_string(m) + "-" + std::to_string(int(size)) + "-" +
                                   std::to_string(where + 1) + (oval ? "-oval" : "-rect");
          SCOPED_TRACE(name);
          const dxtest::Image pic = Render(340, 340, name);
          const double x0 = px(l), y0 = px(t), x1 = px(l + w), y1 = px(t + h);
          int dark = 0, white = 0, inside = 0;
          for (int y = static_cast<int>(y0) + 3; y < y1 - 3; ++y) {
            for (int x = static_cast<int>(x0) + 3; x < x1 - 3; ++x) {
              if (oval) {
                const double ex = (x + 0.5 - (x0 + x1) / 2) / ((x1 - x0) / 2 - 3), ey = (y + 0.5 - (y0 + y1) / 2) / ((y1 - y0) / 2 - 3);
                if (ex * ex + ey * ey > 1) continue;
              }
              const uint32_t c = pic.Rgb(x, y);
              ++inside;
              dark += (c >> 16 & 0xFF) + (c & 0xFF) < 100;
              white += c == 0xFFFFFF;
            }
          }
          EXPECT_GT(inside, 1000);
          EXPECT_EQ(dark, 0) << "masked pixels inside the object";
          EXPECT_EQ(white, 0) << "pixels inside the object without a band";
          if (m <= kRightLeft && !oval) {
            // The first edge's colour and the last's, a few pixels in from them at mid-height.
            const int mx = static_cast<int>((x0 + x1) / 2), my = static_cast<int>((y0 + y1) / 2);
            const std::array<std::pair<int, int>, 4> first{{{mx, int(y0) + 3}, {mx, int(y1) - 3}, {int(x0) + 3, my}, {int(x1) - 3, my}}};
            const auto [sx, sy] = first[m - 1];
            const auto [ex, ey] = first[(m - 1) ^ 1];
            EXPECT_GT(pic.Rgb(sx, sy) >> 16 & 0xFF, 0xE0u) << std::hex << pic.Rgb(sx, sy) << ": the start colour";
            EXPECT_GT(pic.Rgb(ex, ey) & 0xFF, 0xE0u) << std::hex << pic.Rgb(ex, ey) << ": the end colour";
          }
          fills::RemoveFillObject(o, f, kSignature);
        }
        HostDisposeObject(o);
      }
    }
  }
  EXPECT_EQ(shapehub::LivePorts(), 0);
}

// A copy moved by 12,000 units shows the same picture, moved: the rings' rectangle passes the end
// of the range for one of them and not for the other.
TEST_F(MethodsTest, AMovedCopyShowsTheSamePicture) {
  constexpr double kZoom = 0.02;
  for (int16_t m = kTopBottom; m <= kShape; ++m) {
    SCOPED_TRACE(m);
    std::vector<dxtest::Image> pictures;
    for (double dy : {0.0, 12000.0}) {
      const int16_t o = MakeRect(LTRB(4000, 4000 + dy, 24000, 20000 + dy));
      host_->Header(o)->fillPattern = 0;
      GradientRecord r = MakeRecord(m, Rgb(65535, 0, 0), Rgb(0, 0, 65535));
      r.centreX = 10000, r.centreY = 8000, r.directionX = 11000, r.directionY = 9000;
      const int16_t f = Fill(o, r);
      SetView(kZoom, 3500, 3500 + dy);
      pictures.push_back(Render(420, 340, "m" + std::to_string(m) + (dy > 0 ? "-moved" : "")));
      fills::RemoveFillObject(o, f, kSignature);
      HostDisposeObject(o);
    }
    int differ = 0;
    for (int y = 0; y < 340; ++y) {
      for (int x = 0; x < 420; ++x) differ += pictures[0].Rgb(x, y) != pictures[1].Rgb(x, y);
    }
    EXPECT_EQ(differ, 0) << pictures[1].path;
  }
}

// Shape at high zooms, scrolled into the object: its ports cover only what the window shows, so
// the visible part is filled however large the object is on the screen.
TEST_F(MethodsTest, ShapeFillsWhatIsSeenAtHighZooms) {
  struct Case {
    double w, h, zoom, x, y;
  };
  const Case cases[] = {{1000, 500, 9, 300, 150}, {400, 200, 25, 120, 60}, {1000, 500, 25, 20, 20}, {2800, 1400, 3, 1000, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at zoom " << c.zoom);
    const int16_t o = MakeRect(LTRB(0, 0, c.w, c.h));
    host_->Header(o)->fillPattern = 0;
    GradientRecord r = MakeRecord(kShape, Rgb(65535, 0, 0), Rgb(0, 0, 65535));
    r.centreX = static_cast<int16_t>(c.w / 2), r.centreY = static_cast<int16_t>(c.h / 2);
    const int16_t f = Fill(o, r);
    Run("view " + std::to_string(c.zoom) + " " + std::to_string(c.x) + " " + std::to_string(c.y) + "\n");
    const dxtest::Image pic = Render(780, 520, "zoom" + std::to_string(static_cast<int>(c.zoom)) + "-" + std::to_string(static_cast<int>(c.w)));
    int white = 0, dark = 0;
    for (int y = 10; y < 510; y += 7) {
      for (int x = 10; x < 770; x += 7) {
        const double dx = c.x + x / c.zoom, dy = c.y + y / c.zoom;
        if (dx < 2 || dy < 2 || dx > c.w - 2 || dy > c.h - 2) continue;
        const uint32_t rgb = pic.Rgb(x, y);
        white += rgb == 0xFFFFFF;
        dark += (rgb >> 16 & 0xFF) + (rgb & 0xFF) < 100;
      }
    }
    EXPECT_EQ(white, 0) << pic.path;
    EXPECT_EQ(dark, 0) << pic.path;
    EXPECT_EQ(shapehub::LivePorts(), 0);
    fills::RemoveFillObject(o, f, kSignature);
    HostDisposeObject(o);
  }
}

// Shape on tool objects: the owner draws its object into each band rectangle; a parallel-line
// object ('Paln') gets Rectangular instead.
TEST_F(MethodsTest, ShapeOnToolObjectsAndParallelLines) {
  auto toolObject = [&](uint32_t owner, const LongRect& r) {
    int16_t o = host_->CreateObject(OBJ_TOOL, r);
    host_->Header(o)->owner = owner;
    host_->Header(o)->fillPattern = 20;
    return o;
  };
  GradientRecord shape = MakeRecord(kShape, Rgb(65535, 0, 0), Rgb(0, 0, 65535));
  shape.centreX = 40;
  shape.centreY = 30;
  int16_t owned = toolObject(FourCC("TShp"), LTRB(10, 10, 90, 70));
  Fill(owned, shape);
  int shaper = ToolIndex("TShp");
  Send(shaper, 9100);
  dxtest::Image pic = Render(100, 80, "tool-object-shape");
  EXPECT_GE(Send(shaper, 9100), 20) << "the owner drew a band a call";
  EXPECT_GT(pic.Rgb(50, 40) & 0xFF, 0xE0u) << std::hex << pic.Rgb(50, 40) << ": the middle is the end colour";
  EXPECT_GT(pic.Rgb(12, 40) >> 16, 0xE0u) << "the oval's edge the start colour";
  EXPECT_TRUE(pic.IsWhite(12, 12)) << "outside the owner's oval the bands leave white";

  HostDisposeObject(owned);
  int16_t paln = toolObject(kParallelLineOwner, LTRB(10, 10, 90, 70));
  int16_t f = Fill(paln, shape);
  dxtest::Image asShape = Render(100, 80, "parallel-lines-shape");
  GradientRecord rect = shape;
  rect.method = kRectangular;
  ASSERT_EQ(HostSetObjectData(f, &rect, sizeof rect), 1);
  dxtest::Image asRect = Render(100, 80, "parallel-lines-rectangular");
  int differ = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 100; ++x) differ += asShape.Rgb(x, y) != asRect.Rgb(x, y);
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(asRect.InkIn(10, 10, 90, 70), 70 * 50);
}

// ---- conversion and the strategies

TEST_F(MethodsTest, ConvertMakesBandPolygonsInsideTheObject) {
  // A concave object: the bands are clipped to its outline, not to its bounds.
  int16_t o = Concave(10, 10, 100, 50);
  int16_t f = Fill(o, MakeRecord(kTopBottom, Rgb(65535, 0, 0), Rgb(0, 0, 65535)));
  fills::ConvertFillRecord req{f, 0};
  Send(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(&req));
  ASSERT_GT(req.result, 2);
  const ObjectHeader* g = host_->Header(req.result);
  ASSERT_EQ(g->kind, OBJ_GROUP);
  int16_t count = HostGetListItem(req.result, kListCount);
  EXPECT_GE(count, 20);
  uint16_t previousRed = 0xFFFF;
  for (int16_t i = 0; i < count; ++i) {
    int16_t m = HostGetListItem(req.result, i);
    const ObjectHeader* h = host_->Header(m);
    ASSERT_EQ(h->kind, OBJ_POLYGON);
    EXPECT_EQ(h->penPattern, 0);
    EXPECT_NE(h->fillPattern, 0);
    LongRect b{};
    HostGetObjectBounds(&b, m);
    EXPECT_GE(b.left, U(10) - 1);
    EXPECT_LE(b.right, U(110) + 1);
    EXPECT_GE(b.top, U(10) - 1);
    EXPECT_LE(b.bottom, U(60) + 1);
    // No band covers the notch of the outline (x 40..70 below y 30).
    for (const LongPt& p : PathPoints(m)) EXPECT_FALSE(p.h > U(41) && p.h < U(69) && p.v > U(31)) << dxtest::Text(p);
    EXPECT_LE(h->backColor[0], previousRed) << "red falls band by band";
    previousRed = h->backColor[0];
  }
  EXPECT_GT(host_->Header(HostGetListItem(req.result, 0))->backColor[0], 0xE000);
  EXPECT_GT(host_->Header(HostGetListItem(req.result, static_cast<int16_t>(count - 1)))->backColor[2], 0xE000);
  // Without a builder nothing is made.
  hostapp::FailObjectBuilder(host(), true);
  fills::ConvertFillRecord again{f, 0};
  Send(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(&again));
  EXPECT_EQ(again.result, -1);
  hostapp::FailObjectBuilder(host(), false);
}

// On a metafile the bands are clipped to the outline first; a person holding F2 while the drawing
// is refreshed gets masking instead. Host values 51 and 64 (its word +10) keep fills from drawing.
TEST_F(MethodsTest, F2ForcesMaskingAndHostValuesSuppressDrawing) {
  int16_t o = MakeRect(LTRB(10, 10, 90, 60));
  host_->Header(o)->fillPattern = 20;
  Fill(o, MakeRecord(kTopBottom, Rgb(65535, 0, 0), Rgb(0, 0, 65535)));
  auto clipsWhileDrawing = [&] {
    hostapp::TraceServices(host(), true);
    Render(100, 70);
    std::vector<int> called = hostapp::TracedServices(host());
    hostapp::TraceServices(host(), false);
    return std::count(called.begin(), called.end(), HostOutlineToPoints.kNumber);
  };
  host_->SetValueInt(HV_315, 1);  // technology 5
  EXPECT_GT(clipsWhileDrawing(), 20) << "the trial pass and the drawing";
  QueueUser("keydown F2");
  ASSERT_TRUE(dxwin::PollKey(VK_F2));
  EXPECT_EQ(clipsWhileDrawing(), 0);
  QueueUser("keyup F2");
  dxwin::PollKey(VK_F2);
  host_->SetValueInt(HV_315, 0);

  struct Case {
    const char* what;
    std::function<void()> set, reset;
  };
  const Case cases[] = {
      {"host value 51", [&] { host_->SetValueInt(HV_51, 1); }, [&] { host_->SetValueInt(HV_51, 0); }},
      {"host value 64, word +10",
       [&] {
         uint8_t v[12] = {};
         v[10] = 1;
         HostGetSetValue(HV_64, v, kValueSet);
       },
       [&] {
         uint8_t v[12] = {};
         HostGetSetValue(HV_64, v, kValueSet);
       }},
      {"host value 1 (the tool's gate)", [&] { host_->SetValueInt(HV_1, 1); }, [&] { host_->SetValueInt(HV_1, 0); }},
      {"host value 337 on clip-path output",
       [&] {
         hostapp::SetOutputKinds(host(), 1, 5);
         host_->SetValueInt(HV_337, 1);
       },
       [&] {
         host_->SetValueInt(HV_337, 0);
         hostapp::SetOutputKinds(host(), 1, 1);
       }},
  };
  dxtest::Image drawn = Render(100, 70, "drawn");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    dxtest::Image pic = Render(100, 70, "suppressed");
    EXPECT_TRUE(pic.IsWhite(50, 30)) << "the object's own white fill, no gradient";
    c.reset();
    EXPECT_EQ(Render(100, 70).Rgb(50, 30), drawn.Rgb(50, 30));
  }
}

// The drawing a strategy makes, through a table that records the clip and shape slots and passes
// every call on to the host's own procedures.
struct ClipRecorder {
  static inline std::vector<std::pair<int, int>> calls;  // slot, verb (0 for the clip slots)
  static inline HostProc* host = nullptr;
  std::vector<HostProc> table;
  template <int Slot>
  static void Shape(int16_t verb, const void* data) {
    calls.push_back({Slot, verb});
    ProcSlot<void (*)(int16_t, const void*)>(host, Slot)(verb, data);
  }
  template <int Slot>
  static void Clip() {
    calls.push_back({Slot, 0});
    ProcSlot<void (*)()>(host, Slot)();
  }
  explicit ClipRecorder(hostapp::Host& h) {
    host = hostapp::HostDrawTable(h);
    table.assign(host, host + kDrawProcSlots);
    calls.clear();
    table[DP_RECT] = reinterpret_cast<HostProc>(&Shape<DP_RECT>);
    table[DP_OVAL] = reinterpret_cast<HostProc>(&Shape<DP_OVAL>);
    table[DP_POLYGON] = reinterpret_cast<HostProc>(&Shape<DP_POLYGON>);
    table[DP_BEZIER] = reinterpret_cast<HostProc>(&Shape<DP_BEZIER>);
    table[DP_SAVE_CLIP] = reinterpret_cast<HostProc>(&Clip<DP_SAVE_CLIP>);
    table[DP_CLIP_TO_PATH] = reinterpret_cast<HostProc>(&Clip<DP_CLIP_TO_PATH>);
    table[DP_RESTORE_CLIP] = reinterpret_cast<HostProc>(&Clip<DP_RESTORE_CLIP>);
  }
};

TEST_F(MethodsTest, ClipPathIsTheOutlineDrawnWithVerb128AndRestored) {
  int16_t oval = MakeOval(LTRB(10, 10, 90, 60));
  host_->Header(oval)->fillPattern = 20;
  host_->Header(oval)->penPattern = 0;
  Fill(oval, MakeRecord(kCircular, Rgb(65535, 0, 0), Rgb(0, 0, 65535)));
  ClipRecorder rec(host());
  host_->SetValueInt(HV_DRAW_PROCS, reinterpret_cast<intptr_t>(rec.table.data()));
  hostapp::SetOutputKinds(host(), 1, 5);
  dxtest::Image pic = Render(100, 70, "clip-path-recorded");
  host_->SetValueInt(HV_DRAW_PROCS, reinterpret_cast<intptr_t>(ClipRecorder::host));
  hostapp::SetOutputKinds(host(), 1, 1);
  std::vector<std::pair<int, int>> c = ClipRecorder::calls;
  auto at = [&](std::pair<int, int> call) { return std::find(c.begin(), c.end(), call) - c.begin(); };
  const auto save = at({DP_SAVE_CLIP, 0}), outline = at({DP_OVAL, kDrawClipPath}), apply = at({DP_CLIP_TO_PATH, 0}),
             restore = at({DP_RESTORE_CLIP, 0});
  ASSERT_LT(restore, static_cast<ptrdiff_t>(c.size()));
  EXPECT_LT(save, outline);
  EXPECT_LT(outline, apply);
  EXPECT_LT(apply, restore);
  EXPECT_EQ(restore, static_cast<ptrdiff_t>(c.size()) - 1) << "nothing drawn after the clip is restored";
  int bands = 0;
  for (auto i = apply + 1; i < restore; ++i) bands += c[static_cast<size_t>(i)] == std::pair{DP_POLYGON, int{kDrawFill}};
  EXPECT_EQ(bands, restore - apply - 1) << "only bands, verb 2, inside the clip";
  EXPECT_GE(bands, 20);
  EXPECT_FALSE(pic.IsWhite(50, 35));
  EXPECT_TRUE(pic.IsWhite(12, 12));
}

// Records from documents: methods outside 1..9 draw nothing, short blocks draw nothing, points
// that overflow when made absolute saturate.
TEST_F(MethodsTest, OutsideRecordsDrawNothingOrSaturate) {
  int16_t o = MakeRect(LTRB(10, 10, 60, 40));
  host_->Header(o)->fillPattern = 20;
  host_->Header(o)->penPattern = 0;
  GradientRecord r = MakeRecord(kTopBottom, Rgb(65535, 0, 0), Rgb(0, 0, 65535));
  const uint32_t own = Render(70, 50).Rgb(30, 25);  // the object's own fill, no gradient yet
  int16_t f = Fill(o, r);
  ASSERT_NE(Render(70, 50).Rgb(30, 25), own);
  for (int16_t method : {int16_t{0}, int16_t{10}, int16_t{-3}, int16_t{0x7FFF}}) {
    r.method = method;
    ASSERT_EQ(HostSetObjectData(f, &r, sizeof r), 1);
    EXPECT_EQ(Render(70, 50).Rgb(30, 25), own) << "method " << method;
  }
  r.method = kTopBottom;
  ASSERT_EQ(HostSetObjectData(f, &r, 100), 1);
  EXPECT_EQ(Render(70, 50).Rgb(30, 25), own) << "a block shorter than a record";
  struct Case {
    int16_t stored, origin, absolute;
  };
  for (const Case& c : {Case{10, 20, 30}, Case{32000, 1000, 32767}, Case{-32000, -1000, -32768}, Case{-5, 3, -2}}) {
    EXPECT_EQ(AbsoluteCoordinate(c.stored, c.origin), c.absolute) << c.stored << " + " << c.origin;
  }
}

TEST(StrategyChoice, ByOutputKindTechnologyAndMethod) {
  struct Case {
    bool converting;
    int16_t slot26;
    int tech;
    bool shape;
    int16_t slot24;
    Strategy expected;
  };
  const Case cases[] = {
      {true, 5, 1, false, 1, Strategy::kOutlineNoTrial},  {true, 1, 5, true, 2, Strategy::kOutlineNoTrial},
      {false, 5, 1, false, 1, Strategy::kClipPath},       {false, 5, 5, true, 1, Strategy::kClipPath},
      {false, 1, 1, false, 1, Strategy::kXorMasking},     {false, 1, 1, true, 1, Strategy::kOffscreenPorts},
      {false, 1, 2, false, 1, Strategy::kXorMasking},     {false, 1, 0, true, 1, Strategy::kOffscreenPorts},
      {false, 1, 5, false, 1, Strategy::kOutlineThenXor}, {false, 1, 5, true, 1, Strategy::kOutlineThenXor},
      {false, 1, 5, true, 2, Strategy::kOffscreenPorts},  {false, 2, 1, false, 2, Strategy::kOffscreenPorts},
      {false, 2, 0, false, 1, Strategy::kOutlineThenXor}, {false, 2, 2, false, 1, Strategy::kXorMasking},
      {false, 2, 2, true, 1, Strategy::kOutlineThenXor},  {false, 2, 5, false, 2, Strategy::kOutlineThenXor},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseStrategy(c.converting, c.slot26, c.tech, c.shape, c.slot24), c.expected)
        << c.converting << " " << c.slot26 << " " << c.tech << " " << c.shape << " " << c.slot24;
  }
}

// ---- bands

// A copy of the host's drawing table whose colour slots (5 and 3) and pen slot (6) record.
struct BandRecorder {
  struct Pen {
    Fixed w, h;
  };
  static inline std::vector<ColorRecord> fills, pens;
  static inline std::vector<Pen> penSizes;
  std::vector<HostProc> table;
  explicit BandRecorder(hostapp::Host& host) {
    HostProc* own = hostapp::HostDrawTable(host);
    table.assign(own, own + kDrawProcSlots);
    fills.clear();
    pens.clear();
    penSizes.clear();
    table[DP_SET_FILL_ATTRS] = reinterpret_cast<HostProc>(+[](int16_t pattern, const ColorRecord* fore, const ColorRecord* back) {
      EXPECT_EQ(pattern, 1);
      EXPECT_EQ(fore, back);
      fills.push_back(*fore);
    });
    table[DP_SET_PEN_ATTRS] = reinterpret_cast<HostProc>(+[](int16_t, const ColorRecord* fore, const ColorRecord*) {
      pens.push_back(*fore);
    });
    table[DP_SET_PEN_SIZE] = reinterpret_cast<HostProc>(+[](Fixed w, Fixed h) { penSizes.push_back({w, h}); });
  }
};

bool SameInk(const ColorRecord& a, const ColorRecord& b) {
  return a.cyan == b.cyan && a.magenta == b.magenta && a.yellow == b.yellow && a.black == b.black;
}

class BandTest : public RampFillTest {
 protected:
  void SetUp() override {
    RampFillTest::SetUp();
    dc_ = CreateCompatibleDC(0);
  }
  void TearDown() override {
    DeleteDC(dc_);
    RampFillTest::TearDown();
  }
  uint16_t* Palette() {
    uint32_t table;
    std::memcpy(&table, host_->Document() + 2158, 4);
    return static_cast<uint16_t*>(HostLockHandle(table));
  }
  struct Band {
    int32_t d;
    ColorRecord color;
  };
  // Every band of an extent of n: its offset and colour.
  std::vector<Band> Bands(Settings& s, int32_t n, BandState* state = nullptr, std::function<void(int)> each = nullptr) {
    BandRecorder rec(host());
    BandOutput out;
    out.drawProcs = rec.table.data();
    out.dc = dc_;
    out.palette = Palette();
    BandState local;
    BandState& st = state ? *state : local;
    std::vector<Band> bands;
    int64_t pos = 0;
    for (int guard = 0; guard < 5000; ++guard) {
      int32_t d = pos >> 16;
      size_t before = BandRecorder::fills.size();
      if (!NextBand(st, s, out, n, &pos)) break;
      EXPECT_EQ(BandRecorder::fills.size(), before + 1) << "one colour a band";
      EXPECT_EQ(BandRecorder::pens.size(), BandRecorder::fills.size()) << "slot 3 follows slot 5";
      bands.push_back({d, BandRecorder::fills.empty() ? ColorRecord{} : BandRecorder::fills.back()});
      if (each) each(static_cast<int>(bands.size()));
    }
    pens_ = BandRecorder::penSizes;
    return bands;
  }
  Settings Rgb2(ColorRecord a, ColorRecord b, int16_t steps = 25) {
    Settings s;
    s.start = a;
    s.end = b;
    s.usingMode = kRgbColors;
    s.steps = steps;
    return s;
  }
  HDC dc_ = 0;
  std::vector<BandRecorder::Pen> pens_;
};

TEST_F(BandTest, CountsAndSizesByDevice) {
  struct Case {
    const char* what;
    int tech;
    int16_t steps;
    int32_t n;
    ColorRecord a, b;
    int32_t bandSize;
    int64_t increment;
    size_t bands;
  };
  ColorRecord cyan0{}, cyanFull{};
  uint16_t c0[4] = {0, 100, 200, 300}, c1[4] = {65535, 100, 200, 300};
  HostColorOp141(c0, &cyan0);
  HostColorOp141(c1, &cyanFull);
  const Case cases[] = {
      {"display, steps 25", DT_RASDISPLAY, 25, 100, Rgb(65535, 0, 0), Rgb(0, 0, 65535), 4, 4 << 16, 26},
      {"display, steps 10", DT_RASDISPLAY, 10, 1000, Rgb(65535, 0, 0), Rgb(0, 0, 65535), 100, 100 << 16, 11},
      {"metafile as display", 5, 25, 100, Rgb(65535, 0, 0), Rgb(0, 0, 65535), 4, 4 << 16, 26},
      {"printer, k 255 over 300: at most 256 bands", DT_RASPRINTER, 25, 300, cyan0, cyanFull, 1, (300 << 16) / 256, 257},
      {"printer, k limited by the extent", DT_RASPRINTER, 25, 100, cyan0, cyanFull, 1, 1 << 16, 101},
      {"printer, k 255 over 1000: at most 256 bands", DT_RASPRINTER, 25, 1000, cyan0, cyanFull, 3, (1000 << 16) / 256, 257},
      // The largest 16-bit extent: its position passes 32 bits before the end (d = 34,077 is the
      // 27th band, n + bandSize - 1 the last offset drawn), and the gradient still ends.
      {"display, the largest 16-bit extent", DT_RASDISPLAY, 25, 32767, Rgb(65535, 0, 0), Rgb(0, 0, 65535), 1311,
       static_cast<Fixed>((int64_t{32767} << 16) / 25), 27},
      // The whole coordinate range in one step: the band size and the increment pass 16 bits of
      // whole units (the record keeps the largest band size it holds).
      {"display, the whole range in one step", DT_RASDISPLAY, 1, 65535, Rgb(65535, 0, 0), Rgb(0, 0, 65535), 65535,
       int64_t{65535} << 16, 2},
      // One colour on this device: the increment is the extent (the second band is the one past
      // the far edge that every gradient has).
      {"printer, one colour (k 0)", DT_RASPRINTER, 25, 300, cyan0, cyan0, 300, 300 << 16, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dxwin::SetDeviceCaps(dc_, TECHNOLOGY, c.tech);
    Settings s = Rgb2(c.a, c.b, c.steps);
    BandState st;
    std::vector<Band> bands = Bands(s, c.n, &st);
    EXPECT_EQ(st.bandSize, c.bandSize);
    EXPECT_EQ(st.increment, c.increment);
    EXPECT_EQ(bands.size(), c.bands);
    EXPECT_EQ(Copy(s.bandSize), std::min(c.bandSize, 32767)) << "kept in the settings";
    ASSERT_FALSE(bands.empty());
    EXPECT_TRUE(SameInk(bands.front().color, c.a));
  }
  // The last of 26 bands lies at d = 100 and takes the colour of d = 99.
  dxwin::SetDeviceCaps(dc_, TECHNOLOGY, DT_RASDISPLAY);
  Settings s = Rgb2(Rgb(65535, 0, 0), Rgb(0, 0, 65535));
  std::vector<Band> bands = Bands(s, 100);
  EXPECT_EQ(bands.back().d, 100);
  EXPECT_TRUE(SameInk(bands.back().color, Interpolate(s.start, s.end, (99 << 16) / 100)));
  ASSERT_EQ(pens_.size(), 1u);
  EXPECT_EQ(pens_[0].w, 0) << "linear methods: no pen";
  s.method = kCircular;
  Bands(s, 100);
  ASSERT_EQ(pens_.size(), 1u);
  EXPECT_EQ(pens_[0].w, 4 << 16) << "rings: the pen is the increment";
  EXPECT_EQ(pens_[0].h, 4 << 16);
}

TEST_F(BandTest, RatesAndPaletteColours) {
  dxwin::SetDeviceCaps(dc_, TECHNOLOGY, DT_RASDISPLAY);
  ColorRecord red = Rgb(65535, 0, 0), blue = Rgb(0, 0, 65535);
  auto colorAt = [](const std::vector<Band>& bands, int32_t d) {
    for (const Band& b : bands) {
      if (b.d == d) return b.color;
    }
    ADD_FAILURE() << "no band at " << d;
    return ColorRecord{};
  };
  {
    SCOPED_TRACE("Dual Blend over 11: there and back at double speed");
    Settings s = Rgb2(red, blue, 11);
    s.rate = kDualBlend;
    std::vector<Band> bands = Bands(s, 11);
    EXPECT_TRUE(SameInk(colorAt(bands, 0), red));
    EXPECT_TRUE(SameInk(colorAt(bands, 3), Interpolate(red, blue, (6 << 16) / 11)));
    EXPECT_TRUE(SameInk(colorAt(bands, 5), Interpolate(red, blue, (10 << 16) / 11)));
    EXPECT_TRUE(SameInk(colorAt(bands, 6), blue)) << "the ends change places at half";
    EXPECT_TRUE(SameInk(colorAt(bands, 8), Interpolate(blue, red, (4 << 16) / 11)));
  }
  {
    SCOPED_TRACE("Accelerating: half way along is a quarter of the way");
    Settings s = Rgb2(red, blue, 10);
    s.rate = kAccelerating;
    std::vector<Band> bands = Bands(s, 100);
    EXPECT_TRUE(SameInk(colorAt(bands, 50), Interpolate(red, blue, (25 << 16) / 100)));
  }
  {
    SCOPED_TRACE("an unknown rate counts as Constant");
    Settings s = Rgb2(red, blue, 10);
    s.rate = 77;
    std::vector<Band> bands = Bands(s, 100);
    EXPECT_TRUE(SameInk(colorAt(bands, 50), Interpolate(red, blue, (50 << 16) / 100)));
  }
  uint16_t* pal = Palette();
  const uint16_t entries[4][3] = {{60000, 0, 0}, {0, 60000, 0}, {0, 0, 60000}, {60000, 60000, 0}};
  for (int i = 0; i < 4; ++i) std::memcpy(pal + 3 * (10 + i), entries[i], 6);
  auto entry = [&](int i) { return Rgb(pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]); };
  {
    SCOPED_TRACE("palette 10 to 13 over 300: d = 150 mixes 11 and 12 evenly");
    Settings s = Rgb2(entry(10), entry(13), 30);
    s.usingMode = kPaletteColors;
    std::vector<Band> bands = Bands(s, 300);
    EXPECT_TRUE(SameInk(colorAt(bands, 150), Interpolate(entry(11), entry(12), 0x8000)));
    EXPECT_TRUE(SameInk(colorAt(bands, 0), entry(10)));
    EXPECT_TRUE(SameInk(colorAt(bands, 100), entry(11)));
  }
  {
    SCOPED_TRACE("both ends nearest to one entry: every band is that entry");
    Settings s = Rgb2(entry(12), Rgb(100, 100, 59000), 30);
    s.usingMode = kPaletteColors;
    std::vector<Band> bands = Bands(s, 300);
    ASSERT_EQ(bands.size(), 31u);
    for (const Band& b : bands) EXPECT_TRUE(SameInk(b.color, entry(12))) << "d " << b.d;
  }
}

TEST_F(BandTest, EscapeStopsAtTheNextMultipleOfFour) {
  dxwin::SetDeviceCaps(dc_, TECHNOLOGY, DT_RASDISPLAY);
  Settings s = Rgb2(Rgb(65535, 0, 0), Rgb(0, 0, 65535), 30);
  BandState st;
  std::vector<Band> bands = Bands(s, 100, &st, [&](int drawn) {
    if (drawn == 3) QueueUser("key ESC");
  });
  std::vector<int32_t> ds;
  for (const Band& b : bands) ds.push_back(b.d);
  EXPECT_EQ(ds, (std::vector<int32_t>{0, 3, 6, 9, 13})) << "d = 16 is tested and stops";
  EXPECT_TRUE(st.cancelled);
}

}  // namespace
