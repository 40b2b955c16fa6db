// Imported text: the text tokens of a stream, through the test filters, as host text objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bridge_kit.h"
#include "host/object.h"
#include "host/text.h"
#include "host/values.h"
#include "hostapp/edittools.h"
#include "hostapp/text.h"
#include "receiver.h"

namespace {

using namespace bridgekit;

// A block-form 347 (word count, then the characters; any bytes, line breaks included).
std::string CharsLine(const std::string& chars) {
  std::string line = "struct 347 " + Hex(static_cast<uint16_t>(chars.size()));
  for (unsigned char c : chars) line += Hex(c);
  return line + "\n";
}

// A variable-form 347.
std::string VarCharsLine(const std::string& chars) {
  std::string hex;
  for (unsigned char c : chars) hex += Hex(c);
  const std::string n = std::to_string(chars.size());
  return "var 347 " + n + " " + n + " " + n + " " + hex + "\n";
}

std::string NameLine(const std::string& name) { return "text 263 \"" + name + "\"\n"; }
std::string SizeLine(double points) { return "dword 294 " + std::to_string(std::lround(points * 65536)) + "\n"; }
std::string TransformLine(QxmTransform t) { return "struct 334 " + Hex(t) + "\n"; }
std::string BoundsLine(int l, int t, int r, int b) {
  return "struct 335 " + Hex(QxmRect{l * kUnit, t * kUnit, r * kUnit, b * kUnit}) + "\n";
}
constexpr char kEnd[] = "nodata 257\n";
// The stream around some groups.
std::string Stream(const std::string& body) { return GroupLine(QXM_GROUP_STREAM) + body + kEnd; }
std::string TextGroup(const std::string& body) { return GroupLine(QXM_GROUP_TEXT) + body + kEnd; }

// A transform that turns the x axis by `degrees` counter-clockwise on the screen (y grows down).
QxmTransform Turn(double degrees) {
  const double r = degrees * M_PI / 180;
  auto f = [](double v) { return static_cast<Fixed>(std::lround(v * 65536)); };
  return QxmTransform{1, f(std::cos(r)), f(-std::sin(r)), f(std::sin(r)), f(std::cos(r)), 0, 0};
}

class ImportedTextTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    AddFilter("qxtest.FLT", "qxtest.FLT");
    AddFilter("qxdrwnm.FLT", "qxdrwnm.FLT");
    SetToolDir(filters_);
    Start();
  }
  // Imports the stream into a new document; the text objects it made, in number order.
  std::vector<ObjectNumber> ImportTexts(const std::string& body, const std::string& ext = ".qts") {
    EXPECT_TRUE(host_->NewDocument());
    EXPECT_EQ(Import(Script("text" + ext, body)), IO_DONE) << MessageTextsJoined();
    return Texts();
  }
  std::vector<ObjectNumber> Texts() {
    std::vector<ObjectNumber> out;
    for (ObjectNumber n = 3; n < 400; ++n) {
      if (host_->Exists(n) && host_->Header(n)->kind == OBJ_TEXT) out.push_back(n);
    }
    return out;
  }
  std::string MessageTextsJoined() {
    std::string all;
    for (const std::string& m : MessageTexts()) all += m + "\n";
    return all;
  }
  TextAttributeRecord FirstRun(ObjectNumber t) {
    const std::vector<hostapp::TextRunInfo> runs = hostapp::TextRuns(*host_, t);
    EXPECT_FALSE(runs.empty());
    return runs.empty() ? TextAttributeRecord{} : runs.front().attributes;
  }
  int16_t Value(int selector) { return static_cast<int16_t>(host_->GetValueInt(selector)); }
};

