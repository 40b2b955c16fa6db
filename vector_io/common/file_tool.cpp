#include "file_tool.h"

#include <cstring>

#include <cstddef>

#include "host/document.h"
#include "host/services.h"
#include "host/values.h"

namespace filetool {
namespace {

constexpr int16_t kMoveable = 2;
// DocumentRecord +0xA16: the handle of the layer table (42-byte entries).
constexpr size_t kLayerTableOffset = 0xA16;
constexpr size_t kLayerEntrySize = 42;

void PutCode(uint8_t (&out)[4], uint32_t code) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(code >> (8 * i));
}

}  // namespace

int16_t BuildFileFormatList(ToolParams* pb, HINSTANCE instance, const FormatRow* rows, uint16_t count) {
  pb->toolData = 0;
  HostHandle list = HostAllocHandle(sizeof(FileFormatList), kMoveable);
  if (!list) return 1;
  HostHandle entries = HostAllocHandle(static_cast<int32_t>(count * sizeof(FileFormatEntry)), kMoveable);
  if (!entries) {
    HostFreeHandle(list);
    return 1;
  }
  auto* head = static_cast<FileFormatList*>(HostLockHandle(list));
  auto* e = static_cast<FileFormatEntry*>(HostLockHandle(entries));
  if (!head || !e) {
    HostFreeHandle(entries);
    HostFreeHandle(list);
    return 1;
  }
  head->count = count;
  head->entries = entries;
  for (uint16_t i = 0; i < count; ++i) {
    std::memset(&e[i], 0, sizeof e[i]);
    PutCode(e[i].fileType, rows[i].fileType);
    // The buffers' sizes leave room for the terminator: at most 255 and 251 characters.
    LoadString(instance, rows[i].nameString, e[i].formatName, sizeof e[i].formatName);
    LoadString(instance, rows[i].extensionString, e[i].extension, sizeof e[i].extension);
    PutCode(e[i].formatCode, rows[i].formatCode);
    e[i].reserved = 0;
  }
  pb->toolData = list;
  return 0;
}

void FreeFileFormatList(ToolParams* pb) {
  HostHandle list = pb->toolData;
  if (!list) return;
  pb->toolData = 0;
  auto* head = static_cast<FileFormatList*>(HostLockHandle(list));
  if (head && head->entries) HostFreeHandle(head->entries);
  HostFreeHandle(list);
}

bool DrawingBounds(const void* document, LongRect* bounds) {
  const auto* doc = static_cast<const uint8_t*>(document);
  if (!doc) return false;
  const int16_t layers = HostGetValueShort(HV_26);
  uint32_t table = 0;
  std::memcpy(&table, doc + kLayerTableOffset, sizeof table);
  const auto* entries = table ? static_cast<const uint8_t*>(HostLockHandle(table)) : nullptr;
  if (!entries) return false;
  bool any = false;
  for (int layer = layers - 1; layer >= 0; --layer) {
    const uint8_t* entry = entries + static_cast<size_t>(layer) * kLayerEntrySize;
    uint32_t listHandle = 0;
    uint16_t words = 0;
    std::memcpy(&listHandle, entry, sizeof listHandle);
    std::memcpy(&words, entry + 4, sizeof words);
    if (entry[offsetof(LayerRecord, visible)] == 0) continue;
    const auto* list = listHandle ? static_cast<const uint8_t*>(HostLockHandle(listHandle)) : nullptr;
    if (!list) continue;
    for (int i = 1; i < words; ++i) {
      int16_t object = 0;
      std::memcpy(&object, list + 2 * static_cast<size_t>(i), sizeof object);
      LongRect r{};
      HostGetObjectBounds(&r, object);
      if (!any) {
        *bounds = r;
        any = true;
      } else {
        HostUnionLongRect(bounds, &r, bounds);
      }
    }
  }
  return any;
}

bool ReadMenuRow(const ToolParams* pb, MenuEntry* row) {
  const auto table = static_cast<HostHandle>(pb->msgData);
  const int16_t index = msgArgLo(pb);
  const int32_t size = table ? HostGetHandleSize(table) : 0;
  const auto* rows = size > 0 ? static_cast<const uint8_t*>(HostLockHandle(table)) : nullptr;
  if (!rows || index < 0 || (int64_t{index} + 1) * int64_t{sizeof(MenuEntry)} > size) return false;
  std::memcpy(row, rows + static_cast<size_t>(index) * sizeof(MenuEntry), sizeof *row);
  return true;
}

}  // namespace filetool
