// The brush manager through the host: the host's brush entries it edits, what OK tells the host
// (HostBrushRect once per changed brush, 261, the current brush) and the brush palette repainted.
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/document.h"
#include "host/services.h"
#include "hostapp/itemsets.h"
#include "hostapp/testing/kit.h"
#include "windows.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kPalette = 0x7F00;  // the palette window's id in the dialog

// Clicks palette item n (5 across, 28 pixels each); drags the grid from cell (c0, r0) to (c1, r1).
std::string ClickItem(int n) {
  const std::string x = std::to_string((n - 1) % 5 * 28 + 14), y = std::to_string((n - 1) / 5 * 28 + 14);
  return "drag " + std::to_string(kPalette) + " " + x + " " + y + " " + x + " " + y + "\n";
}
std::string DragGrid(int c0, int r0, int c1, int r1) {
  auto at = [](int c) { return std::to_string(3 + c * 6 + 2); };
  return "drag 17 " + at(c0) + " " + at(r0) + " " + at(c1) + " " + at(r1) + "\n";
}

class BristlesTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex("BshM");
    dxwin::ClearShown();
  }
  uint8_t* Entry(int i) { return reinterpret_cast<uint8_t*>(Call(HostGetBrushEntry.kNumber, {i})); }
  Bytes AllEntries() {
    Bytes out;
    for (int i = 0; i < 40; ++i) out.insert(out.end(), Entry(i), Entry(i) + 34);
    return out;
  }
  Bytes Bits(int i) { return Bytes(Entry(i), Entry(i) + 32); }
  // Brush i all white but for row 0's pixel 7 (bit 0 of the first byte clear: black).
  void OnePixel(int i) {
    std::memset(Entry(i), 0xFF, 32);
    Entry(i)[0] = 0xFE;
    Entry(i)[32] = Entry(i)[33] = 0;
  }
  int tool_ = -1;
};

// The arrow buttons' bitmaps: the system's, 16 x 16 and monochrome, each pointing its own way,
// the pressed form drawn apart from the normal one; other system bitmaps are not provided.
TEST(SystemBitmaps, TheArrowsAreDrawn) {
  const int ids[8] = {OBM_UPARROW, OBM_DNARROW, OBM_LFARROW, OBM_RGARROW,
                      OBM_UPARROWD, OBM_DNARROWD, OBM_LFARROWD, OBM_RGARROWD};
  std::vector<Bytes> bits;
  for (int id : ids) {
    SCOPED_TRACE(id);
    HBITMAP b = LoadBitmap(0, MAKEINTRESOURCE(id));
    ASSERT_NE(b, 0);
    BITMAP info{};
    GetObject(b, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 16);
    EXPECT_EQ(info.bmHeight, 16);
    EXPECT_EQ(info.bmBitsPixel * info.bmPlanes, 1);
    Bytes rows(32);
    EXPECT_EQ(GetBitmapBits(b, 32, rows.data()), 32);
    DeleteObject(b);
    for (const Bytes& other : bits) EXPECT_NE(rows, other);
    bits.push_back(rows);
  }
  // The up arrow's point is above its base: row 6 has one black pixel, row 9 seven.
  auto black = [&](int row) { return 16 - __builtin_popcount(bits[0][2 * row]) - __builtin_popcount(bits[0][2 * row + 1]); };
  EXPECT_EQ(black(6), 1 + 2);  // the frame's two sides
  EXPECT_EQ(black(9), 7 + 2);
  EXPECT_EQ(LoadBitmap(0, MAKEINTRESOURCE(32754)), 0);
}

TEST_F(BristlesTest, DescriptorAndTheHostsBrushes) {
  ExpectDescriptor(tool_, 0, 0x00440600, 0x00000002);
  // Forty entries of 34 bytes, each a shape of black on white with its word 0.
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* e = Entry(i);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e[32] | e[33], 0);
    int black = 0;
    for (int b = 0; b < 32; ++b) black += 8 - __builtin_popcount(e[b]);
    EXPECT_GT(black, 0);
    EXPECT_LT(black, 256);
  }
  EXPECT_EQ(Entry(1) + 34, Entry(2));
  EXPECT_EQ(DocGet<int16_t>(host().Document(), doc::kCurrentBrush), 1);
  ExpectHostFailures();
  EXPECT_EQ(Entry(40), nullptr);
  EXPECT_EQ(failures_.size(), 1u);
}

