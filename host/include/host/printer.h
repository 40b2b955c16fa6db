// The printer as the host's print set-up leaves it in the settings store: the PostScript set-up
// ('Drax'/'PSST') and the page set-up ('Drax'/'Page'), both unnamed entries of number 1. Tools
// read the fields named here by offset; the bytes between them are the host's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/fourcc.h"

constexpr uint32_t kPrinterRecordCreator = FourCC("Drax");
constexpr uint32_t kPostScriptSetupType = FourCC("PSST");
constexpr uint32_t kPageSetupType = FourCC("Page");
constexpr int16_t kPrinterRecordNumber = 1;

#pragma pack(push, 1)

// 'PSST': whether output goes to a PostScript device, and the file that stands for the printer.
struct PostScriptSetup {
  uint16_t version;           // 0: 1
  uint8_t host2[109];         // 2
  int16_t postScriptOutput;   // 111: 1 when the printer takes PostScript, 0 for a raster printer
  char outputPath[4096];      // 113: NUL-terminated file the printer's output goes to
};
static_assert(sizeof(PostScriptSetup) == 4209);
static_assert(offsetof(PostScriptSetup, postScriptOutput) == 111 && offsetof(PostScriptSetup, outputPath) == 113);

constexpr size_t kPpdPathSize = 320;    // +4 to +323
constexpr size_t kScreenKeySize = 92;   // +324 to +415

// 'Page': the printer's description file and its screen option.
struct PageSetupRecord {
  uint16_t version;                // 0: 1
  uint8_t host2[2];                // 2
  char ppdPath[kPpdPathSize];      // 4: NUL-terminated path of the printer's PPD file
  char screenKey[kScreenKeySize];  // 324: NUL-terminated screen option ("60 lpi / 300 dpi")
  uint16_t labelFlags;             // 416: bit 3 (kLabelFileNameAndDate): the host labels pages itself
  uint8_t host418[4];              // 418
  int16_t noPpd;                   // 422: nonzero: the printer has no PPD file
  uint8_t host424[512];            // 424
};
static_assert(sizeof(PageSetupRecord) == 936);
static_assert(offsetof(PageSetupRecord, ppdPath) == 4 && offsetof(PageSetupRecord, screenKey) == 324 &&
              offsetof(PageSetupRecord, labelFlags) == 416 && offsetof(PageSetupRecord, noPpd) == 422);

#pragma pack(pop)

constexpr uint16_t kLabelFileNameAndDate = 0x0008;
