// Host value selectors (`HV_...`) for HostGetSetValue and the typed value services.
//
// Each selector has a width; HostGetSetValue copies exactly that many bytes. The list lives in
// values.def; registry.h turns it into a table for the host.
#pragma once

#include <cstdint>

#define DX_VALUE(number, name, kind, width) constexpr int32_t name = number;
#include "host/values.def"
#undef DX_VALUE
