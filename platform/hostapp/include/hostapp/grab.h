// The user's drag of the selection with the arrow tool, and the notices tools get around it.
#pragma once

#include <string>

#include "host/geometry.h"
#include "hostapp/host.h"

namespace hostapp {

// The press at `from` (document units) picks the object under it unless it is selected (tools
// get TM_NOTIFY_91 first), the selection follows the mouse to `to` as feedback and is moved
// there; the owners of tool objects on the moved objects' attachment chains get TM_DUPLICATED.
// False with `error` when no document is open or nothing lies under the press.
bool GrabSelection(Host& host, const LongPt& from, const LongPt& to, std::string* error);

// TM_NOTIFY_91 to every loaded tool: the user is about to change the selection.
void NotifySelectionChange(Host& host);

}  // namespace hostapp