TEST_F(ImportedTextTest, SizesFollowTheTransformInForce) {
  struct Case {
    const char* what;
    std::string before;  // inside the stream, before the text group
    std::string inside;  // inside the text group, before the 294
    int size;
  } cases[] = {
      {"d = 2.0 doubles the size", "", TransformLine({1, kUnit, 0, 0, 2 * kUnit, 0, 0}), 24},
      {"no transform", "", "", 12},
      {"a transform whose group has ended scales nothing",
       GroupLine(QXM_GROUP_OBJECT) + TransformLine({1, kUnit, 0, 0, 2 * kUnit, 0, 0}) + RectLine(0, 0, 5, 5) + kEnd,
       "", 12},
      {"a move adds its b", "", TransformLine({2, 3 * kUnit, 4 * kUnit, 0, 0, 0, 0}), 16},
      {"a mirroring move keeps the unscaled size", "", TransformLine({2, -3 * kUnit, 4 * kUnit, 0, 0, 0, 0}), 12},
      {"mirrored on both axes: the size's magnitude", "", TransformLine({1, -kUnit, 0, 0, -kUnit, 0, 0}), 12},
      {"a turned text below its size is raised to it", "", TransformLine(Turn(45)), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto texts = ImportTexts(Stream(c.before + TextGroup(c.inside + SizeLine(12) + CharsLine("Ab"))));
    ASSERT_EQ(texts.size(), 1u) << host_->DumpObjects();
    EXPECT_EQ(+FirstRun(texts[0]).size, c.size);
  }
}

TEST_F(ImportedTextTest, FontsByNameAndByDefinition) {
  const int16_t courier = hostapp::TextFontNumber("Courier New"), times = hostapp::TextFontNumber("Times New Roman");
  ASSERT_GE(courier, 0);
  ASSERT_GE(times, 0);
  // A font definition, replayed in a text group by 293: its name sets the font, its 291 nothing.
  const std::string definition = GroupLine(QXM_GROUP_FONT, 0x1150) + NameLine("Courier New") +
                                 "struct 291 " + std::string(24, '7') + "\n" + kEnd;
  auto texts = ImportTexts(Stream(definition + TextGroup(SizeLine(10) + "dword 293 0x1150\n" + CharsLine("mono"))));
  ASSERT_EQ(texts.size(), 1u) << host_->DumpObjects();
  EXPECT_EQ(+FirstRun(texts[0]).font, courier);
  EXPECT_EQ(+FirstRun(texts[0]).size, 10);

  // A name in the text group itself; one outside any text group changes nothing.
  texts = ImportTexts(Stream(TextGroup(NameLine("Times New Roman") + CharsLine("serif")) + GroupLine(QXM_GROUP_OBJECT) +
                             NameLine("Courier New") + RectLine(0, 0, 5, 5) + kEnd + TextGroup(CharsLine("still serif"))));
  ASSERT_EQ(texts.size(), 2u) << host_->DumpObjects();
  EXPECT_EQ(+FirstRun(texts[0]).font, times);
  EXPECT_EQ(+FirstRun(texts[1]).font, times);
}

TEST_F(ImportedTextTest, LineBreakTokens) {
  struct Case {
    const char* what;
    std::string chars;  // the 347 lines of one text group
    std::string text;   // as `text show` prints it
  } cases[] = {
      {"CR and LF tokens are one break", CharsLine("one") + CharsLine("\r") + CharsLine("\n") + CharsLine("two"),
       "one\\ntwo"},
      {"a closing LF + 0 is one CR", CharsLine("end") + CharsLine(std::string("\n\0", 2)), "end\\n"},
      {"a leading LF is made a CR", CharsLine("a") + VarCharsLine("\nb"), "a\\nb"},
      {"a lone LF is a break", CharsLine("a") + CharsLine("\n") + CharsLine("b"), "a\\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto texts = ImportTexts(Stream(TextGroup(c.chars)));
    ASSERT_EQ(texts.size(), 1u) << host_->DumpObjects();
    EXPECT_EQ(hostapp::TextOf(*host_, texts[0]), [&] {
      std::string want;
      for (size_t i = 0; i < c.text.size(); ++i) {
        if (c.text.compare(i, 2, "\\n") == 0) {
          want += '\r';
          ++i;
        } else {
          want += c.text[i];
        }
      }
      return want;
    }());
  }
  // The carriage return that ends one import does not swallow the line feed that starts the next.
  ImportTexts(Stream(TextGroup(CharsLine("first") + CharsLine("\r"))));
  const auto texts = ImportTexts(Stream(TextGroup(CharsLine("\n") + CharsLine("x"))));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(hostapp::TextOf(*host_, texts[0]), "\rx");
}

TEST_F(ImportedTextTest, OneObjectPerTextGroupWhereverItStands) {
  // Characters outside a text group make nothing; a text at the drawing's origin posted in three
  // tokens is one object holding them all.
  const auto texts = ImportTexts(Stream(GroupLine(QXM_GROUP_OBJECT) + CharsLine("stray") + RectLine(0, 0, 5, 5) + kEnd +
                                        TextGroup(BoundsLine(0, 0, 40, 10) + CharsLine("one ") + CharsLine("two ") +
                                                  CharsLine("three"))));
  ASSERT_EQ(texts.size(), 1u) << host_->DumpObjects();
  EXPECT_EQ(hostapp::TextOf(*host_, texts[0]), "one two three");
  EXPECT_EQ(Value(HV_TEXT_EDIT_FLAG), 0);
  EXPECT_EQ(Value(HV_TEXT_EDIT_QUIET), 0);
  EXPECT_EQ(host_->LayerObjects().size(), 1u) << "the text is in the import's group: " << host_->DumpObjects();
}

TEST_F(ImportedTextTest, SpacingStyleAlignmentAndColour) {
  struct Case {
    uint16_t given;
    int16_t justification;
  } alignments[] = {{0, TEXT_JUSTIFY_LEFT}, {1, TEXT_JUSTIFY_RIGHT}, {2, TEXT_JUSTIFY_CENTER},
                    {3, TEXT_JUSTIFY_FULL}, {4, TEXT_JUSTIFY_FULL}};
  for (const Case& c : alignments) {
    SCOPED_TRACE(c.given);
    const auto texts = ImportTexts(Stream(TextGroup("word 315 " + std::to_string(c.given) + "\n" + CharsLine("a b"))));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(+FirstRun(texts[0]).justification, c.justification);
  }
  const auto texts = ImportTexts(Stream(TextGroup(ColorLine(284, QXM_COLOR_RGB, 0x1000, 0x8000, 0xF000) + "dword 317 " +
                                                  std::to_string(0x18000) + "\ndword 298 2\nword 295 0x0103\n" +
                                                  CharsLine("styled")) +
                                        TextGroup("dword 317 " + std::to_string(3 * kUnit + 0x8000) + "\nword 306 0xFFFB\n" +
                                                  CharsLine("wide"))));
  ASSERT_EQ(texts.size(), 2u);
  const TextAttributeRecord a = FirstRun(texts[0]);
  EXPECT_EQ(+a.lineSpacing, kUnit) << "1.5 is taken as single spacing";
  EXPECT_EQ(+a.kerning, 36) << "298 counts in eighteenths";
  EXPECT_EQ(+a.style, TEXT_STYLE_BOLD | TEXT_STYLE_ITALIC) << "the low byte of 295";
  uint16_t color[3];
  std::memcpy(color, a.color, sizeof color);
  EXPECT_EQ(Rgb(color), "4096,32768,61440") << "the kept pen colour";
  const TextAttributeRecord b = FirstRun(texts[1]);
  EXPECT_EQ(+b.lineSpacing, 3 * kUnit);
  EXPECT_EQ(+b.kerning, -5) << "306 is sign-extended";
  EXPECT_EQ(+b.style, +a.style) << "the settings stay from one group to the next";
}

TEST_F(ImportedTextTest, PlacedByItsBaseLineOrByItsTop) {
  // Another filter's text stands on its base line: the top is the origin less the size. The DRW
  // filter's (by its information block's format name) hangs from its top.
  const std::string body = Stream(TextGroup(SizeLine(20) + BoundsLine(100, 200, 300, 260) + CharsLine("placed")));
  for (const char* ext : {".qts", ".drw"}) {
    SCOPED_TRACE(ext);
    const auto texts = ImportTexts(body, ext);
    ASSERT_EQ(texts.size(), 1u);
    const LongRect b = host_->Bounds(texts[0]);
    EXPECT_EQ(b.left, 100 * kUnit);
    EXPECT_EQ(b.top, (std::string(ext) == ".drw" ? 200 : 180) * kUnit);
    EXPECT_GT(b.right, b.left);
    EXPECT_GT(b.bottom, b.top);
  }
}

TEST_F(ImportedTextTest, TurnedTextIsTurnedAboutItsCorner) {
  for (const char* ext : {".qts", ".drw"}) {
    SCOPED_TRACE(ext);
    const bool drw = std::string(ext) == ".drw";
    hostapp::ClearEditToolsRecord(*host_);
    // Turned a quarter counter-clockwise and moved: the bounds' corner (150, -100) lands at
    // (100, 150).
    QxmTransform turn = Turn(90);
    turn.tx = 200 * kUnit;
    turn.ty = 300 * kUnit;
    const auto texts =
        ImportTexts(Stream(TextGroup(TransformLine(turn) + SizeLine(24) + BoundsLine(150, -100, 170, 0) + CharsLine("Up"))),
                    ext);
    ASSERT_EQ(texts.size(), 1u);
    const std::vector<hostapp::RotationCall> calls = hostapp::RotationCalls(*host_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].object, texts[0]);
    EXPECT_EQ(calls[0].degrees, 90);
    // The pivot: the bottom-left corner, or the top-left one for DRW.
    EXPECT_EQ(calls[0].centre.h, 100 * kUnit);
    const LongRect b = host_->Bounds(texts[0]);
    EXPECT_EQ(calls[0].centre.v, drw ? 150 * kUnit : 150 * kUnit - 24 * kUnit + (b.bottom - b.top)) << dxtest::Text(b);
    const ObjectHeader* h = host_->Header(texts[0]);
    EXPECT_EQ(+h->host58, 90) << "the text keeps its angle";
    EXPECT_NE(+h->host60, 0);
  }
}

TEST_F(ImportedTextTest, ATurnedTextStaysTurnedWhenEditedDeletedAndBroughtBack) {
  const auto texts = ImportTexts(Stream(TextGroup(TransformLine(Turn(90)) + SizeLine(20) + CharsLine("Up"))));
  ASSERT_EQ(texts.size(), 1u);
  const ObjectNumber t = texts[0];
  ASSERT_TRUE(hostapp::EditTextObject(*host_, t));
  ASSERT_TRUE(hostapp::TypeText(*host_, " and more"));
  hostapp::EndTextEdit(*host_);
  EXPECT_EQ(hostapp::TextOf(*host_, t), "Up and more");
  EXPECT_EQ(+host_->Header(t)->host58, 90);
  EXPECT_NE(+host_->Header(t)->host60, 0);
  Run("pick all\ndelete\nundo\n");
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(+host_->Header(Texts()[0])->host58, 90);
}

TEST_F(ImportedTextTest, AFailedTextLeavesTheHostOutOfTextEditing) {
  // The text cannot be made (the document can number no more objects, or only the text): the
  // host is not left in text editing, no empty text stays, and the next text imports whole.
  const std::string body = Stream(TextGroup(SizeLine(12) + CharsLine("lost") + CharsLine(" too")) +
                                  TextGroup(CharsLine("after")));
  for (size_t left : {0u, 1u, 2u}) {
    SCOPED_TRACE(left);
    ASSERT_TRUE(host_->NewDocument());
    dxwin::ClearShown();
    FillDocument(*host_, left);
    const int32_t reply = Import(Script("fail.qts", body));
    EXPECT_TRUE(reply == IO_DONE || reply == IO_ERROR_SHOWN) << reply;
    EXPECT_EQ(Value(HV_TEXT_EDIT_FLAG), 0);
    EXPECT_EQ(Value(HV_TEXT_EDIT_QUIET), 0);
    for (ObjectNumber t : Texts()) EXPECT_NE(hostapp::TextOf(*host_, t), "") << "no empty text is left behind";
    const auto again = ImportTexts(Stream(TextGroup(CharsLine("next"))));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(hostapp::TextOf(*host_, again[0]), "next");
  }
}

}  // namespace

