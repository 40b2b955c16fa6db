// The pattern manager through the host: the dialog as a user drives it (the grid dragged, the
// arrows, the palette's cells, Load and Save of `.pat` files, Restore, OK and Cancel), the
// document's pattern table it writes back, and its faults mended (the last cell of a large set,
// a table that cannot grow, a document opened after the tool started).
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "host/document.h"
#include "hostapp/colors.h"
#include "host/services.h"
#include "hostapp/testing/kit.h"
#include "windows.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The palette window's id in the dialog and its cells: 10 across, 20 pixels each.
constexpr int kPalette = 0x7F00;

// `drag` actions on the palette that click item n, and on the grid from cell (c0, r0) to (c1, r1).
std::string ClickItem(int n) {
  const int x = (n - 1) % 10 * 20 + 10, y = (n - 1) / 10 * 20 + 10;
  return "drag " + std::to_string(kPalette) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
         std::to_string(x) + " " + std::to_string(y) + "\n";
}
std::string DragGrid(int c0, int r0, int c1, int r1) {
  auto at = [](int c) { return std::to_string(3 + c * 12 + 5); };
  return "drag 3009 " + at(c0) + " " + at(r0) + " " + at(c1) + " " + at(r1) + "\n";
}

class TilebookTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex("PEdt");
    dxwin::ClearShown();
  }
  uint8_t* Doc() { return host().Document(); }
  int Count() { return DocGet<int16_t>(Doc(), doc::kPatternCount); }
  HGLOBAL Table() { return static_cast<HGLOBAL>(DocGet<uint32_t>(Doc(), doc::kPatternTable)); }
  Bytes TableBytes() {
    HGLOBAL t = Table();
    auto* b = static_cast<uint8_t*>(GlobalLock(t));
    Bytes out(b, b + GlobalSize(t));
    GlobalUnlock(t);
    return out;
  }
  Bytes Pattern(int p) {
    Bytes t = TableBytes();
    return Bytes(t.begin() + 2 + 8 * p, t.begin() + 10 + 8 * p);
  }
  // The document's table replaced by `count` patterns, pattern p all bytes (p + 1).
  void SetPatterns(int count) {
    HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(2 + 8 * count));
    auto* b = static_cast<uint8_t*>(GlobalLock(t));
    for (int p = 0; p < count; ++p) std::memset(b + 2 + 8 * p, p + 1, 8);
    GlobalUnlock(t);
    GlobalFree(Table());
    DocSet<uint32_t>(Doc(), doc::kPatternTable, t);
    DocSet<int16_t>(Doc(), doc::kPatternCount, static_cast<int16_t>(count));
  }
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    std::string path = dxtest::FreshDir("pat") + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  static Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // A file of n patterns, pattern k all bytes (0x80 | k % 128) but the last byte k & 0xFF.
  static Bytes PatFile(int n) {
    Bytes b{static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
    for (int k = 0; k < n; ++k) {
      for (int i = 0; i < 7; ++i) b.push_back(static_cast<uint8_t>(0x80 | k % 128));
      b.push_back(static_cast<uint8_t>(k));
    }
    return b;
  }
  size_t Beeps() { return dxwin::Shown().beeps.size(); }
  // The dialog with `actions`; answers its record.
  dxwin::DialogRecord Dialog(const std::string& actions) { return OpenDialog(tool_, actions); }
  int tool_ = -1;
};

TEST_F(TilebookTest, DescriptorAndTheDocumentsDefaultTable) {
  ExpectDescriptor(tool_, 0, 0x00440600, 0x00000002);
  EXPECT_EQ(Count(), 24);
  EXPECT_EQ(Pattern(0), Bytes(8, 0xFF));
  EXPECT_EQ(GlobalSize(Table()), 2u + 8 * 24);
  EXPECT_EQ(Run("pattern 3"), "pattern 3: aa 55 aa 55 aa 55 aa 55\n");
  std::string out, error;
  EXPECT_FALSE(TryRun("pattern 25", &out, &error));
  EXPECT_NE(error.find("has 24"), std::string::npos) << error;
}

