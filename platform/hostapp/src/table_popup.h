// A dialog button bound to a record that one of the host's tables of six fills: the button shows
// the record, a press offers the table's entries as a pop-up menu under it, and a choice copies
// the entry into the record and reports HCN_CHANGED to the dialog as bound controls do. The dash
// pop-up and the arrow pop-up are two kinds of it.
#pragma once

#include <string>

#include "state.h"
#include "win/types.h"

namespace hostapp {

struct TablePopupKind {
  const char* entryName;  // the menu reads "<entryName> 1" .. "<entryName> <count>"
  int count;
  // Draws the record inside the button's white, framed client rectangle.
  void (*draw)(HDC dc, const RECT& client, const void* record);
  // Copies entry `chosen` (1-based) of the table into the record.
  void (*choose)(Host::State& s, int chosen, void* record);
  // The label control's text for the record ("" leaves the label alone).
  std::string (*label)(Host::State& s, const void* record);
};

// Binds (or binds again, to another record) button `id` of the dialog; `label` is a static
// that shows the kind's label text, 0 for none. False when the dialog has no such button.
bool BindTablePopup(const TablePopupKind& kind, HWND dialog, int id, int label, void* record);

}  // namespace hostapp