namespace {

TEST_F(BridgeTest, DxhostConvertsTheGalleryTextsAtAZoomedView) {
  const std::string out = ConvertGallery("texts.qts", "text show 3\ntext show 4\ntext show 5\ntext show 6\n");
  for (const char* part : {
           "#3 text bounds 24,20,63,232",  // on its base line at 60, 36 points
           "text #3 \"Imported text\" lines 1\n  run 0+13 Times New Roman 36 style 1",
           "text #4 \"centred in\\ntwo lines\" lines 2\n  run 0+20 Arial 18 style 2",  // CR, LF: one break
           "text #5 \"mono, spaced\" lines 1\n  run 0+12 Courier New 14 style 0",     // the definition's font
           "text #6 \"turned up\" lines 1\n  run 0+9 Arial 20 style 1",
       }) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
  }
}

// The host draws an imported turned text turned, at any view.
TEST_F(BridgeTest, ATurnedTextIsDrawnTurned) {
  AddFilter("qxtest.FLT", "qxtest.FLT");
  SetToolDir(filters_);
  Start();
  QxmTransform turn = Turn(90);
  turn.tx = 99 * kUnit;  // the point (1, 1) goes to (100, 200)
  turn.ty = 201 * kUnit;
  const std::string body = Stream(TextGroup(TransformLine(turn) + SizeLine(30) + CharsLine("HHHHHH")));
  ASSERT_EQ(Import(Script("turned.qts", body)), IO_DONE);
  SetView(2.0, 40, 20);
  const dxtest::Image got = Render(400, 400);
  // At zoom 2 scrolled to (40, 20) a document point (x, y) is pixel ((x - 40) 2, (y - 20) 2). The
  // line runs up from (100, 200) with its letters to the left of x 100: ink above y 200 in a
  // column there, none to the right along the base line where a level text would stand.
  EXPECT_GT(got.InkIn(80, 100, 120, 360), 500) << got.path;
  EXPECT_EQ(got.InkIn(130, 300, 400, 400), 0) << got.path;
}

}  // namespace
