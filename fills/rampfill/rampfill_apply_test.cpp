// Gradients applied on the real host: the tool's fillable rule, fill objects refitted after
// copies, attachments, imports and reshaping, the user's road through the attribute palette's
// gradient pop-up (`popup 10 N`) with the host's group, duplicate, delete and undo commands,
// the centre and direction picked with the mouse, and the pending gradient of new objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fill_objects.h"
#include "fill_tool.h"
#include "gradient_apply.h"
#include "gradient_draw.h"
#include "gradient_objects.h"
#include "gradient_record.h"
#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/fills.h"
#include "hostapp/gradient.h"
#include "hostapp/testing/kit.h"
#include "windows.h"

namespace {

using namespace rampfill;
using dxtest::LTRB;
using dxtest::U;

constexpr uint32_t kSaved = FourCC("FLDF");

ColorRecord Rgb(uint16_t r, uint16_t g, uint16_t b) {
  uint16_t w[3] = {r, g, b};
  ColorRecord c{};
  HostRgbWordsToColorEntry(w, &c);
  return c;
}

GradientRecord MakeRecord(int16_t method, ColorRecord a, ColorRecord b, int16_t centre = kObjectCenter) {
  GradientRecord r{};
  r.start = a;
  r.end = b;
  r.method = method;
  r.usingMode = kRgbColors;
  r.centre = centre;
  r.rate = kConstant;
  return r;
}

class GradientApplyTest : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    ToolKit::SetUp();
    Current() = Settings{};
  }
  // A saved gradient appended to the 'FLDF' list.
  void Save(const char* name, const GradientRecord& r) {
    HostHandle h = HostAllocHandle(sizeof r, kHandleZeroed);
    std::memcpy(HostLockHandle(h), &r, sizeof r);
    uint8_t p[64] = {static_cast<uint8_t>(std::strlen(name))};
    std::memcpy(p + 1, name, p[0]);
    ASSERT_EQ(HostNamedListPut(kSignature, kSaved, h, 0, p), 0);
    HostNamedListFree(h);
  }
  int16_t Made(const std::string& line) {
    std::string out = Run(line + "\n");
    size_t at = out.rfind('#');
    return at == std::string::npos ? -1 : static_cast<int16_t>(std::stoi(out.substr(at + 1)));
  }
  std::string N(int16_t n) { return std::to_string(n); }
  int16_t Tool(uint32_t owner, const LongRect& r, uint16_t flags = 0) {
    int16_t o = host_->CreateObject(OBJ_TOOL, r);
    host_->Header(o)->owner = owner;
    host_->Header(o)->flags = flags;
    return o;
  }
  // The record of the object's gradient; method -1 when it has none.
  GradientRecord Gradient(int16_t o) {
    GradientRecord none{};
    none.method = -1;
    int16_t g = GradientFillOf(o);
    std::optional<GradientRecord> r = g ? FillRecord(g) : std::nullopt;
    return r ? *r : none;
  }
  // A fill object set up on `o` holding `r`.
  int16_t Attach(int16_t o, const GradientRecord& r) {
    int16_t f = SetUpFillObject(o);
    EXPECT_GT(f, 2);
    EXPECT_TRUE(WriteFillRecord(f, o, r));
    return f;
  }
  void SetLayerVisible(bool visible) {
    HostHandle table = DocGet<uint32_t>(host_->Document(), doc::kLayerTable);
    static_cast<LayerRecord*>(HostLockHandle(table))[0].visible = visible ? 1 : 0;
  }
};

