// The menu update of the workspace tools whose command needs only an open document (the layer
// manager, the ruler settings, the drawing size, the grid manager), and the enabling of a tool's
// item that it and the tools with a condition of their own (the selection by attributes) share.
#pragma once

#include "host/tool.h"

namespace dxws {

// TM_MENU_UPDATE: enables the tool's item (entry msgArg of the MenuEntry table at msgData) while
// a document is open; without one the item is left as it is. Answers 0.
int32_t UpdateToolMenuItem(const ToolParams* pb);

// Enables the tool's item (entry msgArg of the MenuEntry table at msgData); a row the table
// does not hold is left alone.
void EnableToolMenuItem(const ToolParams* pb);
// The same, enabled or else disabled and greyed.
void SetToolMenuItem(const ToolParams* pb, bool enabled);

}  // namespace dxws
