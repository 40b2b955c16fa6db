// The "Macros" palette through the host: its layout, a picture picked, the pictures themselves,
// the cache following the set and the document, and failures of the cache's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/palette.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "hostapp/workspace.h"
#include "shapehub/testing.h"
#include "windows.h"

namespace macros {
namespace {

constexpr uint32_t kMacr = FourCC("Macr");

std::string AddAs(const std::string& name) { return "type 200 \"" + name + "\"\nclick 201\nchoose \"Add...\"\n"; }

// A macro of one rectangle (left, top, right, bottom in units) named `name`; the source goes.
std::string RectMacro(int l, int t, int r, int b, const std::string& name) {
  return "create rect " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " +
         std::to_string(b) + "\npick all\n" + AddAs(name) + "delete\n";
}

int LiveGdi() {
  int n = 0;
  for (const auto& [creator, count] : dxwin::LiveGdiObjects()) n += count;
  return n;
}

class MacroPaletteTest : public dxtest::ToolKit<kMacr> {
 protected:
  std::vector<hostapp::PaletteInfo> Open() {
    Run("palette Macr\n");
    return hostapp::Palettes(*host_);
  }
  int Count() {
    const int16_t list = static_cast<int16_t>(host_->GetValueInt(HV_MACRO_LIST));
    return static_cast<int>(Call(HostGetListItem.kNumber, {list, -1}));
  }
  std::vector<ObjectNumber> Instances() {
    std::vector<ObjectNumber> out;
    for (ObjectNumber n : host_->LayerObjects()) {
      if (host_->Header(n)->owner == kMacr) out.push_back(n);
    }
    return out;
  }
  // The palette as the user sees it, saved for looking at.
  dxwin::Picture Picture(HWND window, const std::string& name) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    dxwin::Picture p = dxwin::WindowPicture(window);
    std::string error;
    EXPECT_TRUE(dxwin::WritePng(p, PictureDir() + "/" + name + ".png", &error)) << error;
    return p;
  }
  // Cell `cell` (from 1) of the palette in its client pixels: the title strip on top, then the
  // rows of cells.
  static RECT CellRect(const hostapp::PaletteInfo& p, const dxwin::Picture& pic, int cell) {
    const int cols = std::max<int>(p.layout[2], 1), w = p.layout[4], h = p.layout[5];
    const int title = pic.height - std::max<int>(p.layout[3], 1) * h;
    const int x = (cell - 1) % cols * w, y = title + (cell - 1) / cols * h;
    return RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)};
  }
  // The current cell the palette framed when it was last painted.
  int Current() {
    const std::vector<hostapp::PaletteInfo> p = hostapp::Palettes(*host_);
    if (p.empty()) return -1;
    UpdateWindow(p[0].window);
    return hostapp::Palettes(*host_).at(0).current;
  }
  static int DarkIn(const dxwin::Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += (p.At(x, y) & 0xFF) < 0x80;
    }
    return n;
  }
};

TEST_F(MacroPaletteTest, FortyMacrosLayOutInAtMostFourByEightAndAPickPlacesThatMacro) {
  std::string script = "view 2 10 10\n";
  for (int i = 0; i < 40; ++i) script += RectMacro(300, 300, 320 + i, 320, "m" + std::to_string(i + 1));
  Run(script);
  ASSERT_EQ(Count(), 40);
  EXPECT_TRUE(hostapp::Palettes(*host_).empty()) << "New opens no palette";
  const std::vector<hostapp::PaletteInfo> p = Open();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].title, "Macros");
  EXPECT_EQ(p[0].id, 85);
  ASSERT_EQ(p[0].layout.size(), 6u);
  EXPECT_EQ(p[0].layout[0], 533);
  EXPECT_EQ(p[0].layout[1], 40);
  EXPECT_LE(p[0].layout[2], 8);
  EXPECT_LE(p[0].layout[3], 4);
  EXPECT_EQ(p[0].layout[4], 72);
  EXPECT_GT(p[0].layout[5], 72);
  EXPECT_NE(p[0].parent, static_cast<uint16_t>(host_->GetValueInt(HV_MAIN_WINDOW))) << "the palette sits in a frame";
  // The newest macro is the current one and is framed.
  Picture(p[0].window, "palette_forty");
  EXPECT_EQ(hostapp::Palettes(*host_)[0].current, 0) << "macro 40 lies past the cells shown";
  // The third picture: that macro is current and framed, and a click in the drawing places it.
  Run("palette click 3\n");
  Picture(p[0].window, "palette_forty_third");
  EXPECT_EQ(hostapp::Palettes(*host_)[0].current, 3);
  Run("draw 20 20\n");
  const std::vector<ObjectNumber> placed = Instances();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(host_->Header(placed[0])->param2, 2);
  const LongRect b = BoundsOf({placed[0]})[0];
  EXPECT_EQ(b.right - b.left, dxtest::U(22)) << "macro 3 is 22 units wide";
}

