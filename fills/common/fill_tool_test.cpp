// The fill messages through the real protocol: the test fill tool (tfill.dxt) fills objects, the
// owner tool (towner.dxt) answers for its tool objects, and the host draws, duplicates and
// disposes of the fills.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dxwin/gdi_record.h"
#include "fill_objects.h"
#include "fill_tool.h"
#include "host/document.h"
#include "host/services.h"
#include "hostapp/fills.h"
#include "tfill.h"
#include "hostapp/testing/kit.h"
#include "windows.h"

namespace {

// Packed record fields are copied out before a check binds a reference to them.
template <typename T>
T Copy(T v) {
  return v;
}

// A rectangle from its top, left, bottom and right edges, in units.
constexpr LongRect R(double top, double left, double bottom, double right) {
  return LongRect{dxtest::U(top), dxtest::U(left), dxtest::U(bottom), dxtest::U(right)};
}
using ToolHostTest = dxtest::HostKit;
using dxtest::U;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class FillToolTest : public ToolHostTest {
 protected:
  void SetUp() override {
    StartHost();
    fill_ = ToolIndex(tfill::kSignature);
    owner_ = ToolIndex(tfill::kOwnerSignature);
  }
  // Owner and param1 are written into the header after creation. For an object of the owner tool,
  // param1 selects which outline answer that tool gives.
  int16_t Make(uint8_t kind, const LongRect& r, uint32_t owner = 0, int16_t param1 = 0) {
    int16_t o = host_->CreateObject(kind, r);
    host_->Header(o)->owner = owner;
    host_->Header(o)->param1 = param1;
    return o;
  }
  // The object number travels in the low word, where the TM_APPLY_FILL case reads it; the high
  // word is not used.
  void Apply(int16_t o) { Send(fill_, TM_APPLY_FILL, MakeMsgArg(static_cast<uint16_t>(o), 0)); }
  std::vector<int16_t> Fills(int16_t o) { return fills::FillObjectsOf(o, tfill::kSignature); }
  // The document drawn at one unit a pixel into a white 200 x 120 bitmap.
  dxwin::Picture Render() {
    HDC dc = CreateCompatibleDC(0);
    // The bitmap takes its format from the screen DC. Made compatible with the fresh memory DC it
    // would be monochrome, and the checks for red could not hold.
    HDC screen = GetDC(0);
    HBITMAP bits = CreateCompatibleBitmap(screen, 200, 120);
    ReleaseDC(0, screen);
    HGDIOBJ old = SelectObject(dc, bits);
    PatBlt(dc, 0, 0, 200, 120, WHITENESS);
    HostBeginDrawInDC(dc, 1, 1);
    HostDrawDocument(nullptr, 0);
    HostEndDrawInDC(1);
    dxwin::Picture pic = dxwin::BitmapPicture(bits);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bits);
    DeleteDC(dc);
    return pic;
  }
  // Changes only the first layer record, in place; the tests rely on their objects lying on that
  // layer.
  void SetLayerVisible(bool visible) {
    HostHandle table = DocGet<uint32_t>(host_->Document(), doc::kLayerTable);
    static_cast<LayerRecord*>(HostLockHandle(table))[0].visible = visible ? 1 : 0;
  }
  int fill_ = -1, owner_ = -1;
};

// The kind alone settles the plain objects. For OBJ_TOOL the answer turns on the owner, so that
// kind appears three times with different signatures.
TEST_F(FillToolTest, WhatMayBeFilled) {
  struct Case {
    const char* what;
    uint8_t kind;
    uint32_t owner;
    bool fillable;
  } cases[] = {
      {"rectangle", OBJ_RECT, 0, true},        {"rounded rectangle", OBJ_ROUND_RECT, 0, true},
      {"oval", OBJ_OVAL, 0, true},             {"arc", OBJ_ARC, 0, true},
      {"polygon", OBJ_POLYGON, 0, true},       {"curve", OBJ_CURVE, 0, true},
      {"kind 100", 100, 0, true},              {"kind 120", 120, 0, true},
      {"line", OBJ_LINE, 0, false},            {"text", OBJ_TEXT, 0, false},
      {"group", OBJ_GROUP, 0, false},          {"kind 8", OBJ_KIND_8, 0, false},
      {"tool object of an owner with flagsC 0x100", OBJ_TOOL, tfill::kOwnerSignature, true},
      {"tool object of an owner without it", OBJ_TOOL, tfill::kSignature, false},
      {"tool object of an owner not loaded", OBJ_TOOL, FourCC("Xxxx"), false},
  };
  for (const Case& c : cases) {
    int16_t o = Make(c.kind, R(10, 10, 40, 60), c.owner);
    EXPECT_EQ(fills::IsFillable(o), c.fillable) << c.what;
  }
  // One object is tested with its layer off and then on again, so only visibility can change the
  // answer, and the answer must be worked out at the time of the call.
  int16_t hidden = Make(OBJ_RECT, R(10, 10, 40, 60));
  SetLayerVisible(false);
  EXPECT_FALSE(fills::IsFillable(hidden)) << "an object on a hidden layer";
  SetLayerVisible(true);
  EXPECT_TRUE(fills::IsFillable(hidden));
}

