// The colour controls, Color Info (message 44) and Find Color (message 141) on the real host,
// with the tool file loaded and the dialogs answered by the scripted user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "color_dialog.h"
#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/dialogbind.h"
#include "host/fourcc.h"
#include "host/palette.h"
#include "host/tool.h"
#include "hostapp/colors.h"
#include "hostapp/dash.h"
#include "hostapp/drawing.h"
#include "hostapp/testing/kit.h"
#include "hostapp/trace.h"
#include "hostapp/workspace.h"
#include "test_colors.h"
#include "windows.h"

namespace {

using namespace huebook;
using namespace huebook_test;

constexpr uint32_t kSignature = FourCC("clrM");

std::vector<uint8_t> Bytes(const ColorRecord& c) {
  const auto* p = reinterpret_cast<const uint8_t*>(&c);
  return std::vector<uint8_t>(p, p + sizeof c);
}

// Records every WM_COMMAND code a dialog hears from the controls of the colour dialogs; for each
// change of edit 110, the clock and the fills drawn so far into slider 114.
std::vector<std::pair<int, int>> g_commands;
std::vector<std::pair<DWORD, size_t>> g_steps;
DWORD g_repeatStart = 0;
LRESULT CommandHook(int code, WPARAM wParam, LPARAM lParam) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (m->message == WM_COMMAND) {
    g_commands.emplace_back(static_cast<int>(m->wParam), static_cast<int>(HIWORD(m->lParam)));
    if (m->wParam == 110 && HIWORD(m->lParam) == HCN_CHANGED) {
      size_t fills = 0;
      for (const dxwin::GdiCall& call : dxwin::GdiCallsOfWindow(GetDlgItem(m->hwnd, 114))) fills += call.name == "FillRect";
      g_steps.emplace_back(dxwin::VirtualClock(), fills);
    }
  }
  if (m->message == HDM_SPIN_REPEAT_START || m->message == HDM_SPIN_REPEAT_END) {
    g_commands.emplace_back(0, static_cast<int>(m->message));
    if (m->message == HDM_SPIN_REPEAT_START) g_repeatStart = dxwin::VirtualClock();
  }
  return 0;
}

class ColorToolTest : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    dxtest::ToolKit<kSignature>::SetUp();
    set_ = HostGetColorSet();
    ASSERT_TRUE(set_);
  }
  void TearDown() override {
    if (hooked_) UnhookWindowsHook(WH_CALLWNDPROC, &CommandHook);
    dxtest::ToolKit<kSignature>::TearDown();
  }
  void HookCommands() {
    g_commands.clear();
    dxwin::RecordGdiCalls(true);
    SetWindowsHook(WH_CALLWNDPROC, &CommandHook);
    hooked_ = true;
  }

  // Color Info on `colour` with the user's `actions`; the dialog's answer.
  int ColorInfo(ColorRecord* colour, const std::string& actions) {
    QueueUser(actions);
    return Send(tool_, TM_COLOR_INFO_DIALOG, reinterpret_cast<intptr_t>(colour));
  }
  const dxwin::DialogRecord& LastDialog() { return dxwin::Shown().dialogs.back(); }
  const dxwin::ControlRecord* Control(const dxwin::DialogRecord& d, int id) {
    for (const auto& c : d.controls) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }
  // The document's set replaced by these colours.
  void FillSet(const std::vector<ColorRecord>& colours) {
    ASSERT_TRUE(HostDeleteColorRange(0, 0, set_, 0, static_cast<int16_t>(set_->count)));
    for (const ColorRecord& c : colours) ASSERT_TRUE(HostAppendColor(&c, set_, -1, 1));
  }
  std::vector<std::string> SetNames() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < set_->count; ++i) {
      ColorRecord c{};
      HostGetColorSetEntry(set_, i, &c, 1);
      out.push_back(NameOf(c));
    }
    return out;
  }

  ColorSet* set_ = nullptr;
  bool hooked_ = false;
};

