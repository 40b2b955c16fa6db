// The Hatch Manager on the real host, driven as the user drives it: the scripted user's clicks,
// keys and menu choices in dialog 1000 and its save and question dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "fill_objects.h"
#include "hatch_records.h"
#include "hatch_store.h"
#include "host/feedback.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "swatch_cache.h"
#include "hostapp/alerts.h"
#include "hostapp/popups.h"
#include "hostapp/testing/kit.h"

namespace {

using namespace hatch;

// The preview's drawing calls, slot by slot (34 for a line).
std::vector<int> g_slots;
void RecordColors(const ColorRecord*, const ColorRecord*) { g_slots.push_back(DP_SET_LINE_COLORS); }
void RecordPattern(int16_t) { g_slots.push_back(DP_SET_FEEDBACK_PATTERN); }
void RecordPen(Fixed, Fixed) { g_slots.push_back(DP_SET_PEN_SIZE); }
void RecordDash(const DashRecord*) { g_slots.push_back(DP_SET_DASH); }
void RecordPhase(Fixed) { g_slots.push_back(DP_SET_DASH_PHASE); }
void RecordLine(const LongPt*, const LongPt*) { g_slots.push_back(DP_LINE); }
LongPt g_origin{};
void RecordSetOrigin(const LongPt* o) {
  g_origin = *o;
  g_slots.push_back(fills::kDrawSetOrigin);
}
void RecordGetOrigin(LongPt* o) {
  *o = g_origin;
  g_slots.push_back(fills::kDrawGetOrigin);
}

class HatchManagerTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex("HATC");
  }
  // The lines of the tool's current hatch (what the manager edited).
  std::vector<HatchLine> Current() {
    HatchToolData d;
    std::memcpy(&d, HostLockHandle(ToolData(tool_)), sizeof d);
    return LinesOf(d.current);
  }
  static double Text(const dxwin::DialogRecord& dialog, int id) {
    for (const auto& c : dialog.controls) {
      if (c.id == id) return std::atof(c.text.c_str());
    }
    ADD_FAILURE() << "no control " << id;
    return 0;
  }
  static const dxwin::ControlRecord* Control(const dxwin::DialogRecord& dialog, int id) {
    for (const auto& c : dialog.controls) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }
  static std::vector<std::string> Captions() {
    std::vector<std::string> out;
    for (const auto& d : dxwin::Shown().dialogs) out.push_back(d.caption);
    return out;
  }
  std::vector<std::string> Names(uint32_t list) {
    std::vector<std::string> out;
    for (int16_t i = 1; i <= HostNamedListCount(kSignature, list); ++i) out.push_back(StoreNameOf(list, i));
    return out;
  }
  // The line's angle as the host's convention (HV_135 = 0) shows it, in degrees.
  static double Angle(const HatchLine& l) {
    return std::atan2(l.geometry.hSpacing / 65536.0, l.geometry.vSpacing / 65536.0) * 180 / M_PI;
  }
  int tool_ = -1;
};

