// Colours as the tools exchange them with the host: the 46-byte colour record, its 16-byte set
// entry, and the host's colour set.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t COLOR_RGB = 0x8000;      // red, green, blue are the master channels
constexpr uint16_t COLOR_CMYK = 0x4000;     // cyan..black are the master channels
constexpr uint16_t COLOR_PANTONE = 0x2000;  // as CMYK; shown but not editable
constexpr uint16_t COLOR_SPOT = 0x1000;     // printed on a plate of its own
constexpr uint16_t COLOR_REGISTRATION = 0x0800;  // printed on every plate (registration marks)

#pragma pack(push, 1)

// Stored in the host's colour entries, in object data, in files and on the clipboard.
struct ColorRecord {
  uint16_t flags;     // 0: COLOR_...
  uint16_t red;       // 2
  uint16_t green;     // 4
  uint16_t blue;      // 6
  uint16_t cyan;      // 8
  uint16_t magenta;   // 10
  uint16_t yellow;    // 12
  uint16_t black;     // 14
  uint8_t nameLength; // 16: 0..29
  char name[29];      // 17: not terminated
};
static_assert(sizeof(ColorRecord) == 46);
static_assert(offsetof(ColorRecord, red) == 2 && offsetof(ColorRecord, cyan) == 8 &&
              offsetof(ColorRecord, black) == 14 && offsetof(ColorRecord, nameLength) == 16 &&
              offsetof(ColorRecord, name) == 17);

constexpr int kColorNameMax = 29;

// The first 16 bytes of a ColorRecord: what a colour set keeps per colour (names apart).
struct ColorSetEntry {
  uint16_t flags;
  uint16_t red;
  uint16_t green;
  uint16_t blue;
  uint16_t cyan;
  uint16_t magenta;
  uint16_t yellow;
  uint16_t black;
};
static_assert(sizeof(ColorSetEntry) == 16);

#pragma pack(pop)

// The host's colour set (services 510 to 523 and 766 read and write it). It holds addresses, so
// it is an in-memory record: fields keep their order, pointers are native. Colour i is
// entries[i]; the names block holds count length-prefixed names back to back in colour order.
struct ColorSet {
  int32_t count;
  int32_t first;             // first selected colour, 0-based
  int32_t last;              // last selected colour; first == last + 1 marks an insertion point
  ColorSetEntry* entries;    // locked address of the entries block
  uint8_t* names;            // locked address of the names block
  uint32_t entriesHandle;    // host handle of the entries block
  uint32_t namesHandle;      // host handle of the names block
  uint16_t flags;            // kColorSet...
  uint8_t pathLength;        // a path longer than 255 bytes is refused, never cut
  char path[255];            // file name of the set ("Untitled" for a new one), not terminated
};

constexpr uint16_t kColorSetChanged = 0x0001;
constexpr uint16_t kColorSetHasFile = 0x0002;
constexpr uint16_t kColorSetShowNames = 0x0004;
