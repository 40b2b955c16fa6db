// A dialog button bound to a record that one of the host's tables of choices fills: the button
// shows the record, a press offers the table's entries as a pop-up menu under it, and a choice
// copies the entry into the record and reports HCN_CHANGED to the dialog as bound controls do.
// HCM_REBIND (lParam a new record, or 0) shows the record again. The dash and arrow pop-ups and
// the pattern, pen size and colour pop-ups are kinds of it.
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
  // The label control's text for the record ("" leaves the label alone); null: none.
  std::string (*label)(Host::State& s, const void* record);
  // Entry i's menu text; null: "<entryName> i".
  std::string (*entryText)(int i) = nullptr;
  // The button's own window text for the record (what a dialog dump shows); null: left alone.
  std::string (*buttonText)(const void* record) = nullptr;
  // A table the document holds: its entry count and entry i's menu text now (null: `count` and
  // entryText).
  int (*countNow)(Host::State& s) = nullptr;
  std::string (*entryTextNow)(Host::State& s, int i) = nullptr;
};

// Binds (or binds again, to another record) button `id` of the dialog; `label` is a static
// that shows the kind's label text, 0 for none. False when the dialog has no such button.
bool BindTablePopup(const TablePopupKind& kind, HWND dialog, int id, int label, void* record);

}  // namespace hostapp