TEST_F(GradientApplyTest, WhatTheToolFills) {
  const LongRect r = LTRB(0, 0, 40, 30);
  int16_t rect = MakeRect(r), line = MakeLine({0, 0}, {U(30), U(40)});
  int16_t group = MakeGroup({MakeLine({0, 0}, {U(5), U(5)}), MakeRect(LTRB(50, 0, 70, 20))});
  int16_t lines = MakeGroup({MakeLine({0, 0}, {U(5), U(5)}), MakeLine({0, 0}, {U(9), U(5)})});
  int16_t k18 = MakeRect(r);
  host_->Header(k18)->kind = OBJ_KIND_18;
  struct Case {
    const char* what;
    int16_t object;
    bool fillable;
  } cases[] = {
      {"rectangle", rect, true},
      {"oval", MakeOval(r), true},
      {"polygon", MakePolygon({{0, 0}, {0, U(20)}, {U(20), U(10)}}), true},
      {"text", MakeText(r, "abc"), false},
      {"line", line, false},
      {"kind 18", k18, false},
      {"registration mark", Tool(kRegistrationOwner, r), false},
      {"parallel lines", Tool(kParallelLineOwner, r), true},
      {"parallel lines along a curve", Tool(kParallelLineOwner, r, 1), false},
      {"owner not loaded", Tool(FourCC("Gone"), r), false},
      {"owner answering no outline", Tool(kSignature, r), false},
      {"group with a fillable member", group, true},
      {"group of lines", lines, false},
      {"group inside a group", MakeGroup({lines, MakeGroup({MakeOval(r)})}), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GradientFillable(c.object), c.fillable) << c.what;
    EXPECT_EQ(HostQueryObject136(c.object) == 0,
              c.fillable && host_->Header(c.object)->kind != OBJ_TOOL && host_->Header(c.object)->kind != OBJ_GROUP)
        << c.what << ": the host's answer";
  }
  SetLayerVisible(false);
  EXPECT_FALSE(GradientFillable(rect)) << "hidden";
  SetLayerVisible(true);
}

