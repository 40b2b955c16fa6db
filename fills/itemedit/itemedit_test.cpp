// The common editor: its rolls over an item's own size, and what the three managers built on it
// do alike, as one table: Cancel after edits leaves the host's set byte for byte, OK has the
// host's palette of the set repainted.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "item_bits.h"
#include "windows.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The editor's rolls go over the item's own width and height: a 5-pixel row wraps at 5 and the
// bits past it stay; a 16-pixel row crosses its byte boundary.
TEST(ItemBits, RollsWrapAtTheItemsOwnSize) {
  struct Case {
    const char* what;
    int width, height, rowBytes;
    Bytes bits;
    itemedit::Roll roll;
    Bytes expect;
  } cases[] = {
      {"5 wide right wraps at 5", 5, 1, 1, {0x08 | 0x03}, itemedit::Roll::kRight, {0x80 | 0x03}},
      {"5 wide left wraps at 5", 5, 1, 1, {0x80}, itemedit::Roll::kLeft, {0x08}},
      {"16 wide right crosses bytes", 16, 1, 2, {0x01, 0x00}, itemedit::Roll::kRight, {0x00, 0x80}},
      {"16 wide left crosses bytes", 16, 1, 2, {0x00, 0x80}, itemedit::Roll::kLeft, {0x01, 0x00}},
      {"up", 8, 3, 1, {1, 2, 3}, itemedit::Roll::kUp, {2, 3, 1}},
      {"down", 8, 3, 1, {1, 2, 3}, itemedit::Roll::kDown, {3, 1, 2}},
      {"33 wide right", 33, 1, 6, {0, 0, 0, 0, 0x80, 0}, itemedit::Roll::kRight, {0x80, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bits = c.bits;
    itemedit::Item item{bits.data(), c.width, c.height, c.rowBytes};
    itemedit::RollItem(item, c.roll);
    EXPECT_EQ(bits, c.expect);
  }
}

class ItemEditorsTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    dxwin::ClearShown();
  }
  Bytes Block(uint32_t handle, bool global) {
    if (global) {
      auto* p = static_cast<uint8_t*>(GlobalLock(handle));
      Bytes out(p, p + GlobalSize(handle));
      GlobalUnlock(handle);
      return out;
    }
    auto* p = reinterpret_cast<uint8_t*>(Call(HostLockHandle.kNumber, {static_cast<intptr_t>(handle)}));
    return Bytes(p, p + Call(HostGetHandleSize.kNumber, {static_cast<intptr_t>(handle)}));
  }
  // Everything of the set the host keeps: the pattern table and its fields, the brushes, the
  // nozzles and theirs.
  Bytes Sets() {
    uint8_t* d = host().Document();
    Bytes all = Block(DocGet<uint32_t>(d, doc::kPatternTable), true);
    for (size_t f : {doc::kPatternCount, doc::kCurrentPattern, doc::kCurrentBrush, doc::kFlowRate, doc::kCurrentNozzle}) {
      all.push_back(d[f]);
      all.push_back(d[f + 1]);
    }
    for (int i = 0; i < 40; ++i) {
      auto* e = reinterpret_cast<uint8_t*>(Call(HostGetBrushEntry.kNumber, {i}));
      all.insert(all.end(), e, e + 34);
    }
    for (int i = 0; i < 20; ++i) {
      Bytes n = Block(DocGet<uint32_t>(d, doc::kNozzles + 4 * i), false);
      all.insert(all.end(), n.begin(), n.end());
    }
    return all;
  }
};

WNDPROC g_paletteProc = nullptr;
int g_refreshes = 0;
LRESULT Counting(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == 1026 || msg == WM_PAINT) ++g_refreshes;
  return CallWindowProc(g_paletteProc, w, msg, wParam, lParam);
}

TEST_F(ItemEditorsTest, CancelLeavesTheSetAndOkRepaintsItsPalette) {
  struct Manager {
    const char* signature;
    const char* palette;  // the host's palette of the set
    std::string edits;    // palette item 3 selected, a drag over the grid, Invert, a roll right
    int ok, cancel;
    bool overMainWindow;  // centred over the host's main window, else on the desktop
  } managers[] = {
      {"PEdt", "Patterns", "drag 32512 50 10 50 10\ndrag 3009 5 5 90 90\nclick 3003\nclick 3008\n", 3001, 3002, true},
      {"BshM", "Brushes", "drag 32512 70 14 70 14\ndrag 17 5 5 90 90\nclick 11\nclick 16\n", 1, 2, false},
      {"SprM", "\"Spray Can Nozzle\"", "drag 32512 102 20 102 20\ndrag 3009 5 5 120 120\nclick 3003\nclick 3008\n",
       3001, 3002, false},
  };
  RECT desktop{}, main{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(static_cast<HWND>(host().GetValueInt(HV_MAIN_WINDOW)), &main);
  for (const Manager& m : managers) {
    SCOPED_TRACE(m.signature);
    const int tool = ToolIndex(m.signature);
    Run(std::string("palette ") + m.palette);
    HWND palette = static_cast<HWND>(Call(HostFindPaletteWindow.kNumber, {reinterpret_cast<intptr_t>(
        m.palette[0] == '"' ? "Spray Can Nozzle" : m.palette)}));
    ASSERT_NE(palette, 0);
    g_paletteProc = reinterpret_cast<WNDPROC>(SetWindowLong(palette, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Counting)));
    ValidateRect(palette, nullptr);
    g_refreshes = 0;
    Bytes before = Sets();
    dxwin::DialogRecord d = OpenDialog(tool, m.edits + "click " + std::to_string(m.cancel));
    EXPECT_EQ(d.result, 0);
    const RECT& over = m.overMainWindow ? main : desktop;
    EXPECT_NEAR((d.rect.left + d.rect.right) / 2, (over.left + over.right) / 2, 1);
    EXPECT_NEAR((d.rect.top + d.rect.bottom) / 2, (over.top + over.bottom) / 2, 1);
    EXPECT_EQ(Sets(), before);
    // Escape is Cancel too (a script that runs out presses it).
    d = OpenDialog(tool, m.edits + "key ESC");
    EXPECT_EQ(d.result, 0);
    d = OpenDialog(tool, m.edits);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(Sets(), before);
    RECT r{};
    EXPECT_FALSE(GetUpdateRect(palette, &r, FALSE));
    EXPECT_EQ(g_refreshes, 0);
    d = OpenDialog(tool, m.edits + "click " + std::to_string(m.ok));
    EXPECT_EQ(d.result, 1);
    EXPECT_NE(Sets(), before);
    UpdateWindow(palette);  // a repaint the manager asked for is made now
    EXPECT_GE(g_refreshes, 1);
    SetWindowLong(palette, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_paletteProc));
    EXPECT_EQ(host().LeakReport(tool), "");
  }
}

}  // namespace