// The line's values in the edits, in both conventions: Add on "No Hatch" gives 45 degrees 15
// apart, Add on a line turns it by 90 degrees and keeps the offset; an origin is brought into
// 0..offset; an offset of 0 left puts the line's values back.
TEST_F(HatchManagerTest, LinesAndTheirValuesInTheEdits) {
  struct Case {
    int16_t turned;
    const char* actions;
    double angle, offset, origin;
  } cases[] = {
      {0, "click 4", 45, 15, 0},
      {0, "click 4\ntype 8 \"30\"\nkey TAB\nclick 4", -60, 15, 0},
      {1, "click 4", 45, 15, 0},
      {1, "click 4\ntype 8 \"30\"\nkey TAB\nclick 4", 120, 15, 0},
      {0, "click 4\ntype 11 \"10\"\nkey TAB\ntype 14 \"25\"\nkey TAB\nclick 4\nclick 5", 45, 10, 5},
      {0, "click 4\ntype 11 \"0\"\nkey TAB", 45, 15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actions);
    host().SetValueInt(HV_135, c.turned);
    dxwin::DialogRecord d = OpenDialog(tool_, std::string(c.actions) + "\nclick 1");
    EXPECT_EQ(d.templateId, 1000);
    EXPECT_NEAR(Text(d, 8), c.angle, 0.001);
    EXPECT_NEAR(Text(d, 11), c.offset, 0.001);
    EXPECT_NEAR(Text(d, 14), c.origin, 0.001);
  }
  host().SetValueInt(HV_135, 0);
  // Origin 25 over offset 10 is stored as 5 (the family's offsets are 5 / cos 45).
  OpenDialog(tool_, "click 4\ntype 11 \"10\"\nkey TAB\ntype 14 \"25\"\nkey TAB\nclick 1");
  std::vector<HatchLine> lines = Current();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].geometry.hOffset / 65536.0, 5 * std::sqrt(2.0), 0.001);
  EXPECT_NEAR(lines[0].geometry.hSpacing / 65536.0, 10 * std::sqrt(2.0), 0.001);
  // A new line's pen and colours come from the host's current pen and colours.
  EXPECT_EQ(lines[0].penWidth, 65536);
  EXPECT_EQ(lines[0].fore.red, 0);
  EXPECT_EQ(lines[0].back.red, 65535);
}

// Add turns the current line a quarter each time, whichever way its spacings point: the third
// Add comes back to the first line's direction (it used to repeat the second line, mirrored
// rather than turned). The user's road: the script's Adds and OK, at a zoomed, scrolled view.
TEST_F(HatchManagerTest, EachAddTurnsTheLineAQuarter) {
  Run("view 3 -5 -5\n"
      "create rect 0 0 40 30\n"
      "tool HATC\n"
      "click 4\nclick 4\nclick 4\nclick 4\nclick 1\n"
      "manager\n");
  std::vector<HatchLine> lines = Current();
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(lines[i].geometry.vSpacing, 0);
    EXPECT_NEAR(std::fmod(Angle(lines[i]) + 360, 180), i % 2 ? 135 : 45, 0.01);
  }
  // The same families again (the edits' round trip may move a spacing by a few 1/65536).
  for (size_t i = 2; i < lines.size(); ++i) {
    EXPECT_NEAR(lines[i].geometry.hSpacing, lines[i - 2].geometry.hSpacing, 16) << i;
    EXPECT_NEAR(lines[i].geometry.vSpacing, lines[i - 2].geometry.vSpacing, 16) << i;
  }
}

// A stored pattern with extreme spacings is shown and edited without overflow: the offset
// saturates instead of negating INT32_MIN.
TEST_F(HatchManagerTest, ExtremeStoredSpacingsAreShownSaturated) {
  HatchLine wild{};
  wild.geometry = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX};
  wild.penWidth = wild.penHeight = INT32_MIN;
  EnsureLists(nullptr, nullptr, nullptr);  // "No Hatch" first
  HostHandle h = HatchOf({wild});
  const uint8_t name[] = "\x04Wild";
  ASSERT_EQ(StorePut(h, kLibraryList, 0, name), 0);
  FreeHatch(h);
  dxwin::DialogRecord d = OpenDialog(tool_, "click 29\nmenu 2\nclick 3\nclick 4\nclick 1");
  EXPECT_GE(Text(d, 11), 0) << "an offset is never negative";
  EXPECT_EQ(Current().size(), 2u);
}

// Keyboard pacing on the virtual clock: a key already typed after a value holds it back (so
// "30a" applies neither 3 nor 30, and the "a" makes no number), a Tab or no key within 500 ms
// lets it through; while 556 answers nonzero nothing waits and each value is applied.
TEST_F(HatchManagerTest, TypedValuesArePacedByTheNextKey) {
  struct Case {
    const char* after;
    int16_t busy;
    double angle;
  } cases[] = {
      {"a\"", 0, 45}, {"a\"", 1, 30}, {"\"\nkey TAB", 0, 30}, {"\"\nwait 600", 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.after) + (c.busy ? " busy" : ""));
    hostapp::SetTestStateAnswer(host(), 556, c.busy);
    // Cancel: OK would commit the edits' texts, and an offset shown rounded is a new value.
    OpenDialog(tool_, std::string("click 4\ntype 8 \"30") + c.after + "\nclick 2");
    std::vector<HatchLine> lines = Current();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(Angle(lines[0]), c.angle, 0.01);
  }
  hostapp::SetTestStateAnswer(host(), 556, 0);
}