// The user's road: a double click on a colour of the Colors palette opens Color Info on it; the
// edited colour, renamed, joins the document's colours. Played as a script at a zoomed,
// scrolled view, as dxhost plays it.
TEST_F(ColorToolTest, ADoubleClickInTheColorsPaletteEditsACopyThatJoinsTheSet) {
  int32_t before = set_->count;
  ColorRecord red{};
  HostGetColorSetEntry(set_, 2, &red, 1);
  ASSERT_EQ(NameOf(red), "Red");
  std::string out = Run(
      "view 1.5 40 30\n"
      "create rect 20 20 120 90\n"
      "palette Colors\n"
      "type 110 \"50\"\n"
      "type 103 \"Half Red\"\n"
      "click 1\n"
      "palette dblclick 3\n");
  ASSERT_EQ(set_->count, before + 1) << out;
  ColorRecord added{};
  HostGetColorSetEntry(set_, before, &added, 1);
  EXPECT_EQ(NameOf(added), "Half Red");
  EXPECT_EQ(added.red, 32768);
  EXPECT_EQ(added.green, red.green);
  ColorRecord still{};
  HostGetColorSetEntry(set_, 2, &still, 1);
  EXPECT_EQ(Bytes(still), Bytes(red));  // the palette's own colour is not changed
  const dxwin::DialogRecord& d = LastDialog();
  EXPECT_EQ(d.caption, "Color Info");
  EXPECT_EQ(Control(d, 110)->text, "50");
  std::string error;
  ASSERT_TRUE(dxwin::WriteDialogPng(d, PictureDir() + "/ColorToolTest.ColorInfoFromPalette.png", &error)) << error;
  // The document at the view the script left: the rectangle drawn, the colours changed nothing.
  dxtest::Image image = Render(320, 240, "ColorInfoFromPaletteView");
  EXPECT_GT(image.InkIn(115, 0, 125, 85), 60);  // the right edge at (120 - 40) x 1.5
  EXPECT_EQ(image.InkIn(125, 0, 320, 240), 0);
}

TEST_F(ColorToolTest, DescriptorAndNoDrawingObjectsLeftBehind) {
  ExpectDescriptor(tool_, 0, 0x00040400, 0x00080002);
  auto live = [] {
    int n = 0;
    for (const auto& [creator, count] : dxwin::LiveGdiObjects()) n += count;
    return n;
  };
  int before = live();
  ColorRecord c = Cmyk(1000, 20000, 30000, 400, "Kept");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ColorInfo(&c, "drag 109 10 10 60 10\ntype 115 \"20\"\nclick 1\n"), 1);
  EXPECT_EQ(live(), before);
  EXPECT_EQ(Send(tool_, 10), 0);  // nobody at the manager: it closes as with Escape
  EXPECT_EQ(live(), before);
}

// ---- geometry

TEST(ColorGeometry, ThumbSitsAtTheEndsOutsideTheRangeAndInTheMiddleOfASymmetricRange) {
  struct Case {
    int32_t value, minimum, maximum;
    int width, left;
  };
  const Case cases[] = {
      {100, 0, 0, 142, 0},              // no range: left end
      {100, 10, -10, 142, 0},           // negative range: left end
      {65535, 0, 65535, 142, 129},      // at the maximum: right end
      {70000, 0, 65535, 142, 129},      // past it
      {-5, 0, 65535, 142, 0},           // below the minimum
      {0, -65535, 65535, 142, 64},      // an offset of 0 in the middle (129 / 2)
      {32768, 0, 65535, 142, 64},
      {1, INT32_MIN, INT32_MAX, 142, 64},  // no overflow in the widest range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
    EXPECT_EQ(ThumbLeft(c.value, c.minimum, c.maximum, c.width), c.left);
  }
}

