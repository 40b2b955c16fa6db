// What the tool's dialogs share: the module instance, host values, texts of the string table
// and the messages to bound controls.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "color_model.h"
#include "host/dialogbind.h"
#include "host/services.h"
#include "windows.h"

namespace huebook {

HINSTANCE ModuleInstance();  // huebook.cpp

// The tool's answer of the Find Color dialog on `set` from *index (the module's text when text
// is null); 1 when a colour was found (huebook.cpp).
int RunFind(ColorSet* set, int32_t* index, uint8_t* text);

// The controls that follow the colour system: labels, fourth row, PANTONE greying, the first
// channel's degree format (huebook.cpp).
void ShowSystemControls(HWND dialog, fills::ColorSystem system);
// A slider grown by a pixel on every side.
void GrowByAPixel(HWND dialog, int id);

// Messages 10, 58 and 59 (color_manager.cpp).
int OpenColorManager(void* document);
void UndoColors(void* document);
void ForgetColorUndo(void* document);

template <typename T>
T HostValue(int32_t selector) {
  T v{};
  HostGetSetValue(selector, &v, kValueGet);
  return v;
}

inline std::string LoadText(UINT id) {
  char buf[160] = {};
  int n = LoadString(ModuleInstance(), id, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(std::max(n, 0)));
}

inline void SetEditRange(HWND dialog, int id, int32_t minimum, int32_t maximum) {
  SendDlgItemMessage(dialog, id, HCM_SETMIN, 0, minimum);
  SendDlgItemMessage(dialog, id, HCM_SETMAX, 0, maximum);
}
inline void SetEditMinimum(HWND dialog, int id, int32_t minimum) { SendDlgItemMessage(dialog, id, HCM_SETMIN, 0, minimum); }

// A bound control shows its variable again.
inline void ShowBound(HWND dialog, int id) { SendDlgItemMessage(dialog, id, HCM_REBIND, 1, 0); }

}  // namespace huebook
