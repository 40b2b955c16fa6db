// The notices about the open text the host sent (docs/host.md "The text ruler's host"), as tests
// look at them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "hostapp/host.h"

namespace hostapp {

// Every TM_CARET_MOVED, TM_NOTIFY_91 to 93 and TM_NOTIFY_99 sent since the host started (or the
// last clear), as (tool index, message), in order.
std::vector<std::pair<int, int32_t>> NoticesSent(Host& host);
void ClearNoticesSent(Host& host);

}  // namespace hostapp