TEST_F(GradientApplyTest, RefitFollowsCopiesReshapingAndImports) {
  GradientRecord r = MakeRecord(kDirectional, Rgb(65535, 0, 0), Rgb(0, 0, 65535));
  r.centreX = 10, r.centreY = 6, r.directionX = 30, r.directionY = 24;
  int16_t rect = MakeRect(LTRB(0, 0, 40, 30));
  int16_t fill = Attach(rect, r);
  EXPECT_EQ(host_->Header(rect)->attachedTo, fill) << "at the head of the chain";
  EXPECT_EQ(static_cast<int32_t>(host_->Header(fill)->linkedObject), rect);

  // A copy twice as wide: x doubled, y kept, the fill takes the copy's bounds.
  int16_t copy = HostDuplicateObject(rect);
  LongRect wide = LTRB(100, 0, 180, 30);
  HostSetObjectBounds(&wide, copy);
  int16_t copiedFill = host_->Header(copy)->attachedTo;
  ASSERT_TRUE(fills::IsFillObjectOf(copiedFill, kSignature));
  Send(tool_, TM_DUPLICATED, MakeMsgArg(copiedFill, copy));
  GradientRecord got = Gradient(copy);
  EXPECT_EQ(got.centreX, 20);
  EXPECT_EQ(got.directionX, 60);
  EXPECT_EQ(got.centreY, 6);
  EXPECT_EQ(got.directionY, 24);
  LongRect fb{};
  HostGetObjectBounds(&fb, copiedFill);
  EXPECT_EQ(fb.right - fb.left, wide.right - wide.left);

  // A polygon reshaped inside the same bounds: a new checksum, the points kept.
  int16_t poly = MakePolygon({{0, 0}, {0, U(40)}, {U(30), U(40)}, {U(30), 0}});
  int16_t pf = Attach(poly, r);
  const int32_t before = int32_t{Gradient(poly).shapeChecksum};
  auto* pts = static_cast<uint8_t*>(HostGetObjectData(poly));
  LongPt moved{U(15), U(20)};  // a vertex moved inside the bounds
  std::memcpy(pts + 8 + 2 * sizeof(LongPt), &moved, sizeof moved);
  ASSERT_NE(ShapeChecksum(poly), before);
  Send(tool_, TM_DUPLICATED, MakeMsgArg(pf, poly));
  EXPECT_EQ(int32_t{Gradient(poly).shapeChecksum}, ShapeChecksum(poly));
  EXPECT_EQ(Gradient(poly).centreX, 10);
  EXPECT_EQ(Gradient(poly).directionY, 24);

  // An import: checksum 0, bounds equal to the object's: the points stay, the checksum is had.
  int16_t imported = MakeRect(LTRB(0, 50, 40, 80));
  GradientRecord ir = r;
  int16_t f2 = SetUpFillObject(imported);
  ir.shapeChecksum = 0;
  ASSERT_EQ(HostSetObjectData(f2, &ir, sizeof ir), 1);
  Send(tool_, TM_DUPLICATED, MakeMsgArg(f2, imported));
  EXPECT_EQ(Gradient(imported).centreX, 10);
  EXPECT_EQ(int32_t{Gradient(imported).shapeChecksum}, ShapeChecksum(imported));
  // ... and on a hidden object the import is removed.
  int16_t f3 = SetUpFillObject(imported);
  ASSERT_EQ(HostSetObjectData(f3, &ir, sizeof ir), 1);
  SetLayerVisible(false);
  Send(tool_, TM_DUPLICATED, MakeMsgArg(f3, imported));
  SetLayerVisible(true);
  EXPECT_EQ(HostGetObjectHeader(f3), nullptr);
  EXPECT_TRUE(fills::IsFillObjectOf(host_->Header(imported)->attachedTo, kSignature)) << "the other one stays";

  // Mended: a fill of zero width keeps its x coordinates (and its y are scaled).
  int16_t thin = MakeRect(LTRB(0, 100, 40, 130));
  int16_t tf = Attach(thin, r);
  LongRect zero = LTRB(0, 100, 0, 115);
  HostSetObjectBounds(&zero, tf);
  Send(tool_, TM_DUPLICATED, MakeMsgArg(tf, thin));
  EXPECT_EQ(Gradient(thin).centreX, 10);
  EXPECT_EQ(Gradient(thin).directionX, 30);
  EXPECT_EQ(Gradient(thin).centreY, 12);

  // TM_ATTACH_FILL: the reference written, then the refit.
  int16_t other = MakeRect(LTRB(200, 0, 220, 30));
  int16_t af = SetUpFillObject(other);
  ASSERT_EQ(HostSetObjectData(af, &r, sizeof r), 1);
  host_->Header(af)->linkedObject = 0;
  fills::AttachFillRecord attach{0, other, af};
  Send(tool_, TM_ATTACH_FILL, reinterpret_cast<intptr_t>(&attach));
  EXPECT_EQ(static_cast<int32_t>(host_->Header(af)->linkedObject), other);
  EXPECT_EQ(Gradient(other).centreX, 10) << "the same size: kept";
  EXPECT_EQ(int32_t{Gradient(other).shapeChecksum}, ShapeChecksum(other));
}

// A Shape band drawn by a parallel-line object's owner: the request's linked-object word holds
// 'ObFl' while it draws.
TEST_F(GradientApplyTest, AParallelLineOwnerDrawsShapeBandsForTheGradientTool) {
  int16_t paln = Tool(kParallelLineOwner, LTRB(0, 0, 40, 30));
  Settings s = Current();
  s.method = kShape;
  s.usingMode = kRgbColors;
  s.start = Rgb(65535, 0, 0);
  s.end = Rgb(0, 0, 65535);
  RenderTarget t;
  HostGetSetValue(HV_DRAW_PROCS, &t.out.drawProcs, kValueGet);
  t.filled = paln;
  RenderSettings(s, LTRB(0, 0, 40, 30), t);
  EXPECT_EQ(static_cast<uint32_t>(Send(ToolIndex(kParallelLineOwner), 9101)), kSignature);
}

