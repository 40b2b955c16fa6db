// Floating palettes: the records a palette procedure and the host exchange, and the messages the
// host sends a palette procedure (PaletteProc, services.h).
//
// A tool answers TM_OPEN_PALETTE by registering its palette procedure with
// HostRegisterPaletteProc(proc, request->value, kind, request). The host makes the palette
// window and from then on sends every window message of it to the procedure, which passes what
// it does not handle to HostDefPaletteProc.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// At msgArg of TM_OPEN_PALETTE.
struct PaletteRequest {
  int16_t tool;    // 0: the tool's index in the tool table
  int16_t host2;   // 2: the host's
  int32_t value;   // 4: handed on to HostRegisterPaletteProc
};
static_assert(sizeof(PaletteRequest) == 8);
static_assert(offsetof(PaletteRequest, value) == 4);

// At lParam of the set-up (PM_SETUP) and layout (PM_LAYOUT) messages.
struct PaletteRecord {
  int16_t words[7];   // 0..12: set-up: word 0 the palette's id; layout: see below
  int16_t host14[2];  // 14
  char* title;        // 18: buffer of kPaletteTitleSize bytes for the palette's title
  int16_t host26[2];  // 26
  uint32_t signature; // 30: the owning tool's signature
};
static_assert(sizeof(PaletteRecord) == 34);
static_assert(offsetof(PaletteRecord, title) == 18);
static_assert(offsetof(PaletteRecord, signature) == 30);

// The same record as a plain float window's set-up (HostCreateFloatWindow) reads it: a window
// that gives its size here with kFloatWindowPlain is no palette of cells (it paints itself and
// gets no layout message); without the flag, words 1 and 2 place a palette of cells on the screen.
struct FloatWindowSetup {
  uint16_t flags;      // 0
  int16_t host2[2];    // 2
  int16_t width;       // 6: the window's size in pixels, frame included
  int16_t height;      // 8
  int16_t minWidth;    // 10
  int16_t minHeight;   // 12
  int16_t maxWidth;    // 14
  int16_t maxHeight;   // 16
  char* title;         // 18: buffer of kPaletteTitleSize bytes for the window's title
  int16_t host26[2];   // 26
  uint32_t signature;  // 30
};
static_assert(sizeof(FloatWindowSetup) == sizeof(PaletteRecord));
static_assert(offsetof(FloatWindowSetup, width) == 6 && offsetof(FloatWindowSetup, maxHeight) == 16 &&
              offsetof(FloatWindowSetup, title) == 18 && offsetof(FloatWindowSetup, signature) == 30);

#pragma pack(pop)

// FloatWindowSetup::flags: the window paints itself (no cells); without it a size given at
// set-up only places a palette of cells.
constexpr uint16_t kFloatWindowPlain = 0x0200;

constexpr size_t kPaletteTitleSize = 64;

// Layout words (PM_LAYOUT): what the host makes of the six words a palette writes.
constexpr int kPaletteLayoutTitle = 0;       // height of the title strip in pixels (0: none)
constexpr int kPaletteLayoutCells = 1;       // number of cells
constexpr int kPaletteLayoutColumns = 2;     // cells across
constexpr int kPaletteLayoutRows = 3;        // cells down
constexpr int kPaletteLayoutCellWidth = 4;   // pixels
constexpr int kPaletteLayoutCellHeight = 5;  // pixels

// Messages to a palette procedure (besides the window messages of its window).
constexpr uint16_t PM_SETUP = 1024;        // lParam: PaletteRecord
constexpr uint16_t PM_REFRESH = 1026;
constexpr uint16_t PM_TOOL_QUERY = 1029;   // lParam: PaletteRecord; answer HostPaletteToolQuery
constexpr uint16_t PM_DOUBLE_CLICK = 1030; // wParam: the cell
constexpr uint16_t PM_LAYOUT = 1034;       // lParam: PaletteRecord
constexpr uint16_t PM_DRAW_CELL = 1036;    // wParam: the cell (from 1), lParam: its RECT
constexpr uint16_t PM_CURRENT_CELL = 1038;
constexpr uint16_t PM_CLICK = 1039;        // wParam: the cell (from 1)
constexpr uint16_t PM_PREPARE_DC = 1035;  // child palettes: wParam the DC its cells are drawn on
constexpr uint16_t PM_CELL_AT = 1042;     // child palettes: lParam a client point; answer the cell, 0 none
constexpr uint16_t PM_MARK_CELL = 1043;   // child palettes: wParam the cell, drawn selected
constexpr uint16_t PM_UNMARK_CELL = 1044; // child palettes: wParam the cell, drawn unselected
constexpr uint16_t PM_CELL_RECT = 1047;   // child palettes: wParam the cell, lParam a RECT filled
constexpr uint16_t PM_CELL_PLACE = 1067;  // child palettes: wParam the cell, lParam a PaletteCellDraw
                                          // filled with its place and the cell painted white; answer
                                          // 1, 0 for a cell not shown (sent before 1036 draws it again)
constexpr uint16_t PM_ACTIVATE = 1045;
constexpr uint16_t PM_DEACTIVATE = 1046;
// Line palettes (a palette procedure that hands what it does not handle to
// HostLinePaletteDefProc): the host asks the procedure for these.
constexpr uint16_t PM_LINE_CURRENT = 1075;  // answer: the current item (from 1), 0 for none
constexpr uint16_t PM_LINE_CHOSEN = 1076;   // wParam: the item the user chose
constexpr uint16_t PM_LINE_PICTURE = 1077;  // wParam: the item; answer: a bitmap handle (the host frees it)

// Child palettes (HostCreatePaletteWindow): palettes inside a dialog. Their window words.
constexpr int kChildPaletteCells = 2;       // number of cells
constexpr int kChildPaletteColumns = 4;
constexpr int kChildPaletteRows = 6;        // visible rows
constexpr int kChildPaletteCellWidth = 8;   // pixels
constexpr int kChildPaletteCellHeight = 10; // pixels
constexpr int kChildPaletteScrollBar = 20;  // the scroll bar window the palette made, or 0
constexpr int kChildPaletteWindowExtra = 24;

#pragma pack(push, 1)
// At lParam of PM_DRAW_CELL to a child palette: the cell's rectangle (client coordinates, as a
// RECT) and the device context to draw on.
struct PaletteCellDraw {
  int16_t rect[4];  // left, top, right, bottom
  uint16_t dc;
};
#pragma pack(pop)
static_assert(sizeof(PaletteCellDraw) == 10);

// A float window's procedure sends its own window PM_CELL_AT, PM_MARK_CELL (the cell shown
// marked active from now on) and PM_UNMARK_CELL as child palettes do; HostDefPaletteProc
// answers them. And before a cell's pop-up menu shows:
constexpr uint16_t PM_POPUP_SHOWN = 1049;  // wParam: the cell
