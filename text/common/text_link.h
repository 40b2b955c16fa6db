// The link record of linked text frames, attached to the text open for editing: written once
// for the text utilities and the text importers, which chain frames the same way.
#pragma once

#include <cstdint>

#include "host/text.h"

namespace texttools {

// Gives the text open for editing a TextExtension (46 bytes, flags 2, a new block's long at 12
// -10000) or adds the link bit to the one it has, writes `object` into the record's `self` and
// copies the record into the block's link record. 0, or -108 when the block cannot be made (and
// then nothing is changed).
int16_t AttachTextExtension(int32_t editHandle, int16_t object, TextWrapRecord* record);

}  // namespace texttools