// Mended: a gradient removed from behind another tool's attachment leaves it in the chain.
TEST_F(GradientApplyTest, RemovingAGradientKeepsWhatStandsBeforeIt) {
  Save("Red", MakeRecord(kTopBottom, Rgb(65535, 0, 0), Rgb(0, 0, 65535)));
  int16_t rect = Made("create rect 0 0 60 40");
  Run("pick " + N(rect) + "\npopup 10 2\n");
  const int16_t gradient = host_->Header(rect)->attachedTo;
  ASSERT_TRUE(fills::IsFillObjectOf(gradient, kSignature));
  // Another tool's attachment in front of it.
  int16_t theirs = host_->CreateObject(OBJ_TOOL, LTRB(0, 0, 60, 40));
  host_->Header(theirs)->owner = FourCC("TShp");
  HostUnlinkObject(theirs);
  host_->Header(theirs)->attachedTo = gradient;
  host_->Header(rect)->attachedTo = theirs;
  Run("pick " + N(rect) + "\npopup 10 1\n");  // "No Gradient"
  EXPECT_EQ(hostapp::AttachmentChain(host(), rect), std::vector<int16_t>{theirs});
  EXPECT_EQ(HostGetObjectHeader(gradient), nullptr);
}

// Mended: TM_UNDO with nothing recorded changes nothing.
TEST_F(GradientApplyTest, UndoWithoutUndoDataChangesNothing) {
  int16_t rect = MakeRect(LTRB(0, 0, 40, 30));
  int16_t f = Attach(rect, MakeRecord(kCircular, Rgb(65535, 0, 0), Rgb(0, 0, 65535)));
  Pick({rect});
  ASSERT_EQ(HostGetValueLong(HV_345), 0);
  Send(tool_, TM_UNDO);
  EXPECT_EQ(GradientFillOf(rect), f);
  EXPECT_EQ(Gradient(rect).method, kCircular);
}

// The user's road: a pick in the gradient pop-up, group, duplicate, delete, undo and redo, at a
// zoomed, scrolled view; the copy drawn with its gradient.
TEST_F(GradientApplyTest, AGradientFollowsGroupsCopiesAndUndoThroughTheHost) {
  Save("Red to blue", MakeRecord(kTopBottom, Rgb(65535, 0, 0), Rgb(0, 0, 65535)));
  Save("Green rings", MakeRecord(kCircular, Rgb(0, 65535, 0), Rgb(65535, 65535, 0)));
  Run("view 1.5 -10 -20\n");
  int16_t rect = Made("create rect 0 0 60 40"), oval = Made("create oval 70 0 130 40");
  Run("pick " + N(rect) + "\npopup 10 2\n");
  ASSERT_EQ(Gradient(rect).method, kTopBottom);
  const int16_t original = GradientFillOf(rect);
  int16_t group = Made("pick " + N(rect) + " " + N(oval) + "\ngroup");
  int16_t copy = Made("duplicate");
  ASSERT_NE(copy, group);
  const int16_t rectCopy = HostGetListItem(copy, 0), ovalCopy = HostGetListItem(copy, 1);
  const int16_t copiedFill = GradientFillOf(rectCopy);
  ASSERT_GT(copiedFill, 2);
  EXPECT_NE(copiedFill, original);
  EXPECT_EQ(static_cast<int32_t>(host_->Header(copiedFill)->linkedObject), rectCopy) << "the copied member";
  EXPECT_EQ(int32_t{Gradient(rectCopy).shapeChecksum}, ShapeChecksum(rectCopy));
  EXPECT_EQ(Gradient(ovalCopy).method, -1);

  // The original goes with its fill (kept for the delete's undo until the next step); the copy,
  // in its place, draws its gradient.
  Run("pick " + N(group) + "\ndelete\n");
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{copy}));
  SetView(1.5, -10, -20);
  dxtest::Image pic = Render(240, 160, "group-copy");
  // The rectangle copy at (0, 0)-(60, 40): red at its top, blue at its bottom.
  auto at = [&](double x, double y) { return pic.Rgb(static_cast<int>((x + 10) * 1.5), static_cast<int>((y + 20) * 1.5)); };
  const uint32_t top = at(30, 2), bottom = at(30, 38);
  EXPECT_GT(top >> 16 & 0xFF, 200u) << std::hex << top;
  EXPECT_GT(bottom & 0xFF, 200u) << std::hex << bottom;

  // A pick on the copied group: both members get rings; undo gives back the state before, a
  // second undo the state after.
  Run("pick " + N(copy) + "\npopup 10 3\n");
  EXPECT_EQ(HostGetObjectHeader(original), nullptr) << "the delete's step is forgotten with what it kept";
  EXPECT_EQ(Gradient(rectCopy).method, kCircular);
  EXPECT_EQ(Gradient(ovalCopy).method, kCircular);
  // Each member's centre is relative to itself: the middle pixel of the selection's window
  // rectangle (15..210 at zoom 1.5), document x 64.67.
  EXPECT_EQ(Gradient(rectCopy).centreX, 64);
  EXPECT_EQ(Gradient(ovalCopy).centreX, -6);
  const int16_t changes = HostGetValueShort(HV_58);
  Run("undo\n");
  EXPECT_EQ(Gradient(rectCopy).method, kTopBottom);
  EXPECT_EQ(Gradient(ovalCopy).method, -1);
  EXPECT_EQ(HostGetValueShort(HV_58), changes + 2);
  Run("undo\n");
  EXPECT_EQ(Gradient(rectCopy).method, kCircular);
  EXPECT_EQ(Gradient(ovalCopy).method, kCircular);
}

