// The colour palettes in a child palette window of the host, and the sample box, in a dialog the
// test makes with the colour manager's record as its data: layouts, the scroll bar, the selection
// drag, the repaint that follows the set's size, the stripes of several colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "color_controls.h"
#include "color_dialog.h"
#include "dxwin/script.h"
#include "host/palette.h"
#include "hostapp/testing/kit.h"
#include "windows.h"

namespace {

using namespace huebook;

std::vector<std::pair<int, int>> g_notes;  // (id, code) of the commands the test dialog heard

LRESULT CALLBACK TestDialogProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) g_notes.emplace_back(static_cast<int>(wParam), static_cast<int>(HIWORD(lParam)));
  return DefWindowProc(w, msg, wParam, lParam);
}

class PaletteTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    WNDCLASS wc{};
    wc.lpfnWndProc = &TestDialogProc;
    wc.lpszClassName = "HuebookTestDialog";
    WNDCLASS existing{};
    if (!GetClassInfo(0, wc.lpszClassName, &existing)) RegisterClass(&wc);
    g_notes.clear();
  }
  void TearDown() override {
    for (HWND d : dialogs_) DestroyWindow(d);
    for (auto& r : records_) HostDisposeColorSet(&r->working);
    int16_t drawing = 0;
    HostGetSetValue(HV_DRAW_WINDOW, &drawing, kValueGet);
    dxwin::SetMouseReferenceWindow(static_cast<HWND>(drawing));
    dxtest::HostKit::TearDown();
  }

  // A dialog with the frame static 128 and a manager record whose working set has n colours
  // (colour i a grey of level i).
  HWND MakeDialog(int n, PaletteProc proc, ColorManagerRecord** record) {
    auto r = std::make_unique<ColorManagerRecord>();
    EXPECT_TRUE(HostNewColorSet(&r->working));
    SetColours(r->working, n);
    HWND d = CreateWindow("HuebookTestDialog", "", WS_POPUP | WS_VISIBLE, 100, 100, 320, 260, 0, 0, 0, nullptr);
    CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 30, 20, 200, 200, d, static_cast<HMENU>(kPaletteFrame), 0, nullptr);
    HostInitDialog(d, reinterpret_cast<intptr_t>(r.get()));
    *record = r.get();
    records_.push_back(std::move(r));
    dialogs_.push_back(d);
    palette_ = CreateColorPalette(d, proc);
    return d;
  }
  static void SetColours(ColorSet& set, int n) {
    if (set.count > 0) HostDeleteColorRange(0, 0, &set, 0, static_cast<int16_t>(set.count));
    for (int i = 0; i < n; ++i) {
      ColorRecord c{};
      c.flags = COLOR_RGB;
      c.red = c.green = c.blue = static_cast<uint16_t>(257 * (10 * i % 250));
      std::string name = "Grey " + std::to_string(i);
      c.nameLength = static_cast<uint8_t>(name.size());
      std::memcpy(c.name, name.data(), name.size());
      HostAppendColor(&c, &set, -1, 1);
    }
  }
  std::vector<int> Words() {
    std::vector<int> w;
    for (int off : {2, 4, 6, 8, 10}) w.push_back(static_cast<int16_t>(GetWindowWord(palette_, off)));
    return w;
  }
  RECT InParent(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(GetParent(w), &a);
    ScreenToClient(GetParent(w), &b);
    return RECT{a.x, a.y, b.x, b.y};
  }
  // A press at (x, y) of the palette with the script's moves and release after it.
  void PressPalette(int x, int y, bool shift, const std::string& after) {
    dxwin::SetMouseReferenceWindow(palette_);
    QueueUser("press " + std::to_string(x) + " " + std::to_string(y) + (shift ? " shift" : "") + "\n" + after);
    dxwin::PollInput();  // the button goes down
    dxwin::RemoveQueuedMessage(WM_LBUTTONDOWN);
    SendMessage(palette_, WM_LBUTTONDOWN, MK_LBUTTON | (shift ? MK_SHIFT : 0), MAKELPARAM(x, y));
  }
  COLORREF ScreenAt(int x, int y) {
    HDC dc = GetDC(palette_);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(palette_, dc);
    return c;
  }

  std::vector<HWND> dialogs_;
  std::vector<std::unique_ptr<ColorManagerRecord>> records_;
  HWND palette_ = 0;
};