// Thirty patterns: 120 pattern cells and "N"; OK without edits leaves 120 patterns, the new 90
// blank; item 1 beeps and is not taken; the item the user chose becomes the current pattern.
TEST_F(TilebookTest, ThirtyPatternsOfferAHundredAndTwentyAndOkKeepsThem) {
  SetPatterns(30);
  Bytes before = TableBytes();
  dxwin::DialogRecord d = Dialog(ClickItem(1) + ClickItem(7) + "click 3001");
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(Beeps(), 1u);
  ASSERT_EQ(Count(), 120);
  Bytes after = TableBytes();
  ASSERT_EQ(after.size(), 2u + 8 * 120);
  EXPECT_TRUE(std::equal(before.begin() + 2, before.end(), after.begin() + 2));
  EXPECT_EQ(Bytes(after.begin() + 2 + 8 * 30, after.end()), Bytes(8 * 90, 0));
  EXPECT_EQ(DocGet<int16_t>(Doc(), doc::kCurrentPattern), 6);
}

// OK has the open Patterns palette refreshed (1026); Cancel does not.
WNDPROC g_paletteProc = nullptr;
int g_refreshes = 0;
LRESULT CountingProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == 1026) ++g_refreshes;
  return CallWindowProc(g_paletteProc, w, msg, wParam, lParam);
}

