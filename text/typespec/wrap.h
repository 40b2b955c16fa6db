// The Wrap submenu's commands: Inside Shape, Outside Shape, Slant Margin and Remove Wrap, the
// submenu's state, and the slanted margin's messages from the host (the line question and the
// guide's drag reports).
#pragma once

#include <cstdint>
#include <string>

#include "host/tool.h"
#include "windows.h"
#include "wrap_core.h"

namespace typespec {

// Item ids of the submenu (menu 100) and their positions.
enum : int { kWrapInside = 1, kWrapOutside = 2, kWrapSlant = 4, kWrapRemove = 6 };

// Enables the items of the loaded submenu.
void UpdateWrapMenu(HMENU menu);

// The module's context for the commands: its strings and the document record.
struct WrapContext {
  HINSTANCE instance = 0;
  uint8_t* document = nullptr;
};

// Runs a command of the submenu (item id 1, 2, 4 or 6); the calls after 1, 2 and 6 included.
void WrapCommand(const WrapContext& ctx, int id);

// TM_TEXT_LINE_HOOK.
int32_t WrapLineHook(ToolParams* pb);
// TM_TEXT_FLOW_79 (`release`) and TM_TEXT_FLOW_80.
void WrapSlantReport(const WrapContext& ctx, ToolParams* pb, bool release);
// TM_INIT: no link record is saved.
void WrapReset();

}  // namespace typespec