// Save and Delete in the working list; the library changes only on OK.
TEST_F(HatchManagerTest, SaveAndDeleteWithTheirQuestions) {
  // "No Hatch" is protected: 1004, and the save dialog stays until cancelled.
  dxwin::ClearShown();
  OpenDialog(tool_, "click 4\nclick 30\ntype 4 \"No Hatch\"\nclick 1\nclick 1\nclick 2\nclick 1");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"No Hatch Pattern", "Save Hatch Pattern", "Hatch Manager"}));
  EXPECT_EQ(dxwin::Shown().dialogs[1].result, 0);
  EXPECT_EQ(Names(kLibraryList), (std::vector<std::string>{"No Hatch"}));

  // A new name: saved without a question; Cancel leaves the library alone and 'DPAT' empty.
  OpenDialog(tool_, "click 4\nclick 30\ntype 4 \"Cross\"\nclick 1\nclick 2");
  EXPECT_EQ(Names(kLibraryList), (std::vector<std::string>{"No Hatch"}));
  EXPECT_EQ(HostNamedListCount(kSignature, kWorkingList), 0);
  dxwin::ClearShown();
  OpenDialog(tool_, "click 4\nclick 30\ntype 4 \"Cross\"\nclick 1\nclick 1");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Save Hatch Pattern", "Hatch Manager"}));
  EXPECT_EQ(Names(kLibraryList), (std::vector<std::string>{"No Hatch", "Cross"}));
  EXPECT_EQ(HostNamedListCount(kSignature, kWorkingList), 0);

  // An existing name: 1002 with the name, then the item replaced (two lines now).
  dxwin::ClearShown();
  dxwin::DialogRecord d = OpenDialog(tool_, "click 4\nclick 4\nclick 30\ntype 4 \"Cross\"\nclick 1\nclick 1\nclick 1");
  ASSERT_EQ(Captions().front(), "Replace Hatch Pattern");
  const dxwin::ControlRecord* text = Control(dxwin::Shown().dialogs.front(), 3);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "Replace existing Hatch Pattern \"Cross\"?");
  std::string written;
  EXPECT_TRUE(dxwin::WriteDialogPng(dxwin::Shown().dialogs.front(), PictureDir() + "/hatch_manager_replace.png", &written));
  EXPECT_EQ(Names(kLibraryList), (std::vector<std::string>{"No Hatch", "Cross"}));
  HostHandle cross = StoreGet(kLibraryList, 2);
  EXPECT_EQ(LinesOf(cross).size(), 2u);
  FreeHatch(cross);
  EXPECT_TRUE(Control(d, 31)->enabled) << "the saved pattern is shown";

  // The question of Delete declined (Escape): nothing goes.
  OpenDialog(tool_, "click 29\nmenu 2\nclick 31\nkey ESC\nclick 1");
  EXPECT_EQ(Names(kLibraryList), (std::vector<std::string>{"No Hatch", "Cross"}));

  // Delete: the pattern chosen from the pop-up (cell 2), 1003 answered, then Save right away
  // saves an empty hatch (there is no current hatch after a Delete).
  dxwin::ClearShown();
  d = OpenDialog(tool_, "click 29\nmenu 2\nclick 31\nclick 1\nclick 30\ntype 4 \"Empty\"\nclick 1\nclick 1");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Delete Hatch Pattern", "Save Hatch Pattern", "Hatch Manager"}));
  EXPECT_EQ(Control(dxwin::Shown().dialogs.front(), 3)->text, "Delete the Hatch Pattern \"Cross\"?");
  // The pop-up showed the working list: "No Hatch" and the swatch of "Cross" beside it.
  const dxwin::Picture cells = hostapp::LastPopupPicture(host());
  ASSERT_EQ(cells.width, 2 * 67);
  int ink = 0;
  for (int y = 2; y < 22; ++y) {
    for (int x = 67 + 4; x < 2 * 67 - 4; ++x) ink += cells.At(x, y) != RGB(255, 255, 255);
  }
  EXPECT_GT(ink, 20) << "the swatch of the working list's \"Cross\"";
  std::string error;
  EXPECT_TRUE(dxwin::WritePng(cells, PictureDir() + "/hatch_manager_popup.png", &error)) << error;
  EXPECT_EQ(Names(kLibraryList), (std::vector<std::string>{"No Hatch", "Empty"}));
  HostHandle empty = StoreGet(kLibraryList, 2);
  EXPECT_TRUE(LinesOf(empty).empty());
  FreeHatch(empty);
  EXPECT_TRUE(Control(d, 31)->enabled) << "the saved pattern is shown";
}

