// The object specifications tool: the record as loaded from objects and the creation records it
// gives, the menu command and its dialog under the scripted user, the type pop-up, and the
// change the host makes of the records, through the menu and a dxhost script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/objcreate.h"
#include "host/services.h"
#include "host/tool.h"
#include "hostapp/objcreate.h"
#include "hostapp/testing/kit.h"
#include "hostapp/workspace.h"
#include "shape_record.h"

namespace shapinfo {
namespace {

using dxtest::LTRB;
using dxtest::U;
using dxtest::XY;

constexpr Fixed F(int v) { return v * 65536; }

class ShapinfoTest : public dxtest::ToolKit<FourCC("ObjM")> {
 protected:
  // The dialog from the menu with the answers given; the dialog as it closed.
  dxwin::DialogRecord RunDialog(const std::vector<ObjectNumber>& picked, const std::string& answers) {
    Pick(picked);
    QueueUser(answers);
    std::string error;
    EXPECT_TRUE(host_->ChooseMenuCommand("Object Specs...", &error)) << error;
    EXPECT_TRUE(dxwin::Shown().scriptErrors.empty()) << dxwin::Shown().scriptErrors.front();
    if (dxwin::Shown().dialogs.empty()) {
      ADD_FAILURE() << "no dialog";
      return {};
    }
    return dxwin::Shown().dialogs.back();
  }
  static const dxwin::ControlRecord& Control(const dxwin::DialogRecord& d, int id) {
    for (const dxwin::ControlRecord& c : d.controls) {
      if (c.id == id) return c;
    }
    static dxwin::ControlRecord none;
    ADD_FAILURE() << "no control " << id;
    return none;
  }
  ObjectSpecRecord Loaded(ObjectNumber n, int screenBits = 8) {
    ObjectSpecRecord r{};
    LoadRecord(n, screenBits, &r);
    return r;
  }
};

TEST_F(ShapinfoTest, DescriptorAndMenu) {
  ExpectDescriptor(tool_, 0, 0x10440200, 0x0A);
  bool found = false;
  for (const hostapp::MenuItemInfo& m : host_->MenuItems()) found |= m.text == "&Object Specs...\tF7";
  EXPECT_TRUE(found);
  // Nothing selected: greyed; one object: enabled; a fixed object: greyed.
  std::string error;
  EXPECT_FALSE(host_->ChooseMenuCommand("Object Specs...", &error));
  const ObjectNumber r = MakeRect(LTRB(10, 10, 50, 40));
  Pick({r});
  QueueUser("click 2");
  EXPECT_TRUE(host_->ChooseMenuCommand("Object Specs...", &error)) << error;
  // A fixed member of a selected group greys it.
  const ObjectNumber a = MakeRect(LTRB(100, 10, 120, 30));
  const ObjectNumber b = MakeRect(LTRB(130, 10, 150, 30));
  const ObjectNumber g = MakeGroup({a, b});
  hostapp::SetObjectFixed(*host_, b, true);
  Pick({g});
  EXPECT_FALSE(host_->ChooseMenuCommand("Object Specs...", &error));
  hostapp::SetObjectFixed(*host_, b, false);
  // A new document: the command reads the document it finds then, not the one of its start.
  const std::string out = Run("document\ncreate rect 10 10 60 40\npick all\ntype 231 \"20\"\nclick 1\nchoose \"Object Specs...\"\ndump\n");
  EXPECT_NE(out.find("rect bounds 20,10,50,60"), std::string::npos) << out;
}

// The unit's name is a counted string of the document: the dialog names it without writing
// into the record.
TEST_F(ShapinfoTest, UnitNameIsCopied) {
  uint8_t* doc = host_->Document();
  const char name[] = "\x02inX";
  std::memcpy(doc + doc::kUnitName, name, 4);
  const ObjectNumber r = MakeRect(LTRB(10, 10, 82, 46));
  dxwin::DialogRecord d = RunDialog({r}, "click 2");
  EXPECT_EQ(Control(d, 203).text, "(Unit per in)");
  EXPECT_EQ(doc[doc::kUnitName + 3], 'X');
  EXPECT_EQ(Control(d, 237).text, "1");  // 72 points are one inch
}

TEST_F(ShapinfoTest, BitmapMemoryInSixtyFourBits) {
  ObjectSpecRecord r{};
  r.pixelsH = 30000;
  r.pixelsV = 30000;
  r.depthIndex = 4;
  EXPECT_EQ(BitmapMemoryK(r), int64_t{30000} * 24 * 30000 / 8 / 1024);
  // A block's pixel counts may be anything: the largest still gives their memory.
  r.pixelsH = r.pixelsV = INT32_MAX;
  EXPECT_EQ(BitmapMemoryK(r), static_cast<int64_t>(static_cast<__int128>(INT32_MAX) * 24 * INT32_MAX / 8 / 1024));
  r.depthIndex = 9;
  EXPECT_EQ(BitmapMemoryK(r), 0);
}

// The creation record of each type, field by field where the type gives them.
TEST_F(ShapinfoTest, CreationRecords) {
  struct Case {
    int16_t type;
    Fixed start, delta, cornerH, cornerV;
    int16_t penMode;
    uint8_t code;
    int16_t closed;
    Fixed startOut, endOut, cornerHOut, cornerVOut;
    uint8_t modeOut;
  } cases[] = {
      {kTypeClosedPolygon, 0, 0, 0, 0, 8, kCreatePolygon, 1, 0, 0, 0, 0, 1},
      {kTypeOpenPolygon, 0, 0, 0, 0, 15, kCreatePolygon, 0, 0, 0, 0, 0, 8},
      {kTypeArc, F(30), F(90), 0, 0, 3, kCreateArc, 0, F(30), F(120), 0, 0, 4},
      {kTypeRoundRect, F(30), F(90), F(12), F(8), 8, kCreateRoundRect, 0, 0, 0, F(12), F(8), 1},
      {kTypeRect, F(30), F(90), F(12), F(8), 8, kCreateRect, 0, 0, 0, 0, 0, 1},
      {kTypeComposite, 0, 0, 0, 0, 8, kCreateComposite, 0, 0, 0, 0, 0, 1},
      {kTypeGroup, 0, 0, 0, 0, 8, kCreateGroup, 0, 0, 0, 0, 0, 1},
      {kTypeBitmap, 0, 0, 0, 0, 8, kCreateBitmap, 0, 0, 0, 0, 0, 1},
      {kTypeTool, 0, 0, 0, 0, 8, kCreateTool, 0, 0, 0, 0, 0, 1},
      {kTypeCurve, 0, 0, 0, 0, 8, kCreateCurve, 0, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    ObjectSpecRecord r{};
    r.specType = c.type;
    r.startAngle = c.start;
    r.deltaAngle = c.delta;
    r.cornerH = c.cornerH;
    r.cornerV = c.cornerV;
    r.penMode = c.penMode;
    r.penSize = F(2);
    r.bounds = LongRect{F(10), F(20), F(40), F(80)};
    r.height = F(30);
    r.width = F(60);
    r.depthIndex = 3;
    r.fillPattern = 0x102;
    r.objectNumber = 9;
    ObjectCreateRecord out{};
    BuildCreateRecord(r, &out);
    EXPECT_EQ(+out.code, c.code);
    EXPECT_EQ(+out.closed, c.closed);
    EXPECT_EQ(+out.startAngle, c.startOut);
    EXPECT_EQ(+out.endAngle, c.endOut);
    EXPECT_EQ(+out.cornerH, c.cornerHOut);
    EXPECT_EQ(+out.cornerV, c.cornerVOut);
    EXPECT_EQ(+out.penMode, c.modeOut);
    EXPECT_EQ(+out.penWidth, F(2));
    EXPECT_EQ(+out.penHeight, F(2));
    EXPECT_EQ(+out.top, F(10));
    EXPECT_EQ(+out.width, F(60));
    EXPECT_EQ(+out.fillPattern, 2);
    EXPECT_EQ(+out.bitsPerPixel, 8);
    EXPECT_EQ(+out.objectNumber, 9);
    EXPECT_EQ(+out.edited, 0);
  }
  // A depth index outside 1..4 leaves the bits word as it was.
  ObjectSpecRecord r{};
  r.depthIndex = 7;
  ObjectCreateRecord out{};
  out.bitsPerPixel = 4;
  BuildCreateRecord(r, &out);
  EXPECT_EQ(+out.bitsPerPixel, 4);
}

TEST_F(ShapinfoTest, LoadingFromObjects) {
  // A line's bounds come from its first and second points, whichever way it runs.
  const ObjectNumber line = MakeLine(XY(80, 60), XY(20, 10));
  ObjectSpecRecord l = Loaded(line);
  EXPECT_EQ(l.specType, kTypeLine);
  EXPECT_EQ(dxtest::Text(l.bounds), dxtest::Text(LTRB(20, 10, 80, 60)));
  EXPECT_EQ(l.width, F(60));
  EXPECT_EQ(l.height, F(50));
  // The screen's depth: 24 bits give index 4, 4 bits 2, anything else 1.
  EXPECT_EQ(Loaded(line, 24).depthIndex, 4);
  EXPECT_EQ(Loaded(line, 4).depthIndex, 2);
  EXPECT_EQ(Loaded(line, 16).depthIndex, 1);

  // A bitmap of 200 pixels shown 100 points wide is 144 dpi; its own depth wins.
  const ObjectNumber bitmap = MakeBitmap(LTRB(0, 0, 100, 50), 200, 100, 8);
  ObjectSpecRecord b = Loaded(bitmap, 24);
  EXPECT_EQ(b.specType, kTypeBitmap);
  EXPECT_EQ(b.dpi, 144);
  EXPECT_EQ(b.pixelsH, 200);
  EXPECT_EQ(b.pixelsV, 100);
  EXPECT_EQ(b.depthIndex, 3);

  // Text: the data word at +22 of 35 is PostScript; param2 nonzero is a caption.
  const ObjectNumber text = MakeText(LTRB(10, 100, 120, 130), "Hi");
  std::vector<uint8_t> data = host_->ObjectData(text);
  ASSERT_GE(data.size(), 24u);
  data[22] = 35;
  data[23] = 0;
  ASSERT_TRUE(host_->SetObjectData(text, data.data(), data.size()));
  host_->Header(text)->param2 = 1;
  ObjectSpecRecord t = Loaded(text);
  EXPECT_EQ(t.specType, kTypeText);
  EXPECT_EQ(t.postScript, 1);
  EXPECT_EQ(t.caption, 1);

  // A rounded rectangle's corners; an arc's angles; a composite group's type.
  const ObjectNumber round = MakeRoundRect(LTRB(0, 0, 40, 40));
  host_->Header(round)->param1 = 12;
  host_->Header(round)->param2 = 8;
  ObjectSpecRecord rr = Loaded(round);
  EXPECT_EQ(rr.cornerH, F(12));
  EXPECT_EQ(rr.cornerV, F(8));
  const ObjectNumber a = MakeRect(LTRB(0, 0, 10, 10));
  const ObjectNumber c = MakeRect(LTRB(20, 0, 30, 10));
  const ObjectNumber g = MakeGroup({a, c});
  EXPECT_EQ(Loaded(g).specType, kTypeGroup);
  ASSERT_EQ(Call(HostCompoundGroup.kNumber, {g}), 1);
  EXPECT_EQ(Loaded(g).specType, kTypeComposite);
}

// Hostile bitmap blocks: no width (no division by it) and a block too short to hold the head.
TEST_F(ShapinfoTest, BitmapOfNoWidthOrShortBlock) {
  const ObjectNumber bitmap = MakeBitmap(LTRB(0, 0, 100, 50), 200, 100, 8);
  host_->Header(bitmap)->bounds[3] = host_->Header(bitmap)->bounds[1];
  host_->Header(bitmap)->boundsFraction[3] = host_->Header(bitmap)->boundsFraction[1];
  EXPECT_EQ(Loaded(bitmap).dpi, 72);
  const uint8_t shortBlock[20] = {};
  ASSERT_TRUE(host_->SetObjectData(bitmap, shortBlock, sizeof shortBlock));
  ObjectSpecRecord r = Loaded(bitmap, 24);
  EXPECT_EQ(r.dpi, 72);
  EXPECT_EQ(r.depthIndex, 4);
}

TEST_F(ShapinfoTest, LockedTargetOpensNothing) {
  const ObjectNumber r = MakeRect(LTRB(10, 10, 50, 40));
  Run("lock " + std::to_string(r) + "\n");
  Pick({r});
  const size_t before = dxwin::Shown().dialogs.size();
  const int32_t answer = Send(tool_, TM_MENU_COMMAND);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(dxwin::Shown().dialogs.size(), before);
}

// What each kind of object enables, and how it names its fields.
TEST_F(ShapinfoTest, EnablingAndLabels) {
  const ObjectNumber rect = MakeRect(LTRB(10, 10, 110, 60));
  dxwin::DialogRecord d = RunDialog({rect}, "click 2");
  EXPECT_EQ(d.caption, "Object Specifications");
  EXPECT_EQ(d.result, 0);
  EXPECT_FALSE(Control(d, 213).enabled);
  EXPECT_FALSE(Control(d, 241).enabled);
  EXPECT_TRUE(Control(d, 225).enabled);
  EXPECT_EQ(Control(d, 234).text, "Height:");
  EXPECT_EQ(Control(d, 236).text, "Width:");

  const ObjectNumber line = MakeLine(XY(20, 20), XY(60, 80));
  d = RunDialog({line}, "click 2");
  EXPECT_EQ(Control(d, 230).text, "Start v:");
  EXPECT_EQ(Control(d, 232).text, "Start h:");
  EXPECT_EQ(Control(d, 234).text, "Delta v:");
  EXPECT_EQ(Control(d, 236).text, "Delta h:");
  EXPECT_FALSE(Control(d, 225).enabled);

  const ObjectNumber round = MakeRoundRect(LTRB(0, 0, 40, 40));
  host_->Header(round)->param1 = 12;
  d = RunDialog({round}, "click 2");
  EXPECT_EQ(Control(d, 240).text, "Dia. Horz.:");
  EXPECT_EQ(Control(d, 242).text, "Dia. Vert.:");
  EXPECT_EQ(Control(d, 241).text, "12");
  EXPECT_TRUE(Control(d, 241).enabled);

  const ObjectNumber bitmap = MakeBitmap(LTRB(0, 0, 100, 50), 100, 50, 8);
  d = RunDialog({bitmap}, "click 2");
  EXPECT_EQ(Control(d, 216).text, "Keep Size");
  EXPECT_TRUE(Control(d, 213).enabled);
  EXPECT_EQ(Control(d, 213).text, " 8 Bit");
  EXPECT_FALSE(Control(d, 235).enabled);  // Keep Size holds the size
  EXPECT_EQ(Control(d, 166).text, "Bitmap Memory: 4K");
}

TEST_F(ShapinfoTest, LineEndsLeftOfItsStart) {
  const ObjectNumber line = MakeLine(XY(100, 50), XY(150, 90));
  dxwin::DialogRecord d = RunDialog({line}, "type 237 \"-40\"\nclick 1");
  EXPECT_EQ(d.result, 1);
  EXPECT_TRUE(dxwin::Shown().messageBoxes.empty());
  const std::vector<uint8_t> data = host_->ObjectData(line);
  LongPt a{}, b{};
  std::memcpy(&a, data.data(), 8);
  std::memcpy(&b, data.data() + 8, 8);
  EXPECT_EQ(dxtest::Text(a), dxtest::Text(XY(100, 50)));
  EXPECT_EQ(dxtest::Text(b), dxtest::Text(XY(60, 90)));
}

TEST_F(ShapinfoTest, RightLeftOfLeftIsRefused) {
  const ObjectNumber rect = MakeRect(LTRB(100, 10, 200, 60));
  const std::string before = DrawingBytes();
  // To corner mode with a click on "Width:", then a right edge left of the left one.
  dxwin::DialogRecord d = RunDialog({rect}, "click 236\ntype 237 \"50\"\nclick 1\nanswer ok\nclick 2");
  EXPECT_EQ(d.result, 0);
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "RIGHT must be greater then LEFT.");
  EXPECT_FALSE(dxwin::Shown().beeps.empty());
  EXPECT_EQ(Control(d, 236).text, "Right:");
  EXPECT_EQ(Control(d, 237).text, "200");
  EXPECT_EQ(DrawingBytes(), before);
}

TEST_F(ShapinfoTest, LabelClickSwitchesSizeAndCorners) {
  const ObjectNumber rect = MakeRect(LTRB(100, 10, 200, 60));
  dxwin::DialogRecord d = RunDialog({rect}, "click 234\nclick 2");
  EXPECT_EQ(Control(d, 234).text, "Bottom:");
  EXPECT_EQ(Control(d, 236).text, "Right:");
  EXPECT_EQ(Control(d, 235).text, "60");
  EXPECT_EQ(Control(d, 237).text, "200");
  d = RunDialog({rect}, "click 234\nclick 234\nclick 2");
  EXPECT_EQ(Control(d, 234).text, "Height:");
  EXPECT_EQ(Control(d, 235).text, "50");
}

// The delta angle on OK: 0 is one degree, and past 359 either way it stops there.
TEST_F(ShapinfoTest, DeltaAngleLimits) {
  const struct {
    const char* typed;
    int16_t sweep;
  } cases[] = {{"0", 1}, {"359.5", 359}, {"-359.5", -359}, {"45", 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const ObjectNumber arc = host_->CreateObject(OBJ_ARC, LTRB(10, 10, 110, 110));
    host_->Header(arc)->param1 = 0;
    host_->Header(arc)->param2 = 90;
    RunDialog({arc}, std::string("type 243 \"") + c.typed + "\"\nclick 1");
    EXPECT_EQ(+hostapp::LastCreationRecords(*host_).edited.endAngle, F(c.sweep));
    EXPECT_EQ(host_->Header(arc)->param2, c.sweep);
  }
}

TEST_F(ShapinfoTest, KeepSizeAndResolution) {
  const ObjectNumber bitmap = MakeBitmap(LTRB(0, 0, 100, 50), 100, 50, 8);
  // Keep Size set: the size stays, the pixels grow.
  dxwin::DialogRecord d = RunDialog({bitmap}, "select 215 1\nclick 2");
  EXPECT_EQ(Control(d, 237).text, "100");
  EXPECT_EQ(Control(d, 235).text, "50");
  EXPECT_EQ(Control(d, 166).text, "Bitmap Memory: 19K");
  // Clear: the pixels stay, the size shrinks.
  d = RunDialog({bitmap}, "check 216 0\nselect 215 1\nclick 2");
  EXPECT_EQ(Control(d, 237).text, "50");
  EXPECT_EQ(Control(d, 235).text, "25");
  EXPECT_EQ(Control(d, 166).text, "Bitmap Memory: 4K");
  // One bit per pixel: under a kilobyte.
  d = RunDialog({bitmap}, "select 213 0\nclick 2");
  EXPECT_EQ(Control(d, 166).text, "Bitmap Memory: <1K");
}

TEST_F(ShapinfoTest, InformationLine) {
  std::vector<ObjectNumber> inner = MakeRects({LTRB(0, 0, 5, 5), LTRB(6, 0, 9, 5), LTRB(10, 0, 15, 5)});
  const ObjectNumber sub = MakeGroup(inner);
  std::vector<ObjectNumber> outer = MakeRects({LTRB(0, 10, 5, 15), LTRB(6, 10, 9, 15), LTRB(10, 10, 15, 15)});
  outer.push_back(sub);
  const ObjectNumber group = MakeGroup(outer);
  dxwin::DialogRecord d = RunDialog({group}, "click 2");
  EXPECT_EQ(Control(d, 166).text, "Objects in Group: 7");

  // A long polygon is measured only when the line is clicked.
  std::vector<LongPt> pts;
  for (int i = 0; i < 12; ++i) pts.push_back(XY(100 + 10 * (i % 2), 10 * i));
  const ObjectNumber poly = MakePolygon(pts);
  ASSERT_GE(+host_->Header(poly)->kindLong, 100);
  d = RunDialog({poly}, "click 2");
  EXPECT_EQ(Control(d, 166).text, "Area: (Calculate)     Perimeter: (Calculate)");
  d = RunDialog({poly}, "click 166\nclick 2");
  EXPECT_EQ(Control(d, 166).text.rfind("Area: ", 0), 0u) << Control(d, 166).text;
  EXPECT_NE(Control(d, 166).text.find("Perimeter: "), std::string::npos);
  EXPECT_EQ(Control(d, 166).text.find("Calculate"), std::string::npos);

  const ObjectNumber rect = MakeRect(LTRB(10, 10, 110, 60));
  d = RunDialog({rect}, "click 2");
  EXPECT_EQ(Control(d, 166).text, "Area: 5000 sq pt     Perimeter: 300 pt");
}

// The type pop-up: a rectangle is offered the shapes it can become and no other; a withheld type
// is drawn grey and a pick of it refused.
TEST_F(ShapinfoTest, TypePopupOffersAndRefuses) {
  const ObjectNumber rect = MakeRect(LTRB(10, 10, 110, 60));
  dxwin::DialogRecord d = RunDialog({rect}, "click 211\nmenu 1\nclick 1");
  EXPECT_EQ(d.result, 1);
  EXPECT_FALSE(dxwin::Shown().beeps.empty());
  EXPECT_EQ(host_->Header(rect)->kind, OBJ_RECT);
  const dxwin::Picture p = hostapp::LastTypePopupPicture(*host_);
  std::string error;
  ASSERT_TRUE(dxwin::WritePng(p, PictureDir() + "/ShapinfoTest.TypePopup-rect.png", &error)) << error;
  // Cell t sits at ((t-1) % 7 * 24, (t-1) / 7 * 16): count the black and the grey ink of each.
  auto inks = [&](int t, bool black) {
    int n = 0;
    const int x0 = (t - 1) % 7 * 24, y0 = (t - 1) / 7 * 16;
    for (int y = y0; y < y0 + 16; ++y) {
      for (int x = x0; x < x0 + 24; ++x) {
        const uint32_t c = p.At(x, y) & 0xFFFFFF;
        if (black ? c == 0 : (c != 0 && c != 0xFFFFFF)) ++n;
      }
    }
    return n;
  };
  const bool offered[15] = {false, false, false, true, true, true, false, true, true, true, true, true, false, false, false};
  for (int t = 1; t <= 14; ++t) {
    SCOPED_TRACE("type " + std::to_string(t));
    EXPECT_EQ(inks(t, true) > 0, offered[t]);
    EXPECT_EQ(inks(t, false) > 0, !offered[t]);
  }
  // Offered types are taken: the rectangle becomes an oval.
  RunDialog({rect}, "click 211\nmenu 5\nclick 1");
  EXPECT_EQ(host_->Header(rect)->kind, OBJ_OVAL);
  // The dialog procedure answers its mask; flowing text would offer text only.
  EXPECT_TRUE(Offers(kFlowingTextMask, kTypeText));
  for (int t = 2; t <= 14; ++t) EXPECT_FALSE(Offers(kFlowingTextMask, t));
}

TEST_F(ShapinfoTest, DialogPictures) {
  const ObjectNumber rect = MakeRect(LTRB(10, 10, 110, 60));
  dxwin::DialogRecord d = RunDialog({rect}, "click 2");
  std::string error;
  ASSERT_TRUE(dxwin::WritePng(d.picture, PictureDir() + "/ShapinfoTest.Dialog-rect.png", &error)) << error;
  const ObjectNumber bitmap = MakeBitmap(LTRB(0, 0, 100, 50), 100, 50, 8);
  d = RunDialog({bitmap}, "click 211\nmenu none\nclick 2");
  ASSERT_TRUE(dxwin::WritePng(d.picture, PictureDir() + "/ShapinfoTest.Dialog-bitmap.png", &error)) << error;
  ASSERT_TRUE(dxwin::WritePng(hostapp::LastTypePopupPicture(*host_), PictureDir() + "/ShapinfoTest.TypePopup-bitmap.png", &error))
      << error;
}

// The records the host received: the loaded one unmarked, the edited one marked, and the
// change made of what differs.
TEST_F(ShapinfoTest, ChangeThroughTheHost) {
  const ObjectNumber rect = MakeRect(LTRB(10, 10, 110, 60));
  RunDialog({rect}, "click 211\nmenu 4\ntype 241 \"12\"\ntype 243 \"8\"\nclick 221\nmenu 3\nclick 1");
  const hostapp::CreationRecords rec = hostapp::LastCreationRecords(*host_);
  EXPECT_EQ(+rec.loaded.edited, 0);
  EXPECT_EQ(+rec.edited.edited, 1);
  EXPECT_EQ(+rec.loaded.code, kCreateRect);
  EXPECT_EQ(+rec.edited.code, kCreateRoundRect);
  EXPECT_EQ(+rec.edited.cornerH, F(12));
  EXPECT_EQ(+rec.edited.cornerV, F(8));
  const ObjectHeader& h = *host_->Header(rect);
  EXPECT_EQ(h.kind, OBJ_ROUND_RECT);
  EXPECT_EQ(h.param1, 12);
  EXPECT_EQ(h.param2, 8);
  EXPECT_EQ(h.foreColor[0], 65535);
  EXPECT_EQ(h.foreColor[1], 0);
  ExpectSoundDocument();
  // One undo step: everything back.
  UndoLast();
  EXPECT_EQ(host_->Header(rect)->kind, OBJ_RECT);
  EXPECT_EQ(host_->Header(rect)->foreColor[0], 0);
}

// At zoom 2, scrolled: an oval becomes a closed polygon, a typed top and left move a rectangle,
// and two selected objects are mapped onto new bounds and brought back by undo.
TEST_F(ShapinfoTest, ScriptAtAView) {
  const std::string out = Run(
      "view 2 30 20\n"
      "create oval 40 40 120 100\n"
      "create rect 140 40 200 80\n"
      "pick 3\n"
      "click 211\nmenu 7\nclick 1\n"
      "choose \"Object Specs...\"\n"
      "pick 4\n"
      "type 231 \"60\"\ntype 233 \"150\"\nclick 1\n"
      "choose \"Object Specs...\"\n"
      "dump\n");
  EXPECT_NE(out.find("#3 polygon"), std::string::npos) << out;
  EXPECT_NE(out.find("#4 rect bounds 60,150,100,210"), std::string::npos) << out;
  const std::vector<LongPt> pts = PathPoints(3);
  ASSERT_GE(pts.size(), 4u);
  EXPECT_EQ(dxtest::Text(pts.front()), dxtest::Text(pts.back()));  // closed
  dxtest::Image img = Render(480, 360);
  // The rectangle's new left edge at x 150 is at window x (150 - 30) * 2 = 240; it was at 220.
  EXPECT_TRUE(img.InkIn(239, 90, 242, 170));
  EXPECT_FALSE(img.InkIn(216, 90, 224, 170));
  // Both selected: a new top maps both; undo brings them back.
  const std::string before = DrawingBytes();
  const std::string mapped = Run("pick 3 4\ntype 231 \"20\"\nclick 1\nchoose \"Object Specs...\"\ndump\n");
  // The selection's top goes from 40 to 20: the polygon from 40 to 20, the rectangle from 60 to 40.
  EXPECT_NE(mapped.find("#3 polygon bounds 20,40,80,120"), std::string::npos) << mapped;
  EXPECT_NE(mapped.find("#4 rect bounds 40,150,80,210"), std::string::npos) << mapped;
  Render(480, 360, "mapped");
  ExpectSoundDocument();
  UndoLast();
  EXPECT_EQ(DrawingBytes(), before);
}

TEST_F(ShapinfoTest, AllocationFailuresLeaveTheDrawingSound) {
  const ObjectNumber oval = MakeOval(LTRB(10, 10, 110, 60));
  for (int k = 1; k < 12; ++k) {
    SCOPED_TRACE("failure " + std::to_string(k));
    ExpectHostFailures();
    host_->FailAllocation(k);
    RunDialog({oval}, "click 211\nmenu 9\nclick 1");
    host_->FailAllocation(0);
    ExpectSoundDocument();
  }
}

// Every failure kind at every position of a change of type: a type whose data cannot be stored
// leaves the object of its old type with its old corners, and the host tells the user.
TEST_F(ShapinfoTest, NoFailureHalfChangesTheType) {
  const std::string two = "view 1.5 10 10\ncreate rect 40 40 120 90\ncreate oval 140 40 220 100\n";
  SweepFailures({
      {"rounded rectangle", two + "pick 3\n",
       "click 211\nmenu 4\ntype 241 \"12\"\ntype 243 \"8\"\nclick 221\nmenu 3\nclick 1\nchoose \"Object Specs...\"\n"},
      {"closed polygon", two + "pick 4\n", "click 211\nmenu 7\ntype 231 \"110\"\nclick 1\nchoose \"Object Specs...\"\n"},
  });
}

}  // namespace
}  // namespace shapinfo