TEST_F(PaletteTest, LayoutsWithAndWithoutNamesAndOfTheNamePalette) {
  ColorManagerRecord* r = nullptr;
  MakeDialog(20, &HuebookPaletteProc, &r);
  ASSERT_TRUE(palette_);
  EXPECT_EQ(Words(), (std::vector<int>{20, 16, 16, 11, 11}));
  r->working.first = 2;  // cells 3..4 marked
  r->working.last = 3;
  RepaintPalette(palette_, false, false);
  std::string error;
  ASSERT_TRUE(dxwin::WritePng(dxwin::WindowPicture(GetParent(palette_)), PictureDir() + "/PaletteTest.Swatches.png", &error));
  // Cell 1 (black) filled to its edge; cell 3 marked: its frame black two pixels deep.
  EXPECT_EQ(ScreenAt(5, 5), RGB(0, 0, 0));
  EXPECT_EQ(ScreenAt(27, 5), RGB(20, 20, 20));
  EXPECT_EQ(ScreenAt(22 + 1, 1), RGB(0, 0, 0));
  r->working.flags |= kColorSetShowNames;
  SwitchPaletteLayout(palette_);
  EXPECT_EQ(Words(), (std::vector<int>{20, 1, 8, 176, 22}));
  RepaintPalette(palette_, false, false);
  ASSERT_TRUE(dxwin::WritePng(dxwin::WindowPicture(GetParent(palette_)), PictureDir() + "/PaletteTest.Names.png", &error));
  dxtest::Image names{dxwin::WindowPicture(palette_), ""};
  EXPECT_GT(names.InkIn(30, 3, 170, 19), 20);  // "Grey 0" written
  HWND first = palette_;
  MakeDialog(5, &ColorNamePalProc, &r);
  EXPECT_NE(palette_, first);
  EXPECT_EQ(Words(), (std::vector<int>{5, 2, 8, 88, 22}));
}

TEST_F(PaletteTest, ThePaletteSitsOnItsFrameWithTheScrollBarAtItsRightEdge) {
  ColorManagerRecord* r = nullptr;
  HWND d = MakeDialog(300, &HuebookPaletteProc, &r);
  RECT p = InParent(palette_);
  EXPECT_EQ(p.right - p.left, 176);
  EXPECT_EQ(p.bottom - p.top, 176);
  // Centred on the 200 x 200 frame at (30, 20); the frame then is the palette grown by a pixel.
  EXPECT_EQ(p.left, 30 + 12);
  EXPECT_EQ(p.top, 20 + 12);
  RECT f = InParent(GetDlgItem(d, kPaletteFrame));
  EXPECT_EQ(f.left, p.left - 1);
  EXPECT_EQ(f.bottom, p.bottom + 1);
  HWND bar = GetDlgItem(d, kPaletteScrollBar);
  ASSERT_TRUE(bar);
  EXPECT_EQ(GetWindowWord(palette_, kChildPaletteScrollBar), bar);
  char cls[32] = {};
  GetClassName(bar, cls, sizeof cls);
  EXPECT_STREQ(cls, "FWScrollBarClass");
  // Made with the host's instance, the one its classes belong to (also read as value 1004).
  EXPECT_NE(HostGetValueShort(HV_256), 0);
  EXPECT_EQ(HostGetValueShort(HV_HOST_MODULE), HostGetValueShort(HV_256));
  EXPECT_EQ(static_cast<int16_t>(GetWindowWord(bar, GWW_HINSTANCE)), HostGetValueShort(HV_256));
  RECT b = InParent(bar);
  EXPECT_EQ(b.left, p.right);
  EXPECT_EQ(b.top, p.top - 1);
  EXPECT_EQ(b.right - b.left, 11);
  EXPECT_EQ(b.bottom - b.top, 178);
  // 300 colours in rows of 16: 19 rows, 16 shown, so the bar scrolls three rows.
  int lo = 0, hi = 0;
  GetScrollRange(bar, SB_CTL, &lo, &hi);
  EXPECT_EQ(hi, 3);
  // Moved, the bar follows.
  MoveWindow(palette_, 10, 10, 176, 176, TRUE);
  EXPECT_EQ(InParent(bar).left, 186);
}