// A store made elsewhere that numbered "No Hatch" 1, not 1000: it is still protected by its name,
// so it is never replaced and new objects stay unhatched.
TEST_F(HatchManagerTest, NoHatchIsProtectedByItsNameWhateverItsNumber) {
  HostHandle empty = NewHatch();
  const uint8_t name[] = "\x08No Hatch";
  ASSERT_EQ(StorePut(empty, kLibraryList, 1, name), 0);
  FreeHatch(empty);
  dxwin::ClearShown();
  OpenDialog(tool_, "click 4\nclick 30\ntype 4 \"No Hatch\"\nclick 1\nclick 1\nclick 2\nclick 1");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"No Hatch Pattern", "Save Hatch Pattern", "Hatch Manager"}));
  EXPECT_EQ(Names(kLibraryList), (std::vector<std::string>{"No Hatch"}));
  HostHandle kept = StoreGet(kLibraryList, 1);
  EXPECT_TRUE(LinesOf(kept).empty());
  FreeHatch(kept);
}

// The preview: a click on a line makes it current (the last line hit wins where two cross);
// Next walks the lines.
TEST_F(HatchManagerTest, APreviewClickPicksTheLastLineHit) {
  // Two lines through the origin, the centre of the box: after Next the first is current, and a
  // click at the centre hits both, so the second (last) becomes current again.
  dxwin::DialogRecord d = OpenDialog(tool_, "click 4\nclick 4\nclick 6\nclick 1");
  EXPECT_NEAR(Text(d, 8), 45, 0.001);
  d = OpenDialog(tool_, "click 4\nclick 4\nclick 6\nclick 3\nclick 1");
  EXPECT_NEAR(Text(d, 8), -45, 0.001);
}

// The handles: moved by Next and drawn twice they leave the picture as it was; a space typed
// in the preview is Next.
TEST_F(HatchManagerTest, HandlesFollowTheCurrentLineAndASpaceIsNext) {
  const dxwin::Picture second = OpenDialog(tool_, "click 4\nclick 4\nclick 1").picture;
  const dxwin::Picture first = OpenDialog(tool_, "click 4\nclick 4\nclick 6\nclick 1").picture;
  const dxwin::Picture back = OpenDialog(tool_, "click 4\nclick 4\nclick 6\nclick 6\nclick 1").picture;
  EXPECT_TRUE(back.pixels == second.pixels) << "two moves of the handles restore every pixel";
  EXPECT_FALSE(first.pixels == second.pixels) << "the handles are on another line";
  dxwin::DialogRecord d = OpenDialog(tool_, "click 4\nclick 4\nclick 3\nkey SPACE\nclick 1");
  EXPECT_NEAR(Text(d, 8), 45, 0.001) << "the space moved on to the first line";
  EXPECT_TRUE(d.picture.pixels == first.pixels);
}

