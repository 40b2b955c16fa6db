// A host value of any width read or written through HostGetSetValue, typed by the caller (the
// registry's width decides how many bytes the host copies, so T must be at least that wide).
#pragma once

#include "host/services.h"

namespace dxws {

template <typename T>
T Value(int32_t selector) {
  T v{};
  HostGetSetValue(selector, &v, kValueGet);
  return v;
}

template <typename T>
void SetValue(int32_t selector, T v) {
  HostGetSetValue(selector, &v, kValueSet);
}

}  // namespace dxws