TEST_F(FillToolTest, RectangleOvalAndToolObjectGetAFillThatTheHostDraws) {
  int16_t rect = Make(OBJ_RECT, R(10, 10, 40, 60));
  int16_t oval = Make(OBJ_OVAL, R(10, 80, 50, 130));
  int16_t tool = Make(OBJ_TOOL, R(60, 10, 100, 60), tfill::kOwnerSignature, tfill::kAnswerPolygon);
  int16_t line = Make(OBJ_LINE, R(70, 80, 90, 130));
  // Counted before any fill exists, so the later comparison shows that applying adds nothing to
  // the layer list.
  size_t layerObjects = host_->LayerObjects().size();
  for (int16_t o : {rect, oval, tool, line}) Apply(o);
  EXPECT_TRUE(Fills(line).empty()) << "a line is not fillable";
  for (int16_t o : {rect, oval, tool}) {
    SCOPED_TRACE(o);
    std::vector<int16_t> f = Fills(o);
    ASSERT_EQ(f.size(), 1u);
    const ObjectHeader* h = host_->Header(f[0]);
    EXPECT_EQ(Copy(h->kind), OBJ_TOOL);
    EXPECT_EQ(Copy(h->owner), tfill::kSignature);
    EXPECT_EQ(Copy(h->host78), static_cast<uint32_t>(o)) << "filledObject";
    // The fill is the only link in its object's chain, so nothing follows it and attachedTo is 0.
    EXPECT_EQ(Copy(h->attachedTo), 0);
    EXPECT_EQ(host_->ObjectData(f[0]).size(), sizeof(ColorRecord));
  }
  EXPECT_EQ(host_->LayerObjects().size(), layerObjects) << "fill objects are in no layer list";
  // A second apply replaces the fill rather than adding one.
  int16_t first = Fills(rect)[0];
  Apply(rect);
  ASSERT_EQ(Fills(rect).size(), 1u);
  EXPECT_FALSE(host_->Exists(first));

  dxwin::Picture pic = Render();
  // At takes x before y, while R takes top before left. The rectangle spans x 10 to 60 and y 10 to
  // 40, so (35, 25) is its centre.
  EXPECT_EQ(pic.At(35, 25), kRed) << "rectangle";
  EXPECT_EQ(pic.At(105, 30), kRed) << "oval centre";
  // The oval has its centre at (105, 30) and radii 25 and 20. For (81, 12) the sum (24/25)^2 +
  // (18/20)^2 is about 1.73, and above 1 means outside the curve.
  EXPECT_EQ(pic.At(81, 12), kWhite) << "outside the oval, inside its bounds";
  EXPECT_EQ(pic.At(35, 80), kRed) << "tool object, outline from its owner";
  EXPECT_EQ(pic.At(105, 80), kWhite) << "the line has no fill";
  EXPECT_EQ(host_->LeakReport(owner_), "") << "the fill tool freed the outline handles";
}

