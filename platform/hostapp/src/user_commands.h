// What the user does to the drawing with the host's own commands (docs/dxhost.md): `group`,
// `duplicate`, `delete`, `offset DH DV`, `undo` and `lock N` in scripts, and the fill every new object gets.
#pragma once

#include <string>
#include <vector>

#include "host/services.h"
#include "hostapp/host.h"

namespace hostapp {

bool IsUserScriptCommand(const std::string& command);
// A script's object word ("7" or "#7"): an existing object's number, 3 to 32766.
bool ParseObject(Host& host, const std::string& word, ObjectNumber* out);
// A script's coordinate or distance (document units, decimals allowed, at most 32767 either way).
bool ParseFixed(const std::string& text, Fixed* out);
// Runs one; false with `error` when it cannot.
bool UserScriptCommand(Host& host, const std::vector<std::string>& w, std::string* out, std::string* error);

// After the user made `object` (a script's `create` or `polygon`, a drawing tool's object): the
// fill tools (descriptor flagsB bit 0x00020000) get TM_APPLY_FILL with it, in table order.
// `popup N M`: the user opens control N's pop-up in the attribute palette and picks cell M.
bool OpenPopupAndPick(Host& host, uint16_t control, int16_t cell, std::string* error);

void ApplyFillsToNewObject(Host& host, ObjectNumber object);

// HostDefPaletteProc for an open pop-up of the attribute palette: true (and `answer`) when
// `window` is one. 1035 draws every cell through 1036; the other palette messages answer 0.
bool PopupDefault(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam, intptr_t* answer);

}  // namespace hostapp
