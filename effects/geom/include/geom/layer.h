// The open document's record and its current layer's record, as the effects' undo steps reach
// them to save and swap the layer's object list.
#pragma once

#include <cstdint>

namespace dx::geom {

// The current DocumentRecord, or null when no document is open.
uint8_t* Document();
// The current layer's 42-byte LayerRecord in the document's layer table, or null.
uint8_t* CurrentLayerRecord();

}  // namespace dx::geom