// A wide master is centred up and down in its picture, a narrow one left and right; the name
// is written in the band below.
TEST_F(MacroPaletteTest, PicturesCentreTheMasterAndShowItsName) {
  Run(RectMacro(100, 100, 300, 110, "Wide") + RectMacro(100, 100, 104, 300, "Tall"));
  const std::vector<hostapp::PaletteInfo> p = Open();
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].cells, 2);
  const dxwin::Picture pic = Picture(p[0].window, "palette_pictures");
  const RECT wide = CellRect(p[0], pic, 1), tall = CellRect(p[0], pic, 2);
  // The picture part of a cell is its top 60 of 80 rows, stretched to the cell.
  const int h = wide.bottom - wide.top, band = wide.top + h * 60 / 80;
  const int third = (band - wide.top) / 3;
  EXPECT_EQ(DarkIn(pic, wide.left, wide.top, wide.right, wide.top + third), 0) << "white rows above";
  EXPECT_GT(DarkIn(pic, wide.left, wide.top + third, wide.right, band - third), 0);
  EXPECT_EQ(DarkIn(pic, wide.left, band - third, wide.right, band), 0) << "white rows below";
  EXPECT_GT(DarkIn(pic, wide.left, wide.top + third, wide.left + 12, band - third), 0) << "the whole width";
  // Inside the frame of the current cell (the tall one, made last).
  const int w = tall.right - tall.left, quarter = w / 4, in = 3;
  EXPECT_EQ(DarkIn(pic, tall.left + in, tall.top + in, tall.left + quarter, band), 0) << "white columns left";
  EXPECT_GT(DarkIn(pic, tall.left + quarter, tall.top + in, tall.right - quarter, band), 0);
  EXPECT_EQ(DarkIn(pic, tall.right - quarter, tall.top + in, tall.right - in, band), 0) << "white columns right";
  for (const RECT& r : {wide, tall}) EXPECT_GT(DarkIn(pic, r.left, band, r.right, r.bottom), 0) << "the name";
}

// New, Delete and Replace refresh the open palette; another document's set gets pictures of its
// own; a refresh with no macro left closes the palette with its frame; TM_QUIT deletes every
// picture.
TEST_F(MacroPaletteTest, ThePicturesFollowTheSetAndTheDocument) {
  const int gdi = LiveGdi();
  Run(RectMacro(100, 100, 140, 120, "A") + RectMacro(100, 100, 120, 160, "B"));
  const std::vector<hostapp::PaletteInfo> p = Open();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].cells, 2);
  const HWND window = p[0].window, frame = p[0].parent;
  Run(RectMacro(100, 100, 110, 110, "C"));
  EXPECT_EQ(hostapp::Palettes(*host_).at(0).cells, 3);
  EXPECT_EQ(Current(), 3);
  Run("answer yes\nchoose \"Delete\" \"A\"\n");
  EXPECT_EQ(hostapp::Palettes(*host_).at(0).cells, 2);
  Run("create oval 10 10 50 30\npick all\nanswer yes\nchoose \"Replace\" \"B\"\ndelete\n");
  const dxwin::Picture replaced = Picture(window, "palette_replaced");
  const RECT first = CellRect(hostapp::Palettes(*host_).at(0), replaced, 1);
  EXPECT_GT(DarkIn(replaced, first.left, first.top, first.right, first.bottom), 0);
  // A new document: its first macro rebuilds the pictures from its own set.
  const int ports = shapehub::PortsCreated();
  Run("document\n" + RectMacro(100, 100, 130, 130, "X"));
  EXPECT_EQ(shapehub::PortsCreated() - ports, 2) << "the new macro's picture, then the set's rebuilt";
  EXPECT_EQ(hostapp::Palettes(*host_).at(0).cells, 1);
  EXPECT_GT(LiveGdi(), gdi);
  Run("answer yes\nchoose \"Delete\" \"X\"\n");
  EXPECT_TRUE(hostapp::Palettes(*host_).empty());
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsWindow(frame));
  // Opening with no macro opens nothing.
  std::string out, error;
  EXPECT_FALSE(TryRun("palette Macr\n", &out, &error));
  Run(RectMacro(100, 100, 130, 130, "Y") + "palette Macr\n");
  EXPECT_GT(LiveGdi(), gdi);
  host_->QuitTool(tool_);
  EXPECT_EQ(LiveGdi(), gdi);
}

// A refresh whose cache block cannot be had leaves no cache; the layout that follows builds it
// again, and no picture of the failed attempt is left behind.
TEST_F(MacroPaletteTest, ACacheThatCannotBeMadeIsTriedAgain) {
  const int gdi = LiveGdi();
  Run(RectMacro(100, 100, 140, 120, "A") + RectMacro(100, 100, 120, 160, "B"));
  const std::vector<hostapp::PaletteInfo> p = Open();
  ASSERT_EQ(p.size(), 1u);
  ExpectHostFailures();
  host_->FailAllocation(1);
  Call(HostPaletteRefresh.kNumber, {p[0].window});
  EXPECT_FALSE(host_->FailAllocationPending());
  const dxwin::Picture pic = Picture(p[0].window, "palette_cache_again");
  for (int cell : {1, 2}) {
    const RECT r = CellRect(p[0], pic, cell);
    EXPECT_GT(DarkIn(pic, r.left + 3, r.top + 3, r.right - 3, r.bottom - 3), 0) << cell;
  }
  EXPECT_EQ(LiveGdi() - gdi, 2) << "two pictures";
  host_->QuitTool(tool_);
  EXPECT_EQ(LiveGdi(), gdi);
}

// Failures swept over the commands that make pictures with the palette open.
TEST_F(MacroPaletteTest, NoFailureHalfBuildsThePictures) {
  const std::string two = RectMacro(100, 100, 140, 120, "A") + RectMacro(100, 100, 120, 160, "B");
  SweepFailures({
      {"open the palette", two, "palette Macr\n", {}, {}, false},
      {"new macro, palette open", two + "palette Macr\ncreate rect 10 10 30 30\npick all\n", AddAs("C"), {}, {}, false},
      {"delete, palette open", two + "palette Macr\n", "answer yes\nchoose \"Delete\" \"A\"\n", {}, {}, false},
      {"replace, palette open", two + "palette Macr\ncreate oval 10 10 50 30\npick all\n",
       "answer yes\nchoose \"Replace\" \"B\"\n", {}, {}, false},
  });
}

}  // namespace
}  // namespace macros