// The user drags a gradient-filled rectangle (`grab`) and moves a ringed group (`offset`) at a
// zoomed, scrolled view: each fill object follows its object (its bounds, its link, a renewed
// checksum, the same relative points) and the picture shows the gradients at the new places.
TEST_F(GradientApplyTest, MovedObjectsTakeTheirGradientsAlong) {
  Save("Red to blue", MakeRecord(kTopBottom, Rgb(65535, 0, 0), Rgb(0, 0, 65535)));
  Save("Green rings", MakeRecord(kCircular, Rgb(0, 65535, 0), Rgb(65535, 65535, 0), kMousePoint));
  Run("view 2 -10 -20\n");
  int16_t rect = Made("create rect 0 0 60 40");
  Run("pick " + N(rect) + "\npopup 10 2\n");
  int16_t oval = Made("create oval 0 60 40 100"), box = Made("create rect 50 60 90 100");
  int16_t group = Made("pick " + N(oval) + " " + N(box) + "\ngroup");
  // The rings' centre picked at document (20, 80), the oval's middle: window ((20 + 10) * 2, (80 + 20) * 2).
  Run("pick " + N(group) + "\npress 60 200\nrelease\npopup 10 3\n");
  const GradientRecord rectBefore = Gradient(rect), ovalBefore = Gradient(oval);
  ASSERT_EQ(rectBefore.method, kTopBottom);
  ASSERT_EQ(ovalBefore.method, kCircular);

  Run("grab 30 20 130 30\n");
  Run("pick " + N(group) + "\noffset 100 -10\n");
  struct Moved {
    int16_t object;
    GradientRecord before;
    int16_t left, top;
  };
  for (const Moved& m : {Moved{rect, rectBefore, 100, 10}, Moved{oval, ovalBefore, 100, 50}}) {
    const ObjectHeader* o = host_->Header(m.object);
    ASSERT_EQ(o->bounds[1], m.left) << m.object;
    ASSERT_EQ(o->bounds[0], m.top) << m.object;
    const int16_t f = GradientFillOf(m.object);
    ASSERT_GT(f, 2) << m.object;
    EXPECT_EQ(std::vector<int16_t>(host_->Header(f)->bounds, host_->Header(f)->bounds + 4),
              std::vector<int16_t>(o->bounds, o->bounds + 4)) << m.object;
    EXPECT_EQ(static_cast<int32_t>(host_->Header(f)->linkedObject), m.object);
    const GradientRecord now = Gradient(m.object);
    EXPECT_EQ(int32_t{now.shapeChecksum}, ShapeChecksum(m.object)) << m.object;
    EXPECT_EQ(now.centreX, m.before.centreX) << m.object;
    EXPECT_EQ(now.centreY, m.before.centreY) << m.object;
  }
  EXPECT_EQ(Gradient(box).centreX, -30) << "the box's centre is the oval's, relative to the box";

  SetView(2, -10, -20);
  dxtest::Image pic = Render(520, 280, "moved-gradients");
  auto at = [&](double x, double y) { return pic.Rgb(static_cast<int>((x + 10) * 2), static_cast<int>((y + 20) * 2)); };
  EXPECT_GT(at(130, 12) >> 16 & 0xFF, 200u) << std::hex << at(130, 12);  // red at the moved top
  EXPECT_GT(at(130, 48) & 0xFF, 200u) << std::hex << at(130, 48);        // blue at its bottom
  EXPECT_EQ(at(30, 20), 0xFFFFFFu) << "nothing left where the rectangle was";
  // The rings' centre (the end colour, yellow) moved with the oval, the rings round it alike.
  const uint32_t middle = at(120, 70), left = at(104, 70), right = at(136, 70);
  EXPECT_GT(middle >> 16 & 0xFF, 200u) << std::hex << middle;
  EXPECT_GT(middle >> 8 & 0xFF, 200u) << std::hex << middle;
  EXPECT_LT(left >> 16 & 0xFF, (middle >> 16 & 0xFF) - 60) << std::hex << left;
  EXPECT_NEAR(static_cast<int>(left >> 16 & 0xFF), static_cast<int>(right >> 16 & 0xFF), 24) << std::hex << right;
}