TEST(ColorGeometry, StripesOfThirtyPixelsForSevenColoursAreFourOrFiveWideAndTileTheWidth) {
  std::vector<Stripe> s = Stripes(10, 40, 7);
  ASSERT_EQ(s.size(), 7u);
  int x = 10;
  for (const Stripe& st : s) {
    EXPECT_EQ(st.left, x);
    EXPECT_TRUE(st.right - st.left == 4 || st.right - st.left == 5) << st.right - st.left;
    x = st.right;
  }
  EXPECT_EQ(x, 40);
  // More colours than pixels: stripes of no width are skipped, the rest still tile the width.
  std::vector<Stripe> many = Stripes(0, 5, 12);
  int covered = 0;
  for (const Stripe& st : many) covered += st.right - st.left;
  EXPECT_EQ(covered, 5);
  EXPECT_LT(many.size(), 12u);
  EXPECT_TRUE(Stripes(0, 30, 0).empty());
}

TEST(ColorGeometry, ShiftAnchorsAtTheFarEndOfTheOldSelection) {
  EXPECT_EQ(AnchorCell(7, false, 3, 5), 7);
  EXPECT_EQ(AnchorCell(2, true, 3, 5), 6);  // before the selection (cells 4..6): from its last cell
  EXPECT_EQ(AnchorCell(9, true, 3, 5), 4);  // after it: from its first cell
}

// ---- Find Color

class FindColorTest : public ColorToolTest {
 protected:
  void SetUp() override {
    ColorToolTest::SetUp();
    FillSet({Rgb(0, 0, 0, "Black"), Rgb(1, 1, 1, "Dark Red"), Rgb(2, 2, 2, "Green"), Rgb(3, 3, 3, "Only Here"),
             Rgb(4, 4, 4, "Blue"), Rgb(5, 5, 5, ""), Rgb(6, 6, 6, "RED"), Rgb(7, 7, 7, "Cyan"), Rgb(8, 8, 8, "Reddish"),
             Rgb(9, 9, 9, "White")});
  }
  static std::vector<uint8_t> Text(const std::string& s) {
    std::vector<uint8_t> t(32, 0);
    t[0] = static_cast<uint8_t>(s.size());
    std::memcpy(t.data() + 1, s.data(), s.size());
    return t;
  }
};

TEST_F(FindColorTest, SearchStartsAfterTheIndexWrapsAndSkipsTheStart) {
  struct Case {
    std::string text;
    int32_t start;
    bool found;
    int32_t index;
  };
  const Case cases[] = {
      {"red", -1, true, 1},   // a negative start counts as 0: "Dark Red" at 1
      {"red", 1, true, 6},    // "RED"
      {"red", 6, true, 8},    // "Reddish"
      {"red", 8, true, 1},    // wrapped
      {"only", 3, false, 3},  // the only match is the start itself
      {"only", 2, true, 3},
      {"", 0, false, 0},      // an empty text finds nothing
      {"purple", 4, false, 4},
      {"red", 25, true, 1},   // a start past the end searches the set once from 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " from " + std::to_string(c.start));
    int32_t index = c.start;
    std::vector<uint8_t> t = Text(c.text);
    EXPECT_EQ(SearchColorSet(*set_, &index, t.data()), c.found);
    if (c.found) {
      EXPECT_EQ(index, c.index);
    }
  }
}

TEST_F(FindColorTest, AOneColourSetTestsItsOwnColourAndAnEmptySetFindsNothing) {
  FillSet({Rgb(1, 2, 3, "Red")});
  int32_t index = 0;
  std::vector<uint8_t> t = Text("RED");
  EXPECT_TRUE(SearchColorSet(*set_, &index, t.data()));
  EXPECT_EQ(index, 0);
  ASSERT_TRUE(HostDeleteColorRange(0, 0, set_, 0, 1));
  ASSERT_EQ(set_->count, 0);
  index = 0;
  EXPECT_FALSE(SearchColorSet(*set_, &index, t.data()));
  // Through the dialog: the user's Find beeps on the empty set.
  FindRequest q{set_, &index, t.data()};
  QueueUser("click 1");
  size_t beeps = dxwin::Shown().beeps.size();
  EXPECT_EQ(Send(tool_, TM_FIND_COLOR_DIALOG, reinterpret_cast<intptr_t>(&q)), 0);
  EXPECT_EQ(dxwin::Shown().beeps.size(), beeps + 1);
}

