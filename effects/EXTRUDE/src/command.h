// What the tool's entry and its placement with the mouse share (extrude_main.cpp, place.cpp).
#pragma once

#include <cstdint>

#include "host/services.h"
#include "windows.h"

namespace extrude {

// A host value of any width, read or written whole.
template <typename T>
T GetValue(int32_t selector) {
  T v{};
  HostGetSetValue(selector, &v, kValueGet);
  return v;
}

template <typename T>
void SetValue(int32_t selector, T v) {
  HostGetSetValue(selector, &v, kValueSet);
}

HINSTANCE ModuleInstance();
// The run driver: the mode from the scale, the member reversal, the failure message. 1 done.
int16_t RunDriver();
// The result's window area, grown by 20 pixels, repainted (after the dialog and the placement).
void RedrawResult();
// The placement of the back outline with the mouse; the command's reply (0).
int16_t PlaceExtrusion();

}  // namespace extrude