TEST_F(PaletteTest, ShiftClickBeforeTheSelectionExtendsFromItsLastCell) {
  ColorManagerRecord* r = nullptr;
  MakeDialog(40, &HuebookPaletteProc, &r);
  r->working.first = 4;  // cells 5..7
  r->working.last = 6;
  // Cell 2 is at (16, 5).
  PressPalette(16, 5, true, "release 16 5 shift\n");
  EXPECT_EQ(r->working.first, 1);
  EXPECT_EQ(r->working.last, 6);
  EXPECT_NE(std::find(g_notes.begin(), g_notes.end(), std::pair<int, int>(kPalette, kCodePalette)), g_notes.end());
  // Without Shift the pressed cell alone.
  PressPalette(16, 5, false, "release 16 5\n");
  EXPECT_EQ(r->working.first, 1);
  EXPECT_EQ(r->working.last, 1);
}

TEST_F(PaletteTest, ADragPastTheRightEdgeClampsAndSteps) {
  ColorManagerRecord* r = nullptr;
  MakeDialog(40, &HuebookPaletteProc, &r);
  // From cell 1 out past the right edge on the first row: the last cell of the row, one further.
  PressPalette(5, 5, false, "move 100 5\nmove 300 5\nrelease 300 5\n");
  EXPECT_EQ(r->working.first, 0);
  EXPECT_EQ(r->working.last, 16);
  // Back to the left past the edge, anchored at cell 20: cell 17 (first of row 2), one step back.
  PressPalette(3 * 11 + 5, 16, false, "move -40 16\nrelease -40 16\n");
  EXPECT_EQ(r->working.first, 15);
  EXPECT_EQ(r->working.last, 19);
}

TEST_F(PaletteTest, TheCellCountGrowsBeforeARepaintAndShrinksAfterIt) {
  ColorManagerRecord* r = nullptr;
  MakeDialog(20, &HuebookPaletteProc, &r);
  UpdateWindow(palette_);
  SetColours(r->working, 30);
  RepaintPalette(palette_, false, false);
  EXPECT_EQ(GetWindowWord(palette_, kChildPaletteCells), 30);
  // Cell 30 (row 2, column 14) was drawn: colour 29 is a grey of level 290 % 250 = 40.
  EXPECT_EQ(ScreenAt(13 * 11 + 5, 11 + 5), RGB(40, 40, 40));
  SetColours(r->working, 10);
  RepaintPalette(palette_, false, false);
  EXPECT_EQ(GetWindowWord(palette_, kChildPaletteCells), 10);
  // Cell 30 was drawn once more while the count still held it: white now, not the old grey.
  EXPECT_EQ(ScreenAt(13 * 11 + 5, 11 + 5), RGB(255, 255, 255));
}

// Seven selected colours in a box whose content is 30 pixels wide: seven stripes of 4 or 5
// pixels side by side across the top part, as the box fills them.
TEST_F(PaletteTest, TheSampleBoxStripesSevenColoursAcrossThirtyPixels) {
  ColorManagerRecord* r = nullptr;
  HWND d = MakeDialog(10, &HuebookPaletteProc, &r);
  HWND box = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 240, 20, 40, 60, d, static_cast<HMENU>(kSampleBox), 0, nullptr);
  HostSubclassControl(d, kSampleBox, reinterpret_cast<PaletteProc>(&EXAMPLEBOXPROC));
  r->head.selectionCount = 7;
  r->head.selectionFirst = r->working.entries + 1;
  r->head.referenceCount = 2;
  r->head.referenceFirst = r->working.entries;
  dxwin::RecordGdiCalls(true);
  dxwin::ClearGdiCalls();
  InvalidateRect(box, nullptr, FALSE);
  UpdateWindow(box);
  std::vector<std::vector<int64_t>> top, bottom;
  for (const dxwin::GdiCall& c : dxwin::GdiCallsOfWindow(box)) {
    if (c.name != "FillRect" || c.args[0] < 5 || c.args[2] > 35) continue;
    (c.args[1] == 5 ? top : bottom).push_back(c.args);
  }
  // Content 5..35 x 5..55; the bottom third from 55 - 50 / 3 = 39.
  ASSERT_EQ(top.size(), 7u);
  int64_t x = 5;
  for (const auto& f : top) {
    EXPECT_EQ(f[0], x);
    EXPECT_TRUE(f[2] - f[0] == 4 || f[2] - f[0] == 5) << f[2] - f[0];
    EXPECT_EQ(f[3], 39);
    x = f[2];
  }
  EXPECT_EQ(x, 35);
  ASSERT_EQ(bottom.size(), 2u);
  EXPECT_EQ(bottom[0][2] - bottom[0][0], 15);
  EXPECT_EQ(bottom[1][3], 55);
}

}  // namespace
