// Byte layouts of the tool-file container: a DOS header ("MZ") and a Windows segmented-executable
// header ("NE") with its resource, name and entry tables. Every field is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dxne {

#pragma pack(push, 1)
struct MzHeader {
  uint16_t magic;              // "MZ"
  uint16_t bytesOnLastPage;
  uint16_t pages;
  uint16_t relocations;
  uint16_t headerParagraphs;
  uint16_t minAlloc;
  uint16_t maxAlloc;
  uint16_t ss;
  uint16_t sp;
  uint16_t checksum;
  uint16_t ip;
  uint16_t cs;
  uint16_t relocationOffset;   // 64 or more marks a new-style executable
  uint16_t overlay;
  uint16_t reserved[4];
  uint16_t oemId;
  uint16_t oemInfo;
  uint16_t reserved2[10];
  uint32_t newHeaderOffset;
};
static_assert(sizeof(MzHeader) == 64);
static_assert(offsetof(MzHeader, relocationOffset) == 24);
static_assert(offsetof(MzHeader, newHeaderOffset) == 60);

struct NeHeader {
  uint16_t magic;              // "NE"
  uint8_t linkerVersion;
  uint8_t linkerRevision;
  uint16_t entryTableOffset;   // relative to this header
  uint16_t entryTableLength;
  uint32_t crc;
  uint16_t flags;
  uint16_t autoDataSegment;
  uint16_t heapSize;
  uint16_t stackSize;
  uint32_t csip;
  uint32_t sssp;
  uint16_t segmentCount;
  uint16_t moduleRefCount;
  uint16_t nonResidentNamesLength;
  uint16_t segmentTableOffset;
  uint16_t resourceTableOffset;
  uint16_t residentNamesOffset;
  uint16_t moduleRefTableOffset;
  uint16_t importedNamesOffset;
  uint32_t nonResidentNamesOffset;  // from the start of the file
  uint16_t movableEntries;
  uint16_t segmentShift;
  uint16_t resourceSegments;
  uint8_t targetOs;            // 2 = Windows
  uint8_t otherFlags;
  uint16_t gangloadOffset;
  uint16_t gangloadLength;
  uint16_t minCodeSwap;
  uint16_t expectedVersion;    // 0x030A = 3.10
};
static_assert(sizeof(NeHeader) == 64);
static_assert(offsetof(NeHeader, entryTableOffset) == 4);
static_assert(offsetof(NeHeader, nonResidentNamesLength) == 32);
static_assert(offsetof(NeHeader, resourceTableOffset) == 36);
static_assert(offsetof(NeHeader, residentNamesOffset) == 38);
static_assert(offsetof(NeHeader, nonResidentNamesOffset) == 44);
static_assert(offsetof(NeHeader, segmentShift) == 50);
static_assert(offsetof(NeHeader, targetOs) == 54);
static_assert(offsetof(NeHeader, expectedVersion) == 62);

// One type block of the resource table, followed by `count` ResourceEntry records.
struct ResourceTypeBlock {
  uint16_t type;               // 0x8000 | number, or an offset to its name in the table
  uint16_t count;
  uint32_t reserved;
};
static_assert(sizeof(ResourceTypeBlock) == 8);

struct ResourceEntry {
  uint16_t offset;             // in units of 1 << alignment shift, from the start of the file
  uint16_t length;             // likewise
  uint16_t flags;
  uint16_t id;                 // 0x8000 | number, or an offset to its name in the table
  uint32_t reserved;
};
static_assert(sizeof(ResourceEntry) == 12);

// The payload locator: the resource of the type stored by name "DXELF", id 1.
struct PayloadRecord {
  uint32_t magic;              // "DXEL"
  uint16_t version;            // 1
  uint16_t reserved;
  uint32_t offset;             // of the ELF object, from the start of the file
  uint32_t length;
  uint64_t hash;               // FNV-1a 64 of the ELF object
};
static_assert(sizeof(PayloadRecord) == 24);
static_assert(offsetof(PayloadRecord, offset) == 8);
static_assert(offsetof(PayloadRecord, hash) == 16);
#pragma pack(pop)

inline constexpr uint16_t kMzMagic = 0x5A4D;
inline constexpr uint16_t kNeMagic = 0x454E;
inline constexpr uint8_t kTargetWindows = 2;
inline constexpr uint16_t kWindowsVersion = 0x030A;
inline constexpr uint16_t kLibraryFlag = 0x8000;
inline constexpr uint16_t kIntegerId = 0x8000;
inline constexpr uint16_t kNameTableType = 0x800F;
inline constexpr uint16_t kStringType = 0x8006;
inline constexpr uint16_t kDefaultResourceFlags = 0x1030;  // moveable, pure, discardable
inline constexpr uint32_t kPayloadMagic = 0x4C455844;       // "DXEL"
inline constexpr char kPayloadTypeName[] = "DXELF";
inline constexpr uint16_t kAlignShift = 4;
// Entry-table bundle kinds.
inline constexpr uint8_t kBundleUnused = 0x00;
inline constexpr uint8_t kBundleConstant = 0xFE;
inline constexpr uint8_t kBundleMovable = 0xFF;
inline constexpr uint8_t kEntryExported = 0x01;

// FNV-1a, 64 bits: names the extracted code file and guards it against a damaged container.
uint64_t Fnv1a64(const uint8_t* data, size_t size);

}  // namespace dxne