// The preview's drawing of a two-line hatch, the second line dashed: per line its colours (67),
// pattern (69), pen (6) and dash (10), then its pieces, a phase before each dashed one; all with
// the drawing origin on the box's centre and put back afterwards.
TEST_F(HatchManagerTest, ThePreviewDrawsEachLineWithItsAttributes) {
  // The host's own slots for what else the dialog draws (the swatches, the pop-ups' buttons).
  HostProc* real = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &real, kValueGet);
  dxtest::DrawRecorder recorder;
  for (int i = 0; i < kDrawProcSlots; ++i) recorder.Table()[i] = real[i];
  SetDrawProc<DP_SET_LINE_COLORS>(recorder.Table(), &RecordColors);
  SetDrawProc<DP_SET_FEEDBACK_PATTERN>(recorder.Table(), &RecordPattern);
  SetDrawProc<DP_SET_PEN_SIZE>(recorder.Table(), &RecordPen);
  SetDrawProc<DP_SET_DASH>(recorder.Table(), &RecordDash);
  SetDrawProc<DP_SET_DASH_PHASE>(recorder.Table(), &RecordPhase);
  SetDrawProc<DP_LINE>(recorder.Table(), &RecordLine);
  recorder.Table()[fills::kDrawSetOrigin] = reinterpret_cast<HostProc>(&RecordSetOrigin);
  recorder.Table()[fills::kDrawGetOrigin] = reinterpret_cast<HostProc>(&RecordGetOrigin);
  recorder.Install(host());
  g_slots.clear();
  dxwin::DialogRecord d = OpenDialog(tool_, "click 4\nclick 4\nclick 19\nmenu 2\nclick 1");
  // The last paint of the preview: from the last origin read that a colour call follows.
  size_t start = g_slots.size();
  for (size_t i = 0; i + 2 < g_slots.size(); ++i) {
    if (g_slots[i] == fills::kDrawGetOrigin && g_slots[i + 2] == DP_SET_LINE_COLORS) start = i;
  }
  ASSERT_LT(start, g_slots.size());
  std::vector<int> paint(g_slots.begin() + static_cast<std::ptrdiff_t>(start), g_slots.end());
  // Up to the origin put back (the handles that follow read and set it again).
  paint.resize(static_cast<size_t>(std::find(paint.begin() + 2, paint.end(), fills::kDrawSetOrigin) - paint.begin()) + 1);
  ASSERT_GE(paint.size(), 12u);
  EXPECT_EQ(std::vector<int>(paint.begin(), paint.begin() + 6),
            (std::vector<int>{fills::kDrawGetOrigin, fills::kDrawSetOrigin, DP_SET_LINE_COLORS, DP_SET_FEEDBACK_PATTERN,
                              DP_SET_PEN_SIZE, DP_SET_DASH}));
  const auto second = std::find(paint.begin() + 3, paint.end(), DP_SET_LINE_COLORS);
  ASSERT_NE(second, paint.end());
  const std::vector<int> firstPieces(paint.begin() + 6, second);
  EXPECT_GT(firstPieces.size(), 3u);
  for (int slot : firstPieces) EXPECT_EQ(slot, DP_LINE) << "the first line is solid: no phases";
  EXPECT_EQ(std::vector<int>(second, second + 4),
            (std::vector<int>{DP_SET_LINE_COLORS, DP_SET_FEEDBACK_PATTERN, DP_SET_PEN_SIZE, DP_SET_DASH}));
  const std::vector<int> dashed(second + 4, paint.end() - 1);
  ASSERT_GT(dashed.size(), 3u);
  for (size_t i = 0; i < dashed.size(); ++i) EXPECT_EQ(dashed[i], i % 2 == 0 ? DP_SET_DASH_PHASE : DP_LINE) << i;
  EXPECT_EQ(paint.back(), fills::kDrawSetOrigin);
  EXPECT_EQ(d.result, 1);
}

// The line's pop-ups write the current line: the document's pen sizes (its height follows the
// width), its pen patterns, a colour with its name tail cleared.
TEST_F(HatchManagerTest, ThePopupsWriteTheCurrentLine) {
  OpenDialog(tool_, "click 4\nclick 17\nmenu 10\nclick 23\nmenu 2\nclick 25\nmenu 3\nclick 2");
  std::vector<HatchLine> lines = Current();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].penWidth, 12 * 65536) << "entry 10 of the document's sizes: 3072 / 256 points";
  EXPECT_EQ(lines[0].penHeight, 12 * 65536);
  EXPECT_EQ(lines[0].penPattern, 2);
  EXPECT_EQ(lines[0].fore.red, 65535);
  EXPECT_EQ(lines[0].fore.green, 0);
  // With no line the pop-ups are off and the edits empty.
  dxwin::DialogRecord d = OpenDialog(tool_, "click 4\nclick 5\nclick 2");  // OK would show the values again
  for (int id : {17, 19, 23, 25, 27, 5, 6, 8, 11, 14, 21}) EXPECT_FALSE(Control(d, id)->enabled) << id;
  EXPECT_EQ(Control(d, 8)->text, "");
}