TEST_F(FindColorTest, TheDialogSearchesTheTypedTextBeepsOnNoFindAndKeepsTheModuleText) {
  int32_t index = 0;
  FindRequest q{set_, &index, nullptr};  // the module's own buffer
  QueueUser("type 101 \"red\"\nclick 1");
  EXPECT_EQ(Send(tool_, TM_FIND_COLOR_DIALOG, reinterpret_cast<intptr_t>(&q)), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(LastDialog().caption, "Find Color");
  // The text stays: the next Find shows it and goes on from the colour found.
  QueueUser("click 1");
  EXPECT_EQ(Send(tool_, TM_FIND_COLOR_DIALOG, reinterpret_cast<intptr_t>(&q)), 1);
  EXPECT_EQ(index, 6);
  EXPECT_EQ(Control(LastDialog(), 101)->text, "red");
  // No find: a beep, 0, the index as it was.
  size_t beeps = dxwin::Shown().beeps.size();
  QueueUser("type 101 \"purple\"\nclick 1");
  EXPECT_EQ(Send(tool_, TM_FIND_COLOR_DIALOG, reinterpret_cast<intptr_t>(&q)), 0);
  EXPECT_EQ(index, 6);
  EXPECT_EQ(dxwin::Shown().beeps.size(), beeps + 1);
  // An empty text beeps at once; Cancel finds nothing without a beep.
  QueueUser("type 101 \"\"\nclick 1");
  EXPECT_EQ(Send(tool_, TM_FIND_COLOR_DIALOG, reinterpret_cast<intptr_t>(&q)), 0);
  EXPECT_EQ(dxwin::Shown().beeps.size(), beeps + 2);
  QueueUser("type 101 \"red\"\nclick 2");
  EXPECT_EQ(Send(tool_, TM_FIND_COLOR_DIALOG, reinterpret_cast<intptr_t>(&q)), 0);
  EXPECT_EQ(dxwin::Shown().beeps.size(), beeps + 2);
  // A caller's own text: its length byte is the edited text's on Find.
  std::vector<uint8_t> t = Text("blu");
  FindRequest own{set_, &index, t.data()};
  QueueUser("click 1");
  EXPECT_EQ(Send(tool_, TM_FIND_COLOR_DIALOG, reinterpret_cast<intptr_t>(&own)), 1);
  EXPECT_EQ(index, 4);
  // msgArg 0 does nothing.
  size_t dialogs = dxwin::Shown().dialogsTotal;
  EXPECT_EQ(Send(tool_, TM_FIND_COLOR_DIALOG, 0), 0);
  EXPECT_EQ(dxwin::Shown().dialogsTotal, dialogs);
}

// ---- Color Info

TEST_F(ColorToolTest, CancelAfterEditsAndAFindRestoresTheRecordByteForByte) {
  FillSet({Rgb(100, 200, 300, "Sea"), Rgb(60000, 1000, 1000, "Brick Red")});
  ColorRecord c = Cmyk(1000, 2000, 3000, 4000, "Mine");
  c.flags |= COLOR_SPOT;
  std::vector<uint8_t> before = Bytes(c);
  EXPECT_EQ(ColorInfo(&c, "type 110 \"50\"\ntype 103 \"Other\"\ncheck 104 0\nclick 100\ntype 101 \"brick\"\nclick 1\n"
                          "select 106 4\nclick 2\n"),
            0);
  EXPECT_EQ(Bytes(c), before);
  EXPECT_TRUE(dxwin::Shown().scriptErrors.empty()) << dxwin::Shown().scriptErrors.front();
}

TEST_F(ColorToolTest, FindBringsTheFoundColourWithItsNameAndSystem) {
  FillSet({Rgb(100, 200, 300, "Sea"), Cmyk(1000, 2000, 3000, 4000, "Brick Red")});
  ColorRecord c = Rgb(5, 5, 5, "Mine");
  EXPECT_EQ(ColorInfo(&c, "click 100\ntype 101 \"brick\"\nclick 1\nclick 1\n"), 1);
  EXPECT_EQ(NameOf(c), "Brick Red");
  EXPECT_EQ(c.flags, COLOR_CMYK);
  EXPECT_EQ(c.black, 4000);
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
  EXPECT_EQ(Control(d, 106)->selection, 1);  // CMYK
  EXPECT_TRUE(Control(d, 124)->visible);
  // The sample box shows the found colour: what the Find dialog covered was painted before it.
  dxtest::Image picture{d.picture, ""};
  uint32_t want = static_cast<uint32_t>(c.red >> 8) << 16 | static_cast<uint32_t>(c.green >> 8) << 8 | (c.blue >> 8);
  int found = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) found += picture.Rgb(x, y) == want ? 1 : 0;
  }
  EXPECT_GT(found, 2000);
}