TEST_F(GradientApplyTest, CarriedLockedAndPending) {
  Save("Red to blue", MakeRecord(kTopBottom, Rgb(65535, 0, 0), Rgb(0, 0, 65535)));
  // A carried object: its chain word names its carrier, so it gets no fill; the carrier does.
  int16_t carrier = Made("create rect 0 0 60 40");
  int16_t carried = host_->CreateObject(OBJ_RECT, LTRB(10, 10, 30, 30));
  host_->Header(carrier)->attachedObject = carried;
  host_->Header(carried)->attachedTo = carrier;
  int16_t locked = Made("create oval 70 0 130 40");
  Run("lock " + N(locked) + "\npick " + N(carrier) + " " + N(locked) + "\npopup 10 2\n");
  EXPECT_EQ(host_->Header(carried)->attachedTo, carrier) << "the carried object's link stays";
  EXPECT_EQ(Gradient(carrier).method, kTopBottom);
  EXPECT_EQ(Gradient(locked).method, -1) << "locked: skipped";
  std::vector<int16_t> recorded;
  for (const GradientRecord& e : UndoElements()) recorded.push_back(e.undoObject);
  EXPECT_EQ(recorded, (std::vector<int16_t>{carried, carrier})) << "the carried object first";

  // Nothing selected: the pick becomes the pending gradient, which the next new object gets.
  Run("pick none\npopup 10 2\n");
  int16_t fresh = Made("create rect 0 100 40 130");
  EXPECT_EQ(Gradient(fresh).method, kTopBottom);
  EXPECT_EQ(static_cast<int32_t>(host_->Header(GradientFillOf(fresh))->linkedObject), fresh);
  int16_t notFillable = Made("create line 0 140 40 150");
  EXPECT_EQ(Gradient(notFillable).method, -1);
  Run("pick none\npopup 10 1\n");
  EXPECT_EQ(Gradient(Made("create rect 50 100 90 130")).method, -1) << "the pending gradient cleared";
  EXPECT_EQ(Gradient(fresh).method, kTopBottom) << "and nothing else changed";
}