// Rolls over the 16-bit rows: across the byte boundary, wrapping at 16; drags paint the opposite
// of the first cell over every cell passed; Invert; a release outside an arrow rolls nothing.
TEST_F(BristlesTest, RollsDragsAndInvertOnSixteenBitRows) {
  struct Case {
    const char* what;
    std::string actions;
    Bytes row0;     // the first two bytes after OK
    Bytes row15;    // the last two
  } cases[] = {
      {"right across the byte boundary", "click 16\n", {0xFF, 0x7F}, {0xFF, 0xFF}},
      {"right twice", "click 16\nclick 16\n", {0xFF, 0xBF}, {0xFF, 0xFF}},
      {"left", "click 15\n", {0xFD, 0xFF}, {0xFF, 0xFF}},
      {"up wraps row 0 to row 15", "click 13\n", {0xFF, 0xFF}, {0xFE, 0xFF}},
      {"down", "click 14\n", {0xFF, 0xFF}, {0xFF, 0xFF}},
      {"release outside", "drag 16 3 3 3 70\n", {0xFE, 0xFF}, {0xFF, 0xFF}},
      // From the black pixel 7: white over the row (already white cells stay white).
      {"drag from black", DragGrid(7, 0, 15, 0), {0xFF, 0xFF}, {0xFF, 0xFF}},
      // From white pixel 0: black over row 0 up to pixel 9, pixel 7 (black) included.
      {"drag from white", DragGrid(0, 0, 9, 0), {0x00, 0x3F}, {0xFF, 0xFF}},
      {"invert", "click 11\n", {0x01, 0x00}, {0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnePixel(39);
    dxwin::DialogRecord d = OpenDialog(tool_, ClickItem(40) + c.actions + "click 1");
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(Bytes(Entry(39), Entry(39) + 2), c.row0);
    EXPECT_EQ(Bytes(Entry(39) + 30, Entry(39) + 32), c.row15);
  }
  OnePixel(39);
  OpenDialog(tool_, ClickItem(40) + "click 14\nclick 1");
  EXPECT_EQ(Entry(39)[2], 0xFE);  // down: row 0 to row 1
}

// Brush 40 edited and OK: only host entry 39 changes, HostBrushRect is called once (on it), 261
// once, the current brush is 40 and the open brush palette is repainted.
TEST_F(BristlesTest, OkWritesTheChangedBrushOnlyAndRepaintsThePalette) {
  Run("palette Brushes");
  HWND palette = static_cast<HWND>(Call(HostFindPaletteWindow.kNumber, {272}));
  ASSERT_NE(palette, 0);
  ValidateRect(palette, nullptr);
  OnePixel(39);
  Bytes before = AllEntries();
  dxwin::DialogRecord d = OpenDialog(tool_, ClickItem(40) + DragGrid(0, 5, 3, 5) + "click 1");
  std::string error;
  EXPECT_TRUE(dxwin::WriteDialogPng(d, PictureDir() + "/bristles-edited.png", &error)) << error;
  Bytes after = AllEntries();
  for (size_t b = 0; b < after.size(); ++b) {
    if (b / 34 == 39) continue;
    ASSERT_EQ(after[b], before[b]) << "byte " << b;
  }
  EXPECT_EQ(Entry(39)[10], 0x0F);  // row 5's first four pixels painted black
  EXPECT_EQ(hostapp::BrushRects(host()), std::vector<int>{39});
  EXPECT_EQ(hostapp::BristlesOps(host()), 1);
  EXPECT_EQ(DocGet<int16_t>(host().Document(), doc::kCurrentBrush), 40);
  RECT r{};
  EXPECT_TRUE(GetUpdateRect(palette, &r, FALSE));
  EXPECT_EQ(host().LeakReport(tool_), "");
}

// Restore after edits brings the host's shape back and clears the mark: OK leaves the entry and
// tells the host of no brush. Cancel after edits: the host's brushes byte for byte.
TEST_F(BristlesTest, RestoreClearsTheMarkAndCancelLeavesTheHostsBrushes) {
  Bytes before = AllEntries();
  OpenDialog(tool_, ClickItem(12) + DragGrid(0, 0, 15, 15) + "click 11\nclick 12\nclick 1");
  EXPECT_EQ(AllEntries(), before);
  EXPECT_TRUE(hostapp::BrushRects(host()).empty());
  EXPECT_EQ(hostapp::BristlesOps(host()), 1);
  dxwin::DialogRecord d = OpenDialog(tool_, ClickItem(3) + DragGrid(0, 0, 15, 15) + "click 11\nclick 16\nclick 2");
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(AllEntries(), before);
  EXPECT_EQ(hostapp::BristlesOps(host()), 1);
  EXPECT_EQ(DocGet<int16_t>(host().Document(), doc::kCurrentBrush), 12);
}

}  // namespace
