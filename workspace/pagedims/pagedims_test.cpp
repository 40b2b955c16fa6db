// The drawing size tool on the real host: the dialog under a scripted user (the overlap rules,
// the preview's cells, the size text, OK and Cancel with the values they write), the pages the
// drawing then has, and a dxhost session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialog_testing.h"
#include "dxwin/script.h"
#include "dxwin/shown_count.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"

namespace {

using dxtest::U;

// A dialog's picture has its frame and caption around the client area.
constexpr int kFrameX = 4, kFrameY = 4 + 19;

class PagedimsTest : public dxtest::ToolKit<FourCC("DSzM")> {
 protected:
  dxwin::DialogRecord RunDialog(const std::string& actions) {
    dxwin::ClearShown();
    QueueUser(actions);
    return dxws::testing::ChooseAndRecord(*host_, "Drawing Size...");
  }
  static const dxwin::ControlRecord& Control(const dxwin::DialogRecord& d, int id) { return dxws::testing::Control(d, id); }
  void SetInches() {
    uint8_t ruler[44] = {};
    Call(HostGetSetValue.kNumber, {HV_76, reinterpret_cast<intptr_t>(ruler), kValueGet});
    const int16_t inches = 1;
    std::memcpy(ruler, &inches, 2);
    host_->SetValue(HV_76, ruler, sizeof ruler);
  }
  int16_t Short(int selector) { return static_cast<int16_t>(host_->GetValueInt(selector)); }
};

TEST_F(PagedimsTest, DescriptorAndSizeText) {
  ExpectDescriptor(tool_, 0, 0x10440200, 6);
  SetInches();
  const dxwin::DialogRecord d = RunDialog("click 2");
  EXPECT_EQ(d.caption, "Drawing Size Specifications");
  EXPECT_EQ(Control(d, 24).text, "8.50 x 11.00 Inches");
  EXPECT_EQ(Control(d, 25).text, "0.00");
}

// A Letter page is 612 points wide here (459 x 96 / 72).
TEST_F(PagedimsTest, OverlapRules) {
  SetInches();
  struct Case {
    const char* typed;
    const char* shown;
    bool beep;
  } cases[] = {
      {"6", "5.99", true},   // 432 points and more: 612 - 181 = 431 points, in inches
      {"0.5", "0.5", false}, // 36 points: kept as typed
      {"-1", "0", true},     // below 0: 0
  };
  for (const Case& c : cases) {
    const uint64_t beeps = dxwin::BeepsHeard();
    const dxwin::DialogRecord d = RunDialog(std::string("type 25 \"") + c.typed + "\"\nclick 2");
    EXPECT_EQ(Control(d, 25).text, c.shown) << c.typed;
    EXPECT_EQ(dxwin::BeepsHeard() > beeps, c.beep) << c.typed;
  }
  // Points: 432 becomes 431; an overlap stored as 36 points shows as half an inch.
  host_->SetValueInt(HV_109, 36);
  dxwin::DialogRecord d = RunDialog("click 2");
  EXPECT_EQ(Control(d, 25).text, "0.50");
  RunDialog("type 25 \"1\"\nclick 1");
  EXPECT_EQ(Short(HV_109), 72);
}

// Three columns in the preview: the seventh cell is 1 across and 3 down, its column black.
TEST_F(PagedimsTest, ChoosingCellsAndCancel) {
  host_->SetValueInt(HV_33, 2);
  host_->SetValueInt(HV_34, 1);
  // Overlaps large enough for three columns: each cell about a third of the preview wide.
  dxwin::DialogRecord d = RunDialog("click 2");
  const RECT preview = Control(d, 23).rect;
  const int16_t columns = Short(HV_114);
  ASSERT_GT(columns, 1);
  const int cellW = (preview.right - preview.left) / columns;
  const int rowsShown = Short(HV_113);
  ASSERT_GT(rowsShown, 2);
  const int cellH = (preview.bottom - preview.top) / rowsShown;
  // The cell of row 2, column 1 (the (2 C + 1)th): 1 across, 3 down.
  const int x = cellW / 2, y = 2 * cellH + cellH / 2;
  d = RunDialog("drag 23 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x) + " " +
                std::to_string(y) + "\nclick 1");
  EXPECT_EQ(Short(HV_33), 1);
  EXPECT_EQ(Short(HV_34), 3);
  const dxtest::Image image = [&] {
    Run("shown " + PictureDir() + "/PagedimsTest.ChoosingCellsAndCancel.png\n");
    return dxtest::LoadPng(PictureDir() + "/PagedimsTest.ChoosingCellsAndCancel.png");
  }();
  for (int row = 0; row < 3; ++row) {
    const uint32_t c = image.Rgb(kFrameX + preview.left + x, kFrameY + preview.top + row * cellH + cellH / 2);
    EXPECT_EQ(c, 0u) << "row " << row << " " << image.path;
  }
  EXPECT_EQ(image.Rgb(kFrameX + preview.left + cellW + cellW / 2, kFrameY + preview.top + cellH / 2), 0xFFFFFFu) << image.path;
  // Cancel after choosing gives back the pages of the opening.
  d = RunDialog("drag 23 " + std::to_string(cellW + cellW / 2) + " " + std::to_string(cellH / 2) + " " +
                std::to_string(cellW + cellW / 2) + " " + std::to_string(cellH / 2) + "\nclick 2");
  EXPECT_EQ(Short(HV_33), 1);
  EXPECT_EQ(Short(HV_34), 3);
}

// Shrinking an overlap widens the pages' cells: fewer columns fit, and the pages across are cut
// to them.
TEST_F(PagedimsTest, FewerColumnsCutThePagesAcross) {
  host_->SetValueInt(HV_109, 400);
  RunDialog("click 2");
  const int16_t many = Short(HV_114);
  host_->SetValueInt(HV_33, many);
  RunDialog("type 25 \"0\"\nclick 1");
  const int16_t fewer = Short(HV_114);
  EXPECT_LT(fewer, many);
  EXPECT_EQ(Short(HV_33), fewer);
  EXPECT_EQ(Short(HV_109), 0);
}

// OK writes the products, the order and the change count; an overflowing product is refused.
TEST_F(PagedimsTest, OkWritesTheDrawing) {
  host_->SetValueInt(HV_58, 4);
  host_->SetValueInt(HV_33, 2);
  host_->SetValueInt(HV_34, 2);
  RunDialog("click 30\nclick 1");
  EXPECT_EQ(Short(HV_65), 918);
  EXPECT_EQ(Short(HV_66), 1188);
  EXPECT_EQ(Short(HV_111), 0);
  EXPECT_EQ(Short(HV_58), 6);
  host_->SetValueInt(HV_33, 80);  // 80 x 459 is above 32767
  const uint64_t beeps = dxwin::BeepsHeard();
  RunDialog("click 1\nclick 2");
  EXPECT_GT(dxwin::BeepsHeard(), beeps);
  EXPECT_EQ(Short(HV_65), 918);
  EXPECT_EQ(Short(HV_58), 6);
}

// The invalid page: the message, and Cancel still gives back the pages of the opening.
TEST_F(PagedimsTest, InvalidPage) {
  const int16_t empty[4] = {0, 0, 0, 0};
  host_->SetValue(HV_271, empty, sizeof empty);
  host_->SetValueInt(HV_33, 3);
  host_->SetValueInt(HV_34, 2);
  RunDialog("answer ok\nclick 2");
  ASSERT_FALSE(dxwin::Shown().messageBoxes.empty());
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "Width or Height is Less Than Zero");
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].caption, "Invalid Width or Height");
  EXPECT_EQ(Short(HV_33), 3);
  EXPECT_EQ(Short(HV_34), 2);
}