// The same picks at other views: the window pixels of document (46, 36) and (76, 66) give the
// same relative points at zoom 0.5 and 3, scrolled either way.
TEST_F(GradientApplyTest, ThePicksAreDocumentPointsAtEveryView) {
  Save("Slant", MakeRecord(kDirectional, Rgb(65535, 0, 0), Rgb(0, 0, 65535), kMousePoint));
  int16_t rect = Made("create rect 20 10 100 70");
  struct View {
    double zoom, x, y;
  };
  for (const View& v : {View{0.5, -40, -30}, View{3, 10, 5}, View{3, -20, -10}}) {
    Run("view " + std::to_string(v.zoom) + " " + std::to_string(v.x) + " " + std::to_string(v.y) + "\n");
    auto px = [&](double d, double scroll) { return std::to_string(static_cast<int>((d - scroll) * v.zoom)); };
    const std::string centre = px(46, v.x) + " " + px(36, v.y), end = px(76, v.x) + " " + px(66, v.y);
    Run("pick " + N(rect) + "\npress " + centre + "\nrelease\npress " + centre + "\nmove " + end + "\nrelease\npopup 10 2\n");
    const GradientRecord got = Gradient(rect);
    ASSERT_EQ(got.method, kDirectional) << v.zoom;
    EXPECT_EQ(std::vector<int>({got.centreX, got.centreY, got.directionX, got.directionY}), std::vector<int>({26, 26, 56, 56}))
        << "zoom " << v.zoom << " scroll " << v.x << ", " << v.y;
  }
}

// Directional with Mouse Point: the centre is picked (cursor 6), then the line dragged from it
// (cursor 2); both stored relative to the object.
TEST_F(GradientApplyTest, DirectionalWithMousePointAsksForTheCentreThenTheLine) {
  Save("Slant", MakeRecord(kDirectional, Rgb(65535, 0, 0), Rgb(0, 0, 65535), kMousePoint));
  Run("view 2 -10 -10\n");
  int16_t rect = Made("create rect 20 10 100 70");
  // Window pixels at zoom 2 scrolled by (-10, -10): document x = px / 2 - 10.
  Run("pick " + N(rect) + "\npress 100 80\nmove 110 90\nrelease\npress 110 90\nmove 170 150\nrelease\npopup 10 2\n");
  GradientRecord got = Gradient(rect);
  ASSERT_EQ(got.method, kDirectional);
  // Centre at document (45, 35), the line's end at (75, 65); relative to the object's (20, 10).
  EXPECT_EQ(got.centreX, 25);
  EXPECT_EQ(got.centreY, 25);
  EXPECT_EQ(got.directionX, 55);
  EXPECT_EQ(got.directionY, 55);
  std::vector<int16_t> cursors = hostapp::CursorsShown(host());
  ASSERT_GE(cursors.size(), 2u);
  EXPECT_EQ(cursors[cursors.size() - 2], 6);
  EXPECT_EQ(cursors.back(), 2);
  // The drawing window has no child 1: the pick worked in the drawing window itself.
  EXPECT_EQ(GetDlgItem(static_cast<HWND>(host().GetValueInt(HV_DRAW_WINDOW)), 1), 0);
}

}  // namespace