TEST_F(TilebookTest, OkRefreshesThePatternsPalette) {
  Run("palette Patterns");
  HWND palette = static_cast<HWND>(Call(HostFindPaletteWindow.kNumber, {261}));
  ASSERT_NE(palette, 0);
  g_paletteProc = reinterpret_cast<WNDPROC>(SetWindowLong(palette, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
  g_refreshes = 0;
  Dialog(ClickItem(3) + "click 3003\nclick 3002");
  EXPECT_EQ(g_refreshes, 0);
  Dialog(ClickItem(3) + "click 3003\nclick 3001");
  EXPECT_EQ(g_refreshes, 1);
  SetWindowLong(palette, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_paletteProc));
}

// The grid as the user paints it, the arrows, Invert, Restore, and Cancel leaving the table.
TEST_F(TilebookTest, DragsArrowsInvertRestoreAndCancel) {
  SetPatterns(30);  // pattern p is all bytes p + 1
  struct Case {
    const char* what;
    int item;
    std::string actions;
    Bytes expect;  // the pattern after OK
  } cases[] = {
      // Pattern 4 rows 0x05 = 00000101: the drag starts on a white cell (column 0) and paints
      // black over every cell it passes, the black column 5 too.
      {"drag from white", 6, DragGrid(0, 0, 7, 0), {0xFF, 5, 5, 5, 5, 5, 5, 5}},
      // From the black cell (7, 1): white over the row, the white cells too.
      {"drag from black", 6, DragGrid(7, 1, 0, 1), {5, 0x00, 5, 5, 5, 5, 5, 5}},
      {"roll right", 2, "click 3008\n", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}},
      {"roll left", 3, "click 3007\n", {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
      // A release outside the arrow rolls nothing.
      {"release outside", 3, "drag 3007 5 5 5 80\n", {2, 2, 2, 2, 2, 2, 2, 2}},
      {"invert", 2, "click 3003\n", {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE}},
      {"restore after edits", 2, "click 3003\n" + DragGrid(0, 0, 3, 3) + "click 3004\n", {1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPatterns(30);
    Dialog(ClickItem(c.item) + c.actions + "click 3001");
    EXPECT_EQ(Pattern(c.item - 2), c.expect);
  }
  // Up and down roll rows: pattern 0 given distinct rows first.
  SetPatterns(30);
  Dialog(ClickItem(2) + DragGrid(0, 0, 0, 0) + "click 3005\nclick 3001");  // row 0 becomes 0x81, then up
  EXPECT_EQ(Pattern(0), (Bytes{1, 1, 1, 1, 1, 1, 1, 0x81}));
  SetPatterns(30);
  Dialog(ClickItem(2) + DragGrid(0, 0, 0, 0) + "click 3006\nclick 3001");
  EXPECT_EQ(Pattern(0), (Bytes{1, 0x81, 1, 1, 1, 1, 1, 1}));
  // Cancel after edits: the table byte for byte, its count and current pattern too.
  SetPatterns(30);
  Bytes before = TableBytes();
  dxwin::DialogRecord d = Dialog(ClickItem(4) + DragGrid(0, 0, 7, 7) + "click 3003\nclick 3002");
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(TableBytes(), before);
  EXPECT_EQ(Count(), 30);
}

// Restore of an entry the document does not have beeps.
TEST_F(TilebookTest, RestoreAboveTheDocumentsCountBeeps) {
  SetPatterns(30);
  Dialog(ClickItem(40) + "click 3004\n" + ClickItem(31) + "click 3004\nclick 3002");
  EXPECT_EQ(Beeps(), 1u);  // item 40 is entry 39 > 30; item 31 (pattern 30) restores quietly
}

// A file of 200 patterns loads 149 of them: the capacity grows to 149, the palette reaches the
// last one, which the user selects and edits; OK stores all 149; Save writes 1194 bytes.
TEST_F(TilebookTest, LoadingTwoHundredPatternsTakesAHundredAndFortyNine) {
  SetPatterns(30);
  std::string in = WriteFile("big.pat", PatFile(200));
  std::string out = dxtest::FreshDir("saved") + "/saved.pat";
  dxwin::DialogRecord d = Dialog("click 3012\nfile \"" + in + "\"\n" + ClickItem(150) + DragGrid(0, 7, 0, 7) +
                                 "click 3013\nfile \"" + out + "\"\nclick 3001");
  std::string error;
  EXPECT_TRUE(dxwin::WriteDialogPng(d, PictureDir() + "/tilebook-149.png", &error)) << error;
  EXPECT_EQ(Beeps(), 0u);
  ASSERT_EQ(Count(), 149);
  EXPECT_EQ(Pattern(0), (Bytes{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0}));
  // The last pattern's bottom-left pixel (black) painted white.
  EXPECT_EQ(Pattern(148), (Bytes{0x94, 0x94, 0x94, 0x94, 0x94, 0x94, 0x94, 0x14}));
  EXPECT_EQ(DocGet<int16_t>(Doc(), doc::kCurrentPattern), 149);
  Bytes saved = ReadFile(out);
  ASSERT_EQ(saved.size(), 1194u);
  EXPECT_EQ(saved[0], 149);
  EXPECT_EQ(saved[1], 0);
  EXPECT_EQ(Bytes(saved.end() - 8, saved.end()), Pattern(148));
  EXPECT_EQ(host().LeakReport(tool_), "");
}

// Files the manager refuses, and writes that come up short: a beep each, nothing taken.
TEST_F(TilebookTest, BadFilesAndShortWritesBeep) {
  SetPatterns(30);
  Bytes three = PatFile(3);
  three.resize(30);  // claims 3 patterns (26 bytes) but is 30 long
  Bytes truncated = PatFile(5);
  truncated.resize(20);
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {{"30 bytes claiming 3", three}, {"too short", truncated}, {"empty", {}}, {"one byte", {1}},
               {"negative count", {0xFF, 0xFF}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dxwin::ClearShown();
    SetPatterns(30);
    Bytes before = TableBytes();
    Dialog("click 3012\nfile \"" + WriteFile("bad.pat", c.file) + "\"\nclick 3001");
    EXPECT_EQ(Beeps(), 1u);
    Bytes after = TableBytes();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_EQ(Count(), 120);
  }
  // A short write of the count, then of a pattern: each beeps.
  for (int k : {1, 5}) {
    SCOPED_TRACE(k);
    dxwin::ClearShown();
    hostapp::FailFileWrite(host(), k);
    Dialog("click 3013\nfile \"" + dxtest::FreshDir("short") + "/s.pat\"\nclick 3002");
    EXPECT_EQ(Beeps(), 1u);
  }
}

// A table that cannot grow at OK is kept with its count: the changed entries that fit are copied
// and the user hears a beep. Swept over every allocation the dialog makes.
TEST_F(TilebookTest, ATableThatCannotGrowIsKept) {
  bool kept = false;
  for (unsigned k = 1; k <= 12; ++k) {
    SCOPED_TRACE(k);
    SetPatterns(30);
    dxwin::ClearShown();
    QueueUser(ClickItem(2) + "click 3003\n" + ClickItem(60) + "click 3003\nclick 3001");
    dxwin::FailGlobalAllocation(k);
    Send(tool_, TM_OPEN_MANAGER);
    dxwin::ClearGlobalFailures();
    dxwin::ScriptClear();
    ASSERT_NE(Table(), 0u);
    ASSERT_TRUE(dxwin::IsLiveGlobal(Table()));
    if (Count() == 30) {
      if (dxwin::Shown().dialogs.empty() || dxwin::Shown().dialogs.back().result != 1) continue;  // never opened
      kept = true;
      EXPECT_EQ(GlobalSize(Table()), 2u + 8 * 30);
      EXPECT_EQ(Pattern(0), Bytes(8, 0xFE));  // the edit that fits
      EXPECT_EQ(Pattern(29), Bytes(8, 30));
      EXPECT_EQ(Beeps(), 1u);
    } else {
      EXPECT_EQ(Count(), 120);
      EXPECT_EQ(Pattern(0), Bytes(8, 0xFE));
      EXPECT_EQ(Pattern(58), Bytes(8, 0xFF));
    }
  }
  EXPECT_TRUE(kept);
}

// The document of the moment is the one edited: a document opened after the tool started, and
// none at all (nothing opens).
TEST_F(TilebookTest, TheDocumentOpenWhenTheDialogOpensIsEdited) {
  Run("document");
  SetPatterns(30);
  Dialog(ClickItem(2) + "click 3003\nclick 3001");
  EXPECT_EQ(Pattern(0), Bytes(8, 0xFE));
  host().CloseDocument();
  dxwin::ClearShown();
  EXPECT_EQ(Send(tool_, TM_OPEN_MANAGER), 0);
  EXPECT_TRUE(dxwin::Shown().dialogs.empty());
}

// The user's road through a script at zoom 2 scrolled to (-10, -10): a rectangle drawn, the
// manager opened with the picked tool, pattern 6 painted and saved, the drawing left as it was.
TEST_F(TilebookTest, AScriptAtAZoomedScrolledViewEditsAndSaves) {
  const std::string file = dxtest::FreshDir("script") + "/set.pat";
  std::string out = Run("view 2 -10 -10\n"
                        "create rect 10 10 110 80\n"
                        "tool PEdt\n" +
                        ClickItem(7) + DragGrid(0, 2, 7, 2) + "click 3013\nfile \"" + file +
                        "\"\nclick 3001\nmanager\npattern 6\ndump\n");
  EXPECT_NE(out.find("pattern 6: 80 00 ff 00 80 00 08 00"), std::string::npos) << out;
  EXPECT_NE(out.find("#3 rect bounds 10,10,80,110"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(file).size(), 2u + 8 * 120);
  dxtest::Image picture = Render(480, 360);
  EXPECT_TRUE(picture.InkIn(38, 38, 242, 42));   // the top edge at window y 40
  EXPECT_FALSE(picture.InkIn(44, 44, 236, 176)); // nothing inside
  EXPECT_FALSE(picture.InkIn(250, 0, 480, 360));
}

}  // namespace
