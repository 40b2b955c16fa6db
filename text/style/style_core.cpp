#include "style_core.h"

#include <cstring>

#include "host/services.h"

namespace style {
namespace {

constexpr uint8_t kWords = 9, kLongs = 2, kBytes = 12, kEnd = 0x7F;

}  // namespace

#define ITEM(kind, count) kind, static_cast<uint8_t>(count), 0, 0, 0
const uint8_t kHeaderTemplate[] = {ITEM(kWords, 4), ITEM(kEnd, 1)};
const uint8_t kEntryTemplate[] = {
    ITEM(kWords, 2),   // id, 0
    ITEM(kLongs, 1),   // mask
    ITEM(kWords, 4),   // record +0: vertical, the host's four bytes, font
    ITEM(kBytes, 2),   // style, setMark
    ITEM(kWords, 1),   // size
    ITEM(kWords, 3),   // colour
    ITEM(kLongs, 1),   // kerning
    ITEM(kWords, 4),   // horizontal and vertical scale numerators and denominators
    ITEM(kLongs, 4),   // baseline shift, case bits, the host's eight bytes
    ITEM(kWords, 2),   // style-set id, colour entry
    ITEM(kLongs, 1),   // line spacing
    ITEM(kWords, 1),   // justification
    ITEM(kLongs, 1),   // leading
    ITEM(kLongs, 1),   // 0
    ITEM(kBytes, 64),  // name
    ITEM(kEnd, 1),
};
#undef ITEM

size_t TemplateSpan(const uint8_t* t) {
  size_t span = 0;
  for (;; t += 5) {
    uint16_t count;
    std::memcpy(&count, t + 1, sizeof count);
    if (t[0] == kEnd) return span;
    span += static_cast<size_t>(count) * (t[0] == kWords ? 2 : t[0] == kLongs ? 4 : 1);
  }
}

size_t EntriesHeld(const uint8_t* list, size_t size) {
  if (!list || size < sizeof(StyleSetListHeader)) return 0;
  uint16_t count;
  std::memcpy(&count, list + offsetof(StyleSetListHeader, count), sizeof count);
  const size_t room = (size - sizeof(StyleSetListHeader)) / sizeof(StyleSetEntry);
  return count < room ? count : room;
}

void ConvertStoredList(uint8_t* list, size_t size) {
  if (!list || size < sizeof(StyleSetListHeader)) return;
  HostSwapRecord(list, kHeaderTemplate);
  for (size_t i = 0, n = EntriesHeld(list, size); i < n; ++i) {
    uint8_t* entry = list + sizeof(StyleSetListHeader) + i * sizeof(StyleSetEntry);
    HostSwapRecord(entry, kEntryTemplate);
    uint8_t* name = entry + offsetof(StyleSetEntry, name);
    // A counted name longer than the field holds is cut to the field.
    if (name[0] > kNameMax) name[0] = static_cast<uint8_t>(kNameMax);
    HostPToCString(name);
    name[kNameMax] = 0;
  }
}

}  // namespace style
