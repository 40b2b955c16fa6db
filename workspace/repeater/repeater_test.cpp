// The duplication tool on the real host: its steps from copy to copy, the dialog under a scripted
// user, the runs by length and along a drawn line, growth and rotation, groups of the selection,
// the one undo step, the connector tool's plain lines, failures, and a dxhost session.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialog_testing.h"
#include "dxwin/script.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/edittools.h"
#include "hostapp/failures.h"
#include "hostapp/testing/kit.h"
#include "hostapp/testing/sweep.h"
#include "hostapp/undo.h"
#include "repeat_settings.h"
#include "windows.h"

namespace repeater {
namespace {

using dxtest::LTRB;
using dxtest::U;

constexpr int kOk = 3001;

TEST(RepeatSteps, PaletteAndFillSequences) {
  // Palette 250 to 3: 250..255, 0..3, then 250 again.
  std::vector<int> seen;
  int16_t i = 250;
  for (int n = 0; n < 11; ++n, i = NextPaletteIndex(i, 250, 3)) seen.push_back(i);
  EXPECT_EQ(seen, (std::vector<int>{250, 251, 252, 253, 254, 255, 0, 1, 2, 3, 250}));
  // Fill from 38 to 42: 40 is left out, and after the end the start comes back; 119 wraps past 0.
  seen.clear();
  int16_t p = 38;
  for (int n = 0; n < 6; ++n, p = NextFillPattern(p, 38, 42)) seen.push_back(p);
  EXPECT_EQ(seen, (std::vector<int>{38, 39, 41, 42, 38, 39}));
  EXPECT_EQ(NextFillPattern(119, 0, 200), 1);
  EXPECT_EQ(NextFillPattern(79, 0, 200), 81);
}

TEST(RepeatSteps, AnglesMovesAndChannels) {
  struct Case {
    int16_t angle;
    int32_t j;
    bool counter, sense;
    int16_t want;
  } cases[] = {
      {30, 1, false, false, 330}, {30, 3, false, false, 270}, {30, 1, false, true, 30},
      {30, 1, true, false, 30},   {30, 1, true, true, 330},   {359, 10000, false, false, 280},
  };
  for (const Case& c : cases) EXPECT_EQ(CopyAngle(c.angle, c.j, c.counter, c.sense), c.want) << c.angle << " x " << c.j;
  // 10,000 copies of 10.0 units leave the 32-bit range: held at its edge, not wrapped.
  EXPECT_EQ(CopyMove(10000, U(10), 0), INT32_MAX);
  EXPECT_EQ(CopyMove(-10000, U(10), 0), INT32_MIN);
  EXPECT_EQ(CopyMove(3, U(10), U(1)), U(31));
  EXPECT_EQ(ChannelStep(0, 65535, 5), 16383);
  EXPECT_EQ(ChannelStep(65535, 0, 5), -16383);
  EXPECT_EQ(ChannelStep(0, 65535, 1), 0);
}

class RepeaterTest : public dxtest::ToolKit<FourCC("DupM")> {
 protected:
  uint8_t* Doc() { return host_->Document(); }
  DuplicationSettings& Stored() {
    auto* s = static_cast<DuplicationSettings*>(GlobalLock(static_cast<HGLOBAL>(ToolData(tool_))));
    GlobalUnlock(static_cast<HGLOBAL>(ToolData(tool_)));
    return *s;
  }
  // The run the host asks for, with the stored settings changed by `edit` first.
  void RunWith(const std::function<void(DuplicationSettings&)>& edit, const LongRect* line = nullptr) {
    edit(Stored());
    Send(tool_, TM_RUN_DUPLICATION, reinterpret_cast<intptr_t>(line));
  }
  dxwin::DialogRecord RunDialog(const std::string& actions) {
    dxwin::ClearShown();
    QueueUser(actions);
    return dxws::testing::ChooseAndRecord(*host_, "Duplication...");
  }
  // Entries of the document's colour table made distinct, so a colour names its index.
  void DistinctColorTable() {
    const HostHandle table = DocGet<HostHandle>(Doc(), doc::kColorTable);
    auto* rgb = static_cast<uint16_t*>(GlobalLock(static_cast<HGLOBAL>(table)));
    ASSERT_NE(rgb, nullptr);
    for (int i = 0; i < 256; ++i) {
      rgb[3 * i] = static_cast<uint16_t>(i * 256);
      rgb[3 * i + 1] = static_cast<uint16_t>(65535 - i * 256);
      rgb[3 * i + 2] = static_cast<uint16_t>(1000 + i);
    }
    GlobalUnlock(static_cast<HGLOBAL>(table));
  }
  static LongPt Centre(const LongRect& r) {
    return LongPt{static_cast<Fixed>((int64_t{r.top} + r.bottom) / 2), static_cast<Fixed>((int64_t{r.left} + r.right) / 2)};
  }
  std::vector<ObjectNumber> Copies() { return host_->Selection(); }
};

TEST_F(RepeaterTest, DescriptorMenuAndDefaults) {
  ExpectDescriptor(tool_, 0, 0x10440200, 0x0000000A);
  const DuplicationSettings& s = Stored();
  EXPECT_EQ(s.copies, 5);
  EXPECT_EQ(s.offsetKind, kByLength);
  EXPECT_EQ(s.hOffset, U(10));
  EXPECT_EQ(s.rotateCentre, 2);
  EXPECT_EQ(s.fillEndPercent, 100);
  EXPECT_EQ(s.foreStep, kByPalette);
  // Nothing selected: the item is greyed.
  std::string error;
  EXPECT_FALSE(host_->ChooseMenuCommand("Duplication...", &error));
  // No settings: the command answers -1 and shows nothing.
  const uint32_t kept = host_->Params(tool_)->toolData;
  host_->Params(tool_)->toolData = 0;
  EXPECT_EQ(Send(tool_, TM_MENU_COMMAND, 0, 0), -1);
  host_->Params(tool_)->toolData = kept;
}

// By Length from the dialog: copy j lies j steps from the source, the copies are the selection,
// and Undo takes them all back in one step (the source selected again), a second Undo redoes.
TEST_F(RepeaterTest, ByLengthAndOneUndoStep) {
  const ObjectNumber source = MakeRect(LTRB(100, 100, 140, 120));
  Pick({source});
  const std::string before = DrawingBytes();
  RunDialog("type 3011 \"4\"\ntype 3025 \"12\"\nclick 3026\nclick 3001");
  const std::vector<ObjectNumber> copies = Copies();
  ASSERT_EQ(copies.size(), 4u);
  for (size_t j = 1; j <= copies.size(); ++j) {
    // Right by 12 and up by 10 (the up arrow was chosen) per copy.
    const Fixed dh = U(12) * static_cast<Fixed>(j), dv = -U(10) * static_cast<Fixed>(j);
    EXPECT_EQ(host_->Bounds(copies[j - 1]), (LongRect{U(100) + dv, U(100) + dh, U(120) + dv, U(140) + dh})) << j;
  }
  EXPECT_EQ(Stored().copies, 4);
  EXPECT_EQ(Stored().vDirection, 0);
  const std::string after = DrawingBytes();
  UndoLast();
  EXPECT_EQ(DrawingBytes(), before);
  EXPECT_EQ(host_->Selection(), std::vector<ObjectNumber>{source});
  UndoLast();
  EXPECT_EQ(DrawingBytes(), after);
  EXPECT_EQ(host_->Selection().size(), 4u);
  ExpectSoundDocument();
}

// The colour and pattern steps of a run the host asks for, one row per setting.
TEST_F(RepeaterTest, ColourAndPatternSequences) {
  DistinctColorTable();
  struct Row {
    const char* name;
    std::function<void(DuplicationSettings&)> edit;
    std::function<std::vector<int>(ObjectNumber)> read;
    std::vector<int> want;
  };
  auto foreIndex = [&](ObjectNumber n) { return std::vector<int>{host_->Header(n)->foreColor[0] / 256}; };
  auto fill = [&](ObjectNumber n) { return std::vector<int>{host_->Header(n)->fillPattern}; };
  auto red = [&](ObjectNumber n) { return std::vector<int>{host_->Header(n)->backColor[0]}; };
  const Row rows[] = {
      {"fore by palette 250 to 3",
       [](DuplicationSettings& s) {
         s.copies = 11, s.foreOn = 1, s.foreStep = kByPalette, s.foreStartIndex = 250, s.foreEndIndex = 3;
       },
       foreIndex, {250, 251, 252, 253, 254, 255, 0, 1, 2, 3, 250}},
      {"fill by palette from 38",
       [](DuplicationSettings& s) { s.copies = 6, s.fillOn = 1, s.fillStep = kFillByPalette, s.fillStart = 38, s.fillEnd = 42; },
       fill, {38, 39, 41, 42, 38, 39}},
      {"fill by grey 0 to 100",
       [](DuplicationSettings& s) {
         s.copies = 11, s.fillOn = 1, s.fillStep = kByGrayScale, s.fillStartPercent = 0, s.fillEndPercent = 100;
       },
       fill, {154, 164, 174, 184, 194, 204, 214, 224, 234, 244, 254}},
      {"back by gradient black to red",
       [](DuplicationSettings& s) {
         s.copies = 5, s.backOn = 1, s.backStep = kByGradient;
         s.backStart.red = s.backStart.green = s.backStart.blue = 0;
         s.backEnd = s.backStart;
         s.backEnd.red = 65535;
       },
       red, {0, 16383, 32766, 49149, 65532}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(host_->NewDocument());
    DistinctColorTable();
    Pick({MakeRect(LTRB(10, 10, 30, 30))});
    Stored() = DefaultSettings(Stored().foreStart);
    RunWith(row.edit);
    std::vector<int> got;
    for (ObjectNumber n : Copies()) got.push_back(row.read(n)[0]);
    EXPECT_EQ(got, row.want);
  }
}

// A text's fore colour is its runs': the text is drawn in the copy's colour.
TEST_F(RepeaterTest, TextForeColourGoesThroughItsRuns) {
  const ObjectNumber text = MakeText(LTRB(20, 20, 200, 60), "WWWW");
  Pick({text});
  RunWith([](DuplicationSettings& s) {
    s.copies = 1, s.foreOn = 1, s.foreStep = kConstant, s.vOffset = U(60), s.hOffset = 0;
    s.foreStart.red = 65535, s.foreStart.green = 0, s.foreStart.blue = 0;
  });
  ASSERT_EQ(Copies().size(), 1u);
  const dxtest::Image image = Render(240, 160);
  int reds = 0, blacks = 0;
  for (int y = 70; y < 130; ++y) {
    for (int x = 15; x < 210; ++x) {
      const uint32_t c = image.Rgb(x, y);
      reds += (c >> 16) > 0xC0 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40;
      blacks += c == 0;
    }
  }
  EXPECT_GT(reds, 20) << image.path;
  EXPECT_EQ(blacks, 0) << image.path;
}

// To A Line: OK asks the host for a line (+204 = -99), the drawn line spreads the copies'
// centres from its start to its end; with one copy it lands on the start; Escape runs nothing.
TEST_F(RepeaterTest, AlongTheDrawnLine) {
  const ObjectNumber source = MakeRect(LTRB(10, 10, 30, 20));
  Pick({source});
  RunDialog("type 3011 \"5\"\nselect 3021 1\nclick 3001");
  EXPECT_EQ(DocGet<int16_t>(Doc(), doc::kLineRequest), -99);
  EXPECT_TRUE(Copies() == std::vector<ObjectNumber>{source});
  Run("draw 100 200 300 400\n");
  EXPECT_EQ(DocGet<int16_t>(Doc(), doc::kLineRequest), 0);
  const std::vector<ObjectNumber> copies = Copies();
  ASSERT_EQ(copies.size(), 5u);
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(Centre(host_->Bounds(copies[static_cast<size_t>(j)])), (LongPt{U(200 + 50 * j), U(100 + 50 * j)})) << j;
  }
  // One copy: on the line's start.
  Pick({source});
  RunDialog("type 3011 \"1\"\nclick 3001");
  Run("draw 60 70 90 95\n");
  ASSERT_EQ(Copies().size(), 1u);
  EXPECT_EQ(Centre(host_->Bounds(Copies()[0])), (LongPt{U(70), U(60)}));
  // Escape instead of the line, and a script that gives none: nothing runs, the request ends.
  for (const char* instead : {"key ESC\n", "echo nothing\n"}) {
    Pick({source});
    const size_t objects = host_->ObjectCount();
    RunDialog("click 3001");
    Run(instead);
    if (std::string(instead) != "key ESC\n") Run("echo still nothing\n");
    EXPECT_EQ(DocGet<int16_t>(Doc(), doc::kLineRequest), 0) << instead;
    EXPECT_EQ(host_->ObjectCount(), objects) << instead;
  }
}

// Reduce By Length by more than half the size: copies that would turn inside out are left out,
// the later ones... are inverted too; a line keeps all its copies. Enlarging grows copy j by j steps.
TEST_F(RepeaterTest, GrowthPerCopy) {
  const ObjectNumber source = MakeRect(LTRB(0, 0, 40, 20));
  Pick({source});
  RunWith([](DuplicationSettings& s) { s.copies = 3, s.hGrowLength = U(15), s.vGrowLength = U(5); });
  std::vector<LongRect> got = BoundsOf(Copies());
  ASSERT_EQ(got.size(), 3u);
  for (int j = 1; j <= 3; ++j) {
    const LongRect& r = got[static_cast<size_t>(j - 1)];
    EXPECT_EQ(r.right - r.left, U(40 + 15 * j)) << j;
    EXPECT_EQ(r.bottom - r.top, U(20 + 5 * j)) << j;
  }
  // Width 40 reduced by 25 a copy: copy 1 (15 wide) is made, copies 2 and 3 would invert.
  Pick({source});
  RunWith([](DuplicationSettings& s) { s.copies = 3, s.hGrowLength = -U(25), s.vGrowLength = 0; });
  ASSERT_EQ(Copies().size(), 1u);
  EXPECT_EQ(host_->Bounds(Copies()[0]).right - host_->Bounds(Copies()[0]).left, U(15));
  // By percentage: 50 % of the width a copy.
  Pick({source});
  RunWith([](DuplicationSettings& s) {
    s.copies = 2, s.resizeKind = kResizeByPercentage, s.hGrowPercent = U(50), s.vGrowPercent = 0;
  });
  got = BoundsOf(Copies());
  ASSERT_EQ(got.size(), 2u);
  // A hundredth of the width is a Fixed number (0.4 is 26214 / 65536): the growth is that times 50.
  EXPECT_NEAR(got[0].right - got[0].left, U(60), 64);
  EXPECT_NEAR(got[1].right - got[1].left, U(80), 128);
}

// The copies skipped are only those that would invert: with a growing step they come back later.
TEST_F(RepeaterTest, InvertedCopiesSkippedLaterOnesKept) {
  // Along a line k runs from 0: copy 1 keeps the size, copy 2 is 10 - 12 < 0 wide (left out).
  const ObjectNumber source = MakeRect(LTRB(0, 0, 10, 10));
  Pick({source});
  const LongRect line{U(100), U(100), U(100), U(200)};
  RunWith([](DuplicationSettings& s) { s.copies = 3, s.offsetKind = kToALine, s.hGrowLength = -U(12); }, &line);
  ASSERT_EQ(Copies().size(), 1u);
  // A line is never left out.
  const ObjectNumber l = MakeLine(LongPt{U(0), U(0)}, LongPt{U(0), U(10)});
  Pick({l});
  RunWith([](DuplicationSettings& s) { s.copies = 3, s.offsetKind = kByLength, s.hGrowLength = -U(12), s.vGrowLength = 0; });
  EXPECT_EQ(Copies().size(), 3u);
}

// 30 degrees clockwise over three copies: 330, 300, 270, each about its own chosen point; with
// the document's sense word set the signs flip.
TEST_F(RepeaterTest, RotationAnglesAndCentres) {
  const ObjectNumber source = MakeRect(LTRB(0, 0, 40, 20));
  for (int sense : {0, 1}) {
    SCOPED_TRACE(sense);
    DocSet<int16_t>(Doc(), doc::kRotationSense, static_cast<int16_t>(sense));
    hostapp::ClearEditToolsRecord(*host_);
    Pick({source});
    RunWith([](DuplicationSettings& s) { s.copies = 3, s.rotateAngle = 30, s.rotateDirection = 0, s.rotateCentre = 0; });
    const std::vector<hostapp::RotationCall> calls = hostapp::RotationCalls(*host_);
    ASSERT_EQ(calls.size(), 3u);
    const int want[2][3] = {{330, 300, 270}, {30, 60, 90}};
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(calls[static_cast<size_t>(j)].degrees, want[sense][j]);
      // Top left of copy j + 1 (moved 10, 10 a copy) before it turned, the middle of the 10 x 10 box.
      EXPECT_EQ(calls[static_cast<size_t>(j)].centre, (LongPt{U(10 * (j + 1)), U(10 * (j + 1))}));
      EXPECT_TRUE(calls[static_cast<size_t>(j)].hasRect);
    }
  }
}

// Several objects: each copy is a group of copies of them, the temporary group is gone and the
// drawing holds the sources and the copies only.
TEST_F(RepeaterTest, SeveralObjectsGiveGroupCopies) {
  const std::vector<ObjectNumber> sources = MakeRects({LTRB(0, 0, 10, 10), LTRB(20, 0, 30, 10), LTRB(40, 0, 50, 10)});
  Pick(sources);
  const size_t objects = host_->ObjectCount();
  RunWith([](DuplicationSettings& s) { s.copies = 2; });
  const std::vector<ObjectNumber> copies = Copies();
  ASSERT_EQ(copies.size(), 2u);
  for (ObjectNumber c : copies) {
    EXPECT_EQ(host_->Header(c)->kind, OBJ_GROUP);
    EXPECT_EQ(host_->Bounds(c).right - host_->Bounds(c).left, U(50));
  }
  EXPECT_EQ(host_->ObjectCount(), objects + 2 * 4);  // two groups of three
  EXPECT_EQ(host_->LayerObjects().size(), 5u);
  for (ObjectNumber n : sources) EXPECT_EQ(host_->Header(n)->parent, 0);
  ExpectSoundDocument();
  UndoLast();
  EXPECT_EQ(host_->Selection(), sources);
  ExpectSoundDocument();
}

// A duplicate that fails at copy 4: copies 1 to 3 stay, the undo group closes and Undo takes
// exactly those.
TEST_F(RepeaterTest, FailureAtTheFourthCopy) {
  bool found = false;
  for (int k = 1; k < 60 && !found; ++k) {
    ASSERT_TRUE(host_->NewDocument());
    const ObjectNumber source = MakeRect(LTRB(0, 0, 10, 10));
    Pick({source});
    const std::string before = DrawingBytes();
    host_->FailAllocation(k);
    RunWith([](DuplicationSettings& s) { s.copies = 6; });
    host_->FailAllocation(0);
    if (Copies().size() != 3) continue;
    found = true;
    EXPECT_EQ(host_->LayerObjects().size(), 4u);
    ASSERT_FALSE(hostapp::MemoryAlerts(*host_).empty());
    EXPECT_EQ(hostapp::MemoryAlerts(*host_).back(), "Not enough memory to make every copy: 3 were made, and Undo takes them back.");
    ExpectSoundDocument();
    UndoLast();
    EXPECT_EQ(DrawingBytes(), before);
    EXPECT_EQ(host_->Selection(), std::vector<ObjectNumber>{source});
  }
  EXPECT_TRUE(found);
}

// The connector tool hears of the source first: a connector selected comes out as plain lines.
TEST_F(RepeaterTest, ConnectorCopiesArePlainLines) {
  const int link = ToolIndex("OLnk");
  const ObjectNumber connector = DragWith(link, LTRB(20, 20, 120, 80));
  ASSERT_EQ(host_->Header(connector)->kind, OBJ_TOOL);
  Pick({connector});
  RunWith([](DuplicationSettings& s) { s.copies = 2; });
  const std::vector<ObjectNumber> copies = Copies();
  ASSERT_EQ(copies.size(), 2u);
  for (ObjectNumber c : copies) EXPECT_EQ(host_->Header(c)->kind, OBJ_LINE) << c;
}

// 10,000 copies of 10.0 units: the last copies stop at the coordinate limit, none wraps back.
TEST_F(RepeaterTest, ManyCopiesStopAtTheLimit) {
  Pick({MakeRect(LTRB(0, 0, 10, 10))});
  RunWith([](DuplicationSettings& s) { s.copies = 10000; });
  const std::vector<ObjectNumber> copies = Copies();
  ASSERT_EQ(copies.size(), 10000u);
  Fixed last = 0;
  for (ObjectNumber c : copies) {
    const Fixed left = host_->Bounds(c).left;
    ASSERT_GE(left, last);
    last = left;
  }
  EXPECT_EQ(host_->Bounds(copies.back()).right, INT32_MAX);
}

// The dialog: its pictures, the unit text, the show and hide rules; after `document` it reads
// and writes the new record.
TEST_F(RepeaterTest, DialogPicturesAndRules) {
  ASSERT_TRUE(host_->NewDocument());
  uint8_t* doc = Doc();
  // A unit name longer than the text's buffer: only what fits is taken.
  doc[doc::kUnitName] = 255;
  std::memset(doc + doc::kUnitName + 1, 'm', 60);
  Pick({MakeRect(LTRB(0, 0, 10, 10))});
  dxwin::DialogRecord d = RunDialog("select 3041 1\ncheck 3080 1\nselect 3081 2\nclick 3002");
  const std::string png = PictureDir() + "/RepeaterTest.DialogPicturesAndRules-dialog.png";
  Run("shown " + png + "\n");
  EXPECT_EQ(d.caption, "Duplication Specifications");
  EXPECT_EQ(dxws::testing::Control(d, 3012).text.size(), 50u);
  EXPECT_EQ(dxws::testing::Control(d, 3012).text.rfind("(", 0), 0u);
  for (int id : {3043, 3046, 3086, 3087, 3088, 3089}) EXPECT_TRUE(dxws::testing::Control(d, id).visible) << id;
  for (int id : {3083, 3085}) EXPECT_FALSE(dxws::testing::Control(d, id).visible) << id;
  for (int id : {3093, 3094, 3101, 3105}) EXPECT_FALSE(dxws::testing::Control(d, id).enabled) << id;
  EXPECT_FALSE(dxws::testing::Control(d, 3064).enabled);  // Fore Color is off
  // Cancel keeps the settings.
  EXPECT_EQ(Stored().resizeKind, kResizeByLength);
  const dxtest::Image picture = dxtest::LoadPng(png);
  EXPECT_GT(picture.Ink(), 1000) << png;
  // The defaults: By Length hides the "%" statics, the pattern pop-ups are shown; an angle
  // enables the rotation's buttons; To A Line disables the directions.
  d = RunDialog("type 3091 \"15\"\nselect 3021 1\ncheck 3061 1\nclick 3002");
  for (int id : {3043, 3046, 3086, 3088}) EXPECT_FALSE(dxws::testing::Control(d, id).visible) << id;
  EXPECT_TRUE(dxws::testing::Control(d, 3083).visible);
  for (int id : {3093, 3101, 3105}) EXPECT_TRUE(dxws::testing::Control(d, id).enabled) << id;
  for (int id : {3022, 3027, 3025}) EXPECT_FALSE(dxws::testing::Control(d, id).enabled) << id;
  EXPECT_TRUE(dxws::testing::Control(d, 3064).enabled);
  EXPECT_TRUE(dxws::testing::Control(d, 3066).enabled);  // By Palette is not Constant
}

// The user's session at zoom 2, scrolled: three copies stepped in fill, drawn where they lie.
TEST_F(RepeaterTest, ScriptAtAZoomedScrolledView) {
  Run("view 2 20 10\n"
      "create rect 30 20 60 40\n"
      "pick all\n"
      "type 3011 \"3\"\n"
      "type 3025 \"25\"\n"
      "type 3029 \"15\"\n"
      "check 3080 1\n"
      "select 3081 2\n"
      "type 3086 \"20\"\n"
      "type 3087 \"80\"\n"
      "click 3001\n"
      "choose \"Duplication...\"\n");
  const std::vector<ObjectNumber> copies = Copies();
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(host_->Bounds(copies[2]), LTRB(105, 65, 135, 85));
  EXPECT_EQ(host_->Header(copies[0])->fillPattern, 174);
  EXPECT_EQ(host_->Header(copies[2])->fillPattern, 234);
  const dxtest::Image image = Render(320, 200);
  // The last copy at (105, 65) document units is at ((105 - 20) * 2, (65 - 10) * 2) pixels.
  EXPECT_GT(image.InkIn(168, 108, 232, 152), 200) << image.path;
  EXPECT_EQ(image.InkIn(174, 124, 226, 148), 0) << image.path;  // inside the last copy, in front
  EXPECT_EQ(image.InkIn(260, 160, 320, 200), 0) << image.path;
}

// One copy a run, so that every failure either stops the run before its copy (the selection as it
// was, the host's alert) or is passed; the copies a longer run keeps are the test above's.
TEST_F(RepeaterTest, NoFailureHalfDoesARun) {
  const std::string two = "create rect 10 10 40 30\ncreate oval 50 10 80 30\npick all\n";
  const std::string one = "create rect 10 10 40 30\npick all\n";
  SweepFailures({
      {"group copy", two, "type 3011 \"1\"\ncheck 3080 1\ncheck 3061 1\nclick 3001\nchoose \"Duplication...\"\n"},
      {"grown and turned", one,
       "type 3011 \"1\"\ntype 3091 \"45\"\ntype 3044 \"5\"\nclick 3001\nchoose \"Duplication...\"\n"},
      {"undo", two + "type 3011 \"1\"\nclick 3001\nchoose \"Duplication...\"\n", "undo\n"},
  });
}

}  // namespace
}  // namespace repeater
