// The records and numbers of the scanner interface, written from the published protocol: the
// records a tool and a source manager exchange through the manager's one entry, byte for byte
// as a 16-bit program lays them out, with this Windows layer's handle sizes: a window is 16
// bits, a global memory block 32 (so TW_CAPABILITY's container handle takes 4 bytes), and the
// memory references inside TW_EVENT and TW_MEMORY are this machine's pointers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace twain {

using TW_UINT16 = uint16_t;
using TW_UINT32 = uint32_t;
using TW_HANDLE = uint16_t;  // a window

#pragma pack(push, 1)

struct TW_FIX32 {
  int16_t Whole;
  uint16_t Frac;
};

struct TW_VERSION {
  uint16_t MajorNum;
  uint16_t MinorNum;
  uint16_t Language;
  uint16_t Country;
  char Info[34];
};

struct TW_IDENTITY {
  uint32_t Id;
  TW_VERSION Version;
  uint16_t ProtocolMajor;
  uint16_t ProtocolMinor;
  uint32_t SupportedGroups;
  char Manufacturer[34];
  char ProductFamily[34];
  char ProductName[34];
};

struct TW_USERINTERFACE {
  uint16_t ShowUI;
  uint16_t ModalUI;
  TW_HANDLE hParent;
};

struct TW_CAPABILITY {
  uint16_t Cap;
  uint16_t ConType;
  uint32_t hContainer;  // a global memory block
};

struct TW_ONEVALUE {
  uint16_t ItemType;
  uint32_t Item;
};

struct TW_EVENT {
  void* pEvent;  // the application's MSG
  uint16_t TWMessage;
};

struct TW_IMAGEINFO {
  TW_FIX32 XResolution;
  TW_FIX32 YResolution;
  int32_t ImageWidth;
  int32_t ImageLength;
  int16_t SamplesPerPixel;
  int16_t BitsPerSample[8];
  int16_t BitsPerPixel;
  uint16_t Planar;
  int16_t PixelType;
  uint16_t Compression;
};

struct TW_SETUPMEMXFER {
  uint32_t MinBufSize;
  uint32_t MaxBufSize;
  uint32_t Preferred;
};

struct TW_MEMORY {
  uint32_t Flags;
  uint32_t Length;
  void* TheMem;
};

struct TW_IMAGEMEMXFER {
  uint16_t Compression;
  uint32_t BytesPerRow;
  uint32_t Columns;
  uint32_t Rows;
  uint32_t XOffset;
  uint32_t YOffset;
  uint32_t BytesWritten;
  TW_MEMORY Memory;
};

struct TW_ELEMENT8 {
  uint8_t Index;
  uint8_t Channel1;
  uint8_t Channel2;
  uint8_t Channel3;
};

struct TW_PALETTE8 {
  uint16_t NumColors;
  uint16_t PaletteType;
  TW_ELEMENT8 Colors[256];
};

struct TW_PENDINGXFERS {
  uint16_t Count;
  uint32_t Reserved;
};

struct TW_STATUS {
  uint16_t ConditionCode;
  uint16_t Reserved;
};

#pragma pack(pop)

static_assert(sizeof(TW_FIX32) == 4);
static_assert(sizeof(TW_VERSION) == 42);
static_assert(sizeof(TW_IDENTITY) == 156);
static_assert(offsetof(TW_IDENTITY, ProtocolMajor) == 46 && offsetof(TW_IDENTITY, SupportedGroups) == 50 &&
              offsetof(TW_IDENTITY, Manufacturer) == 54 && offsetof(TW_IDENTITY, ProductName) == 122);
static_assert(sizeof(TW_USERINTERFACE) == 6);
static_assert(sizeof(TW_CAPABILITY) == 8);
static_assert(sizeof(TW_ONEVALUE) == 6);
static_assert(sizeof(TW_IMAGEINFO) == 42);
static_assert(offsetof(TW_IMAGEINFO, BitsPerPixel) == 34 && offsetof(TW_IMAGEINFO, PixelType) == 38);
static_assert(sizeof(TW_SETUPMEMXFER) == 12);
static_assert(offsetof(TW_IMAGEMEMXFER, Memory) == 26);
static_assert(sizeof(TW_PALETTE8) == 1028);
static_assert(sizeof(TW_PENDINGXFERS) == 6);

// Return codes.
constexpr TW_UINT16 TWRC_SUCCESS = 0, TWRC_FAILURE = 1, TWRC_CANCEL = 2, TWRC_DSEVENT = 4, TWRC_NOTDSEVENT = 5,
                    TWRC_XFERDONE = 6;
// Condition codes (DAT_STATUS).
constexpr TW_UINT16 TWCC_SUCCESS = 0, TWCC_BUMMER = 1, TWCC_LOWMEMORY = 2, TWCC_NODS = 3, TWCC_BADCAP = 6,
                    TWCC_BADVALUE = 10, TWCC_SEQERROR = 11;
// Data groups.
constexpr TW_UINT32 DG_CONTROL = 1, DG_IMAGE = 2;
// Data argument types.
constexpr TW_UINT16 DAT_CAPABILITY = 0x0001, DAT_EVENT = 0x0002, DAT_IDENTITY = 0x0003, DAT_PARENT = 0x0004,
                    DAT_PENDINGXFERS = 0x0005, DAT_SETUPMEMXFER = 0x0006, DAT_STATUS = 0x0008,
                    DAT_USERINTERFACE = 0x0009, DAT_IMAGEINFO = 0x0101, DAT_IMAGEMEMXFER = 0x0103,
                    DAT_PALETTE8 = 0x0109;
// Messages.
constexpr TW_UINT16 MSG_NULL = 0, MSG_GET = 0x0001, MSG_GETCURRENT = 0x0002, MSG_GETDEFAULT = 0x0003,
                    MSG_SET = 0x0006, MSG_XFERREADY = 0x0101, MSG_CLOSEDSREQ = 0x0102, MSG_OPENDSM = 0x0301,
                    MSG_CLOSEDSM = 0x0302, MSG_OPENDS = 0x0401, MSG_CLOSEDS = 0x0402, MSG_USERSELECT = 0x0403,
                    MSG_DISABLEDS = 0x0501, MSG_ENABLEDS = 0x0502, MSG_PROCESSEVENT = 0x0601,
                    MSG_ENDXFER = 0x0701;
// Capabilities, containers and item types.
constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001, ICAP_UNITS = 0x0102, ICAP_XFERMECH = 0x0103,
                    ICAP_PIXELFLAVOR = 0x101F;
constexpr TW_UINT16 TWON_ONEVALUE = 5;
constexpr TW_UINT16 TWTY_INT16 = 1, TWTY_UINT16 = 4;
// Pixel types and flavors, transfer mechanisms, memory flags.
constexpr int16_t TWPT_BW = 0, TWPT_GRAY = 1, TWPT_RGB = 2, TWPT_PALETTE = 3;
constexpr uint16_t TWPF_CHOCOLATE = 0, TWPF_VANILLA = 1;
constexpr uint16_t TWSX_MEMORY = 2;
constexpr uint32_t TWMF_APPOWNS = 0x0001, TWMF_POINTER = 0x0008;
constexpr uint32_t kDontCare32 = 0xFFFFFFFF;
constexpr uint16_t kDontCare16 = 0xFFFF;

// The manager's entry, exported as "DSM_ENTRY".
using DsmEntryProc = TW_UINT16 (*)(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                                   TW_UINT16 msg, void* data);

}  // namespace twain