// A page of 180 points or less has room for no overlap. Its check once corrected 0 to the
// negative page - 181, that to 0 and 0 again inside the check already running, each text's
// change a check more, without end; now 0 is the one overlap it takes, a larger one beeps.
TEST_F(PagedimsTest, APageTooNarrowForAnyOverlap) {
  const int16_t narrow[4] = {0, 0, 100, 594};  // 133 points wide
  host_->SetValue(HV_271, narrow, sizeof narrow);
  uint64_t beeps = dxwin::BeepsHeard();
  dxwin::DialogRecord d = RunDialog("click 2");  // the ruler's inches
  EXPECT_EQ(Control(d, 25).text, "0.00");
  EXPECT_EQ(dxwin::BeepsHeard(), beeps) << "0 is no fault";
  d = RunDialog("type 25 \"1\"\ntype 26 \"0.5\"\nclick 1");
  EXPECT_GT(dxwin::BeepsHeard(), beeps);
  EXPECT_EQ(Control(d, 25).text, "0.00");
  EXPECT_EQ(Control(d, 26).text, "0.5") << "the page is tall enough for this one";
  EXPECT_EQ(Short(HV_109), 0);
  EXPECT_EQ(Short(HV_110), 36);
}

// The user's session at zoom 0.5, scrolled: 2 x 2 pages with 36 points of overlap, the four
// frames in the picture.
TEST_F(PagedimsTest, ScriptAtAZoomedScrolledView) {
  host_->SetValueInt(HV_33, 2);
  host_->SetValueInt(HV_34, 2);
  host_->SetValueInt(HV_109, 36);
  host_->SetValueInt(HV_110, 36);
  Run("view 0.5 -20 -20\n"
      "click 1\n"
      "choose \"Drawing Size...\"\n");
  const dxtest::Image image = Render(700, 800);
  // Page 2 starts at 612 - 36 = 576 units: window x (576 + 20) / 2 = 298; page 1 ends at 316.
  EXPECT_GT(image.InkIn(297, 100, 300, 380), 100) << image.path;
  EXPECT_GT(image.InkIn(315, 100, 318, 380), 100) << image.path;
  EXPECT_EQ(image.InkIn(302, 100, 312, 380), 0) << image.path;

  // Aligning "each page": one rectangle centred on each of the four pages' cells (the alignment
  // gives an overlap to the page before: the second column's cell is 612 ... 1188).
  Run("create rect 100 100 140 140\ncreate rect 700 100 740 140\ncreate rect 100 900 140 940\n"
      "create rect 700 900 740 940\npick all\n"
      "select 118 3\nclick 103\nclick 106\nclick 109\nclick 112\nclick 1\nchoose \"Align...\"\n");
  const std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 4u);
  const LongRect want[4] = {dxtest::LTRB(286, 376, 326, 416), dxtest::LTRB(880, 376, 920, 416),
                            dxtest::LTRB(286, 1150, 326, 1190), dxtest::LTRB(880, 1150, 920, 1190)};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(host_->Bounds(objects[i]), want[i]) << i;
}