TEST_F(ColorToolTest, OkAppendsANamedNewColourOnceWithTheRefreshes) {
  FillSet({Rgb(100, 200, 300, "Sea")});
  ASSERT_TRUE(hostapp::OpenHostPalette(host(), 260, nullptr));
  hostapp::TraceServices(host(), true);
  struct Case {
    std::string name;
    bool appended;
  };
  // One character is no name to keep; two are.
  const Case cases[] = {{"Q", false}, {"Qx", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int32_t before = set_->count;
    int changed = hostapp::ColorSetChangedCount(host()), colours = hostapp::ColorsChangedCount(host());
    ColorRecord c = Rgb(1000, 2000, 3000 + static_cast<uint16_t>(k.name.size()));
    EXPECT_EQ(ColorInfo(&c, "type 103 \"" + k.name + "\"\nclick 1\n"), 1);
    EXPECT_EQ(NameOf(c), k.name);
    EXPECT_EQ(set_->count, before + (k.appended ? 1 : 0));
    EXPECT_EQ(hostapp::ColorSetChangedCount(host()), changed + (k.appended ? 1 : 0));
    EXPECT_EQ(hostapp::ColorsChangedCount(host()), colours + (k.appended ? 1 : 0));
    if (k.appended) {
      EXPECT_EQ(SetNames().back(), k.name);
    }
  }
  std::vector<int> traced = hostapp::TracedServices(host());
  auto at = [&](int n) { return std::find(traced.begin(), traced.end(), n) - traced.begin(); };
  EXPECT_LT(at(766), at(714));
  EXPECT_LT(at(714), at(712));
  EXPECT_LT(at(712), at(535));
  EXPECT_NE(at(535), static_cast<long>(traced.size()));
}

// The dialog as the user sees it on a CMYK colour: four rows, each scale running from the colour
// without that ink to the colour with all of it.
TEST_F(ColorToolTest, TheDialogShowsFourScalesOnACmykColour) {
  ColorRecord c = Cmyk(40000, 10000, 5000, 8000, "Teal Ink");
  EXPECT_EQ(ColorInfo(&c, "click 1\n"), 1);
  const dxwin::DialogRecord& d = LastDialog();
  std::string path = PictureDir() + "/ColorToolTest.ColorInfoOnCmyk.png";
  std::string error;
  ASSERT_TRUE(dxwin::WriteDialogPng(d, path, &error)) << error;
  const dxwin::Picture& p = d.picture;
  auto at = [&](int x, int y) { return p.At(x, y); };
  // The client area starts below the caption (19) and the frame (4). Slider k is the static at
  // (41, 36 + 14 k) units grown by a pixel: x 85..227; row 12 of it lies between the thumb's halves.
  ASSERT_EQ(p.width, 428);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    int y = 23 + 72 + 28 * k - 1 + 12;
    COLORREF lo = at(85 + 8, y), hi = at(85 + 142 - 8, y);
    EXPECT_NE(lo, hi);
    if (k < 3) {
      // Cyan, magenta and yellow take red, green and blue away as the ink grows.
      int shift = 8 * k;
      EXPECT_GT((lo >> shift) & 0xFF, ((hi >> shift) & 0xFF) + 100u);
    } else {
      EXPECT_GT(GetGValue(lo), GetGValue(hi) + 100);  // black darkens everything
    }
  }
}

