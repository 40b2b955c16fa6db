// The grid manager on the real host: the divisions text rule, the dialog under a scripted user
// (the values it opens with and writes), the host's reading of the divisions into a spacing,
// snapping and the drawn grid, and a dxhost session.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog_testing.h"
#include "divisions.h"
#include "dxwin/script.h"
#include "dxwin/shown_count.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/rulers.h"
#include "hostapp/testing/kit.h"
#include "windows.h"

namespace gridbook {
namespace {

using dxtest::U;

TEST(Divisions, EveryBreakingCharacterGoes) {
  struct Case {
    const char* typed;
    const char* kept;
    bool removed;
  } cases[] = {
      {"1/8", "1/8", false}, {"1/8/", "1/8", true}, {"1a", "1", true},
      {"1a/8", "1/8", true},  // typed in the middle: that one goes, not the last
      {"x1/2y", "1/2", true}, {"//", "/", true}, {"", "", false},
  };
  for (const Case& c : cases) {
    char text[32];
    std::strcpy(text, c.typed);
    EXPECT_EQ(KeepDivisionCharacters(text), c.removed) << c.typed;
    EXPECT_STREQ(text, c.kept) << c.typed;
  }
}

TEST(Divisions, TheHostReadsWholeNumbersAndFractions) {
  struct Case {
    std::string text;
    bool read;
    double units;
  } cases[] = {
      {"1", true, 1}, {"4", true, 4}, {"1/8", true, 0.125}, {"3/4", true, 0.75},
      {"", false, 0}, {"0", false, 0}, {"/", false, 0}, {"1/0", false, 0}, {"0/4", false, 0},
      {"1/", false, 0}, {"/8", false, 0}, {"1/2/3", false, 0}, {"1.5", false, 0}, {" 1", false, 0},
      {"1234567890", false, 0},
  };
  for (const Case& c : cases) {
    uint8_t counted[20] = {static_cast<uint8_t>(c.text.size())};
    std::memcpy(counted + 1, c.text.data(), c.text.size());
    long double units = -1;
    EXPECT_EQ(hostapp::ReadGridDivisions(counted, sizeof counted, &units), c.read) << c.text;
    if (c.read) EXPECT_NEAR(static_cast<double>(units), c.units, 1e-12) << c.text;
    else EXPECT_EQ(units, -1) << c.text;
  }
  const uint8_t lying[3] = {200, '1', '2'};  // a length byte past the bytes there are
  long double units = 0;
  EXPECT_TRUE(hostapp::ReadGridDivisions(lying, sizeof lying, &units));
  EXPECT_EQ(units, 12);
}

class GridbookTest : public dxtest::ToolKit<FourCC("GrdM")> {
 protected:
  dxwin::DialogRecord RunDialog(const std::string& actions, int* result = nullptr) {
    dxwin::ClearShown();
    QueueUser(actions);
    const dxwin::DialogRecord d = dxws::testing::ChooseAndRecord(*host_, "Grids...");
    if (result) *result = d.result;
    return d;
  }
  long double Real(int selector) {
    long double v = 0;
    Call(HostGetSetValue.kNumber, {selector, reinterpret_cast<intptr_t>(&v), kValueGet});
    return v;
  }
  void SetReal(int selector, long double v) { host_->SetValue(selector, &v, 10); }
  std::string Divisions() {
    uint8_t counted[20] = {};
    Call(HostGetSetValue.kNumber, {HV_147, reinterpret_cast<intptr_t>(counted), kValueGet});
    return std::string(reinterpret_cast<const char*>(counted + 1), counted[0]);
  }
  static const dxwin::ControlRecord& Control(const dxwin::DialogRecord& d, int id) { return dxws::testing::Control(d, id); }
  // A pixel of the drawing window as the screen shows it.
  COLORREF WindowPixel(int x, int y) {
    HWND window = static_cast<HWND>(host_->GetValueInt(HV_DRAW_WINDOW));
    HDC dc = GetDC(window);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
  }
};

TEST_F(GridbookTest, DialogOpensFromTheValues) {
  ExpectDescriptor(tool_, 0, 0x10440200, 6);
  dxwin::DialogRecord d = RunDialog("click 2");
  EXPECT_EQ(d.caption, "Grid Specifications");
  EXPECT_EQ(Control(d, 3004).items.size(), 12u);
  EXPECT_EQ(Control(d, 3004).items.front(), "1");
  EXPECT_EQ(Control(d, 3004).items.back(), "1/75");
  EXPECT_EQ(Control(d, 3004).text, "1");
  // Snap flags set but no spacing in force: the boxes open clear; with a spacing they show them.
  host_->SetValueInt(HV_141, 3);
  host_->SetValueInt(HV_148, 1);
  d = RunDialog("click 2");
  EXPECT_EQ(Control(d, 3001).check, 0);
  EXPECT_EQ(Control(d, 3002).check, 0);
  EXPECT_EQ(Control(d, 3003).check, 1);
  SetReal(HV_140, 18);
  host_->SetValueInt(HV_141, 2);
  d = RunDialog("click 2");
  EXPECT_EQ(Control(d, 3001).check, 0);
  EXPECT_EQ(Control(d, 3002).check, 1);
}

TEST_F(GridbookTest, TypingKeepsTheRule) {
  struct Case {
    const char* actions;
    const char* text;
  } cases[] = {
      {"type 3004 \"1/8/\"", "1/8"},
      {"type 3004 \"1a\"", "1"},
      {"type 3004 \"1/8\"\nkey HOME\nkey RIGHT\nkey Q", "1/8"},  // a letter between "1" and "/8"
  };
  for (const Case& c : cases) {
    const uint64_t beeps = dxwin::BeepsHeard();
    const dxwin::DialogRecord d = RunDialog(std::string(c.actions) + "\nclick 2");
    EXPECT_EQ(Control(d, 3004).text, c.text) << c.actions;
    EXPECT_EQ(dxwin::BeepsHeard(), beeps + 1) << c.actions;
  }
}

// OK: the values written, the result, and the redraw only for a change of Show Grid.
TEST_F(GridbookTest, OkWritesTheGrid) {
  host_->SetValueInt(HV_58, 10);
  int result = -1;
  RunDialog("type 3004 \"1/4\"\ncheck 3001 1\ncheck 3002 1\nclick 1", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Divisions(), "1/4");
  EXPECT_EQ(host_->GetValueInt(HV_141), 3);
  EXPECT_EQ(static_cast<double>(Real(HV_143)), 18.0) << "a quarter inch";
  EXPECT_EQ(static_cast<double>(Real(HV_140)), 18.0);
  EXPECT_EQ(host_->GetValueInt(HV_58), 12);

  // Both boxes clear: no spacing in force, whatever the divisions.
  RunDialog("check 3001 0\ncheck 3002 0\nclick 1");
  EXPECT_EQ(static_cast<double>(Real(HV_140)), 0.0);
  EXPECT_EQ(host_->GetValueInt(HV_141), 0);

  // "1/0" is refused by the host: the spacing stays; 20 characters are stored as 19.
  RunDialog("type 3004 \"1/0\"\nclick 1");
  EXPECT_EQ(Divisions(), "1/0");
  EXPECT_EQ(static_cast<double>(Real(HV_143)), 18.0);
  RunDialog("type 3004 \"12345678901234567890\"\nclick 1");
  EXPECT_EQ(Divisions(), "1234567890123456789");

  // Only a change of Show Grid paints the drawing window again: what the window shows after a
  // change of the divisions alone is still the old grid (pixels away from where the dialog was).
  RunDialog("type 3004 \"1\"\ncheck 3003 1\nclick 1");
  EXPECT_EQ(host_->GetValueInt(HV_148), 1);
  EXPECT_EQ(WindowPixel(72, 5), RGB(176, 176, 176)) << "the inch grid shown";
  EXPECT_EQ(WindowPixel(36, 5), RGB(255, 255, 255));
  RunDialog("type 3004 \"1/2\"\nclick 1");
  EXPECT_EQ(WindowPixel(36, 5), RGB(255, 255, 255)) << "not painted again";
  RunDialog("check 3003 0\nclick 1");
  EXPECT_EQ(WindowPixel(72, 5), RGB(255, 255, 255)) << "the grid gone";
  RunDialog("click 2", &result);
  EXPECT_EQ(result, 0);
}

// The user's session at zoom 2, scrolled: a quarter-inch grid (18 units) with both snaps, shown.
// The picture has a line every 36 pixels; a lattice dragged between points off the grid lands
// on it; aligning a rectangle to the grid moves it onto the same spacing.
TEST_F(GridbookTest, ScriptAtAZoomedScrolledView) {
  Run("view 2 -13 -7\n"
      "type 3004 \"1/4\"\n"
      "check 3001 1\n"
      "check 3002 1\n"
      "check 3003 1\n"
      "click 1\n"
      "choose \"Grids...\"\n");
  const dxtest::Image image = Render(300, 220);
  // Document x = 18 k is window x = (18 k + 13) x 2: 26, 62, ... 278.
  for (int x = 26; x < 300; x += 36) EXPECT_GT(image.InkIn(x, 100, x + 1, 101), 0) << x << " " << image.path;
  for (int x = 27; x < 300; x += 36) EXPECT_EQ(image.InkIn(x, 100, x + 34, 101), 0) << x << " " << image.path;
  for (int y = 14; y < 220; y += 36) EXPECT_GT(image.InkIn(150, y, 151, y + 1), 0) << y << " " << image.path;

  Run("tool grid\ndraw 61 47 203 191\n");
  const std::vector<ObjectNumber> drawn = host_->LayerObjects();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(host_->Bounds(drawn[0]), dxtest::LTRB(54, 54, 198, 198));

  // Aligning the left edge to the grid: 12 is nearest 18.
  const std::string made = Run("create rect 12 7 40 30\n");
  const ObjectNumber rect = host_->LayerObjects().back();
  Run("pick " + std::to_string(rect) + "\nselect 118 2\nclick 103\nclick 105\nclick 1\nchoose \"Align...\"\n");
  EXPECT_EQ(host_->Bounds(rect), dxtest::LTRB(18, 7, 46, 30)) << made;
}

TEST_F(GridbookTest, NoFailureHalfSetsTheGrid) {
  SweepFailures({
      {"ok", "", "type 3004 \"1/8\"\ncheck 3001 1\ncheck 3003 1\nclick 1\nchoose \"Grids...\"\n"},
  });
}

}  // namespace
}  // namespace gridbook
