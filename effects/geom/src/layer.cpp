/*
 * Finds the current layer's record and the tool table in host blocks, answering null when an index
 * falls outside its table.
 */
#include "geom/layer.h"

#include "host/document.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"

namespace dx::geom {

uint8_t* Document() { return reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT)); }

uint8_t* CurrentLayerRecord() {
  uint8_t* d = Document();
  if (!d) return nullptr;
  const uint32_t table = DocGet<uint32_t>(d, doc::kLayerTable);
  const int16_t layer = DocGet<int16_t>(d, doc::kCurrentLayer);
  auto* base = static_cast<uint8_t*>(HostLockHandle(table));
  // The whole record must fit: layer 2 needs three records' bytes.
  if (!base || layer < 0 || (layer + 1) * static_cast<int32_t>(sizeof(LayerRecord)) > HostGetHandleSize(table)) {
    return nullptr;
  }
  return base + layer * sizeof(LayerRecord);
}

// *entries and *own are written only once the tool's index has passed the range check.
uint8_t* ToolTableEntries(uint32_t signature, int* entries, int* own) {
  HostHandle* var = nullptr;
  HostGetSetValue(HV_TOOL_TABLE, &var, kValueGet);
  if (!var || !*var) return nullptr;
  int n = HostGetValueShort(HV_27);
  const int fit = HostGetHandleSize(*var) / static_cast<int>(sizeof(ToolTableEntry));
  // Cut to the whole entries the block holds, so the index check below also keeps within the
  // block.
  if (n > fit) n = fit;
  const int16_t index = HostFindTool(signature);
  if (index < 0 || index >= n) return nullptr;
  *entries = n;
  *own = index;
  return static_cast<uint8_t*>(HostLockHandle(*var));
}

}  // namespace dx::geom