// With a hatched rectangle selected the manager edits its hatch; OK applies the edit as one
// undoable step and stores the default again under the equal pattern's name, or "Untitled".
TEST_F(HatchManagerTest, TheSelectionsHatchIsEditedAndAppliedWithUndo) {
  ObjectNumber r = MakeRect(dxtest::LTRB(0, 0, 60, 40));
  HatchLine one{};
  one.geometry = {0, 6 * 65536, 0, 0};
  one.penWidth = one.penHeight = 65536;
  HostHandle h = HatchOf({one});
  ApplyHatch(r, h);
  MakeDefault(h, 0, nullptr);  // a default no library pattern equals
  FreeHatch(h);
  Pick({r});
  dxwin::DialogRecord d = OpenDialog(tool_, "click 4\nclick 1");
  EXPECT_NEAR(Text(d, 8), 0, 0.001) << "the new line is the rectangle's horizontal one turned";
  EXPECT_EQ(fills::FillObjectsOf(r, kSignature).size(), 2u);
  EXPECT_EQ(StoreNameOf(kDefaultList, 1), "Untitled") << "no library pattern equals the default";
  Run("undo");
  EXPECT_EQ(fills::FillObjectsOf(r, kSignature).size(), 1u);
}

// The user's road through dxhost at a zoomed, scrolled view: a two-line hatch built, saved as
// "Grid" and applied to the selected rectangle, which is rendered; and the dialog's picture
// with a three-line hatch in its preview.
TEST_F(HatchManagerTest, AScriptBuildsSavesAndAppliesAHatch) {
  Run("tool HATC\n"
      "view 1.5 -10 -20\n"
      "create rect 0 0 60 40\n"
      "pick all\n"
      "click 4\n"
      "type 8 \"30\"\n"
      "key TAB\n"
      "click 4\n"
      "click 30\n"
      "type 4 \"Grid\"\n"
      "click 1\n"
      "click 1\n"
      "manager\n");
  EXPECT_EQ(Names(kLibraryList), (std::vector<std::string>{"No Hatch", "Grid"}));
  std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(fills::FillObjectsOf(objects[0], kSignature).size(), 2u);
  dxtest::Image img = Render(200, 150, "hatch_manager_grid");
  auto at = [&](double x, double y) { return !img.IsWhite(static_cast<int>((x + 10) * 1.5), static_cast<int>((y + 20) * 1.5)); };
  EXPECT_GT(img.InkIn(15, 30, 105, 90), 300) << "the rectangle and its hatch";
  // The outline alone gives that much: the hatch's own lines lie inside it, clear of its band.
  EXPECT_GT(img.InkIn(20, 35, 100, 85), 400) << "the hatch inside the rectangle";
  EXPECT_FALSE(at(80, 20)) << "nothing outside the rectangle";

  Run("pick none\n");
  // Three families: 45 and -45 degrees 15 apart, and vertical lines 8 apart, dashed.
  dxwin::DialogRecord d = OpenDialog(tool_, "click 4\nclick 4\nclick 4\ntype 8 \"0\"\nkey TAB\ntype 11 \"8\"\nkey TAB\nclick 19\nmenu 3\nclick 1");
  EXPECT_EQ(Current().size(), 3u);
  const std::string png = PictureDir() + "/hatch_manager_dialog.png";
  std::string error;
  ASSERT_TRUE(dxwin::WriteDialogPng(d, png, &error)) << error;
  EXPECT_GT(d.picture.width, 0);
}

}  // namespace
