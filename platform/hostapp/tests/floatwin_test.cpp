// Float windows: made and destroyed by procedure, their cells found at a point, marked and
// placed on the screen, the grid they are laid out in, and the pop-up menu a cell shows.
#include <gtest/gtest.h>

#include <vector>

#include "dxwin/script.h"
#include "host/palette.h"
#include "host/services.h"
#include "hostapp/testing/kit.h"
#include "hostapp/workspace.h"
#include "win/user.h"

namespace hostapp::testing {
namespace {

int g_layouts = 0;

// Six cells of 20 x 10 in three columns.
intptr_t SixCells(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == PM_LAYOUT && lParam) {
    ++g_layouts;
    auto* r = reinterpret_cast<PaletteRecord*>(lParam);
    r->words[1] = 6;
    HostPaletteGrid(6, &r->words[3], &r->words[2]);
    r->words[4] = 20;
    r->words[5] = 10;
  }
  return HostDefPaletteProc(window, msg, wParam, lParam);
}

class FloatWindowTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    g_layouts = 0;
  }
  PaletteInfo Info(HWND window) {
    for (const PaletteInfo& p : Palettes(*host_)) {
      if (p.window == window) return p;
    }
    ADD_FAILURE() << "no palette " << window;
    return {};
  }
};

TEST_F(FloatWindowTest, GridIsSquareIshWithRowsForEveryCell) {
  struct Case {
    int16_t count, rows, columns;
  };
  const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 2}, {5, 2, 3}, {12, 3, 4}, {13, 4, 4}, {16, 4, 4}, {17, 4, 5}};
  for (const Case& c : cases) {
    int16_t rows = 0, columns = 0;
    HostPaletteGrid(c.count, &rows, &columns);
    EXPECT_EQ(rows, c.rows) << c.count;
    EXPECT_EQ(columns, c.columns) << c.count;
  }
}

TEST_F(FloatWindowTest, OneWindowPerProcedureWithCellsMarksAndScreenRectangles) {
  HWND w = HostCreateFloatWindow(&SixCells, 70, 70);
  ASSERT_NE(w, 0);
  EXPECT_EQ(HostCreateFloatWindow(&SixCells, 70, 70), w);
  EXPECT_EQ(Info(w).cells, 6);
  EXPECT_EQ(Info(w).layout[2], 3);  // columns
  // Cells below the 12-pixel title strip, numbered across.
  struct Hit {
    int x, y, cell;
  };
  const Hit hits[] = {{5, 5, 0}, {5, 13, 1}, {25, 13, 2}, {59, 31, 6}, {61, 20, 0}, {10, 32, 0}};
  for (const Hit& h : hits) {
    EXPECT_EQ(SendMessage(w, PM_CELL_AT, 0, MAKELPARAM(h.x, h.y)), h.cell) << h.x << "," << h.y;
  }
  SendMessage(w, PM_MARK_CELL, 5, 0);
  SendMessage(w, PM_MARK_CELL, 2, 0);
  SendMessage(w, PM_MARK_CELL, 9, 0);  // no such cell
  EXPECT_EQ(Info(w).marked, (std::vector<int>{2, 5}));
  SendMessage(w, PM_UNMARK_CELL, 5, 0);
  EXPECT_EQ(Info(w).marked, (std::vector<int>{2}));
  int16_t rect[4] = {};
  HostGetItemScreenRect(w, 5, rect);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  EXPECT_EQ(rect[0], origin.x + 20);
  EXPECT_EQ(rect[1], origin.y + 22);
  EXPECT_EQ(rect[2], origin.x + 40);
  EXPECT_EQ(rect[3], origin.y + 32);
  const int before = g_layouts;
  HostPaletteRelayout(w);
  EXPECT_EQ(g_layouts, before + 1);
  HostDestroyFloatWindow(&SixCells);
  EXPECT_TRUE(Palettes(*host_).empty());
  HostDestroyFloatWindow(&SixCells);  // none left: nothing happens
}

TEST_F(FloatWindowTest, PopupAnswersTheScriptedCommand) {
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 101, "Entry");
  int32_t at = MAKELONG(30, 40);
  int16_t rect[4] = {};
  QueueUser("menu 101");
  EXPECT_EQ(HostTrackPopupMenu(menu, &at, rect), 101);
  QueueUser("menu none");
  EXPECT_EQ(HostTrackPopupMenu(menu, &at, rect), 0);
  EXPECT_EQ(HostTrackPopupMenu(menu, &at, rect), 0);  // nothing queued: dismissed
  DestroyMenu(menu);
}

}  // namespace
}  // namespace hostapp::testing
