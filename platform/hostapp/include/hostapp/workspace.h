// The host's workspace side as tests and dxhost drive it: fixed objects, the memory check, the
// page layout, the pick prompt, help requests, and the floating palettes a tool opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/geometry.h"
#include "host/object.h"
#include "hostapp/host.h"

namespace hostapp {

// The header flag bit that makes an object fixed (HostTestObjectFlag answers 1).
constexpr uint16_t kFixedFlag = OBJ_FLAG_HOST_0800;
void SetObjectFixed(Host& host, ObjectNumber object, bool fixed);

// While on, HostCheckMemory reports that memory is low.
void SetLowMemory(Host& host, bool on);

// The first page of the drawing as HostCall473 answers it (pages across, down and their
// overlaps are the host values HV_33, HV_34, HV_109 and HV_110).
void SetFirstPage(Host& host, const LongRect& page);

// Help topics asked for with HostShowHelpTopic, in order.
std::vector<std::string> HelpTopics(Host& host);
// Pick prompts (HostShowPointChooser) still on the screen.
int VisiblePrompts(Host& host);
// HostInvalidateWindowRect calls since the host started.
int WindowInvalidations(Host& host);

// --- floating palettes
struct PaletteInfo {
  uint16_t window = 0;
  int tool = -1;
  std::string title;
  int16_t id = 0;                 // the set-up word
  std::vector<int16_t> layout;    // the six layout words
  int cells = 0;
  std::vector<int> marked;        // cells shown marked active (PM_MARK_ACTIVE), ascending
  int current = 0;                // the cell a palette of cells named current (PM_CURRENT_CELL) at its last paint
  uint16_t parent = 0;            // GetParent of the window: the frame a registered palette sits in
};

// Sends the tool TM_OPEN_PALETTE, as the host's palette menu does; the palette's window, 0 with
// `error` when the tool opened none.
uint16_t OpenPalette(Host& host, int tool, std::string* error);
std::vector<PaletteInfo> Palettes(Host& host);
// A person clicking (or double-clicking) cell `cell` (from 1) of the palette: the mouse messages
// go to the palette window at the cell's centre and are dispatched. False with `error` when the
// window is no palette or has no such cell.
bool ClickPaletteCell(Host& host, uint16_t window, int cell, bool doubleClick, std::string* error);
// Closes every palette window.
void ClosePalettes(Host& host);
// The script command: "palette SIGNATURE|NAME" opens the tool's palette; "palette click CELL"
// and "palette dblclick CELL" click a cell of the palette opened last.
bool RunPaletteCommand(Host& host, const std::vector<std::string>& words, std::string* out, std::string* error);

// The bytes of the document's element list (HV_302): whole 132-byte records, in order.
std::vector<uint8_t> DocumentElementBytes(Host& host);

}  // namespace hostapp