TEST_F(ColorToolTest, OkOnAColourAlreadyInTheSetAddsNoCopy) {
  FillSet({Rgb(100, 200, 300, "Sea"), Rgb(7000, 8000, 9000, "Sand")});
  ColorRecord c{};
  HostGetColorSetEntry(set_, 1, &c, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ColorInfo(&c, "click 1\n"), 1);
  EXPECT_EQ(set_->count, 2);
  // Changed, it is a new colour and joins the set.
  EXPECT_EQ(ColorInfo(&c, "type 110 \"50\"\nclick 1\n"), 1);
  EXPECT_EQ(set_->count, 3);
}

TEST_F(ColorToolTest, SystemChangesRewriteTheColourAndPantoneChangesOnlyTheFlags) {
  ColorRecord c = Cmyk(10000, 20000, 30000, 5000, "Ink");
  ColorRecord original = c;
  // PANTONE: the flags only; the channels and the name are greyed.
  EXPECT_EQ(ColorInfo(&c, "select 106 3\nclick 1\n"), 1);
  EXPECT_EQ(c.flags, COLOR_PANTONE);
  EXPECT_EQ(std::vector<uint16_t>({c.cyan, c.magenta, c.yellow, c.black, c.red, c.green, c.blue}),
            std::vector<uint16_t>({original.cyan, original.magenta, original.yellow, original.black, original.red,
                                   original.green, original.blue}));
  const dxwin::DialogRecord& d = LastDialog();
  for (int id : {103, 102, 107, 108, 109, 110, 111, 124, 125}) EXPECT_FALSE(Control(d, id)->enabled) << id;
  // CMYK to RGB: an RGB colour now, its CMYK computed again from the RGB it had.
  c = original;
  EXPECT_EQ(ColorInfo(&c, "select 106 4\nclick 1\n"), 1);
  EXPECT_EQ(c.flags, COLOR_RGB);
  EXPECT_EQ(c.red, original.red);
  uint16_t cmyk[4];
  HostRgbToCmyk(&original.red, cmyk);
  EXPECT_EQ(std::vector<uint16_t>({c.cyan, c.magenta, c.yellow, c.black}), std::vector<uint16_t>(cmyk, cmyk + 4));
  EXPECT_FALSE(Control(LastDialog(), 124)->visible);  // three channels: no fourth row
  EXPECT_EQ(Control(LastDialog(), 108)->text, "&Red:");
}

TEST_F(ColorToolTest, ChannelsAreEditedInPerCentAndHueInDegrees) {
  ColorRecord c = Rgb(0, 0, 0, "Dark");
  EXPECT_EQ(ColorInfo(&c, "type 110 \"50\"\ntype 120 \"25.5\"\nclick 1\n"), 1);
  EXPECT_EQ(c.red, 32768);   // 50 % of 65535, rounded
  EXPECT_EQ(c.blue, 16711);  // 25.5 %
  c = Rgb(65535, 0, 0, "Red");  // hue 0
  EXPECT_EQ(ColorInfo(&c, "select 106 2\ntype 110 \"120\"\nclick 1\n"), 1);
  EXPECT_EQ(c.flags, COLOR_RGB);
  EXPECT_LT(c.red, 300);
  EXPECT_GT(c.green, 65000);  // a third of a turn: green
  const dxwin::DialogRecord& d = LastDialog();
  EXPECT_EQ(Control(d, 110)->text, "120");
  EXPECT_EQ(Control(d, 112)->text, "\xB0");
  // The texts shown, and OK on them: the values stay exact though the texts are rounded.
  c = Rgb(21845, 65535, 12345, "Shown");
  ColorRecord kept = c;
  EXPECT_EQ(ColorInfo(&c, "click 1\n"), 1);
  EXPECT_EQ(Bytes(c), Bytes(kept));
  const dxwin::DialogRecord& e = LastDialog();
  EXPECT_EQ(Control(e, 110)->text, "33.3");
  EXPECT_EQ(Control(e, 115)->text, "100");
  EXPECT_EQ(Control(e, 120)->text, "18.8");
  EXPECT_EQ(Control(e, 112)->text, "%");
  // A typed text that is no number puts the value back when the edit is left.
  c = kept;
  EXPECT_EQ(ColorInfo(&c, "type 110 \"abc\"\nclick 1\n"), 1);
  EXPECT_EQ(c.red, 21845);
}

