// Where the host keeps what it shares through the DocumentRecord, and the layer record.
//
// The record is one byte block; the fields tools read by offset live at those offsets, and the
// host values that alias them (the selection word, the current layer, the layer count, the
// current layer's word count) read and write the same bytes. The layer table is only in the
// handle the record names; the record's copy of the current layer's entry (kCurrentLayerEntry)
// is loaded when a layer is selected and only its count word is kept in step after that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/document.h"

namespace hostapp::doc {

using namespace ::doc;

// Past the last offset tools use, rounded up.
constexpr size_t kRecordSize = 9216;
static_assert(kRecordSize >= ::doc::kMinRecordSize);

constexpr size_t kLayerWords = ::doc::kLayerObjectCount;  // the current layer's word count (HV_61)

// One entry of the layer table.
constexpr size_t kLayerRecordSize = sizeof(LayerRecord);
constexpr size_t kLayerObjectList = offsetof(LayerRecord, objectList);
constexpr size_t kLayerEntryCount = offsetof(LayerRecord, objectCount);
constexpr size_t kLayerVisible = offsetof(LayerRecord, visible);
constexpr size_t kLayerName = offsetof(LayerRecord, name);

template <typename T>
T Get(const uint8_t* p, size_t offset) {
  return DocGet<T>(p, offset);
}
template <typename T>
void Put(uint8_t* p, size_t offset, T v) {
  DocSet<T>(p, offset, v);
}

}  // namespace hostapp::doc