TEST_F(FillToolTest, OwnerOutlineAnswers) {
  struct Case {
    tfill::OwnerAnswer answer;
    bool filled;
  } cases[] = {
      {tfill::kAnswerNone, false},   {tfill::kAnswerPolygon, true},  {tfill::kAnswerSmooth, true},
      {tfill::kAnswerCurve, true},   {tfill::kAnswerNoHandle, false}, {tfill::kAnswerOddKind, false},
      {tfill::kAnswerBadCount, false},
  };
  // Every answer yields a fill object; an unusable outline only means that the draw pass has
  // nothing to paint, so the pixel at the centre, (70, 50), stays white.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    int16_t o = Make(OBJ_TOOL, R(20, 20, 80, 120), tfill::kOwnerSignature, c.answer);
    Apply(o);
    ASSERT_EQ(Fills(o).size(), 1u) << "the fill object is made with or without an outline";
    fills::Outline outline;
    EXPECT_EQ(fills::ObjectOutline(o, &outline), c.filled);
    // A smooth answer reaches the caller as a curve, so code that uses the outline does not meet a
    // separate smooth kind here.
    if (c.answer == tfill::kAnswerSmooth) {
      EXPECT_EQ(outline.kind, fills::kOutlineCurve);
    }
    dxwin::Picture pic = Render();
    EXPECT_EQ(pic.At(70, 50), c.filled ? kRed : kWhite);
    EXPECT_EQ(host_->LeakReport(owner_), "");
    // All cases use the same rectangle, so a fill left over from one would colour the pixel that
    // the next one checks.
    HostDisposeObject(o);
  }
}

TEST_F(FillToolTest, DocumentWordSuppressesTheFillPass) {
  int16_t rect = Make(OBJ_RECT, R(10, 10, 40, 60));
  Apply(rect);
  DocSet<int16_t>(host_->Document(), 2844, 1);
  EXPECT_EQ(Render().At(35, 25), kWhite);
  // Clearing the word brings the fill back without a second Apply: the gate stops the drawing and
  // leaves the fill object alone.
  DocSet<int16_t>(host_->Document(), 2844, 0);
  EXPECT_EQ(Render().At(35, 25), kRed);
}

TEST_F(FillToolTest, DuplicatingTheFilledObjectDuplicatesTheFill) {
  int16_t rect = Make(OBJ_RECT, R(10, 10, 40, 60));
  Apply(rect);
  int16_t fill = Fills(rect)[0];
  int16_t copy = hostapp::DuplicateForUser(*host_, rect);
  ASSERT_GT(copy, 2);
  std::vector<int16_t> copied = Fills(copy);
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_NE(copied[0], fill) << "a fill object is never shared";
  EXPECT_EQ(Copy(host_->Header(copied[0])->host78), static_cast<uint32_t>(copy)) << "TM_DUPLICATED re-pointed it";
  // Duplicating must not rewrite the source: the original keeps its one fill, and that fill still
  // names the original.
  EXPECT_EQ(Fills(rect), std::vector<int16_t>{fill});
  EXPECT_EQ(Copy(host_->Header(fill)->host78), static_cast<uint32_t>(rect));

  // The copy moves away and its fill follows on the next duplicate report; disposing of the copy
  // disposes of its fill and leaves the original's.
  HostDisposeObject(copy);
  EXPECT_FALSE(host_->Exists(copied[0]));
  EXPECT_TRUE(host_->Exists(fill));
  EXPECT_EQ(Render().At(35, 25), kRed);
}

TEST_F(FillToolTest, CorruptChainThatLoopsEnds) {
  int16_t rect = Make(OBJ_RECT, R(10, 10, 40, 60));
  Apply(rect);
  int16_t fill = Fills(rect)[0];
  // A corrupt chain that loops back: walks, copies and disposal all end.
  int16_t second = fills::NewFillObject(rect, FourCC("HATC"), fills::FillReference::kFilledObject);
  // The chain runs from rect to fill to second; pointing second back at fill closes a ring. The
  // walk must still end, with each of the two links counted once.
  host_->Header(second)->attachedTo = fill;
  EXPECT_EQ(hostapp::AttachmentChain(*host_, rect).size(), 2u);
  int16_t copy = hostapp::DuplicateForUser(*host_, rect);
  ASSERT_GT(copy, 2);
  // The copy gets one attachment for each link of the ring, so copying ends as well.
  EXPECT_EQ(hostapp::AttachmentChain(*host_, copy).size(), 2u);
  HostDisposeObject(copy);
  HostDisposeObject(rect);
  EXPECT_FALSE(host_->Exists(fill));
  EXPECT_FALSE(host_->Exists(second));
}