TEST_F(ColorToolTest, TheSampleBoxSnapsRestoresAndCommits) {
  dxwin::SetDefaultDeviceCaps(BITSPIXEL, 8);
  ColorRecord c = Rgb(60000, 5000, 5000, "Warm");  // nearest of the 256-colour device: red
  // The box is 100 x 144 pixels: the right half of the top part is the device's colour.
  EXPECT_EQ(ColorInfo(&c, "drag 107 80 20 80 20\nclick 1\n"), 1);
  EXPECT_EQ(std::vector<uint16_t>({c.red, c.green, c.blue}), std::vector<uint16_t>({65535, 0, 0}));
  EXPECT_EQ(c.flags, COLOR_RGB);
  // Changed, committed (left half), changed again, restored (bottom third): the committed one.
  c = Rgb(1000, 1000, 1000, "Gray");
  EXPECT_EQ(ColorInfo(&c, "type 110 \"10\"\ndrag 107 20 20 20 20\ntype 110 \"90\"\ndrag 107 50 130 50 130\nclick 1\n"), 1);
  EXPECT_EQ(c.red, 6554);
  dxwin::SetDefaultDeviceCaps(BITSPIXEL, 24);
}

// Slider 109 is 142 pixels wide (70 units and a pixel on each side): x gives (x - 5) x 65535 / 129.
TEST_F(ColorToolTest, DraggingASliderFollowsTheCursorInItsBandAndRestoresOutsideIt) {
  HookCommands();
  struct Case {
    std::string actions;
    uint16_t red;
  };
  const Case cases[] = {
      {"drag 109 10 10 69 10", 32513},        // (69 - 5) x 65535 / 129
      {"drag 109 10 10 69 -300", 32513},      // far above: still tracking
      {"drag 109 10 10 69 500", 32513},       // far below
      {"drag 109 10 10 400 10", 1000},        // far to the right: the value of the press
      {"drag 109 10 10 -90 10", 1000},        // more than 80 pixels to the left
      {"drag 109 10 10 -70 10", 0},           // within the band: clamped to the minimum
      {"drag 109 10 10 210 10", 65535},       // within the band on the right
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.actions);
    ColorRecord c = Rgb(1000, 2000, 3000, "Slid");
    g_commands.clear();
    EXPECT_EQ(ColorInfo(&c, k.actions + "\nclick 1\n"), 1);
    EXPECT_EQ(c.red, k.red);
    auto first131 = std::find(g_commands.begin(), g_commands.end(), std::pair<int, int>(109, kCodeSlider));
    auto first133 = std::find(g_commands.begin(), g_commands.end(), std::pair<int, int>(109, kCodeSliderDown));
    ASSERT_NE(first133, g_commands.end());
    EXPECT_LT(first133, first131);
  }
}

// Repaints of slider 114's scale while another control is held: the clock at every poll of the
// mouse that found new fills drawn into it.
std::vector<DWORD> ScaleRepaintTimes(hostapp::Host& host, const std::function<void()>& run) {
  std::vector<DWORD> times;
  size_t seen = 0;
  dxwin::RecordGdiCalls(true);
  hostapp::SetTrackingPollHook(host, [&] {
    HWND other = GetDlgItem(GetActiveWindow(), 114);
    if (!other) return;
    size_t fills = 0;
    for (const dxwin::GdiCall& call : dxwin::GdiCallsOfWindow(other)) fills += call.name == "FillRect";
    if (fills > seen && seen > 0) times.push_back(dxwin::VirtualClock());
    seen = fills;
  });
  run();
  hostapp::SetTrackingPollHook(host, nullptr);
  return times;
}

void ExpectSpacedAtLeast(const std::vector<DWORD>& times, DWORD gap) {
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], gap) << "repaint " << i;
}