// The IGES file's Global parameter 20, the largest coordinate (inches).
double IgesMaxCoordinate(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string global;
  for (size_t at = 0; at + 80 <= file.size(); at += 82) {
    if (file[at + 72] == 'G') global += file.substr(at, 72);
  }
  std::vector<std::string> params(1);
  for (char c : global) {
    if (c == ',' || c == ';') params.emplace_back();
    else params.back() += c;
  }
  return params.size() > 19 ? std::atof(params[19].c_str()) : -1;
}

// Once the drawing is 2 x 2 pages overlapping by 36 points, what the exports take as the
// drawing's size is the new one: the output passes' area and the IGES file's largest coordinate
// (1548 points down, 21.5 inches), also at a zoomed, scrolled view.
TEST_F(PagedimsTest, ExportsTakeTheDrawingsSize) {
  const std::string out = dxtest::FreshDir("iges") + "/pages.igs";
  Run("view 0.5 -20 -20\ncreate rect 20 20 100 100\nexport " + out + "\n");
  EXPECT_NEAR(IgesMaxCoordinate(out), 100 / 72.0, 0.001) << "one page: the object's extent";
  LongRect area{};
  Call(HostGetOutputRect911.kNumber, {reinterpret_cast<intptr_t>(&area)});
  EXPECT_EQ(area, dxtest::LTRB(0, 0, 612, 792)) << "the printer's page";

  host_->SetValueInt(HV_33, 2);
  host_->SetValueInt(HV_34, 2);
  host_->SetValueInt(HV_109, 36);
  host_->SetValueInt(HV_110, 36);
  Run("click 1\nchoose \"Drawing Size...\"\nexport " + out + "\n");
  EXPECT_NEAR(IgesMaxCoordinate(out), 1548 / 72.0, 0.001);
  Call(HostGetOutputRect911.kNumber, {reinterpret_cast<intptr_t>(&area)});
  EXPECT_EQ(area, dxtest::LTRB(0, 0, 1188, 1548));
}

TEST_F(PagedimsTest, NoFailureHalfSetsTheSize) {
  SweepFailures({{"ok", "", "click 1\nchoose \"Drawing Size...\"\n"}});
}

}  // namespace
