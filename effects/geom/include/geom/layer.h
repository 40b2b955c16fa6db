// The open document's record and its current layer's record, as the effects' undo steps reach
// them to save and swap the layer's object list; and a tool's entry of the host's tool table.
#pragma once

#include <cstdint>

namespace dx::geom {

// The current DocumentRecord, or null when no document is open.
uint8_t* Document();
// The current layer's 42-byte LayerRecord in the document's layer table, or null.
uint8_t* CurrentLayerRecord();
// The locked tool table (256-byte entries, `*entries` of them) with `*own` the index of the tool
// signed `signature`, or null when the host has no table or no such tool.
uint8_t* ToolTableEntries(uint32_t signature, int* entries, int* own);

}  // namespace dx::geom
