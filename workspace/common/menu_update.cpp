/*
 * The document check and the plain enable both end in SetToolMenuItem, which looks up the tool's
 * row in the locked table and switches that menu item by position.
 */
#include "menu_update.h"

#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace dxws {

void EnableToolMenuItem(const ToolParams* pb) { SetToolMenuItem(pb, true); }

void SetToolMenuItem(const ToolParams* pb, bool enabled) {
  const auto table = static_cast<HostHandle>(pb->msgData);
  const auto* rows = static_cast<const MenuEntry*>(HostLockHandle(table));
  const int16_t row = msgArgLo(pb);
  // A row the table does not hold is no item of ours.
  if (!rows || row < 0 || (row + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return;
  const MenuEntry& e = rows[row];
  // The table counts positions from 1 but MF_BYPOSITION counts from 0, so a stored 3 addresses
  // item 2.
  EnableMenuItem(static_cast<HMENU>(e.menu & 0xFFFF), static_cast<UINT>(e.position - 1),
                 MF_BYPOSITION | (enabled ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
}

int32_t UpdateToolMenuItem(const ToolParams* pb) {
  int16_t documents = 0;
  HostGetSetValue(HV_DOCUMENT_COUNT, &documents, kValueGet);
  if (documents > 0) EnableToolMenuItem(pb);
  return 0;
}

}  // namespace dxws