TEST_F(FillToolTest, SmoothOutlinesBecomeCurves) {
  // Four vertices of a closed square: four cubics through them.
  std::vector<LongPt> square = {{U(0), U(0)}, {U(0), U(10)}, {U(10), U(10)}, {U(10), U(0)}, {U(0), U(0)}};
  // The count sits at offset 4 and the points start at offset 8, eight bytes each. Five points
  // take 8 + 5 * 8 = 48 bytes, the size that must remain after the refused conversion.
  HostHandle h = HostAllocHandle(static_cast<int32_t>(8 + square.size() * 8), kHandleZeroed);
  auto* bytes = static_cast<uint8_t*>(HostLockHandle(h));
  int32_t count = 5;
  std::memcpy(bytes + 4, &count, 4);
  std::memcpy(bytes + 8, square.data(), square.size() * 8);
  // The forced failure is tried before the conversion that works, because success replaces the
  // point list that this check needs intact.
  host_->FailAllocation(1);
  EXPECT_EQ(HostSmoothPolyToCurve(&h), 0) << "no memory: the list stays";
  EXPECT_EQ(HostGetHandleSize(h), 48);
  ASSERT_EQ(HostSmoothPolyToCurve(&h), 1);
  std::vector<LongPt> curve;
  std::string error;
  ASSERT_TRUE(fills::ParseOutlineBlock(fills::kOutlineCurve, static_cast<const uint8_t*>(HostLockHandle(h)),
                                       static_cast<size_t>(HostGetHandleSize(h)), &curve, &error))
      << error;
  // Each cubic is stored whole, as four points, so four cubics give 16. Index 3 ends the first one
  // at the second vertex, and index 15 ends the last one back at the starting corner.
  ASSERT_EQ(curve.size(), 16u);
  EXPECT_EQ(curve[0], square[0]);
  EXPECT_EQ(curve[3], square[1]);
  EXPECT_EQ(curve[15], square[0]);
  // Closed: the first arm leaves the corner along the line from the last vertex to the second.
  EXPECT_EQ(curve[1].v, static_cast<Fixed>(std::lround((U(0) - U(10)) / 6.0)));
  // A count past the block is refused and changes nothing.
  count = 1000;
  // The block is locked again instead of reached through bytes, since the conversion may have
  // moved or replaced it. A count of 1000 would need 8 + 1000 * 8 = 8008 bytes, far more than it
  // holds.
  std::memcpy(static_cast<uint8_t*>(HostLockHandle(h)) + 4, &count, 4);
  int32_t size = HostGetHandleSize(h);
  EXPECT_EQ(HostSmoothPolyToCurve(&h), 0);
  EXPECT_EQ(HostGetHandleSize(h), size);
  HostFreeHandle(h);
}

TEST_F(FillToolTest, CopyThatCannotBeFilledLosesTheCopiedFill) {
  int16_t rect = Make(OBJ_RECT, R(10, 10, 40, 60));
  Apply(rect);
  // The layer is hidden only after the fill was applied. The copy then fails the Fillable test in
  // the TM_DUPLICATED case and its fill is removed, while the original is not tested again and
  // keeps its own.
  SetLayerVisible(false);
  int16_t copy = hostapp::DuplicateForUser(*host_, rect);
  ASSERT_GT(copy, 2);
  EXPECT_TRUE(Fills(copy).empty());
  // A zero here shows that the fill was also unlinked from the copy, not just disposed of.
  EXPECT_EQ(Copy(host_->Header(copy)->attachedTo), 0);
  EXPECT_EQ(Fills(rect).size(), 1u);
}

