// The separation settings as the tool keeps them in the host's settings store ('Drax', number 1,
// no name): the settings record 'Seps' and the plate table 'Colr', and the host's printer
// records 'PSST' and 'Page' as the tool reads them. A stored record is used only when it has
// its size and every field lies within what the setup dialog allows; any other is treated as
// absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/fourcc.h"
#include "host/geometry.h"
#include "host/printer.h"

namespace sep {

constexpr uint32_t kSettingsType = FourCC("Seps");
constexpr uint32_t kPlatesType = FourCC("Colr");

// options bits
constexpr uint32_t kGrayOutput = 0x08;
constexpr uint32_t kCropMarks = 0x10;
constexpr uint32_t kRegistrationMarks = 0x20;
constexpr uint32_t kSeparationNames = 0x40;
constexpr uint32_t kFileNameAndDate = 0x80;

constexpr Fixed kMaxAngle = 359 << 16;
constexpr int16_t kMaxCorrection = 99;
constexpr int16_t kMaxFrequency = 32000;
constexpr Fixed kMaxTrapWidth = 10 << 16;

#pragma pack(push, 1)
struct SeparationSettings {
  uint16_t version;       // 0: 1
  uint32_t options;       // 2: kGrayOutput ... kFileNameAndDate
  uint32_t overprint;     // 6: bits 0x1 cyan, 0x2 magenta, 0x4 yellow, 0x8 black overprint
  int16_t correction[4];  // 10: tone correction in per cent, cyan ... black
  Fixed screenAngle[5];   // 18: degrees, cyan, magenta, yellow, black, spot plates
  int16_t frequency;      // 38: lines per inch
  Fixed trapWidth;        // 40: points
};
#pragma pack(pop)
static_assert(sizeof(SeparationSettings) == 44);
static_assert(offsetof(SeparationSettings, options) == 2 && offsetof(SeparationSettings, overprint) == 6 &&
              offsetof(SeparationSettings, correction) == 10 && offsetof(SeparationSettings, screenAngle) == 18 &&
              offsetof(SeparationSettings, frequency) == 38 && offsetof(SeparationSettings, trapWidth) == 40);

// One plate of the table: a NUL-terminated name of at most 29 characters.
constexpr size_t kPlateEntrySize = 30;

// The plate names every part of the tool compares against (strings 3000 to 3004).
constexpr const char* kProcessPlates[4] = {"Process Cyan", "Process Magenta", "Process Yellow", "Process Black"};
constexpr const char kCompositePlate[] = "Composite";

SeparationSettings DefaultSettings();
bool SettingsValid(const SeparationSettings& s);

// The records' bytes as they are stored, judged: nothing when the record cannot be used.
std::optional<SeparationSettings> SettingsFrom(const uint8_t* bytes, size_t size);
std::optional<std::vector<std::string>> PlatesFrom(const uint8_t* bytes, size_t size);
std::optional<PageSetupRecord> PageFrom(const uint8_t* bytes, size_t size);
std::optional<int16_t> PostScriptOutputFrom(const uint8_t* bytes, size_t size);

// The stored records (HostStoreGet); nothing when absent or unusable.
std::optional<SeparationSettings> StoredSettings();
std::optional<std::vector<std::string>> StoredPlates();
std::optional<PageSetupRecord> StoredPage();
std::optional<int16_t> StoredPostScriptOutput();

// Stores the record whole in place of the old one; false when the store refused it.
bool StoreSettings(const SeparationSettings& s);
bool StorePlates(const std::vector<std::string>& plates);
bool StorePage(const PageSetupRecord& page);

// The defaults wherever a usable record is missing: the settings, and the four process plates.
// False when a record could not be read for want of memory (it is then left as it is).
bool CreateDefaultSeparationSettings();

}  // namespace sep