// Mouse actions of the script are taken in this control's client area while a dialog is up.
int g_referenceControl = 0;
LRESULT ReferenceHook(int code, WPARAM wParam, LPARAM lParam) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (m->message == WM_INITDIALOG && g_referenceControl) {
    if (HWND w = GetDlgItem(m->hwnd, g_referenceControl)) dxwin::SetMouseReferenceWindow(w);
  }
  return CommandHook(code, wParam, lParam);
}

class HeldControlTest : public ColorToolTest {
 protected:
  void Hold(int control) {
    g_commands.clear();
    g_steps.clear();
    dxwin::RecordGdiCalls(true);
    g_referenceControl = control;
    SetWindowsHook(WH_CALLWNDPROC, &ReferenceHook);
  }
  void TearDown() override {
    UnhookWindowsHook(WH_CALLWNDPROC, &ReferenceHook);
    g_referenceControl = 0;
    int16_t drawing = 0;
    HostGetSetValue(HV_DRAW_WINDOW, &drawing, kValueGet);
    dxwin::SetMouseReferenceWindow(static_cast<HWND>(drawing));
    ColorToolTest::TearDown();
  }
};

TEST_F(HeldControlTest, OtherSlidersRepaintAtMostEvery400MsWhileOneIsDragged) {
  Hold(109);
  ColorRecord c = Rgb(1000, 2000, 3000, "Slow");
  std::string actions = "press 10 10\n";
  for (int i = 0; i < 30; ++i) actions += "move " + std::to_string(12 + 3 * i) + " 10\nwait 100\n";
  actions += "release\nclick 1\n";
  std::vector<DWORD> times = ScaleRepaintTimes(host(), [&] { EXPECT_EQ(ColorInfo(&c, actions), 1); });
  EXPECT_GE(times.size(), 4u);
  EXPECT_LE(times.size(), 8u);
  ExpectSpacedAtLeast(times, 400);
  EXPECT_EQ(c.red, SliderValueAt(12 + 3 * 29, 0, 65535, 142));
}

TEST_F(HeldControlTest, AHeldSpinStepsItsEditAndRepaintsTheOtherSlidersAtMostEvery400Ms) {
  Hold(111);
  ColorRecord c = Rgb(1000, 2000, 3000, "Spun");
  // The upper half of spin 111 (7 x 12 units: 14 x 24 pixels) steps up.
  std::string actions = "press 7 4\n";
  for (int i = 0; i < 20; ++i) actions += "wait 100\n";
  actions += "release\nclick 1\n";
  EXPECT_EQ(ColorInfo(&c, actions), 1);
  auto count = [&](int id, int code) { return std::count(g_commands.begin(), g_commands.end(), std::pair<int, int>(id, code)); };
  EXPECT_EQ(count(111, HCN_SPIN_PRESSED), 1);
  EXPECT_EQ(count(0, HDM_SPIN_REPEAT_START), 1);
  EXPECT_EQ(count(0, HDM_SPIN_REPEAT_END), 1);
  long steps = count(110, HCN_CHANGED);
  EXPECT_GT(steps, 10);  // one at the press, then one every 50 ms after the first 400
  EXPECT_EQ(c.red, 1000 + 655 * steps);
  auto start = std::find(g_commands.begin(), g_commands.end(), std::pair<int, int>(0, HDM_SPIN_REPEAT_START));
  auto end = std::find(g_commands.begin(), g_commands.end(), std::pair<int, int>(0, HDM_SPIN_REPEAT_END));
  EXPECT_LT(start, end);
  // Slider 114's fills as each step reached the dialog: a repaint happened in the step before
  // wherever the count grew. Within the repeat they are at least 400 ms apart.
  std::vector<DWORD> times;
  for (size_t i = 1; i < g_steps.size(); ++i) {
    if (g_steps[i].second > g_steps[i - 1].second && g_steps[i - 1].first > g_repeatStart) times.push_back(g_steps[i - 1].first);
  }
  EXPECT_GE(times.size(), 2u);
  EXPECT_LE(times.size(), 4u);
  ExpectSpacedAtLeast(times, 400);
}

}  // namespace