TEST_F(FillToolTest, AttachAndConvertRecords) {
  int16_t rect = Make(OBJ_RECT, R(10, 10, 40, 60));
  Apply(rect);
  int16_t fill = Fills(rect)[0];
  // The first field gets an arbitrary value because the handler does not read it. The filled
  // object is not looked up either, so -5 can be stored; widening must extend the sign, turning
  // 0xFFFB into 0xFFFFFFFB.
  fills::AttachFillRecord attach{0x7777, -5, fill};
  Send(fill_, TM_ATTACH_FILL, reinterpret_cast<intptr_t>(&attach));
  EXPECT_EQ(Copy(host_->Header(fill)->host78), 0xFFFFFFFBu) << "-5 in all 32 bits";
  // The fill must name the rectangle again before the conversion, whose result is compared with
  // that rectangle's bounds.
  attach.filledObject = rect;
  Send(fill_, TM_ATTACH_FILL, reinterpret_cast<intptr_t>(&attach));

  fills::ConvertFillRecord convert{fill, 0};
  EXPECT_EQ(Send(fill_, TM_CONVERT, reinterpret_cast<intptr_t>(&convert)), 0);
  ASSERT_GT(convert.result, 2);
  EXPECT_EQ(Copy(host_->Header(convert.result)->kind), OBJ_RECT);
  // The fill's red arrives as the new object's back colour, with the first component at its 16-bit
  // maximum.
  EXPECT_EQ(host_->Header(convert.result)->backColor[0], 65535);
  EXPECT_EQ(host_->Bounds(convert.result), host_->Bounds(rect));
  // The rectangle is a filled object and not a fill, so the signature test fails and the handler
  // writes -1 over the initial 0.
  fills::ConvertFillRecord notAFill{rect, 0};
  Send(fill_, TM_CONVERT, reinterpret_cast<intptr_t>(&notAFill));
  EXPECT_EQ(notAFill.result, -1);
}

TEST_F(FillToolTest, ChainEditsSkipOtherToolsAttachments) {
  int16_t rect = Make(OBJ_RECT, R(10, 10, 40, 60));
  // Another tool's attachment first in the chain, then ours.
  int16_t other = fills::NewFillObject(rect, FourCC("HATC"), fills::FillReference::kFilledObject);
  Apply(rect);
  std::vector<int16_t> chain = fills::ChainOf(rect);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0], other);
  EXPECT_FALSE(fills::RemoveFillObject(rect, other, tfill::kSignature)) << "not ours: left alone";
  // Removal by signature must pass over the other tool's link and take out ours behind it.
  fills::RemoveFillObjects(rect, tfill::kSignature);
  EXPECT_EQ(fills::ChainOf(rect), std::vector<int16_t>{other});
  // The link before the removed fill is now the last one, so its attachedTo has to drop to 0 and
  // not keep the number of a removed object.
  EXPECT_EQ(Copy(host_->Header(other)->attachedTo), 0);
}

TEST_F(FillToolTest, OutlineBlocksFromOtherToolsAreChecked) {
  // Eight header bytes and room for three points make 32 bytes. The count is a little-endian long
  // at offset 4, so for small values setting its lowest byte is enough.
  std::vector<uint8_t> block(8 + 3 * 8, 0);
  std::vector<LongPt> points;
  std::string error;
  block[4] = 3;
  EXPECT_TRUE(fills::ParseOutlineBlock(fills::kOutlinePolygon, block.data(), block.size(), &points, &error));
  EXPECT_EQ(points.size(), 3u);
  EXPECT_FALSE(fills::ParseOutlineBlock(fills::kOutlineCurve, block.data(), block.size(), &points, &error))
      << "three points are no whole cubic";
  // Four points would need 8 + 4 * 8 = 40 bytes, more than the 32 in the block, so the count is
  // refused.
  block[4] = 4;
  EXPECT_FALSE(fills::ParseOutlineBlock(fills::kOutlinePolygon, block.data(), block.size(), &points, &error));
  EXPECT_NE(error.find("4 points"), std::string::npos);
  block[7] = 0x80;  // a negative long count
  EXPECT_FALSE(fills::ParseOutlineBlock(fills::kOutlineCurve, block.data(), block.size(), &points, &error));
  EXPECT_FALSE(fills::ParseOutlineBlock(2, block.data(), block.size(), &points, &error));
  // Seven bytes cannot even hold the eight-byte header.
  EXPECT_FALSE(fills::ParseOutlineBlock(fills::kOutlinePolygon, block.data(), 7, &points, &error));
  // The first parse left three points in the vector, so finding it empty shows that a refused
  // block also clears the output.
  EXPECT_TRUE(points.empty());
}

TEST_F(FillToolTest, HoldsNothingAfterQuit) {
  int16_t rect = Make(OBJ_RECT, R(10, 10, 40, 60));
  Apply(rect);
  // Drawing before the quit makes the leak report cover what the tool takes while painting as well
  // as while applying.
  Render();
  host_->QuitTool(fill_);
  EXPECT_EQ(host_->LeakReport(fill_), "");
}

}  // namespace