namespace {

// Every method, a Mouse Point centre off the middle, drawn at three views: the same document
// point shows the same colour whatever the zoom and scroll (bands follow the document, not the
// window's pixels).
class GradientViewTest : public GradientApplyTest {};

TEST_F(GradientViewTest, EveryMethodLooksTheSameAtEveryView) {
  std::vector<int16_t> objects;
  for (int16_t method = kTopBottom; method <= kShape; ++method) {
    const int16_t col = static_cast<int16_t>((method - 1) % 3), row = static_cast<int16_t>((method - 1) / 3);
    const LongRect bounds = LTRB(col * 70, row * 50, col * 70 + 60, row * 50 + 40);
    const int16_t o = method % 2 ? MakeRect(bounds) : MakeOval(bounds);
    GradientRecord r = MakeRecord(method, Rgb(65535, 0, 0), Rgb(0, 0, 65535), kMousePoint);
    r.centreX = 20, r.centreY = 15, r.directionX = 50, r.directionY = 35;
    Attach(o, r);
    objects.push_back(o);
  }
  struct View {
    double zoom, x, y;
    const char* name;
  };
  const View views[] = {{1, -10, -10, "zoom1"}, {0.5, -30, -20, "zoom0.5"}, {3, 5, 5, "zoom3"}};
  std::vector<std::vector<uint32_t>> seen;
  for (const View& v : views) {
    SetView(v.zoom, v.x, v.y);
    const dxtest::Image pic = Render(static_cast<int>(230 * v.zoom), static_cast<int>(170 * v.zoom), v.name);
    std::vector<uint32_t> colours;
    for (int16_t o : objects) {
      const ObjectHeader* h = host_->Header(o);
      for (int fx = 2; fx <= 8; fx += 2) {
        for (int fy = 3; fy <= 7; fy += 2) {
          const double x = h->bounds[1] + (h->bounds[3] - h->bounds[1]) * fx / 10.0;
          const double y = h->bounds[0] + (h->bounds[2] - h->bounds[0]) * fy / 10.0;
          colours.push_back(pic.Rgb(static_cast<int>((x - v.x) * v.zoom), static_cast<int>((y - v.y) * v.zoom)));
        }
      }
    }
    seen.push_back(colours);
  }
  for (size_t view = 1; view < seen.size(); ++view) {
    for (size_t i = 0; i < seen[0].size(); ++i) {
      for (int shift : {16, 0}) {
        const int a = static_cast<int>(seen[0][i] >> shift & 0xFF), b = static_cast<int>(seen[view][i] >> shift & 0xFF);
        EXPECT_NEAR(a, b, 40) << views[view].name << " method " << i / 12 + 1 << " sample " << i % 12 << std::hex
                              << " " << seen[0][i] << " " << seen[view][i];
      }
    }
  }
}

}  // namespace

namespace {

// Rings about objects that reach towards the ends of the coordinate range: the rings'
// rectangle passes the range's end, and the bands still cover the object's corners (they were
// left without a band and, masked, painted black).
TEST_F(GradientViewTest, RingsNearTheEndOfTheRangeCoverTheObject) {
  Save("Rings", MakeRecord(kCircular, Rgb(65535, 0, 0), Rgb(0, 0, 65535)));
  Save("Eggs", MakeRecord(kElliptical, Rgb(65535, 0, 0), Rgb(0, 0, 65535)));
  int16_t top = Made("create rect -30000 -30000 30000 -500"), bottom = Made("create rect -30000 500 30000 30000");
  Run("view 0.006 -32000 -32000\npick " + N(top) + "\npopup 10 2\npick " + N(bottom) + "\npopup 10 3\npick none\n");
  ASSERT_EQ(Gradient(top).method, kCircular);
  ASSERT_EQ(Gradient(bottom).method, kElliptical);
  SetView(0.006, -32000, -32000);
  const dxtest::Image pic = Render(384, 384, "range");
  auto px = [](double d) { return static_cast<int>((d + 32000) * 0.006); };
  int dark = 0, inside = 0;
  for (auto [y0, y1] : {std::pair{-30000, -500}, std::pair{500, 30000}}) {
    for (int y = px(y0) + 3; y < px(y1) - 3; ++y) {
      for (int x = px(-30000) + 3; x < px(30000) - 3; ++x) {
        const uint32_t c = pic.Rgb(x, y);
        ++inside;
        dark += (c >> 16 & 0xFF) + (c & 0xFF) < 100;
      }
    }
  }
  EXPECT_GT(inside, 50000);
  EXPECT_EQ(dark, 0) << "pixels of neither colour inside the rectangles";
  const uint32_t corner = pic.Rgb(px(-29500), px(-29500)), middle = pic.Rgb(px(0), px(-15250));
  EXPECT_GT(corner >> 16 & 0xFF, 200u) << std::hex << corner;  // the start colour, red
  EXPECT_GT(middle & 0xFF, 200u) << std::hex << middle;        // the end colour, blue
}

}  // namespace
