// The menu update of the workspace tools whose command needs only an open document (the layer
// manager, the ruler settings, the drawing size, the grid manager).
#pragma once

#include "host/tool.h"

namespace dxws {

// TM_MENU_UPDATE: enables the tool's item (entry msgArg of the MenuEntry table at msgData) while
// a document is open; without one the item is left as it is. Answers 0.
int32_t UpdateToolMenuItem(const ToolParams* pb);

}  // namespace dxws
