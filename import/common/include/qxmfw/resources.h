// What every filter library answers from its own resources, whether or not it is built on the
// filter classes (qxmfw/framework.h).
#pragma once

#include <cstdint>

#include "win/types.h"

namespace qxmfw {

// Selector 1 of `_FLTGETINFO`: a copy of the information resource (type 1000, name 1000) of the
// library `instance` in a movable global block of its own, which the client frees; its handle
// is stored through `out` (a QxmGlobal*; a null `out` frees it again). QXM_ERR_NO_RESOURCE when
// the library has no such resource, QXM_ERR_NO_MEMORY when the copy cannot be made.
uint16_t CopyInfoResource(HINSTANCE instance, void* out);

}  // namespace qxmfw
